// The GPS side: the device opened through the GPS intermediate driver with a use count, the latest
// valid position, up to five listeners on threads of their own, and the signal-strength level.
// Each listener has its own wake-up, set by the update thread after every valid read, so every
// listener gets every position; the latest valid position is copied under the state's lock.
#include <windows.h>

#include <cstring>

#include "QorGeoService.h"
#include "handset/gps_driver.h"
#include "trace.h"

namespace {

constexpr int kListeners = 5;
// In milliseconds: the driver may answer with a position up to this old.
constexpr DWORD kMaximumAge = 5000;
constexpr DWORD kListenerStopMs = 2000;
constexpr DWORD kUpdateStopMs = 5000;
constexpr DWORD kValidFields = GPS_VALID_UTC_TIME | GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
constexpr wchar_t kServiceKey[] = L"SOFTWARE\\Qor\\QorGeoservice";

bool IsValid(const GPS_POSITION& position) {
    return (position.dwValidFields & kValidFields) == kValidFields;
}

// Holds the device, its user count and the threads. One update thread reads the device and
// signals; each listener's thread then copies lastValid_ and makes the call. The update thread
// starts with the first listener and ends when Remove finds none left, or in the destructor.
class Gps {
public:
    static Gps& Instance() {
        static Gps gps;
        return gps;
    }

    HRESULT Open(bool track);
    HRESULT End();
    HRESULT Register(GPS_ListenerInterface* listener, bool everyUpdate, bool fromExport);
    HRESULT Remove(GPS_ListenerInterface* listener);
    HRESULT ReadNow(GPS_POSITION* out);

private:
    struct Entry {
        // Null marks a free place. The thread handle can outlive it, until the place is reused or
        // stopped.
        GPS_ListenerInterface* listener = nullptr;
        bool everyUpdate = false;
        HANDLE thread = nullptr;
        DWORD dwThreadID = 0;
        HANDLE wake = nullptr;  // set after each valid read while the entry holds a listener
    };
    // Allocated by Register and deleted by the new thread, or by Register itself when the thread
    // cannot be created.
    struct ListenerStart {
        Gps* gps;
        int index;
    };

    Gps() { InitializeCriticalSection(&lock_); }
    ~Gps();

    // Reads a position, keeps it when valid and runs the signal-strength rule; true when valid.
    bool ReadPosition();
    void SignalStrength(const GPS_POSITION& position);
    void DeleteReferenceData();
    void StopListener(int index, bool log);
    void StopUpdateThread(bool log);
    bool AnyListener();

    static DWORD WINAPI UpdateThread(LPVOID gps);
    static DWORD WINAPI ListenerThread(LPVOID start);
    void RunUpdates();
    void RunListener(int index);

