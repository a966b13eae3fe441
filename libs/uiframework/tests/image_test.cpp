// CqBitmapGDI, CqIconGDI and the picture cache.
#include <gtest/gtest.h>

#include "qfwImageManager.h"
#include "qfw_test_support.h"

using qfwtest::Dib;
using qfwtest::DibDC;

namespace {
// A 16-bit bitmap whose pixel at column x holds x + 1.
Dib* ColumnBitmap(int width, int height) {
    // The caller owns the result. Counting from 1 lets a 0 in a target mean that nothing was drawn
    // there.
    auto* dib = new Dib(width, height, 16);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) dib->Pixel16(x, y) = static_cast<WORD>(x + 1);
    return dib;
}
}  // namespace

TEST(CqBitmapGDI, BlocksCutTheBitmapAndDrawAtTheirOwnSize) {
    std::unique_ptr<Dib> picture(ColumnBitmap(300, 50));
    CqBitmapGDI image;
    // Three blocks side by side make each one 300 / 3 = 100 columns wide.
    image.SetBitmap(picture->bitmap, 3, nullptr);
    RECT area;
    image.GetSrcArea(area);
    EXPECT_EQ(area.right, 100);
    EXPECT_EQ(area.bottom, 50);
    int width, height;
    image.GetImageSize(width, height);
    EXPECT_EQ(width, 300);  // the whole bitmap, not one block

    Dib target(160, 60, 16);
    target.Fill16(0);
    DibDC dc(target);
    image.Draw(dc, RECT{0, 0, 100, 50}, 2, nullptr);
    // Block 2 starts at column 2 * 100 = 200, whose pixel holds 201; the block's last column holds
    // 300.
    EXPECT_EQ(target.Pixel16(0, 0), 201);
    EXPECT_EQ(target.Pixel16(99, 49), 300);
    // Plain mode draws the block at its own size from the corner, whatever the rectangle.
    target.Fill16(0);
    image.Draw(dc, RECT{10, 5, 160, 60}, 0, nullptr);
    EXPECT_EQ(target.Pixel16(10, 5), 1);
    // The rectangle is 150 x 55, yet the 100 x 50 block fills only columns 10 to 109 and rows 5 to
    // 54. The two zeros below lie just outside it.
    EXPECT_EQ(target.Pixel16(109, 5), 100);
    EXPECT_EQ(target.Pixel16(110, 5), 0);
    EXPECT_EQ(target.Pixel16(10, 55), 0);
}

TEST(CqBitmapGDI, SourcePartIsRelativeToTheBlock) {
    std::unique_ptr<Dib> picture(ColumnBitmap(40, 10));
    CqBitmapGDI image;
    image.SetBitmap(picture->bitmap, 2, nullptr);
    Dib target(20, 10, 16);
    target.Fill16(0);
    DibDC dc(target);
    RECT part{5, 0, 8, 10};
    image.Draw(dc, RECT{0, 0, 3, 10}, 1, &part);
    // Block 1 starts at column 40 / 2 = 20 and the part adds 5, so the first pixel comes from
    // column 25 and holds 26. The part is 3 wide and ends with 28.
    EXPECT_EQ(target.Pixel16(0, 0), 26);
    EXPECT_EQ(target.Pixel16(2, 0), 28);
}

TEST(CqBitmapGDI, NineGridModes) {
    std::unique_ptr<Dib> picture(ColumnBitmap(10, 10));
    CqBitmapGDI image;
    image.SetBitmap(picture->bitmap, 1, nullptr);
    // Edges of the middle cell: columns 0 to 2 and 7 to 9 keep their width and the 4 between them
    // are stretched to 24.
    RECT grid{3, 3, 7, 7};
    image.SetBltMode(BLT_NINEGRID, &grid);
    Dib target(30, 10, 16);
    target.Fill16(0);
    DibDC dc(target);
    image.Draw(dc, RECT{0, 0, 30, 10}, 0, nullptr);
    EXPECT_EQ(target.Pixel16(0, 0), 1);
    EXPECT_EQ(target.Pixel16(29, 0), 10);  // the right column keeps its pixels

    // Tiling keeps the grid; nine-grid without a new grid uses it again.
    image.SetBltMode(BLT_TILE, nullptr);
    image.SetBltMode(BLT_NINEGRID, nullptr);
    target.Fill16(0);
    image.Draw(dc, RECT{0, 0, 30, 10}, 0, nullptr);
    EXPECT_EQ(target.Pixel16(29, 0), 10);

    // An empty grid stretches the whole block.
    RECT empty{};
    image.SetBltMode(BLT_NINEGRID, &empty);
    target.Fill16(0);
    image.Draw(dc, RECT{0, 0, 20, 10}, 0, nullptr);
    // Doubling the width repeats column 0 here. Had the former grid still applied, column 1 would
    // have been copied unscaled and would hold 2.
    EXPECT_EQ(target.Pixel16(1, 0), 1);
    EXPECT_EQ(target.Pixel16(19, 0), 10);
}

