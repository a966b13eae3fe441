// PNG through libpng: every colour type and depth expanded to 8-bit BGRA, interlaced images
// through libpng's pass handling, transparency (tRNS) as alpha. Samples are taken as stored: no
// gamma correction, as the system's own PNG reader does. Any fault libpng finds, benign ones and
// bad ancillary chunks included, refuses the file.
#include <png.h>

#include <csetjmp>
#include <cstring>

#include "decoders.h"
#include "handset/errors.h"

namespace hs::imaging {

namespace {

struct PngSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

void ReadFromMemory(png_structp png, png_bytep out, size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (count > source->size - source->at) png_error(png, "truncated");
    std::memcpy(out, source->data + source->at, count);
    source->at += count;
}

[[noreturn]] void OnError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnWarning(png_structp, png_const_charp) {}

// Chunks that libpng keeps in memory beyond the image: bounded, so a huge text chunk is refused.
constexpr png_alloc_size_t kMaxChunkBytes = png_alloc_size_t(8) << 20;
constexpr png_uint_32 kMaxCachedChunks = 256;

// Everything between setjmp and its longjmp: plain data only, so that the jump skips no
// destructor. False (without jumping) when the canvas cannot be had.
bool ReadImage(png_structp png, png_infop info, Canvas& canvas, DWORD* error) {
    png_read_info(png, info);
    png_uint_32 width = png_get_image_width(png, info);
    png_uint_32 height = png_get_image_height(png, info);
    if (!AcceptableSize(width, height)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    int colorType = png_get_color_type(png, info);
    png_set_expand(png);
    png_set_scale_16(png);
    if (!(colorType & PNG_COLOR_MASK_COLOR)) png_set_gray_to_rgb(png);
    png_set_bgr(png);
    if (!(colorType & PNG_COLOR_MASK_ALPHA) && !png_get_valid(png, info, PNG_INFO_tRNS)) {
        png_set_filler(png, 0xFF, PNG_FILLER_AFTER);
    }
    int passes = png_set_interlace_handling(png);
    png_read_update_info(png, info);
    if (png_get_rowbytes(png, info) != size_t(width) * 4) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    if (!canvas.Allocate(int(width), int(height), error)) return false;
    // Later passes fill in the rows the earlier ones left: each row reads back what it holds.
    for (int pass = 0; pass < passes; ++pass) {
        for (png_uint_32 y = 0; y < height; ++y) png_read_row(png, canvas.Row(int(y)), nullptr);
    }
    png_read_end(png, nullptr);
    for (png_uint_32 y = 0; y < height; ++y) PremultiplyRow(canvas.Row(int(y)), int(width));
    return true;
}

}  // namespace

bool DecodePng(FileBytes file, Canvas& canvas, DWORD* error) {
    PngSource source{file.data(), file.size(), 0};
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnError, OnWarning);
    if (!png) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        *error = ERROR_INVALID_DATA;
        return false;
    }
    png_set_read_fn(png, &source, ReadFromMemory);
    png_set_benign_errors(png, 0);
    png_set_crc_action(png, PNG_CRC_ERROR_QUIT, PNG_CRC_ERROR_QUIT);
    png_set_user_limits(png, kMaxSide, kMaxSide);
    png_set_chunk_malloc_max(png, kMaxChunkBytes);
    png_set_chunk_cache_max(png, kMaxCachedChunks);
    bool done = ReadImage(png, info, canvas, error);
    png_destroy_read_struct(&png, &info, nullptr);
    return done;
}

}  // namespace hs::imaging
