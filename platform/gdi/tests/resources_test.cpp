// Bitmap and icon resources of this program, and drawing icons.
#include "gdi_test_support.h"
#include "resources_test_ids.h"

using namespace gdi_test;

namespace {

HINSTANCE Self() {
    return GetModuleHandleW(nullptr);
}

struct Loaded {
    BITMAP bm{};
    std::vector<uint32_t> pixels;  // through a 32-bit copy, top row first
};

// Draws the bitmap, whatever its depth, into a 32-bit Dib, so that one pixel list can be compared
// for 1, 16 and 24 bits alike. The caller keeps the bitmap and deletes it.
Loaded Read(HBITMAP bitmap) {
    Loaded out;
    EXPECT_EQ(GetObjectW(bitmap, sizeof out.bm, &out.bm), int(sizeof(BITMAP)));
    Dib copy(out.bm.bmWidth, out.bm.bmHeight, Depth::Bgra8888);
    HDC mem = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(mem, bitmap);
    BitBlt(copy.dc(), 0, 0, out.bm.bmWidth, out.bm.bmHeight, mem, 0, 0, SRCCOPY);
    // The bitmap has to leave the DC here: GDI does not delete a bitmap that is still selected,
    // and the caller's DeleteObject is expected to succeed.
    SelectObject(mem, old);
    DeleteDC(mem);
    out.pixels = copy.Pixels();
    return out;
}

}  // namespace

TEST(Resources, BitmapsLoadAsDibSectionsUpright) {
    struct Case {
        int id;
        int bits;
        std::vector<uint32_t> pixels;
    };
    // The lists run from the top row down, so a bitmap loaded upside down fails the comparison.
    // The 1-bit case expects 0xFFFF00 rather than white, so its colours must come from the
    // bitmap's own colour table.
    const Case cases[] = {
        {IDB_PALETTE8, 24, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x000000}},
        {IDB_RGB565, 16, {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF}},
        {IDB_MONO, 1, {0xFFFF00, 0, 0xFFFF00, 0, 0, 0, 0, 0, 0, 0xFFFF00}},
    };
    for (const Case& c : cases) {
        HBITMAP bitmap =
            static_cast<HBITMAP>(LoadImageW(Self(), MAKEINTRESOURCE(c.id), IMAGE_BITMAP, 0, 0, 0));
        ASSERT_NE(bitmap, nullptr) << c.id;
        Loaded l = Read(bitmap);
        EXPECT_EQ(l.bm.bmBitsPixel, c.bits) << c.id;
        // Loaded without LR_CREATEDIBSECTION. GetObject reports null bits for a device-dependent
        // bitmap, so a pointer here tells the two apart.
        EXPECT_NE(l.bm.bmBits, nullptr) << "a DIB section";
        EXPECT_EQ(l.pixels, c.pixels) << c.id;
        EXPECT_TRUE(DeleteObject(bitmap));
    }
    HBITMAP viaLoadBitmap = LoadBitmapW(Self(), MAKEINTRESOURCE(IDB_RGB565));
    EXPECT_NE(viaLoadBitmap, nullptr);
    DeleteObject(viaLoadBitmap);
    // An unknown id fails, and so does the id of an icon asked for as a bitmap.
    EXPECT_EQ(LoadImageW(Self(), MAKEINTRESOURCE(IDB_MISSING), IMAGE_BITMAP, 0, 0, 0), nullptr);
    EXPECT_EQ(LoadImageW(Self(), MAKEINTRESOURCE(IDI_ICONS), IMAGE_BITMAP, 0, 0, 0), nullptr);
}

TEST(Resources, IconsLoadTheEntryOfTheSizeAskedFor) {
    struct Case {
        int cx;
        LONG side;
    };
    // A size of 0 has to give 32 pixels a side; the other sizes come back as asked, 20 included.
    for (Case c : {Case{0, 32}, Case{16, 16}, Case{48, 48}, Case{20, 20}}) {
        HICON icon =
            static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCE(IDI_ICONS), IMAGE_ICON, c.cx, c.cx, 0));
        ASSERT_NE(icon, nullptr) << c.cx;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP colour{}, mask{};
        GetObjectW(info.hbmColor, sizeof colour, &colour);
        GetObjectW(info.hbmMask, sizeof mask, &mask);
        EXPECT_EQ(colour.bmWidth, c.side) << c.cx;
        EXPECT_EQ(colour.bmHeight, c.side);
        EXPECT_EQ(mask.bmBitsPixel, 1);
        EXPECT_TRUE(info.fIcon);
        // GetIconInfo hands out new bitmaps that belong to the caller, apart from the icon.
        // Without these two calls each turn would leak a pair.
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        EXPECT_TRUE(DestroyIcon(icon));
        EXPECT_FALSE(DestroyIcon(icon));
    }
    EXPECT_NE(LoadIconW(Self(), MAKEINTRESOURCE(IDI_ICONS)), nullptr);
    EXPECT_EQ(LoadImageW(Self(), MAKEINTRESOURCE(IDB_MISSING), IMAGE_ICON, 0, 0, 0), nullptr);
}

