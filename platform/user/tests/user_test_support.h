// Test windows that record what they are sent, pumping until a message came, and the child
// process of the multi-process tests.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "handset/host/root.h"
#include "handset/testing/child_process.h"

namespace user_test {

struct Seen {
    HWND hwnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message the test windows get, in order; a test may answer some itself.
inline std::vector<Seen>& Log() {
    static std::vector<Seen> log;
    return log;
}
using Handler = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
inline Handler& OnMessage() {
    static Handler handler;
    return handler;
}

inline LRESULT CALLBACK RecordingProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    Log().push_back(Seen{hwnd, msg, wParam, lParam});
    LRESULT result = 0;
    if (OnMessage() && OnMessage()(hwnd, msg, wParam, lParam, &result)) return result;
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

constexpr const wchar_t* kTestClass = L"UserTestWindow";

inline void RegisterTestClass(UINT style = 0) {
    WNDCLASSW wc{};
    wc.style = style;
    wc.lpfnWndProc = RecordingProc;
    wc.cbWndExtra = 16;
    wc.lpszClassName = kTestClass;
    RegisterClassW(&wc);
}

inline HWND MakeWindow(DWORD style, int x, int y, int cx, int cy, HWND parent = nullptr, int id = 0,
                       const wchar_t* title = L"", DWORD exStyle = 0) {
    RegisterTestClass();
    return CreateWindowExW(exStyle, kTestClass, title, style, x, y, cx, cy, parent,
                           reinterpret_cast<HMENU>(intptr_t(id)), nullptr, nullptr);
}

// Messages of one kind that a window got, in order.
inline std::vector<Seen> Received(HWND hwnd, UINT message) {
    std::vector<Seen> out;
    for (const Seen& s : Log()) {
        if (s.hwnd == hwnd && s.message == message) out.push_back(s);
    }
    return out;
}

// Reads and dispatches this thread's messages until `done` holds; false after `limitMs` (a
// safety net: the waits are for messages, never for time).
inline bool PumpUntil(const std::function<bool()>& done, DWORD limitMs = 10000) {
    const DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (!done() && PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageW(&msg);
        }
        if (done()) return true;
        DWORD spent = GetTickCount() - start;
        if (spent >= limitMs) return false;
        MsgWaitForMultipleObjectsEx(0, nullptr, limitMs - spent, QS_ALLINPUT, MWMO_INPUTAVAILABLE);
    }
}

// Dispatches what the queue holds now, without waiting.
inline void Drain() {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
}

inline std::string ChildPath() {
    return hs::BinDir() + "/user_test_child";
}

// A child of this handset, started by the host.
inline pid_t Spawn(const std::vector<std::string>& args) {
    return hs::testing::StartChild(ChildPath(), args);
}

inline int Reap(pid_t pid) {
    return hs::testing::WaitForChild(pid);
}

}  // namespace user_test
