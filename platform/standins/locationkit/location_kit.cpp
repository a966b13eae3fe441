// The location kit "CLL0:", location.dll in the device host: its provider list ("gps", code 1;
// "network", code 2), the serving cell's position and reverse geocoding, both asked of the
// location server over HTTP (the web stand-in's /cll/ paths, reached through the handset's host
// name table). It answers only while the kit's terms are accepted and the asking program has
// permission (read at start and at each refresh). Every request is a line of
// <root>/standins/CLL0.log.
//
// The network provider's cell is the phone's serving cell (handset/host/serving_cell.h); the gps
// provider follows the phone's GPS through the GPSAPI: off (5) while its service is off, unavailable
// (4) without a fix of the last 5 s, else the fix.
// HKLM "Software\Handset\LocationKit": "StatusGps" and "StatusNetwork" (the status a provider
// answers; absent: found by the kit), and per request code N "Reply<N>", a file whose bytes answer
// that code as they stand.
#include <windows.h>

#include <curl/curl.h>

#include <atomic>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "handset/devices.h"
#include "handset/gpsapi.h"
#include "handset/host/root.h"
#include "handset/host/serving_cell.h"
#include "handset/host/text.h"
#include "handset/location_kit.h"
#include "handset/state_notify.h"
#include "standin_log.h"

namespace {

constexpr wchar_t kKitKey[] = L"SOFTWARE\\Google\\cll";
constexpr wchar_t kSettingsKey[] = L"Software\\Handset\\LocationKit";

// A snapshot of the registry's consent. Until the first ReadConsent it is empty, and Allowed
// refuses every program.
struct Consent {
    bool accepted = false;
    std::set<std::wstring> permitted;
};
// Guards g_consent, which a refresh replaces while other requests may be asking Allowed.
std::mutex g_lock;
Consent g_consent;

bool ReadDword(HKEY root, const std::wstring& path, const std::wstring& name, DWORD* value) {
    return SUCCEEDED(RegistryGetDWORD(root, path.c_str(), name.c_str(), value));
}

// Gives an empty string on failure, so callers cannot tell an absent value from an empty one.
std::wstring ReadText(const std::wstring& path, const std::wstring& name) {
    wchar_t text[520] = {};
    return SUCCEEDED(RegistryGetString(HKEY_LOCAL_MACHINE, path.c_str(), name.c_str(), text, 520)) ? text
                                                                                                   : L"";
}

void ReadConsent() {
    // Built aside and copied under the lock in one go, so a request sees either the old consent or
    // the new one, not a half-read list.
    Consent consent;
    DWORD value = 0;
    consent.accepted = ReadDword(HKEY_LOCAL_MACHINE, kKitKey, L"tos accepted", &value) && value != 0;
    HKEY list = nullptr;
    const std::wstring listPath = std::wstring(kKitKey) + L"\\permission list";
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, listPath.c_str(), 0, 0, &list) == ERROR_SUCCESS) {
        for (DWORD i = 0;; ++i) {
            wchar_t name[256];
            // Set anew each round, because the enumeration overwrites it with the length of the
            // name it found.
            DWORD chars = 256;
            if (RegEnumKeyExW(list, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            // Each program has a subkey holding a value of the same name: "permission
            // list\app.exe" with a value "app.exe" that is not 0 permits app.exe. A subkey without
            // that value permits nothing.
            if (ReadDword(HKEY_LOCAL_MACHINE, listPath + L"\\" + name, name, &value) && value != 0)
                consent.permitted.insert(name);
        }
        RegCloseKey(list);
    }
    std::lock_guard<std::mutex> guard(g_lock);
    g_consent = consent;
    std::string permitted;
    // The set is ordered, so the log line lists the programs in the same order whatever order the
    // registry gives.
    for (const std::wstring& program : consent.permitted)
        permitted += (permitted.empty() ? "" : ",") + hs::ToUtf8(program);
    standin::Record("CLL0", std::string("consent\t") + (consent.accepted ? "tos" : "no-tos") + "\t" +
                                (permitted.empty() ? "-" : permitted));
}

// The name must match the registry's spelling exactly, case included.
bool Allowed(const std::wstring& program) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_consent.accepted && g_consent.permitted.count(program) > 0;
}

