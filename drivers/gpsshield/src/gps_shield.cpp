// GpsShield: answers the network's location privacy requests that "GPS0:" receives, by the
// assisted-GPS settings or by asking the user. The request thread reads and decides; the
// notification window's thread owns the prompts.
#include <atomic>
#include <cstring>

#include "name_decoding.h"
#include "privacy_driver.h"
#include "shield_trace.h"

namespace gpsshield {

namespace {

constexpr wchar_t kSettingsKey[] = L"Software\\Qor\\SUPL ZUZU";
constexpr wchar_t kFinishEvent[] = L"PrivacyFinish";
constexpr wchar_t kReadEvent[] = L"PrivacyRead";
// Bounds the wait in StopRequestThread; GPP_Deinit goes on to wait without a limit.
constexpr DWORD kStopWaitMs = 2000;

HMODULE g_module = nullptr;
// The answer mode and the prompt timeout in milliseconds are atomic because the request thread
// rewrites them for each request while other threads may read them. These starting values hold
// until the first ReadRegistry.
std::atomic<int> g_mode{kAsk};
std::atomic<DWORD> g_nTimeOut{60000};
HANDLE g_windowThread = nullptr;

// Falls back when the key cannot be opened or the value is missing, of another type or not 4 bytes
// long. The key is created if absent, so a first run finds an empty key instead of an error.
DWORD ReadSetting(const wchar_t* name, DWORD fallback) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return fallback;
    DWORD value = 0, size = sizeof value, type = 0;
    const LONG read = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(key);
    if (read != ERROR_SUCCESS || type != REG_DWORD || size != sizeof value) {
        if (read == ERROR_SUCCESS) SHIELD_TRACE(L"%s is not a DWORD: its default holds", name);
        return fallback;
    }
    return value;
}

// Failure comes back as INVALID_HANDLE_VALUE, not null, and the caller closes the handle.
HANDLE OpenGps() {
    return CreateFileW(L"GPS0:", GENERIC_READ, 5, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Answers without a prompt, over the request thread's own handle. Resp is 0 to accept and 1 to
// deny; the event and the info bytes are copied back from the request unchanged.
void AnswerAtOnce(HANDLE gps, const GPS_READ_NOTIFY_VERIFY& request, bool accept) {
    GPS_WRITE_NOTIFY_VERIFY answer{};
    answer.Resp = accept ? 0 : 1;
    answer.Event = request.Event;
    std::memcpy(answer.NotifyVerifyInfo, request.NotifyVerifyInfo, GPS_PRIVACY_INFO_BYTES);
    if (DeviceIoControl(gps, IOCTL_GPS_PRIVACY_WRITE, &answer, sizeof answer, nullptr, 0, nullptr, nullptr)) {
        SHIELD_TRACE(accept ? L">>PrivacyHandler() - Write Privacy accept directly"
                            : L">>PrivacyHandler() - Write Privacy deny directly");
    } else if (accept) {
        SHIELD_TRACE(L">>PrivacyHandler() - Write Privacy accpet directly failed,GetLastError() : 0x%x",
                     unsigned(GetLastError()));
    } else {
        SHIELD_TRACE(L">>PrivacyHandler() - Write Privacy deny directly failed, GetLastError() : 0x%x",
                     unsigned(GetLastError()));
    }
}

// The request thread: registers its read event with the driver, then reads and decides one request
// for each wake-up until "PrivacyFinish" is set. Each early exit closes what was opened before it.
// The exit code is 8 when an event cannot be created and 2 when the driver cannot be opened.
DWORD WINAPI PrivacyHandler(LPVOID) {
    SHIELD_SCOPE();
    // Manual reset, so a stop signalled while a request is being handled is still set when the
    // loop waits again.
    HANDLE finish = CreateEventW(nullptr, TRUE, FALSE, kFinishEvent);
    if (finish == nullptr) {
        SHIELD_TRACE(L"CreateEvent hEventPrivacyFinish fail,GetLastError() : 0x%x", unsigned(GetLastError()));
        return 8;
    }
    // Auto reset, so each wake-up consumes its signal and the loop does not spin on an old one.
    HANDLE read = CreateEventW(nullptr, FALSE, FALSE, kReadEvent);
    if (read == nullptr) {
        SHIELD_TRACE(L"CreateEvent hEventPrivacyRead fail,GetLastError() : 0x%x", unsigned(GetLastError()));
        CloseHandle(finish);
        return 8;
    }
    HANDLE gps = OpenGps();
    if (gps == INVALID_HANDLE_VALUE) {
        SHIELD_TRACE(L"CreateFile GPD0 fail,GetLastError() : 0x%x", unsigned(GetLastError()));
        CloseHandle(read);
        CloseHandle(finish);
        return 2;
    }
    // The handle travels as 4 bytes, as the driver reads it.
    const uint32_t readHandle = uint32_t(reinterpret_cast<uintptr_t>(read));
    if (!DeviceIoControl(gps, IOCTL_GPS_PRIVACY_ENABLE, const_cast<uint32_t*>(&readHandle), sizeof readHandle,
                         nullptr, 0, nullptr, nullptr)) {
        SHIELD_TRACE(L">>PrivacyHandler() - Enable Privacy failed, GetLastError() : 0x%x",
                     unsigned(GetLastError()));
        CloseHandle(gps);
        CloseHandle(read);
        CloseHandle(finish);
        return 0;
    }
    // When both are signalled the wait reports the lower index, so a waiting request is handled
    // before the stop.
    HANDLE waits[2] = {read, finish};
    for (;;) {
        // Zeroed each round, so a short read leaves nothing of the previous request behind.
        GPS_READ_NOTIFY_VERIFY request{};
        const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        if (woke == WAIT_OBJECT_0 + 1) break;
        if (woke != WAIT_OBJECT_0) continue;
        DWORD returned = 0;
        if (!DeviceIoControl(gps, IOCTL_GPS_PRIVACY_READ, nullptr, 0, &request, sizeof request, &returned,
                             nullptr)) {
            SHIELD_TRACE(L">>PrivacyHandler() - Read Privacy failed, GetLastError() : 0x%x",
                         unsigned(GetLastError()));
            continue;
        }
        // The settings are read again for each request, so a change applies from the next one on.
        // This must come before Decide, which uses the mode set here and may overwrite it.
        ReadRegistry();
        switch (Decide(request)) {
            case Decision::kAccept:
                AnswerAtOnce(gps, request, true);
                break;
            case Decision::kDeny:
                AnswerAtOnce(gps, request, false);
                break;
            case Decision::kAsk:
                addSimpleNotification(NotificationWindow(), &request);
                break;
        }
    }
    CloseHandle(gps);
    CloseHandle(read);
    CloseHandle(finish);
    return 0;
}

// Sets "PrivacyFinish" and waits for the request thread; false when the event is gone.
bool StopRequestThread(HANDLE thread) {
    // Opened by name because the request thread owns the handle. The event exists while some
    // handle to it is open, so this fails once that thread has closed the last one.
    HANDLE finish = OpenEventW(EVENT_ALL_ACCESS, FALSE, kFinishEvent);
    if (finish == nullptr) return false;
    SetEvent(finish);
    CloseHandle(finish);
    // The result is not checked: true means the stop was signalled, not that the thread has ended.
    WaitForSingleObject(thread, kStopWaitMs);
    return true;
}

}  // namespace

HMODULE Module() {
    return g_module;
}

// Maps the settings to an answer mode. EnableLocInfo 0 or missing denies; 1 accepts when
// PrivacyMethod is 3 and asks otherwise; any other value leaves both the mode and the timeout as
// they were. CloseConfirmMsgTime is in seconds, so its default of 60 is stored as 60000.
void ReadRegistry() {
    const DWORD enableLocInfo = ReadSetting(L"EnableLocInfo", 0);
    const DWORD privacyMethod = ReadSetting(L"PrivacyMethod", 0);
    const DWORD closeTime = ReadSetting(L"CloseConfirmMsgTime", 60);
    if (enableLocInfo == 0) {
        g_mode = kDenyAtOnce;
    } else if (enableLocInfo == 1) {
        g_mode = privacyMethod == 3 ? kAcceptAtOnce : kAsk;
    } else {
        return;
    }
    g_nTimeOut = closeTime * 1000;
}

// Chooses between the two ways Decide works. A missing value counts as off, and then the request's
// own type decides instead of the settings.
bool IsEnablePrivacyMethod() {
    SHIELD_SCOPE();
    return ReadSetting(L"EnabledPrivacyMethod", 0) == 1;
}

int AnswerMode() {
    return g_mode;
}

void SetAnswerMode(int mode) {
    g_mode = mode;
}

DWORD PromptTimeoutMs() {
    return g_nTimeOut;
}

// With the privacy method enabled, the mode from ReadRegistry decides. Otherwise the request's
// type does, and the mode is overwritten to match, so AnswerMode agrees with the decision until
// the next ReadRegistry.
Decision Decide(const GPS_READ_NOTIFY_VERIFY& request) {
    if (IsEnablePrivacyMethod()) {
        switch (g_mode.load()) {
            case kAcceptAtOnce:
                return Decision::kAccept;
            case kDenyAtOnce:
                return Decision::kDeny;
            default:
                return Decision::kAsk;
        }
    }
    uint32_t type;
    // The type is the first 4 bytes of the info block; copying them avoids a misaligned read.
    std::memcpy(&type, request.NotifyVerifyInfo, 4);
    if (type == GPS_USER_NOTIFY_ONLY || type == GPS_USER_NOTIFY_VERIFY_ALLOW_NO_RESP ||
        type == GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP) {
        g_mode = kAsk;
        return Decision::kAsk;
    }
    // Types other than the three above are accepted without a prompt.
    g_mode = kAcceptAtOnce;
    return Decision::kAccept;
}

// Sends a finished answer over a handle opened just for this call, so the caller needs none from
// the request thread. Failures are only traced; the caller is not told.
void WritePrivacyToDriver(const GPS_WRITE_NOTIFY_VERIFY* answer) {
    if (answer == nullptr) {
        SHIELD_TRACE(L">>WritePrivacyToDriver() - no answer");
        return;
    }
    HANDLE gps = OpenGps();
    if (gps == INVALID_HANDLE_VALUE) {
        SHIELD_TRACE(L">>WritePrivacyToDriver() - CreateFile GPS0: failed, GetLastError() : 0x%x",
                     unsigned(GetLastError()));
        return;
    }
    if (!DeviceIoControl(gps, IOCTL_GPS_PRIVACY_WRITE, const_cast<GPS_WRITE_NOTIFY_VERIFY*>(answer),
                         sizeof *answer, nullptr, 0, nullptr, nullptr)) {
        SHIELD_TRACE(L">>WritePrivacyToDriver() - Write Privacy failed, GetLastError() : 0x%x",
                     unsigned(GetLastError()));
    }
    CloseHandle(gps);
}

}  // namespace gpsshield

using namespace gpsshield;

// Keeps the module handle for Module(). The threads start in GPP_Init, not here, because waiting
// for a thread under the loader lock can deadlock.
extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) {
        g_module = reinterpret_cast<HMODULE>(instance);
        DisableThreadLibraryCalls(g_module);
    }
    return TRUE;
}

