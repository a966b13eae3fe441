// AcVLoc and OSBMgr.
#include <gtest/gtest.h>

#include "qfwControls.h"
#include "qfwOSB.h"
#include "qfw_test_support.h"

TEST(AcVLoc, ReservationOnlyGrowsAndCommitIsExact) {
    AcVLoc block;
    // Even a tiny request reserves 0x200000 bytes; the next one, 0x300000, exceeds that and is met
    // exactly, and the smaller one after it changes nothing.
    block.Reserve(100);
    EXPECT_EQ(block.ReservedSize(), 0x200000u);
    block.Reserve(3 * 0x100000);
    EXPECT_EQ(block.ReservedSize(), 3u * 0x100000);
    block.Reserve(0x100000);
    EXPECT_EQ(block.ReservedSize(), 3u * 0x100000);
    auto* first = static_cast<BYTE*>(block.Commit(8192));
    ASSERT_NE(first, nullptr);
    // Writes the last byte of the 8192 to show that the whole committed range is usable.
    first[8191] = 1;
    // Committing less shrinks the block to exactly that size and leaves its base where it was.
    EXPECT_EQ(block.Commit(4096), block.Base());
    EXPECT_EQ(block.CommittedSize(), 4096u);
    block.Free();
    EXPECT_EQ(block.Commit(10), nullptr);  // nothing reserved
}

TEST(OSBMgr, EvenWidthFillAndResize) {
    OSBMgr buffer;
    // The odd width 101 is rounded up to 102, which is also the row stride in the pixel indexes
    // below.
    ASSERT_TRUE(buffer.Create(nullptr, 101, 20));
    EXPECT_EQ(buffer.Width(), 102u);
    ASSERT_TRUE(buffer.EnsurePixels());
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    // Sticks out at the left and the bottom: clipped to the buffer it covers columns 0 to 4 and
    // rows 15 to 19.
    RECT partly{-10, 15, 5, 40};
    buffer.FillRect(&partly, red);
    // Pure red in 16-bit 5-6-5 format. Column 5 and row 14 lie just outside the clipped rectangle
    // and must stay 0.
    EXPECT_EQ(buffer.Pixels()[15 * 102 + 0], 0xF800);
    EXPECT_EQ(buffer.Pixels()[15 * 102 + 5], 0);
    EXPECT_EQ(buffer.Pixels()[14 * 102 + 0], 0);
    RECT outside{200, 0, 300, 10};
    buffer.FillRect(&outside, red);  // nothing inside: nothing written
    DeleteObject(red);
    const unsigned reserved = buffer.ReservedSize();
    // Resizing drops the pixels but keeps the reserved address range.
    buffer.Resize(50, 10);
    EXPECT_EQ(buffer.Pixels(), nullptr);
    EXPECT_EQ(buffer.ReservedSize(), reserved);
    buffer.Destroy();
}

namespace {
// Paints its whole clip in one colour.
class SolidItem : public CqStatic {
public:
    SolidItem() : CqStatic(nullptr, nullptr) {}
    LRESULT OnDraw(HDC dc, POINT, const RECT* clip) override {
        CqDC(dc).FillSolidRect(clip, RGB(0, 0, 255));
        return 0;
    }
};
}  // namespace

TEST(OSBMgr, ItemAboveTheBufferCopiesOnlyItsLowerRows) {
    OSBMgr buffer;
    ASSERT_TRUE(buffer.Create(nullptr, 10, 10));
    ASSERT_TRUE(buffer.EnsurePixels());
    SolidItem item;
    // The item is five rows high and starts three above the buffer, so only its last two land, in
    // rows 0 and 1, across columns 2 to 5.
    buffer.DrawItem(&item, POINT{0, 0}, RECT{2, -3, 6, 2});
    EXPECT_EQ(buffer.Pixels()[0 * 10 + 2], 0x001F);
    EXPECT_EQ(buffer.Pixels()[1 * 10 + 5], 0x001F);
    EXPECT_EQ(buffer.Pixels()[2 * 10 + 2], 0);
    EXPECT_EQ(buffer.Pixels()[0 * 10 + 6], 0);
    buffer.Destroy();
}
