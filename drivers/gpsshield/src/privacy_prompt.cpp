// The prompts: a bubble per request that asks, its timer, and the hidden window "GPSShieldWnd"
// whose thread owns every pending answer from the moment its bubble is shown.
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "handset/notification_bubbles.h"
#include "name_decoding.h"
#include "privacy_driver.h"
#include "resource.h"
#include "shield_trace.h"

namespace gpsshield {

namespace {

// The class name ties RegisterClassW, CreateWindowExW and UnregisterClassW together, so all three
// must use this constant.
constexpr wchar_t kWindowClass[] = L"GPSShieldWnd";
// {85FE47C2-57D7-EEFE-8E7A-36480443D084}
constexpr CLSID kBubbleClass = {0x85FE47C2, 0x57D7, 0xEEFE, {0x8E, 0x7A, 0x36, 0x48, 0x04, 0x43, 0xD0, 0x84}};
constexpr UINT kShowPrompt = WM_APP + 1;  // lParam: the Prompt to show
constexpr UINT kEndPrompts = WM_APP + 2;

// Everything Show needs for one bubble, built on the caller's thread and lent to the window's
// thread for a single message. `answer` moves on to g_pending only once the bubble is up; until
// then it is freed with the Prompt.
struct Prompt {
    std::unique_ptr<GPS_WRITE_NOTIFY_VERIFY> answer;
    std::wstring title, html, first, second;
    bool twoButtons = false;
};

// Set by the window's thread before it signals that it is ready, and null again after its loop
// ends, so null means there is no window to send to.
HWND g_window = nullptr;
// Pending answers by their bubble's identifier: touched only on the window's thread.
std::map<DWORD, std::unique_ptr<GPS_WRITE_NOTIFY_VERIFY>> g_pending;
// Incremented before use, so identifiers start at 1. WndProc relies on this when it takes a zero
// lParam as a command without a prompt.
DWORD g_lastId = 0;

// `capacity` counts the terminator, so 64 yields at most 63 characters. A string that cannot be
// loaded gives an empty text.
std::wstring LoadText(UINT id, int capacity) {
    std::wstring text(size_t(capacity), L'\0');
    const int length = LoadStringW(Module(), id, text.data(), capacity);
    text.resize(length > 0 ? size_t(length) : 0);
    return text;
}

// The type is the first four bytes of the information block that the answer copied from its
// request; memcpy reads it without relying on the block's alignment.
uint32_t TypeOf(const GPS_WRITE_NOTIFY_VERIFY& answer) {
    uint32_t type;
    std::memcpy(&type, answer.NotifyVerifyInfo, 4);
    return type;
}

void Show(HWND window, Prompt* prompt) {
    const DWORD id = ++g_lastId;
    SHNOTIFICATIONDATA bubble{};
    bubble.cbStruct = sizeof bubble;
    bubble.dwID = id;
    bubble.npPriority = SHNP_INFORMATION;
    // The bubble's duration is in seconds and the timer below in milliseconds: a time-out of 5000
    // gives 5 here and 5000 there. The answer depends on the timer alone.
    bubble.csDuration = PromptTimeoutMs() / 1000;
    bubble.hicon = LoadIconW(Module(), MAKEINTRESOURCE(IDI_GPSSHIELD));
    bubble.grfFlags = SHNF_DISPLAYON | SHNF_TITLETIME;
    bubble.clsid = kBubbleClass;
    bubble.hwndSink = window;
    bubble.pszHTML = prompt->html.c_str();
    bubble.pszTitle = prompt->title.c_str();
    bubble.rgskn[0].pszTitle = prompt->first.c_str();
    // The command comes back as the low word of WM_COMMAND's wParam, so a button is recognised by
    // the identifier of its own text.
    bubble.rgskn[0].skc.wpCmd = prompt->twoButtons ? IDS_BUTTON_YES : IDS_BUTTON_OK;
    if (prompt->twoButtons) {
        bubble.rgskn[1].pszTitle = prompt->second.c_str();
        bubble.rgskn[1].skc.wpCmd = IDS_BUTTON_NO;
    }
    if (FAILED(SHNotificationAdd(&bubble))) {
        SHIELD_TRACE(L">> addSimpleNotification - Add SHNotification Failed");
        return;  // the answer goes with the prompt
    }
    // One number serves as bubble identifier, map key and timer identifier, so a button press and
    // a timer message both lead straight to the answer.
    g_pending[id] = std::move(prompt->answer);
    if (!SetTimer(window, id, PromptTimeoutMs(), nullptr))
        SHIELD_TRACE(L">> addSimpleNotification - SetTimer Failed");
}

// Taking an answer also erases its entry, so it can be taken once only. If a timer message is
// already queued when the user presses a button, the later of the two gets null and writes
// nothing.
std::unique_ptr<GPS_WRITE_NOTIFY_VERIFY> TakePending(DWORD id) {
    auto it = g_pending.find(id);
    if (it == g_pending.end()) return nullptr;
    std::unique_ptr<GPS_WRITE_NOTIFY_VERIFY> answer = std::move(it->second);
    g_pending.erase(it);
    return answer;
}

// A prompt left alone: its bubble goes, and the types that answer without the user do so.
void TimeOut(HWND window, DWORD id) {
    // A window timer repeats until it is killed, so it must go even when the answer has already
    // been taken.
    KillTimer(window, id);
    std::unique_ptr<GPS_WRITE_NOTIFY_VERIFY> answer = TakePending(id);
    if (!answer) {
        SHIELD_TRACE(L">> WndProc() - WM_TIMER - pWrite_Privacy == NULL");
        return;
    }
    SHNotificationRemove(&kBubbleClass, id);
    // Resp still holds the default set in addSimpleNotification: 0 for the allow type, 1 for the
    // not-allow type. For other types the answer is dropped here without a write.
    const uint32_t type = TypeOf(*answer);
    if (type == GPS_USER_NOTIFY_VERIFY_ALLOW_NO_RESP || type == GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP) {
        WritePrivacyToDriver(answer.get());
    }
}

LRESULT CALLBACK WndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
        case WM_NOTIFY:
            return 0;
        case WM_DESTROY:
            PostQuitMessage(0);
            return 0;
        case kShowPrompt:
            Show(window, reinterpret_cast<Prompt*>(lParam));
            return 0;
        // TimeOut erases the entry it is given, which is what makes the loop end. DestroyWindow
        // then brings WM_DESTROY, whose quit message ends the loop in NotificationWindowThread.
        case kEndPrompts: {
            while (!g_pending.empty()) TimeOut(window, g_pending.begin()->first);
            DestroyWindow(window);
            return 0;
        }
        case WM_COMMAND: {
            if (lParam == 0) {
                SHIELD_TRACE(L">> WndProc() - WM_COMMAND without a prompt: %u", unsigned(LOWORD(wParam)));
                return 0;
            }
            const DWORD id = DWORD(lParam);
            const WORD command = LOWORD(wParam);
            // Any other command leaves the timer and the pending answer as they are.
            if (command != IDS_BUTTON_OK && command != IDS_BUTTON_YES && command != IDS_BUTTON_NO) break;
            KillTimer(window, id);
            std::unique_ptr<GPS_WRITE_NOTIFY_VERIFY> answer = TakePending(id);
            if (!answer) {
                SHIELD_TRACE(L">> WndProc() - pWrite_Privacy == NULL");
                return 0;
            }
            // OK belongs to a notify-only prompt, whose answer was written before the bubble
            // appeared, so it only drops the entry. Yes is sent as 0 and No as 1.
            if (command == IDS_BUTTON_YES || command == IDS_BUTTON_NO) {
                answer->Resp = command == IDS_BUTTON_YES ? 0 : 1;
                WritePrivacyToDriver(answer.get());
            }
            return 0;
        }
        case WM_TIMER:
            TimeOut(window, DWORD(wParam));
            return 0;
        default:
            break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

HWND NotificationWindow() {
    return g_window;
}

// `ready` is an event handle, set on success and on failure alike so that a thread waiting for it
// is released either way; NotificationWindow() then tells which it was.
DWORD WINAPI NotificationWindowThread(LPVOID ready) {
    WNDCLASSW wc{};
    wc.style = 8;
    wc.lpfnWndProc = WndProc;
    wc.hInstance = Module();
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    HWND window = CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 0, 0, nullptr, nullptr, Module(), nullptr);
    if (window == nullptr) {
        SetEvent(static_cast<HANDLE>(ready));
        return DWORD(-1);
    }
    g_window = window;
    SetEvent(static_cast<HANDLE>(ready));
    MSG message;
    // GetMessageW returns 0 for the quit message and -1 for an error, and both must end the loop.
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    g_window = nullptr;
    UnregisterClassW(kWindowClass, Module());
    DeleteObject(wc.hbrBackground);
    return 0;
}

// Call it from another thread and only after `ready` is set. On the window's own thread the wait
// would block the loop that has to handle the message, and before g_window is set nothing is
// posted to end that loop.
void EndNotificationWindow(HANDLE thread) {
    if (HWND window = g_window) PostMessageW(window, kEndPrompts, 0, 0);
    WaitForSingleObject(thread, INFINITE);
}

void addSimpleNotification(HWND window, const GPS_READ_NOTIFY_VERIFY* request) {
    if (request == nullptr) {
        SHIELD_TRACE(L">> addSimpleNotification() - no request");
        return;
    }
    const RequestNames names = DecodeNames(*request);
    const uint32_t type = names.notificationType;
    const bool notifyOnly = type == GPS_USER_NOTIFY_ONLY;
    Prompt prompt;
    prompt.title = LoadText(notifyOnly ? IDS_TITLE_NOTIFY : IDS_TITLE_VERIFY, 64);
    prompt.twoButtons = !notifyOnly;
    prompt.first = LoadText(notifyOnly ? IDS_BUTTON_OK : IDS_BUTTON_YES, 32);
    if (!notifyOnly) prompt.second = LoadText(IDS_BUTTON_NO, 32);
    const UINT body = notifyOnly                                         ? IDS_BODY_NOTIFY
                      : type == GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP ? IDS_BODY_DENY_NO_RESP
                                                                         : IDS_BODY_VERIFY;
    prompt.html = PromptHtml(names, LoadText(IDS_NO_NAMES, 260), LoadText(body, 320));

    prompt.answer.reset(new (std::nothrow) GPS_WRITE_NOTIFY_VERIFY{});
    if (!prompt.answer) {
        SHIELD_TRACE(L">> addSimpleNotification() - malloc GPS_WRITE_NOTIFY_VERIFY is Failed");
        return;
    }
    prompt.answer->Event = request->Event;
    std::memcpy(prompt.answer->NotifyVerifyInfo, request->NotifyVerifyInfo, GPS_PRIVACY_INFO_BYTES);
    // This is the answer a time-out would send; a press of Yes or No overwrites it.
    prompt.answer->Resp = type == GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP ? 1 : 0;
    // A notification leaves the user nothing to decide, so it is answered before the bubble is
    // shown, and neither OK nor the time-out writes it again.
    if (notifyOnly) WritePrivacyToDriver(prompt.answer.get());
    if (window == nullptr) {
        SHIELD_TRACE(L">> addSimpleNotification - Add SHNotification Failed");
        return;
    }
    // SendMessageW returns only after Show has finished, which keeps this local Prompt alive while
    // the window's thread reads it. A posted message would carry a pointer to a dead stack frame.
    SendMessageW(window, kShowPrompt, 0, reinterpret_cast<LPARAM>(&prompt));
}

}  // namespace gpsshield
