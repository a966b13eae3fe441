// The image object: type detection, loading, and the playback clock over frame and back buffers.
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <windows.h>

#include <string>

#include "QorAnimation.h"
#include "last_error.h"

namespace qor_animation {

namespace {

// One sticky value shared by the decoder and the image object. Once set, it makes Parse,
// StartPlayback and ShowNextFrame return it until Load clears it.
uint16_t g_lastError = 0;
// Counts living CIAImage objects. Playback state is shared, so Load refuses to work while more
// than one exists.
int g_instances = 0;

// All that ShowNextFrame needs between calls. clock and due share one unit, extra is the number of
// pixels past the width in each buffer row, and frame is the next index to show.
struct PlaybackState {
    uint16_t* frameBuffer;
    uint16_t* backBuffer;
    uint16_t width, height;
    int extra;
    int16_t left, top, right, bottom;
    uint8_t rgb565, loop;
    uint32_t tick;
    uint16_t background;
    uint16_t loops;
    uint32_t clock, due;
    uint16_t frame;
};
PlaybackState g_playback;
bool g_playbackMade = false;

// The rectangle's right and bottom are exclusive and the pitch counts pixels, not bytes. An empty
// rectangle writes nothing.
void Fill(uint16_t* base, int pitch, CIAImage::Rect r, uint16_t colour) {
    for (int y = r.top; y < r.bottom; ++y) std::fill_n(base + y * pitch + r.left, r.right - r.left, colour);
}

// Right must not be less than left: the width is converted to an unsigned byte count, and a
// negative one would become huge.
void CopyRect(uint16_t* to, const uint16_t* from, int pitch, CIAImage::Rect r) {
    for (int y = r.top; y < r.bottom; ++y)
        std::memcpy(to + y * pitch + r.left, from + y * pitch + r.left,
                    sizeof(uint16_t) * (r.right - r.left));
}

}  // namespace

uint16_t LastError() {
    return g_lastError;
}
void SetLastError16(uint16_t error) {
    g_lastError = error;
}
void ClearLastError16() {
    g_lastError = kErrNone;
}

// Text beyond 255 characters is cut off. Going through unsigned char keeps bytes above 127 from
// being sign-extended when widened.
void TraceAnimation(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    std::wstring line = L"Qor Animation - ";
    for (const char* c = text; *c; ++c) line += wchar_t(static_cast<unsigned char>(*c));
    OutputDebugStringW((line + L"\r\n").c_str());
}

// Returns 1 for JPEG, 2 for GIF, 3 for IAIF and 0 for the rest. Only four characters of the GIF
// signature are compared, so "GIF88a" passes here and is refused by Parse.
int DetectImageType(const uint8_t* data, uint32_t length) {
    if (data == nullptr || length < 5) return 0;
    if (std::memcmp(data, "IAIF", 4) == 0) return 3;
    if (data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF) return 1;
    if (std::memcmp(data, "GIF8", 4) == 0) return 2;
    return 0;
}

CIAImage::CIAImage() {
    ++g_instances;
}
CIAImage::~CIAImage() {
    --g_instances;
}

CIAImage& AnimationImage() {
    static CIAImage image;
    return image;
}

// Picks the decoder by content and hands it the bytes, which must outlive playback as they are not
// copied. The refusals for JPEG, unknown data and a second instance are returned without being
// stored, so the caller has to check the result before going on to Parse.
uint16_t CIAImage::Load(const uint8_t* data, uint32_t length) {
    if (g_instances > 1) return kErrTooMany;
    ClearLastError16();
    switch (DetectImageType(data, length)) {
        case 1:
            TraceAnimation("JPEG data is not played");
            return kErrBadHeader;
        case 2:
        // IAIF data goes to the GIF decoder as well, whose signature check in Parse then refuses
        // it.
        case 3:
            active_ = &gif_;
            active_->Reset();
            active_->SetSource(data, length);
            return g_lastError;
        default:
            TraceAnimation("data of %u bytes is of no known image type", length);
            return kErrUnknownType;
    }
}

uint16_t CIAImage::Parse() {
    if (active_ == nullptr) return kErrUnknownType;
    active_->Parse();
    if (g_lastError != kErrNone) TraceAnimation("GIF refused with %u", g_lastError);
    return g_lastError;
}

uint16_t CIAImage::GetWidth() {
    return active_ ? active_->GetWidth() : 0;
}
uint16_t CIAImage::GetHeight() {
    return active_ ? active_->GetHeight() : 0;
}
uint16_t CIAImage::GetFrameCount() {
    return active_ ? active_->GetFrameCount() : 0;
}

// Checks the buffers and sizes and restarts the clock; the first frame is drawn by the first
// ShowNextFrame. A kErrSize refusal is stored and blocks playback until the next Load, while
// kErrArgument is just returned.
uint16_t CIAImage::StartPlayback(uint16_t* frameBuffer, uint16_t* backBuffer, int width, int height,
                                 int extra, int left, int top, int right, int bottom, bool rgb565, bool loop,
                                 uint32_t tick, uint16_t background) {
    if (g_lastError != kErrNone) return g_lastError;
    if (frameBuffer == nullptr || backBuffer == nullptr) return kErrArgument;
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide) {
        g_lastError = kErrSize;
        return g_lastError;
    }
    if (left >= right || top >= bottom) return kErrArgument;
    // The image limit matches the row limit in DrawFrame, so an image too wide is refused before
    // the first frame is due.
    if (active_ == nullptr || GetWidth() > kMaxSide || GetHeight() > kMaxSide) {
        TraceAnimation("image of %u x %u is over the limit", GetWidth(), GetHeight());
        g_lastError = kErrSize;
        return g_lastError;
    }
    g_playback = PlaybackState{frameBuffer,
                               backBuffer,
                               static_cast<uint16_t>(width),
                               static_cast<uint16_t>(height),
                               extra,
                               static_cast<int16_t>(left),
                               static_cast<int16_t>(top),
                               static_cast<int16_t>(right),
                               static_cast<int16_t>(bottom),
                               static_cast<uint8_t>(rgb565),
                               static_cast<uint8_t>(loop),
                               tick,
                               background,
                               0,
                               0,
                               0,
                               0};
    g_playbackMade = true;
    // The decoder needs the colour too, for pixel indices beyond a frame's colour table.
    gif_.SetBackground(background);
    return g_lastError;
}

