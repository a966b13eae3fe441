/*
 * Shows the phone's 16-bit frames in a desktop window, enlarged by a whole factor, and turns mouse
 * and keyboard input into touches, keys and characters. Present converts a frame into picture_
 * under lock_ and queues one wake-up event; Run, on the window thread, passes events to Handle,
 * which draws the picture or injects the input. Closing the window clears open_, which ends Run
 * and makes Present return false. Open starts SDL and the destructor shuts it down, so the other
 * calls belong between the two.
 */
#include "sdl_window.h"

#include <SDL.h>
#include <SDL_syswm.h>

#include <algorithm>
#include <cstring>

#include "handset/host/text.h"
#include "handset/host/user.h"
#include "handset/user.h"

namespace handset_viewer {

namespace {

// The screenshots' widening rule, so that a person and a screenshot see the same colours.
uint32_t ExpandPixel(uint16_t p) { return 0xFF000000u | hs::screen::ExpandPixel(p); }

// The desktop keys that stand for the phone's keys; printable characters come as text input.
UINT PhoneKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_UP:
            return VK_TUP;
        case SDLK_DOWN:
            return VK_TDOWN;
        case SDLK_LEFT:
            return VK_TLEFT;
        case SDLK_RIGHT:
            return VK_TRIGHT;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_TACTION;
        case SDLK_F1:
            return VK_TSOFT1;
        case SDLK_F2:
            return VK_TSOFT2;
        case SDLK_F3:
            return VK_TTALK;
        case SDLK_F4:
            return VK_TEND;
        case SDLK_HOME:
        case SDLK_ESCAPE:
            return VK_THOME;
        // Backspace gives VK_BACK, the key that deletes text, and not VK_TBACK, which
        // phone_keys.cpp gives for the name "back".
        case SDLK_BACKSPACE:
            return VK_BACK;
        default:
            // 0 stands for no phone key, and Handle then injects nothing for it.
            return 0;
    }
}

}  // namespace

// A scale of 0 asks for the largest one that fits the desktop. On failure the result is null and
// *error says why.
std::unique_ptr<SdlWindow> SdlWindow::Open(int width, int height, int scale, const std::string& title,
                                           std::string* error) {
    // The sizes must be above zero because they divide the desktop's size below and set the size
    // of the picture buffer.
    if (width <= 0 || height <= 0 || scale < 0) {
        *error = "no screen to show";
        return nullptr;
    }
    // The click that brings the window to the front is a touch too.
    SDL_SetHint(SDL_HINT_MOUSE_FOCUS_CLICKTHROUGH, "1");
    // The window system's own framebuffer (X11: shared-memory images): an integer-scaled copy
    // needs no GL context, whose threads and start-up cost a phone's screen does not repay.
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *error = std::string("cannot open the display: ") + SDL_GetError();
        return nullptr;
    }
    if (scale == 0) {
        SDL_Rect desktop{};
        scale = 1;
        if (SDL_GetDisplayUsableBounds(0, &desktop) == 0) {
            // Whole division rounds down, so the window fits: a 240 x 320 phone on 1920 x 1040
            // usable pixels gives min(8, 3) = 3. A phone larger than the desktop still gets 1.
            scale = std::max(1, std::min(desktop.w / width, desktop.h / height));
        }
    }
    // SDL answers -1 when it has no event numbers left. No window is created then, and both
    // failures share the error path below.
    const uint32_t frameEvent = SDL_RegisterEvents(1);
    SDL_Window* window = frameEvent == uint32_t(-1)
                             ? nullptr
                             : SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                                width * scale, height * scale, SDL_WINDOW_SHOWN);
    if (!window) {
        *error = std::string("cannot open a window: ") + SDL_GetError();
        // No SdlWindow exists yet whose destructor would do this.
        SDL_Quit();
        return nullptr;
    }
    // From here on the object owns the window and the duty to shut SDL down.
    return std::unique_ptr<SdlWindow>(new SdlWindow(window, width, height, scale, frameEvent));
}

// picture_ gets its size once, here, which is why Present turns away frames of another size.
SdlWindow::SdlWindow(SDL_Window* window, int width, int height, int scale, uint32_t frameEvent)
    : window_(window),
      width_(width),
      height_(height),
      scale_(scale),
      frameEvent_(frameEvent),
      picture_(size_t(width) * size_t(height)) {}

