// The handset's screen in an SDL2 window: a sink for the frame buffer's pictures (the same seam
// the headless PNG writer sits behind), with the mouse as the touch screen and the keyboard as
// the phone's keys. It only reads pictures it is given and feeds the input queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handset/host/screen.h"

struct SDL_Window;
union SDL_Event;

namespace handset_viewer {

class SdlWindow : public hs::screen::FrameSink {
public:
    // Opens the display and a window for a screen of width x height at `scale` (0: the largest
    // integer scale that fits the desktop, at least 1). Null with the reason when there is no
    // display. One window per process.
    static std::unique_ptr<SdlWindow> Open(int width, int height, int scale, const std::string& title,
                                           std::string* error);
    ~SdlWindow() override;
    SdlWindow(const SdlWindow&) = delete;
    SdlWindow& operator=(const SdlWindow&) = delete;

    // From any thread: keeps the picture and asks the window's thread to show it. False once the
    // window is closed.
    bool Present(const hs::screen::FrameBuffer& frame) override;

    // The window's events, on the thread that opened it, until the window is closed or the
    // process is asked to end (SIGINT, SIGTERM). `shown` runs once, when the first picture is on
    // the display.
    void Run(const std::function<void()>& shown);
    bool IsOpen() const { return open_.load(); }

    int scale() const { return scale_; }
    // The window's X11 id; 0 under other video drivers.
    unsigned long X11Window() const;

private:
    SdlWindow(SDL_Window* window, int width, int height, int scale, uint32_t frameEvent);
    bool Handle(const SDL_Event& event);  // true when it drew the picture
    bool Draw();
    void Pointer(int action, int windowX, int windowY);
    void ScaleInto(uint32_t* target, int pitchBytes) const;

    SDL_Window* window_;
    const int width_, height_, scale_;
    const uint32_t frameEvent_;
    std::atomic<bool> open_{true};
    std::atomic<bool> framePending_{false};

    std::mutex lock_;                // guards picture_ and hasPicture_
    std::vector<uint32_t> picture_;  // the last picture, XRGB 8-8-8-8 at scale 1
    bool hasPicture_ = false;
    std::vector<uint32_t> scaled_;  // for window surfaces of another format

    bool mapped_ = false;
    bool pointerDown_ = false;
};

}  // namespace handset_viewer
