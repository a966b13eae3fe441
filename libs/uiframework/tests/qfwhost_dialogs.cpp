// qfwhost's dialog verbs: the framework's message box and pickers over a parent window of the host's.
//   msgbox TYPE TEXT CAPTION [--param FLAGS TEXT1 TEXT2]   qorMessageBox; FLAGS bits 1 and 3 draw
//                                                         pictures of the host's on the buttons
//   msgboxex SKIN [P L]                                   qorMessageBoxEx ("-" keeps a default)
//   date STYLE YYYY-MM-DD                                 qorDatePickerEx: "result 1 YYYY-MM-DD DOW" on
//                                                         Set, "result 0" and the caller's date else
//   time STYLE HH:MM                                      qorTimePickerEx: "result 1 HH:MM" likewise
// Each takes --fullparent (the parent covers the whole screen) and --autotest (the automation hooks
// over the stand-in script engine). The answer goes to the debug log as "result N".
#include "qfwhost_dialogs.h"

#include <cstdarg>
#include <algorithm>
#include <cwchar>

#include "qfwAutoTest.h"
#include "qfwMessageBox.h"
#include "qfwPickers.h"

void HostSay(const wchar_t* format, ...) {
    wchar_t line[512];
    va_list args;
    va_start(args, format);
    _vsnwprintf(line, 510, format, args);
    va_end(args);
    line[510] = 0;
    wcscat(line, L"\n");
    OutputDebugStringW(line);
}

namespace {
constexpr auto Say = HostSay;

// The dialog's own procedure, and a count of its paints: tests take a screenshot once the dialog
// has painted (the log line "painted N") or has followed a rotation ("turned").
WNDPROC g_dialogProc = nullptr;
int g_paints = 0;

LRESULT CALLBACK WatchedDialogProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    const LRESULT result = CallWindowProcW(g_dialogProc, window, message, wParam, lParam);
    if (message == WM_PAINT) Say(L"painted %d", ++g_paints);
    // The dialog has laid itself out again for the display's new orientation.
    if (message == WM_SETTINGCHANGE && wParam == 0x3002) Say(L"turned");
    return result;
}

void WatchDialog(HWND dialog) {
    if (g_dialogProc || !dialog) return;
    g_dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(dialog, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&WatchedDialogProc)));
}

constexpr UINT kFindDialog = WM_APP + 1;

BOOL CALLBACK FindOwned(HWND candidate, LPARAM owner) {
    if (GetWindow(candidate, GW_OWNER) != reinterpret_cast<HWND>(owner)) return TRUE;
    WatchDialog(candidate);
    return FALSE;
}

bool g_quitOnClose = false;

// The host's own window behind the dialogs: a patterned page, so the dimmed backdrop shows.
LRESULT CALLBACK ParentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_MSGBOX_CREATED:
            WatchDialog(reinterpret_cast<HWND>(lParam));
            Say(L"msgbox created");
            return 0;
        case WM_MSGBOX_ACTIVATE:
            Say(L"msgbox activate %u", static_cast<unsigned>(LOWORD(wParam)));
            return 0;
        case WM_ENABLE:
            // A modal dialog disables its owner just before it is made: look for it once it is.
            if (!wParam) PostMessageW(window, kFindDialog, 0, 0);
            return 0;
        case kFindDialog:
            EnumWindows(&FindOwned, reinterpret_cast<LPARAM>(window));
            return 0;
        case WM_DESTROY:
            if (g_quitOnClose) PostQuitMessage(0);
            return 0;
        case WM_PAINT: {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(window, &ps);
            RECT client;
            GetClientRect(window, &client);
            const int band = std::max(8, static_cast<int>(client.bottom / 10));
            for (int y = 0, i = 0; y < client.bottom; y += band, ++i) {
                RECT row{0, y, client.right, y + band};
                HBRUSH brush = CreateSolidBrush(i % 2 ? RGB(210, 226, 244) : RGB(245, 248, 252));
                FillRect(dc, &row, brush);
                DeleteObject(brush);
            }
            SetBkMode(dc, TRANSPARENT);
            SetTextColor(dc, RGB(30, 60, 110));
            DrawTextW(dc, L"qfwhost", -1, &client, DT_CENTER | DT_TOP | DT_SINGLELINE);
            EndPaint(window, &ps);
            return 0;
        }
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

// A button picture of the host's: a filled disc in a 48 x 48 bitmap.
HBITMAP MakeIcon(COLORREF colour) {
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 48, 48);
    HGDIOBJ previous = SelectObject(memory, bitmap);
    RECT all{0, 0, 48, 48};
    HBRUSH back = CreateSolidBrush(RGB(255, 255, 255));
    FillRect(memory, &all, back);
    DeleteObject(back);
    HBRUSH fill = CreateSolidBrush(colour);
    HGDIOBJ oldBrush = SelectObject(memory, fill);
    Ellipse(memory, 4, 4, 44, 44);
    SelectObject(memory, oldBrush);
    DeleteObject(fill);
    SelectObject(memory, previous);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return bitmap;
}

const wchar_t* NameOrNull(const std::wstring& word) {
    return word == L"-" ? nullptr : word.c_str();
}

int Number(const std::wstring& word) {
    return static_cast<int>(wcstol(word.c_str(), nullptr, 0));
}
}  // namespace

HWND MakeParent(HINSTANCE instance, bool fullScreen) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = ParentProc;
    wc.hInstance = instance;
    wc.lpszClassName = L"qfwhostParent";
    RegisterClassW(&wc);
    RECT r{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (!fullScreen) SystemParametersInfoW(SPI_GETWORKAREA, 0, &r, 0);
    HWND window = CreateWindowExW(0, L"qfwhostParent", L"qfwhost", WS_POPUP | WS_VISIBLE, r.left, r.top,
                                  r.right - r.left, r.bottom - r.top, nullptr, nullptr, instance, nullptr);
    UpdateWindow(window);
    return window;
}

