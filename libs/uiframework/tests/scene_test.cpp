// Scenes in a window: loading a skin, painting, focus, hit testing, pen input and scrolling.
#include <gtest/gtest.h>

#include <memory>

#include "qfwControls.h"
#include "qfwHosts.h"
#include "qfw_test_support.h"
#include "QorScroll.h"

using qfwtest::Dib;

namespace {
using Events = std::vector<std::wstring>;

// A scene window that records the notifications of its controls.
class RecordingScene : public CqSceneWnd {
public:
    // Only records which skin and scene to use; the window itself comes later, when Open calls
    // Create.
    RecordingScene(LPCWSTR scene) {
        SetSkinFilename(L"qfw_gallery.xml");
        SetSceneName(scene);
    }
    // These overrides do nothing but record, so a test can compare one list and check the order of
    // the notifications as well as their number.
    void OnBnClicked(int id) override { Add(L"Clicked", id); }
    void OnBnPushed(int id) override { Add(L"Pushed", id); }
    void OnBnReleased(int id) override { Add(L"Released", id); }
    void OnEnChanged(int id) override { Add(L"EnChanged", id); }
    void OnContextMenu(int id) override { Add(L"ContextMenu", id); }
    Events events;

private:
    // Joins name and id with one space: Add(L"Pushed", 20) stores "Pushed 20", the spelling the
    // tests expect.
    void Add(const wchar_t* name, int id) {
        events.push_back(std::wstring(name) + L" " + std::to_wstring(id));
    }
};

// Gives each test its own full-screen window showing Gallery_P, and destroys it afterwards. Tests
// reach controls through Control and pen positions through Centre and At, and may freely scroll,
// reload or add controls because the scene is not shared with the next test.
class SceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        qfwtest::InstallTestSkins();
        Open(L"Gallery_P");
    }
    void TearDown() override { Close(); }
    // A failed ASSERT_TRUE only leaves this method, but because SetUp calls it, googletest then
    // skips the test body and still runs TearDown. Close therefore has to cope with a scene that
    // has no window.
    void Open(LPCWSTR name) {
        scene = std::make_unique<RecordingScene>(name);
        // The window covers the whole screen, so expected widths are taken from SM_CXSCREEN and
        // not written as fixed numbers.
        RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        ASSERT_TRUE(scene->Create(nullptr, L"", WS_POPUP | WS_VISIBLE, screen, nullptr, 0,
                                  GetModuleHandleW(nullptr)));
        // UpdateWindow delivers a pending WM_PAINT directly instead of leaving it in the queue, so
        // the first painting is over before a test looks at the buffer.
        UpdateWindow(scene->GetSafeHwnd());
    }
    void Close() {
        // The window goes first, while the object that handles its messages still exists; only
        // then does reset delete that object. The handle check covers a scene whose Create failed.
        if (scene && scene->GetSafeHwnd()) DestroyWindow(scene->GetSafeHwnd());
        scene.reset();
    }
    // The cast is not checked, so T must be the control's real class. A null from GetControl stays
    // null, which tests use to show that a control is gone.
    template <typename T = CqControl>
    T* Control(int id) {
        return static_cast<T*>(scene->GetControl(id));
    }
    // Where a control's centre lies on the window.
    POINT Centre(int id) {
        // The id must exist, as there is no null check. GetPos answers in scene coordinates and
        // LPtoDP turns them into window coordinates, the ones mouse messages carry.
        RECT rect = scene->GetControl(id)->GetPos();
        scene->LPtoDP(&rect);
        return POINT{(rect.left + rect.right) / 2, (rect.top + rect.bottom) / 2};
    }
    // Packs x into the low word and y into the high word, as mouse messages do. Only 16 bits of
    // each are kept, which still holds a small negative y when a drag leaves the top of the
    // window.
    LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
    // The off-screen buffer's pixels as they are now.
    std::vector<WORD> BufferPixels() {
        // GetObjectW fills a DIBSECTION only for a bitmap made as a DIB section, and dsBm.bmBits
        // then points at the live pixels.
        DIBSECTION section{};
        GetObjectW(scene->GetOffscreenBuffer()->GetBitmap(), sizeof(section), &section);
        const auto* bits = static_cast<const WORD*>(section.dsBm.bmBits);
        // Returns a copy, so a later paint does not alter it. The pixels are read as 16 bits each,
        // and the row length comes from bmWidthBytes, which includes the padding at the end of a
        // row.
        return std::vector<WORD>(bits, bits + section.dsBm.bmWidthBytes / 2 * section.dsBm.bmHeight);
    }

    std::unique_ptr<RecordingScene> scene;
};
}  // namespace