// Places the part sub of a w by h image, itself stretched over t, on a W by H screen. dest
// receives the visible screen area and src the image area that fills it. Scales are whole
// percentages: an image 100 wide on a target 200 wide gives 200.
void CIAImage::MapRect(int W, int H, Rect t, int w, int h, Rect sub, Rect* dest, Rect* src) {
    w = std::max(w, 1);  // an image of empty frames must not divide by zero
    h = std::max(h, 1);
    // At least 1, because the scales are divisors further down.
    int sx = std::max((t.right - t.left) * 100 / w, 1), sy = std::max((t.bottom - t.top) * 100 / h, 1);
    auto pos = [](int v) { return std::max(v, 0); };
    Rect vis{std::max(t.left, 0), std::max(t.top, 0), std::min(W, t.right), std::min(H, t.bottom)};
    // A frame covering the whole image takes the target's own edges, so rounding in the scale
    // leaves no gap. An image 100 wide on a target from -50 to 150 shows from screen column 0,
    // which is image column 25.
    if (sub.left == 0 && sub.top == 0 && sub.right == w && sub.bottom == h) {
        *dest = vis;
        *src = Rect{std::max(0, pos((vis.left - t.left) * 100 / sx)),
                    std::max(0, pos((vis.top - t.top) * 100 / sy)),
                    std::min(w, pos((vis.right - t.left) * 100 / sx)),
                    std::min(h, pos((vis.bottom - t.top) * 100 / sy))};
        return;
    }
    Rect s{sub.left, sub.top, std::min(w, sub.right), std::min(h, sub.bottom)};
    // Same 200 percent scale with the target at 0: a frame from 10 to 60 lands on 20 to 120. The
    // inner minimum matters when the scale was raised to 1: an image 1000 wide on a target 5 wide
    // would otherwise reach 10.
    Rect d{std::max(0, t.left + sx * sub.left / 100), std::max(0, t.top + sy * sub.top / 100),
           std::min(W, t.left + std::min(t.right - t.left, sx * s.right / 100)),
           std::min(H, t.top + std::min(t.bottom - t.top, sy * s.bottom / 100))};
    *dest = d;
    *src = Rect{std::max(sub.left, pos((d.left - t.left) * 100 / sx)),
                std::max(sub.top, pos((d.top - t.top) * 100 / sy)),
                std::min(s.right, pos((d.right - t.left) * 100 / sx)),
                std::min(s.bottom, pos((d.bottom - t.top) * 100 / sy))};
}

