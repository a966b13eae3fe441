// Image, BitmapImage, Image3Grid and the image properties: paths, HIMETRIC, visibility, sharing
// through the cache, the reload after a failed draw, the three-part layout and the property
// failures that leave an image as it was.
#include <gtest/gtest.h>

#include <string>

#include "base/bitmap_image.h"
#include "base/image.h"
#include "base/image3grid.h"
#include "base/image_factory.h"
#include "base/image_property.h"
#include "dib565.h"
#include "image_testing.h"

using namespace image_testing;

namespace {

// 565 pixels: five bits of red on top, six of green, five of blue. kGrey is 2, 4 and 2 in those
// fields, dark but different from the 0 that a new target holds.
constexpr uint16_t kRed = 0xF800, kGreen = 0x07E0, kBlue = 0x001F, kWhite = 0xFFFF, kGrey = 0x1082;
// The same colours as written to the files. Full channels survive the change to 565 exactly, so
// these pixels can be compared without a tolerance.
constexpr Rgba kRedPixel = {255, 0, 0, 255}, kGreenPixel = {0, 255, 0, 255}, kBluePixel = {0, 0, 255, 255},
               kWhitePixel = {255, 255, 255, 255}, kClear = {0, 0, 0, 0};
// Compared with the traced text, so it must match what Image writes to the letter, odd spacing
// included.
constexpr wchar_t kReloadFailed[] = L"QorHome Image::Render() Draw Failed after reloading image !!!";

// Image loads through the ImageFactory singleton, so that must be initialised first, with the
// counting factory beneath it. Images made in a test body are destroyed before TearDown runs, so
// their references are gone when the factory is deleted.
class ImageTest : public ::testing::Test {
protected:
    void SetUp() override {
        InstallCountingFactory();
        ASSERT_NE(ImageFactory::Instance(), nullptr);
        ASSERT_EQ(ImageFactory::Instance()->Initialize(), S_OK);
    }
    void TearDown() override {
        ImageFactory::Deinitialize();
        RemoveCountingFactory();
    }
};

// ---- Image -------------------------------------------------------------------------------------

TEST_F(ImageTest, RelativeFlagOfOneMeansTheWindowsFolder) {
    WritePng(L"\\Windows\\clock.png", 3, 2, Solid(kRedPixel));
    struct Case {
        const wchar_t* path;
        int relative;
        bool loads;
    };
    // The last case has the name that loads with flag 1. With 2 it is taken as it stands, and no
    // such file is in the root folder.
    const Case cases[] = {
        {L"clock.png", 1, true},
        {L"\\Windows\\clock.png", 2, true},  // only exactly 1 is relative
        {L"\\Windows\\clock.png", 0, true},
        {L"clock.png", 2, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.path)) + " flag " + std::to_string(c.relative));
        Image image;
        HRESULT hr = image.Initialize(c.path, c.relative, 4, 5, FALSE);
        EXPECT_EQ(SUCCEEDED(hr), c.loads);
        Dib565 target(8, 8);
        image.Render(target.dc());
        // CountInk counts the pixels that differ from the given colour. On a target of zeros a 3 ×
        // 2 picture gives 6 and a failed load 0.
        EXPECT_EQ(target.CountInk(0), c.loads ? 6 : 0);
        if (c.loads) {
            RECT rect{};
            image.GetRect(&rect);
            EXPECT_EQ(rect.left, 4);
            EXPECT_EQ(rect.top, 5);
            // The size comes from the picture: 4 + 3 = 7 and 5 + 2 = 7, with right and bottom
            // exclusive.
            EXPECT_EQ(rect.right, 7);
            EXPECT_EQ(rect.bottom, 7);
            EXPECT_EQ(target.At(4, 5), kRed);
        }
    }
    Image image;
    // The same as Initialize with the flag 1.
    EXPECT_EQ(image.InitializeRelative(L"clock.png", 0, 0, FALSE), S_OK);
    EXPECT_EQ(image.GetWidth(), 3);
    EXPECT_EQ(image.GetHeight(), 2);
    EXPECT_EQ(image.Initialize(nullptr, 0, 0, 0, FALSE), E_INVALIDARG);
    EXPECT_EQ(image.InitializeFromImage(nullptr, 0, 0), E_INVALIDARG);
}

