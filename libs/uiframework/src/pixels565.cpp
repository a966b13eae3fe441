// The 16-bit (5-6-5) helpers: bitmap header, blend, DIB sections, tints, vertical sync, screen
// class and the DWORD setting reader.
#include <cstdint>
#include <cstring>

#include "qfwDraw.h"
#include "trace.h"

namespace {
// The last state sent to the display driver.
int g_vsyncState = 0;

// Copies the pixel into both halves of a DWORD and keeps green from the upper half, red and blue
// from the lower. Blue then sits at bits 0-4, red at 11-15 and green at 21-26, with at least five
// free bits above each, so a product with a weight up to 32 cannot run into the next channel.
constexpr DWORD Spread(WORD v) {
    return (v * 0x10001u) & 0x07E0F81Fu;
}

// One row of the tint, eight pixels at a time in 16-bit lanes: each channel becomes
// (a x colour + (32 - a) x pixel) / 32, rounded down, exactly as Blend565 computes it.
using Lanes = uint16_t __attribute__((vector_size(16)));

// The alpha must already lie in 0 to 32, or the weights no longer add up to 32. The largest lane
// value is then 32 x 63 = 2016, well inside 16 bits.
void BlendRow(WORD* out, const WORD* in, int width, WORD colour, int alpha) {
    const uint16_t a = static_cast<uint16_t>(alpha), rest = static_cast<uint16_t>(32 - alpha);
    const uint16_t cr = static_cast<uint16_t>(a * (colour >> 11)),
                   cg = static_cast<uint16_t>(a * ((colour >> 5) & 63));
    const uint16_t cb = static_cast<uint16_t>(a * (colour & 31));
    int column = 0;
    for (; column + 8 <= width; column += 8) {
        Lanes p;
        // Copying through memcpy lets a row start at an address that is not a multiple of 16.
        std::memcpy(&p, in + column, sizeof(p));
        const Lanes r = static_cast<Lanes>(cr + rest * (p >> 11)) >> 5;
        const Lanes g = static_cast<Lanes>(cg + rest * ((p >> 5) & 63)) >> 5;
        const Lanes b = static_cast<Lanes>(cb + rest * (p & 31)) >> 5;
        const Lanes blended = (r << 11) | (g << 5) | b;
        std::memcpy(out + column, &blended, sizeof(blended));
    }
    for (; column < width; ++column) {
        // Blend565 overwrites its first argument with the result, so each of the last pixels (at
        // most seven) needs a fresh copy of the colour.
        WORD value = colour;
        Blend565(&value, &in[column], alpha, nullptr);
        out[column] = value;
    }
}

// A DIB section's description, or why it cannot be one.
HRESULT DescribeDIB16(HBITMAP bitmap, BITMAP* out) {
    if (GetObjectW(bitmap, sizeof(BITMAP), out) != static_cast<int>(sizeof(BITMAP))) return E_FAIL;
    // A bitmap that is not a DIB section has no bits pointer, so its pixels cannot be reached
    // directly.
    if (!out->bmBits || out->bmBitsPixel != 16) return E_NOTIMPL;
    return S_OK;
}
}  // namespace

// Clears and fills a whole Rgb565BitmapInfo, which has room for three masks after the header. A
// plain BITMAPINFO variable is too small to be passed here.
BITMAPINFO* InitRgb565BitmapInfo(BITMAPINFO* out, int width, int height) {
    auto* info = reinterpret_cast<Rgb565BitmapInfo*>(out);
    std::memset(info, 0, sizeof(*info));
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = width;
    info->bmiHeader.biHeight = height;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 16;
    // Without the masks, a 16-bit bitmap is taken as 5-5-5.
    info->bmiHeader.biCompression = BI_BITFIELDS;
    // A negative height only marks a top-down bitmap, so the size uses its absolute value.
    info->bmiHeader.biSizeImage =
        static_cast<DWORD>(width) * static_cast<DWORD>(height < 0 ? -height : height) * 2;
    info->bmiHeader.biClrUsed = 3;
    info->masks[0] = 0xF800;
    info->masks[1] = 0x07E0;
    info->masks[2] = 0x001F;
    return out;
}

