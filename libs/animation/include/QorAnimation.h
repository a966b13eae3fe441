// The image object of QorAnimation: GIF frames parsed in place and composed into a 16-bit frame
// buffer over a back buffer that carries the disposal methods. All storage is process-wide.
#pragma once

#include <cstdint>

namespace qor_animation {

// Sizes the decoder's row buffer and its two coordinate maps, so raising it grows the process-wide
// object.
constexpr int kMaxSide = 1280;
constexpr int kMaxFrames = 256;  // frames past these are skipped
// Lies above the 12-bit code range of 0 to 4095, so prev_ can hold it without matching a real
// code.
constexpr uint16_t kEmptyCode = 4098;

// Last-error values.
enum : uint16_t {
    kErrNone = 0,
    kErrOutside = 2,
    kErrArgument = 4,
    kErrSize = 5,
    kErrTruncated = 6,
    kErrTooMany = 7,
    kErrBadHeader = 11,
    kErrUnknownType = 12,
    kErrNoImage = 13,
    kErrCorruptCode = 31,
};

uint16_t LastError();
int DetectImageType(const uint8_t* data, uint32_t length);

// Callers in this library run SetSource, then Parse, and draw only when Parse gave 0. The
// benchmark also calls Reset first, because its decoder is reused between runs.
class CDecoderBase {
public:
    virtual ~CDecoderBase() = default;
    virtual void Reset() = 0;
    virtual void SetSource(const uint8_t* data, uint32_t length) = 0;
    virtual uint16_t Parse() = 0;
    virtual uint16_t DrawFrame(int index, uint16_t* dest, int dw, int dh, int extra, int sl, int st, int sr,
                               int sb, bool rgb565) = 0;
    virtual uint16_t GetWidth() = 0;
    virtual uint16_t GetHeight() = 0;
    virtual uint16_t GetFrameCount() = 0;
    virtual uint16_t GetDisposal(int index) = 0;
    virtual uint16_t GetDelay(int index) = 0;
    virtual void GetFrameRect(int index, int* left, int* top, int* right, int* bottom) = 0;
};

struct GifFrame {
    uint8_t interlaced;
    uint8_t disposal;
    int16_t transparent;
    uint16_t delay;
    int32_t left, top, right, bottom;  // wide enough for a descriptor that overflows 16 bits
    uint16_t colourCount;
    uint32_t imageData;
    uint32_t colourTable;
};

// Keeps all its tables inside the object, a little over 32,000 bytes with the frame list, so
// decoding needs no heap but an instance is too big for a small stack.
class gif_decompress_struct final : public CDecoderBase {
public:
    void Reset() override;
    void SetSource(const uint8_t* data, uint32_t length) override;
    uint16_t Parse() override;
    uint16_t DrawFrame(int index, uint16_t* dest, int dw, int dh, int extra, int sl, int st, int sr, int sb,
                       bool rgb565) override;
    uint16_t GetWidth() override { return width_; }
    uint16_t GetHeight() override { return height_; }
    uint16_t GetFrameCount() override { return frameCount_; }
    uint16_t GetDisposal(int index) override;
    uint16_t GetDelay(int index) override;
    void GetFrameRect(int index, int* left, int* top, int* right, int* bottom) override;
    // Colour for indices past the frame's colour table.
    void SetBackground(uint16_t colour) { background_ = colour; }

private:
    bool ReadByte(uint8_t* out);
    bool Read16(uint16_t* out);
    bool Skip(uint32_t n);
    bool SkipSubBlocks();
    bool ReadImageDescriptor(GifFrame* frame, int64_t control);
    bool StartFrameCodes(const GifFrame& frame);
    int ReadCode();
    bool ReadCodeRow(uint8_t* row, int n);

    uint16_t width_ = 0, height_ = 0;
    uint8_t globalBits_ = 0;
    uint16_t globalCount_ = 0;
    // Signed and 64 bits wide so that -1 can never equal a uint32_t position in the data.
    int64_t globalTable_ = -1;
    uint16_t frameCount_ = 0;
    uint16_t background_ = 0;
    GifFrame frames_[kMaxFrames] = {};

    uint8_t row_[kMaxSide] = {};
    uint16_t rowMap_[kMaxSide] = {};
    uint16_t colMap_[kMaxSide] = {};
    uint16_t palette_[256] = {};

    // Decoding state is held in members so that it lasts from one ReadCodeRow call to the next
    // within a frame.
    int minCodeSize_ = 0, clear_ = 0, end_ = 0, counter_ = 0, codeWidth_ = 0, codeLimit_ = 0;
    int prev_ = kEmptyCode, prevFirst_ = 0, sp_ = 0;
    uint32_t bits_ = 0;
    int bitCount_ = 0, blockLeft_ = 0;
    bool codesDone_ = false;
    // LZW strings are chains: each entry has one byte and the code of the string before it. Codes
    // have at most 12 bits, hence 4096 entries, and the stack that reverses a chain has one more.
    uint16_t prefix_[4096] = {};
    uint8_t suffix_[4096] = {};
    uint8_t stack_[4097] = {};

    // Points at the caller's bytes and is no copy, so they must stay alive and unchanged while
    // frames are drawn.
    const uint8_t* data_ = nullptr;
    uint32_t length_ = 0, pos_ = 0, remaining_ = 0;
};

// The order is Load, Parse, StartPlayback, then ShowNextFrame once per step; callers stop at the
// first non-zero result.
class CIAImage {
public:
    CIAImage();
    virtual ~CIAImage();
    uint16_t Load(const uint8_t* data, uint32_t length);
    uint16_t Parse();
    uint16_t GetWidth();
    uint16_t GetHeight();
    uint16_t GetFrameCount();
    // extra is the number of pixels from a row's end to the next row's start: 1024-byte rows of
    // 480 pixels give 512 - 480 = 32. The target rectangle may reach past the buffer, as the fuzz
    // target's left of -3 does.
    uint16_t StartPlayback(uint16_t* frameBuffer, uint16_t* backBuffer, int width, int height, int extra,
                           int left, int top, int right, int bottom, bool rgb565, bool loop, uint32_t tick,
                           uint16_t background);
    uint16_t ShowNextFrame(uint16_t* loops = nullptr);

    struct Rect {
        int left, top, right, bottom;
    };
    static void MapRect(int W, int H, Rect target, int w, int h, Rect sub, Rect* dest, Rect* source);

private:
    gif_decompress_struct gif_;
    CDecoderBase* active_ = nullptr;
};

// The library's one image object.
CIAImage& AnimationImage();

}  // namespace qor_animation
