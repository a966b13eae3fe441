/*
 * Gives callers the network position, place names and addresses, and publishes each new position.
 * fnInit comes first: it reads the registry settings, decides whether the program is blocked,
 * creates the geocoder and registers this object for network updates; fnDeinit undoes the last
 * two. Updates arrive through OnLocationChanged, which writes them to the process-wide
 * PublishedPosition store and the registry. The queries return 0 on success and a negative code
 * otherwise, while fnInit and fnDeinit return 1.
 */
#include "google_service.h"

#include <cstdio>
#include <vector>

#include "DebLog.h"
#include "location_kit.h"

namespace geosrvc {

namespace {

constexpr wchar_t kServiceKey[] = L"SOFTWARE\\Qor\\QorGeoservice";
constexpr wchar_t kUsedListKey[] = L"SOFTWARE\\Qor\\QorGeoservice\\Used list";
constexpr wchar_t kKitKey[] = L"SOFTWARE\\Google\\cll";
constexpr DWORD kDefaultCityNameTimeout = 5000;
constexpr int kMaxResults = 2;
constexpr int kUpdateRequestTries = 22;
constexpr float kInaccuracyLimit = 1000.0f;
constexpr wchar_t kNetwork[] = L"network";

#define LOGI(...) DEBLOG_MSG(DEBLOG_ZONE_QORGEOSRVC, DEBLOG_INFO, __VA_ARGS__)

// Four bytes of the value whatever its type; false when it cannot be read so.
bool ReadDword(HKEY key, const wchar_t* name, DWORD* value) {
    // Zeroed because a value shorter than four bytes fills only part of it; a longer one makes the
    // query fail, and the caller's *value stays as it was.
    DWORD data = 0, size = sizeof data, type = 0;
    if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != ERROR_SUCCESS)
        return false;
    *value = data;
    return true;
}

const wchar_t* kSlotNames[2] = {L"NetworkLon", L"NetworkLat"};

int countNameOrZero(const int* count) {
    return count != nullptr ? *count : 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Published position

PublishedPosition& PublishedPosition::Instance() {
    static PublishedPosition store;
    return store;
}

// Runs with lock_ held by Set or Get. The flag is raised before the registry is touched, so a
// failed open is not tried again and the slots keep their initial "0".
void PublishedPosition::LoadOnce() {
    if (loaded_) return;
    loaded_ = true;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    for (int i = 0; i < 2; ++i) {
        wchar_t text[260] = {};
        // One character of the zero-filled buffer is held back, because Set stores texts without a
        // terminator: the longest accepted one, 259 characters, still ends in a zero here.
        DWORD size = sizeof text - sizeof(wchar_t), type = 0;
        if (RegQueryValueExW(key, kSlotNames[i], nullptr, &type, reinterpret_cast<BYTE*>(text), &size) ==
                ERROR_SUCCESS &&
            type == REG_SZ) {
            slots_[i] = text;
        }
    }
    RegCloseKey(key);
}

void PublishedPosition::Set(int index, const wchar_t* text, bool persist) {
    if (index < 0 || index > 1 || text == nullptr || wcslen(text) >= 260) return;
    std::lock_guard<std::mutex> guard(lock_);
    // Needed even though the slot is about to be replaced: otherwise a later first Get would load
    // the stored text over one that was not persisted.
    LoadOnce();
    slots_[index] = text;
    if (!persist) return;
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) !=
        ERROR_SUCCESS)
        return;
    // The stored length leaves the terminator out.
    RegSetValueExW(key, kSlotNames[index], 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                   DWORD(wcslen(text) * sizeof(wchar_t)));
    RegCloseKey(key);
}

std::wstring PublishedPosition::Get(int index) {
    std::lock_guard<std::mutex> guard(lock_);
    LoadOnce();
    return index == 0 || index == 1 ? slots_[index] : std::wstring();
}

// ---------------------------------------------------------------------------------------------
// CGoogleService

