// Fuzz target: the terms label's layout over any text and width ends, measures within its width,
// and draws only what it measured. The first two bytes are the width (signed), the rest UTF-8 text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "handset/host/text.h"
#include "rich_text.h"

namespace {

struct Page {
    Page() {
        dc = CreateCompatibleDC(nullptr);
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = 320;
        info.bmiHeader.biHeight = -240;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 16;
        void* bits = nullptr;
        SelectObject(dc, CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        LOGFONTW logFont{};
        logFont.lfHeight = -12;
        SelectObject(dc, CreateFontIndirectW(&logFont));
    }
    HDC dc;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Page page;
    if (size < 2 || size > 1024) return 0;
    const int width = int(int16_t(uint16_t(data[0] | (data[1] << 8)))) % 1000;
    const std::wstring text =
        hs::FromUtf8(std::string_view(reinterpret_cast<const char*>(data + 2), size - 2));
    RichTextLayout layout;
    RECT rect{0, 0, width, 0};
    SIZE measured{-1, -1};
    if (layout.Measure(page.dc, text.c_str(), &rect, &measured) != S_OK) std::abort();
    // A reversed rectangle wraps at its (negative) width, which the width reported follows.
    if (measured.cy < 0 || (width >= 0 && measured.cx < 0)) std::abort();
    if (width > 0 && measured.cx > width + 1) std::abort();
    RECT box{5, 5, 5 + width, 5 + measured.cy};
    layout.Draw(page.dc, &box);
    layout.HitTest(5 + width / 2, 5 + measured.cy / 2);
    return 0;
}
