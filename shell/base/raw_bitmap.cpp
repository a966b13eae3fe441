/*
 * Reads a raw picture file into a DIB selected into a memory DC that the object owns. Load checks
 * the header and the file's length first, then builds the new DC and bitmap in locals, and only
 * when all of that has worked calls Release and takes them over. Release undoes the selection and
 * frees both, and the destructor runs it too.
 */
#include "base/raw_bitmap.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

#include "base/drawing.h"
#include "base/trace.h"

namespace {

// Little-endian. Each byte is widened to unsigned before the shift, so a high byte of 0x80 or more
// does not overflow a signed int. The bytes 40 01 00 00 give 320.
int32_t ReadInt32(const BYTE* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}
WORD ReadWord(const BYTE* p) {
    return WORD(p[0] | p[1] << 8);
}

// Closes the file on every return path of Load.
class File {
public:
    explicit File(const wchar_t* path) : file_(path != nullptr ? _wfopen(path, L"rb") : nullptr) {}
    File(const File&) = delete;
    File& operator=(const File&) = delete;
    ~File() {
        if (file_ != nullptr) fclose(file_);
    }
    FILE* get() const { return file_; }

    // -1 when the length cannot be taken; the position is put back at the start.
    long long Length() const {
        if (fseek(file_, 0, SEEK_END) != 0) return -1;
        long length = ftell(file_);
        if (fseek(file_, 0, SEEK_SET) != 0) return -1;
        return length;
    }

private:
    FILE* file_;
};

}  // namespace

HDC RawBitmap::Load(const wchar_t* path) {
    File file(path);
    if (file.get() == nullptr) return nullptr;
    long long length = file.Length();
    BYTE header[kHeaderBytes];
    // A length of -1 fails this test as well. Afterwards the file position stands at the first
    // pixel row, where the later read goes on.
    if (length < kHeaderBytes || fread(header, 1, kHeaderBytes, file.get()) != size_t(kHeaderBytes))
        return nullptr;
    int width = ReadInt32(header);
    int height = ReadInt32(header + 4);
    WORD planes = ReadWord(header + 8);
    WORD bitsPerPixel = ReadWord(header + 10);

    // Checked before anything is allocated: the pixels go straight into a 16-bit DIB, and a
    // picture larger than the screen is never one of the shell's.
    int screenWidth = GetSystemMetrics(SM_CXSCREEN);
    int screenHeight = GetSystemMetrics(SM_CYSCREEN);
    // The longer side bounds both width and height, so a picture made for the turned screen also
    // passes.
    int limit = screenWidth > screenHeight ? screenWidth : screenHeight;
    if (planes != 1 || bitsPerPixel != 16 || width <= 0 || height <= 0 || width > limit || height > limit) {
        DebugTrace(L"QorHome RawBitmap::Load bad header %d x %d, %d planes, %d bits", width, height, planes,
                   bitsPerPixel);
        return nullptr;
    }
    int rowBytes = RowBytes(width, bitsPerPixel);
    // Three pixels take 6 bytes, padded to 8 a row; two such rows need 16 bytes after the header.
    // Bytes beyond the last row are ignored.
    long long pixelBytes = (long long)rowBytes * height;
    if (length - kHeaderBytes < pixelBytes) {
        DebugTrace(L"QorHome RawBitmap::Load truncated file, %d rows expected", height);
        return nullptr;
    }

    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return nullptr;
    void* bits = nullptr;
    // The 0 asks for top-down rows, matching the file, so one read fills the whole picture.
    HBITMAP bitmap = CreateRGBDIB(dc, width, height, &bits, 0, 16);
    // A top-down 16-bit DIB's rows are padded to 4 bytes, exactly as the file's.
    if (bitmap == nullptr || bits == nullptr ||
        fread(bits, 1, size_t(pixelBytes), file.get()) != size_t(pixelBytes)) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    // The bitmap selected before is remembered because it must go back into the DC before ours can
    // be deleted.
    HGDIOBJ previous = SelectObject(dc, bitmap);
    if (previous == nullptr) {
        DeleteObject(bitmap);
        DeleteDC(dc);
        return nullptr;
    }
    Release();  // a failed load keeps the picture held before
    width_ = width;
    height_ = height;
    planes_ = planes;
    bitsPerPixel_ = bitsPerPixel;
    dc_ = dc;
    bitmap_ = bitmap;
    previousBitmap_ = previous;
    return dc_;
}

void RawBitmap::Release() {
    if (dc_ != nullptr) {
        // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back
        // first.
        SelectObject(dc_, previousBitmap_);
        if (bitmap_ != nullptr) DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    // With everything cleared, a second Release does nothing.
    width_ = 0;
    height_ = 0;
    planes_ = 0;
    bitsPerPixel_ = 0;
    dc_ = nullptr;
    bitmap_ = nullptr;
    previousBitmap_ = nullptr;
}
