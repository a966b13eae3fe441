// The control base, the label, the button and the range controls, driven through a recording host.
#include <gtest/gtest.h>

#include <algorithm>

#include "qfwCaptions.h"
#include "qfwHosts.h"
#include "qfwControls.h"
#include "qfw_test_support.h"

using qfwtest::RecordingHost;
using qfwtest::RecordingNotify;

namespace {
constexpr DWORD kVisible = QFW_STYLE_VISIBLE;
using Events = std::vector<std::wstring>;
}  // namespace

TEST(CqControl, ShowHidesChildrenEnableDoesNot) {
    RecordingHost host;
    CqStatic parent(&host, nullptr), child(&host, nullptr);
    parent.Create(nullptr, kVisible, RECT{0, 0, 50, 50}, nullptr, 1);
    child.Create(nullptr, kVisible, RECT{0, 0, 10, 10}, nullptr, 2);
    parent.AddChildCtrl(&child);
    // Drops what the setup calls recorded, so the next check sees only repaints caused by Show.
    host.invalidated.clear();
    EXPECT_TRUE(parent.Show(true, false));  // already shown: nothing repaints
    EXPECT_TRUE(host.invalidated.empty());
    parent.Show(false, false);
    EXPECT_FALSE(child.IsVisible());
    parent.Show(true, false);
    EXPECT_TRUE(child.IsVisible());
    parent.Enable(false, false);
    EXPECT_FALSE(parent.IsEnabled());
    EXPECT_TRUE(child.IsEnabled());
    parent.RemoveChildCtrl(&child);
    EXPECT_FALSE(child.IsChildControl());
}

// Each edge of the child follows the same edge of the parent. The parent's left goes from 0 to 10
// and its right from 50 to 70, so the child's left moves by 10 to 15 and its right by 20 to 35.
TEST(CqControl, SetPosCarriesChildrenAndHitExpansionWidensTheHitArea) {
    CqStatic parent(nullptr, nullptr), child(nullptr, nullptr);
    parent.Create(nullptr, kVisible, RECT{0, 0, 50, 50}, nullptr, 1);
    child.Create(nullptr, kVisible, RECT{5, 5, 15, 15}, nullptr, 2);
    parent.AddChildCtrl(&child);
    parent.SetPos(RECT{10, 0, 70, 50}, false, true);  // moved 10 right, 10 wider
    EXPECT_EQ(child.GetPos().left, 15);
    EXPECT_EQ(child.GetPos().right, 35);

    parent.SetHitExp(10, 10, 10, 10);
    struct Case {
        POINT point;
        // The parent at {10, 0, 70, 50} widened by 10 on each side gives {0, -10, 80, 60}. Left
        // and top belong to the area, right and bottom do not: 79,59 hits while x 80 and y 60
        // miss.
        bool hit;
    } cases[] = {{{0, -10}, true}, {{79, 59}, true}, {{80, 20}, false}, {{-1, 20}, false}, {{40, 60}, false}};
    for (const Case& c : cases) EXPECT_EQ(parent.OnHitTest(c.point), c.hit) << c.point.x << "," << c.point.y;
    CqControl plain(nullptr, nullptr);
    COLORREF colour;
    EXPECT_FALSE(plain.GetTextColor(&colour, 0));  // no children
}

// One label goes through all the steps, so their order matters. The low digit replaces the
// alignment and line-break flags, while flags from the higher bits stay: DT_VCENTER arrives with
// 0x200 and is still set two steps later, although neither later style contains that bit.
TEST(CqStatic, StyleGivesDrawFlagsThatOnlyGrow) {
    CqStatic label(nullptr, nullptr);
    struct Step {
        DWORD style;
        DWORD flags;
    } steps[] = {
        {0, DT_LEFT | DT_WORDBREAK},
        {12, DT_SINGLELINE},
        {5, DT_SINGLELINE},  // low values without a meaning keep the flags
        {0x200 | 1, DT_CENTER | DT_WORDBREAK | DT_VCENTER},
        {0x2000 | 2, DT_RIGHT | DT_WORDBREAK | DT_VCENTER | DT_BOTTOM},
        {0x8080 | 11, DT_SINGLELINE | DT_NOCLIP | DT_VCENTER | DT_BOTTOM | DT_NOPREFIX | DT_END_ELLIPSIS},
    };
    for (const Step& s : steps) {
        label.SetStyle(s.style);
        EXPECT_EQ(label.GetDrawFlags(), s.flags) << std::hex << s.style;
    }
}