void CopyPlaceName(const std::wstring& text, wchar_t* buffer, int* count) {
    // *count comes in as the capacity with terminator and goes out as the length without it.
    // "Paris" with 10 is copied whole and sets 5; with 4 it becomes "Par" and sets 3; with exactly
    // 5 it is cut too, to "Pari" and 4. An empty text or a capacity of 0 changes nothing.
    const int n = int(text.size());
    if (n < 1) return;
    if (n < *count) {
        wmemcpy(buffer, text.c_str(), size_t(n) + 1);
        *count = n;
    } else if (*count >= 1) {
        wmemcpy(buffer, text.c_str(), size_t(*count - 1));
        buffer[*count - 1] = 0;
        *count -= 1;
    }
}

CGoogleService::~CGoogleService() {
    // Unloading the library must not leave the update thread or a notification running its code.
    if (m_pLocationManager != nullptr) {
        m_pLocationManager->RemoveUpdates(this);
        LocationManager::Release(m_pLocationManager);
        m_pLocationManager = nullptr;
    }
    // Outside the condition, because fnDeinit may already have dropped the manager and does not
    // call WaitIdle itself.
    notifications::WaitIdle();
}

// An existing geocoder or manager is kept when this is called again, so a new locale takes effect
// only after fnDeinit. A blocked program that holds no manager gets a geocoder and the result 0. A
// missing connection or network provider also gives 0, after fnDeinit has dropped both objects.
int CGoogleService::fnInit(const wchar_t* locale) {
    LOGI(L"CGoogleService::fnInit");
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, 0, &key) == ERROR_SUCCESS) {
        DWORD value = 0;
        ignoreInaccurate_ = ReadDword(key, L"IgnoreInaccuracyLocName", &value) && value == 1;
        // A timeout that cannot be read from the opened key becomes 5000. The accuracy setting
        // above needs exactly 1, so a stored 2 leaves it off.
        cityNameTimeout_ = ReadDword(key, L"TimeOut4GetCityName", &value) ? value : kDefaultCityNameTimeout;
        RegCloseKey(key);
    }
    ApplyFirstUseRule();
    LOGI(L"[CLL] fnInit(%d)", int(blocked_));

    if (!m_pGeo_coder) {
        if (locale != nullptr && locale[0] != 0) {
            m_pGeo_coder = std::make_unique<Geocoder>(locale);
        } else {
            m_pGeo_coder = std::make_unique<Geocoder>();
            if (!m_pGeo_coder) LOGI(L"m_pGeo_coder can't newed");
        }
    }
    if (!blocked_ && m_pLocationManager == nullptr) m_pLocationManager = LocationManager::Take();

    if (m_pGeo_coder && m_pLocationManager != nullptr) {
        if (!fnIsDataConnectionAvailable()) {
            LOGI(L"[CLL] fnIsDataConnectionAvailable fail");
            fnDeinit();
            return 0;
        }
        LocationProvider* network = m_pLocationManager->GetProvider(kNetwork);
        if (network == nullptr) {
            LOGI(L"m_pLocationManager->GetProvider fail");
            fnDeinit();
            return 0;
        }
        // Asks at most 22 times and stops at the first nonzero result; fnInit returns 1 however
        // the loop ends.
        for (int tries = 0; tries < kUpdateRequestTries; ++tries) {
            const int result = m_pLocationManager->RequestLocationUpdates(network, 0, 0, this);
            LOGI(L"[CLL] RequestLocationUpdates_Network(%d)--", result);
            if (result != 0) break;
        }
        LOGI(L"[CLL] fnInit(%ul)-", unsigned(GetTickCount()));
        return 1;
    }
    LOGI(L"[CLL] fnInit(%d,%d)-", int(m_pGeo_coder != nullptr), int(m_pLocationManager != nullptr));
    return 0;
}

