// GIF87a/GIF89a parsing in place and LZW decoding row by row into a 16-bit destination.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <iterator>

#include "QorAnimation.h"
#include "last_error.h"

namespace qor_animation {

namespace {
// kMask[w] keeps the low w bits, so kMask[3] is 7. ReadCode indexes it with codeWidth_, which the
// LZW code holds between 2 and 12.
constexpr uint32_t kMask[16] = {0, 1, 3, 7, 15, 31, 63, 127, 255, 511, 1023, 2047, 4095, 8191, 16383, 32767};
}  // namespace

// Clears what an earlier GIF left behind. Parse sets the global table fields only when the header
// announces a table, so without the -1 a stale table would serve the next file. The source, the
// cursor and background_ are not touched here.
void gif_decompress_struct::Reset() {
    width_ = height_ = 0;
    globalBits_ = 0;
    globalCount_ = 0;
    globalTable_ = -1;
    frameCount_ = 0;
    minCodeSize_ = clear_ = end_ = counter_ = codeWidth_ = codeLimit_ = 0;
    prev_ = kEmptyCode;
    sp_ = 0;
    bits_ = 0;
    bitCount_ = blockLeft_ = 0;
    codesDone_ = false;
}

// Keeps the pointer instead of copying. Frames store offsets into these bytes, so the buffer must
// stay alive and unchanged until the last DrawFrame.
void gif_decompress_struct::SetSource(const uint8_t* data, uint32_t length) {
    data_ = data;
    length_ = length;
    pos_ = 0;
    remaining_ = length;
}

// Moves one byte from remaining_ to pos_, so their sum stays the same. At the end of the data it
// records kErrTruncated and leaves the output untouched.
bool gif_decompress_struct::ReadByte(uint8_t* out) {
    if (remaining_ == 0) {
        SetLastError16(kErrTruncated);
        return false;
    }
    *out = data_[pos_++];
    --remaining_;
    return true;
}

// Low byte first: 0x2C 0x01 gives 300. After a failed read the output holds what did arrive, with
// zero for the missing part.
bool gif_decompress_struct::Read16(uint16_t* out) {
    uint8_t lo = 0, hi = 0;
    bool ok = ReadByte(&lo) && ReadByte(&hi);
    *out = static_cast<uint16_t>(lo | (hi << 8));
    return ok;
}

// Comparing with remaining_ before adding keeps pos_ from passing the end or wrapping. A skip that
// is too long parks the cursor at the end of the data.
bool gif_decompress_struct::Skip(uint32_t n) {
    if (n > remaining_) {
        pos_ += remaining_;
        remaining_ = 0;
        SetLastError16(kErrTruncated);
        return false;
    }
    pos_ += n;
    remaining_ -= n;
    return true;
}

// Walks length-prefixed blocks up to the zero length that closes them: 3 a b c 0 consumes five
// bytes.
bool gif_decompress_struct::SkipSubBlocks() {
    for (;;) {
        uint8_t size = 0;
        if (!ReadByte(&size)) return false;
        if (size == 0) return true;
        if (!Skip(size)) return false;
    }
}

// Fills in disposal, delay and transparency from the graphic control extension whose size byte
// lies at offset control, or sets defaults when control is -1. It moves the cursor there, so Parse
// has to put it back on the descriptor afterwards.
bool gif_decompress_struct::ReadImageDescriptor(GifFrame* frame, int64_t control) {
    if (control >= 0) {
        pos_ = static_cast<uint32_t>(control);
        remaining_ = length_ - pos_;
        uint8_t size = 0, packed = 0, transparent = 0;
        uint16_t delay = 0;
        if (!ReadByte(&size) || !ReadByte(&packed) || !Read16(&delay) || !ReadByte(&transparent))
            return false;
        if (size != 4) {
            SetLastError16(kErrBadHeader);
            return false;
        }
        // Disposal sits in bits 2 to 4 and the transparency flag in bit 0: 0x09 gives disposal 2
        // with a transparent index.
        frame->disposal = (packed >> 2) & 7;
        frame->delay = delay;
        // -1 matches no palette index, so DrawFrame's comparison then lets each pixel through.
        frame->transparent = (packed & 1) ? transparent : -1;
    } else {
        frame->disposal = 1;
        frame->delay = 0;
        frame->transparent = -1;
    }
    return true;
}

// Walks the blocks once and records where each frame's data lies; no pixels are decoded. The last
// error must be clear on entry, because it is sticky and is what this method returns.
uint16_t gif_decompress_struct::Parse() {
    // 13 bytes are the signature plus the logical screen descriptor, which is why the reads up to
    // the colour table go unchecked.
    if (length_ < 13 || (std::memcmp(data_, "GIF87a", 6) != 0 && std::memcmp(data_, "GIF89a", 6) != 0)) {
        SetLastError16(kErrBadHeader);
        return LastError();
    }
    Skip(6);
    uint8_t packed = 0, backgroundIndex = 0, aspect = 0;
    Read16(&width_);
    Read16(&height_);
    ReadByte(&packed);
    ReadByte(&backgroundIndex);
    ReadByte(&aspect);
    if (packed & 0x80) {
        // The low three bits store the table's bit count less one: 0x81 means 2 bits, 4 colours
        // and 12 bytes.
        globalBits_ = (packed & 7) + 1;
        globalCount_ = static_cast<uint16_t>(1u << globalBits_);
        globalTable_ = pos_;
        if (!Skip(3u * globalCount_)) return LastError();
    }
    int64_t control = -1;
    frameCount_ = 0;
    int seen = 0;
    for (;;) {
        uint8_t byte = 0;
        if (!ReadByte(&byte)) break;
        // A last byte of whatever value ends the walk without an error. Data that stops right
        // after a block makes the ReadByte above fail with kErrTruncated instead.
        if (byte == ';' || remaining_ == 0) break;
        if (byte == 0x21) {
            uint8_t label = 0;
            if (!ReadByte(&label)) break;
            // Remembers the offset of the control block's size byte for the next image. An
            // extension with another label sets it back to -1.
            control = label == 0xF9 ? int64_t{pos_} : -1;
            if (!SkipSubBlocks()) break;
        } else if (byte == 0x2C) {
            // Frames past the table are walked over but not kept.
            GifFrame scratch{};
            GifFrame* frame = frameCount_ < kMaxFrames ? &frames_[frameCount_] : &scratch;
            // The control block is read out of order, so the descriptor's offset is saved here and
            // the cursor restored after the call.
            uint32_t descriptor = pos_;
            if (!ReadImageDescriptor(frame, control)) break;
            pos_ = descriptor;
            remaining_ = length_ - pos_;
            uint16_t left = 0, top = 0, w = 0, h = 0;
            uint8_t flags = 0;
            if (!Read16(&left) || !Read16(&top) || !Read16(&w) || !Read16(&h) || !ReadByte(&flags)) break;
            frame->left = left;
            frame->top = top;
            // Right and bottom are exclusive and computed as int, since two 16-bit values can add
            // up to more than 65535.
            frame->right = left + w;
            frame->bottom = top + h;
            frame->interlaced = (flags >> 6) & 1;
            if (flags & 0x80) {
                frame->colourCount = static_cast<uint16_t>(1u << ((flags & 7) + 1));
                frame->colourTable = pos_;
                if (!Skip(3u * frame->colourCount)) break;
            } else {
                // A frame with neither a local nor a global table gets a colour count of 0, and
                // DrawFrame then paints its opaque pixels in the background colour.
                frame->colourCount = globalTable_ >= 0 ? globalCount_ : 0;
                frame->colourTable = globalTable_ >= 0 ? static_cast<uint32_t>(globalTable_) : 0;
            }
            // Points at the minimum code size byte, which StartFrameCodes reads again for each
            // draw.
            frame->imageData = pos_;
            uint8_t minCode = 0;
            if (!ReadByte(&minCode) || !SkipSubBlocks()) break;
            // Counted only after the whole image has been walked, so a frame cut short is not
            // included.
            if (frameCount_ < kMaxFrames) ++frameCount_;
            ++seen;
            // A control block serves one image.
            control = -1;
        } else {
            break;
        }
    }
    // An unknown block byte ends the walk without setting an error, so the frames found before it
    // are still played.
    if (LastError() != kErrNone) return LastError();
    if (frameCount_ == 0) {
        SetLastError16(kErrNoImage);
        return LastError();
    }
    if (seen > frameCount_) TraceAnimation("GIF has %d frames, %d are played", seen, frameCount_);
    // The union of the frame rectangles replaces the screen size from the header, and the frames
    // are then shifted so that the union starts at 0,0.
    int minLeft = frames_[0].left, minTop = frames_[0].top, maxRight = frames_[0].right,
        maxBottom = frames_[0].bottom;
    for (int i = 1; i < frameCount_; ++i) {
        minLeft = std::min(minLeft, frames_[i].left);
        minTop = std::min(minTop, frames_[i].top);
        maxRight = std::max(maxRight, frames_[i].right);
        maxBottom = std::max(maxBottom, frames_[i].bottom);
    }
    // The union can be up to 131070 wide, more than the 16-bit field holds.
    width_ = static_cast<uint16_t>(std::min(maxRight - minLeft, 0xFFFF));
    height_ = static_cast<uint16_t>(std::min(maxBottom - minTop, 0xFFFF));
    if (minLeft != 0 || minTop != 0) {
        for (int i = 0; i < frameCount_; ++i) {
            frames_[i].left -= minLeft;
            frames_[i].right -= minLeft;
            frames_[i].top -= minTop;
            frames_[i].bottom -= minTop;
        }
    }
    return LastError();
}

uint16_t gif_decompress_struct::GetDisposal(int index) {
    return index >= 0 && index < frameCount_ ? frames_[index].disposal : 0;
}

uint16_t gif_decompress_struct::GetDelay(int index) {
    return index >= 0 && index < frameCount_ ? frames_[index].delay : 0;
}

// An unknown index yields an empty rectangle at 0,0; ShowNextFrame relies on this for its step
// past the last frame.
void gif_decompress_struct::GetFrameRect(int index, int* left, int* top, int* right, int* bottom) {
    bool in = index >= 0 && index < frameCount_;
    *left = in ? frames_[index].left : 0;
    *top = in ? frames_[index].top : 0;
    *right = in ? frames_[index].right : 0;
    *bottom = in ? frames_[index].bottom : 0;
}

// Puts the LZW state back to the start of the frame's data, so each draw decodes from scratch and
// frames can be drawn in whatever order.
bool gif_decompress_struct::StartFrameCodes(const GifFrame& frame) {
    pos_ = frame.imageData;
    remaining_ = length_ > pos_ ? length_ - pos_ : 0;
    uint8_t minCode = 0;
    if (!ReadByte(&minCode)) return false;
    if (minCode == 0) minCode = globalBits_;
    // Zero is left when there is no global table to take the size from. At 11 the first codes are
    // already 12 bits wide, the widest that the 4096-entry table allows.
    if (minCode == 0 || minCode > 11) {
        TraceAnimation("GIF minimum code size %d refused", minCode);
        SetLastError16(kErrCorruptCode);
        return false;
    }
    minCodeSize_ = minCode;
    // With a minimum size of 2, clear is 4, end is 5, the first free entry is 6, and codes start 3
    // bits wide with a limit of 8.
    clear_ = 1 << minCode;
    end_ = clear_ + 1;
    counter_ = clear_ + 2;
    codeWidth_ = minCode + 1;
    codeLimit_ = 1 << codeWidth_;
    prev_ = kEmptyCode;
    sp_ = 0;
    bits_ = 0;
    bitCount_ = 0;
    blockLeft_ = 0;
    codesDone_ = false;
    std::fill(std::begin(prefix_), std::end(prefix_), kEmptyCode);
    return true;
}

// The next code, or -1 when the data sub-blocks have ended.
int gif_decompress_struct::ReadCode() {
    // Codes are packed from the low bit up and may straddle bytes and sub-blocks. Byte 0x44 at
    // width 3 gives code 4, then 0, and leaves two bits for the next one. At most 19 bits are
    // held, so bits_ cannot overflow.
    while (bitCount_ < codeWidth_) {
        if (remaining_ == 0) return -1;
        if (blockLeft_ == 0) {
            blockLeft_ = data_[pos_++];
            --remaining_;
            if (blockLeft_ == 0 || remaining_ == 0) return -1;
        }
        bits_ |= uint32_t{data_[pos_++]} << bitCount_;
        --remaining_;
        --blockLeft_;
        bitCount_ += 8;
    }
    int code = static_cast<int>(bits_ & kMask[codeWidth_]);
    bits_ >>= codeWidth_;
    bitCount_ -= codeWidth_;
    return code;
}

// Fills n indices; an early end of the data leaves the rest of the row as it was. False on a corrupt code.
bool gif_decompress_struct::ReadCodeRow(uint8_t* row, int n) {
    // A string may run past the end of a row. Its remaining pixels wait on stack_ and open the
    // next row, so sp_ and the code state must survive between calls.
    int i = 0;
    while (i < n && sp_ > 0) row[i++] = stack_[--sp_];
    while (i < n && !codesDone_) {
        int code = ReadCode();
        if (code < 0 || code == end_) {
            codesDone_ = true;
            break;
        }
        if (code == clear_) {
            counter_ = clear_ + 2;
            codeWidth_ = minCodeSize_ + 1;
            codeLimit_ = 1 << codeWidth_;
            prev_ = kEmptyCode;
            // Entries below clear_ are never written, so the refill can start there. With prev_
            // empty, the next code adds no entry.
            std::fill(prefix_ + clear_, prefix_ + 4096, kEmptyCode);
            continue;
        }
        int first = code;
        if (code < clear_) {
            row[i++] = static_cast<uint8_t>(code);
        } else {
            bool defined = prefix_[code] != kEmptyCode;
            // One undefined code is legal: the one about to be created, and only when a previous
            // string exists to build it from.
            if (!defined && (prev_ == kEmptyCode || code != counter_)) {
                SetLastError16(kErrCorruptCode);
                return false;
            }
            int link = code;
            // The extra byte is pushed first so that it comes out last. If the previous string was
            // A B, the result is A B A.
            if (!defined) {
                // The entry this code defines: the previous string and its own first byte.
                stack_[sp_++] = static_cast<uint8_t>(prevFirst_);
                link = prev_;
            }
            int steps = 0;
            while (link >= clear_) {
                // Checked before each push: a link outside the table, an empty entry or an
                // overlong walk ends as a corrupt code, which bounds both the loop and the stack.
                if (link > 4095 || prefix_[link] == kEmptyCode || ++steps > 4094) {
                    SetLastError16(kErrCorruptCode);
                    return false;
                }
                stack_[sp_++] = suffix_[link];
                link = prefix_[link];
            }
            // The literal at the root of the chain is the string's first pixel, and also the
            // suffix of the entry added below.
            first = link;
            stack_[sp_++] = static_cast<uint8_t>(first);
            while (i < n && sp_ > 0) row[i++] = stack_[--sp_];
        }
        // The new entry is the previous string plus this string's first byte. Nothing is added
        // right after a clear or once all 4096 entries are taken; the table then stays as it is
        // until the next clear.
        if (prev_ != kEmptyCode && counter_ < 4096) {
            prefix_[counter_] = static_cast<uint16_t>(prev_);
            suffix_[counter_] = static_cast<uint8_t>(first);
            ++counter_;
        }
        prevFirst_ = first;
        prev_ = code;
        // Widening follows the new entry: with 3-bit codes, filling entry 7 brings counter_ to 8
        // and the next code is read with 4 bits. Past 12 bits the width stays put.
        if (counter_ >= codeLimit_ && codeWidth_ < 12) {
            ++codeWidth_;
            codeLimit_ <<= 1;
        }
    }
    return true;
}

// Decodes the frame and draws the region sl,st to sr,sb, given in image coordinates, scaled to dw
// by dh at dest. The value extra is the number of pixels between the end of one destination row
// and the start of the next.
uint16_t gif_decompress_struct::DrawFrame(int index, uint16_t* dest, int dw, int dh, int extra, int sl,
                                          int st, int sr, int sb, bool rgb565) {
    if (index < 0 || index >= frameCount_ || dest == nullptr || sl > sr || st > sb) {
        SetLastError16(kErrArgument);
        return LastError();
    }
    const GifFrame& f = frames_[index];
    if (f.left >= f.right || f.top >= f.bottom) return LastError();
    if (sl < f.left || st < f.top || sr > f.right || sb > f.bottom) {
        SetLastError16(kErrOutside);
        return LastError();
    }
    if (sl >= sr || st >= sb || dw <= 0 || dh <= 0) return LastError();
    int fw = f.right - f.left, fh = f.bottom - f.top;
    // These lengths index row_, colMap_ and rowMap_. The frame height needs no such limit, as one
    // row is decoded at a time.
    if (fw > kMaxSide || dw > kMaxSide || dh > kMaxSide) {
        TraceAnimation("GIF frame %d: %d x %d into %d x %d is over the limit", index, fw, fh, dw, dh);
        SetLastError16(kErrSize);
        return LastError();
    }
    // Maps each destination row to a frame row by integer scaling: 19 rows drawn as 38 give 0, 0,
    // 1, 1 and so on. colMap_ does the same for columns.
    for (int i = 0; i < dh; ++i)
        rowMap_[i] = static_cast<uint16_t>((st - f.top) + (sb - st == dh ? i : i * (sb - st) / dh));
    for (int j = 0; j < dw; ++j)
        colMap_[j] = static_cast<uint16_t>((sl - f.left) + (sr - sl == dw ? j : j * (sr - sl) / dw));
    if (!StartFrameCodes(f)) return LastError();

    // Interlaced data holds rows 0, 8, 16, then 4, 12, then 2, 6, 10, then the odd ones.
    static constexpr int kStart[4] = {0, 4, 2, 1}, kStep[4] = {8, 8, 4, 2};
    const int passes = f.interlaced ? 4 : 1;
    // The frame's colours converted once; indices past its table draw the background.
    const uint8_t* table = data_ + f.colourTable;
    for (int c = 0; c < 256; ++c) {
        if (c >= f.colourCount) {
            palette_[c] = background_;
            continue;
        }
        const uint8_t* rgb = table + 3 * c;
        // The colour 200, 100, 50 becomes 0xCB26 in 565 and 0x6586 in 555.
        palette_[c] =
            rgb565 ? static_cast<uint16_t>(((rgb[0] & 0xF8) << 8) | ((rgb[1] & 0xFC) << 3) | (rgb[2] >> 3))
                   : static_cast<uint16_t>(((rgb[0] & 0xF8) << 7) | ((rgb[1] & 0xF8) << 2) | (rgb[2] >> 3));
    }
    const bool direct = sr - sl == dw;
    const uint8_t* source = row_ + (sl - f.left);
    const int pitch = dw + extra;
    for (int p = 0; p < passes; ++p) {
        int start = f.interlaced ? kStart[p] : 0, step = f.interlaced ? kStep[p] : 1;
        // rowMap_ never decreases, so di moves only forward within a pass; a later pass returns to
        // higher rows and must start over.
        int di = 0;
        for (int y = start; y < fh; y += step) {
            // Rows outside the region are decoded too, because each code depends on the ones
            // before it. On a corrupt code the rows already drawn stay in dest.
            if (!ReadCodeRow(row_, fw)) return LastError();
            if (y < st - f.top || y >= sb - f.top) continue;
            while (di < dh && rowMap_[di] < y) ++di;
            bool first = true;
            for (; di < dh && rowMap_[di] == y; ++di) {
                uint16_t* out = dest + static_cast<std::ptrdiff_t>(di) * pitch;
                if (!first) {
                    std::memcpy(out, out - pitch, sizeof(uint16_t) * static_cast<size_t>(dw));
                    continue;
                }
                first = false;
                // Unscaled opaque rows need neither the column map nor the transparency test.
                if (direct && f.transparent < 0) {
                    for (int j = 0; j < dw; ++j) out[j] = palette_[source[j]];
                } else {
                    for (int j = 0; j < dw; ++j) {
                        int c = direct ? source[j] : row_[colMap_[j]];
                        if (c != f.transparent) out[j] = palette_[c];
                    }
                }
            }
        }
    }
    return LastError();
}

}  // namespace qor_animation
