/*
 * Looks up the phone's position and place names through a library bound at run time, keeps such
 * names in the registry, and starts a time-zone program when the kept place has changed.
 * SaveLocReg writes the LOCATION key, and CallAutoTimeZoneIfNecessary compares that key's
 * LocalNameEng and CurTime with the place and time it remembers. The library proxy needs its calls
 * in order: load, Init, queries, Deinit; the position and name queries answer false before Init.
 * Registry access goes through one small key wrapper, whose destructor closes the key.
 */
#include "tabs/home/location.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/trace.h"

namespace {

constexpr wchar_t kLocationKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\LOCATION";
constexpr wchar_t kHomeKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home";

// A 24-hour time text of the system locale, at most 63 characters.
void TimeText(const SYSTEMTIME& time, wchar_t (&text)[64]) {
    text[0] = 0;
    // A result of 0 is a failure; the fields are then printed directly, so the trace lines still
    // have a text, such as 09:05:07.
    if (GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, TIME_FORCE24HOURFORMAT, &time, nullptr, text, 64) <= 0)
        swprintf(text, 64, L"%02u:%02u:%02u", time.wHour, time.wMinute, time.wSecond);
}

// A text into a zero-padded UTF-16 field, cut to fit with its terminator.
template <size_t N>
void PutUtf16(uint16_t (&field)[N], const wchar_t* text) {
    // No terminator is written here: the field must come in zeroed, as SaveLocReg's record does.
    // The loop stops at N - 1 units, so an 8-unit field takes at most 7 and its last unit stays 0.
    size_t at = 0;
    for (const wchar_t* c = text; *c != 0; ++c) {
        uint32_t v = uint32_t(*c);
        // Where wchar_t has 32 bits, a character above 0xFFFF needs two units. The room for both
        // is tested before either is written, so such a pair is kept whole or left out.
        size_t units = v > 0xFFFF ? 2 : 1;
        if (at + units > N - 1) break;
        if (units == 2) {
            // For U+1F600 the remainder is 0xF600: its upper ten bits, 0x3D, give 0xD83D and its
            // lower ten, 0x200, give 0xDE00.
            v -= 0x10000;
            field[at++] = uint16_t(0xD800 + (v >> 10));
            field[at++] = uint16_t(0xDC00 + (v & 0x3FF));
        } else {
            field[at++] = uint16_t(v);
        }
    }
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CLocRegKey

bool CLocRegKey::Open(HKEY root, const wchar_t* subkey, bool flush) {
    flush_ = flush ? 1 : 0;
    // An object may be opened again: the old handle has to be closed before key_ is overwritten,
    // or it would leak.
    Close();
    if (root == nullptr || subkey == nullptr) return false;
    // The call creates a key that does not exist, so opening a key nobody has written yet succeeds
    // and it is the later queries that fail.
    return RegCreateKeyExW(root, subkey, 0, nullptr, 0, 0, nullptr, &key_, nullptr) == ERROR_SUCCESS;
}

// Having no key open counts as success. The handle is forgotten even when the close fails, so the
// destructor does not close it a second time.
bool CLocRegKey::Close() {
    if (key_ == nullptr) return true;
    bool closed = RegCloseKey(key_) == ERROR_SUCCESS;
    key_ = nullptr;
    return closed;
}

bool CLocRegKey::QueryString(const wchar_t* name, wchar_t* buffer, DWORD characters) {
    if (key_ == nullptr || buffer == nullptr || characters == 0) return false;
    // Stored texts carry no terminator: the buffer is zero-filled and one character is kept for it.
    wmemset(buffer, 0, characters);
    // One character is held back: a 260-character buffer accepts 259. A longer text makes the
    // query fail instead of being cut.
    DWORD type = 0, bytes = (characters - 1) * sizeof(wchar_t);
    LONG rc = RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes);
    // A failed read or a value of another type leaves an empty text, so the buffer's earlier
    // content does not survive a false result.
    if (rc != ERROR_SUCCESS || type != REG_SZ) {
        buffer[0] = 0;
        return false;
    }
    return true;
}

