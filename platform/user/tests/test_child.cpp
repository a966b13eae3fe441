// The other process of the window system's tests. The first argument says what to do; the exit
// code says how it went (0 = as expected).
//
//   window CLASS TITLE READY   a window that answers the test's messages (below), then a message
//                              loop; READY (a named event) is set once the window exists
//   register NAME EVENT        the id of a registered message, as EVENT's data
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "handset/host/text.h"
#include "user_test_messages.h"

namespace {
std::wstring Wide(const char* s) {
    return hs::FromUtf8(s);
}

bool Signal(const std::wstring& name, DWORD data = 0) {
    HANDLE e = OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str());
    bool ok = e && (!data || SetEventData(e, data)) && SetEvent(e);
    if (e) CloseHandle(e);
    return ok;
}

LPARAM g_lastSize = 0;
LRESULT g_activation = -1;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    switch (msg) {
        case WM_SIZE:
            g_lastSize = lParam;
            return 0;
        case WM_ACTIVATE:
            g_activation = LOWORD(wParam);
            return 0;
        case kMsgLastSize:
            return g_lastSize;
        case kMsgActivation:
            return g_activation;
        case kMsgAdd:
            return LRESULT(wParam + WPARAM(lParam));
        case kMsgCallBack: {
            // Sends to the caller's window while the caller still waits for this answer.
            LRESULT inner = SendMessageW(reinterpret_cast<HWND>(lParam), kMsgAdd, wParam, 1);
            return inner + 1;
        }
        case kMsgPostBack:
            return PostMessageW(reinterpret_cast<HWND>(lParam), kMsgPosted, wParam, GetCurrentProcessId());
        case kMsgHang:
            // Takes the message and never answers it.
            Signal(L"user.hang.taken");
            Sleep(INFINITE);
            return 0;
        case WM_COPYDATA: {
            auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
            return LRESULT(CopyDataDigest(cds->dwData, cds->lpData, cds->cbData));
        }
        case WM_DESTROY:
            PostQuitMessage(7);
            return 0;
        default:
            return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
}

int Window(const char* className, const char* title, const char* ready) {
    std::wstring cls = Wide(className), text = Wide(title);
    WNDCLASSW wc{};
    wc.lpfnWndProc = ChildProc;
    wc.lpszClassName = cls.c_str();
    if (!RegisterClassW(&wc)) return 10;
    HWND hwnd = CreateWindowExW(0, cls.c_str(), text.c_str(), WS_POPUP | WS_VISIBLE, 0, 60, 100, 100, nullptr,
                                nullptr, nullptr, nullptr);
    if (!hwnd) return 11;
    if (!Signal(Wide(ready))) return 12;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    return msg.message == WM_QUIT && msg.wParam == 7 ? 0 : 13;
}

int Register(const char* name, const char* event) {
    UINT id = RegisterWindowMessageW(Wide(name).c_str());
    return id && Signal(Wide(event), id) ? 0 : 10;
}
}  // namespace

int main(int argc, char** argv) {
    if (argc >= 5 && std::strcmp(argv[1], "window") == 0) return Window(argv[2], argv[3], argv[4]);
    if (argc >= 4 && std::strcmp(argv[1], "register") == 0) return Register(argv[2], argv[3]);
    return 2;
}
