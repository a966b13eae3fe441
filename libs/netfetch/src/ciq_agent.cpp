/*
 * Hands request and response figures to a metrics library that is loaded at run time. The two
 * public submit methods fill a packed record and pass it to Submit, which loads the library,
 * starts it and looks up its entry point when first needed, then makes the call. The module
 * handle, the started flag and the looked-up pointers are shared state under lock_; the methods
 * ending in Locked expect the caller to hold it. Deinit has to come before Unload, as it calls
 * into the library.
 */
#include "ciq_agent.h"

#include "DebLog.h"

#define CIQ_LOG(severity, ...) DEBLOG_MSG(DEBLOG_ZONE_NETFETCH, (severity), __VA_ARGS__)

namespace netfetch {
namespace {

// A value of another type counts as missing.
bool ReadDword(const wchar_t* key, const wchar_t* name, DWORD* value) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &opened) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD bytes = sizeof *value;
    // bytes goes in as 4, so a longer value fails the query instead of overrunning the DWORD.
    LONG result = RegQueryValueExW(opened, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    RegCloseKey(opened);
    return result == ERROR_SUCCESS && type == REG_DWORD && bytes == sizeof *value;
}

DWORD DwordOrZero(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0;
    return ReadDword(key, name, &value) ? value : 0;
}

}  // namespace

CIQAgent& CIQAgent::Process() {
    static CIQAgent agent;
    return agent;
}

BOOL CIQAgent::IsEnabled() {
    if (DwordOrZero(L"Software\\Qor\\CIQAgent", L"EnableCIQ") == 1) return TRUE;
    CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] The enable CIQ registry is set as 0!");
    return FALSE;
}

uint8_t CIQAgent::Bearer() {
    // The first source that answers wins: with Cradled and WlanStatus both at 1 the result is 6,
    // not 4. A missing value reads as 0 and falls through to the next test.
    if (DwordOrZero(L"System\\State\\Hardware", L"Cradled") != 0) return 6;
    if (DwordOrZero(L"Software\\Drivers\\WLAN", L"WlanStatus") != 0) return 4;
    // One of the four bits (mask 0x59) is enough: 0x41 gives 6, while 0x06 shares no bit with the
    // mask and gives 3.
    if (DwordOrZero(L"System\\State\\Phone", L"Cellular System Connected") & (0x01 | 0x08 | 0x10 | 0x40))
        return 6;
    return 3;
}

BOOL CIQAgent::Load() {
    std::lock_guard guard(lock_);
    return LoadLocked();
}

BOOL CIQAgent::LoadLocked() {
    if (library_) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] hCIQ_lib has exists");
        return TRUE;
    }
    // The switch is read only while no library is loaded. Past this point the result is TRUE even
    // if the load fails, which is why Submit goes by library_ and not by the return value.
    if (!IsEnabled()) return FALSE;
    library_ = LoadLibraryW(libraryName_);
    if (!library_) CIQ_LOG(DEBLOG_ERROR, L"[CIQAgent] Failed to load %s", libraryName_);
    return TRUE;
}

BOOL CIQAgent::Init() {
    std::lock_guard guard(lock_);
    return InitLocked();
}

BOOL CIQAgent::InitLocked() {
    if (!library_) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] s_hCIQLib is invalid");
        return FALSE;
    }
    // The pointer is kept after the first lookup. If the call through it fails, initialised_ stays
    // false and the next Submit runs it again.
    if (!init_) init_ = reinterpret_cast<InitFn>(GetProcAddress(library_, "IQ_InitClient"));
    if (!init_) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] Failed to get the process address of s_pfIQ_Init!");
        return FALSE;
    }
    if (int result = init_(); result != 0) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] IQ_Init() Fail: %d", result);
        return FALSE;
    }
    initialised_ = true;
    return TRUE;
}

BOOL CIQAgent::Submit(DWORD metric, const void* record, DWORD size, const wchar_t* kind) {
    std::lock_guard guard(lock_);
    if (!library_) {
        LoadLocked();
        if (!library_) {
            CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] s_hCIQLib is invalid!");
            return FALSE;
        }
    }
    if (!initialised_ && !InitLocked()) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] s_hCIQLib is not initialized successfully!");
        return FALSE;
    }
    if (!submit_) submit_ = reinterpret_cast<SubmitFn>(GetProcAddress(library_, "IQ_SubmitMetric"));
    if (!submit_) {
        CIQ_LOG(DEBLOG_ERROR, L"[CIQAgent] Failed to get the process address s_pfIQ_SubmitMetric!");
        return FALSE;
    }
    if (int result = submit_(metric, record, size); result != 0) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] IQ_SubmitMetric(%d, 0x%08x, %d) Fail: %d", metric,
                static_cast<unsigned>(reinterpret_cast<uintptr_t>(record)), size, result);
        return FALSE;
    }
    CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] Submit the %s metrics end.", kind);
    return TRUE;
}

BOOL CIQAgent::SubmitRequestMetrics(const wchar_t*, DWORD size, DWORD connection, DWORD method,
                                    DWORD appType) {
    CIQ_LOG(DEBLOG_INFO,
            L"[CIQAgent] Start to submit the request metrics. Size:%u, SocketId:%u, ReqType: %d, AppType:%d",
            size, connection, method, appType);
    // The record has one byte for the application type, so only the low byte is kept: 0x102 is
    // stored as 2.
    CiqRequestRecord record{size, connection, uint8_t(method != 0 ? 1 : 0), 0, 0, uint8_t(appType), Bearer()};
    return Submit(kCiqRequestMetric, &record, sizeof record, L"request");
}

BOOL CIQAgent::SubmitResponseMetrics(const wchar_t*, DWORD size, DWORD connection, DWORD status,
                                     DWORD appType) {
    CIQ_LOG(DEBLOG_INFO,
            L"[CIQAgent] Start to submit the response metrics. Size:%u, SocketId:%u, Code: %d, AppType:%d",
            size, connection, status, appType);
    CiqResponseRecord record{size, connection, uint16_t(status), 0, 0, uint8_t(appType), Bearer()};
    return Submit(kCiqResponseMetric, &record, sizeof record, L"response");
}

BOOL CIQAgent::Deinit() {
    std::lock_guard guard(lock_);
    if (!initialised_) return TRUE;
    if (!library_) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] s_hCIQLib is invalid");
        return FALSE;
    }
    if (!shutdown_) shutdown_ = reinterpret_cast<ShutdownFn>(GetProcAddress(library_, "IQ_Shutdown"));
    if (!shutdown_) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] Failed to get the process address of s_pfIQ_Shutdown!");
        return FALSE;
    }
    // A failed shutdown leaves initialised_ set, so a later Deinit tries again.
    if (int result = shutdown_(); result != 0) {
        CIQ_LOG(DEBLOG_INFO, L"[CIQAgent] IQ_Shutdown() Fail: %d", result);
        return FALSE;
    }
    initialised_ = false;
    return TRUE;
}

BOOL CIQAgent::Unload() {
    std::lock_guard guard(lock_);
    if (library_) FreeLibrary(library_);
    library_ = nullptr;
    // These pointers lead into the library just freed. Cleared, they are looked up afresh in the
    // next one loaded.
    init_ = nullptr;
    submit_ = nullptr;
    shutdown_ = nullptr;
    return TRUE;
}

}  // namespace netfetch
