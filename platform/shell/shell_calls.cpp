// The shell library's other calls: dialog and full-screen helpers, the done button, activation
// records, the extra window classes, shell execution, notifications, memory relief, key events,
// the input context and the gesture recogniser.
#include <unistd.h>

#include <string>
#include <vector>

#include "handset/aygshell.h"
#include "handset/dialogs.h"
#include "handset/files.h"
#include "handset/handles.h"
#include "handset/host/done_button.h"
#include "handset/host/input_panel.h"
#include "handset/host/modules.h"
#include "handset/host/user.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "handset/sip.h"
#include "handset/user.h"
#include "shortcut.h"

namespace {

// Carries out shell requests by turning them into window, registry, process and input-panel calls.
// Most functions stand alone, but some share state through the caller: SHHandleWMActivate records
// focus and panel state in the caller's SHACTIVATEINFO, and SHHandleWMSettingChange acts only
// while that record says the window is active. ShellExecuteEx resolves in steps, from shortcut to
// target, then from document to the program registered for it, before it starts a process.
// SHRecognizeGesture blocks its caller while it watches the pen.
constexpr DWORD kHoldMs = 500;       // how long the pen rests before a hold counts
constexpr DWORD kLongHoldMs = 1000;  // SHRG_LONGDELAY
// The records' sizes on the phone itself, which callers written for it pass.
constexpr DWORD kPlatformExecuteSize = 60;
constexpr DWORD kPlatformGestureSize = 20;

HWND TaskBar() {
    return FindWindowW(L"HHTaskBar", nullptr);
}

// A missing or hidden bar counts as height 0, so callers can subtract the result without a check
// of their own.
int MenuBarHeight(HWND hwnd) {
    HWND bar = SHFindMenuBar(hwnd);
    if (!bar || !IsWindowVisible(bar)) return 0;
    RECT r;
    GetWindowRect(bar, &r);
    return r.bottom - r.top;
}

LRESULT CALLBACK SipPrefProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

bool IsProgram(const std::wstring& file) {
    std::string host;
    return hs::modules::ResolveProgram(file, &host);
}

// The program HKEY_CLASSES_ROOT names for a document's extension: its "shell\open\command" with
// "%1" the document, split into the program and its parameters.
bool ProgramFor(const std::wstring& document, std::wstring* program, std::wstring* parameters) {
    // A dot counts only in the last path component: in "\My.Docs\readme" it stands before the last
    // backslash, so the file has no extension and no program is looked up.
    const size_t dot = document.find_last_of(L'.');
    const size_t slash = document.find_last_of(L"\\/");
    if (dot == std::wstring::npos || (slash != std::wstring::npos && dot < slash)) return false;
    auto read = [](const std::wstring& key, std::wstring* out) {
        HKEY h;
        if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, 0, &h) != ERROR_SUCCESS) return false;
        wchar_t value[520];
        DWORD size = sizeof value, type = 0;
        const LONG r = RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
        RegCloseKey(h);
        if (r != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ)) return false;
        *out = value;
        return !out->empty();
    };
    std::wstring progId, command;
    // Two lookups in a row: the extension's default value names a class, and that class's open
    // command holds the command line. An empty value fails too, which is why command[0] can be
    // read below.
    if (!read(document.substr(dot), &progId) || !read(progId + L"\\shell\\open\\command", &command))
        return false;
    // The program: a quoted path or the first word.
    size_t end;
    // With the command "\Windows\view.exe" in quotes followed by -o %1, and the document \a.txt,
    // the program is \Windows\view.exe and the parameters are -o \a.txt.
    if (command[0] == L'"') {
        end = command.find(L'"', 1);
        if (end == std::wstring::npos) return false;
        *program = command.substr(1, end - 1);
        ++end;
    } else {
        end = command.find(L' ');
        *program = command.substr(0, end);
    }
    std::wstring rest = end == std::wstring::npos ? std::wstring() : command.substr(end);
    while (!rest.empty() && rest[0] == L' ') rest.erase(0, 1);
    // The document goes in exactly where the mark stands, with whatever quotes the command has
    // around it. A command with no parameters gets the quoted document; one that has parameters
    // but no mark is left as it is.
    const size_t mark = rest.find(L"%1");
    if (mark != std::wstring::npos) {
        rest.replace(mark, 2, document);
    } else if (rest.empty()) {
        rest = L"\"" + document + L"\"";
    }
    *parameters = rest;
    return true;
}

}  // namespace