    CRITICAL_SECTION lock_;  // guards lastValid_, hasValid_ and the entries' listener fields
    bool open_ = false;
    HANDLE device_ = nullptr;
    GPS_POSITION position_{};
    GPS_DEVICE deviceState_{};
    // -1 is not a level, so the first computed level differs and goes to the registry.
    int signalStrength_ = -1;
    // Taken from the call that opens the device; later users do not change it while the device
    // stays open.
    bool tracking_ = false;
    bool hasValid_ = false;
    GPS_POSITION lastValid_{};
    DWORD lastValidTick_ = 0;
    // Failed opens count too, so each Open needs its End.
    int users_ = 0;
    // Created by the first successful Open and kept until the destructor. Register takes a
    // non-null handle as the sign that an Open has succeeded.
    HANDLE updateEvent_ = nullptr;
    HANDLE stopEvent_ = nullptr;
    HANDLE updateThread_ = nullptr;
    DWORD period_ = 5000;
    Entry GPS_Listeners[kListeners];
};

class Lock {
public:
    explicit Lock(CRITICAL_SECTION* section) : section_(section) { EnterCriticalSection(section_); }
    ~Lock() { LeaveCriticalSection(section_); }
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

private:
    CRITICAL_SECTION* section_;
};

Gps::~Gps() {
    // The library goes: its threads end before its code does.
    for (int i = 0; i < kListeners; ++i) StopListener(i, false);
    // The threads use the device, the events and the lock, so these are released after the threads
    // have ended, the lock last.
    StopUpdateThread(false);
    if (open_) GPSCloseDevice(device_);
    if (updateEvent_ != nullptr) CloseHandle(updateEvent_);
    if (stopEvent_ != nullptr) CloseHandle(stopEvent_);
    DeleteCriticalSection(&lock_);
}

void Gps::SignalStrength(const GPS_POSITION& position) {
    // 5 stands for a valid position. Otherwise the satellites higher than 4 degrees are counted:
    // none gives 1, one or two give 2, three give 3, more give 4; nothing in view gives 0. Six in
    // view at 3, 10, 25, 40, 2 and 4 degrees include three high ones, so the level is 3.
    int level = 5;
    if (!IsValid(position)) {
        if (int(position.dwSatellitesInView) <= 0) {
            level = 0;
        } else {
            const int n = position.dwSatellitesInView < GPS_MAX_SATELLITES ? int(position.dwSatellitesInView)
                                                                           : GPS_MAX_SATELLITES;
            int high = 0;
            for (int i = 0; i < n; ++i) {
                GEO_INFO(L"[GPS][SS] ViewPRNs[%d] = %d.", i, int(position.rgdwSatellitesInViewPRNs[i]));
                GEO_INFO(L"[GPS][SS] ViewElevation[%d] = %d.", i,
                         int(position.rgdwSatellitesInViewElevation[i]));
                GEO_INFO(L"[GPS][SS] ViewAzimuth[%d] = %d.", i, int(position.rgdwSatellitesInViewAzimuth[i]));
                GEO_INFO(L"[GPS][SS] ViewSignalToNoiseRatio[%d] = %d.", i,
                         int(position.rgdwSatellitesInViewSignalToNoiseRatio[i]));
                if (int(position.rgdwSatellitesInViewElevation[i]) > 4) ++high;
            }
            level = high == 0 ? 1 : high <= 2 ? 2 : high == 3 ? 3 : 4;
        }
    }
    if (level == signalStrength_) return;
    signalStrength_ = level;
    GEO_INFO(L"[GPS][SS] SignalStrength = %d.", level);
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, 0, &key) != ERROR_SUCCESS) return;
    const DWORD value = DWORD(level);
    RegSetValueExW(key, L"GPSSignalStrength", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                   sizeof value);
    RegCloseKey(key);
}

bool Gps::ReadPosition() {
    GPS_POSITION position{};
    position.dwVersion = GPS_VERSION_1;
    position.dwSize = sizeof position;
    // The device is read before the lock is taken, so a slow driver does not hold up listeners
    // that copy the last position.
    const DWORD error = GPSGetPosition(device_, &position, kMaximumAge, 0);
    if (error != ERROR_SUCCESS) {
        position.dwValidFields = 0;
        GEO_INFO(L"[GPS][SS] GPSGetPosition failed = %x.", unsigned(error));
    }
    if (tracking_) SignalStrength(position);
    const bool valid = IsValid(position);
    Lock hold(&lock_);
    position_ = position;
    if (valid) {
        lastValid_ = position;
        hasValid_ = true;
        lastValidTick_ = GetTickCount();
        GEO_INFO(L"[GPS] Get the valid GPS position data");
    }
    return valid;
}

void Gps::DeleteReferenceData() {
    GEO_INFO(L"[GPS][SS] fnGPS_DeleteRefernceGPS_Data.");
    HANDLE driver = CreateFileW(L"GPS0:", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                nullptr, OPEN_EXISTING, 0, nullptr);
    if (driver == INVALID_HANDLE_VALUE) {
        GEO_INFO(L"[GPS][SS] fnGPS_DeleteRefernceGPS_Data failed.(%d)", int(GetLastError()));
        return;
    }
    DWORD request[2] = {4, 0};
    DeviceIoControl(driver, IOCTL_GPS_DELETE_REFERENCE_DATA, request, sizeof request, nullptr, 0, nullptr,
                    nullptr);
    CloseHandle(driver);
}