TEST(CqStatic, ColoursBlocksAndTextRect) {
    CqStatic label(nullptr, nullptr);
    label.Create(nullptr, kVisible, RECT{10, 20, 110, 60}, nullptr, 3);
    COLORREF colour = 1;
    label.SetTextColor(0x123456, 3, false);  // any index sets the one colour
    EXPECT_TRUE(label.GetTextColor(&colour, 0));
    EXPECT_EQ(colour, 0x123456u);
    EXPECT_FALSE(label.GetTextColor(&colour, 1));
    label.SetCurBlock(1, false);  // no picture: nothing changes
    EXPECT_EQ(label.GetCurBlock(), 0u);
    label.SetMargin(2, 3, 4, 5, false);
    RECT rect;
    // With no text the required size is zero, so the rectangle collapses to the text origin: 10 +
    // 2 across and 20 + 3 down.
    EXPECT_EQ(label.GetTextRequiredRect(&rect), 0);
    EXPECT_EQ(rect.left, 12);
    EXPECT_EQ(rect.top, 23);
    EXPECT_EQ(rect.right, 12);
    EXPECT_EQ(rect.bottom, 23);
    // GetText's pointer goes straight back into SetText, first before any text was set and then
    // with "abc", so the setter has to cope with a source that may be its own storage.
    label.SetText(label.GetText(), false);  // its own text back
    label.SetText(L"abc", false);
    label.SetText(label.GetText(), false);
    EXPECT_STREQ(label.GetText(), L"abc");
}

// The password check compares whole bitmaps: "abc" drawn with style 0x20 must match a plain "***"
// pixel for pixel, which fixes both the number of stars and their position.
TEST(CqStatic, PasswordDrawsStarsAndDividerDrawsADashedLine) {
    qfwtest::Dib plain(60, 20, 16), starred(60, 20, 16);
    auto draw = [](qfwtest::Dib& dib, LPCWSTR text, DWORD style) {
        // Refilling with white on each call removes the previous drawing, so the empty password
        // can be checked on the bitmap that held the stars.
        dib.Fill16(0xFFFF);
        CqStatic label(nullptr, nullptr);
        label.Create(text, kVisible | 12 | style, RECT{0, 0, 60, 20}, nullptr, 1);
        label.SetTextColor(0, 0, false);
        qfwtest::DibDC dc(dib);
        label.OnDraw(dc, POINT{0, 0}, nullptr);
    };
    draw(plain, L"***", 0);
    draw(starred, L"abc", 0x20);
    EXPECT_EQ(memcmp(plain.bits, starred.bits, static_cast<size_t>(plain.Stride() * 20)), 0);
    draw(starred, L"", 0x20);  // an empty password draws nothing
    for (int x = 0; x < 60; ++x) ASSERT_EQ(starred.Pixel16(x, 10), 0xFFFF);

    // With a height of 11 the middle row is 5, and that is where the divider is expected; row 4 is
    // sampled to show that the line does not spread upwards.
    qfwtest::Dib line(40, 11, 16);
    line.Fill16(0);
    CqStatic divider(nullptr, nullptr);
    divider.Create(nullptr, kVisible | 0x50, RECT{0, 0, 40, 11}, nullptr, 1);
    qfwtest::DibDC dc(line);
    divider.OnDraw(dc, POINT{0, 0}, nullptr);
    int lit = 0;
    for (int x = 0; x < 40; ++x) lit += line.Pixel16(x, 5) == 0xFFFF;  // white when no colour is set
    // The two bounds together describe a dashed line: some pixels are lit, but not the whole width
    // of 40.
    EXPECT_GT(lit, 5);
    EXPECT_LT(lit, 40);  // dashed
    EXPECT_EQ(line.Pixel16(3, 4), 0);
}