TEST_F(SceneTest, GalleryLoadsEveryControlByItsElement) {
    struct Case {
        int id;
        em_CtrlType type;
    } cases[] = {{10, CTRL_STATIC}, {20, CTRL_BUTTON},   {30, CTRL_BUTTON}, {70, CTRL_EDIT},
                 {81, CTRL_SLIDER}, {82, CTRL_PROGRESS}, {60, CTRL_STATIC}, {90, CTRL_LISTBOX}};
    for (const Case& c : cases) {
        // Stops the test on a missing control before the next line would use the null pointer; the
        // id in the message tells which row failed.
        ASSERT_NE(Control(c.id), nullptr) << c.id;
        EXPECT_EQ(Control(c.id)->GetType(), c.type) << c.id;
    }
    EXPECT_STREQ(scene->GetCaptionCtrl()->GetText(), L"Controls");
    EXPECT_STREQ(Control(20)->GetText(), L"Push");
    EXPECT_STREQ(Control(20)->GetName(), L"push");
    EXPECT_FALSE(Control(21)->IsEnabled());
    SIZE size;
    scene->GetSceneSize(&size);
    // The height before any change; RemoveWithShiftMovesLaterControlsUp starts from the same 830.
    EXPECT_EQ(size.cy, 830);
    RECT viewport;
    scene->GetViewport(&viewport);
    // The floating Viewport counts (under the caption); the one outside the group does not.
    EXPECT_EQ(viewport.top, 56);
    EXPECT_EQ(viewport.right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(scene->GetBGColor(), RGB(234, 236, 240));
    HFONT font;
    EXPECT_TRUE(scene->GetFont(2, &font));
    // An id with no font is reported by the return value, so a caller must check it before using
    // the handle.
    EXPECT_FALSE(scene->GetFont(9, &font));
    ASSERT_NE(scene->GetOffscreenBuffer(), nullptr);
    ASSERT_NE(scene->GetScrollObject(), nullptr);
}

// The last argument forces the load. With false, asking for the skin and scene already shown
// returns 0 and leaves the controls alone, which the unchanged pointer to control 20 proves.
TEST_F(SceneTest, LoadSceneSkipsTheSameNamesUnlessAsked) {
    CqControl* before = Control(20);
    EXPECT_EQ(scene->LoadScene(L"qfw_gallery.xml", L"Gallery_P", true, false), 0);
    EXPECT_EQ(Control(20), before);
    EXPECT_EQ(scene->LoadScene(L"QFW_GALLERY.XML", L"Gallery_P", true, false), 0);  // file names ignore case
    EXPECT_EQ(Control(20), before);
    EXPECT_EQ(scene->LoadScene(L"qfw_gallery.xml", L"gallery_p", true, false), 0);  // scene names do not
    EXPECT_EQ(Control(20), nullptr);  // no such scene: no controls
}

// With the third argument false the control objects survive the load: text and check state stay as
// set here, while the positions come from Gallery_L. The fourth argument is true so that the load
// is not skipped.
TEST_F(SceneTest, ReloadWithoutClearKeepsWhatTheProgramSet) {
    auto* push = Control<CqButton>(20);
    auto* box = Control<CqButton>(30);
    push->SetText(L"Mine", false);
    box->SetCheck(1, false);
    ASSERT_EQ(scene->LoadScene(L"qfw_gallery.xml", L"Gallery_L", false, true), 0);
    EXPECT_EQ(Control<CqButton>(20), push);
    EXPECT_STREQ(push->GetText(), L"Mine");
    EXPECT_EQ(box->GetCheck(), 1u);
    EXPECT_EQ(push->GetPos().right, 310);  // laid out as the lying scene says
    EXPECT_EQ(Control(51)->GetPos().left, 330);
}

TEST_F(SceneTest, UnknownBackgroundColourKeepsThePreviousOne) {
    qfwtest::WriteFile(
        L"\\Windows\\qfw_plain.xml",
        "<UI version=\"1.0\"><Scene name=\"A\" BgColorId=\"77\"><Static Id=\"1\"/></Scene></UI>");
    // The skin below names colour 77 but defines no colours, so the lookup fails. A value set by
    // hand beforehand shows that the old colour is kept and not replaced by a default.
    scene->SetBGColor(0x123456);
    ASSERT_EQ(scene->LoadScene(L"qfw_plain.xml", L"A", true, true), 0);
    EXPECT_EQ(scene->GetBGColor(), 0x123456u);
}

TEST_F(SceneTest, InvalidateSceneMergesTheFirstOverlap) {
    // Empties the dirty list first, because the first step expects exactly one rectangle.
    scene->UpdateScene();
    // The steps build on each other, so their order matters. In the last one {15,5,45,45} joins
    // {10,0,20,10} to give {10,0,45,45}. That now overlaps {40,40,50,50} too, but the list is not
    // merged a second time.
    struct Step {
        RECT add;
        std::vector<RECT> after;
    } steps[] = {
        {{0, 0, 10, 10}, {{0, 0, 10, 10}}},
        {{10, 0, 20, 10}, {{0, 0, 10, 10}, {10, 0, 20, 10}}},  // touching stays apart
        {{40, 40, 50, 50}, {{0, 0, 10, 10}, {10, 0, 20, 10}, {40, 40, 50, 50}}},
        // Overlaps the second and third, not the first: merged into the second only.
        {{15, 5, 45, 45}, {{0, 0, 10, 10}, {10, 0, 45, 45}, {40, 40, 50, 50}}},
    };
    for (const Step& s : steps) {
        scene->InvalidateScene(&s.add);
        const auto& dirty = scene->GetDirtyList();
        ASSERT_EQ(dirty.size(), s.after.size());
        for (size_t i = 0; i < dirty.size(); ++i) EXPECT_TRUE(EqualRect(&dirty[i], &s.after[i])) << i;
    }
    // A null rectangle adds nothing to the list, so it still holds three entries.
    scene->InvalidateScene(nullptr);
    EXPECT_EQ(scene->GetDirtyList().size(), 3u);
}

TEST_F(SceneTest, HitAnyControlOrder) {
    const POINT push = Centre(20);
    EXPECT_EQ(scene->HitAnyControl(push), Control(20));
    // A floating label without 0x4000 over the button hides it from the pen.
    auto* cover = new CqStatic(scene.get(), scene.get());
    RECT over{push.x - 5, push.y - 5, push.x + 5, push.y + 5};
    cover->Create(nullptr, QFW_STYLE_VISIBLE, over, scene->GetSafeHwnd(), 500);
    cover->SetFloating(true);
    scene->AddControl(cover);
    // The answer is null and not the button below: a floating control that does not take the pen
    // blocks it instead of letting it through.
    EXPECT_EQ(scene->HitAnyControl(push), nullptr);
    cover->SetStyle(QFW_STYLE_VISIBLE | 0x4000);  // now it takes the pen itself
    EXPECT_EQ(scene->HitAnyControl(push), cover);
    // The label has to go before the next part, as it would still cover the tested point.
    scene->RemoveControl(cover, false);
    // Extended style 8 is hit before the others.
    auto* top = new CqButton(scene.get(), scene.get());
    // The new button gets the very rectangle of button 20, so both contain the point and only the
    // hit order decides between them.
    RECT r = Control(20)->GetPos();
    top->Create(L"", QFW_STYLE_VISIBLE, r, scene->GetSafeHwnd(), 501);
    top->SetExStyle(QFW_EXSTYLE_TOPMOST);
    scene->InsertControl(top, 10, INSERT_BEFORE, false);
    EXPECT_EQ(scene->HitAnyControl(push), top);
    // The caption hides what scrolls below it.
    EXPECT_EQ(scene->HitAnyControl(POINT{20, 20}), nullptr);
}

TEST_F(SceneTest, DownMovesTheFocusAndPastTheLastClearsIt) {
    EXPECT_EQ(scene->GetFocusCtrl(), nullptr);
    HWND window = scene->GetSafeHwnd();
    // Starting without focus, Down goes to 70, then 71, then past the last field to none (0), and
    // from none it starts again at 70.
    const int expected[] = {70, 71, 0, 70};
    for (int id : expected) {
        EXPECT_EQ(SendMessageW(window, WM_KEYDOWN, VK_DOWN, 1), 1);
        CqControl* focus = scene->GetFocusCtrl();
        EXPECT_EQ(focus ? focus->GetID() : 0, id);
    }
    // Up from field 70 clears the focus as well; it does not wrap round to 71.
    SendMessageW(window, WM_KEYDOWN, VK_UP, 1);
    EXPECT_EQ(scene->GetFocusCtrl(), nullptr);  // nothing before the first field
    // A button is no focus control while the navigation-key setting is off.
    EXPECT_EQ(scene->SetFocusCtrl(Control(20)), nullptr);
    EXPECT_EQ(scene->GetFocusCtrl(), nullptr);
}

TEST_F(SceneTest, RemoveWithShiftMovesLaterControlsUp) {
    auto* block = new CqStatic(scene.get(), scene.get());
    // The block is 480 - 440 = 40 high, and that is the distance by which the controls after it
    // move.
    block->Create(nullptr, QFW_STYLE_VISIBLE, RECT{0, 440, 100, 480}, scene->GetSafeHwnd(), 600);
    // The last argument asks for the shift: control 80 goes from 448 to 488 and the scene grows
    // from 830 to 870. The removal with true takes the same 40 back.
    ASSERT_TRUE(scene->InsertControl(block, 80, INSERT_BEFORE, true));
    EXPECT_EQ(Control(80)->GetPos().top, 448 + 40);
    SIZE size;
    scene->GetSceneSize(&size);
    EXPECT_EQ(size.cy, 870);
    ASSERT_TRUE(scene->RemoveControl(600, true));
    EXPECT_EQ(Control(80)->GetPos().top, 448);
    scene->GetSceneSize(&size);
    EXPECT_EQ(size.cy, 830);
}

TEST_F(SceneTest, MinimisedSizeMakesNoBuffer) {
    SIZE before;
    scene->GetOffscreenBuffer()->GetImageSize(before);
    // The message carries 10 by 10, so a buffer made for it would show up as a changed width. The
    // second message, with SIZE_RESTORED, proves that the buffer does follow an ordinary size.
    SendMessageW(scene->GetSafeHwnd(), WM_SIZE, SIZE_MINIMIZED, MAKELPARAM(10, 10));
    SIZE after;
    scene->GetOffscreenBuffer()->GetImageSize(after);
    EXPECT_EQ(after.cx, before.cx);
    SendMessageW(scene->GetSafeHwnd(), WM_SIZE, SIZE_RESTORED, MAKELPARAM(200, 100));
    scene->GetOffscreenBuffer()->GetImageSize(after);
    EXPECT_EQ(after.cx, 200);
}

// Compares two ways to the same picture: what the buffer holds right after a scroll step, and what
// a complete repaint at that position gives. Any leftover or misplaced row shows as a differing
// pixel.
TEST_F(SceneTest, ScrollStepDrawsOnlyTheExposedBandAndMatchesAFullRedraw) {
    for (int step : {37, 120, -60, 600}) {
        POINT position;
        // The position is read back before each step and not added up, so the test does not depend
        // on the previous step having been taken in full.
        scene->GetScrollPos(&position);
        scene->SetScrollPos(POINT{0, position.y + step});
        // Has to be copied before the window is invalidated, since the repaint overwrites the
        // buffer.
        const std::vector<WORD> stepped = BufferPixels();
        InvalidateRect(scene->GetSafeHwnd(), nullptr, FALSE);
        UpdateWindow(scene->GetSafeHwnd());
        const std::vector<WORD> full = BufferPixels();
        ASSERT_EQ(stepped.size(), full.size());
        // Counts the differing pixels and keeps the index of the first one for the message; it
        // stays 0 when there is none.
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < full.size(); ++i)
            if (stepped[i] != full[i] && differ++ == 0) first = i;
        const int width = GetSystemMetrics(SM_CXSCREEN);
        EXPECT_EQ(differ, 0u) << "step " << step << ": first at " << first % width << "," << first / width
                              << " " << stepped[first] << " vs " << full[first] << " last "
                              << (full.size() - 1);
    }
}