// The first user opens the device and later ones share it. A failure returns before the period,
// the first read and the events are dealt with; the next call tries to open again.
HRESULT Gps::Open(bool track) {
    ++users_;
    if (!open_) {
        tracking_ = track;
        deviceState_ = GPS_DEVICE{};
        deviceState_.dwVersion = GPS_VERSION_1;
        deviceState_.dwSize = sizeof deviceState_;
        const bool known = GPSGetDeviceState(&deviceState_) == ERROR_SUCCESS;
        if (!known) deviceState_ = GPS_DEVICE{};
        const bool ready = known && deviceState_.szGPSMultiplexPrefix[0] != 0 &&
                           deviceState_.dwServiceState == SERVICE_STATE_ON;
        if (ready && tracking_) DeleteReferenceData();
        // No events are handed over, so the driver does not announce new positions here; the
        // update thread polls at period_ instead.
        device_ = ready ? GPSOpenDevice(nullptr, nullptr, nullptr, 0) : nullptr;
        if (device_ == nullptr) {
            GEO_INFO(L"[GPS] OpenGPS(failed)");
            return E_FAIL;
        }
        open_ = true;
    }
    if (track) {
        HKEY key = nullptr;
        DWORD value = 0, size = sizeof value, type = 0;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, 0, &key) == ERROR_SUCCESS) {
            // A value of another type or size is ignored and period_ stays. Others are held
            // between 1000 and 10000 ms: 500 becomes 1000, 3000 stays, 20000 becomes 10000.
            if (RegQueryValueExW(key, L"GPSStrenthUpdateDuration", nullptr, &type,
                                 reinterpret_cast<BYTE*>(&value), &size) == ERROR_SUCCESS &&
                type == REG_DWORD && size == sizeof value)
                period_ = value <= 1000 ? 1000 : value > 9999 ? 10000 : value;
            RegCloseKey(key);
        }
    } else {
        period_ = 2000;
    }
    // A running update thread already reads, so this is only done without one. Whether the read is
    // valid does not change the result of Open.
    if (updateThread_ == nullptr) ReadPosition();
    if (updateEvent_ == nullptr) updateEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (stopEvent_ == nullptr) stopEvent_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    return S_OK;
}

bool Gps::AnyListener() {
    Lock hold(&lock_);
    for (const Entry& entry : GPS_Listeners)
        if (entry.listener != nullptr) return true;
    return false;
}

HRESULT Gps::End() {
    --users_;
    // The device closes only when neither a user nor a listener is left, so listeners have to be
    // removed before the last End if that call is to close it.
    if (users_ > 0) {
        GEO_INFO(L"[GPS] Don't EndGPS since other program is using.-");
    } else if (AnyListener()) {
        GEO_INFO(L"[GPS] Don't EndGPS since GPS still be used.-");
    } else {
        if (open_) GPSCloseDevice(device_);
        open_ = false;
        device_ = nullptr;
        Lock hold(&lock_);
        lastValid_ = GPS_POSITION{};
        hasValid_ = false;
        lastValidTick_ = 0;
    }
    return S_OK;
}

HRESULT Gps::Register(GPS_ListenerInterface* listener, bool everyUpdate, bool fromExport) {
    int index = -1;
    {
        Lock hold(&lock_);
        for (const Entry& entry : GPS_Listeners) {
            // A listener that is already registered keeps its place and its first mode, even when
            // everyUpdate differs now.
            if (entry.listener == listener) {
                GEO_INFO(L"[GPS] Same GPS Listener.");
                return S_OK;
            }
        }
        for (int i = 0; i < kListeners && index < 0; ++i)
            if (GPS_Listeners[i].listener == nullptr) index = i;
    }
    if (index < 0) {
        if (fromExport) GEO_INFO(L"gfnRegisterGPS_Listener(E_GPS_LISTENERNOTENOUGH)");
        return E_GPS_LISTENERNOTENOUGH;
    }
    Entry& entry = GPS_Listeners[index];
    // A once listener's thread that has made its call ends by itself.
    if (entry.thread != nullptr) {
        WaitForSingleObject(entry.thread, kListenerStopMs);
        CloseHandle(entry.thread);
        entry.thread = nullptr;
    }
    // The place has no listener at this point, so the update thread does not touch its wake. The
    // new one must be there before the listener field is set below.
    if (entry.wake != nullptr) CloseHandle(entry.wake);
    // Without gfnGPS_Init there is nothing to wait on: the thread's wait fails and it ends.
    entry.wake = updateEvent_ != nullptr ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
    {
        Lock hold(&lock_);
        entry.listener = listener;
        entry.everyUpdate = everyUpdate;
    }
    auto* start = new ListenerStart{this, index};
    DWORD id = 0;
    // Suspended until the id is stored: a once listener could otherwise finish first, and the id
    // it cleared would be written again.
    entry.thread = CreateThread(nullptr, 0, &ListenerThread, start, CREATE_SUSPENDED, &id);
    if (entry.thread == nullptr) {
        delete start;
        Lock hold(&lock_);
        entry.listener = nullptr;
        return E_FAIL;
    }
    {
        Lock hold(&lock_);
        entry.dwThreadID = id;
    }
    ResumeThread(entry.thread);
    GEO_INFO(L"[GPS] Create Listener ThreadID GPS_Listeners[%d].dwThreadID(%d)(%x).", index, int(id),
             unsigned(reinterpret_cast<uintptr_t>(updateThread_)));
    // Started last, so its first read already finds the listener; further listeners share the
    // thread.
    if (updateThread_ == nullptr) updateThread_ = CreateThread(nullptr, 0, &UpdateThread, this, 0, nullptr);
    return S_OK;
}

