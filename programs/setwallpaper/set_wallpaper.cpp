// QorSetWallpaper: makes the picture its command line names the Today screen's wallpaper, then
// ends. A second start closes the first one's window and takes its place.
#include <cwchar>

#include "handset/aygshell.h"
#include "handset/files.h"
#include "handset/gdi.h"
#include "handset/kernel.h"
#include "handset/modules.h"
#include "handset/strings.h"
#include "handset/user.h"
#include "handset/wallpaper.h"

namespace {

// Does one job through a window's message queue and ends. The main function stores the command
// line, closes an earlier window of the same class, creates its own, hides it and posts a private
// message to it. The handler sets the wallpaper and posts WM_CLOSE; the default handling destroys
// the window, and WM_DESTROY ends the loop. The path travels in a global that must be filled
// before that message is handled.
constexpr wchar_t kClassName[] = L"QorSetAsWallpaper";
constexpr UINT WM_SET_WALLPAPER = WM_USER + 1;

HINSTANCE g_instance = nullptr;
wchar_t g_imagePath[MAX_PATH] = {};
SHACTIVATEINFO g_activation;

void OnSetWallpaper(HWND window, const wchar_t* path) {
    // The path as given: quotes are part of it, and a quoted path names no file.
    if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) SHSetWallpaper(window, path, SHWP_COVER, 0);
    // Posted whether or not the file exists, so a wrong path also ends the program instead of
    // leaving a hidden window behind.
    PostMessageW(window, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK SetWallpaperWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            g_activation = SHACTIVATEINFO{};
            g_activation.cbSize = 12;  // as the platform's own record is sized
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_ACTIVATE:
            SHHandleWMActivate(window, wParam, lParam, &g_activation, 0);
            return 0;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(window, wParam, lParam, &g_activation);
            return 0;
        // Nothing is drawn, but the Begin/End pair marks the window as painted; without it
        // WM_PAINT would keep coming.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            BeginPaint(window, &paint);
            EndPaint(window, &paint);
            return 0;
        }
        case WM_SET_WALLPAPER:
            OnSetWallpaper(window, g_imagePath);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int main() {
    const wchar_t* commandLine = GetCommandLineW();
    // Refuses 260 characters or more, so the copy below cannot cut a path short: 259 and the
    // terminator just fill the buffer.
    if (!commandLine || !*commandLine || wcslen(commandLine) >= MAX_PATH) return 0;
    StringCchCopyW(g_imagePath, MAX_PATH, commandLine);
    g_instance = GetModuleHandleW(nullptr);
    SHInitExtraControls();

    // Comes before this program's own window exists, or the search could find that one.
    // SendMessageW returns once the earlier window has dealt with the close.
    if (HWND earlier = FindWindowW(kClassName, nullptr)) SendMessageW(earlier, WM_CLOSE, 0, 0);

    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = SetWallpaperWndProc;
    windowClass.hInstance = g_instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kClassName;
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(0, kClassName, nullptr, WS_VISIBLE, 0, 0, 0, 0, nullptr, nullptr,
                                  g_instance, nullptr);
    if (!window) return 0;
    ShowWindow(window, SW_HIDE);
    // Posted, not sent, so the work starts inside the loop below, where the WM_CLOSE that follows
    // is handled too.
    PostMessageW(window, WM_SET_WALLPAPER, 0, 0);

    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return int(message.wParam);
}
