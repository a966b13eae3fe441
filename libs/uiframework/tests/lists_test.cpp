// The scrolling item buffer, the list box and the combo box, driven through a recording host.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "qfwLists.h"
#include "qfwScrollOSB.h"
#include "qfw_test_support.h"

using qfwtest::RecordingHost;
using qfwtest::RecordingNotify;

namespace {
constexpr DWORD kVisible = QFW_STYLE_VISIBLE;
using Events = std::vector<std::wstring>;

// A row of the buffer tests: paints its clip in a colour of its own and counts what happens to it.
class Row : public CqControl {
public:
    Row(int index, int top, int height) : CqControl(nullptr, nullptr), index(index) {
        Create(kVisible, RECT{0, top, 40, top + height}, nullptr, index);
    }
    LRESULT OnDraw(HDC dc, POINT, const RECT* clip) override {
        ++draws;
        CqDC(dc).FillSolidRect(clip, Colour());
        return 0;
    }
    COLORREF Colour() const { return RGB(8 * (index % 32), 0, 255); }
    WORD Colour565() const { return static_cast<WORD>(((8 * (index % 32)) >> 3) << 11 | 0x1F); }
    int index;
    int draws = 0;
    bool buffered = false;
};

struct Rows {
    explicit Rows(int count, int height) {
        for (int i = 0; i < count; ++i) {
            owned.push_back(std::make_unique<Row>(i, i * height, height));
            items.push_back(owned.back().get());
        }
    }
    int Draws() const {
        int n = 0;
        for (const auto& row : owned) n += row->draws;
        return n;
    }
    std::vector<std::unique_ptr<Row>> owned;
    ScrollOSB::Items items;
};

ScrollOSB::ItemOps RowOps() {
    return ScrollOSB::ItemOps{[](const CqControl* item) { return item->GetPos(); },
                              [](CqControl* item, bool on) { static_cast<Row*>(item)->buffered = on; }};
}

// Paints the view into a DIB of the view's size.
void PaintView(ScrollOSB& osb, qfwtest::Dib& target) {
    qfwtest::DibDC dc(target);
    osb.Paint(dc, POINT{0, 0}, RECT{0, 0, target.width, target.height});
}
}  // namespace

TEST(ScrollOSB, ShortListIsBufferedOnceAndScrollingNeverDrawsAgain) {
    Rows rows(3, 20);
    ScrollOSB osb(&rows.items, RowOps());
    ASSERT_TRUE(osb.Create(nullptr, 40, 100));
    qfwtest::Dib view(40, 100, 16);
    PaintView(osb, view);
    EXPECT_EQ(rows.Draws(), 3);
    for (int step : {10, 5, -30, 7}) {
        osb.ScrollBy(step);
        PaintView(osb, view);
    }
    EXPECT_EQ(rows.Draws(), 3);
    EXPECT_EQ(osb.GetScrollPos(), -8);
}

TEST(ScrollOSB, DragUnderAViewHeightDrawsOnlyWhatEntersTheWindow) {
    Rows rows(100, 20);
    ScrollOSB osb(&rows.items, RowOps());
    ASSERT_TRUE(osb.Create(nullptr, 40, 100));  // ring 300, window [-100, 200]
    qfwtest::Dib view(40, 100, 16);
    PaintView(osb, view);
    EXPECT_EQ(rows.Draws(), 10);  // rows 0 to 9 lie inside [-100, 200]
    int before = rows.Draws();
    for (int i = 0; i < 9; ++i) osb.ScrollBy(30);  // no draw while the position moves
    EXPECT_EQ(rows.Draws(), before);
    // Step by step with paints between: rows enter one view below, leave one view above.
    Rows steps(100, 20);
    ScrollOSB stepped(&steps.items, RowOps());
    ASSERT_TRUE(stepped.Create(nullptr, 40, 100));
    PaintView(stepped, view);
    for (int i = 0; i < 10; ++i) {
        stepped.ScrollBy(30);
        PaintView(stepped, view);
    }
    const int pos = stepped.GetScrollPos();
    EXPECT_EQ(pos, 300);
    for (const auto& row : steps.owned) {
        const RECT r = row->GetPos();
        const bool inside = r.top >= pos - 100 && r.bottom <= pos + 200;
        EXPECT_EQ(row->buffered, inside) << "row " << row->index;
        EXPECT_LE(row->draws, 1) << "row " << row->index;
    }
    // The view shows the rows at the position, copied out of the ring.
    for (int y : {0, 19, 20, 99})
        EXPECT_EQ(view.Pixel16(5, y), steps.owned[(pos + y) / 20]->Colour565()) << y;
}

