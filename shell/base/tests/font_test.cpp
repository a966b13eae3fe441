// Shared fonts: one Font per face (ignoring case), size and attributes, with the factory's and
// every caller's references.
#include <gtest/gtest.h>
#include <windows.h>

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "base/font_factory.h"
#include "handset/testing/child_process.h"
#include "handset/host/root.h"
#include "handset/testing/handset_test.h"

namespace {

// The defaults let a test spell out just what it changes: {.size = 11} is Tahoma at 11 points,
// normal weight, upright, without ClearType. Designated initializers must keep the order of these
// fields.
struct LoadArgs {
    const wchar_t* face = L"Tahoma";
    int size = 10;
    bool bold = false;
    bool italic = false;
    bool noClearType = true;
    int escapement = 0;
};

// Instance() makes the factory when there is none, so this also works after Deinitialize(). On
// S_OK the caller holds a reference of its own, beside the factory's, and must Release it.
HRESULT Load(const LoadArgs& a, Font** font) {
    return FontFactory::Instance()->Load(a.face, a.size, a.bold, a.italic, font, a.noClearType, a.escapement);
}

// GetObjectW returns the number of bytes it filled in, so a dead handle or another kind of object
// fails the check.
LOGFONTW LogFontOf(const Font* font) {
    LOGFONTW lf = {};
    EXPECT_EQ(GetObjectW(font->GetHandle(), sizeof lf, &lf), int(sizeof lf));
    return lf;
}

class FontFactoryTest : public ::testing::Test {
protected:
    // The tests count fonts from zero, so the factory goes after each one, also when an ASSERT
    // left the body early.
    void TearDown() override { FontFactory::Deinitialize(); }
};

TEST_F(FontFactoryTest, FacesDifferingInCaseShareOneFont) {
    Font* first = nullptr;
    Font* second = nullptr;
    ASSERT_EQ(Load({.face = L"Tahoma"}, &first), S_OK);
    ASSERT_EQ(Load({.face = L"TAHOMA"}, &second), S_OK);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first->GetCount(), 3);  // the factory's and the two callers'
    EXPECT_EQ(FontFactory::Instance()->GetCount(), 1);
    second->Release();
    first->Release();
}

TEST_F(FontFactoryTest, EveryAttributeMakesItsOwnFont) {
    const LoadArgs base;
    const struct {
        const char* what;
        LoadArgs args;
    } variants[] = {
        {"ClearType", {.noClearType = false}},
        {"escapement", {.escapement = 900}},
        {"size", {.size = 11}},
        {"bold", {.bold = true}},
        {"italic", {.italic = true}},
        {"face", {.face = L"Helvetica Neue OTS"}},
    };
    // Held through the loop, so that EXPECT_NE compares two live fonts and not an address used
    // again.
    Font* reference = nullptr;
    ASSERT_EQ(Load(base, &reference), S_OK);
    // Counts the reference font; the six variants then take it from 2 to 7.
    int expected = 1;
    for (const auto& v : variants) {
        Font* other = nullptr;
        ASSERT_EQ(Load(v.args, &other), S_OK) << v.what;
        EXPECT_NE(other, reference) << v.what;
        EXPECT_EQ(other->GetCount(), 2) << v.what;
        EXPECT_EQ(FontFactory::Instance()->GetCount(), ++expected) << v.what;
        // The factory's own reference keeps this font, so the factory's count still includes it in
        // the next round.
        other->Release();
    }
    reference->Release();
}

TEST_F(FontFactoryTest, BadArgumentsAddNothing) {
    Font* font = nullptr;
    EXPECT_EQ(Load({.face = nullptr}, &font), E_INVALIDARG);
    EXPECT_EQ(FontFactory::Instance()->Load(L"Tahoma", 10, false, false, nullptr, true, 0), E_INVALIDARG);
    // The face field holds 31 characters and the terminator.
    std::wstring face32(32, L'a');
    // 32 characters need 33 places with the terminator. The failure has a code other than
    // E_INVALIDARG, so a caller can tell a long name from a null one.
    HRESULT hr = Load({.face = face32.c_str()}, &font);
    EXPECT_TRUE(FAILED(hr));
    EXPECT_NE(hr, E_INVALIDARG);
    EXPECT_EQ(font, nullptr);
    EXPECT_EQ(FontFactory::Instance()->GetCount(), 0);

    // 31 characters and the terminator fill the field exactly, the longest name that loads.
    std::wstring face31(31, L'a');
    ASSERT_EQ(Load({.face = face31.c_str()}, &font), S_OK);
    EXPECT_EQ(FontFactory::Instance()->GetCount(), 1);
    font->Release();
}