TEST_F(ImageTest, Render3PassesHimetricAndLeavesItInTheCallersRectangle) {
    struct Case {
        uint32_t pixelsPerMetre;  // 0: 96 dpi
        RECT himetric;
    };
    // Ten pixels are 264.58 units at 96 dpi and 352.7 at 72.009; both are cut, not rounded, to 264
    // and 352.
    const Case cases[] = {
        {0, {0, 0, 264, 264}},     // 2540 / 96 = 26.458 per pixel
        {2835, {0, 0, 352, 352}},  // 72.009 dpi: 35.27 per pixel
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixelsPerMetre);
        // The top-left 10 x 10 quarter is red, the rest blue.
        WritePng(
            L"\\quarters.png", 20, 20, [](int x, int y) { return x < 10 && y < 10 ? kRedPixel : kBluePixel; },
            c.pixelsPerMetre);
        Image image;
        ASSERT_EQ(image.Initialize(L"\\quarters.png", 0, 0, 0, FALSE), S_OK);
        Dib565 target(12, 12);
        // Render3 overwrites src with the converted units, so both rectangles are made anew for
        // each case. A caller that passed the same src twice would have it converted twice.
        RECT src = {0, 0, 10, 10}, dst = {1, 1, 11, 11};
        image.Render3(target.dc(), &src, &dst);
        ASSERT_TRUE(Count().lastHadSource);
        // The caller's rectangle and the one that reached the picture must hold the same converted
        // values.
        for (RECT r : {src, Count().lastSource}) {
            EXPECT_EQ(r.left, c.himetric.left);
            EXPECT_EQ(r.top, c.himetric.top);
            EXPECT_EQ(r.right, c.himetric.right);
            EXPECT_EQ(r.bottom, c.himetric.bottom);
        }
        // The 10 × 10 destination is filled completely and with red alone, and the count over the
        // whole target shows nothing was painted outside it. A source that reached too far would
        // bring in blue.
        EXPECT_EQ(target.CountInk(0, 1, 1, 11, 11), 100);
        EXPECT_EQ(target.CountInk(kRed, 1, 1, 11, 11), 0);  // only the red quarter
        EXPECT_EQ(target.CountInk(0), 100);
    }
}

TEST_F(ImageTest, InvisibleImageDrawsNothingAndDoesNotReload) {
    WritePng(L"\\a.png", 4, 4, Solid(kRedPixel));
    // Any draw would now fail and lead to a reload, so a wrong attempt shows in the decodings as
    // well as in the draws.
    Count().failingPictures = 100;
    Image image;
    ASSERT_EQ(image.Initialize(L"\\a.png", 0, 0, 0, FALSE), S_OK);
    image.SetVisible(false);
    Dib565 target(4, 4);
    RECT src = {0, 0, 2, 2}, dst = {0, 0, 4, 4};
    image.Render(target.dc());
    image.Render2(target.dc(), &dst);
    image.Render3(target.dc(), &src, &dst);
    EXPECT_EQ(Count().draws, 0);
    EXPECT_EQ(Count().decodes, 1);
    EXPECT_EQ(src.right, 2);  // untouched: nothing was converted
    image.Clear();
    // Clear also makes a hidden image visible again.
    EXPECT_TRUE(image.IsVisible());
}

TEST_F(ImageTest, CachedImagesShareOnePictureAndSurviveEachOthersClear) {
    WritePng(L"\\Windows\\shared.png", 2, 2, Solid(kGreenPixel));
    Image first, second;
    ASSERT_EQ(first.Initialize(L"\\Windows\\shared.png", 0, 0, 0, TRUE), S_OK);
    // The relative name resolves to the full path used above, so it finds the cached picture and
    // the count of decodings stays at 1.
    ASSERT_EQ(second.InitializeRelative(L"shared.png", 2, 0, TRUE), S_OK);
    EXPECT_EQ(Count().decodes, 1);
    EXPECT_EQ(ImageFactory::Instance()->GetCache()->GetCount(), 1);
    first.Clear();
    Dib565 target(4, 2);
    first.Render(target.dc());
    second.Render(target.dc());
    // The cleared image leaves the left half black, while the right half is all green: Clear gave
    // up one reference and not the shared picture.
    EXPECT_EQ(target.CountInk(0, 0, 0, 2, 2), 0);
    EXPECT_EQ(target.CountInk(kGreen, 2, 0, 4, 2), 0);
}

