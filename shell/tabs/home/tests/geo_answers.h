// The geo service as the home tab's tests script it: QorGeoService.dll talks to a scripted
// "QGS0:" in the test's own process, with the location terms already accepted (so no terms
// dialog comes up).
#pragma once

#include <windows.h>

#include <string>

#include "fake_geo_service.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"

class GeoAnswers {
public:
    GeoAnswers() {
        SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 1);
        SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 1);
    }
    bool ok() const { return host_.ok(); }

    void Position(double longitude, double latitude, HRESULT result = S_OK) {
        FakeGeoAnswer& answer = host_->answers[GEOSRVC_NETWORK_POSITION];
        answer.longitude = longitude;
        answer.latitude = latitude;
        answer.result = int32_t(result);
    }
    // The names in the device language, or in "en-us".
    void Names(bool english, const std::wstring& country, const std::wstring& code, const std::wstring& admin,
               const std::wstring& locality) {
        FakeGeoAnswer& answer = english ? host_->englishNames : host_->answers[GEOSRVC_CITY_NAME_EX];
        SetField(answer.text1, hs::ToUtf16(country));
        SetField(answer.text2, hs::ToUtf16(code));
        SetField(answer.text3, hs::ToUtf16(admin));
        SetField(answer.text4, hs::ToUtf16(locality));
    }
    void NamesResult(HRESULT result) {
        host_->answers[GEOSRVC_CITY_NAME_EX].result = int32_t(result);
        host_->englishNames.result = int32_t(result);
    }
    // How many requests of this command reached the service.
    int Sent(DWORD command) {
        int n = 0;
        for (int i = 0; i < host_->seenCount; ++i) n += host_->seen[i].command == command;
        return n;
    }
    static void SetDword(const wchar_t* key, const wchar_t* name, DWORD value) {
        hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                     std::string_view(reinterpret_cast<const char*>(&value), 4));
    }

private:
    InProcessGeoHost host_;
};