// The caller's value is written only after result, type and size have all been checked; on false
// it keeps what it held.
bool CLocRegKey::QueryDWORD(const wchar_t* name, DWORD* value) {
    if (key_ == nullptr || value == nullptr) return false;
    DWORD type = 0, bytes = sizeof(DWORD), read = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&read), &bytes) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || bytes != sizeof(DWORD))
        return false;
    *value = read;
    return true;
}

// Asks for the size first, then allocates and reads. An empty value counts as missing, and on
// false neither output is touched, so there is nothing for the caller to free.
bool CLocRegKey::QueryBinary(const wchar_t* name, BYTE** buffer, DWORD* size) {
    if (key_ == nullptr || buffer == nullptr) return false;
    DWORD type = 0, bytes = 0;
    if (RegQueryValueExW(key_, name, nullptr, &type, nullptr, &bytes) != ERROR_SUCCESS ||
        type != REG_BINARY || bytes == 0)
        return false;
    BYTE* data = new (std::nothrow) BYTE[bytes];
    if (data == nullptr) return false;
    // The value can change between the two calls. If it grew, this read fails and the buffer is
    // freed; if it shrank, bytes now holds the smaller size, which is the one reported.
    if (RegQueryValueExW(key_, name, nullptr, &type, data, &bytes) != ERROR_SUCCESS || type != REG_BINARY) {
        delete[] data;
        return false;
    }
    *buffer = data;
    if (size != nullptr) *size = bytes;
    return true;
}

bool CLocRegKey::SetString(const wchar_t* name, const wchar_t* text) {
    if (key_ == nullptr || text == nullptr) return false;
    // The length leaves out the terminator, which is why QueryString supplies its own. An empty
    // text is stored as zero bytes.
    DWORD bytes = DWORD(wcslen(text) * sizeof(wchar_t));
    bool ok =
        RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text), bytes) == ERROR_SUCCESS;
    FlushAfterWrite();
    return ok;
}

bool CLocRegKey::SetBinary(const wchar_t* name, const void* data, DWORD size) {
    if (key_ == nullptr || data == nullptr || size == 0) return false;
    bool ok =
        RegSetValueExW(key_, name, 0, REG_BINARY, static_cast<const BYTE*>(data), size) == ERROR_SUCCESS;
    FlushAfterWrite();
    return ok;
}

// Flushing follows the flag given to Open. SaveLocReg opens both its keys with it off, so its run
// of writes does not force a flush after each value.
void CLocRegKey::FlushAfterWrite() {
    if (flush_ == 1) RegFlushKey(key_);
}

// ---------------------------------------------------------------------------------------------
// CLocationRegSetting