TEST(ScrollOSB, AJumpOfAViewHeightRedrawsTheWholeWindow) {
    Rows rows(100, 20);
    ScrollOSB osb(&rows.items, RowOps());
    ASSERT_TRUE(osb.Create(nullptr, 40, 100));
    qfwtest::Dib view(40, 100, 16);
    PaintView(osb, view);
    osb.ScrollBy(100);  // extentBelow - viewHeight = 100
    EXPECT_FALSE(osb.IsValid());
    const int before = rows.Draws();
    PaintView(osb, view);
    EXPECT_EQ(rows.Draws() - before, 15);  // [0, 300]: every row of the window anew
    EXPECT_EQ(view.Pixel16(1, 0), rows.owned[5]->Colour565());
}

TEST(ScrollOSB, ARowAcrossTheRingsEndIsDrawnAndPaintedInTwoPieces) {
    Rows rows(20, 35);  // row 8 spans content 280-315: ring rows 280-300 and 0-15
    ScrollOSB osb(&rows.items, RowOps());
    ASSERT_TRUE(osb.Create(nullptr, 40, 100));
    osb.SetScrollPos(250);  // window [150, 450]
    qfwtest::Dib view(40, 100, 16);
    PaintView(osb, view);
    const WORD* ring = osb.Pixels().Pixels();
    const unsigned stride = osb.Pixels().Width();
    EXPECT_EQ(ring[285 * stride + 3], rows.owned[8]->Colour565());
    EXPECT_EQ(ring[10 * stride + 3], rows.owned[8]->Colour565());
    EXPECT_EQ(ring[20 * stride + 3], rows.owned[9]->Colour565());
    for (int y : {30, 49, 50, 64, 65})
        EXPECT_EQ(view.Pixel16(3, y), rows.owned[(250 + y) / 35]->Colour565()) << y;
}

TEST(ScrollOSB, ViewSizeInvalidateAndBackground) {
    Rows rows(10, 20);
    ScrollOSB osb(&rows.items, RowOps());
    ASSERT_TRUE(osb.Create(nullptr, 40, 100));
    // A smaller view keeps the ring and centres the window on it; a larger one makes a new ring.
    EXPECT_TRUE(osb.SetViewSize(40, 60));
    EXPECT_EQ(osb.GetRingHeight(), 300);
    EXPECT_EQ(osb.GetMarginAbove(), 120);
    EXPECT_EQ(osb.GetExtentBelow(), 180);
    EXPECT_EQ(osb.GetWindowTop(), -120);
    EXPECT_TRUE(osb.SetViewSize(40, 400));
    EXPECT_EQ(osb.GetRingHeight(), 1200);
    EXPECT_EQ(osb.GetWindowTop(), -400);

    qfwtest::Dib view(40, 400, 16);
    PaintView(osb, view);
    const int before = rows.Draws();
    osb.Invalidate(RECT{0, 45, 40, 50});  // inside row 2 only
    osb.Flush();
    EXPECT_EQ(rows.owned[2]->draws, 2);
    EXPECT_EQ(rows.Draws() - before, 1);
    osb.Flush();  // nothing left to draw
    EXPECT_EQ(rows.Draws() - before, 1);

    osb.SetBackColour(RGB(255, 255, 255));  // a valid ring is drawn anew in the new colour
    EXPECT_EQ(rows.Draws() - before, 11);

    // A ring of height 0 (an empty view) draws nothing and scrolls nowhere.
    Rows flat(3, 0);
    ScrollOSB empty(&flat.items, RowOps());
    EXPECT_TRUE(empty.Create(nullptr, 40, 0));
    qfwtest::Dib one(40, 1, 16);
    PaintView(empty, one);
    empty.ScrollBy(5);
    empty.Invalidate(RECT{0, 0, 40, 10});
    empty.Flush();
    EXPECT_EQ(flat.Draws(), 0);
}

