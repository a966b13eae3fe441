// The key vibration service. Any process sets one of seven named events; one worker thread turns
// each wake-up into a pulse of the vibrator and then drops the signals that came meanwhile.
#include <windows.h>

#include <atomic>

#include "handset/nled.h"

namespace {

constexpr int kEventCount = 7;
constexpr DWORD kDefaultPulse = 20;
constexpr DWORD kContextSize = 8;
constexpr int kWorkerPriority = 100;
constexpr wchar_t kKeyStateKey[] = L"Software\\OEM\\KeyState";
constexpr wchar_t kEventFormat[] = L"APPLICATION_BTN_VIBRATE%d";

// 0 only when the value was read and is a REG_DWORD.
int ReadKeyStateDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path, 0, 0, &key) != ERROR_SUCCESS) return 1;
    DWORD type = 0;
    DWORD data = 0;
    DWORD size = sizeof(data);
    LONG result = RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS || type != REG_DWORD || size != sizeof(data)) return 1;
    *value = data;
    return 0;
}

DWORD ReadKeyState(const wchar_t* name, DWORD fallback) {
    DWORD value = 0;
    return ReadKeyStateDword(HKEY_LOCAL_MACHINE, kKeyStateKey, name, &value) == 0 ? value : fallback;
}

// The vibrator is the last notification LED, switched on and off through the LED driver's
// settings call.
class VibratorLed {
public:
    VibratorLed() {
        NLED_COUNT_INFO count{};
        if (NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count)) number_ = WORD(count.cLeds - 1);
    }
    ~VibratorLed() {}

    DWORD SetState(DWORD state) {
        NLED_SETTINGS_INFO settings{};
        settings.LedNum = number_;
        settings.OffOnBlink = INT(state);
        const DWORD result = NLedSetDevice(NLED_SETTINGS_INFO_ID, &settings);
        if (result) last_ = state;
        return result;
    }
    WORD number() const { return number_; }

private:
    WORD number_ = 0;
    DWORD last_ = 0;
};

VibratorLed g_vibrator;

class KeyVibrationWorker {
public:
    KeyVibrationWorker()
        : done_(CreateEventW(nullptr, TRUE, TRUE, nullptr)),
          wake_(CreateEventW(nullptr, TRUE, FALSE, nullptr)),
          ready_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    virtual ~KeyVibrationWorker() {
        CloseHandle(done_);
        CloseHandle(wake_);
        CloseHandle(ready_);
    }

    // Nonzero when the thread cannot be made. Returns once the worker holds its events (or gave
    // up), so that a client that activated the service finds them.
    int Start() {
        Stop();
        stop_ = 0;
        ResetEvent(wake_);
        ResetEvent(ready_);
        thread_ = CreateThread(nullptr, 0, &KeyVibrationWorker::Run, this, 0, nullptr);
        if (thread_ == nullptr) return 1;
        HANDLE waits[2] = {ready_, thread_};
        WaitForMultipleObjects(2, waits, FALSE, INFINITE);
        return 0;
    }

    // Ends the worker and its pulse or pause, and waits for the thread: no code of the library
    // runs after the host unloads it.
    int Stop() {
        if (thread_ == nullptr || thread_ == INVALID_HANDLE_VALUE) return 0;
        stop_ = 1;
        SetEvent(wake_);
        wchar_t name[MAX_PATH];
        StringCchPrintfW(name, MAX_PATH, kEventFormat, 1);
        if (HANDLE first = OpenEventW(EVENT_ALL_ACCESS, FALSE, name)) {
            SetEvent(first);
            CloseHandle(first);
        }
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        thread_ = nullptr;
        return 0;
    }

private:
    static DWORD WINAPI Run(LPVOID argument) {
        auto* self = static_cast<KeyVibrationWorker*>(argument);
        if (self == nullptr) return DWORD(-1);
        return self->Loop();
    }

    // False when the stop came during the wait.
    bool Pause(DWORD milliseconds) { return WaitForSingleObject(wake_, milliseconds) == WAIT_TIMEOUT; }

    DWORD Loop() {
        if (done_ != nullptr) ResetEvent(done_);
        CeSetThreadPriority(GetCurrentThread(), kWorkerPriority);
        HANDLE events[kEventCount] = {};
        DWORD pulses[kEventCount] = {};
        bool all = true;
        for (int n = 1; n <= kEventCount; ++n) {
            wchar_t name[MAX_PATH];
            StringCchPrintfW(name, MAX_PATH, kEventFormat, n);
            pulses[n - 1] = ReadKeyState(name, kDefaultPulse);
            events[n - 1] = CreateEventW(nullptr, TRUE, FALSE, name);
            if (events[n - 1] == nullptr) all = false;
        }
        const DWORD ignoreUp = ReadKeyState(L"IgnoreUpDuration", 0);
        SetEvent(ready_);
        // The stop's own event is waited on too: the events' reset must not swallow the stop.
        HANDLE waits[kEventCount + 1] = {};
        for (int n = 0; n < kEventCount; ++n) waits[n] = events[n];
        waits[kEventCount] = wake_;
        while (all) {
            DWORD woke = WaitForMultipleObjects(kEventCount + 1, waits, FALSE, INFINITE);
            if (stop_) break;
            DWORD i = woke - WAIT_OBJECT_0;
            if (i < DWORD(kEventCount) && pulses[i] != 0) {
                g_vibrator.SetState(1);
                bool whole = Pause(pulses[i]);
                g_vibrator.SetState(0);
                if (!whole) break;
            } else if (i >= DWORD(kEventCount)) {
                break;  // a handle went bad: no wait can succeed again
            }
            if (ignoreUp != 0 && !Pause(ignoreUp)) break;
            for (HANDLE event : events) ResetEvent(event);
        }
        for (HANDLE event : events) {
            if (event != nullptr) CloseHandle(event);
        }
        SetEvent(done_);
        return 0;
    }

    HANDLE thread_ = nullptr;
    HANDLE done_;
    std::atomic<int> stop_{0};
    HANDLE wake_;   // set by Stop: ends a pulse or pause at once
    HANDLE ready_;  // set once the worker holds its events
};

KeyVibrationWorker g_worker;

struct DeviceContext {
    DWORD size;
    DWORD state;
};

}  // namespace

extern "C" {

DWORD_PTR QDS_Init(DWORD_PTR, LPCVOID) {
    auto* context = static_cast<DeviceContext*>(LocalAlloc(LPTR, sizeof(DeviceContext)));
    if (context == nullptr) return 0;
    context->size = kContextSize;
    context->state = 0xFFFFFFFFu;
    g_worker.Start();
    return reinterpret_cast<DWORD_PTR>(context);
}

BOOL QDS_Deinit(DWORD_PTR deviceContext) {
    auto* context = reinterpret_cast<DeviceContext*>(deviceContext);
    if (context == nullptr || context->size != kContextSize) return TRUE;
    g_worker.Stop();
    LocalFree(context);
    return TRUE;
}

BOOL QDS_IOControl(DWORD_PTR, DWORD, PBYTE, DWORD, PBYTE, DWORD, PDWORD) {
    return TRUE;
}

void QDS_PowerUp(DWORD_PTR) {}
void QDS_PowerDown(DWORD_PTR) {}

}  // extern "C"