extern "C" BOOL SHInitDialog(PSHINITDLGINFO pshidi) {
    if (!pshidi || !IsWindow(pshidi->hDlg)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!(pshidi->dwMask & SHIDIM_FLAGS)) return TRUE;
    const DWORD flags = pshidi->dwFlags;
    HWND dlg = pshidi->hDlg;
    if (flags & (SHIDIF_SIZEDLGFULLSCREEN | SHIDIF_FULLSCREENNOMENUBAR | SHIDIF_SIZEDLG)) {
        RECT work;
        SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
        // The menu bar is left uncovered only if it already exists and is visible, so a dialog
        // should create its bar before this call.
        if (!(flags & SHIDIF_FULLSCREENNOMENUBAR)) work.bottom -= MenuBarHeight(dlg);
        MoveWindow(dlg, work.left, work.top, work.right - work.left, work.bottom - work.top, TRUE);
    }
    if (flags & SHIDIF_DONEBUTTON) hs::user::SetDoneButton(dlg, hs::user::DoneButton::Ok);
    return TRUE;
}

extern "C" BOOL SHFullScreen(HWND hwndRequester, DWORD dwState) {
    if (!IsWindow(hwndRequester)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    HWND bar = TaskBar();
    // Hiding comes before showing, so if both flags of a pair are set the window ends up shown.
    // SW_SHOWNA brings it back without taking activation from the requester.
    if (bar && (dwState & SHFS_HIDETASKBAR)) ShowWindow(bar, SW_HIDE);
    if (bar && (dwState & SHFS_SHOWTASKBAR)) ShowWindow(bar, SW_SHOWNA);
    HWND sipButton = FindWindowW(L"MS_SIPBUTTON", nullptr);
    if (sipButton && (dwState & SHFS_HIDESIPBUTTON)) ShowWindow(sipButton, SW_HIDE);
    if (sipButton && (dwState & SHFS_SHOWSIPBUTTON)) ShowWindow(sipButton, SW_SHOWNA);
    return TRUE;
}

extern "C" BOOL SHDoneButton(HWND hwndRequester, DWORD dwState) {
    if (!IsWindow(hwndRequester)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    using hs::user::DoneButton;
    // If several flags are set, show wins over cancel and cancel over hide; with none of them the
    // button stays as it was.
    if (dwState & SHDB_SHOW)
        hs::user::SetDoneButton(hwndRequester, DoneButton::Ok);
    else if (dwState & SHDB_SHOWCANCEL)
        hs::user::SetDoneButton(hwndRequester, DoneButton::Cancel);
    else if (dwState & SHDB_HIDE)
        hs::user::SetDoneButton(hwndRequester, DoneButton::None);
    return TRUE;
}

namespace {
// The size must be set before SipGetInfo is asked. The filled record is left to the caller, and
// SHHandleWMSettingChange takes the panel's rectangle from it.
bool SipIsUp(SIPINFO* info) {
    *info = SIPINFO{};
    info->cbSize = sizeof(SIPINFO);
    return SipGetInfo(info) && (info->fdwFlags & SIPF_ON);
}
}  // namespace

// Deactivation keeps the focus and whether the input panel was up; activation gives both back.
extern "C" BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai, DWORD) {
    if (!psai) return FALSE;
    SIPINFO sip;
    if (LOWORD(wParam) == WA_INACTIVE) {
        HWND focus = GetFocus();
        // Focus outside this window is stored as null, so a later activation does not pull focus
        // to some other window.
        psai->hwndLastFocus = focus && (focus == hwnd || IsChild(hwnd, focus)) ? focus : nullptr;
        psai->fSipUp = SipIsUp(&sip) ? 1 : 0;
        psai->fActive = 0;
    } else {
        psai->fActive = 1;
        // The control may have been destroyed while the window was inactive, hence the second
        // check.
        if (psai->hwndLastFocus && IsWindow(psai->hwndLastFocus)) SetFocus(psai->hwndLastFocus);
        // The panel is touched only if its present state differs from the remembered one, which
        // avoids a needless show or hide.
        if (bool(psai->fSipUp) != SipIsUp(&sip)) SipShowIM(psai->fSipUp ? SIPF_ON : SIPF_OFF);
    }
    return TRUE;
}

// The input panel came or went: a window that fills the work area ends where the panel begins,
// or above its menu bar again.
extern "C" BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM, SHACTIVATEINFO* psai) {
    if (!psai || !IsWindow(hwnd)) return FALSE;
    if (wParam != SPI_SETSIPINFO || !psai->fActive) return TRUE;
    SIPINFO sip;
    const bool up = SipIsUp(&sip);
    psai->fSipUp = up ? 1 : 0;
    RECT work, r;
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    GetWindowRect(hwnd, &r);
    // Only left, top and right are compared, because the bottom is the edge this function moves. A
    // window that does not match on these three is not treated as filling the work area and keeps
    // its size.
    if (r.top != work.top || r.left != work.left || r.right != work.right) return TRUE;
    // With a work area from 26 to 320, a panel whose top is at 214 gives a window 188 high; once
    // it has gone, a menu bar 26 high puts the bottom at 294.
    const int bottom = up ? sip.rcSipRect.top : work.bottom - MenuBarHeight(hwnd);
    // A bottom at or above the window's top would give no height, and an unchanged one needs no
    // move.
    if (bottom > r.top && bottom != r.bottom)
        MoveWindow(hwnd, r.left, r.top, r.right - r.left, bottom - r.top, TRUE);
    return TRUE;
}

