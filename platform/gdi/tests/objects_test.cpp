// DIB sections and their description, checked construction, selection and deletion, stale
// handles, the object seam the text module uses, device capabilities and escapes.
#include "gdi_test_support.h"
#include "handset/host/gdi.h"
#include "object_table.h"

using namespace gdi_test;

TEST(DibSection, BothRowOrdersAreDescribedAndDrawnUpright) {
    for (bool topDown : {true, false}) {
        Dib dib(3, 2, Depth::Rgb565, topDown);
        DIBSECTION ds{};
        ASSERT_EQ(GetObjectW(dib.bitmap(), sizeof ds, &ds), int(sizeof ds));
        EXPECT_EQ(ds.dsBm.bmWidth, 3);
        EXPECT_EQ(ds.dsBm.bmHeight, 2);
        EXPECT_EQ(ds.dsBm.bmWidthBytes, 8);  // rows of whole DWORDs
        EXPECT_EQ(ds.dsBm.bmBitsPixel, 16);
        EXPECT_EQ(ds.dsBm.bmBits, dib.bits());
        EXPECT_EQ(ds.dsBmih.biHeight, topDown ? -2 : 2);
        EXPECT_EQ(ds.dsBmih.biCompression, DWORD(BI_BITFIELDS));
        EXPECT_EQ(ds.dsBitfields[0], 0xF800u);
        // The first row in memory is the top of a top-down picture and the bottom of a bottom-up one.
        auto* memory = static_cast<uint16_t*>(ds.dsBm.bmBits);
        memory[0] = 0xF800;
        EXPECT_EQ(GetPixel(dib.dc(), 0, topDown ? 0 : 1), RGB(0xF8, 0, 0));
        // Drawing at the top lands in the memory row that holds the top.
        SetPixel(dib.dc(), 2, 0, RGB(0, 0, 0xF8));
        uint16_t* top = topDown ? memory : memory + 4;
        EXPECT_EQ(top[2], 0x001F);

        BITMAP bm{};
        ASSERT_EQ(GetObjectW(dib.bitmap(), sizeof bm, &bm), int(sizeof bm));
        EXPECT_EQ(bm.bmBits, dib.bits());
    }
}

TEST(DibSection, ConstructionChecksItsArguments) {
    struct Case {
        LONG width, height;
        WORD bits;
        DWORD compression;
        DWORD error;
    };
    const Case cases[] = {
        {100000, 100000, 16, BI_RGB, ERROR_INVALID_PARAMETER},  // far too large: fails, nothing made
        {30000, 30000, 32, BI_RGB, ERROR_NOT_ENOUGH_MEMORY},    // within the sides, too many bytes
        {0, 4, 16, BI_RGB, ERROR_INVALID_PARAMETER},
        {-4, 4, 16, BI_RGB, ERROR_INVALID_PARAMETER},
        {4, 4, 8, BI_RGB, ERROR_INVALID_PARAMETER},  // palettes are not drawn
        {4, 4, 24, BI_BITFIELDS, ERROR_INVALID_PARAMETER},
    };
    size_t live = hs::gdi::LiveObjectCount();
    for (const Case& c : cases) {
        BITMAPINFO info{};
        info.bmiHeader = BITMAPINFOHEADER{
            sizeof(BITMAPINFOHEADER), c.width, c.height, 1, c.bits, c.compression, 0, 0, 0, 0, 0};
        void* bits = reinterpret_cast<void*>(1);
        SetLastError(0);
        EXPECT_EQ(CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0), nullptr) << c.width;
        EXPECT_EQ(bits, nullptr);
        EXPECT_EQ(GetLastError(), c.error) << c.width << " x " << c.height;
    }
    EXPECT_EQ(CreateDIBSection(nullptr, nullptr, DIB_RGB_COLORS, nullptr, nullptr, 0), nullptr);
    EXPECT_EQ(hs::gdi::LiveObjectCount(), live);
}

TEST(Bitmaps, CompatibleAndDeviceBitmapsHaveNoBitsForGetObject) {
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    ASSERT_NE(screen, nullptr);
    HBITMAP compatible = CreateCompatibleBitmap(screen, 5, 3);
    BITMAP bm{};
    ASSERT_EQ(GetObjectW(compatible, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmBitsPixel, 16);
    EXPECT_EQ(bm.bmBits, nullptr);
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(compatible, sizeof ds, &ds), int(sizeof(BITMAP)));  // not a DIB section
    // A memory DC holding a 32-bit DIB makes 32-bit compatible bitmaps.
    Dib dib(1, 1, Depth::Bgra8888);
    HBITMAP deep = CreateCompatibleBitmap(dib.dc(), 2, 2);
    GetObjectW(deep, sizeof bm, &bm);
    EXPECT_EQ(bm.bmBitsPixel, 32);
    // CreateBitmap takes WORD-aligned rows of the caller's bits.
    const uint16_t pixels[2] = {0x1234, 0x5678};
    HBITMAP device = CreateBitmap(2, 1, 1, 16, pixels);
    HDC mem = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(mem, device);
    Dib out(2, 1, Depth::Rgb565);
    BitBlt(out.dc(), 0, 0, 2, 1, mem, 0, 0, SRCCOPY);
    EXPECT_EQ(out.Pixels(), (std::vector<uint32_t>{0x1234, 0x5678}));
    SelectObject(mem, old);
    DeleteDC(mem);
    for (HBITMAP b : {compatible, deep, device}) EXPECT_TRUE(DeleteObject(b));
    EXPECT_TRUE(DeleteDC(screen));
}