// ---------------------------------------------------------------------------------------------
class ListBoxTest : public ::testing::Test {
protected:
    // A list of 4 rows of 72 pixels a page with arrows of 50 (the handset's 480 x 640 screen).
    std::unique_ptr<CqListBox> Make(int count, DWORD style = kVisible) {
        auto list = std::make_unique<CqListBox>(&host, &notify);
        EXPECT_TRUE(list->Create(style, RECT{0, 0, 200, 400}, nullptr, 30));
        for (int i = 0; i < count; ++i) list->AddItem((L"Item " + std::to_wstring(i + 1)).c_str());
        return list;
    }
    // The middle of a row in scene coordinates.
    static POINT RowPoint(const CqListBox& list, int index) {
        const RECT r = list.GetItem(index)->GetPos();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void Tap(CqListBox& list, POINT point) {
        list.OnLButtonDown(point);
        list.OnLButtonUp(point);
    }
    RecordingHost host;
    RecordingNotify notify;
};

TEST_F(ListBoxTest, FindTopIndexAndSelection) {
    auto list = Make(0);
    for (LPCWSTR text : {L"a", L"b", L"b"}) list->AddItem(text);
    EXPECT_EQ(list->FindItem(0, L"b"), 2);  // the last match at or after the start
    EXPECT_EQ(list->FindItem(0, L"B"), -1);
    EXPECT_EQ(list->FindItem(3, L"a"), -1);
    EXPECT_EQ(list->SetCurSel(7), 0);  // stored unchecked, no notification
    EXPECT_EQ(list->GetCurSel(), 7);
    EXPECT_TRUE(notify.events.empty());

    auto twelve = Make(12);
    struct Case {
        int index, top;
    } cases[] = {{10, 8}, {3, 3}, {-5, 0}, {8, 8}, {0, 0}};
    for (const Case& c : cases) {
        twelve->SetTopIndex(c.index, false);
        EXPECT_EQ(twelve->GetTopIndex(), c.top) << c.index;
        EXPECT_EQ(twelve->GetScrollPos(), c.top * 72) << c.index;
    }
}

TEST_F(ListBoxTest, ATapChoosesOnlyTheRowPressedAndReleased) {
    for (int count : {3, 12}) {  // presses straight to the rows, and through the scroll engine
        SCOPED_TRACE(count);
        notify.events.clear();
        auto list = Make(count);
        Tap(*list, RowPoint(*list, 1));
        EXPECT_EQ(notify.events, (Events{L"LbnSelChanged 30 1"}));
        EXPECT_EQ(list->GetCurSel(), 1);
        list->ProcessMouseDown(RowPoint(*list, 2));
        list->ProcessMouseUp(RowPoint(*list, 0));  // released on another row
        list->ProcessMouseDown(RowPoint(*list, 2));
        list->ProcessMousePan(POINT{0, 4});  // a pan cancels the press
        list->ProcessMouseUp(RowPoint(*list, 2));
        EXPECT_EQ(notify.events.size(), 1u);
        EXPECT_EQ(list->GetItem(2)->GetState() & 4, 0u);
    }
    auto locked = Make(3, kVisible | 0x4000);  // no choosing with the pen
    Tap(*locked, RowPoint(*locked, 1));
    EXPECT_EQ(locked->GetCurSel(), 0);
}

TEST_F(ListBoxTest, ArrowsMoveOneRowAndShowOnlyWithRows) {
    auto list = Make(0);
    CqButton* up = list->GetArrow(true);
    CqButton* down = list->GetArrow(false);
    ASSERT_TRUE(up && down);
    EXPECT_FALSE(up->IsVisible());
    EXPECT_EQ(list->GetPos().bottom - list->GetPos().top, 100);  // the two arrows
    for (int i = 0; i < 6; ++i) list->AddItem(L"row");
    EXPECT_TRUE(up->IsVisible());
    EXPECT_EQ(list->GetPos().bottom, 100 + 4 * 72);  // a page of rows between the arrows
    EXPECT_EQ(down->GetPos().top, 50 + 4 * 72);
    EXPECT_FALSE(up->IsEnabled());
    EXPECT_TRUE(down->IsEnabled());
    const POINT downPoint{100, down->GetPos().top + 10};
    for (int i = 0; i < 3; ++i) Tap(*list, downPoint);
    EXPECT_EQ(list->GetTopIndex(), 2);  // 6 rows, 4 a page: the last page
    EXPECT_FALSE(down->IsEnabled());
    EXPECT_TRUE(up->IsEnabled());
    EXPECT_TRUE(notify.events.empty());
    // Rows sit under the up arrow, moved by the scroll position.
    EXPECT_EQ(list->GetItem(2)->GetPos().top, 50);
    // Shrunk to a page, the arrows go again and the rows move up.
    list->DeleteItem(5);
    list->DeleteItem(4);
    EXPECT_FALSE(up->IsVisible());
    EXPECT_EQ(list->GetPos().bottom, 4 * 72);
    EXPECT_EQ(list->GetItem(0)->GetPos().top, 0);
}

TEST_F(ListBoxTest, DeleteAndResetKeepTheSelectionInside) {
    auto list = Make(5);
    list->SetCurSel(4);
    EXPECT_EQ(list->DeleteItem(1), 4);
    EXPECT_EQ(list->GetCurSel(), 3);  // limited to the last index
    EXPECT_EQ(std::wstring(list->GetItem(1)->GetText()), L"Item 3");
    EXPECT_EQ(list->GetItem(1)->GetLocPos().top, 72);  // moved up a row
    list->SetCurSel(2);
    list->DeleteItem(2);
    EXPECT_EQ(list->GetCurSel(), 0);  // the selected row went
    EXPECT_EQ(list->InsertItem(9, L"x"), -1);
    EXPECT_EQ(list->InsertItem(0, L"first"), 0);
    EXPECT_EQ(list->GetItem(1)->GetLocPos().top, 72);
    list->ResetContent();
    EXPECT_EQ(list->GetCount(), 0);
    EXPECT_EQ(list->DeleteItem(0), 0);
    EXPECT_EQ(list->GetItem(0), nullptr);
}

TEST_F(ListBoxTest, HeightsAndPagesOfZeroKeepTheirValues) {
    auto list = Make(6);
    list->SetItemHeight(0);
    EXPECT_EQ(list->GetItemHeight(), 72);
    list->SetItemOfPage(0);
    EXPECT_EQ(list->GetItemOfPage(), 4);
    list->SetItemHeight(40);
    EXPECT_EQ(list->GetItem(5)->GetLocPos().top, 200);
    EXPECT_EQ(list->GetPos().bottom, 100 + 4 * 40);
    list->SetItemOfPage(2);
    EXPECT_EQ(list->GetPos().bottom, 100 + 2 * 40);
    // Once painted, pans step the buffer by their vertical part; a tap still hits the moved rows.
    qfwtest::Dib screen(200, 400, 16);
    {
        qfwtest::DibDC dc(screen);
        list->OnDraw(dc, POINT{0, 0}, nullptr);
    }
    list->ProcessMousePan(POINT{0, 40});
    EXPECT_EQ(list->GetScrollPos(), 40);
    Tap(*list, RowPoint(*list, 1));
    EXPECT_EQ(notify.events.back(), L"LbnSelChanged 30 1");
}

// ---------------------------------------------------------------------------------------------
class ComboTest : public ::testing::Test {
protected:
    void TearDown() override { RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\QfwTest\\StyleGauge\\Style"); }
    static void Answer(int id, DWORD value) {
        HKEY key = nullptr;
        const std::wstring name = L"Software\\QfwTest\\StyleGauge\\Style\\" + std::to_wstring(id);
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, name.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                  &key, nullptr),
                  ERROR_SUCCESS);
        RegSetValueExW(key, L"Value", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value));
        RegCloseKey(key);
    }
    std::unique_ptr<CqCombo> Make(int count, const RECT& rect = RECT{0, 0, 200, 40}) {
        auto combo = std::make_unique<CqCombo>(&host, &notify);
        combo->Create(nullptr, kVisible, rect, nullptr, 20);
        for (int i = 0; i < count; ++i) combo->AddItem((L"Item " + std::to_wstring(i + 1)).c_str());
        return combo;
    }
    static POINT RowPoint(CqCombo& combo, int index) {
        const RECT r = combo.GetListBox()->GetItem(index)->GetPos();
        return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    static void Tap(CqCombo& combo, POINT point) {
        combo.OnLButtonDown(point);
        combo.OnLButtonUp(point);
    }
    static std::wstring Caption(CqCombo& combo) { return combo.GetText() ? combo.GetText() : L""; }
    RecordingHost host;
    RecordingNotify notify;
};

