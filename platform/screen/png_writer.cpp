// Screenshots: a 5-6-5 picture as an 8-bit RGB PNG, written to a temporary file and renamed into
// place so that a reader never sees half a picture.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "handset/host/screen.h"

namespace hs::screen {

namespace {

struct PngError {
    std::string message;
};

// libpng does not allow an error handler to return, so this one keeps the message and jumps back
// to the setjmp in Encode.
void OnError(png_structp png, png_const_charp message) {
    static_cast<PngError*>(png_get_error_ptr(png))->message = message;
    longjmp(png_jmpbuf(png), 1);
}
// Replaces libpng's default, which prints to stderr; a warning does not fail the picture.
void OnWarning(png_structp, png_const_charp) {}

// Kept apart from WritePng so that no C++ object lives across the setjmp.
bool Encode(FILE* file, const FrameBuffer& picture, std::vector<png_byte>& row, PngError& error) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &error, OnError, OnWarning);
    if (!png) {
        error.message = "cannot start libpng";
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // A libpng error in any later call comes back here with a nonzero value. The message is
    // already in error, and closing the file is left to WritePng.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_compression_level(png, 3);  // screenshots are taken often; size matters less
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y) {
        // The stride counts pixels, so padding at the end of a wider row is skipped.
        const uint16_t* src = picture.pixels + ptrdiff_t(y) * picture.stride;
        png_byte* out = row.data();
        for (int x = 0; x < picture.width; ++x) {
            uint32_t rgb = ExpandPixel(src[x]);
            *out++ = png_byte(rgb >> 16);
            *out++ = png_byte(rgb >> 8);
            *out++ = png_byte(rgb);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

// Returns false with the reason in error, if one is given. Up to the rename, nothing at path has
// been touched.
bool WritePng(const FrameBuffer& picture, const std::string& path, std::string* error) {
    std::string ignored;
    std::string& why = error ? *error : ignored;
    if (!picture.pixels || picture.width <= 0 || picture.height <= 0 || picture.stride < picture.width) {
        why = "no picture";
        return false;
    }
    // Beside the final file, so that the rename stays within one directory.
    std::string temp = path + ".part";
    FILE* file = std::fopen(temp.c_str(), "wb");
    if (!file) {
        why = "cannot write " + temp;
        return false;
    }
    // Three bytes a pixel: a row 480 wide takes 1440.
    std::vector<png_byte> row(size_t(picture.width) * 3);
    PngError pngError;
    bool ok = Encode(file, picture, row, pngError);
    // The file is closed whether or not the encoding worked. Buffered data may fail to reach the
    // disk only now, but an earlier libpng message is kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        pngError.message = "cannot finish " + temp;
    }
    if (ok && std::rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        pngError.message = "cannot rename " + temp + " to " + path;
    }
    if (!ok) {
        std::remove(temp.c_str());
        why = pngError.message;
    }
    return ok;
}

}  // namespace hs::screen