// ---------------------------------------------------------------------------------------------
class ButtonTest : public ::testing::Test {
protected:
    // Buttons get id 7, which is the number at the end of the recorded events, and report to the
    // fixture's host and notify objects.
    std::unique_ptr<CqButton> Make(DWORD kind, DWORD extra = 0) {
        auto button = std::make_unique<CqButton>(&host, &notify);
        button->Create(L"Go", kVisible | kind | extra, RECT{0, 0, 100, 40}, nullptr, 7);
        return button;
    }
    // The press always lands inside the button; a test passes a release point outside it to try a
    // cancelled press.
    void Tap(CqButton& button, POINT up = {5, 5}) {
        button.OnLButtonDown(POINT{5, 5});
        button.OnLButtonUp(up);
    }
    RecordingHost host;
    RecordingNotify notify;
};

TEST_F(ButtonTest, PushButtonNotifiesPushedReleasedClicked) {
    auto button = Make(0);
    button->OnLButtonDown(POINT{5, 5});
    EXPECT_EQ(host.capture, button.get());
    EXPECT_EQ(host.focus, button.get());
    // A push button reads as checked only while it is held down, and goes back to 0 on release.
    EXPECT_EQ(button->GetCheck(), 1u);
    button->OnLButtonUp(POINT{5, 5});
    EXPECT_EQ(notify.events, (Events{L"Pushed 7", L"Released 7", L"Clicked 7"}));
    EXPECT_EQ(button->GetCheck(), 0u);
    EXPECT_EQ(host.capture, nullptr);
    notify.events.clear();
    // The top edge is at 0, so a release at y -1 is just outside: Released still comes, but
    // Clicked does not.
    Tap(*button, POINT{5, -1});  // a cancelled press
    EXPECT_EQ(notify.events, (Events{L"Pushed 7", L"Released 7"}));
}

TEST_F(ButtonTest, CheckKindsOnClick) {
    struct Case {
        DWORD kind;
        std::vector<UINT> checks;  // after each click
    } cases[] = {
        {2, {1, 0, 1}},     // check box toggles
        {4, {1, 1}},        // radio stays checked
        {6, {1, 2, 0, 1}},  // three states
        {10, {1, 0}},       // switch
    };
    for (const Case& c : cases) {
        auto button = Make(c.kind);
        // The same button is tapped for each expected value, so a row traces the cycle from the
        // unchecked state: kind 6 goes 0, 1, 2, 0, 1.
        for (UINT expected : c.checks) {
            Tap(*button);
            EXPECT_EQ(button->GetCheck(), expected) << "kind " << c.kind;
        }
    }
    auto box = Make(2);
    notify.events.clear();
    box->OnLButtonDown(POINT{5, 5});
    EXPECT_TRUE(notify.events.empty());  // no pushed feedback without 0x1000
    // Releasing at x 500 is outside the 100 wide box, so the check stays as it was and only
    // Released is sent.
    box->OnLButtonUp(POINT{500, 5});
    EXPECT_EQ(box->GetCheck(), 0u);
    EXPECT_EQ(notify.events, (Events{L"Released 7"}));
    auto toggled = Make(9);
    // Starts from the third state to show that a tap on kind 9 leads from 2 to 1, not to 0.
    toggled->SetCheck(2, false);
    Tap(*toggled);
    EXPECT_EQ(toggled->GetCheck(), 1u);
}

TEST_F(ButtonTest, ChildButtonsStayQuiet) {
    auto parent = Make(0);
    // The arrow has the same host and notify as its parent, so the silence below comes from its
    // being a child and not from a lack of listeners.
    CqButton arrow(&host, &notify);
    arrow.Create(L"", kVisible, RECT{0, 0, 10, 10}, nullptr, 8);
    parent->AddChildCtrl(&arrow);
    Tap(arrow);
    EXPECT_TRUE(notify.events.empty());
    EXPECT_EQ(host.capture, nullptr);
    EXPECT_EQ(host.focus, nullptr);
    parent->RemoveChildCtrl(&arrow);
}