// Decides blocked_ afresh on each fnInit. A program whose name is not yet in the used list is
// entered there with a 1 and stays unblocked. On later calls a DontShowAgreement of exactly 1
// blocks, and a nonzero entry in the kit's permission list then lifts the block, so the order of
// the two tests matters: with both at 1, blocked_ ends false.
void CGoogleService::ApplyFirstUseRule() {
    blocked_ = false;
    const std::wstring program = ApplicationName();
    HKEY used = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, kUsedListKey, 0, nullptr, 0, 0, nullptr, &used, &disposition) !=
        ERROR_SUCCESS)
        return;
    DWORD value = 0;
    if (disposition == REG_CREATED_NEW_KEY || !ReadDword(used, program.c_str(), &value)) {
        const DWORD one = 1;
        RegSetValueExW(used, program.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), sizeof one);
        RegCloseKey(used);
        return;  // a program's first use is never blocked
    }
    RegCloseKey(used);

    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kServiceKey, 0, 0, &key) == ERROR_SUCCESS) {
        if (ReadDword(key, L"DontShowAgreement", &value) && value == 1) blocked_ = true;
        RegCloseKey(key);
    }
    HKEY kit = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKitKey, 0, 0, &kit) == ERROR_SUCCESS) {
        HKEY permission = nullptr;
        const std::wstring sub = L"permission list\\" + program;
        if (RegOpenKeyExW(kit, sub.c_str(), 0, 0, &permission) == ERROR_SUCCESS) {
            if (ReadDword(permission, program.c_str(), &value) && value != 0) blocked_ = false;
            RegCloseKey(permission);
        }
        RegCloseKey(kit);
    }
}

// The phone state is read only when Count is missing or 0, so an open connection settles the
// answer alone. A phone key or value that cannot be read gives false.
bool CGoogleService::fnIsDataConnectionAvailable() {
    LOGI(L"[CLL] fnIsDataConnectionAvailable()++");
    LOGI(L"[CLL] fnIsDataConnectionAvailable() - Try data connection");
    HKEY key = nullptr;
    DWORD value = 0;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\State\\Connections", 0, 0, &key) == ERROR_SUCCESS) {
        const bool read = ReadDword(key, L"Count", &value);
        LOGI(L"[CLL] fnIsDataConnectionAvailable() dwValue1 is %d", int(value));
        RegCloseKey(key);
        if (read && value != 0) {
            LOGI(L"[CLL] fnIsDataConnectionAvailable() Connect Count is %d", int(value));
            return true;
        }
    }
    LOGI(L"[CLL] fnIsDataConnectionAvailable() - Try GPRS");
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", 0, 0, &key) != ERROR_SUCCESS) {
        LOGI(L"[CLL] fnIsDataConnectionAvailable()--");
        return false;
    }
    value = 0;
    const bool read = ReadDword(key, L"Cellular System Available", &value);
    LOGI(L"[CLL] fnIsDataConnectionAvailable() dwValue is %d, %d", int(read), int(value));
    RegCloseKey(key);
    if (!read) return false;
    // Passes exactly 8, or a number above 8 whose low three bits are 1: 9 and 17 pass (17 & 7 is
    // 1), while 1, 12 and 16 do not.
    const bool available = value == 8 || (value > 8 && (value & 7) == 1);
    LOGI(L"[CLL] fnIsDataConnectionAvailable() GPRS value is %d", int(available));
    return available;
}

int CGoogleService::fnDeinit() {
    LOGI(L"[CLL] fnDeinit()+");
    m_pGeo_coder.reset();
    if (m_pLocationManager != nullptr) {
        // Updates are removed while the manager is still held. The pointer cleared afterwards
        // keeps a second fnDeinit or the destructor from releasing it twice, and lets the next
        // fnInit take a manager again.
        m_pLocationManager->RemoveUpdates(this);
        LocationManager::Release(m_pLocationManager);
        m_pLocationManager = nullptr;
    }
    LOGI(L"[CLL] fnDeinit()-");
    return 1;
}

