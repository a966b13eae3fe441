// The list-tab bases: the manager's pairs and its current kind, hit tests, key selection, the
// scroll animation and the stacking of items, the data's ownership of its bitmaps, and the two
// formatting routines.
#include <gtest/gtest.h>

#include <vector>

#include "../../base/tests/dib565.h"
#include "base/drawing.h"
#include "frame/list_view.h"
#include "frame/version_text.h"
#include "frame/widget_manager.h"

namespace {

// The smallest data class that can be created: loading and setting properties succeed without
// doing anything, and the count is that of the items added by the test.
class TestData : public WidgetData {
public:
    bool GetAllWidgetData() override { return true; }
    bool SetProperty(int, const wchar_t*) override { return true; }
    int GetDataCount() override { return GetItemCount(); }
};

// Records what the base class asks for. A scroll is noted and then passed on, so the items really
// move; a command is only noted and counts as done.
class TestView : public ListView {
public:
    void ScrollItems(int dy) override {
        moves.push_back(dy);
        ListView::ScrollItems(dy);
    }
    bool RunItemCommand(int command) override {
        commands.push_back(command);
        return true;
    }
    int Selected() const { return m_nSelected; }
    std::vector<int> moves;
    std::vector<int> commands;
};

// Set by the makers so that the tests can reach the objects handed to the manager. The tests do
// not delete them, and the pointers are of use only until the manager is deinitialized.
TestData* g_settingsData = nullptr;
TestView* g_settingsView = nullptr;
TestData* g_internetData = nullptr;

void MakeSettings(WidgetData** data, WidgetView** view) {
    *data = g_settingsData = new TestData;
    *view = g_settingsView = new TestView;
}
void MakeInternet(WidgetData** data, WidgetView** view) {
    *data = g_internetData = new TestData;
    *view = new TestView;
}
// Fills in the data but no view, to give the manager an incomplete pair.
void MakeHalfAPair(WidgetData** data, WidgetView**) {
    *data = new TestData;
}

// With top 40 and height 40 the item reaches from 40 to 80 and its icon from 42 to 58. The icon's
// fixed distance of 2 from the top shows whether the parts move along with their item.
WidgetItem* Item(int top, int height, int command) {
    auto* item = new WidgetItem;
    item->rects[WidgetItem::kItemRect] = {0, top, 100, top + height};
    item->rects[WidgetItem::kIconRect] = {4, top + 2, 20, top + 18};
    item->commandId = command;
    return item;
}

class ListBasesTest : public ::testing::Test {
protected:
    // The makers are registered before Initialize, which calls them. Each test starts with the
    // settings pair, parameter 7, and three items at 0, 40 and 80 with the commands 100 to 102.
    void SetUp() override {
        WidgetManager::SetPairMaker(WidgetManager::kSettings, MakeSettings);
        WidgetManager::SetPairMaker(WidgetManager::kInternet, MakeInternet);
        ASSERT_NE(WidgetManager::Instance(), nullptr);
        ASSERT_TRUE(WidgetManager::Instance()->Initialize(WidgetManager::kSettings, 7));
        for (int i = 0; i < 3; ++i) g_settingsData->AddItem(Item(i * 40, 40, 100 + i));
        // Differs from the items' commands, so a fall back to the default can be recognised.
        g_settingsData->m_nDefaultCommand = 99;
    }
    void TearDown() override {
        // The check covers a setup that failed before there was a manager. Afterwards none may be
        // left, so the next test builds its own.
        if (GetWidgetManager() != nullptr) GetWidgetManager()->Deinitialize();
        EXPECT_EQ(GetWidgetManager(), nullptr);
    }
};

TEST_F(ListBasesTest, TheCurrentKindChoosesThePair) {
    EXPECT_EQ(GetWidgetData(), g_settingsData);
    EXPECT_EQ(GetCurrentWidgetView(), g_settingsView);
    EXPECT_EQ(g_settingsView->GetParam(), 7);
    // Selecting a kind does not make its pair; that is left to Initialize.
    WidgetManager::Instance()->SelectInternet();
    EXPECT_EQ(GetWidgetData(), nullptr);  // not made yet
    WidgetManager::Instance()->Initialize(WidgetManager::kInternet, 0);
    EXPECT_EQ(WidgetManager::Instance()->GetWidgetData(), g_internetData);
    TestData* made = g_settingsData;
    // The parameter is still 7 and not 8 afterwards, so a call for an existing pair does not pass
    // the new value on.
    WidgetManager::Instance()->Initialize(WidgetManager::kSettings, 8);  // kept, only selected
    EXPECT_EQ(GetWidgetData(), made);
    EXPECT_EQ(g_settingsView->GetParam(), 7);
    WidgetManager::Instance()->SelectInternet();
    EXPECT_EQ(GetWidgetData(), g_internetData);
}

TEST_F(ListBasesTest, APairThatCannotBeMadeWholeIsNotKept) {
    WidgetManager::SetPairMaker(WidgetManager::kInternet, MakeHalfAPair);
    // The answer is true even though no pair is kept, so a caller has to look at the data and the
    // view themselves.
    EXPECT_TRUE(WidgetManager::Instance()->Initialize(WidgetManager::kInternet, 0));
    EXPECT_EQ(GetWidgetData(), nullptr);
    EXPECT_EQ(GetCurrentWidgetView(), nullptr);
}

TEST_F(ListBasesTest, AHitOnAnItemsEdgeBelongsToNoItem) {
    struct Case {
        POINT point;
        int index;
    };
    // The value 40 is the bottom of the first item and the top of the second, and neither is hit.
    // One row lower, 41 lies in the second. The left edge at 0 misses as well, while 99, 119 is
    // the last point inside the third item, which ends at 100, 120.
    for (Case c : {Case{{50, 20}, 0}, Case{{50, 40}, -1}, Case{{50, 41}, 1}, Case{{0, 60}, -1},
                   Case{{99, 119}, 2}, Case{{50, 200}, -1}}) {
        EXPECT_EQ(g_settingsView->HitTest(c.point), c.index) << c.point.x << "," << c.point.y;
    }
    // The point 50, 60 lies in the middle of this item, so only its being hidden can cause the
    // miss.
    g_settingsData->GetItem(1)->visible = false;
    EXPECT_EQ(g_settingsView->HitTest({50, 60}), -1);
}

TEST_F(ListBasesTest, UpAndDownMoveTheSelectionAndEnterRunsItsCommand) {
    TestView& view = *g_settingsView;
    view.OnKeyDown(VK_UP, 0);
    EXPECT_EQ(view.Selected(), 2);  // no selection: Up takes the last
    view.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(view.Selected(), 2);  // stays on the last
    view.OnKeyDown(VK_UP, 0);
    view.OnKeyDown(VK_UP, 0);
    view.OnKeyDown(VK_UP, 0);
    EXPECT_EQ(view.Selected(), 0);  // stays on the first
    // Enter runs command 100 of the first item and also clears the selection. That is why the
    // second Enter falls back to 99.
    view.OnKeyDown(VK_RETURN, 0);
    EXPECT_EQ(view.Selected(), -1);
    view.OnKeyDown(VK_RETURN, 0);  // nothing selected: the default command
    EXPECT_EQ(view.commands, (std::vector<int>{100, 99}));
    view.OnKeyDown(VK_DOWN, 0);
    EXPECT_EQ(view.Selected(), 0);  // no selection: Down takes the first
    view.OnKeyDown(VK_LEFT, 0);
    EXPECT_EQ(view.Selected(), -1);
}

TEST_F(ListBasesTest, AnimatedScrollMovesInStepsThenTheRest) {
    TestView& view = *g_settingsView;
    // 25 in steps of 10 gives two full steps and a rest of 5. The first item starts at 0 and its
    // icon at 2, so they end at 25 and 27.
    view.AnimateScroll(25, 10);
    EXPECT_EQ(view.moves, (std::vector<int>{10, 10, 5}));
    EXPECT_EQ(g_settingsData->GetItem(0)->rects[WidgetItem::kItemRect].top, 25);
    EXPECT_EQ(g_settingsData->GetItem(0)->rects[WidgetItem::kIconRect].top, 27);
    view.moves.clear();
    // The step is given as a positive number and takes the sign of the distance. As 20 divides
    // evenly by 10, no further move of 0 may follow.
    view.AnimateScroll(-20, 10);
    EXPECT_EQ(view.moves, (std::vector<int>{-10, -10}));
    view.moves.clear();
    view.AnimateScroll(0, 10);
    // A step of 0 would never cover the distance, so it must lead to no move at all.
    view.AnimateScroll(30, 0);
    EXPECT_TRUE(view.moves.empty());
}

TEST_F(ListBasesTest, LayoutStacksVisibleItemsKeepingTheirParts) {
    g_settingsData->GetItem(1)->visible = false;
    // The first item goes to 100 to 140 and the third follows directly at 140, since the hidden
    // one takes up no height.
    g_settingsView->LayoutItems(100);  // no frame: the title is 0 high
    const WidgetItem* first = g_settingsData->GetItem(0);
    const WidgetItem* hidden = g_settingsData->GetItem(1);
    const WidgetItem* third = g_settingsData->GetItem(2);
    EXPECT_EQ(first->rects[WidgetItem::kItemRect].top, 100);
    EXPECT_EQ(first->rects[WidgetItem::kIconRect].top, 102);
    EXPECT_EQ(hidden->rects[WidgetItem::kItemRect].top, 40);  // skipped, as it was
    EXPECT_EQ(third->rects[WidgetItem::kItemRect].top, 140);
    EXPECT_EQ(third->rects[WidgetItem::kItemRect].bottom, 180);
}

TEST_F(ListBasesTest, ItemsAreTakenOutOrClearedWithTheirBitmapsOnce) {
    // Two items and the data itself refer to this one bitmap, so clearing must cope with the same
    // handle three times.
    HBITMAP shared = CreateBitmap(4, 4, 1, 16, nullptr);
    g_settingsData->GetItem(0)->bitmaps[WidgetItem::kIcon] = shared;
    g_settingsData->GetItem(2)->bitmaps[WidgetItem::kIcon] = shared;
    g_settingsData->m_hBmpIcon = shared;
    // RemoveItem takes the item out of the list without deleting it. The pointer is fetched
    // beforehand because the test has to delete the item itself.
    WidgetItem* taken = g_settingsData->GetItem(1);
    g_settingsData->RemoveItem(1);
    EXPECT_EQ(g_settingsData->GetItemCount(), 2);
    // The third item has moved up to index 1 and brings its command 102. An index past the end
    // gives the default command.
    EXPECT_EQ(*g_settingsData->GetItemCommand(1), 102);
    EXPECT_EQ(*g_settingsData->GetItemCommand(5), 99);
    EXPECT_EQ(g_settingsData->GetItem(-1), nullptr);
    delete taken;
    g_settingsData->ClearData();
    EXPECT_EQ(g_settingsData->GetItemCount(), 0);
    // GetObjectType answers 0 for a handle that is no longer valid, so the bitmap has been
    // deleted.
    EXPECT_EQ(GetObjectType(shared), 0u);
    EXPECT_EQ(g_settingsData->m_hBmpIcon, nullptr);
}

// A 4 x 6 picture whose rows are 0 to 5 in blue, under a full mask.
HBITMAP Rows() {
    void* bits = nullptr;
    HBITMAP bitmap = CreateRGBDIB(nullptr, 4, 6, &bits, 0, 16);
    // The stored values are 1 to 6, so no row equals the 0 the target is filled with and every
    // drawn pixel can be counted. A row of 4 pixels takes 8 bytes and needs no padding, so y * 4 +
    // x finds the pixel.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 4; ++x) static_cast<uint16_t*>(bits)[y * 4 + x] = uint16_t(y + 1);
    return bitmap;
}

TEST(ListViewDrawing, PicturesAreCutOnlyVerticallyToTheClip) {
    Dib565 target(8, 20);
    BITMAP destination;
    // DrawBmp gets a BITMAP description and no device context, so the one selected into the target
    // is read out here.
    ASSERT_TRUE(GetObjectW(GetCurrentObject(target.dc(), OBJ_BITMAP), sizeof destination, &destination));
    HBITMAP rows = Rows();
    struct Case {
        RECT clip, rect;
        int firstRow, firstSource, rowsDrawn;
    };
    // In the third case the clip starts at 6 and the picture at 4: two rows are hidden, the first
    // one drawn is the third with the value 3, and 4 of 6 remain. In the last case the picture
    // ends at 10, before the clip starts at 12.
    const Case cases[] = {
        {{0, 0, 8, 20}, {2, 4, 6, 10}, 4, 1, 6},   // all visible
        {{0, 0, 8, 7}, {2, 4, 6, 10}, 4, 1, 3},    // bottom cut: the visible height
        {{0, 6, 8, 20}, {2, 4, 6, 10}, 6, 3, 4},   // top cut: the source starts lower
        {{0, 12, 8, 20}, {2, 4, 6, 10}, 0, 0, 0},  // outside the clip
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.clip.top);
        target.Fill(0);
        ListView::DrawBmp(&destination, &c.clip, rows, &c.rect, nullptr);
        EXPECT_EQ(target.CountInk(0), c.rowsDrawn * 4);
        if (c.rowsDrawn > 0) {
            EXPECT_EQ(target.At(2, c.firstRow), c.firstSource);
            EXPECT_EQ(target.At(1, c.firstRow), 0);  // never cut sideways: starts at the left edge
        }
    }
    // An item's picture counts its rows from the item's icon area.
    WidgetItem item;
    // The icon area starts at 2 and the clip at 6, so four rows are passed over and the value 5 is
    // drawn. Counted from the target rectangle at 4, as above, it would be 3.
    item.rects[WidgetItem::kIconRect] = {2, 2, 6, 8};
    RECT clip = {0, 6, 8, 20}, rect = {2, 4, 6, 10};
    target.Fill(0);
    ListView::DrawBmp(&destination, &clip, rows, &rect, &item);
    EXPECT_EQ(target.At(2, 6), 5);
    ListView::DrawMaskBmp(&destination, &clip, rows, nullptr, &rect);  // no mask: nothing, a trace
    DeleteObject(rows);
}

TEST(VersionText, TheFileVersionAndTheLanguageIdAsText) {
    // The test reads its own program file, so the expected version must match the version resource
    // this program is built with.
    wchar_t self[MAX_PATH] = {};
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    CStr version;
    EXPECT_TRUE(GetFileVersionString(&version, self));
    EXPECT_STREQ(version.GetBuffer(), L"2.5.1234.7");
    // The string still holds the version from before, which shows that a failure empties it.
    EXPECT_FALSE(GetFileVersionString(&version, L"\\Windows\\no_such_file.dll"));
    EXPECT_STREQ(version.GetBuffer(), L"");

    CStr language;
    ASSERT_TRUE(GetLanguageIdString(&language));
    wchar_t expected[8];
    // The precision pads to four lower-case hexadecimal digits, so 0x409 becomes "0409". A
    // language id has 16 bits and never needs more than four.
    StringCchPrintfW(expected, 8, L"%.4x", unsigned(GetSystemDefaultLangID()));
    EXPECT_STREQ(language.GetBuffer(), expected);
    EXPECT_EQ(language.GetLength(), 4u);
}

}  // namespace
