// QorSoundSettings: the sound profile, volumes, ringtone and ring type; with "-weather" or
// "-currentweather" the shell's weather options. A new start replaces a running one.
#include <windows.h>

#include <cwchar>

#include "settings_store.h"
#include "sound_dialog.h"
#include "weather_dialog.h"

namespace {

// A later start looks for the running program by this same name, so registration and FindWindowW
// must keep sharing it.
constexpr wchar_t kClassName[] = L"QorSoundSettings";
HWND g_mainWindow = nullptr;
// Kept between messages because the shell stores the input panel's state in it on activation and
// reads it again on a setting change; its size field has to be filled first.
SHACTIVATEINFO g_activate{sizeof(SHACTIVATEINFO)};

LRESULT CALLBACK MainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            g_mainWindow = window;
            SHDoneButton(window, SHDB_SHOW);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case WM_SIZE:
            return 0;
        case WM_ACTIVATE:
            SHHandleWMActivate(window, wParam, lParam, &g_activate, 0);
            return 0;
        case WM_SETTINGCHANGE:
            SHHandleWMSettingChange(window, wParam, lParam, &g_activate);
            return 0;
        case WM_PAINT: {
            // Nothing is drawn here, but the area must be marked valid or Windows would send
            // WM_PAINT again and again.
            ValidateRect(window, nullptr);
            return 0;
        }
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// The command line's first word.
std::wstring FirstWord(const wchar_t* line) {
    while (line && *line == L' ') ++line;
    // "  -weather 1" gives "-weather"; a null or blank line gives an empty word, which selects the
    // sound page.
    std::wstring word;
    for (; line && *line && *line != L' '; ++line) word += *line;
    return word;
}

}  // namespace

int main() {
    using namespace soundsettings;
    HINSTANCE instance = GetModuleHandleW(nullptr);
    SHInitExtraControls();
    // MainProc has no case for WM_CLOSE, so DefWindowProcW destroys the old window, and the
    // WM_DESTROY that follows ends that program's message loop. Posting returns at once, hence the
    // short pause.
    if (HWND running = FindWindowW(kClassName, nullptr)) {
        PostMessageW(running, WM_CLOSE, 0, 0);
        Sleep(10);
    }
    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = MainProc;
    windowClass.hInstance = instance;
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszClassName = kClassName;
    if (!RegisterClassW(&windowClass)) return 0;
    HWND window = CreateWindowExW(0, kClassName, L"", WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                  CW_USEDEFAULT, nullptr, nullptr, instance, nullptr);
    if (!window) return 0;
    const int offset = LanguageOffset(GetUserDefaultUILanguage());
    const std::wstring argument = FirstWord(GetCommandLineW());
    if (argument == L"-currentweather" || argument == L"-weather") {
        CWeatherSettingDlg dialog(instance, window, argument == L"-currentweather" ? 1 : 0, offset);
        dialog.DoModal(window);
    } else {
        CSoundSceneDialog dialog(instance, window, offset);
        dialog.DoModal(window);
    }
    // DoModal has returned by now, so the page is closed. MainProc answers this message with
    // PostQuitMessage, which lets the loop below end.
    PostMessageW(window, WM_DESTROY, 0, 0);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    Trace(L"ended");
    return 0;
}
