// handset tap X Y | drag X1 Y1 X2 Y2 [MS] | hold X Y [MS] | key NAME: the touch screen and the phone's keys,
// routed as the window system routes them (pointer to the capture window or the window under the point, keys
// to the foreground window).
#include <time.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "handset/devices.h"
#include "handset/handles.h"
#include "handset/host/devices.h"
#include "handset/host/screen.h"
#include "handset/host/text.h"
#include "handset/host/user.h"
#include "phone_keys.h"
#include "verbs.h"

namespace handset_tool {

namespace {
using hs::user::PointerAction;

constexpr int kDefaultDragMs = 300;
constexpr int kDefaultHoldMs = 1500;
constexpr int kMaxDragMs = 60'000;
constexpr int kMoveIntervalMs = 16;  // a finger's moves come about once a frame

struct Point {
    int x = 0;
    int y = 0;
};

// Reads args[at], args[at + 1] as a point on the screen; false after a usage error.
bool ParsePoint(const std::string& verb, const Args& args, size_t at, Point* point, int* exitCode) {
    const hs::screen::FrameBuffer screen = hs::screen::Screen();
    if (!ParseInteger(args[at], INT32_MIN, INT32_MAX, &point->x) ||
        !ParseInteger(args[at + 1], INT32_MIN, INT32_MAX, &point->y)) {
        *exitCode =
            UsageError(verb, "\"" + args[at] + " " + args[at + 1] + "\" is not a point (X Y in pixels)");
        return false;
    }
    if (point->x < 0 || point->y < 0 || point->x >= screen.width || point->y >= screen.height) {
        *exitCode =
            UsageError(verb, "(" + args[at] + ", " + args[at + 1] + ") is outside the screen (" +
                                 std::to_string(screen.width) + "x" + std::to_string(screen.height) + ")");
        return false;
    }
    return true;
}

int NoWindowAt(const std::string& verb, const Point& p) {
    return Failure(verb,
                   "no window takes the touch at (" + std::to_string(p.x) + ", " + std::to_string(p.y) + ")");
}

int64_t MonotonicNs() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return int64_t(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
}

void SleepUntil(int64_t ns) {
    timespec at{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &at, nullptr) != 0) {
    }
}
}  // namespace

int RunTap(const Args& args) {
    if (args.size() != 2) return UsageError("tap", "tap takes X and Y");
    Point p;
    int exitCode = 0;
    if (!ParsePoint("tap", args, 0, &p, &exitCode)) return exitCode;
    if (!hs::user::InjectPointer(PointerAction::Down, p.x, p.y)) return NoWindowAt("tap", p);
    hs::user::InjectPointer(PointerAction::Up, p.x, p.y);
    return 0;
}

int RunDrag(const Args& args) {
    if (args.size() != 4 && args.size() != 5)
        return UsageError("drag", "drag takes X1 Y1 X2 Y2 and maybe MS");
    Point from, to;
    int exitCode = 0;
    if (!ParsePoint("drag", args, 0, &from, &exitCode) || !ParsePoint("drag", args, 2, &to, &exitCode)) {
        return exitCode;
    }
    int ms = kDefaultDragMs;
    if (args.size() == 5 && !ParseInteger(args[4], 0, kMaxDragMs, &ms)) {
        return UsageError("drag", "the time is whole milliseconds from 0 to " + std::to_string(kMaxDragMs) +
                                      ", not \"" + args[4] + "\"");
    }
    // A person's drag on the real clock: the moves are spread over the time asked.
    const int steps = ms / kMoveIntervalMs > 0 ? ms / kMoveIntervalMs : 1;
    const int64_t start = MonotonicNs();
    if (!hs::user::InjectPointer(PointerAction::Down, from.x, from.y)) return NoWindowAt("drag", from);
    for (int i = 1; i <= steps; ++i) {
        SleepUntil(start + int64_t(ms) * 1'000'000 * i / steps);
        // Rounded to the nearest pixel of the line; the last move is the end point.
        const int x = from.x + int(std::lround(double(to.x - from.x) * i / steps));
        const int y = from.y + int(std::lround(double(to.y - from.y) * i / steps));
        // Moves that reach no window (off the window with no capture) are lost, as on the phone.
        hs::user::InjectPointer(PointerAction::Move, x, y);
    }
    hs::user::InjectPointer(PointerAction::Up, to.x, to.y);
    return 0;
}

