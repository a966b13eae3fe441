// A short line drawn again and again through the glyph cache, against FreeType rendering the
// same characters every time (FT_Load_Char with FT_LOAD_RENDER), in the same face and size.
#include <benchmark/benchmark.h>
#include <windows.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <string>

#include "../face_map.h"
#include "../font_instance.h"

namespace {

const std::wstring kLine = L"Missed calls: 3 (Today 12:45)";
// A negative height asks for the em size, so -24 means 24 pixels per em, without the internal
// leading a positive height would include.
constexpr LONG kHeight = -24;  // the system font's size on a 480 x 640 screen

LOGFONTW LineFont() {
    LOGFONTW lf{};
    lf.lfHeight = kHeight;
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = CLEARTYPE_QUALITY;
    std::wcscpy(lf.lfFaceName, L"Tahoma");
    return lf;
}

// A memory DC with its own bitmap and the line's font selected, so that each benchmark starts from
// the same state and draws without a window.
struct Target {
    Target() {
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{};
        // The negative height makes the rows run from the top down. BI_BITFIELDS has the three
        // masks read from right behind the header, so they must stay the next member; they give 5
        // bits to red, 6 to green and 5 to blue.
        info.header = {sizeof(BITMAPINFOHEADER), 480, -64, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0};
        info.masks[0] = 0xF800;
        info.masks[1] = 0x07E0;
        info.masks[2] = 0x001F;
        dc = CreateCompatibleDC(nullptr);
        void* bits = nullptr;
        bitmap =
            CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        SelectObject(dc, bitmap);
        LOGFONTW lf = LineFont();
        font = CreateFontIndirectW(&lf);
        SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(255, 255, 255));
    }
    ~Target() {
        // The DC goes first, because a bitmap or font must not be deleted while it is still
        // selected into one.
        DeleteDC(dc);
        DeleteObject(bitmap);
        DeleteObject(font);
    }
    HDC dc;
    HBITMAP bitmap;
    HFONT font;
};

void BM_CachedDrawText(benchmark::State& state) {
    Target t;
    RECT box{0, 0, 480, 64};
    DrawTextW(t.dc, kLine.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);  // fills the cache
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawTextW(t.dc, kLine.c_str(), int(kLine.size()), &box,
                                           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
    }
    // Items are characters, 29 for each pass over the line, so the rates of all four benchmarks
    // can be compared directly.
    state.SetItemsProcessed(state.iterations() * int64_t(kLine.size()));
}
BENCHMARK(BM_CachedDrawText);

// The text module's own part of a cached draw: the same call with nothing left to blend.
void BM_CachedDrawTextClippedAway(benchmark::State& state) {
    Target t;
    RECT box{0, 0, 480, 64};
    DrawTextW(t.dc, kLine.c_str(), -1, &box, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    // The clip is emptied after the first draw, so the cache has been filled by a draw that still
    // painted.
    IntersectClipRect(t.dc, 0, 0, 0, 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(DrawTextW(t.dc, kLine.c_str(), int(kLine.size()), &box,
                                           DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLine.size()));
}
BENCHMARK(BM_CachedDrawTextClippedAway);

void BM_CachedExtTextOut(benchmark::State& state) {
    Target t;
    // This draw stays outside the timed loop, so that loading the glyphs for the first time is not
    // measured.
    ExtTextOutW(t.dc, 0, 10, 0, nullptr, kLine.c_str(), UINT(kLine.size()), nullptr);
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            ExtTextOutW(t.dc, 0, 10, 0, nullptr, kLine.c_str(), UINT(kLine.size()), nullptr));
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLine.size()));
}
BENCHMARK(BM_CachedExtTextOut);

// The same face file and size the cached draw uses, rendered afresh for every character.
void BM_UncachedFreeTypeRender(benchmark::State& state) {
    std::string path;
    int index = 0;
    {
        auto instance = hs::text::FontInstance::Get(LineFont());
        // ResolveFaces needs this lock. The block ends it before the timed work, and the path and
        // index are copied out for use after that.
        std::lock_guard<std::mutex> lock(hs::text::FontSystemLock());
        hs::text::FaceRequest request;
        // The fields left at their defaults, weight 400 and character set 1, equal FW_NORMAL and
        // DEFAULT_CHARSET in LineFont.
        request.face = L"Tahoma";
        const hs::text::FaceRef& primary = hs::text::PrimaryFace(*hs::text::ResolveFaces(request));
        path = primary.file->path;
        index = primary.file->index;
    }
    FT_Library library;
    FT_Init_FreeType(&library);
    FT_Face face;
    if (FT_New_Face(library, path.c_str(), index, &face) != 0) {
        state.SkipWithError("cannot open the face");
        return;
    }
    // A width of 0 means the same as the height, so this sets 24 pixels per em, matching the
    // meaning of the negative height in the LOGFONT.
    FT_Set_Pixel_Sizes(face, 0, -kHeight);
    for (auto _ : state) {
        for (wchar_t c : kLine) {
            // Each call loads and renders into the face's one glyph slot, overwriting the
            // character before it, so nothing is reused between passes.
            FT_Load_Char(face, c, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
    state.SetItemsProcessed(state.iterations() * int64_t(kLine.size()));
    FT_Done_Face(face);
    FT_Done_FreeType(library);
}
BENCHMARK(BM_UncachedFreeTypeRender);

}  // namespace

BENCHMARK_MAIN();
