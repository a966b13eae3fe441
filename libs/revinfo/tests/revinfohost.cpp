// revinfohost: the About box as a program shows it.
//   revinfohost [modal|paint] [--app NAME] [--version MAJOR.MINOR] [--version-text TEXT]
//               [--build TEXT] [--years FIRST LAST] [--description TEXT] [--option N]
// modal: DoModal over the host's own window, then "result N"; paint: the box painted into the
// host's window. Each paint of the box logs "painted N".
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "RevInfo.h"

namespace {

void Say(const wchar_t* format, int value) {
    wchar_t line[128];
    _snwprintf(line, 127, format, value);
    line[127] = 0;
    wcscat(line, L"\n");
    OutputDebugStringW(line);
}

IQorRevInfo2* g_box = nullptr;
// The dialog's own procedure once it is watched; null until then, which is how WatchOwned knows
// not to hook a second window.
WNDPROC g_dialogProc = nullptr;
int g_paints = 0;
constexpr UINT kFindDialog = WM_APP + 1;

// Lets the dialog paint first and counts afterwards, so a logged number stands for a paint that
// has been handled.
LRESULT CALLBACK WatchedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(g_dialogProc, window, message, wParam, lParam);
    if (message == WM_PAINT) Say(L"painted %d", ++g_paints);
    return result;
}

// Swaps the dialog's window procedure for WatchedDialogProc; SetWindowLongPtrW returns the old
// one, which must be kept so that messages can be passed on.
BOOL CALLBACK WatchOwned(HWND candidate, LPARAM owner) {
    if (g_dialogProc || GetWindow(candidate, GW_OWNER) != reinterpret_cast<HWND>(owner)) return TRUE;
    g_dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(candidate, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedDialogProc)));
    // The first paint may have gone by before the swap, so another is asked for.
    InvalidateRect(candidate, nullptr, TRUE);
    return FALSE;
}

bool g_paintMode = false;

LRESULT CALLBACK HostProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_ENABLE:
            // A modal dialog disables its owner just before it is made: watch it once it is.
            if (!wParam) PostMessageW(window, kFindDialog, 0, 0);
            return 0;
        case kFindDialog:
            EnumWindows(&WatchOwned, reinterpret_cast<LPARAM>(window));
            return 0;
        // BeginPaint clears the update region; without it WM_PAINT would come again and again. The
        // count is logged after EndPaint.
        case WM_PAINT: {
            PAINTSTRUCT paint;
            HDC dc = BeginPaint(window, &paint);
            if (g_paintMode) {
                g_box->Paint(window, dc);
            } else {
                RECT client;
                GetClientRect(window, &client);
                FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            }
            EndPaint(window, &paint);
            if (g_paintMode) Say(L"painted %d", ++g_paints);
            return 0;
        }
        // Makes GetMessageW return 0, which ends the loop of paint mode.
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// With -1 as the input length the count includes the terminator: abc gives 4 and a string of 3,
// and the second call writes the final null onto the string's own. A failed conversion gives 0 and
// an empty string.
std::wstring Wide(const char* text) {
    const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(length > 0 ? length - 1 : 0, L'\0');
    if (length > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), length);
    return wide;
}

}  // namespace

int main(int argc, char** narrow) {
    HINSTANCE instance = GetModuleHandleW(nullptr);
    std::vector<std::wstring> words;
    for (int i = 0; i < argc; ++i) words.push_back(Wide(narrow[i]));
    // Filled only after words is complete, because its pointers lead into those strings and
    // growing the vector could move them.
    std::vector<const wchar_t*> argv;
    for (const std::wstring& word : words) argv.push_back(word.c_str());
    HMODULE library = LoadLibraryW(L"RevInfo.dll");
    auto get = reinterpret_cast<PFN_GetIQorRevInfo2>(GetProcAddress(library, L"GetIQorRevInfo2"));
    auto release = reinterpret_cast<PFN_ReleaseIQorRevInfo2>(GetProcAddress(library, L"ReleaseIQorRevInfo2"));
    if (!get || !release) {
        OutputDebugStringW(L"no RevInfo.dll\n");
        return 3;
    }
    g_box = get();
    std::wstring mode = L"modal";
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // An option whose value is missing falls through to the unknown-argument branch and exit
        // code 2.
        const bool more = i + 1 < argc;
        if (arg == L"modal" || arg == L"paint") {
            mode = arg;
        } else if (arg == L"--app" && more) {
            g_box->SetAppName(argv[++i]);
        } else if (arg == L"--version" && more) {
            // 3.2 stops the first wcstol at the dot and reads 2 behind it; 3 alone gives minor 0.
            wchar_t* end = nullptr;
            const long major = wcstol(argv[++i], &end, 10);
            g_box->SetVersion(major, *end == L'.' ? wcstol(end + 1, nullptr, 10) : 0);
        } else if (arg == L"--version-text" && more) {
            g_box->SetVersionText(argv[++i]);
        } else if (arg == L"--build" && more) {
            g_box->SetBuildText(argv[++i]);
        } else if (arg == L"--years" && i + 2 < argc) {
            // Both years are read ahead, then i skips them; the check on i + 2 keeps the reads
            // inside argv.
            const long first = wcstol(argv[i + 1], nullptr, 10), last = wcstol(argv[i + 2], nullptr, 10);
            g_box->SetNoticeYears(first, last);
            i += 2;
        } else if (arg == L"--description" && more) {
            g_box->SetDescription(argv[++i]);
        } else if (arg == L"--option" && more) {
            g_box->SetOption(wcstol(argv[++i], nullptr, 10));
        } else {
            OutputDebugStringW((L"unknown argument " + arg + L"\n").c_str());
            return 2;
        }
    }
    // Set before the window exists, because HostProc reads it at the first WM_PAINT.
    g_paintMode = mode == L"paint";
    WNDCLASSW type{};
    type.lpfnWndProc = HostProc;
    type.hInstance = instance;
    type.lpszClassName = L"RevInfoHost";
    RegisterClassW(&type);
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    HWND host =
        CreateWindowW(L"RevInfoHost", L"revinfohost", WS_VISIBLE, work.left, work.top, work.right - work.left,
                      work.bottom - work.top, nullptr, nullptr, instance, nullptr);
    UpdateWindow(host);
    int code = 0;
    if (g_paintMode) {
        MSG message;
        // Stops on WM_QUIT, which gives 0, and on an error, which gives -1.
        while (GetMessageW(&message, nullptr, 0, 0) > 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
    } else {
        code = static_cast<int>(g_box->DoModal(host));
        Say(L"result %d", code);
        DestroyWindow(host);
    }
    // The object's code lives in the library, so it has to be released before the library is
    // unloaded.
    release(g_box);
    FreeLibrary(library);
    return code;
}
