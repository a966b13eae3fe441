// geoprobe VERB...: the geo library's exports as the shell calls them (loaded by name), one line
// per call: "<export> 0x<RESULT> <outputs>".
//   init | deinit | tos | check            gfnNetworkGPS_Init, _Deinit, the terms (qorInvokeCllTOS of
//                                          QorGeoTOS.dll, no parent) and gfnCheckGoogleTOS
//   longlat [noroam]                       gfnGetNetworkLongLat (Ex without leave to roam)
//   city LON LAT [LOCALE] [noroam]         gfnGetCityNameByLongLatEx, capacities 64/8/64/64
//   address LON LAT [LOCALE]               gfnGetAddressByLongLat
//   gps [N] [track]                        two every-position listeners and a once listener until
//                                          each has N calls (3): their counts, whether both saw the
//                                          same positions, and the first N
//   gpsinit | gpsread | gpstrack [track]   gfnGPS_Init; gfnGetGPSLongLat; tracking with a listener
//                                          until the standard input ends
#include <windows.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "QorGeoService.h"
#include "recording_listener.h"
#include "handset/host/text.h"

namespace {

template <typename Fn>
Fn Export(HMODULE module, const wchar_t* name) {
    return reinterpret_cast<Fn>(GetProcAddress(module, name));
}

// Each line goes to the standard output and to the debug log (which a booted handset's tests read).
void Say(const char* format, ...) {
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    OutputDebugStringW(hs::FromUtf8(std::string("geoprobe ") + line).c_str());
}

std::string Out(const wchar_t* text, int count) {
    return "\"" + hs::ToUtf8(text) + "\" " + std::to_string(count);
}

// ---- GPS ----

std::string Positions(const std::vector<GPS_POSITION>& seen, size_t n) {
    std::string text;
    for (size_t i = 0; i < seen.size() && i < n; ++i) {
        char one[64];
        std::snprintf(one, sizeof one, "%s%.5f,%.5f", i ? ";" : "", seen[i].dblLatitude,
                      seen[i].dblLongitude);
        text += one;
    }
    return text;
}

int Gps(const std::vector<std::wstring>& args, HMODULE geo) {
    const std::wstring& verb = args[0];
    const bool track = args.back() == L"track";
    auto init = Export<HRESULT (*)(BOOL)>(geo, L"gfnGPS_Init");
    auto deinit = Export<HRESULT (*)()>(geo, L"gfnGPS_DeInit");
    auto add = Export<HRESULT (*)(GPS_ListenerInterface*, BOOL)>(geo, L"gfnRegisterGPS_Listener");
    auto remove = Export<HRESULT (*)(GPS_ListenerInterface*)>(geo, L"gfnUnRegisterGPS_Listener");
    auto read = Export<HRESULT (*)(GPS_POSITION*)>(geo, L"gfnGetGPSLongLat");
    const HRESULT opened = init(track ? TRUE : FALSE);
    if (verb == L"gpsinit") {
        Say("gpsinit 0x%08X\n", unsigned(opened));
    } else if (verb == L"gpsread") {
        GPS_POSITION position{};
        const HRESULT hr = read(&position);
        Say("gpsread 0x%08X %.5f,%.5f\n", unsigned(hr), position.dblLatitude, position.dblLongitude);
    } else if (verb == L"gpstrack") {
        // Tracks, with a listener running the reads, until the standard input ends.
        RecordingListener probe;
        add(&probe, TRUE);
        Say("gpstrack 0x%08X\n", unsigned(opened));
        for (int c; (c = std::getchar()) != EOF;) {
        }
        remove(&probe);
    } else {
        // Two listeners of every position and one of a single call, until each has N calls.
        const size_t n = args.size() > 1 ? size_t(std::wcstoul(args[1].c_str(), nullptr, 10)) : 3;
        RecordingListener a, b, once;
        add(&a, TRUE);
        add(&b, TRUE);
        add(&once, FALSE);
        const DWORD ms = DWORD(n) * 3000 + 10000;
        a.WaitFor(n, ms);
        b.WaitFor(n, ms);
        once.WaitFor(1, ms);
        remove(&a);
        remove(&b);
        remove(&once);
        const std::vector<GPS_POSITION> seenA = a.Seen(), seenB = b.Seen(), seenOnce = once.Seen();
        const bool same = Positions(seenA, n) == Positions(seenB, n);
        Say("gps 0x%08X A=%zu B=%zu once=%zu same=%d %s\n", unsigned(opened), seenA.size(), seenB.size(),
            seenOnce.size(), same ? 1 : 0, Positions(seenA, n).c_str());
    }
    deinit();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::wstring> args;
    for (int i = 1; i < argc; ++i) args.push_back(hs::FromUtf8(argv[i]));
    if (args.empty()) {
        std::fprintf(stderr, "usage: geoprobe init|deinit|tos|check|longlat|city|address ...\n");
        return 2;
    }
    HMODULE geo = LoadLibraryW(L"QorGeoService.dll");
    if (geo == nullptr) {
        std::fprintf(stderr, "geoprobe: QorGeoService.dll does not load\n");
        return 1;
    }
    const std::wstring& verb = args[0];
    const bool noRoam = args.back() == L"noroam";
    if (noRoam) args.pop_back();
    if (verb.rfind(L"gps", 0) == 0) {
        Gps(args, geo);
    } else if (verb == L"init" || verb == L"deinit") {
        auto fn =
            Export<HRESULT (*)()>(geo, verb == L"init" ? L"gfnNetworkGPS_Init" : L"gfnNetworkGPS_Deinit");
        Say("%s 0x%08X\n", hs::ToUtf8(verb).c_str(), unsigned(fn()));
    } else if (verb == L"check") {
        Say("check %d\n", Export<int (*)()>(geo, L"gfnCheckGoogleTOS")());
    } else if (verb == L"tos") {
        HMODULE tos = LoadLibraryW(L"QorGeoTOS.dll");
        auto invoke = tos ? Export<HRESULT (*)(HWND, int*)>(tos, L"qorInvokeCllTOS") : nullptr;
        int answer = args.size() > 1 ? std::wcstol(args[1].c_str(), nullptr, 10) : 0;
        const HRESULT hr = invoke ? invoke(nullptr, &answer) : E_FAIL;
        Say("tos 0x%08X %d\n", unsigned(hr), answer);
    } else if (verb == L"longlat") {
        double longitude = 0, latitude = 0;
        const HRESULT hr = noRoam ? Export<HRESULT (*)(BOOL, double*, double*)>(
                                        geo, L"gfnGetNetworkLongLatEx")(FALSE, &longitude, &latitude)
                                  : Export<HRESULT (*)(double*, double*)>(geo, L"gfnGetNetworkLongLat")(
                                        &longitude, &latitude);
        Say("longlat 0x%08X %.6f %.6f\n", unsigned(hr), longitude, latitude);
    } else if ((verb == L"city" || verb == L"address") && args.size() >= 3) {
        const double longitude = std::wcstod(args[1].c_str(), nullptr),
                     latitude = std::wcstod(args[2].c_str(), nullptr);
        const wchar_t* locale = args.size() > 3 ? args[3].c_str() : nullptr;
        if (verb == L"city") {
            wchar_t name[64] = {}, code[8] = {}, admin[64] = {}, locality[64] = {};
            int nameCount = 64, codeCount = 8, adminCount = 64, localityCount = 64;
            using CityEx = HRESULT (*)(const wchar_t*, BOOL, double, double, wchar_t*, int*, wchar_t*, int*,
                                       wchar_t*, int*, wchar_t*, int*);
            const HRESULT hr = Export<CityEx>(geo, L"gfnGetCityNameByLongLatEx")(
                locale, noRoam ? FALSE : TRUE, longitude, latitude, name, &nameCount, code, &codeCount, admin,
                &adminCount, locality, &localityCount);
            Say("city 0x%08X %s %s %s %s\n", unsigned(hr), Out(name, nameCount).c_str(),
                Out(code, codeCount).c_str(), Out(admin, adminCount).c_str(),
                Out(locality, localityCount).c_str());
        } else {
            wchar_t address[260] = {};
            int count = 260;
            using Address = HRESULT (*)(const wchar_t*, BOOL, double, double, wchar_t*, int*);
            const HRESULT hr = Export<Address>(geo, L"gfnGetAddressByLongLat")(
                locale, noRoam ? FALSE : TRUE, longitude, latitude, address, &count);
            Say("address 0x%08X %s\n", unsigned(hr), Out(address, count).c_str());
        }
    } else {
        std::fprintf(stderr, "geoprobe: unknown verb\n");
        return 2;
    }
    std::fflush(stdout);
    return 0;
}
