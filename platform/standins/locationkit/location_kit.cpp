// The location kit "CLL0:", location.dll in the device host: its provider list ("gps", code 1;
// "network", code 2), the serving cell's position from the location server's cell table, and
// reverse geocoding from its gazetteer. It answers only while the kit's terms are accepted and
// the asking program has permission (read at start and at each refresh). Every request is a line
// of <root>/standins/CLL0.log.
//
// HKLM "Software\Handset\LocationKit": "ServingCell" ("MCC MNC LAC CELL"), "StatusGps" and
// "StatusNetwork" (the status a provider answers; absent: found by the kit), and per request code
// N "Reply<N>", a file whose bytes answer that code as they stand.
#include <windows.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "handset/devices.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/location_kit.h"
#include "standin_log.h"

namespace {

constexpr wchar_t kKitKey[] = L"SOFTWARE\\Google\\cll";
constexpr wchar_t kSettingsKey[] = L"Software\\Handset\\LocationKit";

struct Consent {
    bool accepted = false;
    std::set<std::wstring> permitted;
};
std::mutex g_lock;
Consent g_consent;

bool ReadDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD* value) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return false;
    DWORD data = 0, size = sizeof data, type = 0;
    const bool ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(&data),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_DWORD;
    RegCloseKey(key);
    if (ok) *value = data;
    return ok;
}

std::wstring ReadText(const std::wstring& path, const std::wstring& name) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, 0, &key) != ERROR_SUCCESS) return L"";
    wchar_t text[520] = {};
    DWORD size = sizeof text - sizeof(wchar_t), type = 0;
    const bool ok = RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(text),
                                     &size) == ERROR_SUCCESS &&
                    type == REG_SZ;
    RegCloseKey(key);
    return ok ? text : L"";
}

void ReadConsent() {
    Consent consent;
    DWORD value = 0;
    consent.accepted = ReadDword(HKEY_LOCAL_MACHINE, kKitKey, L"tos accepted", &value) && value != 0;
    HKEY list = nullptr;
    const std::wstring listPath = std::wstring(kKitKey) + L"\\permission list";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, listPath.c_str(), 0, 0, &list) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            DWORD chars = 256;
            if (RegEnumKeyExW(list, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            if (ReadDword(HKEY_LOCAL_MACHINE, listPath + L"\\" + name, name, &value) && value != 0)
                consent.permitted.insert(name);
        }
        RegCloseKey(list);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_consent = consent;
    standin::Record("CLL0", std::string("consent\t") + (consent.accepted ? "tos" : "no-tos") + "\t" +
                                std::to_string(consent.permitted.size()));
}

bool Allowed(const std::wstring& program) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_consent.accepted && g_consent.permitted.count(program) > 0;
}

std::wstring Utf16Text(const char16_t* field, size_t units) {
    std::wstring text;
    for (size_t i = 0; i < units && field[i]; ++i) text += wchar_t(field[i]);
    return text;
}

void PutUtf16(const std::wstring& text, char16_t* field, size_t units) {
    std::u16string u = hs::ToUtf16(text);
    size_t n = u.size() < units - 1 ? u.size() : units - 1;
    std::memcpy(field, u.data(), n * 2);
    field[n] = 0;
}

// The bytes a test has set to answer a request code, when it has.
bool FixedReply(DWORD code, std::string* bytes) {
    const std::wstring file = ReadText(kSettingsKey, L"Reply" + std::to_wstring(code));
    if (file.empty()) return false;
    std::ifstream in(hs::ToUtf8(file), std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

std::vector<std::string> Lines(const wchar_t* cePath) {
    std::vector<std::string> lines;
    HANDLE file = CreateFileW(cePath, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return lines;
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0) text.append(buffer, got);
    CloseHandle(file);
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line[0] != '#') lines.push_back(line);
    }
    return lines;
}

std::vector<std::string> Split(const std::string& line, char separator) {
    std::vector<std::string> fields;
    std::string field;
    std::istringstream in(line);
    while (std::getline(in, field, separator)) fields.push_back(field);
    return fields;
}

struct CellFix {
    double latitude = 0, longitude = 0;
    int accuracy = 0;
};