// The window has to go before SDL itself is shut down.
SdlWindow::~SdlWindow() {
    SDL_DestroyWindow(window_);
    SDL_Quit();
}

// False means that the window was closed or that the frame does not fit; true means only that the
// picture was stored, not that it was drawn.
bool SdlWindow::Present(const hs::screen::FrameBuffer& frame) {
    if (!open_.load()) return false;
    if (frame.width != width_ || frame.height != height_ || !frame.pixels) return false;
    {
        // Draw takes the same lock, so it cannot show a half-converted picture.
        std::lock_guard<std::mutex> guard(lock_);
        for (int y = 0; y < height_; ++y) {
            // The stride counts pixels, not bytes, because it is added to a pointer to 16-bit
            // pixels.
            const uint16_t* src = frame.pixels + ptrdiff_t(y) * frame.stride;
            uint32_t* dst = picture_.data() + size_t(y) * size_t(width_);
            for (int x = 0; x < width_; ++x) dst[x] = ExpandPixel(src[x]);
        }
        hasPicture_ = true;
    }
    // One wake-up for any number of pictures that come before the window thread gets to them.
    if (!framePending_.exchange(true)) {
        // exchange returned false, so no frame event is waiting. If the push fails, the flag is
        // cleared again; otherwise later frames would take an event for queued and the window
        // would stop updating.
        SDL_Event event{};
        event.type = frameEvent_;
        if (SDL_PushEvent(&event) < 0) framePending_ = false;
    }
    return true;
}

// The caller must hold lock_ and provide room for the full scaled size, as nothing is clipped
// here. At scale 3 the source pixel (1, 0) fills columns 3 to 5 of rows 0 to 2.
void SdlWindow::ScaleInto(uint32_t* target, int pitchBytes) const {
    const size_t rowPixels = size_t(width_) * size_t(scale_);
    for (int y = 0; y < height_; ++y) {
        const uint32_t* src = picture_.data() + size_t(y) * size_t(width_);
        auto* first =
            reinterpret_cast<uint32_t*>(reinterpret_cast<char*>(target) + ptrdiff_t(y) * scale_ * pitchBytes);
        uint32_t* out = first;
        // fill_n returns the place after the last pixel written, where the next block starts.
        for (int x = 0; x < width_; ++x) out = std::fill_n(out, scale_, src[x]);
        // Each row is widened once and then copied for the other scale - 1 rows. The pitch may be
        // longer than the row, so the copies step by pitch but move only the row's own bytes.
        for (int copy = 1; copy < scale_; ++copy) {
            std::memcpy(reinterpret_cast<char*>(first) + ptrdiff_t(copy) * pitchBytes, first, rowPixels * 4);
        }
    }
}

// True only when a picture has reached the window's surface and SDL has shown it; Run waits for
// that before it calls shown.
bool SdlWindow::Draw() {
    // Asked for on each draw, because SDL makes the old surface invalid when the window's size
    // changes.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (!surface || surface->w < width_ * scale_ || surface->h < height_ * scale_) return false;
    std::lock_guard<std::mutex> guard(lock_);
    if (!hasPicture_) return false;
    if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return false;
    const uint32_t format = surface->format->format;
    // Both formats keep red, green and blue where picture_ has them, so the pixels can be written
    // straight into the surface. Other formats go through scaled_ and a conversion.
    const bool direct = format == SDL_PIXELFORMAT_RGB888 || format == SDL_PIXELFORMAT_ARGB8888;
    if (direct) {
        ScaleInto(static_cast<uint32_t*>(surface->pixels), surface->pitch);
    } else {
        const int w = width_ * scale_, h = height_ * scale_;
        // The buffer is a member so that its memory is used again for the next draw.
        scaled_.resize(size_t(w) * size_t(h));
        ScaleInto(scaled_.data(), w * 4);
        SDL_ConvertPixels(w, h, SDL_PIXELFORMAT_RGB888, scaled_.data(), w * 4, format, surface->pixels,
                          surface->pitch);
    }
    // SDL wants the surface unlocked before it is shown.
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    return SDL_UpdateWindowSurface(window_) == 0;
}

