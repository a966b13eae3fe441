// PNG decoding: qorLoadImageFromFile (named mutex, screen DC, DIB section, premultiplication)
// against plain libpng decoding the same files with the same row calls into a heap buffer, opening
// them with the host's fopen as a program of the host would. Each size has several pictures, and
// each iteration takes the next one. Before timing, every picture's pixels from both are compared
// (libpng's premultiplied as the loader does): the counters diff_pixels and max_error carry what
// differs.
#include <benchmark/benchmark.h>
#include <png.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <csetjmp>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "handset/host/root.h"
#include "qorImage.h"

namespace {

// Pictures of each size; the timing loops take their running count modulo this number, so each
// list must hold exactly this many.
constexpr int kVariants = 6;
struct Size {
    int width, height;
};
// The index in this table is the benchmark argument and also the index into g_differences. The
// widths must differ, because Pictures finds its list by width alone.
const Size kSizes[] = {{32, 32}, {64, 64}, {128, 128}, {240, 320}, {480, 640}};

using LoadImageFromFile = HBITMAP (*)(LPCWSTR);
// Set in main before any picture is prepared or timed.
LoadImageFromFile g_load = nullptr;

std::vector<std::wstring>& Pictures(int width) {
    static std::vector<std::wstring> pictures[std::size(kSizes)];
    for (size_t i = 0; i < std::size(kSizes); ++i) {
        if (kSizes[i].width == width) return pictures[i];
    }
    std::abort();
}

// An icon- or wallpaper-like RGBA picture: smooth gradients, a soft alpha edge and some noise,
// so that it compresses as real pictures do.
std::vector<uint8_t> DrawPicture(int width, int height, unsigned seed) {
    std::vector<uint8_t> rgba(size_t(width) * height * 4);
    // Unsigned arithmetic wraps around by definition, so a seed gives the same picture on each
    // run.
    unsigned noise = seed * 2654435761u + 1;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            noise = noise * 1103515245u + 12345u;
            uint8_t* p = &rgba[(size_t(y) * width + x) * 4];
            int dx = 2 * x - width, dy = 2 * y - height;
            // Alpha falls from the centre outwards. For 32 by 32, the centre has dx = dy = 0 and
            // gives 255; at (16, 0) the quotient is 1024 * 255 / 2048 = 127, giving 255 - 254 = 1;
            // the corner gives 255 - 510 = -255, which is clamped to 0 below.
            int edge = 255 - (dx * dx + dy * dy) * 255 / (width * width + height * height) * 2;
            // The seed shifts the red gradient, and the cast lets sums above 255 wrap around.
            p[0] = static_cast<uint8_t>(x * 255 / width + (seed * 40));
            p[1] = static_cast<uint8_t>(y * 255 / height);
            // The top bits of the generator give a noise of 0 to 7 on top of the gradient.
            p[2] = static_cast<uint8_t>((x + y) * 4 + ((noise >> 28) & 7));
            p[3] = static_cast<uint8_t>(edge < 0 ? 0 : edge);
        }
    }
    return rgba;
}

bool WritePng(const std::wstring& path, int width, int height, const std::vector<uint8_t>& rgba) {
    png_image image = {};
    image.version = PNG_IMAGE_VERSION;
    image.width = width;
    image.height = height;
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // With no buffer this call just reports the size needed; the second call encodes into a buffer
    // of that size and sets size to the bytes written.
    if (!png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr)) return false;
    std::vector<uint8_t> bytes(size);
    if (!png_image_write_to_memory(&image, bytes.data(), &size, 0, rgba.data(), 0, nullptr)) return false;
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    BOOL ok = WriteFile(file, bytes.data(), static_cast<DWORD>(size), &written, nullptr);
    CloseHandle(file);
    return ok && written == size;
}

// The number of pixels that differ in some channel, and the largest error found in a single
// channel.
struct Difference {
    long pixels = 0;
    int largest = 0;
};
// Summed over the variants of each size while the pictures are prepared, and read by CountPixels
// after timing.
Difference g_differences[std::size(kSizes)];

Difference Compare(const std::wstring& path, HBITMAP bitmap, int width, int height);