TEST_F(ImageTest, ForceReloadNeedsAPathAndAnInitialisedImage) {
    WritePng(L"\\a.png", 2, 2, Solid(kRedPixel));
    IImage* picture = nullptr;
    ASSERT_EQ(ImageFactory::Instance()->LoadEx(L"\\a.png", &picture), S_OK);
    Image adopted;
    ASSERT_EQ(adopted.InitializeFromImage(picture, 0, 0), S_OK);
    // The image took a reference of its own, so this one can go. The picture came without a path,
    // which is why it cannot be reloaded.
    picture->Release();
    EXPECT_EQ(adopted.GetWidth(), 2);
    EXPECT_EQ(adopted.ForceReloadImage(), E_FAIL);
    Image empty;
    EXPECT_EQ(empty.ForceReloadImage(), E_FAIL);
    Image loaded;
    ASSERT_EQ(loaded.Initialize(L"\\a.png", 0, 0, 0, TRUE), S_OK);
    // The reload decodes afresh even though the path is in the cache. LoadEx had added nothing
    // there, so Initialize missed and decoded too: three in all.
    EXPECT_EQ(loaded.ForceReloadImage(), S_OK);
    EXPECT_EQ(Count().decodes, 3);  // LoadEx, Initialize, the reload; the cache kept its own
}

TEST_F(ImageTest, FailedDrawReloadsOnceAndDrawsAgain) {
    WritePng(L"\\a.png", 4, 4, Solid(kRedPixel));
    enum class Form { Render, Render2, Render3 };
    struct Case {
        Form form;
        int failingPictures;  // 1: the reloaded picture draws; 2: it fails too
    };
    const Case cases[] = {{Form::Render, 1}, {Form::Render2, 1}, {Form::Render3, 1},
                          {Form::Render, 2}, {Form::Render2, 2}, {Form::Render3, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(int(c.form)) + " failing " + std::to_string(c.failingPictures));
        // Set before Initialize, so that the first picture loaded is already one that fails.
        Count().failingPictures = c.failingPictures;
        Count().decodes = 0;
        Count().draws = 0;
        // Traces add up over the whole run, so each case looks at the difference.
        int tracesBefore = TraceCount(kReloadFailed);
        Image image;
        ASSERT_EQ(image.Initialize(L"\\a.png", 0, 0, 0, FALSE), S_OK);
        Dib565 target(4, 4);
        RECT src = {0, 0, 4, 4}, dst = {0, 0, 4, 4};
        switch (c.form) {
            case Form::Render:
                image.Render(target.dc());
                break;
            case Form::Render2:
                image.Render2(target.dc(), &dst);
                break;
            case Form::Render3:
                image.Render3(target.dc(), &src, &dst);
                break;
        }
        bool drawn = c.failingPictures == 1;
        // One decoding for the load and one for the reload, one draw that fails and one more try.
        // With two failing pictures it stops there: no third attempt, an empty target and a single
        // trace.
        EXPECT_EQ(Count().decodes, 2);
        EXPECT_EQ(Count().draws, 2);
        EXPECT_EQ(target.CountInk(0), drawn ? 16 : 0);
        EXPECT_EQ(TraceCount(kReloadFailed) - tracesBefore, drawn ? 0 : 1);
    }
    Count().failingPictures = 0;
}