// Window pixels become phone pixels by whole division. At scale 3 and width 240, 700 gives 233,
// while 725 gives 241 and is held to 239.
void SdlWindow::Pointer(int action, int windowX, int windowY) {
    // A drag that leaves the window still ends on the screen's edge.
    int x = std::clamp(windowX / scale_, 0, width_ - 1);
    int y = std::clamp(windowY / scale_, 0, height_ - 1);
    hs::user::InjectPointer(static_cast<hs::user::PointerAction>(action), x, y);
}

// Returns true only when the event led to a finished draw; input events return false.
bool SdlWindow::Handle(const SDL_Event& event) {
    using hs::user::PointerAction;
    // This number is given out at run time, so it cannot be a case of the switch.
    if (event.type == frameEvent_) {
        // Cleared before drawing, so a frame that comes in meanwhile queues its own event. Cleared
        // afterwards, that frame's wake-up could be lost.
        framePending_ = false;
        return Draw();
    }
    switch (event.type) {
        case SDL_QUIT:
            open_ = false;
            break;
        case SDL_WINDOWEVENT:
            if (event.window.event == SDL_WINDOWEVENT_SHOWN ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                // A draw counts for Run's announcement only from this point on.
                mapped_ = true;
                return Draw();
            } else if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                open_ = false;
            }
            break;
        case SDL_MOUSEBUTTONDOWN:
            // pointerDown_ keeps touches in pairs: the phone gets one Down, then Moves, then one
            // Up, and mouse movement without the button is not passed on.
            if (event.button.button == SDL_BUTTON_LEFT && !pointerDown_) {
                pointerDown_ = true;
                Pointer(int(PointerAction::Down), event.button.x, event.button.y);
            }
            break;
        case SDL_MOUSEMOTION:
            if (pointerDown_) Pointer(int(PointerAction::Move), event.motion.x, event.motion.y);
            break;
        case SDL_MOUSEBUTTONUP:
            if (event.button.button == SDL_BUTTON_LEFT && pointerDown_) {
                pointerDown_ = false;
                Pointer(int(PointerAction::Up), event.button.x, event.button.y);
            }
            break;
        case SDL_KEYDOWN:
        case SDL_KEYUP:
            if (UINT key = PhoneKeyOf(event.key.keysym.sym)) {
                hs::user::InjectKey(key, event.type == SDL_KEYDOWN);
            }
            break;
        case SDL_TEXTINPUT:
            // SDL delivers the text as UTF-8 and possibly several characters at once; each wide
            // character is injected separately.
            for (wchar_t c : hs::FromUtf8(event.text.text)) hs::user::InjectChar(c);
            break;
        default:
            break;
    }
    return false;
}

// Blocks until the window is closed. shown may be empty and is called at most once.
void SdlWindow::Run(const std::function<void()>& shown) {
    bool announced = false;
    SDL_Event event;
    while (open_.load() && SDL_WaitEvent(&event)) {
        // A picture drawn before the window was mapped may not be on the display yet.
        if (Handle(event) && mapped_ && !announced) {
            announced = true;
            if (shown) shown();
        }
    }
    // Also covers a failed SDL_WaitEvent: without this, Present would go on taking frames that no
    // one draws.
    open_ = false;
}

unsigned long SdlWindow::X11Window() const {
    SDL_SysWMinfo info;
    // SDL checks this version to learn which layout of the structure the caller was built with, so
    // it must be filled in before the call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window_, &info)) return 0;
#if defined(SDL_VIDEO_DRIVER_X11)
    if (info.subsystem == SDL_SYSWM_X11) return static_cast<unsigned long>(info.info.x11.window);
#endif
    // 0 stands for no X11 window, as under another window system.
    return 0;
}

}  // namespace handset_viewer

#if defined(PELARA_SANITIZED)
// SDL 2.26 leaves D-Bus's global state (its input-method and screen-saver connections) for the
// process's end on purpose; those are not our leaks.
extern "C" const char* __lsan_default_suppressions() {
    // LeakSanitizer finds this function by its plain C name and reads one rule from each line of
    // the text.
    return "leak:libdbus-1.so\n";
}
#endif