bool CLocationRegSetting::SaveLocReg(double longitude, double latitude, const wchar_t* adminName,
                                     const wchar_t* localName, const wchar_t* countryCode,
                                     const wchar_t* countryName, const wchar_t* adminNameEng,
                                     const wchar_t* localNameEng, const wchar_t* countryCodeEng,
                                     const wchar_t* countryNameEng) {
    const wchar_t* names[8] = {adminName,    localName,    countryCode,    countryName,
                               adminNameEng, localNameEng, countryCodeEng, countryNameEng};
    // All eight names are checked before anything is written, so a null one cannot leave the cache
    // half updated.
    for (const wchar_t* name : names) {
        if (name == nullptr) {
            DebugTrace(L"P2D CLocationRegSetting::SaveLocReg()-0");
            return false;
        }
    }
    // Zeroing the record provides the terminators and the padding that PutUtf16 relies on. Its
    // time is UTC and is written again below as CurTime, so the summary and the cache carry the
    // same stamp.
    CurLocInfoEng record = {};
    GetSystemTime(&record.time);
    PutUtf16(record.countryCode, countryCodeEng);
    PutUtf16(record.countryName, countryNameEng);
    PutUtf16(record.adminName, adminNameEng);
    PutUtf16(record.localName, localNameEng);
    wchar_t now[64];
    TimeText(record.time, now);
    DebugTrace(L"P2D[%s]CCodeEng(%d)=%s,CNameEng(%d)=%s", now, int(wcslen(countryCodeEng)), countryCodeEng,
               int(wcslen(countryNameEng)), countryNameEng);
    DebugTrace(L"P2D[%s]ANameEng(%d)=%s,LNameEng(%d)=%s", now, int(wcslen(adminNameEng)), adminNameEng,
               int(wcslen(localNameEng)), localNameEng);

    CLocRegKey location;
    if (!location.Open(HKEY_LOCAL_MACHINE, kLocationKey, false)) {
        DebugTrace(L"P2D CLocationRegSetting::SaveLocReg()-1");
        return false;
    }
    location.SetBinary(L"Longitude", &longitude, sizeof longitude);
    location.SetBinary(L"Latitude", &latitude, sizeof latitude);
    const wchar_t* valueNames[8] = {L"AdminName",    L"LocalName",    L"CountryCode",    L"CountryName",
                                    L"AdminNameEng", L"LocalNameEng", L"CountryCodeEng", L"CountryNameEng"};
    // The two arrays run in parallel: names[i] is stored under valueNames[i]. A change of order in
    // one must be made in the other, or a text lands under the wrong name without any error.
    for (int i = 0; i < 8; ++i) location.SetString(valueNames[i], names[i]);

    CLocRegKey summary;
    if (!summary.Open(HKEY_CURRENT_USER, L"\\Software\\Qor\\Pelara", false)) {
        DebugTrace(L"P2D CLocationRegSetting::SaveLocReg()-2");
        return false;
    }
    // Leaving here keeps the old CurTime although the names above are already new, so a reader
    // that goes by the time sees no finished update.
    if (!summary.SetBinary(L"Weather.CurLocInfoEng", &record, sizeof record)) {
        DebugTrace(L"P2D CLocationRegSetting::SaveLocReg()-3");
        return false;
    }
    // Last: a reader that sees a new time sees the names of the same update.
    location.SetBinary(L"CurTime", &record.time, sizeof record.time);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CAutoTimeZoneMgr

bool CAutoTimeZoneMgr::LoadLocalCity() {
    // Seeds lastPlace_ with the stored city, so that the first check does not take the same city
    // for a new place. When the query fails, lastPlace_ becomes empty; lastTime_ is not touched
    // either way.
    CLocRegKey home;
    return home.Open(HKEY_LOCAL_MACHINE, kHomeKey, true) && home.QueryString(L"LocalCity", lastPlace_, 260);
}

// The two times in the line are on different clocks: lastTime_ comes from CurTime, which
// SaveLocReg writes in UTC, while the other is local time.
void CAutoTimeZoneMgr::TraceEnding(const wchar_t* tag) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    wchar_t last[64], current[64];
    TimeText(lastTime_, last);
    TimeText(now, current);
    DebugTrace(L"P2D[%s,%s] CAutoTimeZoneMgr::%s,%s", last, current, tag, lastPlace_);
}

// Decides in three steps. With the network time option off or missing, nothing is started. If the
// cache has no name or time, or its time is the one already handled, the program is asked to
// download. Otherwise the place decides: the same place needs nothing, a new one is remembered and
// passed on. With "Oslo" remembered and "Bergen" cached under a new time, the first call runs
// "--curloc"; a second call on the same cache finds the time equal and runs "--curloc --download".
bool CAutoTimeZoneMgr::CallAutoTimeZoneIfNecessary() {
    CLocRegKey ril;
    DWORD nitz = 0;
    if (!ril.Open(HKEY_LOCAL_MACHINE, L"\\Drivers\\BuiltIn\\RIL", true) ||
        !ril.QueryDWORD(L"NITZEnable", &nitz) || nitz == 0) {
        DebugTrace(L"P2D CAutoTimeZoneMgr::CallAutoTimeZoneIfNecessary()-1");
        TraceEnding(L"FN_OUT3");
        return false;
    }
    auto download = [&](const wchar_t* why) {
        DebugTrace(L"P2D CAutoTimeZoneMgr::CallAutoTimeZoneIfNecessary()%s", why);
        CallMeridel(L"--curloc --download");
        TraceEnding(L"FN_OUT2");
        return true;
    };
    CLocRegKey location;
    if (!location.Open(HKEY_LOCAL_MACHINE, kLocationKey, true)) return download(L"-2");
    wchar_t place[260] = {};
    if (!location.QueryString(L"LocalNameEng", place, 260)) return download(L"-3");
    BYTE* data = nullptr;
    DWORD size = 0;
    if (!location.QueryBinary(L"CurTime", &data, &size)) return download(L"-5");
    SYSTEMTIME time = {};
    // Copies no more than either side holds: a shorter value leaves the remaining fields zero, and
    // a longer one cannot overrun the structure.
    std::memcpy(&time, data, size < sizeof time ? size : sizeof time);
    delete[] data;
    if (std::memcmp(&time, &lastTime_, sizeof time) == 0) return download(L"-7");
    // An unchanged place leaves lastTime_ as it was, so the next call on this same cache ends here
    // again and does not turn into a download.
    if (wcscmp(place, lastPlace_) == 0) {
        DebugTrace(L"P2D CAutoTimeZoneMgr::CallAutoTimeZoneIfNecessary()-4");
        TraceEnding(L"FN_OUT3");
        return false;
    }
    lastTime_ = time;
    // The last element is not written and stays 0 from the initialiser or from QueryString's zero
    // fill. The place has at most 259 characters, so nothing is cut.
    wcsncpy(lastPlace_, place, 259);
    CallMeridel(L"--curloc");
    TraceEnding(L"FN_OUT");
    return true;
}

