/*
 * Shows dialogs by handing a dialog number, and for some a parameter, to a separate host program.
 * Most dialogs start the host with the number on its command line; 110 and 117 first try to post
 * the request to a host that is already running. The same launcher starts the profile program and
 * asks the helper windows to close.
 */
#include "frame/dlg_exe.h"

#include "base/trace.h"
#include "frame/messages.h"

namespace {
constexpr wchar_t kHostProgram[] = L"Qor_HDlg.exe";
constexpr wchar_t kProfileProgram[] = L"Qor_HPrf.exe";
constexpr wchar_t kHostClass[] = L"Qor_Dlgwx";
constexpr wchar_t kProfileClass[] = L"HOME_PROF";
constexpr wchar_t kPeopleDialogClass[] = L"Qor_Peowx";

BOOL Start(const wchar_t* program, const wchar_t* commandLine) {
    wchar_t line[MAX_PATH] = {};
    // CreateProcessW takes a writable command line, so the constant text is copied. The line holds
    // the arguments alone, as the program is named separately.
    StringCchCopyW(line, MAX_PATH, commandLine);
    PROCESS_INFORMATION info = {};
    BOOL started =
        CreateProcessW(program, line, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &info);
    if (started) {
        // Closing the handles does not end the new process; it only gives up this side's
        // references, since nobody waits for it.
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
    }
    return started;
}

void CloseFirst(const wchar_t* windowClass) {
    if (HWND window = FindWindowW(windowClass, nullptr)) PostMessageW(window, WM_CLOSE, 0, 0);
}
}  // namespace

CDlgExe* CDlgExe::Instance() {
    static CDlgExe launcher;
    return &launcher;
}

BOOL CDlgExe::StartHost(const wchar_t* commandLine) {
    return Start(kHostProgram, commandLine);
}

BOOL CDlgExe::StartProfileHelper() {
    // FALSE therefore also means that the program is already running, not just that it failed to
    // start.
    if (FindWindowW(kProfileClass, nullptr) != nullptr) return FALSE;
    return Start(kProfileProgram, L"");
}

#define QOR_DIALOG_STARTER(id)                       \
    BOOL CDlgExe::ShowDialog##id() {                 \
        wchar_t line[MAX_PATH];                      \
        StringCchPrintfW(line, MAX_PATH, L"%d", id); \
        return StartHost(line);                      \
    }
QOR_DIALOG_STARTER(103)
QOR_DIALOG_STARTER(108)
QOR_DIALOG_STARTER(115)
QOR_DIALOG_STARTER(118)
QOR_DIALOG_STARTER(119)
QOR_DIALOG_STARTER(121)
#undef QOR_DIALOG_STARTER

BOOL CDlgExe::ShowDialog102(int parameter) {
    wchar_t line[MAX_PATH];
    StringCchPrintfW(line, MAX_PATH, L"%d %d", 102, parameter);
    return StartHost(line);
}

BOOL CDlgExe::ShowDialog120(int parameter) {
    wchar_t line[MAX_PATH];
    StringCchPrintfW(line, MAX_PATH, L"%d %d", 120, parameter);
    return StartHost(line);
}

int CDlgExe::ShowDialog110(int parameter) {
    wchar_t line[MAX_PATH];
    StringCchPrintfW(line, MAX_PATH, L"%d %d", 110, parameter);
    return PostOrStart(110, LPARAM(parameter), line);
}

int CDlgExe::ShowDialog117(unsigned parameter) {
    wchar_t line[MAX_PATH];
    StringCchPrintfW(line, MAX_PATH, L"%d %u", 117, parameter);
    return PostOrStart(117, LPARAM(parameter), line);
}

// ShowDialog117(5) posts wParam 117 and lParam 5 to a running host. Without one, or when the post
// fails, the host is started with the line "117 5".
int CDlgExe::PostOrStart(int dialog, LPARAM parameter, const wchar_t* commandLine) {
    // The running host is the one whose window has no title.
    HWND host = FindWindowW(kHostClass, L"");
    if (host != nullptr && PostDlgMessage(host, WPARAM(dialog), parameter)) return 0;
    StartHost(commandLine);
    return 0;
}

BOOL CDlgExe::PostDlgMessage(HWND window, WPARAM dialog, LPARAM parameter) {
    // Registered on first use. A failed registration gives 0, so the next call tries again.
    if (message_ == 0) message_ = RegisterWindowMessageW(kDialogHostMessageName);
    BOOL posted = PostMessageW(window, message_, dialog, parameter);
    DebugTrace(L"P2D PostDlgMessage(%x,%x,%x,%x)=%x", unsigned(UINT_PTR(window)), message_, unsigned(dialog),
               unsigned(parameter), posted);
    return posted;
}

int CDlgExe::CloseProgramWindows() {
    CloseFirst(kHostClass);
    CloseFirst(kProfileClass);
    CloseFirst(kPeopleDialogClass);
    return 0;
}