TEST_F(ComboTest, TheListLiesUnderTheComboByTheStyleOffsets) {
    // The style library declines: the edges stay where they start.
    auto plain = Make(0);
    RECT list = plain->GetListBox()->GetPos();
    EXPECT_EQ(list.left, 0);
    EXPECT_EQ(list.top, 40);
    EXPECT_EQ(list.right, 200);
    EXPECT_FALSE(plain->GetListBox()->IsVisible());
    // It answers: each edge moves by its offset (the top one up, so that the two overlap).
    Answer(40009, 3);
    Answer(40010, 5);
    Answer(40011, 7);
    auto moved = Make(0);
    list = moved->GetListBox()->GetPos();
    EXPECT_EQ(list.left, 3);
    EXPECT_EQ(list.top, 35);
    EXPECT_EQ(list.right, 193);
    // A move carries the list along.
    moved->SetPos(RECT{10, 100, 210, 140}, false, true);
    list = moved->GetListBox()->GetPos();
    EXPECT_EQ(list.left, 13);
    EXPECT_EQ(list.top, 135);
}

TEST_F(ComboTest, TheCaptionFollowsTheSelection) {
    auto combo = Make(0);
    combo->InsertItem(0, L"x");
    EXPECT_EQ(Caption(*combo), L"");  // an insert sets no caption
    combo->ResetContent();
    combo->AddItem(L"a");
    EXPECT_EQ(Caption(*combo), L"a");  // the first item is the selection
    combo->AddItem(L"b");
    combo->AddItem(L"c");
    EXPECT_EQ(combo->SetCurSel(2), 0);
    EXPECT_EQ(Caption(*combo), L"c");
    combo->DeleteItem(2);
    EXPECT_EQ(Caption(*combo), L"a");  // the list's new selection
    combo->SetCurSel(9);               // outside the list: stored, no text
    EXPECT_EQ(combo->GetCurSel(), 9);
    EXPECT_EQ(Caption(*combo), L"");
    combo->DeleteItem(1);
    combo->DeleteItem(0);
    EXPECT_EQ(Caption(*combo), L"");
    EXPECT_TRUE(notify.events.empty());
}