bool CAutoTimeZoneMgr::CallMeridel(const wchar_t* arguments) {
    if (arguments == nullptr) return false;
    DebugTrace(L"P2D CAutoTimeZoneMgr::CallMeridel(%s)+", arguments);
    DWORD start = GetTickCount();
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(L"\\Windows\\Meridel.exe", const_cast<wchar_t*>(arguments), nullptr, nullptr, FALSE, 0,
                       nullptr, nullptr, nullptr, &process)) {
        // The caller is held for half a second at most; a program still running then carries on,
        // since closing the handles does not end it.
        if (process.hProcess != nullptr) WaitForSingleObject(process.hProcess, 500);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    // The unsigned subtraction gives the right duration even when the tick counter wraps between
    // the two readings.
    DebugTrace(L"P2D CAutoTimeZoneMgr::CallMeridel(%d,%s)-", int(GetTickCount() - start), arguments);
    return true;
}

// ---------------------------------------------------------------------------------------------
// CSimpGeoServiceProxy

bool CSimpGeoServiceProxy::LoadGPSLibrary() {
    // False here means that this call loaded nothing, not that the library is absent.
    if (library_ != nullptr) {
        DebugTrace(L"CSimpGeoServiceProxy::LoadGPSLibrary-() has called\n");
        return false;
    }
    library_ = LoadLibraryW(L"QorGeoService.dll");
    if (library_ == nullptr) {
        DebugTrace(L"Fail to load QorGeoService.dll (Err=0x%08X)\n", unsigned(GetLastError()));
        return false;
    }
    init_ = reinterpret_cast<InitFn>(GetProcAddress(library_, L"gfnNetworkGPS_Init"));
    deinit_ = reinterpret_cast<DeinitFn>(GetProcAddress(library_, L"gfnNetworkGPS_Deinit"));
    getLongLat_ = reinterpret_cast<LongLatFn>(GetProcAddress(library_, L"gfnGetNetworkLongLat"));
    getCity_ = reinterpret_cast<CityFn>(GetProcAddress(library_, L"gfnGetCityNameByLongLat"));
    getCityEx_ = reinterpret_cast<CityExFn>(GetProcAddress(library_, L"gfnGetCityNameByLongLatEx"));
    checkTos_ = reinterpret_cast<TosFn>(GetProcAddress(library_, L"gfnCheckGoogleTOS"));
    // A missing export gives false but keeps the library and the pointers that were found. Init
    // tests only init_, so each later method has to test the pointer it calls.
    if (!init_ || !deinit_ || !getLongLat_ || !getCity_ || !getCityEx_ || !checkTos_) {
        DebugTrace(L"Fail to get functions from QorGeoService.dll\n");
        return false;
    }
    return true;
}

bool CSimpGeoServiceProxy::Init() {
    if (library_ == nullptr) LoadGPSLibrary();
    // A second Init also answers false, although the service is ready, so the result cannot be
    // read as the current state.
    if (init_ == nullptr || initialised_) return false;
    if (init_() != 0) return false;
    initialised_ = true;
    Sleep(10);
    return true;
}

