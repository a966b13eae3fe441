// handset screenshot FILE.png | view [--scale N]: the screen headless as a PNG, or in a window.
// Both are sinks of the frame buffer's pictures; neither draws anything of its own.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "sdl_window.h"
#include "verbs.h"

namespace handset_tool {

namespace {
constexpr int kMaxScale = 16;

bool HasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value && *value) return true;
    }
    return false;
}
}  // namespace

int RunScreenshot(const Args& args) {
    if (args.size() != 1)
        return UsageError("screenshot", args.empty() ? "missing the file" : "too many arguments");
    if (args[0].empty()) return UsageError("screenshot", "missing the file");
    // The picture is renamed over the target: never over a device, a directory or a link.
    std::error_code ec;
    auto status = std::filesystem::symlink_status(args[0], ec);
    if (std::filesystem::exists(status) && !std::filesystem::is_regular_file(status))
        return Failure("screenshot", args[0] + " exists and is not a regular file");
    hs::screen::PngSink sink(args[0]);
    if (!sink.Present(hs::screen::Screen())) return Failure("screenshot", sink.error());
    return 0;
}

int RunView(const Args& args) {
    int scale = 0;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--scale" && i + 1 < args.size()) {
            if (!ParseInteger(args[++i], 1, kMaxScale, &scale)) {
                return UsageError("view", "the scale is a whole number from 1 to " +
                                              std::to_string(kMaxScale) + ", not \"" + args[i] + "\"");
            }
        } else if (args[i] == "--scale") {
            return UsageError("view", "--scale needs a number");
        } else {
            return UsageError("view", "unexpected argument \"" + args[i] + "\"");
        }
    }
    if (!HasDisplay()) {
        return Failure("view",
                       "there is no display (DISPLAY and WAYLAND_DISPLAY are not set); "
                       "handset screenshot FILE.png shows the screen without one");
    }
    hs::screen::FrameBuffer screen = hs::screen::Screen();
    std::string error;
    auto window = handset_viewer::SdlWindow::Open(screen.width, screen.height, scale,
                                                  "handset " + hs::RootDir(), &error);
    if (!window) return Failure("view", error);

    std::thread pump([&window] { hs::screen::PumpFrames(*window, [&window] { return window->IsOpen(); }); });
    window->Run([&] {
        // Scripts and tests wait for this line: the window shows the screen from now on.
        std::printf("showing %dx%d at scale %d", screen.width, screen.height, window->scale());
        if (unsigned long id = window->X11Window()) std::printf(" in X11 window 0x%lx", id);
        std::printf("\n");
        std::fflush(stdout);
    });
    pump.join();
    return 0;
}

}  // namespace handset_tool