void Gps::StopListener(int index, bool log) {
    Entry& entry = GPS_Listeners[index];
    DWORD threadId = 0;
    {
        // Clearing the listener is the stop request: the thread, woken below, finds null and
        // returns. It also keeps the update thread from setting the wake, which is closed at the
        // end.
        Lock hold(&lock_);
        threadId = entry.dwThreadID;
        entry.listener = nullptr;
        entry.dwThreadID = 0;
    }
    if (entry.thread != nullptr) {
        if (entry.wake != nullptr) SetEvent(entry.wake);
        // A thread still busy in OnGPSPosition after 2 s is ended by force; one that has already
        // returned costs no wait.
        if (WaitForSingleObject(entry.thread, kListenerStopMs) == WAIT_TIMEOUT) {
            if (log)
                GEO_INFO(L"[GPS] Force terminate Listener Thread, GPS_Listeners[%d].dwThreadID(%d)(%d).",
                         index, int(threadId), int(kListenerStopMs));
            TerminateThread(entry.thread, 1);
        }
        CloseHandle(entry.thread);
        entry.thread = nullptr;
    }
    if (entry.wake != nullptr) {
        CloseHandle(entry.wake);
        entry.wake = nullptr;
    }
}

void Gps::StopUpdateThread(bool log) {
    if (updateThread_ == nullptr) return;
    if (stopEvent_ != nullptr) {
        if (log) GEO_INFO(L"[GPS] RemoveGPSListener,setevent(%d).", int(tracking_));
        // The event cuts short the wait between reads; a read under way gets up to 5 s to finish.
        SetEvent(stopEvent_);
    }
    if (WaitForSingleObject(updateThread_, kUpdateStopMs) == WAIT_TIMEOUT) {
        if (log) GEO_INFO(L"[GPS] Force Close GPS Update Thread(%d).", int(kUpdateStopMs));
        TerminateThread(updateThread_, 1);
    }
    CloseHandle(updateThread_);
    updateThread_ = nullptr;
    if (log) GEO_INFO(L"[GPS] Close GPS Update Thread(%d).", int(tracking_));
}

HRESULT Gps::Remove(GPS_ListenerInterface* listener) {
    GEO_INFO(L"[GPS] RemoveGPSListener(%d)+.", int(tracking_));
    for (int i = 0; i < kListeners; ++i) {
        bool holds = false;
        {
            Lock hold(&lock_);
            holds = GPS_Listeners[i].listener == listener && GPS_Listeners[i].thread != nullptr;
        }
        // The lock is given up before StopListener waits, because the listener's thread needs it
        // to see the cleared field and end.
        if (holds) StopListener(i, true);
    }
    // A once listener leaves the update thread running after its call. This check ends that thread
    // at the next Remove, even one whose listener is not in the table.
    if (!AnyListener()) StopUpdateThread(true);
    return S_OK;
}

HRESULT Gps::ReadNow(GPS_POSITION* out) {
    // Nothing is written to out in this case.
    if (!ReadPosition()) return S_FALSE;
    // The lock was free since the read, so the update thread may have stored a newer valid
    // position, which is then the one copied.
    Lock hold(&lock_);
    std::memcpy(out, &lastValid_, sizeof lastValid_);
    return S_OK;
}

DWORD WINAPI Gps::UpdateThread(LPVOID gps) {
    static_cast<Gps*>(gps)->RunUpdates();
    return 0;
}

