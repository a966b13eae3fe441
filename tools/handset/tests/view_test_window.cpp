// The program the viewer and input tests start with `handset run`:
//
//   ViewTestWindow.exe NAME X Y W H [ignore-close]
//
// One window of class "ViewTest", title "View test NAME", at (X, Y) W x H, which paints the test
// pattern and takes the foreground. It appends what it receives to <root>/viewtest-NAME.log, one
// line each: "painted", "down X Y", "move X Y", "up X Y" (client coordinates), "keydown VK",
// "keyup VK" (hex), "char CODE" (decimal), "close". The named event "viewtest.NAME.painted" is set
// after the first paint, "viewtest.NAME.input" after each button up, key up, character and close.
// With ignore-close it stays after WM_CLOSE.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "handset/host/root.h"
#include "handset/host/text.h"
#include "view_test_pattern.h"

namespace {
FILE* g_record = nullptr;
HANDLE g_painted = nullptr;
HANDLE g_input = nullptr;
bool g_ignoreClose = false;
bool g_paintedOnce = false;
int g_width = 0, g_height = 0;

void Record(const char* format, long a = 0, long b = 0) {
    std::fprintf(g_record, format, a, b);
    std::fputc('\n', g_record);
    std::fflush(g_record);
}

void Paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hwnd, &ps);
    for (int y = 0; y < g_height; ++y) {
        for (int x = 0; x < g_width; ++x) {
            uint32_t rgb = view_test::Rgb888(view_test::PatternPixel(x, y));
            SetPixel(hdc, x, y, RGB(rgb >> 16, (rgb >> 8) & 0xFF, rgb & 0xFF));
        }
    }
    EndPaint(hwnd, &ps);
    if (!g_paintedOnce) {
        g_paintedOnce = true;
        Record("painted");
        SetEvent(g_painted);
    }
}

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const long x = short(LOWORD(lParam)), y = short(HIWORD(lParam));
    switch (msg) {
        case WM_PAINT:
            Paint(hwnd);
            return 0;
        case WM_LBUTTONDOWN:
            Record("down %ld %ld", x, y);
            return 0;
        case WM_MOUSEMOVE:
            Record((wParam & MK_LBUTTON) ? "move %ld %ld" : "hover %ld %ld", x, y);
            return 0;
        case WM_LBUTTONUP:
            Record("up %ld %ld", x, y);
            SetEvent(g_input);
            return 0;
        case WM_KEYDOWN:
            Record("keydown 0x%02lX", long(wParam));
            return 0;
        case WM_KEYUP:
            Record("keyup 0x%02lX", long(wParam));
            SetEvent(g_input);
            return 0;
        case WM_CHAR:
            Record("char %ld", long(wParam));
            SetEvent(g_input);
            return 0;
        case WM_CLOSE:
            Record("close");
            SetEvent(g_input);
            if (!g_ignoreClose) DestroyWindow(hwnd);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}
}  // namespace

int main(int argc, char** argv) {
    if (argc < 6) return 2;
    const std::string name = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]);
    g_width = std::atoi(argv[4]);
    g_height = std::atoi(argv[5]);
    g_ignoreClose = argc > 6 && std::strcmp(argv[6], "ignore-close") == 0;

    g_record = std::fopen(hs::RootPath("viewtest-" + name + ".log").c_str(), "a");
    g_painted = CreateEventW(nullptr, FALSE, FALSE, hs::FromUtf8("viewtest." + name + ".painted").c_str());
    g_input = CreateEventW(nullptr, FALSE, FALSE, hs::FromUtf8("viewtest." + name + ".input").c_str());
    if (!g_record || !g_painted || !g_input) return 3;

    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = L"ViewTest";
    if (!RegisterClassW(&wc)) return 4;
    std::wstring title = hs::FromUtf8("View test " + name);
    HWND hwnd = CreateWindowExW(0, L"ViewTest", title.c_str(), WS_POPUP | WS_VISIBLE, x, y, g_width, g_height,
                                nullptr, nullptr, nullptr, nullptr);
    if (!hwnd) return 5;
    SetForegroundWindow(hwnd);
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    std::fclose(g_record);
    return 0;
}
