// The phone's place for the home clock's weather query: the geo service library bound at run
// time (CSimpGeoServiceProxy), the device-location cache that stores what it named
// (CLocationRegSetting, over CLocRegKey), and the automatic time zone that asks the time-zone
// program Meridel to follow a new place (CAutoTimeZoneMgr).
#pragma once

#include <windows.h>

#include <cstdint>

// A registry key on the stack for the location cache and the time zone.
class CLocRegKey {
public:
    CLocRegKey() = default;
    ~CLocRegKey() { Close(); }
    CLocRegKey(const CLocRegKey&) = delete;
    CLocRegKey& operator=(const CLocRegKey&) = delete;

    bool Open(HKEY root, const wchar_t* subkey, bool flush);
    bool Close();
    bool QueryString(const wchar_t* name, wchar_t* buffer, DWORD characters);
    bool QueryDWORD(const wchar_t* name, DWORD* value);
    // A new buffer of the stored size in *buffer, which the caller frees with delete[].
    bool QueryBinary(const wchar_t* name, BYTE** buffer, DWORD* size = nullptr);
    bool SetString(const wchar_t* name, const wchar_t* text);
    bool SetBinary(const wchar_t* name, const void* data, DWORD size);

private:
    void FlushAfterWrite();
    HKEY key_ = nullptr;
    BYTE flush_ = 1;
};

// The English summary of the current place under HKCU \Software\Qor\Pelara "Weather.CurLocInfoEng":
// a UTC SYSTEMTIME, then UTF-16 fields, each NUL-terminated and zero-padded.
struct CurLocInfoEng {
    SYSTEMTIME time;
    uint16_t countryCode[8];
    uint16_t countryName[64];
    uint16_t adminName[64];
    uint16_t localName[64];
};
static_assert(sizeof(CurLocInfoEng) == 416);

class CLocationRegSetting {
public:
    // Writes the device-location cache, "CurTime" last; true when all of it was written.
    static bool SaveLocReg(double longitude, double latitude, const wchar_t* adminName,
                           const wchar_t* localName, const wchar_t* countryCode, const wchar_t* countryName,
                           const wchar_t* adminNameEng, const wchar_t* localNameEng,
                           const wchar_t* countryCodeEng, const wchar_t* countryNameEng);
};

// Starts "\Windows\Meridel.exe" when the network time option is on and the cached place is new.
class CAutoTimeZoneMgr {
public:
    virtual ~CAutoTimeZoneMgr() = default;
    bool LoadLocalCity();
    bool CallAutoTimeZoneIfNecessary();
    bool CallMeridel(const wchar_t* arguments);

private:
    void TraceEnding(const wchar_t* tag);
    SYSTEMTIME lastTime_ = {};
    wchar_t lastPlace_[260] = {};
};

// QorGeoService.dll, loaded by name for one task on one thread.
class CSimpGeoServiceProxy {
public:
    CSimpGeoServiceProxy() = default;
    virtual ~CSimpGeoServiceProxy() { Deinit(); }
    CSimpGeoServiceProxy(const CSimpGeoServiceProxy&) = delete;
    CSimpGeoServiceProxy& operator=(const CSimpGeoServiceProxy&) = delete;

    bool LoadGPSLibrary();
    bool Init();
    void Deinit();
    void UnLoadGPSLibrary();
    bool GetNetworkLongLat(double* longitude, double* latitude, bool* keepTrying);
    bool GetLocalName(const wchar_t* language, double longitude, double latitude, wchar_t* adminName,
                      int adminSize, wchar_t* localName, int localSize, wchar_t* countryCode, int codeSize,
                      wchar_t* countryName, int nameSize);
    bool CheckTOS();

    // What the library answers when the location terms are not accepted.
    static constexpr HRESULT kTermsNotAccepted = HRESULT(0x880000A2);

private:
    using InitFn = HRESULT (*)();
    using DeinitFn = HRESULT (*)();
    using LongLatFn = HRESULT (*)(double*, double*);
    using CityFn = HRESULT (*)(double, double, wchar_t*, int*, wchar_t*, int*);
    using CityExFn = HRESULT (*)(const wchar_t*, int, double, double, wchar_t*, int*, wchar_t*, int*,
                                 wchar_t*, int*, wchar_t*, int*);
    using TosFn = int (*)();

    HMODULE library_ = nullptr;
    bool initialised_ = false;
    InitFn init_ = nullptr;
    DeinitFn deinit_ = nullptr;
    LongLatFn getLongLat_ = nullptr;
    CityFn getCity_ = nullptr;
    CityExFn getCityEx_ = nullptr;
    TosFn checkTos_ = nullptr;
};