extern "C" BOOL SHInitExtraControls(void) {
    // The registration runs once per process and later calls return its result. The class is
    // looked up first because registering an existing name fails.
    static const bool done = [] {
        WNDCLASSW wc{};
        wc.lpfnWndProc = SipPrefProc;
        wc.lpszClassName = L"SIPPREF";
        WNDCLASSW existing;
        return GetClassInfoW(nullptr, L"SIPPREF", &existing) || RegisterClassW(&wc) != 0;
    }();
    return done ? TRUE : FALSE;
}

extern "C" BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info) {
    if (!info || (info->cbSize != sizeof(SHELLEXECUTEINFO) && info->cbSize != kPlatformExecuteSize) ||
        !info->lpFile || !*info->lpFile) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // Cleared first, so the caller finds no stale handle after a failure or when it did not ask
    // for the process.
    info->hProcess = nullptr;
    std::wstring program = info->lpFile;
    std::wstring parameters = info->lpParameters ? info->lpParameters : L"";
    if (hs::shell::IsShortcutPath(program)) {
        // A shortcut opens its target with the shortcut's parameters, then the caller's.
        std::wstring target, written;
        DWORD error = 0;
        if (!hs::shell::ReadShortcut(program, &target, &written, &error)) {
            SetLastError(error == ERROR_PATH_NOT_FOUND ? ERROR_FILE_NOT_FOUND : error);
            info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(2));  // SE_ERR_FNF
            return FALSE;
        }
        program = target;
        // A shortcut holding -a, opened with -b, runs its target with -a -b. If either part is
        // empty no stray space is added.
        if (!parameters.empty()) written += written.empty() ? parameters : L" " + parameters;
        parameters = written;
    }
    // This also takes in a shortcut's target, so a shortcut may name a document. For a document,
    // the registered command's arguments replace the parameters gathered so far.
    if (!IsProgram(program)) {
        std::wstring opener, arguments;
        if (GetFileAttributesW(program.c_str()) == INVALID_FILE_ATTRIBUTES ||
            !ProgramFor(program, &opener, &arguments)) {
            SetLastError(ERROR_FILE_NOT_FOUND);
            info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(2));  // SE_ERR_FNF
            return FALSE;
        }
        program = opener;
        parameters = arguments;
    }
    // CreateProcessW may write to its command line, so it gets a writable, null-terminated copy.
    // The program is passed separately and the copy holds just the parameters.
    std::vector<wchar_t> commandLine(parameters.begin(), parameters.end());
    commandLine.push_back(0);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        nullptr, &pi)) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(2));
        return FALSE;
    }
    CloseHandle(pi.hThread);
    // With this flag the process handle passes to the caller, who must close it; otherwise it is
    // closed here. The thread handle is closed in both cases.
    if (info->fMask & SEE_MASK_NOCLOSEPROCESS) {
        info->hProcess = pi.hProcess;
    } else {
        CloseHandle(pi.hProcess);
    }
    // By the shell's convention a value above 32 means success.
    info->hInstApp = reinterpret_cast<HINSTANCE>(uintptr_t(33));
    return TRUE;
}

namespace {
// Both factors are widened before multiplying, so the product does not overflow a 32-bit long. If
// the system gives no figure the result is 0, which SHCloseApps treats as no memory available.
unsigned long long AvailableBytes() {
    const long pages = sysconf(_SC_AVPHYS_PAGES), size = sysconf(_SC_PAGESIZE);
    return pages > 0 && size > 0
               ? static_cast<unsigned long long>(pages) * static_cast<unsigned long long>(size)
               : 0;
}

BOOL CALLBACK CollectBackground(HWND hwnd, LPARAM lParam) {
    auto* list = reinterpret_cast<std::vector<HWND>*>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    // Leaves out this process's own windows, hidden ones, the foreground window and owned windows
    // such as dialogs, which belong to a window that is judged by itself.
    if (pid != GetCurrentProcessId() && IsWindowVisible(hwnd) && hwnd != GetForegroundWindow() &&
        !GetWindow(hwnd, GW_OWNER))
        list->push_back(hwnd);
    return TRUE;
}
}  // namespace