// Reads the last known network position without waiting for a new one. -1 means blocked or no
// manager, -3 no known position; both leave the outputs untouched.
int CGoogleService::fnGetLongiLati(double* longitude, double* latitude) {
    LOGI(L"[CLL] fnGetLongiLati()");
    if (blocked_ || m_pLocationManager == nullptr) {
        LOGI(L"[CLL] fnGetLongiLati(not init)-");
        return -1;
    }
    Location location;
    if (m_pLocationManager->GetLastKnownLocation(kNetwork, &location)) {
        *longitude = location.longitude;
        *latitude = location.latitude;
        LOGI(L"[CLL] fnGetLongiLati(%d, %d)-", int(*longitude), int(*latitude));
        return 0;
    }
    LOGI(L"[CLL] GetLastKnownLocation failed.");
    return -3;
}

int CGoogleService::fnGetCityName(double longitude, double latitude, wchar_t* adminArea, int* adminAreaCount,
                                  wchar_t* locality, int* localityCount) {
    // Zero counts go with the null country buffers, which the copy step skips, so only admin area
    // and locality are filled.
    int none1 = 0, none2 = 0;
    return fnGetCityNameEx(nullptr, longitude, latitude, nullptr, &none1, nullptr, &none2, adminArea,
                           adminAreaCount, locality, localityCount);
}

bool CGoogleService::TooFar(const Address& address, double longitude, double latitude) const {
    if (!ignoreInaccurate_) return false;
    // Distance takes latitude first, the reverse of this class's own parameter order. A place
    // exactly 1000 m away is still accepted.
    const float distance = float(Distance(latitude, longitude, address.Latitude(), address.Longitude()));
    if (distance <= kInaccuracyLimit) return false;
    LOGI(L"[CLL] Too inaccuracy to use!(%ul)", unsigned(distance));
    return true;
}

// The first argument is not used: the language was fixed when the geocoder was created. The
// connection is tested before the block, so a blocked program without a connection gets -2, not
// -1. -2 also stands for a failed request or an answer without a copied text.
int CGoogleService::fnGetCityNameEx(const wchar_t*, double longitude, double latitude, wchar_t* countryName,
                                    int* countryNameCount, wchar_t* countryCode, int* countryCodeCount,
                                    wchar_t* adminArea, int* adminAreaCount, wchar_t* locality,
                                    int* localityCount) {
    LOGI(L"[CLL] fnGetCityNameEx()+");
    if (!fnIsDataConnectionAvailable()) {
        LOGI(L"[CLL] fnIsDataConnectionAvailable fail");
        return -2;
    }
    if (blocked_ || !m_pGeo_coder) {
        LOGI(L"[CLL] fnGetCityName(not init)-");
        return -1;
    }
    const DWORD start = GetTickCount();
    std::vector<Address> addresses;
    const int found =
        m_pGeo_coder->GetFromLocation(latitude, longitude, kMaxResults, int(cityNameTimeout_), &addresses);
    LOGI(L"[CLL] fnGetCityName(%d, %ul)", found, unsigned(GetTickCount() - start));
    if (found == 0) {
        LOGI(L"[CLL] fnGetCityName(Failed)-");
        return -2;
    }
    // Only filled texts count as found: a count left at its capacity found nothing. Each copy has
    // the caller's whole capacity, so that a later address's text is not cut to an earlier one's.
    bool copied = false;
    const int capacities[4] = {countNameOrZero(countryNameCount), countNameOrZero(countryCodeCount),
                               countNameOrZero(adminAreaCount), countNameOrZero(localityCount)};
    auto copy = [&](const std::wstring& text, wchar_t* buffer, int* count, int capacity,
                    const wchar_t* trace) {
        if (buffer == nullptr || count == nullptr) return;
        if (!text.empty()) {
            *count = capacity;
            CopyPlaceName(text, buffer, count);
            if (capacity >= 1) copied = true;
        }
        LOGI(trace, text.c_str());
    };
    for (const Address& address : addresses) {
        // Ends the whole call, even when an earlier address has already filled a country name.
        if (TooFar(address, longitude, latitude)) return -3;
        copy(address.CountryName(), countryName, countryNameCount, capacities[0], L"[CLL] pCountryName(%s)");
        copy(address.CountryCode(), countryCode, countryCodeCount, capacities[1], L"[CLL] pCountryCode(%s)");
        copy(address.AdminArea(), adminArea, adminAreaCount, capacities[2], L"[CLL] AdminArea(%s)");
        copy(address.Locality(), locality, localityCount, capacities[3], L"[CLL] Locality(%s)");
        // A country alone does not end the search: the next address is tried, and its nonempty
        // texts replace or complete what is there. The test reads the buffers, so it counts on the
        // caller passing them as empty strings.
        if ((adminArea != nullptr && adminArea[0] != 0) || (locality != nullptr && locality[0] != 0)) break;
    }
    if (copied) return 0;
    LOGI(L"[CLL] fnGetCityName(AL:Failed)-");
    return -2;
}

