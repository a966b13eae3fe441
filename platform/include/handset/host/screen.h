// The handset's screen: one RGB 5-6-5 frame buffer of the handset's size in the shared region,
// and the seam behind which the viewers (headless, SDL2 window) sit.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>

#include "handset/base.h"

namespace hs::screen {

// A 5-6-5 pixel as 8-bit channels 0xRRGGBB, widened by bit replication: the one rule by which
// screenshots and viewers show the screen.
inline uint32_t ExpandPixel(uint16_t p) {
    uint32_t r = p >> 11, g = (p >> 5) & 0x3F, b = p & 0x1F;
    return ((r << 3) | (r >> 2)) << 16 | ((g << 2) | (g >> 4)) << 8 | ((b << 3) | (b >> 2));
}

struct FrameBuffer {
    uint16_t* pixels = nullptr;  // row 0 is the top row
    int width = 0;
    int height = 0;
    int stride = 0;  // in pixels
};

// The frame buffer of this handset, shared by all its processes, in the display's orientation
// now: a rotation swaps its width and height (the pixels keep their place in memory).
FrameBuffer Screen();
// The display's orientation as the display settings give it: 0 as the handset was made, else
// the quarter turns below.
constexpr uint32_t kOrientation90 = 1;
constexpr uint32_t kOrientation180 = 2;
constexpr uint32_t kOrientation270 = 4;
uint32_t Orientation();
// Turns the display (the picture is cleared); the window system's part of a rotation is the
// display module's.
void SetOrientation(uint32_t orientation);
// Drawing code reports what it changed; viewers wait for changes instead of polling.
void Damage(const RECT& rect);
// The damage counter: WaitForDamage returns when it differs from `seen` or the time-out ends.
uint32_t DamageCount();
bool WaitForDamage(uint32_t seen, DWORD timeoutMs);
// Blocks until the display's next vertical blank (60 Hz, aligned to the handset's clock).
void WaitForVerticalBlank();
// True while the display is in its vertical blank (the first 2 ms of each 1/60 s frame), as the
// display driver's vertical-blank escape answers it.
bool InVerticalBlank();

// Any 5-6-5 picture as a PNG file (8-bit RGB, channels widened by bit replication, so that
// reading it back and keeping the top bits gives the same pixels). False with a reason.
bool WritePng(const FrameBuffer& picture, const std::string& path, std::string* error);

// What shows the frame buffer: the headless PNG writer and the SDL2 window each implement one, and
// nothing above this seam knows which. Present gets the whole picture after it changed.
class FrameSink {
public:
    virtual ~FrameSink() = default;
    virtual bool Present(const FrameBuffer& frame) = 0;
};

// Writes the picture it is given to one PNG file (the screenshot verb).
class PngSink : public FrameSink {
public:
    explicit PngSink(std::string path) : path_(std::move(path)) {}
    bool Present(const FrameBuffer& frame) override { return WritePng(frame, path_, &error_); }
    const std::string& error() const { return error_; }

private:
    std::string path_;
    std::string error_;
};

// Feeds a sink from the frame buffer: presents once at the start and then after each change, at
// most once per vertical blank, waiting for damage without polling. Returns when `keepGoing`
// answers false (asked after each present and at least every `checkMs`) or Present fails.
void PumpFrames(FrameSink& sink, const std::function<bool()>& keepGoing, DWORD checkMs = 100);

}  // namespace hs::screen