TEST_F(SceneTest, TapOnAButtonPushesReleasesAndClicks) {
    HWND window = scene->GetSafeHwnd();
    const POINT push = Centre(20);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(push));
    // The pen lifts without having rested, yet Pushed still comes before Released: a held-back
    // press is delivered at the latest when the pen goes up.
    SendMessageW(window, WM_LBUTTONUP, 0, At(push));
    EXPECT_EQ(scene->events, (Events{L"Pushed 20", L"Released 20", L"Clicked 20"}));
}

TEST_F(SceneTest, DragFromAButtonScrollsAndCancelsItsPress) {
    HWND window = scene->GetSafeHwnd();
    const POINT push = Centre(20);
    SendMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, At(push));
    // The press reaches the button once the pen has rested for the hold time.
    ASSERT_TRUE(qfwtest::PumpUntil([&] { return !scene->events.empty(); }));
    EXPECT_EQ(scene->events, (Events{L"Pushed 20"}));
    // Twelve moves of 10 pixels take the pen 120 up. The content follows it, so the scroll
    // position grows.
    for (int dy = 10; dy <= 120; dy += 10)
        SendMessageW(window, WM_MOUSEMOVE, MK_LBUTTON, At(POINT{push.x, push.y - dy}));
    SendMessageW(window, WM_LBUTTONUP, 0, At(POINT{push.x, push.y - 120}));
    // Released without Clicked means that the drag took the press away from the button.
    EXPECT_EQ(scene->events, (Events{L"Pushed 20", L"Released 20"}));
    POINT position;
    scene->GetScrollPos(&position);
    EXPECT_GT(position.y, 0);
}