int CGoogleService::fnGetAddress(const wchar_t*, double longitude, double latitude, wchar_t* address,
                                 int* addressCount) {
    LOGI(L"[CLL] fnGetAddress()+");
    if (!fnIsDataConnectionAvailable()) {
        LOGI(L"[CLL] fnIsDataConnectionAvailable fail");
        return -2;
    }
    if (blocked_ || !m_pGeo_coder) {
        LOGI(L"[CLL] fnGetAddress(not init)-");
        return -1;
    }
    std::vector<Address> addresses;
    const int found =
        m_pGeo_coder->GetFromLocation(latitude, longitude, kMaxResults, int(cityNameTimeout_), &addresses);
    LOGI(L"[CLL] fnGetAddress(%d, %ul)", found, unsigned(cityNameTimeout_));
    if (found == 0) {
        LOGI(L"[CLL] fnGetAddress(Failed)-");
        return -2;
    }
    for (const Address& place : addresses) {
        if (TooFar(place, longitude, latitude)) return -3;
        if (address == nullptr || addressCount == nullptr) continue;
        LOGI(L"[CLL] Max Address Line Index: %d", place.MaxLineIndex());
        const std::wstring joined = place.JoinedLines();
        // No saved capacity is needed here: an empty text leaves the count alone, and a nonempty
        // one ends the loop.
        CopyPlaceName(joined, address, addressCount);
        LOGI(L"[CLL] pAddress(%s)", joined.c_str());
        if (!joined.empty()) {
            LOGI(L"[CLL] fnGetAddress()-");
            return 0;
        }
    }
    LOGI(L"[CLL] fnGetAddress()-");
    // Nothing copied: the caller's buffer holds no address.
    return -2;
}

void CGoogleService::OnLocationChanged(Location location) {
    LOGI(L"[CLL][CB] OnLocationChanged(%ul, Lat = %f, Lon = %f)", unsigned(GetTickCount()), location.latitude,
         location.longitude);
    // Seven decimals are published, so 12.5 becomes "12.5000000". The slot order is longitude 0,
    // latitude 1, and Set does the locking that concurrent notifications need.
    wchar_t text[64];
    swprintf(text, 64, L"%.7f", location.longitude);
    PublishedPosition::Instance().Set(0, text, true);
    swprintf(text, 64, L"%.7f", location.latitude);
    PublishedPosition::Instance().Set(1, text, true);
}

// The provider and status callbacks are traced only; no state of the service changes with them.
void CGoogleService::OnProviderDisabled(std::wstring provider) {
    LOGI(L"[CLL][CB] OnProviderDiabled[%s].", provider.c_str());
}

void CGoogleService::OnProviderEnabled(std::wstring provider) {
    LOGI(L"[CLL][CB] OnProviderEnabled[%s].", provider.c_str());
}

void CGoogleService::OnStatusChanged(std::wstring provider, int32_t status, Bundle) {
    LOGI(L"[CLL][CB] OnStatusChanged[%s, %d].", provider.c_str(), status);
}

}  // namespace geosrvc