// Key 0x86 takes the same path as the pen: down gives Pushed, up gives Released and Clicked. An
// arrow key in between ends the press without a click, and the later key up must not add a second
// Released.
TEST_F(ButtonTest, ActionKeyClicksOnceAndArrowsCancel) {
    auto button = Make(0);
    button->OnKeyDown(0x86, 1, 0);
    button->OnKeyUp(0x86, 1, 0);
    EXPECT_EQ(notify.events, (Events{L"Pushed 7", L"Released 7", L"Clicked 7"}));
    notify.events.clear();
    button->OnKeyDown(0x86, 1, 0);
    button->OnKeyDown(VK_DOWN, 1, 0);
    button->OnKeyUp(0x86, 1, 0);
    EXPECT_EQ(notify.events, (Events{L"Pushed 7", L"Released 7"}));
}

TEST_F(ButtonTest, StateBlocks) {
    struct Case {
        DWORD kind, extra;
        UINT check;
        bool pushed, focused, disabled;
        // The expected block depends on how many the picture has. Kind 0 uses 0 normal, 1 pushed,
        // 2 disabled and 3 focused, and falls back to 0 when the block is missing, as for focused
        // with 3 blocks. Kind 2 adds the check to a base: disabled and checked is 2 + 1 = 3,
        // focused and checked is 4 + 1 = 5. Pushed and unchecked with 7 blocks takes block 6,
        // while pushed and checked with 6 blocks lands on 5. With 2 blocks only the check counts.
        UINT blocks, expected;
    } cases[] = {
        {0, 0, 0, false, false, true, 4, 2},      {0, 0, 0, false, false, true, 2, 0},
        {0, 0, 1, true, false, false, 4, 1},      {0, 0, 0, false, true, false, 4, 3},
        {0, 0, 0, false, true, false, 3, 0},      {2, 0, 1, false, false, true, 6, 3},
        {2, 0, 1, false, false, true, 2, 1},      {2, 0, 0, false, false, true, 6, 2},
        {2, 0x1000, 0, true, false, false, 7, 6}, {2, 0x1000, 1, true, false, false, 6, 5},
        {2, 0, 1, false, true, false, 6, 5},      {2, 0, 0, false, true, false, 6, 4},
        {2, 0, 2, false, false, false, 6, 0},  // indeterminate draws as unchecked
        {2, 0, 1, false, false, false, 2, 1},
    };
    for (const Case& c : cases) {
        auto button = Make(c.kind, c.extra | (c.disabled ? QFW_STYLE_DISABLED : 0));
        // Each block is 2 pixels wide, so the bitmap grows with the number of blocks.
        qfwtest::Dib dib(c.blocks * 2, 2, 16);
        CqBitmapGDI picture;
        picture.SetBitmap(dib.bitmap, c.blocks, nullptr);
        button->SetBkgBmp(&picture, false);
        button->SetCheck(c.check, false);
        button->SetState(c.pushed);
        if (c.focused) button->OnSetFocus();
        EXPECT_EQ(button->GetStateBlock(), c.expected)
            << "kind " << c.kind << " check " << c.check << " blocks " << c.blocks;
        // The picture is declared after the button and so is destroyed first; taking it off here
        // keeps the button from holding a dead pointer.
        button->SetBkgBmp(nullptr, false);
    }
}