// Each row is filled with its own number, so a pixel's value tells which row it came from.
TEST(ScrollBitmapRect, MovesRowsAndAnswersTheExposedBand) {
    Dib dib(4, 10, 16);
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 4; ++x) dib.Pixel16(x, y) = static_cast<WORD>(y);
    RECT exposed;
    RECT region{0, 2, 4, 8};
    // Rows 2 to 7 move down by 2, as the bottom edge 8 is exclusive. Rows 2 and 3 are left without
    // new content, so the exposed band runs from 2 to 4.
    ASSERT_TRUE(ScrollBitmapRect(dib.bitmap, 0, 2, &region, nullptr, &exposed));
    EXPECT_TRUE(EqualRect(&exposed, &region) == FALSE);
    EXPECT_EQ(exposed.top, 2);
    EXPECT_EQ(exposed.bottom, 4);
    EXPECT_EQ(dib.Pixel16(0, 7), 5);  // row 5 came down by 2
    EXPECT_EQ(dib.Pixel16(0, 8), 8);  // below the region, untouched
    // A negative dy moves rows up and exposes the band at the bottom instead: 8 - 1 = 7.
    ASSERT_TRUE(ScrollBitmapRect(dib.bitmap, 0, -1, &region, nullptr, &exposed));
    EXPECT_EQ(exposed.top, 7);
    // The accepted cases also state the band: no move exposes nothing, and a move of 6 in a region
    // 8 - 2 = 6 high exposes all of it. A refused case leaves its band empty, as it is not
    // compared.
    struct Case {
        int dx, dy;
        RECT region;
        bool ok;
        RECT exposed;
    } cases[] = {
        {0, 0, {0, 0, 4, 10}, true, {0, 0, 0, 0}}, {1, 1, {0, 0, 4, 10}, false, {}},
        {2, 0, {0, 0, 4, 10}, false, {}},          // sideways moves are not done
        {0, 6, {0, 2, 4, 8}, true, {0, 2, 4, 8}},  // the whole height: all of it exposed
        {0, 1, {0, 0, 5, 10}, false, {}},          // region past the bitmap
        {0, 1, {2, 0, 2, 10}, false, {}},          // empty region
    };
    for (const Case& c : cases) {
        RECT out{};
        EXPECT_EQ(ScrollBitmapRect(dib.bitmap, c.dx, c.dy, &c.region, nullptr, &out), c.ok)
            << c.dx << "," << c.dy;
        if (c.ok) {
            EXPECT_TRUE(EqualRect(&out, &c.exposed));
        }
    }
}