int RunHold(const Args& args) {
    if (args.size() != 2 && args.size() != 3) return UsageError("hold", "hold takes X Y and maybe MS");
    Point p;
    int exitCode = 0;
    if (!ParsePoint("hold", args, 0, &p, &exitCode)) return exitCode;
    int ms = kDefaultHoldMs;
    if (args.size() == 3 && !ParseInteger(args[2], 0, kMaxDragMs, &ms)) {
        return UsageError("hold", "the time is whole milliseconds from 0 to " + std::to_string(kMaxDragMs) +
                                      ", not \"" + args[2] + "\"");
    }
    const int64_t start = MonotonicNs();
    if (!hs::user::InjectPointer(PointerAction::Down, p.x, p.y)) return NoWindowAt("hold", p);
    // The finger rests: nothing moves until it lets go.
    SleepUntil(start + int64_t(ms) * 1'000'000);
    hs::user::InjectPointer(PointerAction::Up, p.x, p.y);
    return 0;
}

int RunKey(const Args& args) {
    if (args.size() != 1) return UsageError("key", "key takes one key name");
    UINT virtualKey = 0;
    const std::wstring text = hs::FromUtf8(args[0]);
    bool delivered;
    if (handset_viewer::PhoneKeyByName(args[0], &virtualKey)) {
        delivered = handset_viewer::PressKey(virtualKey);
    } else if (text.size() == 1 && text[0] >= L' ' && text[0] != 0x7F && text[0] != 0xFFFD) {
        delivered = handset_viewer::TypeCharacter(text[0]);
    } else {
        return UsageError("key", "unknown key \"" + args[0] + "\" (a single character or one of " +
                                     handset_viewer::PhoneKeyNames() + ")");
    }
    if (!delivered) return Failure("key", "no window has the foreground");
    return 0;
}

// handset hwkey CODE: a hardware key pressed through the keyboard driver "KBD1:". A hook that a
// program installed for the key gets it on its events; otherwise the key goes to the foreground
// window as `handset key` sends it. Prints "hook" or "window".
int RunHwKey(const Args& args) {
    if (args.size() != 1) return UsageError("hwkey", "hwkey takes one key code");
    int code = 0;
    const std::string& text = args[0];
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || value < 1 || value > 0xFE) {
        return UsageError("hwkey", "\"" + text + "\" is not a key code (1 to 0xFE, such as 0x5C)");
    }
    code = int(value);
    HANDLE kbd = CreateFileW(L"KBD1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (kbd == INVALID_HANDLE_VALUE)
        return Failure("hwkey", "the keyboard driver KBD1: is not there (boot the handset)");
    DWORD keyCode = DWORD(code);
    DWORD outcome = 0;
    DWORD returned = 0;
    const BOOL asked = DeviceIoControl(kbd, hs::devices::kKeyPressControl, &keyCode, sizeof keyCode, &outcome,
                                       sizeof outcome, &returned, nullptr);
    const DWORD error = GetLastError();
    CloseHandle(kbd);
    if (!asked) return Failure("hwkey", "KBD1: refused the key (error " + std::to_string(error) + ")");
    switch (hs::devices::KeyPress(outcome)) {
        case hs::devices::KeyPress::Answered:
            std::printf("hook\n");
            return 0;
        case hs::devices::KeyPress::Unanswered:
            return Failure("hwkey", "the key's hook did not answer");
        case hs::devices::KeyPress::NotHooked:
            break;
    }
    if (!handset_viewer::PressKey(UINT(code))) return Failure("hwkey", "no window has the foreground");
    std::printf("window\n");
    return 0;
}

}  // namespace handset_tool
