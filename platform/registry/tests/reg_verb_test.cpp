// The handset tool's reg verb, run in this process.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "handset/host/registry.h"
#include "handset/registry.h"
#include "handset/testing/handset_test.h"
#include "verbs.h"

namespace handset_tool {
// The tool's main supplies this; the verb alone is linked here.
int Failure(const std::string& verb, const std::string& message) {
    // The return value is fixed at 1, so the exit code 2 that the tests below expect for malformed
    // requests has to come from the verb itself, not from here. The "handset: VERB: " prefix is
    // what the bad-request test looks for at the start of stderr.
    std::fprintf(stderr, "handset: %s: %s\n", verb.c_str(), message.c_str());
    return 1;
}
}  // namespace handset_tool

namespace {

struct Result {
    int code;
    std::string out, err;
};

// Runs the verb in this process with both output streams redirected, so a test can compare exit
// code, stdout and stderr separately. The members of the braced result are evaluated left to
// right, which ends the stdout capture before the stderr one.
Result Reg(const handset_tool::Args& args) {
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    int code = handset_tool::RunReg(args);
    std::fflush(stdout);
    return {code, testing::internal::GetCapturedStdout(), testing::internal::GetCapturedStderr()};
}

// Joins the text export of three roots into one string that serves as a snapshot: two equal
// strings mean no exported key or value changed in between. The empty path selects the whole root.
std::string ExportAll() {
    std::string all;
    for (HKEY root : {HKEY_LOCAL_MACHINE, HKEY_CURRENT_USER, HKEY_CLASSES_ROOT}) {
        std::string text, error;
        EXPECT_TRUE(hs::registry::ExportRegText(root, L"", nullptr, &text, &error)) << error;
        all += text;
    }
    return all;
}

const std::string kHeader = "Windows Registry Editor Version 5.00\n\n";

TEST(RegVerb, SetThenGetEachType) {
    struct Case {
        const char* type;
        const char* data;
        const char* line;
    };
    // Text data is expected back as UTF-16LE with its terminator added by the tool. "%T%" becomes
    // four 2-byte units, 25,00,54,00,25,00,00,00. The multi_sz input is typed with a literal
    // backslash and zero as separator, so "a\0b" becomes a, NUL, b, NUL, NUL, which is 10 bytes.
    const Case cases[] = {
        {"sz", "C:\\Windows \"x\"", "\"V\"=\"C:\\\\Windows \\\"x\\\"\""},
        {"expand_sz", "%T%", "; text: %T%\\0\n\"V\"=hex(2):25,00,54,00,25,00,00,00"},
        {"multi_sz", "a\\0b", "; text: a\\0b\\0\\0\n\"V\"=hex(7):61,00,00,00,62,00,00,00,00,00"},
        {"dword", "0000000a", "\"V\"=dword:0000000a"},
        {"binary", "01,02,ff", "\"V\"=hex:01,02,ff"},
        {"binary", "", "\"V\"=hex:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        Result set = Reg({"set", "HKLM\\SOFTWARE\\Test\\Verb", "V", c.type, c.data});
        ASSERT_EQ(set.code, 0) << set.err;
        // The read uses the long root name and lower case, while the expected header shows the
        // spelling given to set. This covers root abbreviations, case folding and kept spelling in
        // one step.
        Result get = Reg({"get", "hkey_local_machine\\software\\test\\verb", "v"});
        ASSERT_EQ(get.code, 0) << get.err;
        EXPECT_EQ(get.out, kHeader + "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\Verb]\n" + c.line + "\n\n");
    }
    // "@" stands for the key's default value, which the export writes without quotes. The
    // one-digit "1" comes back padded to 00000001.
    ASSERT_EQ(Reg({"set", "HKCU\\Test", "@", "dword", "1"}).code, 0);
    ASSERT_EQ(Reg({"set", "HKCU\\Test\\Sub", "x", "sz", ""}).code, 0);
    Result tree = Reg({"get", "HKCU\\Test"});
    EXPECT_EQ(tree.out, kHeader +
                            "[HKEY_CURRENT_USER\\Test]\n@=dword:00000001\n\n[HKEY_CURRENT_USER\\Test\\Sub]\n"
                            "\"x\"=\"\"\n\n");
}

TEST(RegVerb, DeleteImportExport) {
    ASSERT_EQ(Reg({"set", "HKLM\\SOFTWARE\\Test\\A\\B", "x", "dword", "1"}).code, 0);
    ASSERT_EQ(Reg({"set", "HKLM\\SOFTWARE\\Test\\A", "y", "dword", "2"}).code, 0);
    std::string file = hs::testing::TestRoot() + "/a.reg";
    ASSERT_EQ(Reg({"export", "HKLM\\SOFTWARE\\Test\\A", file}).code, 0);
    // Binary mode keeps the bytes as written, so line endings take part in the comparison.
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), kHeader +
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\A]\n\"y\"=dword:00000002\n\n"
                              "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Test\\A\\B]\n\"x\"=dword:00000001\n\n");
    // With a name, delete removes one value and ignores its case; without one, as in the next
    // delete, it removes the key and its subkey B too. The import then has to rebuild both keys
    // from the file alone.
    ASSERT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Test\\A", "Y"}).code, 0);
    EXPECT_EQ(Reg({"get", "HKLM\\SOFTWARE\\Test\\A", "y"}).code, 1);
    ASSERT_EQ(Reg({"delete", "HKLM\\SOFTWARE\\Test\\A"}).code, 0);
    EXPECT_EQ(Reg({"get", "HKLM\\SOFTWARE\\Test\\A\\B"}).code, 1);
    ASSERT_EQ(Reg({"import", file}).code, 0);
    EXPECT_EQ(Reg({"get", "HKLM\\SOFTWARE\\Test\\A"}).out, text.str());
}