TEST(Objects, SelectionAndDeletionFollowThePlatform) {
    HDC a = CreateCompatibleDC(nullptr), b = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateBitmap(2, 2, 1, 16, nullptr);
    HGDIOBJ defaultBitmap = SelectObject(a, bitmap);
    ASSERT_NE(defaultBitmap, nullptr);
    EXPECT_EQ(GetCurrentObject(a, OBJ_BITMAP), bitmap);
    // One DC at a time holds a bitmap; a selected bitmap is not deleted.
    EXPECT_EQ(SelectObject(b, bitmap), nullptr);
    EXPECT_FALSE(DeleteObject(bitmap));
    EXPECT_EQ(GetObjectType(bitmap), DWORD(OBJ_BITMAP));
    EXPECT_EQ(SelectObject(a, defaultBitmap), bitmap);
    EXPECT_TRUE(DeleteObject(bitmap));
    // A stale handle names nothing, and no call breaks on it.
    EXPECT_EQ(GetObjectType(bitmap), 0u);
    EXPECT_EQ(SelectObject(a, bitmap), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(DeleteObject(bitmap));

    // A pen deleted while selected stays usable until the DC lets go of it.
    HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
    HGDIOBJ oldPen = SelectObject(a, pen);
    EXPECT_EQ(oldPen, GetStockObject(BLACK_PEN));
    EXPECT_TRUE(DeleteObject(pen));
    LOGPEN lp{};
    EXPECT_EQ(GetObjectW(pen, sizeof lp, &lp), int(sizeof lp));
    EXPECT_EQ(lp.lopnColor, RGB(1, 2, 3));
    SelectObject(a, oldPen);
    EXPECT_EQ(GetObjectType(pen), 0u);

    // Stock objects stay; DCs and bad handles are refused by DeleteObject.
    EXPECT_TRUE(DeleteObject(GetStockObject(WHITE_BRUSH)));
    EXPECT_EQ(GetObjectType(GetStockObject(WHITE_BRUSH)), DWORD(OBJ_BRUSH));
    EXPECT_FALSE(DeleteObject(a));
    EXPECT_FALSE(DeleteObject(nullptr));
    EXPECT_EQ(GetStockObject(99), nullptr);
    LOGBRUSH lb{};
    ASSERT_EQ(GetObjectW(GetStockObject(LTGRAY_BRUSH), sizeof lb, &lb), int(sizeof lb));
    EXPECT_EQ(lb.lbColor, RGB(0xC0, 0xC0, 0xC0));

    EXPECT_TRUE(DeleteDC(a));
    EXPECT_TRUE(DeleteDC(b));
    EXPECT_FALSE(DeleteDC(a));
    EXPECT_EQ(SetTextColor(a, 0), CLR_INVALID);

    // A DC's handle names nothing once its slot holds another DC or another kind of object.
    HDC c = CreateCompatibleDC(nullptr);
    HPEN inA = CreatePen(PS_SOLID, 1, 0);
    for (HDC stale : {a, b}) {
        SetLastError(0);
        EXPECT_EQ(SetTextColor(stale, 0), CLR_INVALID);
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
        EXPECT_FALSE(BitBlt(stale, 0, 0, 1, 1, c, 0, 0, SRCCOPY));
        EXPECT_FALSE(BitBlt(c, 0, 0, 1, 1, stale, 0, 0, SRCCOPY));
        EXPECT_FALSE(DeleteDC(stale));
    }
    EXPECT_EQ(SetTextColor(c, RGB(1, 2, 3)), RGB(0, 0, 0));
    EXPECT_TRUE(BitBlt(c, 0, 0, 1, 1, c, 0, 0, SRCCOPY));
    // A pen's handle is no DC either.
    EXPECT_EQ(SetTextColor(reinterpret_cast<HDC>(inA), 0), CLR_INVALID);
    EXPECT_FALSE(BitBlt(c, 0, 0, 1, 1, reinterpret_cast<HDC>(inA), 0, 0, SRCCOPY));
    EXPECT_FALSE(DeleteDC(reinterpret_cast<HDC>(inA)));
    EXPECT_TRUE(DeleteObject(inA));
    EXPECT_TRUE(DeleteDC(c));
}

namespace {
class TestFont final : public hs::gdi::GdiObject {
public:
    DWORD ObjectType() const override { return OBJ_FONT; }
    int Describe(int, void*) const override { return 0; }
};
}  // namespace

TEST(Objects, FontsOfAnotherModuleSelectAndComeBackFromTheDc) {
    HFONT font = static_cast<HFONT>(hs::gdi::AddObject(std::make_shared<TestFont>()));
    ASSERT_NE(font, nullptr);
    Dib dib(1, 1, Depth::Rgb565);
    HGDIOBJ previous = SelectObject(dib.dc(), font);
    EXPECT_EQ(previous, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(GetCurrentObject(dib.dc(), OBJ_FONT), font);
    {
        hs::gdi::DcAccess access(dib.dc());
        EXPECT_EQ(access.fontHandle(), font);
        EXPECT_NE(dynamic_cast<TestFont*>(access.font()), nullptr);
        EXPECT_EQ(access.surface().format, hs::gdi::PixelFormat::Rgb565);
        EXPECT_EQ(access.clip().size(), 1u);
    }
    EXPECT_EQ(SelectObject(dib.dc(), previous), font);
    EXPECT_TRUE(DeleteObject(font));
}

// The text module's stock fonts: asked for once, on first use; a DC made meanwhile does not ask again.
TEST(Objects, StockFontsComeFromTheInstalledFactory) {
    static int asked = 0;
    hs::gdi::SetStockFontFactory([](int index) -> std::shared_ptr<hs::gdi::GdiObject> {
        ++asked;
        HDC measuring = CreateCompatibleDC(nullptr);
        DeleteDC(measuring);
        return index == DEFAULT_GUI_FONT ? std::make_shared<TestFont>() : nullptr;
    });
    HGDIOBJ font = GetStockObject(DEFAULT_GUI_FONT);
    EXPECT_NE(hs::gdi::LookupObjectAs<TestFont>(font), nullptr);
    EXPECT_EQ(GetStockObject(DEFAULT_GUI_FONT), font);
    EXPECT_EQ(GetObjectType(GetStockObject(SYSTEM_FONT)), DWORD(OBJ_FONT));
    EXPECT_LE(asked, 2);
    EXPECT_TRUE(DeleteObject(font));
    EXPECT_EQ(GetObjectType(font), DWORD(OBJ_FONT));
    hs::gdi::SetStockFontFactory(nullptr);
}

TEST(DeviceCaps, DescribeTheScreen) {
    HDC mem = CreateCompatibleDC(nullptr);
    EXPECT_EQ(GetDeviceCaps(mem, BITSPIXEL), 16);
    EXPECT_EQ(GetDeviceCaps(mem, HORZRES), 480);
    EXPECT_EQ(GetDeviceCaps(mem, VERTRES), 640);
    EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSY), 192);
    EXPECT_EQ(GetDeviceCaps(mem, LOGPIXELSX), 192);
    EXPECT_EQ(GetDeviceCaps(nullptr, BITSPIXEL), 0);
    DeleteDC(mem);
}