// Meant to be called once per tick; it shows at most one frame per call. The new frame is composed
// over the back buffer, which holds what earlier frames left behind.
uint16_t CIAImage::ShowNextFrame(uint16_t* loops) {
    if (!g_playbackMade) return kErrOutside;
    if (g_lastError != kErrNone) return g_lastError;
    PlaybackState& p = g_playback;
    // Without looping, playback stands still after the first full round, and the last loop count
    // keeps being reported.
    if (!(p.loop == 0 && p.loops > 0)) {
        p.clock += p.tick;
        if (p.clock >= p.due) {
            int i = p.frame;
            Rect frame{};
            active_->GetFrameRect(i, &frame.left, &frame.top, &frame.right, &frame.bottom);
            Rect dest{}, src{};
            MapRect(p.width, p.height, Rect{p.left, p.top, p.right, p.bottom}, GetWidth(), GetHeight(), frame,
                    &dest, &src);
            // Delays are in hundredths of a second, so ten times that is milliseconds. With a tick
            // of 10 and a delay of 7, the second frame appears on the seventh call.
            p.due += active_->GetDelay(i) * 10u;
            p.frame = static_cast<uint16_t>(i + 1);
            // The index equal to the frame count gets a step of its own: its rectangle is empty
            // and its delay 0, so it draws nothing, shows the back buffer and counts the loop. The
            // count thus rises only after the last frame's delay has run out.
            if (p.frame > GetFrameCount()) {
                p.frame = 0;
                ++p.loops;
            }
            const int pitch = p.width + p.extra;
            // Each round starts from a clean background, so nothing of the previous round shows
            // through.
            if (i == 0) Fill(p.backBuffer, pitch, Rect{0, 0, p.width, p.height}, p.background);
            CopyRect(p.frameBuffer, p.backBuffer, pitch, Rect{0, 0, p.width, p.height});
            // A frame wholly outside the screen is skipped; passing its inverted rectangle to
            // DrawFrame would store an error and stop playback.
            if (dest.left < dest.right && dest.top < dest.bottom && src.left < src.right &&
                src.top < src.bottom) {
                int dw = dest.right - dest.left;
                if (active_->DrawFrame(i, p.frameBuffer + dest.top * pitch + dest.left, dw,
                                       dest.bottom - dest.top, pitch - dw, src.left, src.top, src.right,
                                       src.bottom, p.rgb565 != 0) != kErrNone)
                    return g_lastError;
                // Disposal decides what the next frame is drawn over: 0 and 1 keep this frame, 2
                // clears its area, and other values leave the back buffer as it was before this
                // frame.
                switch (active_->GetDisposal(i)) {
                    case 0:
                    case 1:
                        CopyRect(p.backBuffer, p.frameBuffer, pitch, dest);
                        break;
                    case 2:
                        Fill(p.backBuffer, pitch, dest, p.background);
                        break;
                    default:
                        break;
                }
            }
        }
    }
    if (loops != nullptr) *loops = p.loops;
    return g_lastError;
}

}  // namespace qor_animation
