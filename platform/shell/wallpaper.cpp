// SHSetWallpaper: the picture decoded by the handset's loaders (a JPEG at the DCT scale that still
// covers the screen), scaled with pixman's bilinear filter to cover each orientation, centred, and
// written as JPEG with libjpeg-turbo. Both files are encoded before anything is written, written
// aside and then renamed, so the Today screen and the shell never read half a wallpaper.
#include <cstdio>  // jpeglib.h needs FILE

// The platform's base.h types INT32 as the platform's own basetsd.h does: libjpeg then leaves it.
#define _BASETSD_H_
#include <jerror.h>
#include <jpeglib.h>
#include <pixman.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>
#include <string>
#include <vector>

#include "../imaging/decoders.h"
#include "handset/debug.h"
#include "handset/files.h"
#include "handset/handles.h"
#include "handset/registry.h"
#include "handset/strings.h"
#include "handset/user.h"
#include "handset/wallpaper.h"
#include "wallpaper.h"

namespace hs::shell {

namespace {

constexpr int kQuality = 90;
constexpr wchar_t kWallpaperPattern[] = L"\\Windows\\tdywater*";

struct EncodeErrors {
    jpeg_error_mgr manager;
    jmp_buf jump;
};

[[noreturn]] void OnEncodeError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<EncodeErrors*>(cinfo->err)->jump, 1);
}

void OnEncodeMessage(j_common_ptr, int) {}

// A width x height 32-bit picture (x8r8g8b8) as a JPEG file's bytes.
bool EncodeJpeg(const std::vector<uint32_t>& pixels, int width, int height, std::vector<uint8_t>* file) {
    jpeg_compress_struct cinfo{};
    EncodeErrors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnEncodeError;
    errors.manager.emit_message = OnEncodeMessage;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&cinfo);
        std::free(buffer);
        return false;
    }
    jpeg_create_compress(&cinfo);
    jpeg_mem_dest(&cinfo, &buffer, &size);
    cinfo.image_width = JDIMENSION(width);
    cinfo.image_height = JDIMENSION(height);
    cinfo.input_components = 4;
    cinfo.in_color_space = JCS_EXT_BGRX;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, kQuality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height) {
        auto* row = reinterpret_cast<JSAMPROW>(const_cast<uint32_t*>(pixels.data()) +
                                               size_t(cinfo.next_scanline) * size_t(width));
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    file->assign(buffer, buffer + size);
    std::free(buffer);
    return true;
}

// The picture (rows of width × 4 bytes) scaled to cover width x height, centred; what it does not cover stays
// black.
bool Cover(const imaging::MemoryCanvas& picture, bool opaque, int width, int height,
           std::vector<uint32_t>* pixels) {
    pixels->assign(size_t(width) * size_t(height), 0xFF000000u);
    pixman_image_t* source = pixman_image_create_bits(
        opaque ? PIXMAN_x8r8g8b8 : PIXMAN_a8r8g8b8, picture.width(), picture.height(),
        reinterpret_cast<uint32_t*>(picture.Row(0)), picture.width() * 4);
    pixman_image_t* target =
        pixman_image_create_bits(PIXMAN_x8r8g8b8, width, height, pixels->data(), width * 4);
    bool done = source != nullptr && target != nullptr;
    if (done) {
        const double scale =
            std::max(double(width) / double(picture.width()), double(height) / double(picture.height()));
        // Target pixel to source pixel: the scaled picture's overhang split evenly on both sides.
        pixman_f_transform f;
        pixman_f_transform_init_identity(&f);
        f.m[0][0] = 1.0 / scale;
        f.m[1][1] = 1.0 / scale;
        f.m[0][2] = (double(picture.width()) * scale - width) / 2.0 / scale;
        f.m[1][2] = (double(picture.height()) * scale - height) / 2.0 / scale;
        pixman_transform_t transform;
        done = pixman_transform_from_pixman_f_transform(&transform, &f) &&
               pixman_image_set_transform(source, &transform) &&
               pixman_image_set_filter(source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
        if (done) {
            pixman_image_set_repeat(source, PIXMAN_REPEAT_PAD);
            pixman_image_composite32(opaque ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, source, nullptr, target, 0, 0,
                                     0, 0, 0, 0, width, height);
        }
    }
    if (source) pixman_image_unref(source);
    if (target) pixman_image_unref(target);
    return done;
}

std::wstring Name(const wchar_t* format, int width, int height) {
    wchar_t name[MAX_PATH];
    StringCchPrintfW(name, MAX_PATH, format, width, height);
    return name;
}

// Not flushed: readers never see a file being written (it is renamed into place), and a file a
// power cut leaves torn fails to decode, so the shell shows its default instead.
bool WriteWhole(const std::wstring& path, const std::vector<uint8_t>& bytes, DWORD* error) {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    DWORD written = 0;
    const bool ok =
        WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr) && written == bytes.size();
    if (!ok) *error = GetLastError();
    CloseHandle(file);
    return ok;
}

