// GIF through giflib: the first frame only, placed on the logical screen, its transparent colour
// and the screen outside it left transparent. Frames after the first are never read.
#include <gif_lib.h>

#include <algorithm>
#include <memory>
#include <cstring>
#include <new>
#include <vector>

#include "decoders.h"
#include "handset/errors.h"

namespace hs::imaging {

namespace {

// The file and the read position. The position never passes size; ReadFromMemory's subtraction
// depends on that.
struct GifSource {
    const uint8_t* data;
    size_t size;
    size_t at;
};

// The read callback for giflib. It copies no more than what is left and returns that count: with
// 10 bytes left, a request for 255 gets 10, and the next one 0. The short count is how giflib
// learns that the data has ended.
int ReadFromMemory(GifFileType* gif, GifByteType* out, int count) {
    auto* source = static_cast<GifSource*>(gif->UserData);
    size_t n = std::min(size_t(count < 0 ? 0 : count), source->size - source->at);
    std::memcpy(out, source->data + source->at, n);
    source->at += n;
    return int(n);
}

// Deleter for the unique_ptr in DecodeGif, so that each way out of it closes the decoder.
struct GifCloser {
    void operator()(GifFileType* gif) const {
        int ignored = 0;
        DGifCloseFile(gif, &ignored);
    }
};

// The transparent colour a graphic control extension names, or -1.
int TransparentIndex(const GifByteType* extension) {
    // Byte 0 is the block's length; the flags, two bytes of delay and the colour index follow. The
    // index is therefore at 4, and a block shorter than 4 has none.
    if (!extension || extension[0] < 4 || !(extension[1] & 0x01)) return -1;
    return extension[4];
}

// Reads an extension through its last sub-block, so that the next record type is read from the
// right place. Each graphic control extension overwrites transparent, with -1 if it names no
// colour, so the last one before the frame decides.
bool SkipExtension(GifFileType* gif, int* transparent) {
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(gif, &code, &block) == GIF_ERROR) return false;
    if (code == GRAPHICS_EXT_FUNC_CODE) *transparent = TransparentIndex(block);
    // giflib sets block to null at the terminator.
    while (block) {
        if (DGifGetExtensionNext(gif, &block) == GIF_ERROR) return false;
    }
    return true;
}

bool ReadFrame(GifFileType* gif, int transparent, Canvas& canvas, DWORD* error) {
    *error = ERROR_INVALID_DATA;
    if (DGifGetImageDesc(gif) == GIF_ERROR) return false;
    const GifImageDesc& frame = gif->Image;
    // The frame's own colour map goes before the screen's. With neither, the indexes have no
    // colours and the frame is refused.
    const ColorMapObject* map = frame.ColorMap ? frame.ColorMap : gif->SColorMap;
    if (!map || !map->Colors || !AcceptableSize(frame.Width, frame.Height) || frame.Left < 0 ||
        frame.Top < 0) {
        return false;
    }
    // A file without a logical screen size is as large as its first frame.
    int width = gif->SWidth > 0 ? gif->SWidth : frame.Left + frame.Width;
    // Each side falls back on its own: with SHeight 0, Top 5 and Height 20 the canvas gets 25
    // rows.
    int height = gif->SHeight > 0 ? gif->SHeight : frame.Top + frame.Height;
    if (!canvas.Allocate(width, height, error)) return false;
    *error = ERROR_INVALID_DATA;

    std::vector<GifPixelType> line;
    try {
        line.resize(size_t(frame.Width));
    } catch (const std::bad_alloc&) {
        *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    // Interlaced rows arrive in four passes. For a height of 10 they are 0 and 8, then 4, then 2
    // and 6, then 1, 3, 5, 7 and 9.
    static constexpr int kPassStart[] = {0, 4, 2, 1};
    static constexpr int kPassStep[] = {8, 8, 4, 2};
    int passes = frame.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        int start = frame.Interlace ? kPassStart[pass] : 0;
        int step = frame.Interlace ? kPassStep[pass] : 1;
        for (int row = start; row < frame.Height; row += step) {
            // The line is read before the cut below because giflib hands rows out in file order: a
            // row off the screen must still be consumed to reach the next one.
            if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR) return false;
            int y = frame.Top + row;
            if (y >= height) continue;  // a frame larger than the screen is cut
            uint8_t* out = canvas.Row(y);
            for (int x = 0; x < frame.Width; ++x) {
                int index = line[size_t(x)];
                // Checked before the map is indexed. One index past the map fails the whole
                // decode, though rows already written stay in the canvas.
                if (index >= map->ColorCount) return false;
                int at = frame.Left + x;
                // A skipped pixel keeps the zeros from Allocate, which is transparent.
                if (index == transparent || at >= width) continue;
                const GifColorType& color = map->Colors[index];
                uint8_t* pixel = out + size_t(at) * 4;
                pixel[0] = color.Blue;
                pixel[1] = color.Green;
                pixel[2] = color.Red;
                // At full alpha, straight and premultiplied colours are equal, so no
                // PremultiplyRow is needed.
                pixel[3] = 255;
            }
        }
    }
    return true;
}

}  // namespace

bool DecodeGif(FileBytes file, Canvas& canvas, DWORD* error) {
    *error = ERROR_INVALID_DATA;
    // Declared before gif and so destroyed after it: the decoder keeps this address for its reads.
    GifSource source{file.data(), file.size(), 0};
    int status = 0;
    std::unique_ptr<GifFileType, GifCloser> gif(DGifOpen(&source, ReadFromMemory, &status));
    if (!gif) {
        if (status == D_GIF_ERR_NOT_ENOUGH_MEM) *error = ERROR_NOT_ENOUGH_MEMORY;
        return false;
    }
    // Indexes are bytes, so -1 matches none of them.
    int transparent = -1;
    // Goes record by record: extensions may update the transparent index, and the first image ends
    // the loop with ReadFrame's answer.
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif.get(), &record) == GIF_ERROR) return false;
        switch (record) {
            case EXTENSION_RECORD_TYPE:
                if (!SkipExtension(gif.get(), &transparent)) return false;
                break;
            case IMAGE_DESC_RECORD_TYPE:
                return ReadFrame(gif.get(), transparent, canvas, error);
            default:
                return false;  // the end, or anything else, before a frame
        }
    }
}

}  // namespace hs::imaging