namespace {
// Answers 42 to a single message and 0 to the others, to show what becomes of each kind of answer.
class AnsweringWindow : public CqWnd {
public:
    LRESULT WndProc(UINT message, WPARAM, LPARAM) override { return message == WM_USER + 5 ? 42 : 0; }
};
}  // namespace

TEST(qorWndProc, HandledAnswersOneOthersGoToTheDefault) {
    AnsweringWindow window;
    ASSERT_TRUE(window.Create(nullptr, L"title", WS_POPUP, RECT{0, 0, 10, 10}, nullptr, 0,
                              GetModuleHandleW(nullptr)));
    // The sender gets 1 and not 42: a non-zero WndProc result only says that the message was
    // handled, and its value is not passed on.
    EXPECT_EQ(SendMessageW(window.GetSafeHwnd(), WM_USER + 5, 0, 0), 1);
    // WndProc answered 0, so the default procedure replies with the length of "title", 5.
    EXPECT_EQ(SendMessageW(window.GetSafeHwnd(), WM_GETTEXTLENGTH, 0, 0), 5);
    EXPECT_EQ(CqWndFromHandle(window.GetSafeHwnd()), &window);
    // The object lives on the stack, so its window has to be gone before the test returns.
    DestroyWindow(window.GetSafeHwnd());
}