TEST_F(FontFactoryTest, LogicalFontFollowsTheArguments) {
    // The default handset is 480 x 640 at 192 dots per inch.
    Font* font = nullptr;
    ASSERT_EQ(
        Load({.size = 10, .bold = true, .italic = true, .noClearType = false, .escapement = 150}, &font),
        S_OK);
    LOGFONTW lf = LogFontOf(font);
    // 10 points × 192 / 72 = 26.67, cut to 26 and not rounded to 27.
    EXPECT_EQ(lf.lfHeight, 26);
    EXPECT_EQ(lf.lfWidth, 0);
    EXPECT_EQ(lf.lfEscapement, 150);
    // One argument sets both angles, in tenths of a degree: 150 is 15 degrees.
    EXPECT_EQ(lf.lfOrientation, 150);
    EXPECT_EQ(lf.lfWeight, FW_BOLD);
    EXPECT_EQ(lf.lfItalic, TRUE);
    EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
    EXPECT_EQ(lf.lfQuality, CLEARTYPE_QUALITY);
    EXPECT_STREQ(lf.lfFaceName, L"Tahoma");
    font->Release();

    // The defaults ask for no ClearType, which gives DEFAULT_QUALITY.
    ASSERT_EQ(Load({}, &font), S_OK);
    lf = LogFontOf(font);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfQuality, DEFAULT_QUALITY);
    font->Release();
}

// Runs twice: the parent finds no variable, makes the small handset and starts this same test in a
// child, where the variable selects the check itself. There 10 × 96 / 72 = 13.33 is cut to 13.
TEST(FontAt96Dpi, TenPointsAreThirteenPixels) {
    if (std::getenv("FONT_AT_96_DPI_CHILD")) {
        Font* font = nullptr;
        ASSERT_EQ(FontFactory::Instance()->Load(L"Tahoma", 10, false, false, &font, true, 0), S_OK);
        EXPECT_EQ(LogFontOf(font).lfHeight, 13);
        font->Release();
        // A plain TEST has no fixture to drop the factory.
        FontFactory::Deinitialize();
        // Without this return the child would go on to start a child of its own.
        return;
    }
    // A 240 x 320 handset has 96 dots per inch. Libraries open this process's handset while they
    // load, so the handset tool makes the small one beside it and the check runs in a child on it.
    const std::string small = hs::testing::TestRoot() + "/small";
    const std::string init = hs::BinDir() + "/handset --root '" + small + "' init --size 240x320 >/dev/null";
    ASSERT_EQ(std::system(init.c_str()), 0);
    auto child =
        hs::testing::ChildProcess::TestCase("FontAt96Dpi.TenPointsAreThirteenPixels",
                                            {.env = {"HANDSET_ROOT=" + small, "FONT_AT_96_DPI_CHILD=1"}});
    // A failed check in the child arrives here as an exit code other than 0.
    EXPECT_EQ(child.Wait(), 0);
}

TEST_F(FontFactoryTest, FontOutlivesTheFactoryWhileReferenced) {
    Font* font = nullptr;
    ASSERT_EQ(Load({}, &font), S_OK);
    FontFactory::Deinitialize();
    // Two references before, the factory's and this one; Deinitialize gives up just its own, and
    // the GDI handle stays valid.
    EXPECT_EQ(font->GetCount(), 1);
    EXPECT_EQ(GetObjectType(font->GetHandle()), DWORD(OBJ_FONT));
    EXPECT_EQ(font->Release(), 0);

    // A new factory starts empty and makes a new font.
    ASSERT_EQ(Load({}, &font), S_OK);
    EXPECT_EQ(FontFactory::Instance()->GetCount(), 1);
    EXPECT_EQ(font->GetCount(), 2);
    font->Release();
}

TEST_F(FontFactoryTest, ThreadsAskingTogetherShareOneFont) {
    constexpr int kThreads = 8;
    std::vector<Font*> fonts(kThreads, nullptr);
    std::vector<std::thread> threads;
    // Each thread writes its own element, so the vector needs no lock. The result of Load is
    // dropped here; the pointers and counts below show whether every thread got the shared font.
    for (int i = 0; i < kThreads; ++i) threads.emplace_back([&fonts, i] { Load({.size = 14}, &fonts[i]); });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(FontFactory::Instance()->GetCount(), 1);
    for (Font* f : fonts) EXPECT_EQ(f, fonts[0]);
    // Eight callers and the factory make 9; a lost update of the count would show here.
    EXPECT_EQ(fonts[0]->GetCount(), kThreads + 1);
    for (Font* f : fonts) f->Release();
}

TEST(FontSelect, FailsWithoutAFontAndPutsThePreviousBack) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    HGDIOBJ original = GetCurrentObject(dc, OBJ_FONT);
    // A Font that was never loaded has no GDI font to select, so the device context must keep the
    // one it had.
    Font* empty = new Font();
    EXPECT_EQ(empty->Select(dc), E_FAIL);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), original);
    empty->Release();

    Font* font = nullptr;
    ASSERT_EQ(FontFactory::Instance()->Load(L"Tahoma", 10, false, false, &font, true, 0), S_OK);
    ASSERT_EQ(font->Select(dc), S_OK);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), font->GetHandle());
    // Select remembers the font it replaced and Unselect puts it back. This comes before Release
    // because GDI does not delete a font that is still selected.
    font->Unselect(dc);
    EXPECT_EQ(GetCurrentObject(dc, OBJ_FONT), original);
    font->Release();
    FontFactory::Deinitialize();
    DeleteDC(dc);
}

}  // namespace