TEST_F(ImageTest, FailedLoadLeavesTheImageEmpty) {
    WritePng(L"\\a.png", 2, 2, Solid(kRedPixel));
    Image image;
    ASSERT_EQ(image.Initialize(L"\\a.png", 0, 0, 0, FALSE), S_OK);
    // The old picture is dropped even though the new one cannot be loaded. Nothing is drawn
    // afterwards, and the failed path is not kept for a reload.
    EXPECT_EQ(image.Initialize(L"\\missing.png", 0, 0, 0, FALSE), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    Dib565 target(2, 2);
    image.Render(target.dc());
    EXPECT_EQ(target.CountInk(0), 0);
    EXPECT_EQ(image.ForceReloadImage(), E_FAIL);
}

// ---- BitmapImage -------------------------------------------------------------------------------

TEST_F(ImageTest, BitmapImageOfAMissingFileIsEmptyAndDrawsNothing) {
    BitmapImage image;
    // Unlike Image, this reports S_OK for a file that cannot be loaded; the caller can tell only
    // by the empty size.
    EXPECT_EQ(image.Initialize(L"\\missing.png", 0, 0, 0), S_OK);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_EQ(image.GetHeight(), 0);
    Dib565 target(4, 4);
    // Grey and not black, so that a stray black rectangle would be noticed too.
    target.Fill(kGrey);
    image.Render(target.dc());
    EXPECT_EQ(target.CountInk(kGrey), 0);
    EXPECT_EQ(image.Initialize(nullptr, 0, 0, 0), E_INVALIDARG);
}

TEST_F(ImageTest, BitmapImageBlendsIntoItsRectangle) {
    // Half-transparent white: premultiplied 128 over grey (2, 4, 2) gives 128 + 16 × 127 / 255.
    WritePng(L"\\Windows\\half.png", 40, 60, Solid({255, 255, 255, 128}));
    WritePng(L"\\clear.png", 4, 4, Solid(kClear));
    BitmapImage image;
    ASSERT_EQ(image.Initialize(L"half.png", 1, 0, 0), S_OK);
    EXPECT_EQ(image.GetWidth(), 40);
    EXPECT_EQ(image.GetHeight(), 60);
    // Moving keeps the size: 5 + 40 = 45 and 7 + 60 = 67.
    image.SetPosition(5, 7);
    RECT rect{};
    image.GetRect(&rect);
    EXPECT_EQ(rect.right, 45);
    EXPECT_EQ(rect.bottom, 67);
    Dib565 target(50, 70);
    target.Fill(kGrey);
    image.Render(target.dc());
    // The blend comes to about 136 in each channel. The exact value depends on rounding, so the
    // test reads one pixel and asks that it is not grey and that all the others in the rectangle
    // match it.
    uint16_t blended = target.At(5, 7);
    EXPECT_NE(blended, kGrey);
    EXPECT_EQ(target.CountInk(blended, 5, 7, 45, 67), 0);
    // 2400 changed pixels, exactly the picture's area, so nothing outside the rectangle was
    // touched.
    EXPECT_EQ(target.CountInk(kGrey), 40 * 60);

    BitmapImage clear;
    ASSERT_EQ(clear.Initialize(L"\\clear.png", 0, 1, 1), S_OK);
    Dib565 untouched(6, 6);
    untouched.Fill(kGrey);
    // With alpha 0 the grey must stay. A plain copy of the bitmap, which was drawn on black, would
    // leave a black 4 × 4 block.
    clear.Render(untouched.dc());
    EXPECT_EQ(untouched.CountInk(kGrey), 0);
}

TEST_F(ImageTest, BitmapImageClearDeletesItsBitmap) {
    WritePng(L"\\a.png", 2, 2, Solid(kRedPixel));
    BitmapImage image;
    ASSERT_EQ(image.Initialize(L"\\a.png", 0, 0, 0), S_OK);
    // Kept aside because the image forgets its handle in Clear; GetObjectType then answers 0 for a
    // deleted one.
    HBITMAP bitmap = image.GetBitmap();
    ASSERT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));
    image.SetVisible(false);
    image.Clear();
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(image.GetBitmap(), nullptr);
    EXPECT_EQ(image.GetWidth(), 0);
    EXPECT_TRUE(image.IsVisible());
    image.Clear();  // nothing more to delete
}

// ---- Image3Grid --------------------------------------------------------------------------------