// The library's own shutdown must run before it is unloaded, and only after a successful Init. The
// destructor calls this too; after an explicit Deinit it finds nothing left to do.
void CSimpGeoServiceProxy::Deinit() {
    if (initialised_ && deinit_ != nullptr) {
        HRESULT hr = deinit_();
        DebugTrace(L"CSimpGeoServiceProxy::Deinit gfnNetworkGPS_Deinit=0x%08X", unsigned(hr));
        initialised_ = false;
    }
    UnLoadGPSLibrary();
}

// The pointers lead into the freed library, so they are cleared with it; the null tests in the
// other methods depend on that. Called directly, it skips the library's shutdown.
void CSimpGeoServiceProxy::UnLoadGPSLibrary() {
    if (library_ != nullptr) FreeLibrary(library_);
    library_ = nullptr;
    initialised_ = false;
    init_ = nullptr;
    deinit_ = nullptr;
    getLongLat_ = nullptr;
    getCity_ = nullptr;
    getCityEx_ = nullptr;
    checkTos_ = nullptr;
}

// keepTrying is written only when the terms are not accepted, so the caller sets it to true
// beforehand. Other failures leave it alone and may be tried again.
bool CSimpGeoServiceProxy::GetNetworkLongLat(double* longitude, double* latitude, bool* keepTrying) {
    if (!initialised_ || library_ == nullptr || getLongLat_ == nullptr || longitude == nullptr ||
        latitude == nullptr)
        return false;
    *longitude = 0.0;
    *latitude = 0.0;
    HRESULT hr = getLongLat_(longitude, latitude);
    if (hr == kTermsNotAccepted) {
        if (keepTrying != nullptr) *keepTrying = false;
        return false;
    }
    // A position at exactly 0, 0 is none.
    if (*longitude == 0.0 && *latitude == 0.0) return false;
    return hr == 0;
}

bool CSimpGeoServiceProxy::GetLocalName(const wchar_t* language, double longitude, double latitude,
                                        wchar_t* adminName, int adminSize, wchar_t* localName, int localSize,
                                        wchar_t* countryCode, int codeSize, wchar_t* countryName,
                                        int nameSize) {
    if (!initialised_ || library_ == nullptr || getCity_ == nullptr || getCityEx_ == nullptr ||
        adminName == nullptr || localName == nullptr || countryCode == nullptr || countryName == nullptr ||
        adminSize < 1 || localSize < 1 || codeSize < 1 || nameSize < 1)
        return false;
    wchar_t name[260] = {}, code[260] = {}, admin[260] = {}, local[260] = {};
    // Each capacity goes in as the full array size and is overwritten by the call, so every text
    // needs a variable of its own.
    int nameCap = 260, codeCap = 260, adminCap = 260, localCap = 260;
    // The library returns country name, code, admin and local name in that order, unlike this
    // method's parameters; the put calls below match them up again.
    HRESULT hr = getCityEx_(language, 1, longitude, latitude, name, &nameCap, code, &codeCap, admin,
                            &adminCap, local, &localCap);
    if (hr != 0) return false;
    // A capacity comes back as the length copied, or unchanged over a cleared buffer for a text the
    // library did not copy: that one arrives empty.
    auto put = [](wchar_t* out, int size, const wchar_t* text, int capacity) {
        out[0] = 0;
        if (capacity <= 0) return;
        // Cuts to the caller's size: "London" into 5 characters becomes "Lond". A size of 1 leaves
        // just the terminator.
        wcsncpy(out, text, size_t(size - 1));
        out[size - 1] = 0;
    };
    put(adminName, adminSize, admin, adminCap);
    put(localName, localSize, local, localCap);
    put(countryCode, codeSize, code, codeCap);
    put(countryName, nameSize, name, nameCap);
    DebugTrace(L"GetLocalName(%s, %s, %s, %s)\n", adminName, localName, countryCode, countryName);
    return true;
}

// Needs the library loaded but not Init. False also stands for a library or export that is not
// there, not just for a zero answer.
bool CSimpGeoServiceProxy::CheckTOS() {
    if (library_ == nullptr || checkTos_ == nullptr) return false;
    return checkTos_() != 0;
}
