// `handset view` under Xvfb: the window shows exactly the frame buffer at its scale, is redrawn
// when the screen changes, idles without CPU, and turns X's mouse and keys into the touch screen
// and the phone's keys. The pixels are read back from the X server, as a person would see them.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

#include "handset/host/screen.h"
#include "handset/testing/handset_test.h"
#include "view_test_support.h"

// Last: X's macros (None, Bool, Status ...) would break the headers above.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/extensions/Xdamage.h>
#include <X11/keysym.h>

namespace {

using tool_runner::Tool;
using view_test::TestWindow;

// An X server of its own: Xvfb picks a free display and names it on a pipe once it takes
// connections (-displayfd), so nothing guesses a number or waits for a socket.
class Xvfb {
public:
    Xvfb() {
        int ready[2];
        if (::pipe2(ready, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ready[1], 3);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        const char* argv[] = {"Xvfb",        "-displayfd", "3",   "-screen", "0",
                              "1024x768x24", "-nolisten",  "tcp", nullptr};
        if (posix_spawnp(&pid_, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ) != 0) pid_ = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(ready[1]);
        std::string number;
        while (pid_ > 0 && number.find('\n') == std::string::npos) {
            pollfd p{ready[0], POLLIN, 0};
            char c[16];
            ssize_t n = ::poll(&p, 1, 30000) == 1 ? ::read(ready[0], c, sizeof c) : -1;
            if (n <= 0) break;
            number.append(c, size_t(n));
        }
        ::close(ready[0]);
        if (number.find('\n') != std::string::npos) display_ = ":" + number.substr(0, number.find('\n'));
    }
    ~Xvfb() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    // Empty when the server could not start.
    const std::string& display() const { return display_; }

private:
    pid_t pid_ = -1;
    std::string display_;
};

// The viewer as a child, and where its window is on the X display.
struct Viewer {
    std::unique_ptr<Tool> tool;
    int scale = 0;
    Window window = 0;
};

::testing::AssertionResult StartViewer(const std::string& display, const std::vector<std::string>& args,
                                       Viewer* v) {
    v->tool = std::make_unique<Tool>(
        args, tool_runner::Environment{{"DISPLAY", display}, {"WAYLAND_DISPLAY", std::nullopt}});
    if (!v->tool->ReadUntil("\n")) {
        tool_runner::Result r = v->tool->Wait();
        return ::testing::AssertionFailure() << "the viewer showed nothing: exit " << r.exit << ", " << r.err;
    }
    int width = 0, height = 0;
    unsigned long id = 0;
    if (std::sscanf(v->tool->out().c_str(), "showing %dx%d at scale %d in X11 window 0x%lx", &width, &height,
                    &v->scale, &id) != 4) {
        return ::testing::AssertionFailure() << "unexpected first line: " << v->tool->out();
    }
    hs::screen::FrameBuffer fb = hs::screen::Screen();
    if (width != fb.width || height != fb.height) return ::testing::AssertionFailure() << v->tool->out();
    v->window = Window(id);
    return ::testing::AssertionSuccess();
}

// Where the window's top-left is on the root window.
void WindowOrigin(Display* d, Window w, int* x, int* y) {
    Window child;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), 0, 0, x, y, &child);
}

// Differences between what the display shows in the window and the frame buffer at `scale`.
size_t Mismatches(Display* d, Window w, int scale, std::string* first) {
    hs::screen::FrameBuffer fb = hs::screen::Screen();
    int x0 = 0, y0 = 0;
    WindowOrigin(d, w, &x0, &y0);
    XImage* image = XGetImage(d, DefaultRootWindow(d), x0, y0, unsigned(fb.width * scale),
                              unsigned(fb.height * scale), AllPlanes, ZPixmap);
    if (!image) {
        *first = "no image";
        return size_t(-1);
    }
    size_t wrong = 0;
    for (int y = 0; y < fb.height * scale; ++y) {
        for (int x = 0; x < fb.width * scale; ++x) {
            uint32_t want =
                view_test::Rgb888(fb.pixels[size_t(y / scale) * size_t(fb.stride) + size_t(x / scale)]);
            uint32_t got = uint32_t(XGetPixel(image, x, y)) & 0xFFFFFF;
            if (got == want) continue;
            if (!wrong++) {
                char text[96];
                std::snprintf(text, sizeof text, "(%d, %d) is %06X, not %06X", x, y, got, want);
                *first = text;
            }
        }
    }
    XDestroyImage(image);
    return wrong;
}

#define SKIP_WITHOUT_X(xvfb) \
    if ((xvfb).display().empty()) GTEST_SKIP() << "Xvfb cannot start here"