TEST(RegVerb, BadRequestsFailAndChangeNothing) {
    ASSERT_EQ(Reg({"set", "HKLM\\SOFTWARE\\Test", "Kept", "dword", "1"}).code, 0);
    std::string bad = hs::testing::TestRoot() + "/bad.reg";
    std::ofstream(bad) << kHeader << "[HKLM\\SOFTWARE\\Test]\n\"Kept\"=dword:2\n\"x\"=dword:zz\n";
    const std::string huge = hs::testing::TestRoot() + "/huge.reg";
    std::ofstream(huge) << kHeader;
    // 17 << 20 is 17825792 bytes, just over the 16 MiB limit of 16777216. Growing the file by
    // resizing avoids writing that much data.
    std::filesystem::resize_file(huge, size_t(17) << 20);
    const std::string before = ExportAll();
    struct Case {
        handset_tool::Args args;
        int code;
        const char* error;
    };
    // Code 2 covers wrong argument counts, unknown types and unusable data; code 1 covers missing
    // keys, unreadable files and refused changes. The same dword complaint is 2 from set but 1
    // from import. The 600000-character text needs at least 1200000 bytes in UTF-16, which is over
    // the 1048576 limit.
    const Case cases[] = {
        {{}, 2, "no command given"},
        {{"frob"}, 2, "unknown command"},
        {{"get"}, 2, "get takes KEY [NAME]"},
        {{"get", "HKXX\\SOFTWARE"}, 2, "does not start with a root key"},
        {{"get", "HKLM\\SOFTWARE\\Nothing"}, 1, "no such key"},
        {{"get", "HKLM\\SOFTWARE\\Test", "nothing"}, 1, "no such value"},
        {{"set", "HKLM\\SOFTWARE\\Test", "Kept", "dword"}, 2, "set takes KEY NAME TYPE DATA"},
        {{"set", "HKLM\\SOFTWARE\\Test", "Kept", "qword", "1"}, 2, "unknown TYPE \"qword\""},
        {{"set", "HKLM\\SOFTWARE\\Test", "Kept", "dword", "123456789"}, 2, "dword: takes 1 to 8 hex digits"},
        {{"set", "HKLM\\SOFTWARE\\Test", "Kept", "dword", "0x1"}, 2, "dword: takes 1 to 8 hex digits"},
        {{"set", "HKLM\\SOFTWARE\\Test", "Kept", "binary", "1,2,xyz"}, 2, "is not a hex byte"},
        {{"set", "HKLM\\SOFTWARE\\Test\\" + std::string(300, 'k'), "v", "dword", "1"}, 1, "not acceptable"},
        {{"delete", "HKLM"}, 1, "a root key cannot be deleted"},
        {{"delete", "HKLM\\SOFTWARE\\Nothing"}, 1, "no such key"},
        {{"delete", "HKLM\\SOFTWARE\\Test", "nothing"}, 1, "no such key or value"},
        {{"import", bad}, 1, "line 5: dword: takes 1 to 8 hex digits"},
        {{"import", bad + ".missing"}, 1, "cannot read"},
        {{"import", "/dev/zero"}, 1, "/dev/zero is not a regular file"},
        {{"import", hs::testing::TestRoot()}, 1, "is not a regular file"},
        {{"import", huge}, 1, "is larger than 16 MiB"},
        {{"set", "HKLM\\SOFTWARE\\Test", "a\nb", "dword", "1"}, 2, "a key or value name holds a line break"},
        {{"set", "HKLM\\SOFTWARE\\Test\\a\rb", "v", "dword", "1"},
         2,
         "a key or value name holds a line break"},
        {{"set", "HKLM\\SOFTWARE\\Test\\New", "v", "sz", std::string(600000, 't')}, 2, "larger than 1048576"},
        {{"export", "HKLM\\SOFTWARE\\Nothing", bad + ".out"}, 1, "no such key"},
        {{"export", "HKLM\\SOFTWARE\\Test"}, 2, "export takes KEY FILE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "case " << (&c - cases));
        Result r = Reg(c.args);
        EXPECT_EQ(r.code, c.code) << r.err;
        EXPECT_NE(r.err.find(c.error), std::string::npos) << r.err;
        // Searching backwards from position 0 can match only at the very start, so this is a
        // starts-with test.
        EXPECT_EQ(r.err.rfind("handset: reg: ", 0), 0u) << r.err;
        EXPECT_EQ(r.out, "");
        // Compared after each case rather than once at the end, so the trace names the request
        // that changed something.
        EXPECT_EQ(ExportAll(), before);
    }
    EXPECT_EQ(Reg({"help"}).code, 0);
}

}  // namespace
