// The phone program's stand-in: the dialer window "PhoneCanvasWorkerCls" / "PhoneCanvasWorker"
// that takes numbers by WM_COPYDATA, the program's own window "MSCProg", and the dialer's keypad:
// a top-level "Dialog" window with the "MS_PHONE_BUTTON" child 23041 that takes typed characters.
// Each start, number and character becomes one line of <root>/standins/cprog.log (UTF-8):
//
//   start<TAB><command line>      a start; a second instance then hands over and ends
//   handed-over                   the start found the window of a running instance
//   number<TAB><digits>           a number the dialer window received
//   ignored<TAB>tag <t> size <n>  a WM_COPYDATA that is not a dial request
//   close                         WM_CLOSE reached the window
//   char<TAB><code>               a WM_CHAR reached the keypad
//
// After each line the named event "StandIn.cprog.Recorded" is set, so a test waits on it.
#include <windows.h>

#include <cstddef>
#include <string>

#include "handset/host/text.h"
#include "standin_log.h"

namespace {

constexpr wchar_t kClass[] = L"PhoneCanvasWorkerCls";
constexpr wchar_t kTitle[] = L"PhoneCanvasWorker";
constexpr ULONG_PTR kDialDigitsTag = 505;
constexpr int kPhoneButtonId = 23041;

// The dial request as the shell sends it: UTF-16 whatever wchar_t is on this side.
struct DialBlock {
    DWORD command;
    char16_t text[260];
};
static_assert(sizeof(DialBlock) == 524, "the shell sends a 524-byte block");

void Record(const std::string& line) {
    standin::Record("cprog", line);
}

void RecordCopyData(const COPYDATASTRUCT* data) {
    if (data == nullptr || data->dwData != kDialDigitsTag || data->cbData != sizeof(DialBlock) ||
        data->lpData == nullptr || static_cast<const DialBlock*>(data->lpData)->command != 1) {
        Record("ignored\ttag " + std::to_string(data ? data->dwData : 0) + " size " +
               std::to_string(data ? data->cbData : 0));
        return;
    }
    const auto* block = static_cast<const DialBlock*>(data->lpData);
    size_t units = 0;
    // An unterminated field is read to its end, never beyond.
    while (units < std::size(block->text) && block->text[units] != 0) ++units;
    Record("number\t" + hs::ToUtf8(hs::FromUtf16(std::u16string_view(block->text, units))));
}

LRESULT CALLBACK DialerProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COPYDATA:
            RecordCopyData(reinterpret_cast<const COPYDATASTRUCT*>(lParam));
            return TRUE;
        case WM_CLOSE:
            Record("close");
            DestroyWindow(window);
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        default:
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

WNDPROC g_dialogProc = nullptr;

LRESULT CALLBACK KeypadProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CHAR) {
        Record("char\t" + std::to_string(static_cast<unsigned>(wParam)));
        return 0;
    }
    return CallWindowProcW(g_dialogProc, window, message, wParam, lParam);
}

// The program's window and the keypad with its phone button, as the shell looks for them: the
// keypad is a window of the platform's dialog class, its characters caught on their way in.
bool CreateKeypad() {
    WNDCLASSW programClass{};
    programClass.lpfnWndProc = DefWindowProcW;
    programClass.lpszClassName = L"MSCProg";
    WNDCLASSW buttonClass{};
    buttonClass.lpfnWndProc = DefWindowProcW;
    buttonClass.lpszClassName = L"MS_PHONE_BUTTON";
    if (!RegisterClassW(&programClass) || !RegisterClassW(&buttonClass)) return false;
    if (!CreateWindowExW(0, L"MSCProg", L"Phone", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)) {
        return false;
    }
    HWND keypad =
        CreateWindowExW(0, L"Dialog", L"Phone", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (keypad == nullptr) return false;
    g_dialogProc = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(keypad, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&KeypadProc)));
    if (g_dialogProc == nullptr) return false;
    return CreateWindowExW(0, L"MS_PHONE_BUTTON", L"", WS_CHILD, 0, 0, 10, 10, keypad,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kPhoneButtonId)), nullptr,
                           nullptr) != nullptr;
}

}  // namespace

int main() {
    std::string commandLine = hs::ToUtf8(GetCommandLineW());
    // The phone program runs once: a second start brings the running one forward.
    if (HWND running = FindWindowW(kClass, kTitle)) {
        Record("start\t" + commandLine);
        SetForegroundWindow(running);
        Record("handed-over");
        return 0;
    }
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = DialerProc;
    windowClass.lpszClassName = kClass;
    if (!RegisterClassW(&windowClass)) return 1;
    HWND window =
        CreateWindowExW(0, kClass, kTitle, WS_POPUP, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    if (window == nullptr) return 2;
    if (!CreateKeypad()) return 4;
    // Recorded once the window exists, so whoever waits for the start can find the window.
    Record("start\t" + commandLine);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}