// Left 10 x 6 red, right 10 x 6 white, middle 8 x 6 with its left half green and right half blue.
void WriteBarPictures() {
    WritePng(L"\\left.png", 10, 6, Solid(kRedPixel));
    // Two colours in one tile show which side is kept when the tile is cut.
    WritePng(L"\\middle.png", 8, 6, [](int x, int) { return x < 4 ? kGreenPixel : kBluePixel; });
    WritePng(L"\\right.png", 10, 6, Solid(kWhitePixel));
}

// Copies the list, because the grid lays its tiles out again on the next SetRect and the tests
// compare before with after.
std::vector<RECT> Tiles(const Image3Grid& grid) {
    const List<tagRECT>& tiles = grid.GetTiles();
    return std::vector<RECT>(tiles.GetData(), tiles.GetData() + tiles.GetCount());
}

TEST_F(ImageTest, GridLaysOutEndsAndCutsTheLastTile) {
    WriteBarPictures();
    struct Case {
        int width;
        std::vector<int> tileLefts;  // relative to x
        std::vector<int> tileWidths;
        // The right end is 10 wide, so it starts at the width less 10, even when that lies inside
        // the left end.
        int rightAt;
    };
    // The middle gets the width less 20, in steps of 8: 29 is three tiles and 5. At 36 the 16 left
    // over are exactly two tiles, and no empty third one is added.
    const Case cases[] = {
        {45, {10, 18, 26, 34}, {8, 8, 8, 1}, 35},  // 25 between the ends: three tiles and 1
        {49, {10, 18, 26, 34}, {8, 8, 8, 5}, 39},
        {20, {}, {}, 10},  // exactly the two ends
        {15, {}, {}, 5},   // right over left
        {36, {10, 18}, {8, 8}, 26},
    };
    Image3Grid grid;
    // The pictures load once with an empty rectangle. The same grid then goes through all the
    // cases, so each SetRect must discard the tiles of the one before.
    ASSERT_EQ(grid.Initialize(L"\\left.png", L"\\middle.png", L"\\right.png", 0, 0, 0, 0, 0), S_OK);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        grid.SetRect(3, 4, c.width, 6);
        std::vector<RECT> tiles = Tiles(grid);
        // Fatal, because the loop below indexes the expected values by the tiles found.
        ASSERT_EQ(tiles.size(), c.tileLefts.size());
        for (size_t i = 0; i < tiles.size(); ++i) {
            EXPECT_EQ(tiles[i].left, 3 + c.tileLefts[i]);
            EXPECT_EQ(tiles[i].right - tiles[i].left, c.tileWidths[i]);
            EXPECT_EQ(tiles[i].top, 4);
            EXPECT_EQ(tiles[i].bottom, 10);
        }
        RECT left{}, right{};
        grid.GetLeft().GetRect(&left);
        grid.GetRight().GetRect(&right);
        EXPECT_EQ(left.left, 3);
        EXPECT_EQ(right.left, 3 + c.rightAt);
    }
}

TEST_F(ImageTest, GridRendersEndsAndTilesWithTheLeftPartOfTheCutTile) {
    WriteBarPictures();
    Image3Grid grid;
    ASSERT_EQ(grid.Initialize(L"\\left.png", L"\\middle.png", L"\\right.png", 0, 0, 49, 6, 0), S_OK);
    Dib565 target(49, 6);
    EXPECT_EQ(grid.Render(target.dc()), 0);
    std::vector<uint16_t> row;
    // Row 3 lies inside the 6 pixel height and stands for all rows, as the pictures do not change
    // from top to bottom.
    for (int x = 0; x < 49; ++x) row.push_back(target.At(x, 3));
    // Built from left to right: 10 red, three tiles of 8, the cut tile of 5 and 10 white make 49.
    std::vector<uint16_t> want(10, kRed);
    for (int tile = 0; tile < 3; ++tile) {
        want.insert(want.end(), 4, kGreen);
        want.insert(want.end(), 4, kBlue);
    }
    // The tile at 34 has 5 columns: four green and one blue. Its right part would be one green and
    // four blue, and a squeezed tile would not have four full green columns.
    want.insert(want.end(), 4, kGreen);
    want.push_back(kBlue);  // the cut tile keeps its left five columns
    want.insert(want.end(), 10, kWhite);
    EXPECT_EQ(row, want);
}