extern "C" BOOL SHCloseApps(DWORD dwMemSought) {
    if (AvailableBytes() >= dwMemSought) return TRUE;
    std::vector<HWND> background;
    EnumWindows(CollectBackground, reinterpret_cast<LPARAM>(&background));
    // EnumWindows lists from the top: the bottom ones were used longest ago.
    for (auto it = background.rbegin(); it != background.rend(); ++it) {
        DWORD_PTR ignored;
        // A window that does not answer holds up the loop for two seconds at most. Memory is
        // measured again after each one, so no more windows are asked to close than needed.
        SendMessageTimeoutW(*it, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, 2000, &ignored);
        if (AvailableBytes() >= dwMemSought) return TRUE;
    }
    return AvailableBytes() >= dwMemSought;
}

extern "C" void keybd_event(BYTE bVk, BYTE, DWORD dwFlags, DWORD_PTR) {
    hs::user::InjectKey(bVk, !(dwFlags & KEYEVENTF_KEYUP));
}

extern "C" HRESULT SHSetInputContext(HWND hwnd, DWORD dwFeature, const void* lpValue) {
    if (!IsWindow(hwnd)) return E_INVALIDARG;
    // Other features are accepted without effect, so a caller that sets them does not see an
    // error.
    if (dwFeature != SHIC_FEATURE_CLASS && dwFeature != SHIC_FEATURE_RESTOREDEFAULT) return S_OK;
    // The input panel reads the class handset-wide, to offer digits for "phone".
    const bool reset = dwFeature == SHIC_FEATURE_RESTOREDEFAULT || !lpValue;
    if (!hs::sip::SetInputClass(hwnd, reset ? L"" : static_cast<const wchar_t*>(lpValue))) return E_FAIL;
    hs::sip::FocusChanged();
    return S_OK;
}

extern "C" HRESULT SHGetInputContext(HWND hwnd, DWORD dwFeature, void* lpValue, DWORD* pcbSize) {
    if (!IsWindow(hwnd) || !pcbSize || dwFeature != SHIC_FEATURE_CLASS) return E_INVALIDARG;
    const std::wstring value = hs::sip::InputClassOf(hwnd);
    const DWORD need = DWORD((value.size() + 1) * sizeof(wchar_t));
    // The caller's size is saved before the needed one overwrites it. For "phone" the need is six
    // characters, counted in bytes with the terminator, so a caller can ask first with a null
    // buffer and then allocate.
    const DWORD have = *pcbSize;
    *pcbSize = need;
    if (!lpValue || have < need) return E_INVALIDARG;  // the size is told either way
    std::wmemcpy(static_cast<wchar_t*>(lpValue), value.c_str(), value.size() + 1);
    return S_OK;
}

extern "C" DWORD SHRecognizeGesture(SHRGINFO* shrg) {
    if (!shrg || (shrg->cbSize != sizeof(SHRGINFO) && shrg->cbSize != kPlatformGestureSize) ||
        !IsWindow(shrg->hwndClient))
        return 0;
    if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return 0;
    POINT down = shrg->ptDown;
    // The caller gives the point in client coordinates, while the queued messages carry screen
    // positions.
    ClientToScreen(shrg->hwndClient, &down);
    const int slop = GetSystemMetrics(SM_CXDOUBLECLK);
    const DWORD hold = (shrg->dwFlags & SHRG_LONGDELAY) ? kLongHoldMs : kHoldMs;
    const DWORD start = GetTickCount();
    for (;;) {
        // The pen lifted or moved away: no gesture; what it did stays queued for the window.
        MSG msg;
        // Messages are looked at without being removed, so a release or a long move still reaches
        // the window afterwards. Only moves within the slop are taken out; otherwise the same move
        // would be seen again and again.
        while (PeekMessageW(&msg, nullptr, WM_MOUSEFIRST, WM_MOUSELAST, PM_NOREMOVE)) {
            if (msg.message == WM_LBUTTONUP) return 0;
            if (msg.message != WM_MOUSEMOVE) break;
            if (msg.pt.x - down.x > slop || down.x - msg.pt.x > slop || msg.pt.y - down.y > slop ||
                down.y - msg.pt.y > slop)
                return 0;
            PeekMessageW(&msg, nullptr, WM_MOUSEMOVE, WM_MOUSEMOVE, PM_REMOVE);  // a tremble of the pen
        }
        // Catches a pen that was lifted without a release message at the head of the queue.
        if (!(GetAsyncKeyState(VK_LBUTTON) & 0x8000)) return 0;
        // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFF00 to
        // 0x00000100 it gives 512 ms.
        const DWORD spent = GetTickCount() - start;
        if (spent >= hold) return GN_CONTEXTMENU;
        // Woken by new pointer input, or when the hold time is up.
        MsgWaitForMultipleObjectsEx(0, nullptr, hold - spent, QS_MOUSE, 0);
    }
}
