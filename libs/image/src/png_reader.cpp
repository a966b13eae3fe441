#include "png_reader.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>

#include "dib_section.h"
#include "premultiply.h"

namespace qorimage {

namespace {

const wchar_t kPngMutexName[] = L"MDPLPNGMUTEX";

// libpng's own safe limit for the largest chunk it allocates.
constexpr png_alloc_size_t kMaxChunkBytes = 8000000;

PngLockedHook g_lockedHook = nullptr;
void* g_lockedHookContext = nullptr;

// One PNG at a time in the whole handset. An abandoned mutex (its owner died while decoding) is
// ours all the same.
class PngDecodeLock {
public:
    PngDecodeLock() : mutex_(CreateMutexW(NULL, FALSE, kPngMutexName)) {
        if (!mutex_) return;
        DWORD wait = WaitForSingleObject(mutex_, INFINITE);
        held_ = wait == WAIT_OBJECT_0 || wait == WAIT_ABANDONED;
    }
    ~PngDecodeLock() {
        if (held_) ReleaseMutex(mutex_);
        if (mutex_) CloseHandle(mutex_);
    }
    PngDecodeLock(const PngDecodeLock&) = delete;
    PngDecodeLock& operator=(const PngDecodeLock&) = delete;
    bool held() const { return held_; }

private:
    HANDLE mutex_;
    bool held_ = false;
};

class File {
public:
    explicit File(FILE* file) : file_(file) {}
    ~File() {
        if (file_) fclose(file_);
    }
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    FILE* get() const { return file_; }

private:
    FILE* file_;
};

// What a decode owns. It lives in the caller's frame, outside the one that libpng leaves by
// longjmp, so that its destructor frees everything however the decode ended.
struct PngDecode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    HBITMAP bitmap = NULL;

    PngDecode() = default;
    PngDecode(const PngDecode&) = delete;
    PngDecode& operator=(const PngDecode&) = delete;
    ~PngDecode() {
        if (png) png_destroy_read_struct(&png, info ? &info : nullptr, nullptr);
        if (bitmap) DeleteObject(bitmap);
    }
};

// The decode's bitmap: top-down 32 bits on the screen's device context.
HBITMAP CreatePngBitmap(png_uint_32 width, png_uint_32 height, uint8_t** pixels) {
    ScreenDc screen;
    return CreateDib(screen.get(), static_cast<int>(width), static_cast<int>(height), PixelLayout{},
                     RowOrder::TopDown, pixels);
}

// libpng's errors end the decode through the jump buffer; neither errors nor warnings are printed.
void OnPngError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}
void OnPngWarning(png_structp, png_const_charp) {}

// Everything that calls libpng after setjmp. No object with a destructor may live in this frame,
// and nothing set after setjmp is read once libpng has jumped back.
bool ReadInto(PngDecode& d, FILE* file, Alpha alpha) {
    d.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPngError, OnPngWarning);
    if (!d.png) return false;
    d.info = png_create_info_struct(d.png);
    if (!d.info) return false;
    if (setjmp(png_jmpbuf(d.png))) return false;

    // The reader uses no ancillary chunk, so libpng skips them all unread. A chunk's length is
    // the file's word: a 57-byte file with a text chunk "of 1 GB" would otherwise have libpng
    // allocate and clear 1 GB before it finds the file short (its size check only warns).
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, nullptr, -1);
    png_set_chunk_malloc_max(d.png, kMaxChunkBytes);
    png_init_io(d.png, file);
    png_read_info(d.png, d.info);
    png_uint_32 width = 0, height = 0;
    int depth = 0, colour = 0, interlace = 0;
    png_get_IHDR(d.png, d.info, &width, &height, &depth, &colour, &interlace, nullptr, nullptr);
    // Only 32-bit pixels of 8-bit channels; 16-bit grey with alpha has 32-bit pixels too and is
    // no BGRA.
    if (colour != PNG_COLOR_TYPE_RGB_ALPHA || depth != 8) return false;
    if (width == 0 || height == 0 || int64_t(width) * height > kMaxPixels) return false;

    png_set_bgr(d.png);
    int passes = png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    size_t stride = size_t(width) * 4;
    if (png_get_rowbytes(d.png, d.info) != stride) return false;

    uint8_t* pixels = nullptr;
    d.bitmap = CreatePngBitmap(width, height, &pixels);
    if (!d.bitmap) return false;

    // Rows are read straight into the bitmap: for the later passes of an interlaced image libpng
    // writes only that pass's pixels and keeps the others of the row.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) {
            uint8_t* row = pixels + y * stride;
            png_read_row(d.png, row, nullptr);
            if (passes == 1 && alpha == Alpha::Premultiply) PremultiplyPixels(row, width);
        }
    }
    if (passes > 1 && alpha == Alpha::Premultiply) PremultiplyPixels(pixels, size_t(width) * height);
    png_read_end(d.png, nullptr);
    return true;
}

}  // namespace

HBITMAP ReadPng(FILE* file, Alpha alpha) {
    if (!file) return NULL;
    PngDecode decode;
    if (!ReadInto(decode, file, alpha)) return NULL;
    HBITMAP bitmap = decode.bitmap;
    decode.bitmap = NULL;
    return bitmap;
}

HBITMAP DecodePngFile(LPCWSTR path, Alpha alpha) {
    if (!path) return NULL;
    PngDecodeLock lock;
    if (!lock.held()) return NULL;
    if (g_lockedHook) g_lockedHook(g_lockedHookContext);
    File file(_wfopen(path, L"rb"));
    return ReadPng(file.get(), alpha);
}

void SetPngLockedHookForTesting(PngLockedHook hook, void* context) {
    g_lockedHookContext = context;
    g_lockedHook = hook;
}

}  // namespace qorimage