bool CellPosition(const std::wstring& cell, CellFix* fix) {
    if (cell.empty() || cell == L"none") return false;
    const std::string wanted = hs::ToUtf8(cell);
    for (const std::string& line : Lines(L"\\Windows\\Location\\cells.txt")) {
        std::istringstream in(line);
        std::string mcc, mnc, lac, id;
        CellFix f;
        if (!(in >> mcc >> mnc >> lac >> id >> f.latitude >> f.longitude >> f.accuracy)) continue;
        if (mcc + " " + mnc + " " + lac + " " + id == wanted) {
            *fix = f;
            return true;
        }
    }
    return false;
}

double Metres(double lat1, double lon1, double lat2, double lon2) {
    const double k = M_PI / 180;
    const double a = std::pow(std::sin((lat2 - lat1) * k / 2), 2) +
                     std::cos(lat1 * k) * std::cos(lat2 * k) * std::pow(std::sin((lon2 - lon1) * k / 2), 2);
    return 2 * 6371000.0 * std::atan2(std::sqrt(a), std::sqrt(1 - a));
}

// Reverse geocoding: the nearest place within 30 km, its names in the asked language; a language
// the gazetteer does not know gives the country code only.
void Geocode(const CllGeocodeRequest& request, CllAddressList* reply) {
    const std::wstring locale = Utf16Text(request.locale, 12);
    const std::string language = hs::ToUtf8(locale.substr(0, 2));
    std::vector<std::vector<std::string>> places;
    std::map<std::string, std::string> names, countries;
    std::set<std::string> languages;
    for (const std::string& line : Lines(L"\\Windows\\Location\\places.txt")) {
        std::vector<std::string> f = Split(line, '\t');
        if (f.size() == 7 && f[0] == "place") places.push_back(f);
        if (f.size() == 4 && f[0] == "name") {
            languages.insert(f[1]);
            if (f[1] == language) names[f[2]] = f[3];
        }
        if (f.size() == 3 && f[0] == "country") countries[f[1]] = f[2];
    }
    const bool known = languages.count(language) > 0;
    auto named = [&](const std::string& english) {
        auto it = names.find(english);
        return it != names.end() ? it->second : english;
    };
    const std::vector<std::string>* best = nullptr;
    double nearest = 30000;
    for (const auto& place : places) {
        const double d = Metres(request.latitude, request.longitude, std::atof(place[1].c_str()),
                                std::atof(place[2].c_str()));
        if (d < nearest) {
            nearest = d;
            best = &place;
        }
    }
    if (best == nullptr || request.maxResults < 1) return;
    const auto& p = *best;
    CllAddressEntry& entry = reply->entries[0];
    reply->count = 1;
    entry.hasLatitude = 1;
    entry.latitude = std::atof(p[1].c_str());
    entry.hasLongitude = 1;
    entry.longitude = std::atof(p[2].c_str());
    PutUtf16(hs::FromUtf8(p[3]), entry.countryCode, 16);
    PutUtf16(locale, entry.locale, 16);
    if (!known) return;
    const std::string country = countries.count(p[3]) ? named(countries[p[3]]) : "";
    PutUtf16(hs::FromUtf8(country), entry.countryName, 16);
    PutUtf16(hs::FromUtf8(named(p[4])), entry.adminArea, 16);
    PutUtf16(hs::FromUtf8(named(p[5])), entry.locality, 64);
    PutUtf16(hs::FromUtf8(p[6]), entry.lines[0], 64);
    PutUtf16(hs::FromUtf8(named(p[5])), entry.lines[1], 64);
    if (!country.empty()) PutUtf16(hs::FromUtf8(country), entry.lines[2], 64);
}

DWORD Status(const wchar_t* name) {
    DWORD value = 0;
    return ReadDword(HKEY_LOCAL_MACHINE, kSettingsKey, name, &value) ? value : DWORD(-1);
}

BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" DWORD_PTR CLL_Init(DWORD_PTR, LPCVOID) {
    ReadConsent();
    return 1;
}

extern "C" BOOL CLL_Deinit(DWORD_PTR) {
    return TRUE;
}

extern "C" DWORD_PTR CLL_Open(DWORD_PTR, DWORD, DWORD) {
    return 1;
}

extern "C" BOOL CLL_Close(DWORD_PTR) {
    return TRUE;
}