// The colour has two sources. Without a table, state 0 is answered by the caption label; the first
// SetTextColor with a valid state brings in a table that hides the label's colour for all states,
// even those never set. ResetTextColor drops the table and the label's colour shows again.
TEST_F(ButtonTest, TextColourTable) {
    auto button = Make(0);
    COLORREF colour = 5;
    EXPECT_FALSE(button->GetTextColor(&colour, 7));
    EXPECT_FALSE(button->GetTextColor(&colour, 1));
    button->GetCaptionLabel()->SetTextColor(0x111111, 0, false);
    EXPECT_TRUE(button->GetTextColor(&colour, 0));
    EXPECT_EQ(colour, 0x111111u);
    button->SetTextColor(0x00FF00, 2, false);
    EXPECT_TRUE(button->GetTextColor(&colour, 0));
    EXPECT_EQ(colour, 0u);                     // the table's other states are black
    button->SetTextColor(0x00FF00, 7, false);  // ignored
    button->ResetTextColor(false);
    EXPECT_TRUE(button->GetTextColor(&colour, 0));
    EXPECT_EQ(colour, 0x111111u);
}

TEST_F(ButtonTest, CaptionLayoutMarginsAndIcon) {
    auto check = Make(2);
    EXPECT_EQ(check->GetCaptionLabel()->GetPos().left, 2 + 24);  // margin 2 and the indicator strip
    auto right = Make(2, 0x20);
    // Style 0x20 moves the indicator to the right, so the margin and the strip come off that side
    // instead: 100 - 2 - 24 = 74.
    EXPECT_EQ(right->GetCaptionLabel()->GetPos().right, 100 - 2 - 24);
    auto push = Make(0);
    push->SetMargin(10, 10, 10, 10, false);
    RECT caption = push->GetCaptionLabel()->GetPos();
    EXPECT_EQ(caption.left, 10);
    EXPECT_EQ(caption.right, 90);
    CqBitmapGDI picture;
    push->SetIcon(RECT{0, 0, 20, 20}, &picture, false);
    ASSERT_NE(push->GetIconLabel(), nullptr);
    // The icon's right edge at 20 replaces the left margin of 10 as the caption's start.
    EXPECT_EQ(push->GetCaptionLabel()->GetPos().left, 20);  // the caption borders the icon
}

TEST_F(ButtonTest, CaptionedSwitchLoadsOnAndOff) {
    auto toggle = Make(12);
    ASSERT_NE(toggle->GetSwitchLabel(true), nullptr);
    EXPECT_STREQ(toggle->GetSwitchLabel(true)->GetText(), L"On");
    EXPECT_STREQ(toggle->GetSwitchLabel(false)->GetText(), L"Off");
    COLORREF colour;
    toggle->GetSwitchLabel(true)->GetTextColor(&colour, 0);
    EXPECT_EQ(colour, 0x4C4C4Cu);
    // The switch is disabled after it was created, so the label colour has to follow SetStyle and
    // not just the state at creation.
    toggle->SetStyle(kVisible | QFW_STYLE_DISABLED | 12);
    toggle->GetSwitchLabel(false)->GetTextColor(&colour, 0);
    EXPECT_EQ(colour, 0xA5A5A5u);
}

// ---------------------------------------------------------------------------------------------
TEST(Captions, BaseByLanguage) {
    struct Case {
        DWORD language;
        int base;
        const wchar_t* on;
    } cases[] = {{0x0409, 9100, L"On"},   {0x040A, 9100, L"On"},   {0x0C04, 4100, L"打开"},
                 {0x0804, 4100, L"打开"}, {0x0407, 11300, L"Ein"}, {0x040C, 10600, L"Actif"}};
    for (const Case& c : cases) {
        // Each pass stores another language and expects a new base at once, so GetCaptionBase must
        // not keep an answer from an earlier call.
        RegDwordValue(HKEY_CURRENT_USER, L"MUI", L"CurLang", const_cast<DWORD*>(&c.language), TRUE);
        EXPECT_EQ(GetCaptionBase(), c.base) << std::hex << c.language;
        wchar_t text[kCaptionLength];
        EXPECT_TRUE(LoadCaption(CAPTION_ON, text));
        EXPECT_STREQ(text, c.on);
    }
    // Longer captions are cut by the 16-character buffer: "Torna-ho a provar" is 17.
    DWORD catalan = 0x0403;
    RegDwordValue(HKEY_CURRENT_USER, L"MUI", L"CurLang", &catalan, TRUE);
    wchar_t text[kCaptionLength];
    // A caption that had to be cut still counts as loaded; 15 characters and the terminator fill
    // the buffer.
    EXPECT_TRUE(LoadCaption(4, text));
    EXPECT_STREQ(text, L"Torna-ho a prov");
}