TEST_F(ComboTest, ATapOpensTheListAndATapOnARowEndsTheChoice) {
    auto empty = Make(0);
    Tap(*empty, POINT{20, 20});
    EXPECT_FALSE(empty->IsDroppedDown());  // clicks, opens nothing
    EXPECT_EQ(notify.events, (Events{L"Pushed 20", L"Released 20", L"Clicked 20"}));

    notify.events.clear();
    auto combo = Make(3);
    Tap(*combo, POINT{20, 20});
    ASSERT_TRUE(combo->IsDroppedDown());
    EXPECT_TRUE(combo->IsScrollable());
    EXPECT_EQ(combo->GetPos().bottom, combo->GetListBox()->GetPos().bottom);
    EXPECT_TRUE(combo->OnHitTest(RowPoint(*combo, 2)));
    Tap(*combo, RowPoint(*combo, 2));
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(Caption(*combo), L"Item 3");
    EXPECT_EQ(notify.events, (Events{L"Pushed 20", L"Released 20", L"Clicked 20", L"DropDown 20",
                                     L"SelEndOK 20 2", L"CloseUp 20"}));
    // The same row again still ends a choice; a tap on the combo itself closes without one.
    notify.events.clear();
    Tap(*combo, POINT{20, 20});
    Tap(*combo, RowPoint(*combo, 2));
    EXPECT_EQ(notify.events.size(), 6u);
    EXPECT_EQ(notify.events[4], L"SelEndOK 20 2");
    Tap(*combo, POINT{20, 20});
    notify.events.clear();
    Tap(*combo, POINT{20, 20});
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(notify.events, (Events{L"Pushed 20", L"Released 20", L"Clicked 20", L"CloseUp 20"}));
    // Losing the focus closes it too.
    Tap(*combo, POINT{20, 20});
    combo->OnKillFocus();
    EXPECT_FALSE(combo->IsDroppedDown());
}

