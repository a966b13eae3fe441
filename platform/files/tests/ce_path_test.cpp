// The quick host spelling of plain paths agrees with the full parse, and leaves every other path to it.
#include <gtest/gtest.h>

#include <string>

#include "../ce_path.h"
#include "handset/errors.h"
#include "handset/host/text.h"

namespace {

using hs::files::kMaxHostPath;

// Each row runs the quick spelling first and, where it is taken, the full parse as well; the two
// host paths must match byte for byte.
TEST(PlainHostPath, AgreesWithTheFullParseOrDeclines) {
    std::string a200(200, 'a'), a57(57, 'a'), b255(255, 'b');
    // The lengths sit on the limit: 1 + 200 + 1 + 57 is 259 characters plus the NUL. One more "a"
    // must be declined, as must a part of 256 bytes where 255 passes.
    std::wstring longest = L"\\" + hs::FromUtf8(a200) + L"\\" + hs::FromUtf8(a57);  // 260 with its NUL
    std::wstring maxPart = L"\\" + hs::FromUtf8(b255);
    struct Case {
        std::wstring path;
        bool plain;            // whether the quick spelling takes it
        std::string spelling;  // what it gives then
    };
    // Dots and spaces are declined at the end of a part but taken at its start, as in " lead" and
    // "...x". Either slash separates, and the leading one may be missing.
    const Case kCases[] = {
        {L"\\Windows\\skin.xml", true, "Windows/skin.xml"},
        {L"/Windows/skin.xml", true, "Windows/skin.xml"},
        {L"Windows\\Sub/a b.txt", true, "Windows/Sub/a b.txt"},
        {L"\\ lead\\...x\\a.b", true, " lead/...x/a.b"},
        {L"\\x\x7F", true, "x\x7F"},
        {longest, true, a200 + "/" + a57},
        {maxPart, true, b255},
        {longest + L"a", false, ""},
        {L"\\" + hs::FromUtf8(b255 + "b"), false, ""},
        {L"", false, ""},
        {L"\\", false, ""},
        {L"\\\\server\\share", false, ""},
        {L"\\Windows\\\\skin.xml", false, ""},
        {L"\\Windows\\skin.xml\\", false, ""},
        {L"\\Windows\\.\\skin.xml", false, ""},
        {L"\\Windows\\..\\skin.xml", false, ""},
        {L"\\Windows\\skin.xml.", false, ""},
        {L"\\Windows\\skin.xml ", false, ""},
        {L"\\Windows.\\skin.xml", false, ""},
        {L"C:\\skin.xml", false, ""},
        {L"LED1:", false, ""},
        {L"\\Windows\\*.xml", false, ""},
        {L"\\Windows\\a?b", false, ""},
        {L"\\Windows\\a<b", false, ""},
        {L"\\Windows\\tab\there", false, ""},
        {L"\\Windows\\caf\xE9.xml", false, ""},
    };
    for (const Case& c : kCases) {
        SCOPED_TRACE(hs::ToUtf8(c.path));
        char quick[kMaxHostPath];
        ASSERT_EQ(hs::files::PlainHostPath(c.path.c_str(), quick, sizeof quick), c.plain);
        // Declined only means left to the full parse, so nothing is claimed here about that
        // parse's result.
        if (!c.plain) continue;
        EXPECT_EQ(quick, c.spelling);
        // What the quick spelling takes, the full parse takes unchanged.
        hs::files::CePath parsed;
        ASSERT_EQ(hs::files::ParseCePath(c.path.c_str(), hs::files::Wildcards::kRefused, &parsed),
                  static_cast<DWORD>(ERROR_SUCCESS));
        EXPECT_FALSE(parsed.trailingSeparator);
        char full[kMaxHostPath];
        ASSERT_TRUE(hs::files::HostRelativePath(parsed, full, sizeof full));
        EXPECT_STREQ(quick, full);
    }
    // "Windows/skin.xml" needs 17 bytes with its NUL, so 8 must make the call decline, not cut the
    // path short.
    char small[8];
    EXPECT_FALSE(hs::files::PlainHostPath(nullptr, small, sizeof small));
    EXPECT_FALSE(hs::files::PlainHostPath(L"\\Windows\\skin.xml", small, sizeof small));  // no room
}

}  // namespace
