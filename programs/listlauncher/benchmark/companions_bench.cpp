// The companions' figures:
//   the shell library's wallpaper for a 2592 x 1944 JPEG on a 480 x 640 screen, both orientations
//   decoded, scaled and written, against libjpeg-turbo's plain full-size decode of the same file
//   (what a user would do first with the picture); before timing, the written portrait wallpaper is
//   checked against the full decode scaled the same way;
//   one tick of the program list: six rows with their icons made and the list repainted (goal:
//   under 8 ms CPU).
// Runs on the handset the environment names, as the other benchmarks do (HANDSET_ROOT, and
// HANDSET_IMAGE for a new one); the rows use the default image's pictures. What it adds to the
// handset (a picture, a Start-menu folder and its icon entries) it removes again.
#include <benchmark/benchmark.h>

#include <cstdio>  // jpeglib.h needs FILE
#define _BASETSD_H_
#include <jpeglib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "../../../platform/imaging/decoders.h"
#include "handset/files.h"
#include "handset/handles.h"
#include "handset/registry.h"
#include "handset/state_notify.h"
#include "handset/strings.h"
#include "program_dialog.h"
#include "wallpaper.h"

namespace {

constexpr int kPhotoWidth = 2592, kPhotoHeight = 1944;
constexpr int kScreenWidth = 480, kScreenHeight = 640;
constexpr int kBenchRows = 6 * 64;
constexpr wchar_t kBenchFolder[] = L"\\Windows\\Start Menu\\Programs\\Companions Bench";

std::vector<uint8_t> g_photo;

// A camera-sized picture of smooth light and a few shapes, at quality 90.
std::vector<uint8_t> MakePhoto() {
    std::vector<uint8_t> rgb(size_t(kPhotoWidth) * kPhotoHeight * 3);
    for (int y = 0; y < kPhotoHeight; ++y) {
        for (int x = 0; x < kPhotoWidth; ++x) {
            uint8_t* p = &rgb[(size_t(y) * kPhotoWidth + x) * 3];
            const double u = double(x) / kPhotoWidth, v = double(y) / kPhotoHeight;
            const bool disc = std::hypot(u - 0.7, v - 0.3) < 0.12;
            p[0] = uint8_t(disc ? 250 : 60 + 150 * v);
            p[1] = uint8_t(disc ? 240 : 120 + 80 * std::sin(u * 6.0));
            p[2] = uint8_t(disc ? 200 : 200 - 120 * v * u);
        }
    }
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_compress(&cinfo);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = kPhotoWidth;
    cinfo.image_height = kPhotoHeight;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 90, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = &rgb[size_t(cinfo.next_scanline) * kPhotoWidth * 3];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::vector<uint8_t> file(buffer, buffer + size);
    std::free(buffer);
    return file;
}

// The anchor: the whole picture decoded at full size to 32-bit pixels.
std::vector<uint8_t> PlainDecode(const std::vector<uint8_t>& file, int* width, int* height) {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    cinfo.err = jpeg_std_error(&errors);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    *width = int(cinfo.output_width);
    *height = int(cinfo.output_height);
    std::vector<uint8_t> pixels(size_t(*width) * *height * 4);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = &pixels[size_t(cinfo.output_scanline) * *width * 4];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// The written portrait wallpaper against the full decode scaled to cover, centred: the mean
// difference per channel stays within a few levels (the two decode at other DCT scales).
bool WallpaperMatchesTheFullDecode() {
    if (hs::shell::ApplyWallpaper(g_photo, kScreenWidth, kScreenHeight, L"\\Windows\\bench.jpg") !=
        ERROR_SUCCESS)
        return false;
    std::vector<uint8_t> written;
    DWORD error = 0;
    if (!hs::imaging::ReadPictureFile(L"\\Windows\\tdywater_480_640.jpg", &written, &error)) return false;
    hs::imaging::MemoryCanvas ours;
    if (!hs::imaging::DecodePicture(written, ours, &error) || ours.width() != kScreenWidth) return false;
    int w = 0, h = 0;
    std::vector<uint8_t> full = PlainDecode(g_photo, &w, &h);
    const double scale = std::max(double(kScreenWidth) / w, double(kScreenHeight) / h);
    const double dx = (w * scale - kScreenWidth) / 2, dy = (h * scale - kScreenHeight) / 2;
    double total = 0;
    int samples = 0;
    for (int y = 8; y < kScreenHeight - 8; y += 16) {
        for (int x = 8; x < kScreenWidth - 8; x += 16) {
            const int sx = std::clamp(int((x + 0.5 + dx) / scale), 0, w - 1);
            const int sy = std::clamp(int((y + 0.5 + dy) / scale), 0, h - 1);
            for (int c = 0; c < 3; ++c)
                total += std::abs(int(ours.Row(y)[x * 4 + c]) - int(full[(size_t(sy) * w + sx) * 4 + c]));
            samples += 3;
        }
    }
    const double mean = total / samples;
    std::fprintf(stderr, "wallpaper against the full decode: mean difference %.2f levels\n", mean);
    return mean < 4.0;
}

void BM_SetWallpaper2592x1944(benchmark::State& state) {
    for (auto _ : state) {
        const DWORD error =
            hs::shell::ApplyWallpaper(g_photo, kScreenWidth, kScreenHeight, L"\\Windows\\bench.jpg");
        if (error != ERROR_SUCCESS) state.SkipWithError("the wallpaper failed");
    }
}
BENCHMARK(BM_SetWallpaper2592x1944)->Unit(benchmark::kMillisecond);

void BM_PlainJpegDecode(benchmark::State& state) {
    for (auto _ : state) {
        int w = 0, h = 0;
        benchmark::DoNotOptimize(PlainDecode(g_photo, &w, &h).data());
    }
}
BENCHMARK(BM_PlainJpegDecode)->Unit(benchmark::kMillisecond);

// The list's dialog, whose first tick (the Start menu read and sorted) is left out of the figure.
class BenchDialog : public listlauncher::CProgramDialog {
public:
    BenchDialog() : CProgramDialog(GetModuleHandleW(nullptr), nullptr, 40) {}
    static BenchDialog* current;
    BOOL OnInitDialog() override {
        const BOOL done = CProgramDialog::OnInitDialog();
        KillTimer(GetSafeHwnd(), 1000);
        OnTimer(1000);
        current = this;
        benchmark::RunSpecifiedBenchmarks();
        current = nullptr;
        EndDialog(0);
        return done;
    }
};
BenchDialog* BenchDialog::current = nullptr;

void BM_ListLauncherTick(benchmark::State& state) {
    if (!BenchDialog::current) {
        state.SkipWithError("no dialog");
        return;
    }
    for (auto _ : state) BenchDialog::current->OnTimer(1000);
}
BENCHMARK(BM_ListLauncherTick)->Unit(benchmark::kMillisecond)->Iterations(kBenchRows / 6 - 1);

void AddBenchRows() {
    CreateDirectoryW(kBenchFolder, nullptr);
    for (int i = 0; i < kBenchRows; ++i) {
        wchar_t path[MAX_PATH], key[MAX_PATH];
        StringCchPrintfW(path, MAX_PATH, L"%s\\Row %03d.lnk", kBenchFolder, i);
        HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        DWORD written = 0;
        WriteFile(file, "21#\\Windows\\calendar.exe", 24, &written, nullptr);
        CloseHandle(file);
        StringCchPrintfW(key, MAX_PATH, L"Security\\Shell\\StartInfo\\Start\\Companions Bench\\Row %03d.lnk",
                         i);
        RegistrySetString(HKEY_LOCAL_MACHINE, key, L"Icon", L"\\Windows\\calendar.png");
    }
}

void RemoveBenchRows() {
    for (int i = 0; i < kBenchRows; ++i) {
        wchar_t path[MAX_PATH];
        StringCchPrintfW(path, MAX_PATH, L"%s\\Row %03d.lnk", kBenchFolder, i);
        DeleteFileW(path);
    }
    RemoveDirectoryW(kBenchFolder);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Security\\Shell\\StartInfo\\Start\\Companions Bench");
}

}  // namespace

int main(int argc, char** argv) {
    g_photo = MakePhoto();
    if (!WallpaperMatchesTheFullDecode()) {
        std::fprintf(stderr, "the wallpaper differs from the full decode scaled\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    AddBenchRows();
    // The dialog runs every benchmark from inside itself, so that the list has its window.
    BenchDialog dialog;
    dialog.DoModal(nullptr);
    RemoveBenchRows();
    return 0;
}