TEST_F(ComboTest, KeysOpenMoveAndChoose) {
    auto combo = Make(3);
    EXPECT_EQ(combo->OnKeyDown(VK_DOWN, 1, 0), 0);  // closed: the scene moves the focus
    EXPECT_EQ(combo->OnKeyDown(VK_UP, 1, 0), 0);
    combo->OnKeyDown(0x86, 1, 0);
    combo->OnKeyUp(0x86, 1, 0);
    ASSERT_TRUE(combo->IsDroppedDown());
    notify.events.clear();
    EXPECT_EQ(combo->OnKeyDown(VK_DOWN, 1, 0), 1);                // the key item starts at the selection
    for (int i = 0; i < 4; ++i) combo->OnKeyDown(VK_DOWN, 1, 0);  // and stops at the last row
    EXPECT_EQ(combo->OnKeyDown(0x86, 1, 0), 1);
    EXPECT_EQ(combo->OnKeyUp(0x86, 1, 0), 1);
    EXPECT_EQ(notify.events, (Events{L"SelEndOK 20 2", L"CloseUp 20"}));
    EXPECT_EQ(Caption(*combo), L"Item 3");
    // Up on the first row ends the choice.
    Tap(*combo, POINT{20, 20});
    combo->SetCurSel(0);
    notify.events.clear();
    combo->OnKeyDown(VK_UP, 1, 0);
    combo->OnKeyDown(VK_UP, 1, 0);
    EXPECT_EQ(notify.events, (Events{L"SelEndOK 20 0", L"CloseUp 20"}));
}

TEST_F(ComboTest, AChildComboTakesNoCaptureAndNeverOpens) {
    CqControl parent(&host, &notify);
    auto combo = Make(3);
    parent.AddChildCtrl(combo.get());
    Tap(*combo, POINT{20, 20});
    EXPECT_FALSE(combo->IsDroppedDown());
    EXPECT_EQ(host.capture, nullptr);
    parent.RemoveChildCtrl(combo.get());
}

// ---------------------------------------------------------------------------------------------
namespace {
// A list view row that reports a tap as a click and counts its buffer hooks.
class ViewRow : public CqListViewItem {
public:
    ViewRow(CqListView& list, int id, int height)
        : CqListViewItem(list.AsIqHostListener(), list.AsIqControlNotifyListener()) {
        Create(kVisible, RECT{0, 0, 100, height}, nullptr, id);
    }
    ~ViewRow() override { ++deleted; }
    bool OnCacheStateChanged(bool buffered) override {
        (buffered ? entered : left)++;
        return true;
    }
    LRESULT OnLButtonDown(POINT) override {
        pressed = true;
        m_host->SetCaptureCtrl(this);
        return 0;
    }
    LRESULT OnSetFocus() override {
        focused = true;
        return 0;
    }
    LRESULT OnKillFocus() override {
        focused = false;
        return 0;
    }
    bool focused = false;
    LRESULT OnLButtonUp(POINT point) override {
        if (!pressed) return 0;
        pressed = false;
        m_host->ReleaseCaptureCtrl();
        if (OnHitTest(point)) m_notify->OnBnClicked(GetID());
        // Still alive after a handler that deleted it.
        clicks++;
        return 0;
    }
    static inline int deleted = 0;
    bool pressed = false;
    int entered = 0, left = 0, clicks = 0;
};

// Deletes the clicked row from inside its own click.
class DeletingNotify : public RecordingNotify {
public:
    void OnBnClicked(int id) override {
        RecordingNotify::OnBnClicked(id);
        const int index = list->FindItem(
            0, [](CqListViewItem* item, LONG wanted) { return item->GetID() == wanted; }, id);
        if (index >= 0) list->DeleteItem(static_cast<UINT>(index), true);
    }
    CqListView* list = nullptr;
};

class ListViewTest : public ::testing::Test {
protected:
    void Fill(int count, int height = 50) {
        ASSERT_TRUE(list.Create(kVisible, RECT{0, 0, 100, 200}, nullptr, 500));
        for (int i = 0; i < count; ++i) list.AddItem(new ViewRow(list, i + 1, height), true);
    }
    void Tap(POINT point) {
        list.OnLButtonDown(point);
        list.OnLButtonUp(point);
    }
    RecordingHost host;
    DeletingNotify notify;
    CqListView list{&host, &notify};
};
}  // namespace