std::wstring Utf16Text(const char16_t* field, size_t units) {
    std::wstring text;
    // Stops at the field's end as well as at a zero, so a field filled to the brim without a
    // terminator is read correctly.
    for (size_t i = 0; i < units && field[i]; ++i) text += wchar_t(field[i]);
    return text;
}

void PutUtf16(const std::wstring& text, char16_t* field, size_t units) {
    std::u16string u = hs::ToUtf16(text);
    // Cuts the text to leave room for the terminator: a field of 16 units holds 15. Units after
    // the terminator are left as they were, so callers pass zeroed structures.
    size_t n = u.size() < units - 1 ? u.size() : units - 1;
    std::memcpy(field, u.data(), n * 2);
    field[n] = 0;
}

// The bytes a test has set to answer a request code, when it has.
bool FixedReply(DWORD code, std::string* bytes) {
    const std::wstring file = ReadText(kSettingsKey, L"Reply" + std::to_wstring(code));
    if (file.empty()) return false;
    // The path is opened as it stands, not placed under the handset's root. A file that cannot be
    // opened means no fixed reply, and the request is served in the usual way; an empty file is a
    // valid reply of no bytes.
    std::ifstream in(hs::ToUtf8(file), std::ios::binary);
    if (!in) return false;
    bytes->assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return true;
}

constexpr char kServerHost[] = "location.qorgeo.example";
constexpr long kCellLookupMs = 5000;

// libcurl ends the transfer with an error when the returned count differs from what it handed
// over.
size_t Collect(char* data, size_t size, size_t count, void* body) {
    static_cast<std::string*>(body)->append(data, size * count);
    return size * count;
}

// A GET of the location server's path; false (with a note) when no answer of status 200 came
// within the time.
bool AskServer(const std::string& pathAndQuery, long timeoutMs, std::string* body, std::string* note) {
    // The server's entry in the handset's host table, read at each request, so a changed entry
    // takes effect at once.
    const std::wstring target = [] {
        HKEY key = nullptr;
        std::wstring text;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts", 0, 0, &key) == ERROR_SUCCESS) {
            wchar_t value[256] = {};
            // One character less than the buffer is offered, so the zeroed last one ends the text
            // even if the registry data has no terminator.
            DWORD size = sizeof value - sizeof(wchar_t), type = 0;
            if (RegQueryValueExW(key, hs::FromUtf8(kServerHost).c_str(), nullptr, &type,
                                 reinterpret_cast<BYTE*>(value), &size) == ERROR_SUCCESS &&
                type == REG_SZ)
                text = value;
            RegCloseKey(key);
        }
        return text;
    }();
    // Without an entry no connection is tried, and the real network is never asked for the name.
    if (target.empty()) {
        *note = "no location server";
        return false;
    }
    CURL* curl = curl_easy_init();
    if (curl == nullptr) {
        *note = "no HTTP client";
        return false;
    }
    const std::string url = std::string("http://") + kServerHost + pathAndQuery;
    // Only the connection goes to the table's target; the URL and the Host header keep the
    // server's name. The value fills the part after the second colon, where libcurl expects a host
    // and a port.
    const std::string connectTo = std::string(kServerHost) + ":80:" + hs::ToUtf8(target);
    curl_slist* connect = curl_slist_append(nullptr, connectTo.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_CONNECT_TO, connect);
    // To libcurl a timeout of 0 means no limit, so zero and negative values become 1 ms instead.
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, timeoutMs > 0 ? timeoutMs : 1L);
    // Keeps libcurl from using signals for timeouts, which is needed in a process with several
    // threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROXY, "");
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Collect);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, body);
    const CURLcode result = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(curl);
    // libcurl does not copy the list, so it is freed only after the transfer and the handle are
    // done.
    curl_slist_free_all(connect);
    if (result != CURLE_OK) {
        *note = result == CURLE_OPERATION_TIMEDOUT ? "timed out"
                                                   : std::string("no answer: ") + curl_easy_strerror(result);
        return false;
    }
    // The body of an error page has been collected by now too; callers use the body only when this
    // function returns true.
    if (status != 200) {
        *note = "server status " + std::to_string(status);
        return false;
    }
    return true;
}