void Gps::RunUpdates() {
    for (;;) {
        // Reading before waiting gives the first listener its position without a period's delay.
        if (ReadPosition()) {
            Lock hold(&lock_);
            if (updateEvent_ != nullptr) SetEvent(updateEvent_);
            for (Entry& entry : GPS_Listeners)
                if (entry.listener != nullptr && entry.wake != nullptr) SetEvent(entry.wake);
        }
        // Only a timeout goes on; the stop signal or a failed wait ends the thread. period_ is
        // read anew each round, so a change takes effect with the next wait.
        if (WaitForSingleObject(stopEvent_, period_) != WAIT_TIMEOUT) return;
    }
}

DWORD WINAPI Gps::ListenerThread(LPVOID start) {
    const ListenerStart begin = *static_cast<ListenerStart*>(start);
    delete static_cast<ListenerStart*>(start);
    begin.gps->RunListener(begin.index);
    return 0;
}

void Gps::RunListener(int index) {
    Entry& entry = GPS_Listeners[index];
    for (;;) {
        // The wake resets itself and does not count: when a call outlasts several reads, one call
        // follows, with the newest position.
        if (WaitForSingleObject(entry.wake, INFINITE) != WAIT_OBJECT_0) return;
        GPS_ListenerInterface* listener = nullptr;
        bool everyUpdate = false;
        GPS_POSITION copy;
        {
            Lock hold(&lock_);
            listener = entry.listener;
            everyUpdate = entry.everyUpdate;
            copy = lastValid_;
        }
        if (listener == nullptr) {
            GEO_INFO(L"[GPS] fnListenerThread(%d) will terminated(%d).", index, int(GetCurrentThreadId()));
            return;
        }
        // Called outside the lock, so a slow listener holds up neither the reads nor the other
        // listeners.
        listener->OnGPSPosition(copy);
        if (!everyUpdate) {
            Lock hold(&lock_);
            // StopListener may have cleared the field during the call; the place is freed only
            // while it still holds this listener.
            if (entry.listener == listener) {
                entry.listener = nullptr;
                entry.dwThreadID = 0;
            }
            return;
        }
        GEO_INFO(L"[GPS] fnListenerThread(%d) Running(%d).", index, int(GetCurrentThreadId()));
    }
}

}  // namespace

extern "C" {

HRESULT gfnGPS_Init(BOOL track) {
    GEO_INFO(L"gfnGPS_Init()");
    return Gps::Instance().Open(track != FALSE);
}

HRESULT gfnGPS_DeInit() {
    GEO_INFO(L"gfnGPS_DeInit()");
    return Gps::Instance().End();
}

HRESULT gfnRegisterGPS_Listener(GPS_ListenerInterface* listener, BOOL everyUpdate) {
    GEO_INFO(L"gfnRegisterGPS_Listener()");
    // Null stands for a free place in the table, so Register would find it there and report it as
    // already registered.
    if (listener == nullptr) return E_INVALIDARG;
    return Gps::Instance().Register(listener, everyUpdate != FALSE, true);
}

HRESULT gfnUnRegisterGPS_Listener(GPS_ListenerInterface* listener) {
    GEO_INFO(L"gfnUnRegisterGPS_Listener");
    if (listener == nullptr) return E_INVALIDARG;
    return Gps::Instance().Remove(listener);
}

HRESULT gfnGetGPSLongLat(GPS_POSITION* position) {
    if (position == nullptr) return E_INVALIDARG;
    return Gps::Instance().ReadNow(position);
}

}  // extern "C"

HRESULT CQorGeoService::fnGPS_Init() {
    return gfnGPS_Init(FALSE);
}
HRESULT CQorGeoService::fnGPS_Init(bool track) {
    return gfnGPS_Init(track ? TRUE : FALSE);
}
HRESULT CQorGeoService::fnGPS_Deinit() {
    return gfnGPS_DeInit();
}
HRESULT CQorGeoService::fnRegisterGPS_Listener(GPS_ListenerInterface* listener, UPDATE_TIME mode) {
    GEO_INFO(L"fnRegisterGPS_Listener()+");
    if (listener == nullptr) return E_INVALIDARG;
    // The last argument only switches a log line. A mode other than UPDATE_ONCE counts as every
    // update.
    return Gps::Instance().Register(listener, mode != UPDATE_ONCE, false);
}
HRESULT CQorGeoService::fnUnregisterGPS_Listener(GPS_ListenerInterface* listener) {
    GEO_INFO(L"fnUnregisterGPS_Listener()+");
    if (listener == nullptr) return E_INVALIDARG;
    return Gps::Instance().Remove(listener);
}