// Starts the request thread and then the window thread, and returns the request thread's handle as
// the device context, which GPP_Deinit takes back and closes. 0 reports failure.
extern "C" DWORD_PTR GPP_Init(DWORD_PTR, LPCVOID) {
    HANDLE requests = CreateThread(nullptr, 0, PrivacyHandler, nullptr, 0, nullptr);
    if (requests == nullptr) return 0;
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    g_windowThread = CreateThread(nullptr, 0, NotificationWindowThread, ready, 0, nullptr);
    if (g_windowThread == nullptr) {
        CloseHandle(ready);
        // Without its window the service cannot ask, so the request thread is stopped again before
        // failure is reported.
        if (!StopRequestThread(requests)) TerminateThread(requests, DWORD(-1));
        CloseHandle(requests);
        return 0;
    }
    // The request thread hands its first prompt to the window: it must exist by then.
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    return reinterpret_cast<DWORD_PTR>(requests);
}

// Stops the threads in the order of their dependence: the request thread may still post a prompt,
// so it ends before the window does.
extern "C" BOOL GPP_Deinit(DWORD_PTR deviceContext) {
    HANDLE requests = reinterpret_cast<HANDLE>(deviceContext);
    StopRequestThread(requests);
    // Unloading follows: the request thread must be gone, and the window thread with its prompts.
    WaitForSingleObject(requests, INFINITE);
    CloseHandle(requests);
    if (g_windowThread != nullptr) {
        EndNotificationWindow(g_windowThread);
        CloseHandle(g_windowThread);
        g_windowThread = nullptr;
    }
    return TRUE;
}

// Every open shares the device context. It is non-zero after a successful GPP_Init, which the host
// takes as success.
extern "C" DWORD_PTR GPP_Open(DWORD_PTR deviceContext, DWORD, DWORD) {
    return deviceContext;
}
extern "C" BOOL GPP_Close(DWORD_PTR) {
    return TRUE;
}
// Requests travel through "GPS0:", so the stream calls on this device transfer nothing and report
// 0 bytes.
extern "C" DWORD GPP_Read(DWORD_PTR, LPVOID, DWORD) {
    return 0;
}
extern "C" DWORD GPP_Write(DWORD_PTR, LPCVOID, DWORD) {
    return 0;
}
extern "C" DWORD GPP_Seek(DWORD_PTR, LONG, WORD) {
    return 0;
}
// Any control code succeeds without effect; the output buffer and the returned length are left
// untouched.
extern "C" BOOL GPP_IOControl(DWORD_PTR, DWORD, PBYTE, DWORD, PBYTE, DWORD, PDWORD) {
    return TRUE;
}
extern "C" void GPP_PowerUp(DWORD_PTR) {}
extern "C" void GPP_PowerDown(DWORD_PTR) {}