// ---------------------------------------------------------------------------------------------
class RangeTest : public ::testing::Test {
protected:
    RecordingHost host;
    RecordingNotify notify;
};

// Runs on the defaults, a range of 0 to 100 and a step of 10. StepIt, OffsetPos and SetStep answer
// the old value, while SetCurPos answers whether the position changed. Stepping from 95 would give
// 105 and stops at 100, and an offset of -150 stops at 0.
TEST_F(RangeTest, ProgressStepsAndClamps) {
    CqProgress bar(&host, &notify);
    bar.Create(kVisible, RECT{0, 0, 200, 20}, nullptr, 4);
    EXPECT_TRUE(bar.SetCurPos(95, false));
    EXPECT_FALSE(bar.SetCurPos(95, false));
    EXPECT_EQ(bar.StepIt(false), 95);
    EXPECT_EQ(bar.GetCurPos(), 100);
    EXPECT_EQ(bar.StepIt(false), 100);
    EXPECT_EQ(bar.OffsetPos(-150, false), 100);
    EXPECT_EQ(bar.GetCurPos(), 0);
    EXPECT_EQ(bar.SetStep(3), 10);
    bar.SetCurPos(150, false);  // no clamping
    EXPECT_EQ(bar.GetCurPos(), 150);
}

TEST_F(RangeTest, PointToPosition) {
    CqSlider slider(&host, &notify);
    slider.Create(kVisible, RECT{0, 0, 100, 20}, nullptr, 5);
    slider.SetRange(0, 10, false);
    // The control is 100 wide and the range 10 long, so each position covers 10 pixels and x 54
    // gives 5.4, which rounds down.
    EXPECT_EQ(slider.PosFromPoint(POINT{54, 0}), 5);  // 5.4
    EXPECT_EQ(slider.PosFromPoint(POINT{56, 0}), 6);  // 5.6 rounds half up
    EXPECT_EQ(slider.PosFromPoint(POINT{-20, 0}), 0);
    EXPECT_EQ(slider.PosFromPoint(POINT{300, 0}), 10);
    slider.SetRange(0, 1000, false);
    EXPECT_EQ(slider.PosFromPoint(POINT{33, 0}), 330);
    // With start and end equal there is nothing to scale, so any point gives the start of the
    // range.
    slider.SetRange(7, 7, false);  // length 0
    EXPECT_EQ(slider.PosFromPoint(POINT{50, 0}), 7);
    // An indent of 50 on both sides uses up the whole width of 100, so a division by the usable
    // width has to be avoided here too.
    slider.SetIndent(50, false);  // nothing usable
    EXPECT_EQ(slider.PosFromPoint(POINT{50, 0}), 7);
}

