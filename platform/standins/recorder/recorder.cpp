// The stand-in for the phone's own programs that the shell starts or messages, one source built
// once per name (STANDIN_PROGRAM): the task bar "HHTaskBar.exe", the dialog host "Qor_HDlg.exe", the profile
// program "Qor_HPrf.exe", the photo picker "QorPhotoPicker.exe", the help viewer "peghelp.exe" and the
// home tab's programs (the time-zone program "Meridel.exe", calendar, control panel, camera, browsers,
// the messaging composer "tmail.exe"), the MMS client's "ArcMsg.exe", the notification-sounds
// program "Sorvane.exe", the Start menu's programs and the folder view "ShelfView.exe". It shows
// the window the shell looks for and writes one line per event to <root>/standins/<name>.log:
//
//   start<TAB><command line>             the program started (once its window exists); a control
//                                        character of the line as \n, \r, \t or \xNN
//   message<TAB><msg><TAB><wp><TAB><lp>  a message the shell sends these programs reached the window
//   dialog<TAB><id><TAB><parameter>      the dialog host's registered message
//   close                                WM_CLOSE reached the window; the program ends
//
// After each line the named event "StandIn.<name>.Recorded" is set, so a test waits on it.
#include <windows.h>

#include <string>

#include "handset/host/text.h"
#include "standin_log.h"

namespace {

struct Role {
    const wchar_t* program;  // CE file name, without case
    const wchar_t* windowClass;
    const wchar_t* title;  // null: no window (the program records its start and ends)
};

const Role kRoles[] = {
    {L"HHTaskBar.exe", L"HHTaskBar", L""},
    {L"Qor_HDlg.exe", L"Qor_Dlgwx", L""},
    {L"Qor_HPrf.exe", L"HOME_PROF", L"Profile"},
    {L"QorPhotoPicker.exe", L"QorPhotoPicker", L"Photo picker"},
    {L"peghelp.exe", nullptr, nullptr},
    // The home tab's programs.
    {L"Meridel.exe", nullptr, nullptr},
    {L"calendar.exe", nullptr, nullptr},
    {L"ctlpnl.exe", nullptr, nullptr},
    {L"camera.exe", nullptr, nullptr},
    {L"OperaL.exe", nullptr, nullptr},
    {L"iexplore.exe", nullptr, nullptr},
    {L"tmail.exe", nullptr, nullptr},
    {L"ArcMsg.exe", nullptr, nullptr},
    // The notification-sounds program: "8" publishes its summary, "6" also shows its window.
    {L"Sorvane.exe", L"Sorvane", L"Notification Sounds"},
    // The Start menu's programs and the folder view that ShelfView starts.
    {L"calc.exe", nullptr, nullptr},
    {L"poutlook.exe", nullptr, nullptr},
    {L"fexplore.exe", nullptr, nullptr},
    {L"notes.exe", nullptr, nullptr},
    {L"pimg.exe", nullptr, nullptr},
    {L"tasks.exe", nullptr, nullptr},
    {L"wmplayer.exe", nullptr, nullptr},
    {L"solitare.exe", nullptr, nullptr},
    {L"bubblebreaker.exe", nullptr, nullptr},
    {L"ShelfView.exe", nullptr, nullptr},
};

constexpr wchar_t kDialogMessageName[] = L"UWM_8CAAA003-1CF7-47cb-9672-086C9E29FBF3";

std::string g_name;
UINT g_dialogMessage = 0;

void Record(const std::string& line) {
    standin::Record(g_name, line);
}

// One line of the log, whatever the command line holds.
std::string StartLine(const std::wstring& commandLine) {
    std::string line = "start\t";
    for (char c : hs::ToUtf8(commandLine)) {
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '\n') {
            line += "\\n";
        } else if (c == '\r') {
            line += "\\r";
        } else if (c == '\t') {
            line += "\\t";
        } else if (u < 0x20 || u == 0x7F) {
            static constexpr char kHex[] = "0123456789ABCDEF";
            line += std::string("\\x") + kHex[u >> 4] + kHex[u & 15];
        } else {
            line += c;
        }
    }
    return line;
}

std::string Number(UINT_PTR value) {
    return std::to_string(static_cast<unsigned long long>(value));
}

// The picker files its answer under the application name it was given: a picture was picked.
void AnswerPick(const std::wstring& commandLine) {
    static constexpr std::wstring_view kName = L"-apname:";
    size_t at = commandLine.find(kName);
    if (at == std::wstring::npos) return;
    std::wstring name = commandLine.substr(at + kName.size());
    name = name.substr(0, name.find(L' '));
    if (name.empty() || name.find(L'\\') != std::wstring::npos) return;
    std::wstring key = L"Software\\Qor\\QorPhotoPicker\\" + name + L"\\ReturnValue";
    HKEY result = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, 0, nullptr, &result, nullptr) !=
        ERROR_SUCCESS) {
        return;
    }
    const wchar_t path[] = L"\\My Documents\\My Pictures\\standin.jpg";
    RegSetValueExW(result, L"FilePath", 0, REG_SZ, reinterpret_cast<const BYTE*>(path), sizeof(path));
    DWORD status = 1;
    RegSetValueExW(result, L"Status", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&status), sizeof(status));
    RegCloseKey(result);
}