namespace {
// Runs the verb's dialog over the parent and logs its answer; the process's exit code.
int RunVerbDialog(HWND parent, const std::vector<std::wstring>& words) {
    const std::wstring& verb = words[0];
    if (verb == L"msgbox") {
        if (words.size() < 4) {
            Say(L"usage: qfwhost msgbox TYPE TEXT CAPTION [--param FLAGS TEXT1 TEXT2]");
            return 2;
        }
        SHMBParam param{};
        SHMBParam* given = nullptr;
        for (size_t i = 4; i + 3 < words.size(); ++i) {
            if (words[i] != L"--param") continue;
            param.cbSize = sizeof param;
            param.dwFlags = static_cast<DWORD>(Number(words[i + 1]));
            wcsncpy(param.szButton1, words[i + 2].c_str(), 16);
            wcsncpy(param.szButton2, words[i + 3].c_str(), 16);
            if (param.dwFlags & 0x2) param.hbmButton1 = MakeIcon(RGB(40, 170, 80));
            if (param.dwFlags & 0x8) param.hbmButton2 = MakeIcon(RGB(210, 60, 50));
            given = &param;
            break;
        }
        const int result = qorMessageBox(parent, words[2].c_str(), words[3].c_str(),
                                         static_cast<UINT>(Number(words[1])), given);
        Say(L"result %d", result);
        if (param.hbmButton1) DeleteObject(param.hbmButton1);
        if (param.hbmButton2) DeleteObject(param.hbmButton2);
    } else if (verb == L"date" || verb == L"time") {
        SYSTEMTIME t{};
        int a = 0, b = 0, c = 0;
        const bool date = verb == L"date";
        const bool read = words.size() >= 3 && (date ? swscanf(words[2].c_str(), L"%d-%d-%d", &a, &b, &c) == 3
                                                     : swscanf(words[2].c_str(), L"%d:%d", &a, &b) == 2);
        if (!read) {
            Say(date ? L"usage: qfwhost date STYLE YYYY-MM-DD" : L"usage: qfwhost time STYLE HH:MM");
            return 2;
        }
        // The rest of the caller's time: a date and seconds the pickers must leave alone.
        t.wYear = 2001;
        t.wMonth = 2;
        t.wDay = 3;
        t.wSecond = 7;
        t.wMilliseconds = 9;
        if (date) {
            t.wYear = static_cast<WORD>(a);
            t.wMonth = static_cast<WORD>(b);
            t.wDay = static_cast<WORD>(c);
            t.wHour = 10;
            t.wMinute = 20;
        } else {
            t.wHour = static_cast<WORD>(a);
            t.wMinute = static_cast<WORD>(b);
        }
        const int style = Number(words[1]);
        const BOOL chosen = date ? qorDatePickerEx(&t, parent, style) : qorTimePickerEx(&t, parent, style);
        if (date)
            Say(L"result %d %04u-%02u-%02u %u", chosen ? 1 : 0, t.wYear, t.wMonth, t.wDay, t.wDayOfWeek);
        else
            Say(L"result %d %02u:%02u", chosen ? 1 : 0, t.wHour, t.wMinute);
        Say(L"untouched %04u-%02u-%02u %02u:%02u:%02u.%03u", t.wYear, t.wMonth, t.wDay, t.wHour, t.wMinute,
            t.wSecond, t.wMilliseconds);
    } else {
        if (words.size() < 2) {
            Say(L"usage: qfwhost msgboxex SKIN [P L]");
            return 2;
        }
        const wchar_t* portrait = words.size() > 2 ? NameOrNull(words[2]) : nullptr;
        const wchar_t* landscape = words.size() > 3 ? NameOrNull(words[3]) : nullptr;
        const int result = qorMessageBoxEx(parent, nullptr, NameOrNull(words[1]), portrait, landscape);
        Say(L"result %d", result);
    }
    return 0;
}

// With the automation hooks up, the script opens the verb's dialog by name (any name).
HWND g_parent = nullptr;
std::vector<std::wstring> g_words;
int LaunchByName(HWND parent, const wchar_t* name) {
    Say(L"launch %ls", name ? name : L"");
    RunVerbDialog(parent ? parent : g_parent, g_words);
    return 1;
}
}  // namespace

bool RunDialogVerb(HINSTANCE instance, std::vector<std::wstring> argv, int* exitCode) {
    if (argv.empty()) return false;
    const std::wstring verb = argv[0];
    if (verb != L"msgbox" && verb != L"msgboxex" && verb != L"date" && verb != L"time") return false;
    bool fullParent = false, autotest = false;
    std::vector<std::wstring> words;
    for (const std::wstring& word : argv) {
        if (word == L"--fullparent")
            fullParent = true;
        else if (word == L"--autotest")
            autotest = true;
        else
            words.push_back(word);
    }
    HWND parent = MakeParent(instance, fullParent);
    if (!autotest) {
        *exitCode = RunVerbDialog(parent, words);
        DestroyWindow(parent);
        return true;
    }
    // The script drives the program: its dialog comes up on "qfwLaunchDialog", and the program ends
    // when its window is closed ("qfwCloseApp", or a failed command).
    g_parent = parent;
    g_words = words;
    g_quitOnClose = true;
    if (!CqAutoTest::Instance()->Init(parent, &LaunchByName)) Say(L"no script engine");
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    *exitCode = 0;
    CqAutoTest::Instance()->UnInit();
    Say(L"closed");
    return true;
}
