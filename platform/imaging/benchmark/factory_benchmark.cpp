// IImage::Draw on a 480 x 640 5-6-5 frame against its floor, a bare AlphaBlend from a memory DC
// made once; and the same draw with a memory DC made per call, which Draw's kept DC avoids.
#include <benchmark/benchmark.h>
#include <png.h>

#include <cstdlib>
#include <vector>

#include "windows.h"

namespace {

// Times a small icon drawn into a 16-bit frame, through the imaging factory's image and through
// plain AlphaBlend calls. IconPixels makes the pattern for both paths: IconPng encodes it for the
// factory to decode, and IconSection premultiplies it for the blit, so both blend the same
// picture. Frames, images and sections are made before the timed loops and released after them.
// Only the per-call variant creates its DC inside the loop.
constexpr int kWidth = 480, kHeight = 640;

struct Frame {
    HBITMAP bitmap = nullptr;
    HDC dc = nullptr;
    HGDIOBJ old = nullptr;

    Frame() {
        // BITMAPINFO itself has room for just one colour entry, while BI_BITFIELDS reads three
        // masks right behind the header, so this struct provides them. The negative height makes
        // the rows top-down.
        struct {
            BITMAPINFOHEADER header;
            DWORD masks[3];
        } info{{sizeof(BITMAPINFOHEADER), kWidth, -kHeight, 1, 16, BI_BITFIELDS, 0, 0, 0, 0, 0},
               {0xF800, 0x07E0, 0x001F}};
        void* bits = nullptr;
        bitmap = CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                                  nullptr, 0);
        dc = CreateCompatibleDC(nullptr);
        old = SelectObject(dc, bitmap);
    }
    ~Frame() {
        // A bitmap can't be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(bitmap);
    }
};

constexpr int kSide = 48;

// An icon with a soft edge: alpha falls off from the middle (straight RGBA).
std::vector<uint8_t> IconPixels(int side, bool opaque) {
    std::vector<uint8_t> rgba;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            int d = std::abs(x - side / 2) + std::abs(y - side / 2);
            // The distance is counted along x plus y, so the icon is a diamond. With side 48 the
            // middle has alpha 255, d = 12 gives 255 - 127 = 128, d = 23 gives 11, and from 24 on
            // it is 0.
            uint8_t a = opaque ? 255 : uint8_t(d >= side / 2 ? 0 : 255 - d * 510 / side);
            rgba.insert(rgba.end(), {uint8_t(x * 5), uint8_t(y * 5), 200, a});
        }
    }
    return rgba;
}

// The same icon as the blit takes it: a top-down premultiplied 32-bit section.
HBITMAP IconSection() {
    struct {
        BITMAPINFOHEADER header;
    } info{{sizeof(BITMAPINFOHEADER), kSide, -kSide, 1, 32, BI_RGB, 0, 0, 0, 0, 0}};
    void* bits = nullptr;
    HBITMAP section =
        CreateDIBSection(nullptr, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<uint8_t> rgba = IconPixels(kSide, false);
    auto* out = static_cast<uint8_t*>(bits);
    for (size_t i = 0; i < rgba.size(); i += 4) {
        uint8_t a = rgba[i + 3];
        // Swaps RGBA to the section's BGRA order and premultiplies, as AC_SRC_ALPHA expects: blue
        // 200 at alpha 128 becomes 100. Rows of 32-bit pixels need no padding, so one index runs
        // through both buffers.
        out[i] = uint8_t(rgba[i + 2] * a / 255);
        out[i + 1] = uint8_t(rgba[i + 1] * a / 255);
        out[i + 2] = uint8_t(rgba[i] * a / 255);
        out[i + 3] = a;
    }
    return section;
}

std::vector<uint8_t> IconPng(int side, bool opaque) {
    std::vector<uint8_t> rgba = IconPixels(side, opaque);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(side);
    image.height = png_uint_32(side);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call only reports the size needed; the second one writes the file and
    // sets size to the bytes used.
    png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr);
    std::vector<uint8_t> file(size);
    png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr);
    file.resize(size);
    return file;
}

IImage* Decode(const std::vector<uint8_t>& file) {
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    IImagingFactory* factory = nullptr;
    CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                     reinterpret_cast<void**>(&factory));
    IImage* image = nullptr;
    factory->CreateImageFromBuffer(file.data(), UINT(file.size()), &image);
    // The image holds its own reference and outlives the factory; the caller releases it.
    factory->Release();
    return image;
}

void DrawIcon(benchmark::State& state, bool opaque, int scale) {
    Frame frame;
    IImage* image = Decode(IconPng(kSide, opaque));
    // Scale 1 matches the place and size of the bare blits, so the figures compare directly; scale
    // 2 stretches the icon to 96 x 96.
    RECT dst = {100, 100, 100 + 48 * scale, 100 + 48 * scale};
    for (auto _ : state) {
        if (image->Draw(frame.dc, &dst, nullptr) != S_OK) state.SkipWithError("draw failed");
    }
    image->Release();
}

void BM_Draw48Alpha(benchmark::State& state) {
    DrawIcon(state, false, 1);
}
void BM_Draw48AlphaScaled2x(benchmark::State& state) {
    DrawIcon(state, false, 2);
}
void BM_Draw48Opaque(benchmark::State& state) {
    DrawIcon(state, true, 1);
}

// The blit alone, from a 32-bit section kept selected in a DC.
void BM_AlphaBlend48Floor(benchmark::State& state) {
    Frame frame;
    HBITMAP source = IconSection();
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(dc, source);
    // A constant alpha of 255 leaves the blending to the pixels' own alpha.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (auto _ : state) AlphaBlend(frame.dc, 100, 100, 48, 48, dc, 0, 0, 48, 48, blend);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(source);
}

// What each draw would cost with a memory DC made and deleted per call.
void BM_AlphaBlend48DcPerCall(benchmark::State& state) {
    Frame frame;
    HBITMAP source = IconSection();
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    for (auto _ : state) {
        HDC dc = CreateCompatibleDC(nullptr);
        HGDIOBJ old = SelectObject(dc, source);
        AlphaBlend(frame.dc, 100, 100, 48, 48, dc, 0, 0, 48, 48, blend);
        // A bitmap can be selected into only one DC at a time, so it must leave this one before
        // the next round selects it again.
        SelectObject(dc, old);
        DeleteDC(dc);
    }
    DeleteObject(source);
}

}  // namespace

BENCHMARK(BM_Draw48Alpha);
BENCHMARK(BM_AlphaBlend48Floor);
BENCHMARK(BM_AlphaBlend48DcPerCall);
BENCHMARK(BM_Draw48AlphaScaled2x);
BENCHMARK(BM_Draw48Opaque);

BENCHMARK_MAIN();