TEST(ExtEscape, OffersTheVerticalBlankQueryAndTheSyncSwitch) {
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    for (DWORD code : {DWORD(HANDSET_ESCAPE_VBLANK), DWORD(HANDSET_ESCAPE_VSYNC)}) {
        EXPECT_EQ(
            ExtEscape(screen, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), 0, nullptr), 1);
    }
    DWORD unknown = 4242;
    EXPECT_EQ(
        ExtEscape(screen, QUERYESCSUPPORT, sizeof unknown, reinterpret_cast<LPCSTR>(&unknown), 0, nullptr),
        0);
    // Within any 1/60 s the answer is both "in the blank" and "not in it".
    bool seen[2] = {false, false};
    while (!(seen[0] && seen[1])) {
        DWORD inBlank = 7;
        ASSERT_EQ(ExtEscape(screen, HANDSET_ESCAPE_VBLANK, 0, nullptr, sizeof inBlank,
                            reinterpret_cast<LPSTR>(&inBlank)),
                  1);
        ASSERT_LE(inBlank, 1u);
        seen[inBlank] = true;
    }
    EXPECT_LT(ExtEscape(screen, HANDSET_ESCAPE_VBLANK, 0, nullptr, 2, nullptr), 0);
    DWORD on = 1;
    EXPECT_EQ(ExtEscape(screen, HANDSET_ESCAPE_VSYNC, sizeof on, reinterpret_cast<LPCSTR>(&on), 0, nullptr),
              1);
    EXPECT_EQ(ExtEscape(screen, 12345, 0, nullptr, 0, nullptr), 0);
    DeleteDC(screen);
}
