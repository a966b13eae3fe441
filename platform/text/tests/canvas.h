// A 5-6-5 DIB section in a memory DC, for tests that draw text and look at the pixels.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace hs::text::testing {

// Lets tests draw with GDI calls and then read the result straight out of the bitmap's memory. The
// constructor pairs a memory DC with a section bitmap, fills it white and sets black, transparent
// text. Drawing goes through dc(), while Clear, At, Ink and Darkness go through bits_ and so
// ignore the DC's clip region. UseFont keeps one font of its own selected, and the destructor puts
// the DC's earlier objects back before it deletes its own.
class Canvas {
public:
    Canvas(int width, int height) : width_(width), height_(height) {
        // BI_BITFIELDS expects three DWORD masks right after the header, and a plain BITMAPINFO
        // has room for only one colour entry.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{};
        info.header.biSize = sizeof(BITMAPINFOHEADER);
        info.header.biWidth = width;
        info.header.biHeight = -height;  // top-down
        info.header.biPlanes = 1;
        info.header.biBitCount = 16;
        info.header.biCompression = BI_BITFIELDS;
        // Red, green and blue from the top bit down, the same packing that Pixel565 produces.
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        dc_ = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap_ =
            CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        bits_ = static_cast<uint16_t*>(bits);
        previous_ = SelectObject(dc_, bitmap_);
        // A width of 5 needs 10 bytes, which rounds up to 3 DWORDs, so the stride is 6 pixels.
        stride_ = (width * 2 + 3) / 4 * 2;  // DIB rows are whole DWORDs
        Clear(RGB(255, 255, 255));
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(0, 0, 0));
    }
    ~Canvas() {
        if (selected_) {
            SelectObject(dc_, original_);
            DeleteObject(selected_);
        }
        // A bitmap has to leave the DC before it can be deleted, hence the old one goes back
        // first.
        SelectObject(dc_, previous_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    bool ok() const { return dc_ && bitmap_ && bits_; }
    HDC dc() const { return dc_; }
    int width() const { return width_; }
    int height() const { return height_; }
    uint16_t* bits() const { return bits_; }
    int stride() const { return stride_; }  // in pixels

    // Selects a new font made from lf; the previous one made here is deleted.
    void UseFont(const LOGFONTW& lf) {
        HFONT font = CreateFontIndirectW(&lf);
        if (!font) return;
        // The first call gets the DC's own font back and keeps it for the destructor. Later calls
        // get the font made here last time, which can be deleted now that it is out of the DC.
        HGDIOBJ old = SelectObject(dc_, font);
        if (selected_) {
            DeleteObject(old);
        } else {
            original_ = old;
        }
        selected_ = font;
    }
    HFONT font() const { return selected_; }

    void Clear(COLORREF color) {
        uint16_t p = Pixel565(color);
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) bits_[y * stride_ + x] = p;
        }
    }
    uint16_t At(int x, int y) const { return bits_[y * stride_ + x]; }
    // Drops the low bits: RGB(250, 240, 230) becomes 31, 60, 28, or 0xFF9C. Colours that differ
    // only in those bits compare equal.
    static uint16_t Pixel565(COLORREF c) {
        return uint16_t(((GetRValue(c) >> 3) << 11) | ((GetGValue(c) >> 2) << 5) | (GetBValue(c) >> 3));
    }

    // The bounding box of every pixel that is not `background` (empty when there is none).
    RECT Ink(COLORREF background = RGB(255, 255, 255)) const {
        return InkIn({0, 0, width_, height_}, background);
    }
    RECT InkIn(RECT area, COLORREF background = RGB(255, 255, 255)) const {
        uint16_t bg = Pixel565(background);
        // Starts inside out, so the first inked pixel sets all four sides; right and bottom are
        // exclusive.
        RECT box{area.right, area.bottom, area.left, area.top};
        for (int y = area.top; y < area.bottom; ++y) {
            for (int x = area.left; x < area.right; ++x) {
                if (At(x, y) == bg) continue;
                box.left = std::min<LONG>(box.left, x);
                box.top = std::min<LONG>(box.top, y);
                box.right = std::max<LONG>(box.right, x + 1);
                box.bottom = std::max<LONG>(box.bottom, y + 1);
            }
        }
        if (box.left >= box.right) box = RECT{0, 0, 0, 0};
        return box;
    }
    // How much is drawn: the sum of every pixel's darkness (black text on white).
    long Darkness(RECT area) const {
        long sum = 0;
        for (int y = area.top; y < area.bottom; ++y) {
            // Reads the six green bits: white adds 0, black adds 63.
            for (int x = area.left; x < area.right; ++x) sum += 63 - ((At(x, y) >> 5) & 0x3F);
        }
        return sum;
    }
    long Darkness() const { return Darkness({0, 0, width_, height_}); }

private:
    int width_;
    int height_;
    int stride_ = 0;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    HGDIOBJ original_ = nullptr;  // the DC's own font, put back before ours is deleted
    HFONT selected_ = nullptr;
    uint16_t* bits_ = nullptr;
};

inline LOGFONTW Font(const wchar_t* face, LONG height, LONG weight = FW_NORMAL, LONG escapement = 0) {
    LOGFONTW lf{};
    lf.lfHeight = height;
    lf.lfWeight = weight;
    lf.lfEscapement = lf.lfOrientation = escapement;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = ANTIALIASED_QUALITY;
    // Stops one short of LF_FACESIZE, so the zeroed last element still ends a long name.
    for (size_t i = 0; face[i] && i + 1 < LF_FACESIZE; ++i) lf.lfFaceName[i] = face[i];
    return lf;
}

inline std::string Describe(const RECT& r) {
    return "(" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
           ", " + std::to_string(r.bottom) + ")";
}

}  // namespace hs::text::testing