TEST(CqBitmapGDI, NineGridWithSourceNotAtColumnZeroDrawsNothing) {
    std::unique_ptr<Dib> picture(ColumnBitmap(20, 10));
    CqBitmapGDI image;
    RECT source{5, 0, 15, 10};
    image.SetBitmap(picture->bitmap, 1, &source);
    RECT grid{2, 2, 8, 8};
    image.SetBltMode(BLT_NINEGRID, &grid);
    Dib target(30, 10, 16);
    target.Fill16(0);
    DibDC dc(target);
    image.Draw(dc, RECT{0, 0, 30, 10}, 0, nullptr);
    // The source starts at column 5, so a drawn corner would hold 6. The untouched fill here and
    // in the middle shows that no cell was drawn.
    EXPECT_EQ(target.Pixel16(0, 0), 0);
    EXPECT_EQ(target.Pixel16(15, 5), 0);
}

TEST(CqBitmapGDI, KeyColourAndAlphaModes) {
    Dib picture(2, 1, 16);
    picture.Pixel16(0, 0) = 0xF81F;  // magenta
    picture.Pixel16(1, 0) = 0x07E0;
    CqBitmapGDI image;
    image.SetBitmap(picture.bitmap, 1, nullptr);
    // The second argument changes its meaning with the mode: here it is the colour to leave out,
    // with TRANS_ALPHA it is the handle of a mask bitmap.
    image.SetTrasparentMode(static_cast<em_TransparentMode>(0x30), RGB(255, 0, 255));
    EXPECT_EQ(image.GetOPCode(), 0x30u);
    Dib target(2, 1, 16);
    // A fill that is neither the key colour nor black, so a skipped pixel can be told from one
    // painted over.
    target.Fill16(0x1234);
    DibDC dc(target);
    image.Draw(dc, RECT{0, 0, 2, 1}, 0, nullptr);
    EXPECT_EQ(target.Pixel16(0, 0), 0x1234);  // the key colour is left out
    EXPECT_EQ(target.Pixel16(1, 0), 0x07E0);
}

TEST(CqBitmapGDI, AlphaMaskBecomesPremultipliedAlpha) {
    qfwtest::WriteFile(L"\\Windows\\qfw_white.png", qfwtest::SolidPng(2, 1, 255, 255, 255, 255));
    CqBitmapGDI image;
    ASSERT_NE(image.LoadBitmapW(L"\\Windows\\qfw_white.png"), nullptr);
    // A null bitmap keeps the loaded one, as the white drawn below shows; the call still passes
    // the block count and source area.
    image.SetBitmap(nullptr, 1, nullptr);
    // The mask is as large as the picture and carries the alpha in the first byte of each 32-bit
    // pixel.
    Dib mask(2, 1, 32);
    mask.Pixel32(0, 0) = 0x00000000;
    mask.Pixel32(1, 0) = 0x000000FF;  // first byte 255
    // The mask takes the place of the picture's own alpha, which was 255 everywhere. The colours
    // must be multiplied by it as well: white left at full strength with alpha 0 would be added to
    // the black and show as white.
    image.SetTrasparentMode(TRANS_ALPHA, reinterpret_cast<long>(mask.bitmap));
    Dib target(2, 1, 16);
    target.Fill16(0x0000);
    DibDC dc(target);
    image.Draw(dc, RECT{0, 0, 2, 1}, 0, nullptr);
    EXPECT_EQ(target.Pixel16(0, 0), 0x0000);  // alpha 0 shows the black below
    EXPECT_EQ(target.Pixel16(1, 0), 0xFFFF);
}

TEST(CqBitmapGDI, SetBitmapLeavesAnOwnedBitmapAlone) {
    std::unique_ptr<Dib> first(ColumnBitmap(4, 4)), second(ColumnBitmap(8, 4));
    CqBitmapGDI image;
    // Create returns 0 on success and gives the image a bitmap of its own, unlike SetBitmap, which
    // is handed one that the test keeps.
    ASSERT_EQ(image.Create(nullptr, 4, 4, 16), 0);
    HBITMAP owned = image.GetBitmap();
    image.SetBitmap(second->bitmap, 1, nullptr);
    EXPECT_EQ(image.GetBitmap(), owned);
    // A block count of 0 counts as one block.
    CqBitmapGDI other;
    other.SetBitmap(first->bitmap, 0, nullptr);
    EXPECT_EQ(other.GetBitmapBlock(), 1u);
    RECT area;
    other.GetSrcArea(area);
    EXPECT_EQ(area.right, 4);
}

// ---------------------------------------------------------------------------------------------
class ImageManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        qfwtest::WriteFile(L"\\Windows\\qfw_pic.png", qfwtest::SolidPng(30, 10, 10, 20, 30, 255));
    }
    // The tests reach the manager through GetInstance and share one path. A cached picture keeps
    // the properties of its first load, so each test releases what it got, or a later one could
    // see an old block count.
    CqImageManager& manager = *CqImageManager::GetInstance();
};