TEST_F(RangeTest, TapsAndDrags) {
    CqSlider slider(&host, &notify);
    slider.Create(kVisible, RECT{0, 0, 200, 20}, nullptr, 5);
    CqBitmapGDI thumb;
    qfwtest::Dib pixels(10, 10, 16);
    thumb.SetBitmap(pixels.bitmap, 1, nullptr);
    slider.SetThumbBmp(&thumb, false);
    // A tap released on the track (pen style 0) moves there once.
    slider.OnLButtonDown(POINT{150, 10});
    slider.OnLButtonUp(POINT{150, 10});
    // The slider is 200 wide over a range of 100, so x 150 stands for 75.
    EXPECT_EQ(slider.GetCurPos(), 75);
    EXPECT_EQ(notify.events, (Events{L"ThumbPosition 5 75"}));
    // A drag from the thumb tracks, and a release outside reports the clamped end.
    notify.events.clear();
    // The press hits the thumb because the tap above left it at 75. From there x 160 gives 80, and
    // x 400 is past the end and is held at 100.
    EXPECT_EQ(slider.OnLButtonDown(POINT{150, 10}), 1);
    slider.OnMouseMove(POINT{160, 10});
    slider.OnMouseMove(POINT{400, 10});
    slider.OnLButtonUp(POINT{400, 10});
    EXPECT_EQ(notify.events, (Events{L"ThumbTrack 5 80", L"ThumbTrack 5 100", L"ThumbPosition 5 100"}));
    EXPECT_EQ(slider.GetCurPos(), 100);
    // Pen style 0x20: a tap on the track changes nothing.
    notify.events.clear();
    slider.SetStyle(kVisible | 0x20);
    slider.OnLButtonDown(POINT{20, 10});
    slider.OnLButtonUp(POINT{20, 10});
    EXPECT_TRUE(notify.events.empty());
    EXPECT_EQ(slider.GetCurPos(), 100);
    // A range of length 0 hits the thumb at the indent, without dividing by 0.
    slider.SetRange(3, 3, false);
    // With the range at length 0 the thumb sits at the start of the track, so a point 2 pixels in
    // falls on its 10 pixel width.
    EXPECT_TRUE(slider.OnThumbHitTest(POINT{2, 10}));
    // The thumb picture goes out of scope before the slider, so it is taken off first.
    slider.SetThumbBmp(nullptr, false);
}

TEST_F(RangeTest, TrackFillsInProportion) {
    // Opaque premultiplied pixels: block 0 grey 0x10, block 1 grey 0x20, nine-grid with alpha.
    qfwtest::Dib track(40, 10, 32);
    // The left 20 columns become block 0, the unfilled track, and the right 20 block 1, the filled
    // part.
    for (int x = 0; x < 40; ++x)
        for (int y = 0; y < 10; ++y) track.Pixel32(x, y) = x < 20 ? 0xFF101010 : 0xFF202020;
    CqBitmapGDI picture;
    picture.SetBitmap(track.bitmap, 2, nullptr);
    RECT grid{2, 2, 18, 8};
    picture.SetBltMode(BLT_NINEGRID, &grid);
    picture.SetTrasparentMode(TRANS_ALPHA, 0);
    CqProgress bar(nullptr, nullptr);
    bar.Create(kVisible, RECT{0, 0, 200, 10}, nullptr, 4);
    bar.SetBkgBmp(&picture, false);
    qfwtest::Dib target(200, 10, 16);
    qfwtest::DibDC dc(target);
    // Half of 200 pixels puts the border at 100: pixel 99 is the last filled one and pixel 100 the
    // first unfilled one.
    bar.SetCurPos(50, false);
    bar.OnDraw(dc, POINT{0, 0}, nullptr);
    EXPECT_EQ(target.Pixel16(99, 5), ColorTo565(0x202020));
    EXPECT_EQ(target.Pixel16(100, 5), ColorTo565(0x101010));
    // Pixel 0 still holds the filled grey from the draw before, so finding the unfilled grey shows
    // that the bar was painted over and that position 0 fills not even one pixel.
    bar.SetCurPos(0, false);
    bar.OnDraw(dc, POINT{0, 0}, nullptr);
    EXPECT_EQ(target.Pixel16(0, 5), ColorTo565(0x101010));
    bar.SetRange(5, 5, false);  // length 0: unfilled
    bar.OnDraw(dc, POINT{0, 0}, nullptr);
    EXPECT_EQ(target.Pixel16(0, 5), ColorTo565(0x101010));
    bar.SetBkgBmp(nullptr, false);
}