TEST_F(ListViewTest, IndexesAndCallbacksRefuseWhatIsNotThere) {
    Fill(0);
    ViewRow* spare = new ViewRow(list, 9, 50);
    EXPECT_EQ(list.InsertItem(1, spare, true), -1);  // an empty list takes index 0 only
    EXPECT_EQ(list.InsertItem(0, spare, true), 0);
    auto refused = std::make_unique<ViewRow>(list, 10, 50);  // a refused item stays the caller's
    EXPECT_EQ(list.InsertItem(1, refused.get(), true), -1);  // the end is AddItem's
    EXPECT_EQ(list.AddItem(nullptr, true), -1);
    for (int i = 0; i < 9; ++i) list.AddItem(new ViewRow(list, i + 1, 50), true);
    EXPECT_EQ(list.GetCount(), 10);
    EXPECT_EQ(list.GetItem(10), nullptr);
    EXPECT_EQ(list.DeleteItem(10, true), -1);
    EXPECT_EQ(list.FindItem(
                  10, [](CqListViewItem*, LONG) { return true; }, 0),
              -1);
    EXPECT_EQ(list.FindItem(0, nullptr, 0), -1);
    EXPECT_EQ(list.SetItemData(0, nullptr, 0), E_FAIL);
    EXPECT_EQ(list.SetItemData(
                  0, [](CqListViewItem*, LONG) { return true; }, 0),
              0);
    EXPECT_EQ(list.SortItem(nullptr), E_FAIL);
    // Rows flow one under another at the list's width; the last one starts the content's end.
    EXPECT_EQ(list.GetItem(3)->GetPos().top, 150);
    // The top index: the last row's top stops at content - height; pulled above the top, the last.
    list.SetTopIndex(9, false);
    EXPECT_EQ(list.GetOSB()->GetScrollPos(), 300);
    EXPECT_EQ(list.GetTopIndex(), 6u);
    list.GetOSB()->SetScrollPos(-20);
    EXPECT_EQ(list.GetTopIndex(), 9u);
    list.SetTopIndex(42, false);  // a bad index: back to the top
    EXPECT_EQ(list.GetOSB()->GetScrollPos(), 0);
}

TEST_F(ListViewTest, ARowDeletedInItsOwnClickLivesUntilAnotherSpeaks) {
    Fill(6);
    notify.list = &list;
    ViewRow::deleted = 0;
    auto* second = static_cast<ViewRow*>(list.GetItem(1));
    Tap(POINT{50, 75});
    EXPECT_EQ(notify.events, (Events{L"Clicked 2"}));
    EXPECT_EQ(list.GetCount(), 5);
    EXPECT_EQ(ViewRow::deleted, 0);
    EXPECT_EQ(second->clicks, 1);            // it ran on after its handler
    EXPECT_EQ(list.GetItem(1)->GetID(), 3);  // moved up into its place
    Tap(POINT{50, 75});
    EXPECT_EQ(notify.events, (Events{L"Clicked 2", L"Clicked 3"}));
    EXPECT_EQ(ViewRow::deleted, 1);  // row 2 went when row 3 spoke
    list.ResetContent();
    EXPECT_EQ(list.GetCount(), 0);
}

TEST_F(ListViewTest, DragsSendStartedAndEndedAndCancelThePress) {
    Fill(20);
    qfwtest::Dib screen(100, 200, 16);
    {
        qfwtest::DibDC dc(screen);
        list.OnDraw(dc, POINT{0, 0}, nullptr);  // a painted list: its buffer follows the pan
    }
    list.OnLButtonDown(POINT{50, 120});
    for (int y = 118; y >= 40; y -= 6) list.OnMouseMove(POINT{50, y});
    list.OnLButtonUp(POINT{50, 40});
    ASSERT_FALSE(notify.events.empty());
    EXPECT_EQ(notify.events.front(), L"NotifyEx 500 6");
    EXPECT_EQ(notify.events.back(), L"NotifyEx 500 1");
    EXPECT_EQ(std::count(notify.events.begin(), notify.events.end(), L"Clicked 3"), 0);
    EXPECT_FALSE(list.IsScrolling());
    EXPECT_GT(list.GetOSB()->GetScrollPos(), 0);
}

TEST_F(ListViewTest, WithoutNavigationKeysOnlyTheListsOwnFocusReachesARow) {
    Fill(10);
    list.SetTopIndex(2, false);
    list.OnSetFocus();  // the row at the top of the view
    auto* third = static_cast<ViewRow*>(list.GetItem(2));
    EXPECT_TRUE(third->focused);
    EXPECT_EQ(list.OnKeyDown(VK_DOWN, 1, 0), 1);  // D-pad support is off: the focus stays
    EXPECT_TRUE(third->focused);
    EXPECT_FALSE(static_cast<ViewRow*>(list.GetItem(3))->focused);
    list.OnKillFocus();
    EXPECT_FALSE(third->focused);
}