TEST_F(ImageManagerTest, SharesOnePicturePerPathIgnoringCase) {
    ST_PIC_INFO three{3, 0, 0, nullptr, 0, nullptr, nullptr};
    ST_PIC_INFO one{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* a = nullptr;
    IqBitmap* b = nullptr;
    ASSERT_EQ(manager.LoadImageW(L"\\Windows\\qfw_pic.png", DISPLAY_TYPE_IMAGE, three, &a), 0);
    // Asks for one block where the first load asked for three; the cached entry wins.
    ASSERT_EQ(manager.LoadImageW(L"\\WINDOWS\\QFW_PIC.PNG", DISPLAY_TYPE_IMAGE, one, &b), 0);
    EXPECT_EQ(a, b);
    EXPECT_EQ(b->GetBitmapBlock(), 3u);  // the first load's properties
    // Each load counts as one use. The count goes 2, then 1 here, 2 again with the third load, and
    // the last two releases bring it to 0.
    EXPECT_EQ(manager.ReleaseImage(a), 0);
    // Still alive: a third user gets the same object back.
    IqBitmap* c = nullptr;
    ASSERT_EQ(manager.LoadImageW(L"\\Windows\\qfw_pic.png", DISPLAY_TYPE_IMAGE, one, &c), 0);
    EXPECT_EQ(c, a);
    manager.ReleaseImage(c);
    manager.ReleaseImage(b);
}

TEST_F(ImageManagerTest, ResultsOfBadLoads) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    // Starts as a marker instead of null, so that the check below proves that a failed load clears
    // the caller's pointer.
    IqBitmap* image = reinterpret_cast<IqBitmap*>(1);
    // Result 1 stands for a picture that could not be loaded, 2 for arguments that are refused,
    // such as an empty path, a null instance or a null image.
    EXPECT_EQ(manager.LoadImageW(L"\\Windows\\missing.png", DISPLAY_TYPE_IMAGE, info, &image), 1);
    EXPECT_EQ(image, nullptr);
    EXPECT_EQ(manager.LoadImageW(L"", DISPLAY_TYPE_IMAGE, info, &image), 2);
    EXPECT_EQ(manager.LoadImageW(static_cast<HINSTANCE>(nullptr), 5, DISPLAY_TYPE_IMAGE, info, &image), 2);
    EXPECT_EQ(manager.ReleaseImage(nullptr), 2);
    CqBitmapGDI stranger;
    // An image that the manager never handed out is not reported as an error.
    EXPECT_EQ(manager.ReleaseImage(&stranger), 0);
}

TEST_F(ImageManagerTest, OtherDisplayTypesCacheAnEntryThatALaterLoadFills) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* image = reinterpret_cast<IqBitmap*>(1);
    ASSERT_EQ(manager.LoadImageW(L"\\Windows\\qfw_pic.png", DISPLAY_TYPE_2, info, &image), 0);
    // The load reports success although it hands back no image, so callers must check the pointer
    // as well as the result.
    EXPECT_EQ(image, nullptr);
    ASSERT_EQ(manager.LoadImageW(L"\\Windows\\qfw_pic.png", DISPLAY_TYPE_IMAGE, info, &image), 0);
    ASSERT_NE(image, nullptr);
    EXPECT_NE(image->GetBitmap(), nullptr);
    manager.ReleaseImage(image);
}

TEST_F(ImageManagerTest, AbsentAreasAndModes) {
    RECT zero{};
    RECT grid{2, 2, 8, 8};
    // Two blocks, mode 0x21, a source area of zeros and a grid. The picture is 30 wide, so each
    // block should come out at 15.
    ST_PIC_INFO info{2, 0x21, 0, nullptr, 0, &zero, &grid};
    IqBitmap* image = nullptr;
    ASSERT_EQ(manager.LoadImageW(L"\\Windows\\qfw_pic.png", DISPLAY_TYPE_IMAGE, info, &image), 0);
    RECT area;
    image->GetSrcArea(area);
    EXPECT_EQ(area.right, 15);  // (0, 0, 0, 0) counts as absent: width / blocks
    EXPECT_EQ(image->GetOPCode(), 0x21u);
    manager.ReleaseImage(image);
    // A block count that wrapped to 0 or below counts as one block.
    qfwtest::WriteFile(L"\\Windows\\qfw_other.png", qfwtest::SolidPng(30, 10, 1, 2, 3, 255));
    // Loaded from a path of its own, so that no properties cached for the first picture can answer
    // for it.
    ST_PIC_INFO wrapped{0, 0, 0, nullptr, 0, nullptr, nullptr};
    ASSERT_EQ(manager.LoadImageW(L"\\Windows\\qfw_other.png", DISPLAY_TYPE_IMAGE, wrapped, &image), 0);
    EXPECT_EQ(image->GetBitmapBlock(), 1u);
    manager.ReleaseImage(image);
}
