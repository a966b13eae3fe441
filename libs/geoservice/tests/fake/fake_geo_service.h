// A scripted "QGS0:" for tests of the geo service's clients, hosted by a device host inside the
// test process (InProcessGeoHost). It records every request and answers each command from the
// script; a command 4 whose locale is "en-us" has a script of its own.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "GeoSrvc.h"

struct FakeGeoAnswer {
    int32_t result = 0;
    double longitude = 0, latitude = 0;
    char16_t text1[260] = {}, text2[50] = {}, text3[50] = {}, text4[50] = {};
    DWORD actual = sizeof(GeoSrvcReply);  // the length the service reports
};

struct FakeGeoState {
    GeoSrvcRequest seen[64] = {};
    int seenCount = 0;
    FakeGeoAnswer answers[7];    // by command
    FakeGeoAnswer englishNames;  // command 4 in "en-us"
    void Clear() { *this = FakeGeoState{}; }
};

// UTF-16 field of an answer.
template <size_t N>
void SetField(char16_t (&field)[N], const std::u16string& text) {
    size_t n = text.size() < N - 1 ? text.size() : N - 1;
    for (size_t i = 0; i < N; ++i) field[i] = i < n ? text[i] : 0;
}

class TestDeviceHost;

// A device host in this process serving the fake as "QGS0:" (and nothing else).
class InProcessGeoHost {
public:
    InProcessGeoHost();
    ~InProcessGeoHost();
    InProcessGeoHost(const InProcessGeoHost&) = delete;
    InProcessGeoHost& operator=(const InProcessGeoHost&) = delete;

    bool ok() const { return state_ != nullptr; }
    FakeGeoState* operator->() { return state_; }
    FakeGeoState& state() { return *state_; }
    // Stops the fake service: "QGS0:" then cannot be opened.
    void StopService();

private:
    std::unique_ptr<TestDeviceHost> host_;
    HMODULE fake_ = nullptr;
    FakeGeoState* state_ = nullptr;
};