TEST(View, TheWindowShowsTheFrameBufferAndFollowsItsChangesWithoutCpuWhenIdle) {
    Xvfb xvfb;
    SKIP_WITHOUT_X(xvfb);
    TestWindow window("view", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    Viewer viewer;
    ASSERT_TRUE(StartViewer(xvfb.display(), {"view", "--scale", "1"}, &viewer));
    EXPECT_EQ(viewer.scale, 1);

    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(d, viewer.window, &attributes));
    EXPECT_EQ(attributes.width, 480);
    EXPECT_EQ(attributes.height, 640);
    std::string first;
    EXPECT_EQ(Mismatches(d, viewer.window, 1, &first), 0u) << first;

    // A change of the screen reaches the window: X reports the window's damage, and the window
    // then shows the new frame buffer.
    int damageEvents = 0, damageErrors = 0;
    ASSERT_TRUE(XDamageQueryExtension(d, &damageEvents, &damageErrors));
    Damage damage = XDamageCreate(d, viewer.window, XDamageReportNonEmpty);
    XSync(d, False);
    XDamageSubtract(d, damage, None, None);
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(0x84, 0x10, 0xF7));
    RECT box{200, 300, 260, 340};
    FillRect(screen, &box, brush);
    DeleteObject(brush);
    DeleteDC(screen);
    EXPECT_EQ(hs::screen::Screen().pixels[300 * 480 + 200],
              (0x84 >> 3) << 11 | (0x10 >> 2) << 5 | (0xF7 >> 3));

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    size_t wrong = size_t(-1);
    while (wrong != 0 && std::chrono::steady_clock::now() < deadline) {
        bool damaged = false;
        while (!damaged && XPending(d)) {
            XEvent event;
            XNextEvent(d, &event);
            damaged = event.type == damageEvents + XDamageNotify;
        }
        if (!damaged) {
            pollfd p{ConnectionNumber(d), POLLIN, 0};
            ::poll(&p, 1, 1000);
            XPending(d);  // reads what came
            continue;
        }
        XDamageSubtract(d, damage, None, None);
        wrong = Mismatches(d, viewer.window, 1, &first);
    }
    EXPECT_EQ(wrong, 0u) << first;
    // Idle once it has shown the change: the viewer waits for damage and for X; nothing ticks.
    const long before = view_test::CpuTicks(DWORD(viewer.tool->pid()));
    ASSERT_FALSE(viewer.tool->EndsWithin(300)) << "the viewer ended";
    EXPECT_LE(view_test::CpuTicks(DWORD(viewer.tool->pid())) - before, 2) << "ticks of CPU in 300 ms";

    XDamageDestroy(d, damage);
    XCloseDisplay(d);

    viewer.tool->Signal(SIGTERM);
    tool_runner::Result r = viewer.tool->Wait();
    EXPECT_EQ(r.exit, 0) << r.err;
}

TEST(View, MouseAndKeysBecomeTheTouchScreenAndThePhoneKeysAtTheLargestScaleThatFits) {
    std::string error;
    ASSERT_TRUE(hs::CreateHandset(hs::testing::TestRoot(), {240, 320}, &error)) << error;
    Xvfb xvfb;
    SKIP_WITHOUT_X(xvfb);
    TestWindow window("input", 20, 30, 64, 48);
    ASSERT_TRUE(window.Ready());
    Viewer viewer;
    ASSERT_TRUE(StartViewer(xvfb.display(), {"view"}, &viewer));
    // 1024x768 holds 240x320 twice, not three times.
    ASSERT_EQ(viewer.scale, 2);

    Display* d = XOpenDisplay(xvfb.display().c_str());
    ASSERT_NE(d, nullptr);
    std::string first;
    EXPECT_EQ(Mismatches(d, viewer.window, 2, &first), 0u) << first;

    int x0 = 0, y0 = 0;
    WindowOrigin(d, viewer.window, &x0, &y0);
    // Screen pixel (sx, sy) is the window's 2x2 block at (2 sx, 2 sy); aim inside it.
    auto moveTo = [&](int sx, int sy) {
        XTestFakeMotionEvent(d, DefaultScreen(d), x0 + 2 * sx + 1, y0 + 2 * sy + 1, CurrentTime);
    };
    moveTo(30, 35);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    EXPECT_EQ(window.InputOf(2), (std::vector<std::string>{"down 10 5", "up 10 5"}));

    moveTo(22, 32);
    XTestFakeButtonEvent(d, 1, True, CurrentTime);
    moveTo(50, 52);
    XTestFakeButtonEvent(d, 1, False, CurrentTime);
    XFlush(d);
    std::vector<std::string> expected = {"down 10 5", "up 10 5", "down 2 2", "move 30 22", "up 30 22"};
    EXPECT_EQ(window.InputOf(expected.size()), expected);

    // A window manager gives the window the keyboard; here the test does.
    XSetInputFocus(d, viewer.window, RevertToParent, CurrentTime);
    struct Key {
        KeySym sym;
        std::vector<std::string> input;
    };
    const Key keys[] = {
        {XK_Up, {"keydown 0x26", "keyup 0x26"}},
        {XK_Right, {"keydown 0x27", "keyup 0x27"}},
        {XK_F1, {"keydown 0x70", "keyup 0x70"}},
        {XK_F2, {"keydown 0x71", "keyup 0x71"}},
        {XK_F3, {"keydown 0x72", "keyup 0x72"}},
        {XK_F4, {"keydown 0x73", "keyup 0x73"}},
        {XK_Escape, {"keydown 0x5B", "keyup 0x5B"}},
        {XK_Home, {"keydown 0x5B", "keyup 0x5B"}},
        {XK_Return, {"keydown 0x0D", "char 13", "keyup 0x0D"}},
        {XK_x, {"char 120"}},
    };
    for (const Key& key : keys) {
        KeyCode code = XKeysymToKeycode(d, key.sym);
        ASSERT_NE(code, 0);
        XTestFakeKeyEvent(d, code, True, CurrentTime);
        XTestFakeKeyEvent(d, code, False, CurrentTime);
        XFlush(d);
        expected.insert(expected.end(), key.input.begin(), key.input.end());
        EXPECT_EQ(window.InputOf(expected.size()), expected) << XKeysymToString(key.sym);
    }
    XCloseDisplay(d);

    viewer.tool->Signal(SIGTERM);
    tool_runner::Result r = viewer.tool->Wait();
    EXPECT_EQ(r.exit, 0) << r.err;
}

}  // namespace