// Mixes alpha parts of *colour with 32 - alpha parts of *pixel and leaves the result in *colour.
// The cache keeps the weighted colour between calls, with 0 meaning not computed yet; the caller
// must zero it whenever colour or alpha changes.
void Blend565(WORD* colour, const WORD* pixel, int alpha, DWORD* cache) {
    DWORD term;
    if (cache && *cache) {
        term = *cache;
    } else {
        term = static_cast<DWORD>(alpha) * Spread(*colour);
        if (cache) *cache = term;
    }
    // All three channels are summed in one DWORD. White over black at alpha 16 gives 0x7E0F81F0:
    // shifting by 5 yields red 15 and blue 15, shifting by 26 yields green 31, together 0x7BEF.
    const DWORD sum = term + static_cast<DWORD>(32 - alpha) * Spread(*pixel);
    *colour = static_cast<WORD>(((sum >> 5) & 0xF81F) | ((sum >> 26) << 5));
}

// Makes a 16-bit or 24-bit section and returns null for any other depth. The caller owns the
// bitmap; *bits is written only on success.
HBITMAP CreateDIB16(HDC dc, int width, int height, void** bits, BOOL topDown, int bitsPerPixel) {
    Rgb565BitmapInfo info{};
    const int rows = topDown ? -height : height;
    if (bitsPerPixel == 16) {
        InitRgb565BitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), width, rows);
    } else if (bitsPerPixel == 24) {
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = rows;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biCompression = BI_RGB;
    } else {
        return nullptr;
    }
    // A screen DC is borrowed only when the caller gave none, and only that one is released.
    HDC screen = dc ? nullptr : GetDC(nullptr);
    void* pixels = nullptr;
    HBITMAP bitmap = CreateDIBSection(dc ? dc : screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                      &pixels, nullptr, 0);
    if (screen) ReleaseDC(nullptr, screen);
    if (bitmap && bits) *bits = pixels;
    return bitmap;
}

// Tints a width x height part of source into *target. An existing target must have exactly that
// size; a null one is replaced by a new bitmap that the caller must delete. Rows are counted in
// memory order, so in a bottom-up source y = 0 is the bottom row.
HRESULT BlendColorIntoDIB(DWORD colour, int alpha, int width, int height, HBITMAP source, int x, int y,
                          HBITMAP* target) {
    BITMAP src{};
    if (HRESULT hr = DescribeDIB16(source, &src); FAILED(hr)) return hr;
    // A negative corner would read before the pixels.
    if (x < 0 || y < 0 || width < 0 || src.bmWidth < x + width || src.bmHeight < y + height)
        return E_INVALIDARG;
    if (!target) return E_INVALIDARG;
    BITMAP dst{};
    if (*target) {
        if (HRESULT hr = DescribeDIB16(*target, &dst); FAILED(hr)) return hr;
        if (dst.bmWidth != width || dst.bmHeight != height) return E_INVALIDARG;
    } else {
        HBITMAP made = CreateDIB16(nullptr, width, height, nullptr, FALSE, 16);
        if (!made || DescribeDIB16(made, &dst) != S_OK) {
            if (made) DeleteObject(made);
            return E_OUTOFMEMORY;
        }
        *target = made;
    }
    // The value alone decides: anything below 0x10000 is taken as a finished 5-6-5 word, anything
    // larger goes through ColorTo565.
    const WORD pixelColour = colour < 0x10000 ? static_cast<WORD>(colour) : ColorTo565(colour);
    // BlendRow relies on this clamp, since 32 - alpha must not become negative.
    if (alpha < 0) alpha = 0;
    if (alpha > 32) alpha = 32;
    // Rows are stepped by their stride because DIB rows are padded to four bytes: three pixels
    // take 6 bytes, but the next row starts 8 bytes on.
    const auto* srcRow =
        static_cast<const BYTE*>(src.bmBits) + static_cast<ptrdiff_t>(y) * src.bmWidthBytes + x * 2;
    auto* dstRow = static_cast<BYTE*>(dst.bmBits);
    for (int row = 0; row < height; ++row) {
        BlendRow(reinterpret_cast<WORD*>(dstRow), reinterpret_cast<const WORD*>(srcRow), width, pixelColour,
                 alpha);
        srcRow += src.bmWidthBytes;
        dstRow += dst.bmWidthBytes;
    }
    return S_OK;
}