// A picture of no width, as no file gives one.
class ZeroWidthImage final : public hs::com::Object<IImage> {
public:
    HRESULT STDMETHODCALLTYPE GetPhysicalDimension(SIZE* size) override {
        *size = {0, 0};
        return S_OK;
    }
    // Height 6 as the other parts, but width 0: steps of that size would never get across the
    // middle.
    HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* info) override {
        *info = {PixelFormat32bppARGB, 0, 6, 96.0, 96.0, 0};
        return S_OK;
    }
    // Succeeds without painting, so a draw would give Image no reason to reload.
    HRESULT STDMETHODCALLTYPE Draw(HDC, const RECT*, const RECT*) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetThumbnailImage(UINT, UINT, IImage**) override { return E_NOTIMPL; }
};

TEST_F(ImageTest, GridKeepsItsLayoutWhenAPictureFailsOrTheMiddleHasNoWidth) {
    WriteBarPictures();
    Image3Grid grid;
    ASSERT_EQ(grid.Initialize(L"\\left.png", L"\\middle.png", L"\\right.png", 0, 0, 45, 6, 0), S_OK);
    // 30 less the two ends leaves 10: one whole tile and one of 2, with the right end at 20.
    grid.SetRect(0, 0, 30, 6);  // a second layout replaces the first
    std::vector<RECT> before = Tiles(grid);
    ASSERT_EQ(before.size(), 2u);
    EXPECT_EQ(before[1].right - before[1].left, 2);
    // Compares the sizes first, so the loop cannot run past the shorter list.
    auto same = [&before](const std::vector<RECT>& after) {
        if (after.size() != before.size()) return false;
        for (size_t i = 0; i < after.size(); ++i) {
            if (!EqualRect(&after[i], &before[i])) return false;
        }
        return true;
    };

    // The left picture exists and the middle one does not. The other position and width in this
    // call must not reach the layout either.
    EXPECT_EQ(grid.Initialize(L"\\left.png", L"\\missing.png", L"\\right.png", 7, 7, 90, 6, 0),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(same(Tiles(grid)));

    // Starts with one reference, which is released once the image has taken its own.
    auto* zero = new ZeroWidthImage;
    ASSERT_EQ(grid.GetMiddle().InitializeFromImage(zero, 0, 0), S_OK);
    zero->Release();
    // Without a tile width there is no layout to make, so the whole call is ignored. Otherwise the
    // left end would be at 50 and the right at 50 + 60 - 10 = 100.
    grid.SetRect(50, 50, 60, 6);
    EXPECT_TRUE(same(Tiles(grid)));
    RECT left{}, right{};
    grid.GetLeft().GetRect(&left);
    grid.GetRight().GetRect(&right);
    EXPECT_EQ(left.left, 0);
    EXPECT_EQ(right.left, 20);
}

// ---- Image properties --------------------------------------------------------------------------

TEST_F(ImageTest, ImagePropertyResolvesOnlyNamesThatFit) {
    CStrList* names = ImageFactory::Instance()->GetImageNames();
    // With the terminator these need 260 and 261 places, so the first just fits the buffer below
    // and the second is one too long.
    std::wstring fits(259, L'f'), tooLong(260, L't');
    ASSERT_TRUE(names->Add(L"\\a.png"));
    ASSERT_TRUE(names->Add(fits.c_str()));
    ASSERT_TRUE(names->Add(tooLong.c_str()));
    struct Case {
        const wchar_t* text;
        HRESULT result;
        std::wstring path;
    };
    // A leading space is skipped. With three names index 3 is past the end, while index 2 exists
    // and fails for its length.
    const Case cases[] = {
        {L"0", S_OK, L"\\a.png"}, {L" 1", S_OK, fits}, {L"2", E_FAIL, L""},
        {L"-1", E_FAIL, L""},     {L"3", E_FAIL, L""}, {L"abc", S_OK, L"\\a.png"},  // no digits: index 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        wchar_t buffer[260];
        // Filled with a visible character, so that a result without its own terminator, or a
        // failure that leaves the buffer alone, does not pass for the expected text.
        wmemset(buffer, L'x', 260);
        EXPECT_EQ(ResolveImageProperty(buffer, 260, c.text), c.result);
        EXPECT_EQ(std::wstring(buffer), c.path);  // always terminated
    }
    wchar_t small[4];
    // Six characters and the terminator do not fit in four places. The buffer is left as an empty
    // string and not as a cut path.
    EXPECT_EQ(ResolveImageProperty(small, 4, L"0"), E_FAIL);
    EXPECT_EQ(small[0], L'\0');
    EXPECT_EQ(ResolveImageProperty(nullptr, 4, L"0"), E_INVALIDARG);
    EXPECT_EQ(ResolveImageProperty(small, 4, nullptr), E_INVALIDARG);
    // A length of 0 leaves no room even for the terminator, so it counts as a bad argument and not
    // as a name that does not fit.
    EXPECT_EQ(ResolveImageProperty(small, 0, L"0"), E_INVALIDARG);
}

TEST_F(ImageTest, UnresolvedPropertyLeavesTheImageAsItWas) {
    WritePng(L"\\a.png", 2, 2, Solid(kRedPixel));
    WritePng(L"\\b.png", 3, 3, Solid(kBluePixel));
    CStrList* names = ImageFactory::Instance()->GetImageNames();
    ASSERT_TRUE(names->Add(L"\\a.png"));
    ASSERT_TRUE(names->Add(L"\\b.png"));
    Image image;
    // Index 1 is the second name, the blue 3 × 3 picture.
    ASSERT_EQ(InitImageByProperty(&image, L"1"), S_OK);
    EXPECT_EQ(image.GetWidth(), 3);
    image.SetPosition(1, 1);
    for (const wchar_t* text : {L"-1", L"2", L"99"}) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(text)));
        // The name is resolved before the image is touched, so a bad index keeps the picture and
        // the position. A path that resolves but fails to load would empty the image, as
        // Image::Initialize does.
        EXPECT_EQ(InitImageByProperty(&image, text), E_FAIL);
        Dib565 target(4, 4);
        image.Render(target.dc());
        EXPECT_EQ(target.CountInk(kBlue, 1, 1, 4, 4), 0);
        // Nine blue pixels from (1, 1), exactly the 3 × 3 picture loaded before the loop.
        EXPECT_EQ(target.CountInk(0), 9);
    }
    EXPECT_EQ(InitImageByProperty(nullptr, L"0"), E_INVALIDARG);
    EXPECT_EQ(InitImageByProperty(&image, nullptr), E_INVALIDARG);
    // One entry, for the picture at index 1; the name at index 0 was listed but not loaded.
    EXPECT_EQ(ImageFactory::Instance()->GetCache()->GetCount(), 1);  // the property load is cached
}

TEST_F(ImageTest, GridPropertyNamesThreePictures) {
    WriteBarPictures();
    CStrList* names = ImageFactory::Instance()->GetImageNames();
    for (const wchar_t* name : {L"\\left.png", L"\\middle.png", L"\\right.png"})
        ASSERT_TRUE(names->Add(name));
    Image3Grid grid;
    // Two good indices do not help: the third is past the end of the three names, and the whole
    // property fails.
    EXPECT_EQ(InitImage3GridByProperty(&grid, L"0, 1, 3"), E_FAIL);
    EXPECT_EQ(InitImage3GridByProperty(&grid, L"0,1,2"), S_OK);
    // 28 less the two ends is 8, exactly one middle tile, which also shows that index 1 went to
    // the middle: either end picture is 10 wide.
    grid.SetRect(0, 0, 28, 6);
    EXPECT_EQ(Tiles(grid).size(), 1u);
    EXPECT_EQ(InitImage3GridByProperty(nullptr, L"0,1,2"), E_INVALIDARG);
    EXPECT_EQ(InitImage3GridByProperty(&grid, nullptr), E_INVALIDARG);
}

}  // namespace