LRESULT CALLBACK RecorderProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        Record("close");
        DestroyWindow(window);
        return 0;
    }
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    if (message == WM_PAINT) {
        // The task bar is a dark band with a light line under it; the others show nothing.
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        RECT client = {};
        GetClientRect(window, &client);
        HBRUSH band = CreateSolidBrush(RGB(14, 18, 26));
        FillRect(dc, &client, band);
        DeleteObject(band);
        RECT line = {client.left, client.bottom - 1, client.right, client.bottom};
        HBRUSH edge = CreateSolidBrush(RGB(70, 86, 110));
        FillRect(dc, &line, edge);
        DeleteObject(edge);
        EndPaint(window, &paint);
        return 0;
    }
    if (g_dialogMessage != 0 && message == g_dialogMessage) {
        Record("dialog\t" + Number(wParam) + "\t" + std::to_string(static_cast<long long>(lParam)));
        return 0;
    }
    if (message == 1155 || message == WM_CHAR || message >= WM_USER) {
        Record("message\t" + Number(message) + "\t" + Number(wParam) + "\t" + Number(UINT_PTR(lParam)));
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// What the notification-sounds program writes for the sound settings: the summary the handset
// keeps in HKLM Software\Handset\StandIns\Sorvane "Summary".
void PublishSorvaneSummary() {
    wchar_t summary[MAX_PATH] = {};
    DWORD size = sizeof(summary) - sizeof(wchar_t);
    DWORD type = 0;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\StandIns\\Sorvane", 0, 0, &key) ==
        ERROR_SUCCESS) {
        if (RegQueryValueExW(key, L"Summary", nullptr, &type, reinterpret_cast<BYTE*>(summary), &size) !=
                ERROR_SUCCESS ||
            type != REG_SZ)
            summary[0] = 0;
        RegCloseKey(key);
    }
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\QorSorvane", 0, nullptr, 0, 0, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExW(key, L"SoundOption_AllEnableEvent", 0, REG_SZ, reinterpret_cast<const BYTE*>(summary),
                   DWORD((wcslen(summary) + 1) * sizeof(wchar_t)));
    RegCloseKey(key);
}

bool IsSorvane(const Role* role) {
    return _wcsicmp(role->program, L"Sorvane.exe") == 0;
}

const Role* FindRole() {
    for (const Role& role : kRoles) {
        if (_wcsicmp(STANDIN_PROGRAM, role.program) == 0) return &role;
    }
    return nullptr;
}

}  // namespace

int main() {
    const Role* role = FindRole();
    if (role == nullptr) return 3;
    g_name = hs::ToUtf8(role->program);
    g_name = g_name.substr(0, g_name.rfind('.'));
    std::wstring commandLine = GetCommandLineW();
    if (IsSorvane(role)) {
        PublishSorvaneSummary();
        if (commandLine != L"6") {
            Record("start\t" + hs::ToUtf8(commandLine));
            return 0;
        }
    }
    if (role->windowClass == nullptr) {
        Record(StartLine(commandLine));
        return 0;
    }
    g_dialogMessage = RegisterWindowMessageW(kDialogMessageName);
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = RecorderProc;
    windowClass.lpszClassName = role->windowClass;
    if (!RegisterClassW(&windowClass)) return 1;
    // The task bar shows above the work area; the other programs' windows stay hidden.
    RECT work = {};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    const bool taskBar = _wcsicmp(role->program, L"HHTaskBar.exe") == 0;
    HWND window = CreateWindowExW(0, role->windowClass, role->title, WS_POPUP, 0, 0,
                                  taskBar ? GetSystemMetrics(SM_CXSCREEN) : 0, taskBar ? work.top : 0,
                                  nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return 2;
    if (taskBar) {
        ShowWindow(window, SW_SHOWNOACTIVATE);
        UpdateWindow(window);
    } else if (IsSorvane(role)) {
        MoveWindow(window, work.left, work.top, work.right - work.left, work.bottom - work.top, FALSE);
        ShowWindow(window, SW_SHOW);
        UpdateWindow(window);
    }
    if (_wcsicmp(role->program, L"QorPhotoPicker.exe") == 0) AnswerPick(commandLine);
    Record(StartLine(commandLine));
    // Started from the phone's start list (the task bar is), the command line is the entry's number.
    if (!IsSorvane(role) && !commandLine.empty() && commandLine[0] >= L'0' && commandLine[0] <= L'9') {
        SignalStarted(DWORD(wcstoul(commandLine.c_str(), nullptr, 10)));
    }
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