bool PreparePictures() {
    for (const Size& size : kSizes) {
        for (int v = 0; v < kVariants; ++v) {
            std::wstring path = L"\\picture" + std::to_wstring(size.width) + L"x" +
                                std::to_wstring(size.height) + L"_" + std::to_wstring(v) + L".png";
            if (!WritePng(path, size.width, size.height, DrawPicture(size.width, size.height, v)))
                return false;
            HBITMAP bitmap = g_load(path.c_str());
            BITMAP info = {};
            // Depth and dimensions are checked before Compare, which walks the bitmap with the
            // expected width and height at four bytes a pixel.
            bool decoded = bitmap && GetObjectW(bitmap, sizeof info, &info) && info.bmBitsPixel == 32 &&
                           info.bmWidth == size.width && info.bmHeight == size.height;
            if (decoded) {
                // The index comes from the element's address, so the loop variable has to stay a
                // reference into kSizes.
                Difference& total = g_differences[&size - kSizes];
                const Difference d = Compare(path, bitmap, size.width, size.height);
                total.pixels += d.pixels;
                total.largest = std::max(total.largest, d.largest);
            }
            if (bitmap) DeleteObject(bitmap);
            if (!decoded) {
                std::fprintf(stderr, "picture %ls does not decode\n", path.c_str());
                return false;
            }
            Pictures(size.width).push_back(path);
        }
    }
    return true;
}

// ---- plain libpng: the reader's calls, rows into a heap buffer ----

void OnError(png_structp png, png_const_charp) {
    // libpng requires that an error handler does not return; the jump lands at the setjmp in
    // ReadRows, which then reports false.
    png_longjmp(png, 1);
}
// Replaces libpng's default handler, which would print to stderr.
void OnWarning(png_structp, png_const_charp) {}

// The buffer belongs to the caller, so an error jump out of the row loop skips no destructor here
// and the memory is still freed.
bool ReadRows(png_structp png, png_infop info, FILE* file, std::unique_ptr<uint8_t[]>* pixels) {
    if (setjmp(png_jmpbuf(png))) return false;
    png_init_io(png, file);
    png_read_info(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    // Blue first is the channel order of a 32-bit DIB, which lets Compare match the bytes one by
    // one.
    png_set_bgr(png);
    int passes = png_set_interlace_handling(png);
    // Has to follow the transformations and precede png_get_rowbytes, so that the row size is that
    // of the converted rows.
    png_read_update_info(png, info);
    size_t stride = png_get_rowbytes(png, info);
    pixels->reset(new uint8_t[stride * height]);
    // An interlaced picture needs several passes over the same rows, each filling in more pixels;
    // other pictures take one.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, pixels->get() + y * stride, nullptr);
    }
    png_read_end(png, nullptr);
    return true;
}

// The host file behind a picture's path of the handset ("\\picture...png").
std::string HostPath(const std::wstring& path) {
    // For example, "\picture32x32_0.png" becomes "fs/picture32x32_0.png" below the handset's root.
    // The narrowing cast suits the ASCII names made in PreparePictures.
    std::string name;
    for (wchar_t c : path) name += c == L'\\' ? '/' : static_cast<char>(c);
    return hs::RootPath("fs" + name);
}

bool PlainDecode(const std::string& hostPath, std::unique_ptr<uint8_t[]>* pixels) {
    FILE* file = std::fopen(hostPath.c_str(), "rb");
    if (!file) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    png_infop info = png_create_info_struct(png);
    bool ok = ReadRows(png, info, file, pixels);
    // Keeps the compiler from treating the decoded pixels as unused.
    benchmark::DoNotOptimize(pixels->get());
    png_destroy_read_struct(&png, &info, nullptr);
    std::fclose(file);
    return ok;
}