TEST(Icons, DrawThroughTheirMaskOrAlpha) {
    Dib dst(16, 1, Depth::Rgb565);
    dst.Fill(0x0000);
    HICON masked = static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCE(IDI_ICONS), IMAGE_ICON, 16, 16, 0));
    ASSERT_TRUE(DrawIcon(dst.dc(), 0, 0, masked));
    EXPECT_EQ(dst.At(0, 0), 0x0000u);   // masked out
    EXPECT_EQ(dst.At(15, 0), 0xF800u);  // red
    DestroyIcon(masked);

    // 32-bit colour with straight alpha 0x80: drawn premultiplied over the destination.
    HICON alpha = static_cast<HICON>(LoadImageW(Self(), MAKEINTRESOURCE(IDI_ICONS), IMAGE_ICON, 32, 32, 0));
    Dib dst32(1, 1, Depth::Bgra8888);
    dst32.Fill(0xFF000000);
    // Width and height 0 without DI_DEFAULTSIZE mean the icon's own size; the 1 by 1 destination
    // clips that to the top left pixel.
    ASSERT_TRUE(DrawIconEx(dst32.dc(), 0, 0, alpha, 0, 0, 0, nullptr, DI_NORMAL));
    // 0x20 at alpha 0x80 is 32 * 128 / 255, about 0x10. The black destination adds nothing to the
    // colours, and alpha is 0x80 plus the remaining 0x7F, so 0xFF.
    uint32_t want = 0xFF000000u | (Mul(0x20, 0x80) << 16) | (Mul(0x40, 0x80) << 8) | Mul(0x60, 0x80);
    EXPECT_EQ(dst32.At(0, 0), want);
    EXPECT_FALSE(DrawIconEx(dst32.dc(), 0, 0, reinterpret_cast<HICON>(0x3330), 0, 0, 0, nullptr, DI_NORMAL));
    EXPECT_FALSE(DeleteObject(alpha)) << "icons go with DestroyIcon";
    DestroyIcon(alpha);
}

TEST(Icons, CreateIconIndirectFromAColourBitmapAndMask) {
    Dib colour(2, 1, Depth::Rgb565);
    colour.Set(0, 0, 0x07E0);
    colour.Set(1, 0, 0x001F);
    // The highest bit is the leftmost pixel: 0x40 is binary 01000000, so pixel 0 is drawn and
    // pixel 1 is not. Rows are padded to 16 bits, hence the second byte.
    const uint8_t maskBits[2] = {0x40, 0};  // pixel 1 transparent
    HBITMAP mask = CreateBitmap(2, 1, 1, 1, maskBits);
    ICONINFO info{TRUE, 0, 0, mask, colour.bitmap()};
    HICON icon = CreateIconIndirect(&info);
    ASSERT_NE(icon, nullptr);
    Dib dst(2, 1, Depth::Rgb565);
    dst.Fill(0xFFFF);
    ASSERT_TRUE(DrawIconEx(dst.dc(), 0, 0, icon, 0, 0, 0, nullptr, DI_NORMAL));
    // Pixel 1 must keep 0xFFFF although its colour is 0x001F; a plain AND then XOR would leave
    // 0xFFE0.
    EXPECT_EQ(dst.Pixels(), (std::vector<uint32_t>{0x07E0, 0xFFFF}));
    DestroyIcon(icon);
    // CreateIconIndirect copies both bitmaps, so the mask is still the test's to delete.
    DeleteObject(mask);
    ICONINFO bad{TRUE, 0, 0, nullptr, nullptr};
    EXPECT_EQ(CreateIconIndirect(&bad), nullptr);
}
