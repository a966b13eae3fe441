// SHLoadImageFile and SHLoadDIBitmap: a picture file read whole through the handset's file
// system, its format told by its contents, then decoded.
#include <cstring>
#include <new>
#include <vector>

#include "decoders.h"
#include "dib.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/handles.h"
#include "handset/imaging.h"

namespace hs::imaging {

namespace {

// Lets the exported loaders set the last error and return NULL in one statement.
HBITMAP Failed(DWORD error) {
    SetLastError(error);
    return nullptr;
}

}  // namespace

bool ReadPictureFile(LPCWSTR path, std::vector<uint8_t>* bytes, DWORD* error) {
    if (!path || !*path) {
        *error = ERROR_INVALID_PARAMETER;
        return false;
    }
    // Writers may keep the file open or open it meanwhile, so its size can change between
    // GetFileSize and ReadFile; hence the comparison of got with size below.
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        *error = GetLastError();
        return false;
    }
    bool done = false;
    DWORD high = 0;
    // 0xFFFFFFFF is both the failure value and a possible low half, as in a file of 0x1FFFFFFFF
    // bytes. Only the last error tells them apart, so it has to be cleared before the call.
    SetLastError(NO_ERROR);
    DWORD low = GetFileSize(file, &high);
    uint64_t size = uint64_t(high) << 32 | low;
    if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) {
        *error = GetLastError();
    } else if (size == 0 || size > kMaxPictureFileBytes) {
        *error = ERROR_INVALID_DATA;
    } else {
        // An allocation failure is caught here so that control still reaches CloseHandle.
        try {
            // The size is between 1 byte and 64 MiB by now, so the casts to size_t and DWORD lose
            // nothing.
            bytes->resize(size_t(size));
            DWORD got = 0;
            if (!ReadFile(file, bytes->data(), DWORD(size), &got, nullptr)) {
                *error = GetLastError();
            } else if (got != size) {
                *error = ERROR_INVALID_DATA;  // it shrank under us
            } else {
                done = true;
            }
        } catch (const std::bad_alloc&) {
            *error = ERROR_NOT_ENOUGH_MEMORY;
        }
    }
    // The failure code is already in *error, so closing the handle cannot disturb it.
    CloseHandle(file);
    return done;
}

FileFormat SniffFormat(FileBytes file) {
    static const uint8_t kPng[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto starts = [&](const void* magic, size_t n) {
        // The length test comes first: a file shorter than the signature is never compared, and an
        // empty one ends as Unknown.
        return file.size() >= n && std::memcmp(file.data(), magic, n) == 0;
    };
    // The signatures differ in their first byte, so the order of these tests does not affect the
    // answer.
    if (starts(kPng, sizeof kPng)) return FileFormat::Png;
    if (starts("\xFF\xD8\xFF", 3)) return FileFormat::Jpeg;
    if (starts("GIF87a", 6) || starts("GIF89a", 6)) return FileFormat::Gif;
    if (starts("BM", 2)) return FileFormat::Bmp;
    return FileFormat::Unknown;
}

bool DecodePicture(FileBytes file, Canvas& canvas, DWORD* error) {
    switch (SniffFormat(file)) {
        case FileFormat::Png:
            return DecodePng(file, canvas, error);
        case FileFormat::Jpeg:
            return DecodeJpeg(file, canvas, error);
        case FileFormat::Gif:
            return DecodeGif(file, canvas, error);
        case FileFormat::Bmp:
            return DecodeBmp(file, canvas, error);
        case FileFormat::Unknown:
            break;
    }
    *error = ERROR_INVALID_DATA;
    return false;
}

}  // namespace hs::imaging

using namespace hs::imaging;

// Returns a top-down 32-bit section with premultiplied alpha. The canvas owns the bitmap while
// decoding, so a decoder that fails halfway leaves nothing behind; Release hands it over only
// after success.
extern "C" HBITMAP SHLoadImageFile(LPCWSTR pszFileName) {
    std::vector<uint8_t> bytes;
    DWORD error = ERROR_SUCCESS;
    if (!ReadPictureFile(pszFileName, &bytes, &error)) return Failed(error);
    DibCanvas canvas;
    if (!DecodePicture(bytes, canvas, &error)) return Failed(error);
    return canvas.Release();
}

// Unlike SHLoadImageFile, this gives no alpha for PNG, JPEG and GIF: they are decoded into memory
// and copied into a bottom-up 24-bit section. A BMP skips the canvas and goes to LoadBmpAsDib,
// which can keep its depth.
extern "C" HBITMAP SHLoadDIBitmap(LPCWSTR szFileName) {
    std::vector<uint8_t> bytes;
    DWORD error = ERROR_SUCCESS;
    if (!ReadPictureFile(szFileName, &bytes, &error)) return Failed(error);
    HBITMAP bitmap = nullptr;
    if (SniffFormat(bytes) == FileFormat::Bmp) {
        bitmap = LoadBmpAsDib(bytes, &error);
    } else {
        MemoryCanvas canvas;
        if (DecodePicture(bytes, canvas, &error)) bitmap = CreateDib24(canvas, &error);
    }
    // Both branches leave bitmap null on failure with the reason in error, so one check serves
    // them.
    return bitmap ? bitmap : Failed(error);
}
