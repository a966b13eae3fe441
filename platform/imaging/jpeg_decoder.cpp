// JPEG through libjpeg-turbo: baseline and progressive, colour and greyscale straight to BGRA,
// CMYK and YCCK converted here (stored inverted, as Adobe's writers store them). Damage that
// libjpeg reports, a truncated file included, refuses the file; stray bytes between segments,
// which some cameras leave, are no damage.
#include <cstdio>  // jpeglib.h needs FILE

// The platform's base.h types INT32 as the platform's own basetsd.h does: libjpeg then leaves it.
#define _BASETSD_H_
#include <jerror.h>
#include <jpeglib.h>

#include <csetjmp>

#include "decoders.h"
#include "handset/errors.h"

namespace hs::imaging {

namespace {

// Enough for the coefficient buffers of a progressive picture of the largest accepted size.
constexpr long kMaxDecoderMemory = 512L << 20;
// A progressive file may carry any number of scans; beyond this it is an attack, not a picture.
constexpr int kMaxScans = 1000;

struct JpegErrors {
    jpeg_error_mgr manager;
    jpeg_progress_mgr progress;
    jmp_buf jump;
};

[[noreturn]] void OnError(j_common_ptr cinfo) {
    longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1);
}

void OnMessage(j_common_ptr cinfo, int level) {
    if (level < 0 && cinfo->err->msg_code != JWRN_EXTRANEOUS_DATA) OnError(cinfo);
}

void OnOutput(j_common_ptr) {}

void OnProgress(j_common_ptr cinfo) {
    auto* decompress = reinterpret_cast<j_decompress_ptr>(cinfo);
    if (decompress->input_scan_number > kMaxScans) OnError(cinfo);
}

void CmykToBgra(uint8_t* row, int width) {
    for (int x = 0; x < width; ++x, row += 4) {
        unsigned c = row[0], m = row[1], y = row[2], k = row[3];
        row[0] = uint8_t(y * k / 255);
        row[1] = uint8_t(m * k / 255);
        row[2] = uint8_t(c * k / 255);
        row[3] = 255;
    }
}

// Everything between setjmp and its longjmp: plain data only. False (without jumping) when the
// picture is too large or the canvas cannot be had.
bool ReadImage(j_decompress_ptr cinfo, int coverWidth, int coverHeight, Canvas& canvas, DWORD* error) {
    jpeg_read_header(cinfo, TRUE);
    if (!AcceptableSize(cinfo->image_width, cinfo->image_height)) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    bool cmyk = cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK;
    cinfo->out_color_space = cmyk ? JCS_CMYK : JCS_EXT_BGRA;
    // The smallest of the DCT's scales 1/8, 1/4 and 1/2 (those libjpeg-turbo has fast code for)
    // that still covers the size asked for. A reduced picture is reduced further by its user, so
    // its colour planes are not smoothed first.
    for (unsigned denominator = 8; coverWidth > 0 && denominator > 1; denominator /= 2) {
        cinfo->scale_num = 1;
        cinfo->scale_denom = denominator;
        jpeg_calc_output_dimensions(cinfo);
        if (cinfo->output_width >= unsigned(coverWidth) && cinfo->output_height >= unsigned(coverHeight)) {
            cinfo->do_fancy_upsampling = FALSE;
            break;
        }
        cinfo->scale_denom = 1;
    }
    jpeg_start_decompress(cinfo);
    if (cinfo->output_components != 4) {
        *error = ERROR_INVALID_DATA;
        return false;
    }
    int width = int(cinfo->output_width);
    if (!canvas.Allocate(width, int(cinfo->output_height), error)) return false;
    while (cinfo->output_scanline < cinfo->output_height) {
        int y = int(cinfo->output_scanline);
        JSAMPROW row = canvas.Row(y);
        jpeg_read_scanlines(cinfo, &row, 1);
        if (cmyk) CmykToBgra(row, width);
    }
    jpeg_finish_decompress(cinfo);
    return true;
}

}  // namespace

bool DecodeJpeg(FileBytes file, Canvas& canvas, DWORD* error) {
    return DecodeJpegCovering(file, 0, 0, canvas, error);
}

bool DecodeJpegCovering(FileBytes file, int width, int height, Canvas& canvas, DWORD* error) {
    jpeg_decompress_struct cinfo{};
    JpegErrors errors{};
    cinfo.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = OnError;
    errors.manager.emit_message = OnMessage;
    errors.manager.output_message = OnOutput;
    if (setjmp(errors.jump)) {
        jpeg_destroy_decompress(&cinfo);
        *error = ERROR_INVALID_DATA;
        return false;
    }
    jpeg_create_decompress(&cinfo);
    cinfo.mem->max_memory_to_use = kMaxDecoderMemory;
    errors.progress.progress_monitor = OnProgress;
    cinfo.progress = &errors.progress;
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    bool done = ReadImage(&cinfo, width, height, canvas, error);
    jpeg_destroy_decompress(&cinfo);
    return done;
}

}  // namespace hs::imaging
