// A 480 x 640 GIF into a 5-6-5 buffer: the image object's parse and row decoder against giflib's
// DGifSlurp with the same palette conversion. Both must give the same pixels before they are timed.
// And one play step of the image's start-up animation at 480 x 800: its CPU time and that it
// allocates nothing.
#include <benchmark/benchmark.h>
#include <gif_lib.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <cstring>
#include <fstream>
#include <iterator>
#include <new>
#include <vector>

#include "../tests/gif_builder.h"
#include "QorAnimation.h"

namespace {

using qor_animation::testing::GifBuilder;
using qor_animation::testing::Rgb;

constexpr int kWidth = 480, kHeight = 640;

// A wallpaper-like picture: gradients in 256 colours with some noise, so it compresses as real ones do.
const std::vector<uint8_t>& Picture() {
    static const std::vector<uint8_t> gif = [] {
        std::vector<Rgb> palette(256);
        for (int i = 0; i < 256; ++i) palette[i] = Rgb{uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255)};
        std::vector<uint8_t> pixels(size_t(kWidth) * kHeight);
        unsigned seed = 1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245u + 12345u;
                pixels[size_t(y) * kWidth + x] = uint8_t((x / 3 + y / 5 + ((seed >> 16) % 4)) & 255);
            }
        return GifBuilder(kWidth, kHeight, palette).Image(0, 0, kWidth, kHeight, pixels, false, {}, 8).Done();
    }();
    return gif;
}

void Ours(std::vector<uint16_t>& out) {
    static qor_animation::gif_decompress_struct decoder;
    const auto& gif = Picture();
    qor_animation::AnimationImage().Load(gif.data(), uint32_t(gif.size()));  // clears the last error
    decoder.Reset();
    decoder.SetSource(gif.data(), uint32_t(gif.size()));
    if (decoder.Parse() != 0 ||
        decoder.DrawFrame(0, out.data(), kWidth, kHeight, 0, 0, 0, kWidth, kHeight, true) != 0)
        std::abort();
}

struct Reader {
    const uint8_t* data;
    size_t size, pos;
};

int ReadMemory(GifFileType* file, GifByteType* to, int n) {
    auto* r = static_cast<Reader*>(file->UserData);
    size_t take = std::min(size_t(n), r->size - r->pos);
    std::memcpy(to, r->data + r->pos, take);
    r->pos += take;
    return int(take);
}

void Giflib(std::vector<uint16_t>& out) {
    const auto& gif = Picture();
    Reader reader{gif.data(), gif.size(), 0};
    int error = 0;
    GifFileType* file = DGifOpen(&reader, ReadMemory, &error);
    if (file == nullptr || DGifSlurp(file) != GIF_OK) std::abort();
    const SavedImage& image = file->SavedImages[0];
    const ColorMapObject* map = image.ImageDesc.ColorMap ? image.ImageDesc.ColorMap : file->SColorMap;
    const GifByteType* raster = image.RasterBits;
    for (size_t i = 0; i < out.size(); ++i) {
        const GifColorType& c = map->Colors[raster[i]];
        out[i] = uint16_t(((c.Red & 0xF8) << 8) | ((c.Green & 0xFC) << 3) | (c.Blue >> 3));
    }
    DGifCloseFile(file, &error);
}

void CheckSame() {
    std::vector<uint16_t> a(size_t(kWidth) * kHeight), b(a.size());
    Ours(a);
    Giflib(b);
    if (a != b) {
        std::fputs("the decoders disagree\n", stderr);
        std::abort();
    }
}

template <void (*Decode)(std::vector<uint16_t>&)>
void Run(benchmark::State& state) {
    CheckSame();
    std::vector<uint16_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state) {
        Decode(out);
        benchmark::DoNotOptimize(out.data());
    }
}

// Every allocation of the program, so a play step can show it makes none.
std::atomic<long> g_allocations{0};

// A play step draws the next frame: the tick is longer than any frame's delay.
void PlayStep480x800(benchmark::State& state) {
    std::ifstream file(PELARA_DEVICE_DIR "/screens/480x800/fs/Windows/QorAnimationStartup.gif",
                       std::ios::binary);
    const std::vector<uint8_t> gif((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    constexpr int kPlayWidth = 480, kPlayHeight = 800;
    std::vector<uint16_t> frame(size_t(kPlayWidth) * kPlayHeight), back(frame.size());
    qor_animation::CIAImage& image = qor_animation::AnimationImage();
    if (gif.empty() || image.Load(gif.data(), uint32_t(gif.size())) != 0 || image.Parse() != 0 ||
        image.StartPlayback(frame.data(), back.data(), kPlayWidth, kPlayHeight, 0, 0, 0, kPlayWidth,
                            kPlayHeight, true, true, 1u << 30, 0) != 0) {
        state.SkipWithError("the start-up animation does not load");
        return;
    }
    const long before = g_allocations.load();
    for (auto _ : state) {
        if (image.ShowNextFrame() != 0) {
            state.SkipWithError("a frame failed");
            break;
        }
        benchmark::DoNotOptimize(frame.data());
    }
    const long made = g_allocations.load() - before;
    state.counters["allocations"] = double(made);
    if (made != 0) state.SkipWithError("a play step allocated");
}

void QorAnimationGif(benchmark::State& state) {
    Run<Ours>(state);
}
void GiflibSlurp(benchmark::State& state) {
    Run<Giflib>(state);
}

BENCHMARK(QorAnimationGif)->Unit(benchmark::kMicrosecond);
BENCHMARK(GiflibSlurp)->Unit(benchmark::kMicrosecond);
BENCHMARK(PlayStep480x800)->Unit(benchmark::kMicrosecond);

}  // namespace
// GCC takes the pair below for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(size_t size) {
    g_allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, size_t) noexcept {
    std::free(p);
}

BENCHMARK_MAIN();