// GDI copies the screen area into a DIB section, BlendColorIntoDIB tints it into a second one, and
// that is copied back. Both sections are bottom-up, so their rows match.
void BlendColorRect(HDC dc, int left, int top, int right, int bottom, DWORD colour, int alpha) {
    const int width = right - left, height = bottom - top;
    HBITMAP copy = CreateDIB16(dc, width, height, nullptr, FALSE, 16);
    if (!copy) return;
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ previous = SelectObject(memory, copy);
    BitBlt(memory, 0, 0, width, height, dc, left, top, SRCCOPY);
    // A bitmap cannot be deleted while it is selected into a DC, so the previous one goes back
    // after each use.
    SelectObject(memory, previous);
    HBITMAP tinted = nullptr;
    if (SUCCEEDED(BlendColorIntoDIB(colour, alpha, width, height, copy, 0, 0, &tinted))) {
        previous = SelectObject(memory, tinted);
        BitBlt(dc, left, top, width, height, memory, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
    }
    DeleteDC(memory);
    DeleteObject(copy);
    if (tinted) DeleteObject(tinted);
}

int EnableVSync(int on) {
    // Asking for the state already set does not reach the driver.
    if (on == g_vsyncState) return 1;
    QFW_REGRESSION(L"EnableVSync(%d)", on);
    g_vsyncState = on;
    HDC screen = GetDC(nullptr);
    DWORD state = static_cast<DWORD>(on);
    ExtEscape(screen, HANDSET_ESCAPE_VSYNC, sizeof(state), reinterpret_cast<LPCSTR>(&state), 0, nullptr);
    ReleaseDC(nullptr, screen);
    return 1;
}

// Both sides must be under 480: 240 x 320 counts as low resolution, 320 x 480 does not.
BOOL IsLowResScreen() {
    return GetSystemMetrics(SM_CXSCREEN) < 480 && GetSystemMetrics(SM_CYSCREEN) < 480;
}

// Reads or writes one DWORD. A failed read leaves *data untouched, so a caller can put its default
// there beforehand.
BOOL RegDwordValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data, BOOL write) {
    if (!subKey || !valueName || !data) return FALSE;
    const REGSAM access = write ? (KEY_QUERY_VALUE | KEY_SET_VALUE) : KEY_QUERY_VALUE;
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, subKey, 0, access, &key) != ERROR_SUCCESS) {
        if (!write) return FALSE;
        // Only a write creates a key that could not be opened.
        if (RegCreateKeyExW(root, subKey, 0, nullptr, 0, access, nullptr, &key, nullptr) != ERROR_SUCCESS)
            return FALSE;
    }
    LONG result;
    if (write) {
        result =
            RegSetValueExW(key, valueName, 0, REG_DWORD, reinterpret_cast<const BYTE*>(data), sizeof(DWORD));
    } else {
        // Reading into a local of four bytes makes a longer value fail and keeps partial data away
        // from the caller.
        DWORD value = 0, size = sizeof(value);
        result = RegQueryValueExW(key, valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size);
        if (result == ERROR_SUCCESS) *data = value;
    }
    RegCloseKey(key);
    return result == ERROR_SUCCESS;
}