void RemoveOldWallpapers() {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW(kWallpaperPattern, &data);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring path = std::wstring(L"\\Windows\\") + data.cFileName;
        DeleteFileW(path.c_str());
    } while (FindNextFileW(search, &data));
    FindClose(search);
}

DWORD PublishSetting(LPCWSTR wall) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    LONG result = RegCreateKeyExW(HKEY_CURRENT_USER, L"Software\\Microsoft\\Today", 0, nullptr,
                                  REG_OPTION_NON_VOLATILE, 0, nullptr, &key, &disposition);
    if (result != ERROR_SUCCESS) return DWORD(result);
    const DWORD useStart = 0;
    result = RegSetValueExW(key, L"UseStartImage", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&useStart),
                            sizeof useStart);
    if (result == ERROR_SUCCESS)
        result = RegSetValueExW(key, L"Wall", 0, REG_SZ, reinterpret_cast<const BYTE*>(wall),
                                DWORD((wcslen(wall) + 1) * sizeof(WCHAR)));
    RegCloseKey(key);
    return DWORD(result);
}

}  // namespace

DWORD MakeWallpapers(std::span<const uint8_t> picture, int width, int height,
                     std::vector<WallpaperFile>* files) {
    files->clear();
    if (width <= 0 || height <= 0) return ERROR_INVALID_PARAMETER;
    // Every side of the screen's two orientations must be covered without enlarging.
    const int side = std::max(width, height);
    imaging::MemoryCanvas canvas;
    DWORD error = ERROR_SUCCESS;
    // A JPEG has no transparency: it is copied, not blended.
    const bool jpeg = imaging::SniffFormat(picture) == imaging::FileFormat::Jpeg;
    const bool decoded = jpeg ? imaging::DecodeJpegCovering(picture, side, side, canvas, &error)
                              : imaging::DecodePicture(picture, canvas, &error);
    if (!decoded) return error;
    files->push_back({width, height, {}});
    if (width != height) files->push_back({height, width, {}});
    std::vector<uint32_t> pixels;
    for (WallpaperFile& file : *files) {
        if (!Cover(canvas, jpeg, file.width, file.height, &pixels) ||
            !EncodeJpeg(pixels, file.width, file.height, &file.jpeg)) {
            files->clear();
            return ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    return ERROR_SUCCESS;
}

DWORD ApplyWallpaper(std::span<const uint8_t> picture, int width, int height, LPCWSTR wall) {
    if (!wall) return ERROR_INVALID_PARAMETER;
    std::vector<WallpaperFile> files;
    DWORD error = MakeWallpapers(picture, width, height, &files);
    if (error != ERROR_SUCCESS) return error;
    auto aside = [](const WallpaperFile& f) {
        return Name(L"\\Windows\\~wall_%d_%d.tmp", f.width, f.height);
    };
    for (size_t i = 0; i < files.size(); ++i) {
        if (!WriteWhole(aside(files[i]), files[i].jpeg, &error)) {
            for (size_t j = 0; j <= i; ++j) DeleteFileW(aside(files[j]).c_str());
            return error;
        }
    }
    RemoveOldWallpapers();
    for (const WallpaperFile& f : files) {
        if (!MoveFileW(aside(f).c_str(), Name(L"\\Windows\\tdywater_%d_%d.jpg", f.width, f.height).c_str()))
            return GetLastError();
    }
    error = PublishSetting(wall);
    if (error != ERROR_SUCCESS) return error;
    SendNotifyMessageW(HWND_BROADCAST, WM_SETTINGCHANGE, SPI_SETDESKWALLPAPER, 0);
    return ERROR_SUCCESS;
}

}  // namespace hs::shell

extern "C" BOOL SHSetWallpaper(HWND, LPCWSTR pszPath, DWORD dwMode, DWORD dwReserved) {
    DWORD error = ERROR_SUCCESS;
    std::vector<uint8_t> bytes;
    if (!pszPath || !*pszPath || dwReserved != 0) {
        error = ERROR_INVALID_PARAMETER;
    } else if (dwMode != SHWP_COVER) {
        error = ERROR_NOT_SUPPORTED;
    } else if (hs::imaging::ReadPictureFile(pszPath, &bytes, &error)) {
        error = hs::shell::ApplyWallpaper(bytes, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN),
                                          pszPath);
    }
    if (error == ERROR_SUCCESS) return TRUE;
    OutputDebugStringW((std::wstring(L"SHSetWallpaper: \"") + (pszPath ? pszPath : L"") +
                        L"\" is not made the wallpaper, error " + std::to_wstring(error) + L"\n")
                           .c_str());
    SetLastError(error);
    return FALSE;
}