std::string Escaped(const std::string& text) {
    std::string out;
    // Unsigned, because isalnum must not get a negative value and the hex form must stay at two
    // digits. The UTF-8 bytes of "é" become "%C3%A9".
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += char(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

struct CellFix {
    double latitude = 0, longitude = 0;
    int accuracy = 0;
};

bool CellPosition(const hs::phone::ServingCell& cell, CellFix* fix, std::string* note) {
    std::string body;
    const std::string query = "/cll/cell?mcc=" + std::to_string(cell.mcc) +
                              "&mnc=" + std::to_string(cell.mnc) + "&lac=" + std::to_string(cell.lac) +
                              "&cell=" + std::to_string(cell.cell);
    // The cell lookup has its own limit of five seconds, whereas geocoding takes the limit from
    // its request.
    if (!AskServer(query, kCellLookupMs, &body, note)) return false;
    std::istringstream in(body);
    // The answer is three numbers separated by blanks: "10.5 20.25 300" is latitude, longitude and
    // an accuracy of 300. Text after them is ignored.
    if (!(in >> fix->latitude >> fix->longitude >> fix->accuracy)) {
        *note = "a cell answer that does not read";
        return false;
    }
    return true;
}

std::vector<std::string> Fields(const std::string& line) {
    std::vector<std::string> fields;
    std::istringstream in(line);
    // An empty field between two tabs is kept, but a tab at the very end adds none: "a", tab, "b",
    // tab gives two fields.
    for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
    return fields;
}

// Reverse geocoding: the server's places, at most the asked number and what the reply holds.
bool Geocode(const CllGeocodeRequest& request, CllAddressList* reply, std::string* note) {
    const std::wstring locale = Utf16Text(request.locale, 12);
    char position[96];
    std::snprintf(position, sizeof position, "lat=%.6f&lon=%.6f", double(request.latitude),
                  double(request.longitude));
    // The asked number is passed on to the server, a negative one as 0. The loop below has only
    // its own bound of 16, the entries a reply has room for.
    const std::string query = std::string("/cll/places?") + position +
                              "&lang=" + Escaped(hs::ToUtf8(locale)) +
                              "&max=" + std::to_string(request.maxResults < 0 ? 0 : request.maxResults);
    std::string body;
    if (!AskServer(query, long(request.timeout), &body, note)) return false;
    std::istringstream lines(body);
    for (std::string line; std::getline(lines, line) && reply->count < 16;) {
        const std::vector<std::string> f = Fields(line);
        // A line without latitude, longitude and country code is skipped before it takes up an
        // entry.
        if (f.size() < 3) continue;
        CllAddressEntry& entry = reply->entries[reply->count++];
        entry.hasLatitude = 1;
        entry.latitude = std::atof(f[0].c_str());
        entry.hasLongitude = 1;
        entry.longitude = std::atof(f[1].c_str());
        PutUtf16(hs::FromUtf8(f[2]), entry.countryCode, 16);
        // The language that was asked for, not one reported by the server.
        PutUtf16(locale, entry.locale, 16);
        if (f.size() < 7) continue;  // a language without names: the country code only
        PutUtf16(hs::FromUtf8(f[3]), entry.countryName, 16);
        PutUtf16(hs::FromUtf8(f[4]), entry.adminArea, 16);
        PutUtf16(hs::FromUtf8(f[5]), entry.locality, 64);
        int at = 0;
        // The address lines are the street text, the locality and the country, closed up where one
        // is empty: without a locality the country moves to the second line.
        for (const std::string& text : {f[6], f[5], f[3]}) {
            if (!text.empty()) PutUtf16(hs::FromUtf8(text), entry.lines[at++], 64);
        }
    }
    return true;
}

constexpr DWORD kGpsMaximumAgeMs = 5000;

// The GPS's status for the gps provider, and its fix when the status is 0.
DWORD GpsFix(GPS_POSITION* fix, std::string* note) {
    GPS_DEVICE device{};
    device.dwVersion = GPS_VERSION_1;
    device.dwSize = sizeof device;
    // A failed query of the state counts as the service being off.
    if (GPSGetDeviceState(&device) != ERROR_SUCCESS || device.dwServiceState != SERVICE_STATE_ON) {
        *note = "GPS off";
        return CLL_STATUS_OFF;
    }
    HANDLE gps = GPSOpenDevice(nullptr, nullptr, nullptr, 0);
    if (!gps) {
        *note = "GPS off";
        return CLL_STATUS_OFF;
    }
    // Version and size tell the GPS interface which layout of the structure it is to fill.
    fix->dwVersion = GPS_VERSION_1;
    fix->dwSize = sizeof *fix;
    const DWORD read = GPSGetPosition(gps, fix, kGpsMaximumAgeMs, 0);
    // Closed before the result is judged, so neither return below leaves the device open.
    GPSCloseDevice(gps);
    constexpr DWORD kPlace = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    // Both bits are required; a fix with only a latitude is no position.
    if (read != ERROR_SUCCESS || (fix->dwValidFields & kPlace) != kPlace) {
        *note = "no GPS fix";
        return CLL_STATUS_UNAVAILABLE;
    }
    return CLL_STATUS_OK;
}

DWORD Status(const wchar_t* name) {
    DWORD value = 0;
    // DWORD(-1) stands for "nothing set" and makes the caller find the status itself.
    return ReadDword(HKEY_LOCAL_MACHINE, kSettingsKey, name, &value) ? value : DWORD(-1);
}

// Sets the error and returns FALSE, so a request can be refused in one return statement.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

}  // namespace

extern "C" DWORD_PTR CLL_Init(DWORD_PTR, LPCVOID) {
    ReadConsent();
    // Any value but 0 tells the device host that the start succeeded. Nothing is kept per device
    // or per open handle, so the same 1 serves for both.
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

// The order of the checks matters: refresh first, then fixed replies, then geocoding with its own
// request structure, and last the codes that share CllRequest. Apart from the first two, a request
// must pass its size check and Allowed before it is served.
extern "C" BOOL CLL_IOControl(DWORD_PTR, DWORD code, PBYTE in, DWORD inBytes, PBYTE out, DWORD outBytes,
                              PDWORD actual) {
    if (code == IOCTL_SERVICE_REFRESH) {
        ReadConsent();
        return TRUE;
    }
    std::string fixed;
    // Comes before the consent and size checks, so a fixed reply reaches any program, whatever its
    // input. A reply longer than the caller's buffer is cut, and the cut length is reported.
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
        // Copied into a local, so the caller's bytes need no particular alignment.
        std::memcpy(&request, in, sizeof request);
        const std::wstring app = Utf16Text(request.appName, 64);
        const std::wstring locale = Utf16Text(request.locale, 12);
        std::string line = "5\t" + hs::ToUtf8(locale) + "\t" + std::to_string(request.maxResults) + "\t" +
                           std::to_string(request.timeout) + "\t" + hs::ToUtf8(app);
        // Refused before the server is asked, so a program without permission causes no traffic.
        if (!Allowed(app)) {
            standin::Record("CLL0", line + "\trefused");
            return Fail(ERROR_ACCESS_DENIED);
        }
        auto* reply = reinterpret_cast<CllAddressList*>(out);
        // Geocode counts up from the zero set here, and fields it does not fill must read as
        // absent.
        std::memset(reply, 0, sizeof *reply);
        std::string note;
        if (!Geocode(request, reply, &note)) {
            standin::Record("CLL0", line + "\t" + note);
            // Every failure reaches the program as a timeout; what really happened is only in the
            // log's note.
            return Fail(ERROR_TIMEOUT);
        }
        // The full structure's size, however few entries are filled; the reply's count tells how
        // many are valid.
        if (actual) *actual = sizeof *reply;
        standin::Record("CLL0", line + "\t" + std::to_string(reply->count));
        return TRUE;
    }
    CllRequest request{};
    if (!in || inBytes < sizeof request) return Fail(ERROR_INVALID_PARAMETER);
    std::memcpy(&request, in, sizeof request);
    const std::wstring app = Utf16Text(request.appName, 64);
    const std::string head = std::to_string(code) + "\t" + hs::ToUtf8(app);
    // Also asked for codes not served below, so a program without permission gets "access denied"
    // for them, not "not supported".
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
        // The code with which a program then asks this provider for its location.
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
    // A status set in the registry replaces the lookup altogether: even a set 0 answers without a
    // position, as nothing was found.
    DWORD status = Status(code == CLL_CODE_GPS ? L"StatusGps" : L"StatusNetwork");
    CellFix fix;
    GPS_POSITION gpsFix{};
    bool found = false;
    std::string note;
    if (code == CLL_CODE_NETWORK && status == DWORD(-1)) {
        const std::optional<hs::phone::ServingCell> cell = hs::phone::ReadServingCell();
        if (!cell) note = "no serving cell";
        // The cell is used only when there is one; otherwise the note about the missing cell
        // stands. CellPosition writes its own note when it fails.
        found = cell && CellPosition(*cell, &fix, &note);
        status = found ? CLL_STATUS_OK : CLL_STATUS_UNAVAILABLE;
    } else if (status == DWORD(-1)) {
        status = GpsFix(&gpsFix, &note);
        if (status == CLL_STATUS_OK) {
            found = true;
            fix.latitude = gpsFix.dblLatitude;
            fix.longitude = gpsFix.dblLongitude;
            // The receiver's horizontal dilution times a user range error of 5 m.
            const bool hasDop = gpsFix.dwValidFields & GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION;
            // A dilution of 1.4 gives 7 m; without a reported one, 2.0 is assumed and gives 10 m.
            fix.accuracy = int(std::lround(5.0 * (hasDop ? gpsFix.flHorizontalDilutionOfPrecision : 2.0f)));
            location.fixFlag = 1;
            location.gpsCount = int32_t(gpsFix.dwSatelliteCount);
        }
    }
    location.status = status;
    // The provider's place in the list answered for CLL_CODE_PROVIDERS: gps first, network second.
    // Both must keep the same order.
    location.providerIndex = code == CLL_CODE_GPS ? 0 : 1;
    if (found) {
        // The tick count when the answer is made, not the time of the fix. As a signed 32-bit
        // number it turns negative after about 24.8 days of running.
        location.time = int32_t(GetTickCount());
        location.hasLatitude = location.hasLongitude = 1;
        location.latitude = float(fix.latitude);
        location.longitude = float(fix.longitude);
        location.hasValueA = 1;
        location.valueA = float(fix.accuracy);
    }
    std::memcpy(out, &location, sizeof location);
    if (actual) *actual = sizeof location;
    standin::Record("CLL0", head + "\tstatus " + std::to_string(status) + (note.empty() ? "" : "\t" + note));
    // The call succeeds even when the provider is off or has no position; the program has to look
    // at the status and the "has" fields.
    return TRUE;
}

extern "C" void CLL_PowerUp(DWORD_PTR) {}
extern "C" void CLL_PowerDown(DWORD_PTR) {}
