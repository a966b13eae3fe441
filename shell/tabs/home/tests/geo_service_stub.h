// The test build of QorGeoService.dll: what it answers is set by the test through GeoStubControl,
// which hands out the library's one state record (GeoLibrary below, for the tests' side).
#pragma once

#include <windows.h>

struct GeoStubState {
    HRESULT initResult = 0;
    HRESULT longLatResult = 0;
    double longitude = 0, latitude = 0;
    HRESULT cityResult = 0;
    // Texts for the device language (null) and for "en-us"; a text of 260 characters or more is
    // not copied, as the library does.
    const wchar_t* names[2][4] = {};  // country name, country code, admin area, locality
    int tos = 0;
    int initCalls = 0, deinitCalls = 0;
    const wchar_t* lastLanguage = nullptr;
    int lastRoaming = -1;
};

using GeoStubControlFn = GeoStubState* (*)();

// The stub's state, reached through the same module the proxy loads; cleared on construction.
class GeoLibrary {
public:
    GeoLibrary() : module_(LoadLibraryW(L"QorGeoService.dll")) {
        auto control = reinterpret_cast<GeoStubControlFn>(GetProcAddress(module_, L"GeoStubControl"));
        state_ = control != nullptr ? control() : nullptr;
        if (state_ != nullptr) *state_ = GeoStubState{};
    }
    ~GeoLibrary() { FreeLibrary(module_); }
    GeoLibrary(const GeoLibrary&) = delete;
    GeoLibrary& operator=(const GeoLibrary&) = delete;
    GeoStubState* operator->() { return state_; }
    bool ok() const { return state_ != nullptr; }

private:
    HMODULE module_;
    GeoStubState* state_;
};