// The loader's bitmap against libpng's rows premultiplied as the loader does (x * a / 255, down).
Difference Compare(const std::wstring& path, HBITMAP bitmap, int width, int height) {
    Difference d;
    std::unique_ptr<uint8_t[]> plain;
    DIBSECTION section{};
    // When the plain decode fails or the bitmap is not a DIB section, the whole picture counts as
    // different while the largest error stays 0.
    if (!PlainDecode(HostPath(path), &plain) ||
        GetObjectW(bitmap, sizeof section, &section) != sizeof section) {
        d.pixels = long(width) * height;
        return d;
    }
    const bool bottomUp = section.dsBmih.biHeight > 0;
    const auto* bits = static_cast<const uint8_t*>(section.dsBm.bmBits);
    for (int y = 0; y < height; ++y) {
        // A positive height means the lowest row comes first in memory: with 32 rows, y = 0 is
        // read from row 31. libpng's rows run from the top.
        const uint8_t* ours = bits + size_t(bottomUp ? height - 1 - y : y) * section.dsBm.bmWidthBytes;
        const uint8_t* theirs = plain.get() + size_t(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            const uint8_t* a = ours + x * 4;
            const uint8_t* b = theirs + x * 4;
            int worst = 0;
            for (int c = 0; c < 4; ++c) {
                // Alpha is compared as it is and the colours after premultiplication: 200 with
                // alpha 128 gives 25600 / 255 = 100, rounded down.
                const int expected = c == 3 ? b[3] : b[c] * b[3] / 255;
                worst = std::max(worst, std::abs(int(a[c]) - expected));
            }
            if (worst) ++d.pixels;
            d.largest = std::max(d.largest, worst);
        }
    }
    return d;
}

void CountPixels(benchmark::State& state, int width, int height) {
    // Items are pixels, so the reported rate is pixels per second and can be compared between
    // sizes.
    state.SetItemsProcessed(state.iterations() * width * height);
    const Difference& d = g_differences[state.range(0)];
    state.counters["diff_pixels"] = double(d.pixels);
    state.counters["max_error"] = double(d.largest);
}

void QorLoadImageFromFile(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    const std::vector<std::wstring>& pictures = Pictures(size.width);
    int next = 0;
    for (auto _ : state) {
        HBITMAP bitmap = g_load(pictures[next++ % kVariants].c_str());
        benchmark::DoNotOptimize(bitmap);
        // Freeing the bitmap is part of the timed work, as freeing the heap buffer is in
        // PlainLibpng.
        DeleteObject(bitmap);
    }
    CountPixels(state, size.width, size.height);
}

void PlainLibpng(benchmark::State& state) {
    const Size size = kSizes[state.range(0)];
    std::vector<std::string> files;
    // The paths are converted before the loop, so the timing leaves that work out.
    for (const std::wstring& picture : Pictures(size.width)) files.push_back(HostPath(picture));
    int next = 0;
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> pixels;
        bool ok = PlainDecode(files[next++ % kVariants], &pixels);
        benchmark::DoNotOptimize(ok);
    }
    CountPixels(state, size.width, size.height);
}

void Sizes(benchmark::internal::Benchmark* benchmark) {
    // Passes the index and not the width; state.range(0) looks it up in kSizes.
    for (size_t i = 0; i < std::size(kSizes); ++i) benchmark->Arg(static_cast<int64_t>(i));
    benchmark->ArgName("size")->Unit(benchmark::kMicrosecond);
}

// Registration happens before main, but the functions run from RunSpecifiedBenchmarks, when the
// loader and the pictures are ready.
BENCHMARK(QorLoadImageFromFile)->Apply(Sizes);
BENCHMARK(PlainLibpng)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    // A handset of its own, removed at the end; the module loads once it is set.
    std::string root = (std::filesystem::temp_directory_path() / "image-bench-XXXXXX").string();
    // Replaces the X's in place and creates the directory, hence the writable pointer into the
    // string.
    if (!mkdtemp(root.data())) return 2;
    setenv("HANDSET_ROOT", root.c_str(), 1);
    int rc = 0;
    HMODULE module = LoadLibraryW(L"qorImage.dll");
    // The function is looked up by its ordinal, 4, not by a name.
    g_load =
        module ? reinterpret_cast<LoadImageFromFile>(GetProcAddress(module, MAKEINTRESOURCE(4))) : nullptr;
    if (!g_load || !PreparePictures()) {
        std::fprintf(stderr, "qorImage.dll does not load or decode\n");
        rc = 1;
    } else {
        for (size_t i = 0; i < std::size(kSizes); ++i) {
            // The report shows just the index, so its header explains it: size/3 stands for
            // 240x320.
            benchmark::AddCustomContext("size/" + std::to_string(i), std::to_string(kSizes[i].width) + "x" +
                                                                         std::to_string(kSizes[i].height));
        }
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
    }
    if (module) FreeLibrary(module);
    std::error_code ignored;
    // The overload with an error code does not throw on a file system error, so a failed clean-up
    // leaves the exit code as it is.
    std::filesystem::remove_all(root, ignored);
    return rc;
}