extern "C" BOOL CLL_IOControl(DWORD_PTR, DWORD code, PBYTE in, DWORD inBytes, PBYTE out, DWORD outBytes,
                              PDWORD actual) {
    if (code == IOCTL_SERVICE_REFRESH) {
        ReadConsent();
        return TRUE;
    }
    std::string fixed;
    if (FixedReply(code, &fixed)) {
        const size_t n = fixed.size() < outBytes ? fixed.size() : outBytes;
        if (out && n) std::memcpy(out, fixed.data(), n);
        if (actual) *actual = DWORD(n);
        standin::Record("CLL0", std::to_string(code) + "\treply\t" + std::to_string(n));
        return TRUE;
    }
    if (code == CLL_CODE_GEOCODE) {
        CllGeocodeRequest request{};
        if (!in || inBytes < sizeof request || !out || outBytes < sizeof(CllAddressList))
            return Fail(ERROR_INVALID_PARAMETER);
        std::memcpy(&request, in, sizeof request);
        const std::wstring app = Utf16Text(request.appName, 64);
        const std::wstring locale = Utf16Text(request.locale, 12);
        std::string line = "5\t" + hs::ToUtf8(locale) + "\t" + std::to_string(request.maxResults) + "\t" +
                           std::to_string(request.timeout) + "\t" + hs::ToUtf8(app);
        if (!Allowed(app)) {
            standin::Record("CLL0", line + "\trefused");
            return Fail(ERROR_ACCESS_DENIED);
        }
        auto* reply = reinterpret_cast<CllAddressList*>(out);
        std::memset(reply, 0, sizeof *reply);
        Geocode(request, reply);
        if (actual) *actual = sizeof *reply;
        standin::Record("CLL0", line + "\t" + std::to_string(reply->count));
        return TRUE;
    }
    CllRequest request{};
    if (!in || inBytes < sizeof request) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(&request, in, sizeof request);
    const std::wstring app = Utf16Text(request.appName, 64);
    const std::string head = std::to_string(code) + "\t" + hs::ToUtf8(app);
    if (!Allowed(app)) {
        standin::Record("CLL0", head + "\trefused");
        return Fail(ERROR_ACCESS_DENIED);
    }
    if (code == CLL_CODE_PROVIDERS) {
        if (!out || outBytes < sizeof(CllProviderList)) return Fail(ERROR_INVALID_PARAMETER);
        CllProviderList list{};
        list.version = CLL_VERSION;
        list.size = sizeof list;
        list.count = 2;
        PutUtf16(L"gps", list.entries[0].name, 16);
        list.entries[0].accuracy = 50;
        list.entries[0].rank2 = 3;
        list.entries[0].flag2 = 1;
        list.entries[0].capability1 = list.entries[0].capability2 = list.entries[0].capability3 = 1;
        list.entries[0].requestCode = CLL_CODE_GPS;
        PutUtf16(L"network", list.entries[1].name, 16);
        list.entries[1].accuracy = 500;
        list.entries[1].rank2 = 1;
        list.entries[1].requestCode = CLL_CODE_NETWORK;
        std::memcpy(out, &list, sizeof list);
        if (actual) *actual = sizeof list;
        standin::Record("CLL0", head + "\t2");
        return TRUE;
    }
    if (code != CLL_CODE_GPS && code != CLL_CODE_NETWORK) return Fail(ERROR_NOT_SUPPORTED);
    if (!out || outBytes < sizeof(CllLocation)) return Fail(ERROR_INVALID_PARAMETER);
    CllLocation location{};
    location.version = CLL_VERSION;
    location.size = sizeof location;
    DWORD status = Status(code == CLL_CODE_GPS ? L"StatusGps" : L"StatusNetwork");
    CellFix fix;
    if (code == CLL_CODE_NETWORK && status == DWORD(-1)) {
        status = CellPosition(ReadText(kSettingsKey, L"ServingCell"), &fix) ? CLL_STATUS_OK
                                                                            : CLL_STATUS_UNAVAILABLE;
    } else if (status == DWORD(-1)) {
        status = CLL_STATUS_OFF;  // no GPS feed on the handset yet
    }
    location.status = status;
    location.providerIndex = code == CLL_CODE_GPS ? 0 : 1;
    if (status == CLL_STATUS_OK && code == CLL_CODE_NETWORK) {
        location.time = int32_t(GetTickCount());
        location.hasLatitude = location.hasLongitude = 1;
        location.latitude = float(fix.latitude);
        location.longitude = float(fix.longitude);
        location.hasValueA = 1;
        location.valueA = float(fix.accuracy);
    }
    std::memcpy(out, &location, sizeof location);
    if (actual) *actual = sizeof location;
    standin::Record("CLL0", head + "\tstatus " + std::to_string(status));
    return TRUE;
}

extern "C" void CLL_PowerUp(DWORD_PTR) {}
extern "C" void CLL_PowerDown(DWORD_PTR) {}