// ---------------------------------------------------------------------------------------------
class EditTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The field creates a real edit window and needs a real parent. The parent must be
        // visible, since IsWindowVisible answers false for a child whose parent is hidden.
        parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 480, 200, nullptr, nullptr,
                                 nullptr, nullptr);
    }
    // Runs after the test body's locals are gone, so the fields are destroyed before their parent
    // window.
    void TearDown() override { DestroyWindow(parent); }
    std::unique_ptr<CqEdit> Make(DWORD style = 0) {
        auto edit = std::make_unique<CqEdit>(&host, &notify);
        edit->Create(kVisible | style, RECT{10, 10, 300, 59}, parent, 9);
        return edit;
    }
    HWND parent = nullptr;
    RecordingHost host;
    RecordingNotify notify;
};

TEST_F(EditTest, TextHintAndNotifications) {
    auto edit = Make();
    ASSERT_NE(edit->GetEditWnd(), nullptr);
    // A text that starts with the prefix sets only the hint: the text stays null and no change is
    // reported.
    edit->SetText(L"[Hint_Prefix]Name", false);
    EXPECT_STREQ(edit->GetHint(), L"Name");
    EXPECT_EQ(edit->GetText(), nullptr);
    EXPECT_TRUE(notify.events.empty());
    edit->SetText(L"[Hint_Prefix]", false);  // the prefix alone is a text
    EXPECT_STREQ(edit->GetText(), L"[Hint_Prefix]");
    EXPECT_EQ(notify.events, (Events{L"EnChanged 9"}));
    edit->SetText(L"[Hint_Prefix]", false);  // the same text again
    EXPECT_EQ(notify.events.size(), 1u);
    // Reads the edit window itself, to show that the text reached it and not just the control's
    // own copy.
    wchar_t native[32] = {};
    GetWindowTextW(edit->GetEditWnd(), native, 32);
    EXPECT_STREQ(native, L"[Hint_Prefix]");
}

TEST_F(EditTest, LayoutsMarginsAndFocus) {
    auto password = Make(ES_PASSWORD);
    password->SetSIPLayout(1);
    EXPECT_EQ(password->GetSIPLayout(), 8);  // password fields take "abconly"
    auto digits = Make();
    // Layout 5 shows up as a style bit on the edit window, which then accepts only digits.
    digits->SetSIPLayout(5);
    EXPECT_TRUE(GetWindowLongPtrW(digits->GetEditWnd(), GWL_STYLE) & ES_NUMBER);
    const RECT before = digits->GetChildCtrl(0)->GetPos();
    // One zero margin is enough for the whole call to be ignored, including the three values of 4.
    digits->SetMargin(0, 4, 4, 4, false);  // a zero margin: nothing happens
    const RECT after = digits->GetChildCtrl(0)->GetPos();
    EXPECT_TRUE(EqualRect(&before, &after));
    digits->SetMargin(3, 4, 5, 6, false);
    // The field starts at 10, and the new left margin of 3 puts the inner control at 13.
    EXPECT_EQ(digits->GetChildCtrl(0)->GetPos().left, 13);
    // A press and release gives the field the focus through its host.
    digits->OnLButtonDown(POINT{20, 20});
    digits->OnLButtonUp(POINT{20, 20});
    EXPECT_EQ(host.focus, digits.get());
    digits->OnSetFocus();
    EXPECT_TRUE(IsWindowVisible(digits->GetEditWnd()));
    EXPECT_FALSE(digits->OnHitTest(POINT{20, 20}));  // the edit window takes the pen itself
    // Changes the edit window directly, as typing would, so the control does not know the text
    // yet. Losing the focus is what fetches "42" and hides the window again.
    SetWindowTextW(digits->GetEditWnd(), L"42");
    digits->OnKillFocus();
    EXPECT_FALSE(IsWindowVisible(digits->GetEditWnd()));
    EXPECT_STREQ(digits->GetText(), L"42");
    // The edit window reports taking and losing the focus (codes 3 and 4).
    EXPECT_NE(std::find(notify.events.begin(), notify.events.end(), L"NotifyEx 9 3"), notify.events.end());
    // Losing the focus must be the last event of all, whereas code 3 may stand anywhere in the
    // list.
    EXPECT_EQ(notify.events.back(), L"NotifyEx 9 4");
}
