// The metrics agent: every request and response of a client is reported to the device's metrics
// client (CIQClient.dll) when HKLM\Software\Qor\CIQAgent "EnableCIQ" is 1. One agent per process,
// shared by every client; nothing it does reaches a client's caller.
#pragma once

#include <windows.h>

#include <cstdint>
#include <mutex>

namespace netfetch {

#pragma pack(push, 1)
struct CiqRequestRecord {
    uint32_t size;
    uint32_t connection;
    uint8_t requestType;
    uint8_t zero1;
    uint8_t zero2;
    uint8_t appType;
    uint8_t bearer;
};
struct CiqResponseRecord {
    uint32_t size;
    uint32_t connection;
    uint16_t status;
    uint8_t zero1;
    uint8_t zero2;
    uint8_t appType;
    uint8_t bearer;
};
#pragma pack(pop)
static_assert(sizeof(CiqRequestRecord) == 13 && sizeof(CiqResponseRecord) == 14);

constexpr DWORD kCiqRequestMetric = 0x4E543046;   // "NT0F"
constexpr DWORD kCiqResponseMetric = 0x4E543130;  // "NT10"

class CIQAgent {
public:
    explicit CIQAgent(const wchar_t* library = L"CIQClient.dll") : libraryName_(library) {}
    static CIQAgent& Process();

    static BOOL IsEnabled();
    // The bearer the records carry, from the system state.
    static uint8_t Bearer();

    BOOL Load();
    BOOL Init();
    BOOL SubmitRequestMetrics(const wchar_t* path, DWORD size, DWORD connection, DWORD method, DWORD appType);
    BOOL SubmitResponseMetrics(const wchar_t* path, DWORD size, DWORD connection, DWORD status,
                               DWORD appType);
    BOOL Deinit();
    BOOL Unload();

private:
    using InitFn = int (*)();
    using SubmitFn = int (*)(DWORD metric, const void* record, DWORD size);
    using ShutdownFn = int (*)();

    BOOL LoadLocked();
    BOOL InitLocked();
    BOOL Submit(DWORD metric, const void* record, DWORD size, const wchar_t* kind);

    // Two workers may report at once: loading, initialising and the lookups happen once, under this.
    std::recursive_mutex lock_;
    const wchar_t* libraryName_;
    HMODULE library_ = nullptr;
    bool initialised_ = false;
    InitFn init_ = nullptr;
    SubmitFn submit_ = nullptr;
    ShutdownFn shutdown_ = nullptr;
};

}  // namespace netfetch
