// The weather tab's records, states, commands and messages.
#include "tabs/weather/weather_widget.h"

#include <cstring>
#include <cwchar>
#include <new>

#include "base/image_property.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "frame/dlg_exe.h"
#include "frame/frame_control.h"
#include "frame/thread_join.h"
#include "tabs/weather/city_database.h"

namespace {

constexpr wchar_t kArrowKey[] = L"\\Software\\Qor\\Pelara2D\\Weather";
// 0x5B4800 is 5,982,208 bytes. WM_WEATHER_START_RAIN compares it with the free physical memory and
// starts the animation only when more than this is free.
constexpr DWORD kRainMemory = 0x5B4800;

// False covers both a key that cannot be opened and a value that cannot be read. Callers preset
// the value to 0, so the result alone tells a stored 0 from a missing one.
bool ReadWeatherDword(const wchar_t* name, DWORD* value) {
    CRegHelper reg;
    return reg.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) && reg.QueryDWORD(name, value);
}

// The first eight bytes of a binary value.
bool ReadFileTime(CRegHelper& key, const wchar_t* name, FILETIME* time) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // The first query passes no buffer and asks just for the size. A value under 8 bytes is
    // refused here, so the copy below cannot read past its end. On failure the caller's time keeps
    // what it held.
    if (RegQueryValueExW(key.GetKey(), name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size < 8)
        return false;
    if (!key.QueryBinary(name, &data) || data == nullptr) return false;
    std::memcpy(time, data, 8);
    // QueryBinary hands back an array that this function has to free, hence the delete[] once the
    // eight bytes are copied out.
    delete[] data;
    return true;
}

// The city title: the name before its last comma (unless that comma comes first).
void CityName(const CStr& location, CStr& out) {
    out.Assign(location);
    // For "Oslo, Norway" the last comma is at index 4, so the title is cut to "Oslo". For "Paris,
    // Texas, US" just the last part goes, leaving "Paris, Texas". A comma at index 0 is left alone
    // because cutting there would give an empty title.
    int comma = out.ReverseFind(L',');
    if (comma > 0) out.Truncate(UINT(comma));
}

bool Present(const CStr& text) {
    return !text.IsEmpty();
}

}  // namespace

Widget* NewWeatherWidget() {
    // The nothrow form gives the caller a null pointer when memory runs out, so the result has to
    // be tested before use.
    return new (std::nothrow) WeatherWidget();
}

// Clearing sets CurrentCountryIndex to 0, which is also a valid list position. Code that wants to
// mark a record as unused must therefore store 255 after the call, as RemoveLocation does.
void CityWeather::Clear() {
    Icon.Empty();
    CurrentTemp.Empty();
    Location.Empty();
    LocationCode.Empty();
    CityIndex = 0;
    CurrentCountryIndex = 0;
    LastUpdate = {};
    LastUpdateAction = {};
    for (ForecastDay& day : Forecast) day.Empty();
}

// RemoveLocation uses this to move records down one place. The position is copied along with the
// rest, so the caller has to overwrite CurrentCountryIndex with the new place afterwards.
void CityWeather::CopyFrom(const CityWeather& other) {
    Icon.Assign(other.Icon);
    CurrentTemp.Assign(other.CurrentTemp);
    Location.Assign(other.Location);
    LocationCode.Assign(other.LocationCode);
    CityIndex = other.CityIndex;
    CurrentCountryIndex = other.CurrentCountryIndex;
    LastUpdate = other.LastUpdate;
    LastUpdateAction = other.LastUpdateAction;
    for (int d = 0; d < 5; ++d) {
        Forecast[d].dayCode.Assign(other.Forecast[d].dayCode);
        Forecast[d].icon.Assign(other.Forecast[d].icon);
        Forecast[d].high.Assign(other.Forecast[d].high);
        Forecast[d].low.Assign(other.Forecast[d].low);
    }
}

// ---------------------------------------------------------------------------------------------

WeatherWidget::WeatherWidget() {
    WeatherSettings settings;
    currentCity_ = settings.GetCurrentCountryNum();
    // The bars are made here, hidden, and stay hidden until ShowMenuBars picks one of them for the
    // current state.
    CreateMenuBars();
}

WeatherWidget::~WeatherWidget() {
    // The watches end first: nothing calls in while the members go.
    for (CRegNotify& watch : watches_) watch.Stop();
    // The stop flags and the event are set before the joins below, so each thread has been told to
    // finish before it is waited for. Without the event, SwitchingThread could sit out its full
    // five-second wait.
    stopRain_ = true;
    abortFadeIn_ = true;
    if (stopEvent_ != nullptr) SetEvent(stopEvent_);
    for (HANDLE* thread : {&switchingThread_, &rainThread_, &fadeInThread_}) {
        if (*thread == nullptr) continue;
        // A thread may wait for a repaint by this thread; its sends are answered meanwhile.
        if (JoinAnsweringSends(*thread, 6000) != WAIT_OBJECT_0) TerminateThread(*thread, 0);
        CloseHandle(*thread);
        *thread = nullptr;
    }
    if (HWND window = Window()) KillTimer(window, kWeatherBlinkTimer);
    FreeBuffer(&composedDc_, &composed_, &composedPrevious_);
    FreeBuffer(&keptDc_, &kept_, &keptPrevious_);
    // The list holds pointers to frames that the widget owns, so each one is deleted before the
    // list is emptied. This comes after the joins because the rain thread may still be drawing
    // until then.
    for (int i = 0; i < rainFrames_.GetCount(); ++i) delete *rainFrames_.GetAt(i);
    rainFrames_.RemoveAll();
    for (HWND& bar : menuBars_) {
        // A bar may already have been destroyed together with its parent window, so the handle is
        // tested before it is used.
        if (bar != nullptr && IsWindow(bar)) DestroyWindow(bar);
        bar = nullptr;
    }
    // The event is closed last, since SwitchingThread waits on it and has to be gone first.
    if (stopEvent_ != nullptr) CloseHandle(stopEvent_);
}

// Prefers the window of the current frame and falls back to the shell's frame window, for example
// while no frame exists yet. The result can still be null, which is why callers test it before
// touching timers.
HWND WeatherWidget::Window() {
    FrameControl* frame = FrameControl::Current();
    HWND window = frame != nullptr ? frame->GetWindow() : nullptr;
    return window != nullptr ? window : GetShellFrameWindow();
}

// Gives 0 when the location or its code is empty, whatever status is stored, and also when the
// status cannot be read. A caller cannot tell these cases apart from the result.
int WeatherWidget::Status() {
    WeatherSettings settings;
    if (!Present(settings.GetLocation()) || !Present(settings.GetLocationCode())) return 0;
    DWORD status = 0;
    return ReadWeatherDword(L"Status", &status) ? int(status) : 0;
}

// ---------------------------------------------------------------------------------------------

HRESULT WeatherWidget::Initialize(int width) {
    {
        // A missing key or value leaves this at 0, so the arrows are off unless the registry turns
        // them on. The inner block closes the key before the rest of the setup runs.
        DWORD arrows = 0;
        CRegHelper reg;
        if (reg.Open(HKEY_LOCAL_MACHINE, kArrowKey)) reg.QueryDWORD(L"EnableUpDownArrowBtn", &arrows);
        arrowsEnabled_ = arrows != 0;
    }
    HRESULT hr = Widget::Initialize(width, 5);
    if (FAILED(hr)) return hr;
    // This must come before InitWeatherData: it may rewrite the city name, city index and list
    // position in the slots, and those are the values InitWeatherData loads into the records. Its
    // result is not needed, since the records are loaded either way.
    CheckDeviceLocation();
    InitWeatherData();

    if (FAILED(hr = lastUpdateBtn_.Initialize(8, OnChangeLocation, this, true))) return hr;

    CFontStyleTable* styles = CTextMgrFactory::GetFontStyleTable();
    const struct {
        Text* text;
        int style;
        UINT format;  // 0: the style's
    } texts[] = {
        {&cityTitle_, 22, 0x8005},
        {&conditionText_, 23, 0x8005},
        {&noDataText_, 23, 0x8005},
        {&pageIndicator_, 23, DT_CENTER},
        {&statusText_, 13, DT_RIGHT | DT_VCENTER},
        {&lastUpdateText_, 14, DT_RIGHT | DT_VCENTER},
        {&progressText_, 13, DT_RIGHT | DT_VCENTER},
        {&currentTemp_, 24, 0},
        {&firstHint_, 21, 0},
        {&secondHint_, 20, 0},
    };
    // Each text gets its style first and its own format after that, so a nonzero format in the
    // table replaces the one from the style. The first text that fails ends the whole
    // initialization.
    for (const auto& row : texts) {
        if (FAILED(hr = row.text->Initialize(L"", row.style, 0, styles, 0, 0))) return hr;
        if (row.format != 0) row.text->SetFormat(row.format);
    }
    pageIndicator_.SetColor(255, 255, 255);
    noDataText_.SetTextFromResource(563);

    const struct {
        Image* image;
        const CStr* id;
        const wchar_t* failure;
    } pictures[] = {{&halfLineImage_, &halfLineImageId_, L"IDWEWG_HALFSEPERATELINE_IMGID failed"},
                    {&lineImage_, &lineImageId_, L"IDWEWG_LINE_IMGID failed"},
                    {&noDataImage_, &noDataImageId_, L"IDWEWG_WEATHERNODATA_IMGID failed"}};
    // A missing picture is just traced and the widget goes on without it, whereas a text, button
    // or tile that fails to initialize makes Initialize return the error.
    for (const auto& picture : pictures) {
        if (picture.id->IsEmpty() || FAILED(InitImageByProperty(picture.image, picture.id->GetBuffer())))
            DebugTrace(picture.failure);
    }
    if (arrowsEnabled_) {
        downArrow_.LoadImages(downArrowImages_[0].GetBuffer(), downArrowImages_[1].GetBuffer());
        upArrow_.LoadImages(upArrowImages_[0].GetBuffer(), upArrowImages_[1].GetBuffer());
        upArrow_.SetImageBelow(true);
        if (FAILED(hr = downArrow_.Initialize(2, OnDownArrow, this, false))) return hr;
        if (FAILED(hr = upArrow_.Initialize(2, OnUpArrow, this, false))) return hr;
    }
    // Tile 0 is set up differently from the other four, and FillPage also feeds it differently.
    // All five start with icon "01" and empty temperatures until a record is shown.
    for (int k = 0; k < 5; ++k) {
        if (FAILED(hr = tiles_[k].Init(k == 0))) return hr;
        tiles_[k].Update(L"01", L"", L"", nullptr);
    }
    WeatherSettings settings;
    {
        CStr page;
        // Positions count from 0 and the page display from 1, so position 2 in a list of 5 reads
        // "3 / 5".
        page.Format(L"%d / %d", currentCity_ + 1, settings.GetTotalCountryValue());
        pageIndicator_.SetText(page.GetBuffer());
    }

    settings.Load();
    celsius_ = settings.IsCelsius();
    updateInterval_ = settings.AutoUpdateInterval();
    DebugTrace(L"QorHome WeatherWidget::Initialize m_UpdateInterval = %d", updateInterval_);

    // Only a download that never finished is repaired; a failure with kept data keeps it.
    DWORD status = 0;
    bool hasStatus = ReadWeatherDword(L"Status", &status);
    // Two cases are turned into a failure: a status left at downloading from an earlier run, and
    // no status at all although a city is chosen. This is done before the watch on Status is
    // started further down.
    if ((hasStatus && status == WeatherDownloading) ||
        (!hasStatus && Present(settings.LocationText()) && Present(settings.LocationCodeText()))) {
        CityWeatherCache::WriteStatus(WeatherFailed);
        ClearTimestamp(this);
        StampUpdateAction(this);
    }

    const HKEY lm = HKEY_LOCAL_MACHINE;
    // The order of the rows matters. SetLocationWatches stops and starts rows 1 and 2 (Location
    // and Status) by number, and command 551 starts row 1, so a new row belongs at the end. The
    // last column is handed to the callback and tells the sources that share OnConnected apart.
    const struct {
        const wchar_t* key;
        const wchar_t* value;
        RegNotifyCallback callback;
        DWORD parameter;
    } rows[kWatchCount] = {
        {WeatherSettings::kKey, L"SelectedLocation", SelectedLocationCallback, 0},
        {WeatherSettings::kKey, L"Location", LocationCallback, 0},
        {weather::kWeatherKey, L"Status", OnWeatherStatusChange, 0},
        {L"System\\State\\DateTime", L"Time", OnTimeChange, 0},
        {L"System\\State\\Connections\\Desktop", L"Count", OnConnected, 0},
        {L"System\\State\\Phone", L"Cellular System Connected", OnConnected, 1},
        {L"System\\State\\Connections\\Network", L"Count", OnConnected, 2},
        {L"System\\State\\Connections\\Modem", L"Count", OnConnected, 3},
        {L"System\\State\\Hardware", L"WiFi", OnConnected, 4},
        {WeatherSettings::kKey, L"AutoDownload", OnCheckAutoDown, 5},
        {L"System\\State\\Phone", L"Status", OnConnected, 6},
        {WeatherSettings::kKey, L"Celsius", OnTempFormatChange, 0},
        {WeatherSettings::kKey, L"UpdateCmd", UpdateCmdCallback, 0},
    };
    // An error on one row leaves the earlier watches running. The destructor stops the whole
    // array, so nothing has to be undone here.
    for (int i = 0; i < kWatchCount; ++i) {
        if (FAILED(hr = watches_[i].Initialize(lm, rows[i].key, rows[i].value, rows[i].callback, this,
                                               rows[i].parameter)))
            return hr;
        if (FAILED(hr = watches_[i].Start())) return hr;
    }
    EnsureTimestamps(this);
    DebugTrace(L"QorHome WeatherWidget::Initialize End");
    return S_OK;
}

// Loads the city records from the registry, at startup and again on each
// WM_WEATHER_STATUS_CHANGED. With an empty list it clears record 0 and returns before reading a
// slot.
void WeatherWidget::InitWeatherData() {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    cityRecords_[0].Clear();
    WeatherSettings settings;
    int count = settings.GetTotalCountryValue();
    int current = settings.GetCurrentCountryNum();
    if (current == 255 || current >= 11 || count < 1 || count >= 11) return;
    currentCity_ = current;
    // A slot is a place in the registry, a position is a place in the user's list, and the two
    // need not agree. Slot 3 with CurrentCountryIndex 0 fills record 0, the first city shown.
    for (int slot = 0; slot < weather::kCitySlots; ++slot) {
        CRegHelper key;
        if (!CityWeatherCache::OpenSlot(slot, key)) continue;
        // A slot without a position holds no city of the list.
        DWORD position = 0;
        if (!key.QueryDWORD(L"CurrentCountryIndex", &position) || position >= 10) continue;
        // The position was checked to be below 10 just above, which keeps this index inside the
        // records. It is unsigned, so a stored -1 reads as a huge number and is passed over as
        // well.
        CityWeather& record = cityRecords_[position];
        record.CurrentCountryIndex = int(position);
        key.QueryInt(L"CityIndex", &record.CityIndex);
        key.QueryCStr(L"Icon", record.Icon);
        key.QueryCStr(L"LocationCode", record.LocationCode);
        key.QueryCStr(L"Location", record.Location);
        key.QueryCStr(L"CurrentTemp", record.CurrentTemp);
        // ReadFileTime leaves its target untouched when the value is missing or too short, so the
        // record then keeps the time it had.
        ReadFileTime(key, L"LastUpdateAction", &record.LastUpdateAction);
        ReadFileTime(key, L"LastUpdate", &record.LastUpdate);
        for (int d = 0; d < weather::kForecastDays; ++d) {
            CStr path;
            HKEY dayKey = nullptr;
            // The plain open tests whether the key of this day exists before the helper opens it
            // for reading. A day without a key is skipped and its forecast fields stay as they
            // were.
            if (!CityWeatherCache::DayPath(slot, d, path) ||
                RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.GetBuffer(), 0, 0, &dayKey) != ERROR_SUCCESS)
                continue;
            RegCloseKey(dayKey);
            CRegHelper day;
            if (!day.Open(HKEY_LOCAL_MACHINE, path.GetBuffer())) continue;
            ForecastDay& forecast = record.Forecast[d];
            day.QueryCStr(L"DayCode", forecast.dayCode);
            day.QueryCStr(L"HighTemp", forecast.high);
            day.QueryCStr(L"LowTemp", forecast.low);
            day.QueryCStr(L"Icon", forecast.icon);
        }
    }
    DebugTrace(L"QorHome WeatherWidget::InitWeatherData End");
}

// Matches the stored cities with the city database after the boot flag was set: names and city
// indexes are fetched anew by location code and the list positions are renumbered. The flag is
// cleared at the end, so later calls return at once. If the database cannot be loaded the flag
// stays set and the next call tries again.
bool WeatherWidget::CheckDeviceLocation() {
    WeatherSettings settings;
    if (!settings.GetBootUp()) return true;
    CWeaXMLMgr& cities = CWeaXMLMgr::GetInstance();
    if (!cities.Load()) {
        DebugTrace(L"QorHome WeatherWidget::CheckDeviceLocation LoadXML failed");
        cities.Unload();
        return false;
    }
    int found = 0;
    for (int slot = 0; slot < weather::kCitySlots; ++slot) {
        CRegHelper key;
        CStr code;
        if (!CityWeatherCache::OpenSlot(slot, key) || !key.QueryCStr(L"LocationCode", code)) continue;
        // The search fills the result list of the database object, and the calls below read its
        // entry 0, the first match for this code. They depend on this search having been the last
        // one made.
        if (cities.SearchCityCountryCode(code.GetBuffer()) < 0) {
            DebugTrace(L"QorHome WeatherWidget::CheckDeviceLocation SearchCityCountryCode failed");
            continue;
        }
        wchar_t name[260] = {};
        int index = cities.GetCityIndex(0);
        if (cities.GetSearchStr(0, 0, name, 260) && index >= 0) {
            key.SetDWORD(L"CityIndex", DWORD(index));
            key.SetString(L"Location", name);
            // Found cities are numbered without gaps in slot order. If slots 1 and 4 are the ones
            // matched, they get positions 0 and 1.
            key.SetDWORD(L"CurrentCountryIndex", DWORD(found));
            // The first city found also becomes the current one, which agrees with the current
            // position of 0 written after the loop.
            if (found == 0) {
                settings.SetLocation(name);
                settings.SetCityIndex(index);
                settings.SetLocationCode(code.GetBuffer());
            }
            ++found;
        } else {
            key.SetDWORD(L"CurrentCountryIndex", weather::kSlotNotInList);
        }
    }
    // With no city found the status and the current position are left alone, and just the total
    // below becomes 0.
    if (found > 0) {
        CityWeatherCache::WriteStatus(WeatherDone);
        settings.SetCurrentCountryIndex(0);
    }
    settings.SetTotalCountryValue(found);
    settings.SetBootUp(false);
    cities.Unload();
    return true;
}

// ---------------------------------------------------------------------------------------------

bool WeatherWidget::SetCurrentCity(int position) {
    if (position < 0 || position >= 10) return false;
    // The watches on Location and Status are off while this method writes, so its own change of
    // Location does not come back through LocationCallback as if the user had picked a new city.
    SetLocationWatches(false);
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        const CityWeather& record = cityRecords_[position];
        WeatherSettings settings;
        // A string that was never filled can have no buffer, so the empty literal stands in for
        // it.
        settings.SetLocation(record.Location.IsNull() ? L"" : record.Location.GetBuffer());
        settings.SetCurrentCountryIndex(position);
        settings.SetCityIndex(record.CityIndex);
        CRegHelper reg;
        // The main weather key holds the update times of the current city, so they are replaced by
        // those of the new record before the text that shows the last update is refreshed.
        if (reg.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey)) {
            reg.SetBinary(L"LastUpdate", reinterpret_cast<const BYTE*>(&record.LastUpdate), 8);
            reg.SetBinary(L"LastUpdateAction", reinterpret_cast<const BYTE*>(&record.LastUpdateAction), 8);
        }
    }
    SetLocationWatches(true);
    UpdateLastUpdateText();
    return true;
}

void WeatherWidget::SetLocationWatches(bool on) {
    // These are the places of Location and Status in the table in Initialize and have to follow
    // any change of order there.
    for (int i : {1, 2}) {
        if (on)
            watches_[i].Start();
        else
            watches_[i].Stop();
    }
}

// Steps to the following city and wraps at the end: with 3 cities, position 0 goes to 1 and
// position 2 goes back to 0. With a single city, or no current one (-1), nothing changes and the
// result is false.
bool WeatherWidget::SelectNextCity() {
    WeatherSettings settings;
    int count = settings.GetTotalCountryValue(), current = settings.GetCurrentCountryNum();
    if (current == -1 || count == 1) return false;
    int next = current >= count - 1 ? 0 : current + 1;
    currentCity_ = next;
    return SetCurrentCity(next);
}

bool WeatherWidget::SelectPrevCity() {
    WeatherSettings settings;
    int count = settings.GetTotalCountryValue(), current = settings.GetCurrentCountryNum();
    if (current == -1 || count == 1) return false;
    // Wraps the other way: with 3 cities, position 0 goes to 2 and position 2 goes to 1.
    int previous = current == 0 ? count - 1 : current - 1;
    currentCity_ = previous;
    return SetCurrentCity(previous);
}

// Removes the current city in three steps: the records in memory close the gap, the registry slots
// take over the new positions, and then either the neighbouring city or the empty state is shown.
// False means that the stored position or count was out of range and nothing was changed.
bool WeatherWidget::RemoveLocation() {
    WeatherSettings settings;
    int count = settings.GetTotalCountryValue(), current = settings.GetCurrentCountryNum();
    if (current == 255 || current < 0 || current >= 10 || count < 1 || count >= 11) return false;
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        if (count == 1) {
            cityRecords_[0].Clear();
            cityRecords_[0].CurrentCountryIndex = 255;
        } else {
            // With 4 cities and position 1 removed, record 2 moves to 1 and record 3 to 2. Record
            // 3 is then cleared and marked 255, which means no place in the list.
            for (int i = current; i + 1 < count && i + 1 < 10; ++i) {
                cityRecords_[i].CopyFrom(cityRecords_[i + 1]);
                cityRecords_[i].CurrentCountryIndex = i;
            }
            cityRecords_[count - 1].Clear();
            cityRecords_[count - 1].CurrentCountryIndex = 255;
        }
    }
    // The slots: the removed one leaves the list, the others take the positions of their records.
    for (int slot = 0; slot < weather::kCitySlots; ++slot) {
        CRegHelper key;
        DWORD position = 0;
        if (CityWeatherCache::OpenSlot(slot, key) && key.QueryDWORD(L"CurrentCountryIndex", &position) &&
            int(position) == current && !key.SetDWORD(L"CurrentCountryIndex", weather::kSlotNotInList))
            DebugTrace(L"QorHome WeatherWidget::ClearCurWeatherData REG_WEATHER_CURRENTCOUNTRY_VALUE failed");
    }
    // A slot is matched to its record by CityIndex, because the position it stores is still the
    // old one. In the example of 4 cities, the slot that stored position 2 has the same CityIndex
    // as record 1 and is rewritten to 1.
    for (int position = 0; position < 10; ++position) {
        for (int slot = 0; slot < weather::kCitySlots; ++slot) {
            CRegHelper key;
            DWORD at = 0;
            int cityIndex = 0;
            if (!CityWeatherCache::OpenSlot(slot, key) || !key.QueryDWORD(L"CurrentCountryIndex", &at) ||
                at > 10 || !key.QueryInt(L"CityIndex", &cityIndex))
                continue;
            if (cityIndex != cityRecords_[position].CityIndex) continue;
            // This test keeps the 255 mark of the vacated record from being written into a slot.
            if (cityRecords_[position].CurrentCountryIndex < 11 &&
                !key.SetDWORD(L"CurrentCountryIndex", DWORD(cityRecords_[position].CurrentCountryIndex)))
                DebugTrace(
                    L"QorHome WeatherWidget::ReWriteWeatherData REG_WEATHER_CURRENTCOUNTRY_VALUE failed");
            break;
        }
    }
    --count;
    if (count == 0) {
        for (int slot = 0; slot < weather::kCitySlots; ++slot) {
            CRegHelper key;
            if (CityWeatherCache::OpenSlot(slot, key))
                key.SetDWORD(L"CurrentCountryIndex", weather::kSlotNotInList);
        }
        // The settings are emptied with the watches off, so these writes raise no callbacks. The
        // watches are running again before the status is written, so that change is seen by the
        // watch on Status.
        SetLocationWatches(false);
        settings.SetCurrentCountryIndex(-1);
        settings.SetTotalCountryValue(0);
        settings.SetLocationCode(L"");
        settings.SetLocation(L"");
        settings.SetCityIndex(-1);
        cityCount_ = 0;
        SetLocationWatches(true);
        CityWeatherCache::WriteStatus(WeatherNoCities);
        SetState(StateNoCity);
    } else {
        // The same position now holds the city that followed the removed one, so it is kept. If
        // the last city was removed, say position 3 with 3 left, the view goes to position 0.
        int position = current < count ? current : 0;
        currentCity_ = position;
        SetCurrentCity(position);
        settings.SetTotalCountryValue(count);
        cityCount_ = count;
        if (!addingCity_) {
            AnimateCitySwitch();
        } else {
            SetForecastVisible(true);
            RefreshWeatherData();
        }
    }
    rainPending_ = true;
    return true;
}

// ---------------------------------------------------------------------------------------------

bool WeatherWidget::RefreshWeatherData() {
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        WeatherSettings settings;
        int count = settings.GetTotalCountryValue(), current = settings.GetCurrentCountryNum();
        if (current < 0 || current >= count) {
            DebugTrace(L"QorHome RefreshWeatherData Now Location error");
            return false;
        }
        if (count < 1 || count > 10) {
            DebugTrace(L"QorHome RefreshWeatherData Total Location error");
            return false;
        }
        currentCity_ = current;
        cityCount_ = count;
        FillPage(true);
    }
    // The repaint comes after the lock is released. It may have to wait for the window's thread,
    // and that thread may want the same lock.
    RepaintNow();
    return true;
}

// Does the same as RefreshWeatherData without repainting, and requires the position to be below 10
// instead of below the count. SetState calls it with the lock already held, which works because
// the mutex is recursive, and invalidates the frame itself.
bool WeatherWidget::SetCurrWeatherData() {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    WeatherSettings settings;
    int count = settings.GetTotalCountryValue(), current = settings.GetCurrentCountryNum();
    if (current < 0 || current >= 10 || count < 1 || count > 10) {
        DebugTrace(L"QorHome SetCurrWeatherData:: Current :%d, Total : %d", current, count);
        return false;
    }
    currentCity_ = current;
    cityCount_ = count;
    FillPage(false);
    return true;
}

// Callers hold stateLock_ and have put a checked position into currentCity_, because it is used
// here as an index without another test. Visibility is set here too, so code that wants something
// else shown has to change it after this call.
void WeatherWidget::FillPage(bool) {
    CStr page;
    page.Format(L"%d / %d", currentCity_ + 1, cityCount_);
    pageIndicator_.SetText(page.GetBuffer());
    const CityWeather& record = cityRecords_[currentCity_];
    CStr name;
    CityName(record.Location, name);
    cityTitle_.SetText(name.IsNull() ? L"" : name.GetBuffer());
    // Without a current temperature, or with data marked outdated, the title and page number are
    // still shown but the forecast gives way to the no-data picture and text. Rain is called off
    // as well.
    if (!Present(record.CurrentTemp) || outdated_) {
        lastUpdateText_.SetVisible(false);
        SetForecastVisible(false);
        rainPending_ = false;
        return;
    }
    lastUpdateText_.SetVisible(true);
    SetForecastVisible(true);
    rainPending_ = true;
    // Converts a copy, so the record keeps the stored text and can be converted anew when the
    // temperature unit changes.
    auto shown = [this](const CStr& fahrenheit) {
        CStr text(fahrenheit);
        ConvertToCelsius(celsius_, text);
        return text;
    };
    // The pointer belongs to the string passed in. With a temporary from shown() it is valid just
    // to the end of the full statement, so it may be passed straight into a call but not kept in a
    // variable.
    auto text = [](const CStr& value) { return value.IsNull() ? L"" : value.GetBuffer(); };
    CStr temp;
    temp.Format(L"%s\u00b0", text(shown(record.CurrentTemp)));
    currentTemp_.SetText(temp.GetBuffer());
    int icon = 0;
    record.Icon.ToInt(&icon);
    // The condition names are resources numbered by icon starting at 2569, so icon 12 shows
    // resource 2581.
    conditionText_.SetTextFromResource(UINT(2569 + icon));
    // The first tile takes the icon of the current conditions rather than that of the forecast
    // day, and no day code. Its high and low still come from day 0.
    tiles_[0].Update(text(record.Icon), text(shown(record.Forecast[0].high)),
                     text(shown(record.Forecast[0].low)), nullptr);
    for (int k = 1; k < 5; ++k) {
        const ForecastDay& day = record.Forecast[k];
        tiles_[k].Update(text(day.icon), text(shown(day.high)), text(shown(day.low)), text(day.dayCode));
    }
}

// The no-data picture and text are the exact opposite of the forecast. A state that wants neither
// has to hide those two again after this call, as StateNoCity does.
void WeatherWidget::SetForecastVisible(bool visible) {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    conditionText_.SetVisible(visible);
    currentTemp_.SetVisible(visible);
    for (ForecastControl& tile : tiles_) tile.SetVisible(visible);
    lineImage_.SetVisible(visible);
    noDataImage_.SetVisible(!visible);
    noDataText_.SetVisible(!visible);
}

// The count is read again even when the arrows are turned off, because the page display and
// download progress use it too. The arrow pictures show from two cities on.
void WeatherWidget::UpdateArrowButtons() {
    WeatherSettings settings;
    cityCount_ = settings.GetTotalCountryValue();
    if (!arrowsEnabled_) return;
    upArrow_.SetImagesVisible(cityCount_ >= 2);
    downArrow_.SetImagesVisible(cityCount_ >= 2);
}

// Looks up the icon of the current city in a fixed list of numbers that count as rain. An icon
// text that is not a number gives false, as does a position outside 0 to 9.
bool WeatherWidget::IsRainIcon() {
    WeatherSettings settings;
    int current = settings.GetCurrentCountryNum();
    if (current < 0 || current > 9) return false;
    int icon = 0;
    if (!cityRecords_[current].Icon.ToInt(&icon)) return false;
    for (int rain : {12, 13, 14, 15, 16, 17, 18, 26, 29, 39, 40, 41, 42})
        if (icon == rain) return true;
    return false;
}

// ---------------------------------------------------------------------------------------------

void WeatherWidget::SetState(WeatherViewState s) {
    DebugTrace(L"QorHome WeatherWidget::SetState() State %d", int(s));
    HWND window = Window();
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        state_ = s;
        tracePaint_ = true;
        if (IsActive()) ShowMenuBars();
        switch (s) {
            case StateNoCity:
                if (window != nullptr) KillTimer(window, kWeatherBlinkTimer);
                updatingAll_ = false;
                downloadIndex_ = 0;
                blinkCount_ = 0;
                for (Text* text :
                     {&lastUpdateText_, &statusText_, &progressText_, &noDataText_, &conditionText_})
                    text->SetVisible(false);
                firstHint_.SetTextFromResource(562);
                secondHint_.SetTextFromResource(68);
                firstHint_.SetVisible(true);
                secondHint_.SetVisible(true);
                lastUpdateBtn_.Enable(true);
                // Hiding the forecast turns the no-data picture and text on, so the two lines
                // after this one have to hide them again.
                SetForecastVisible(false);
                noDataText_.SetVisible(false);
                noDataImage_.SetVisible(false);
                break;
            case StateUpdating: {
                // The page is filled first because FillPage sets visibility of its own, which the
                // lines below then replace for this state.
                SetCurrWeatherData();
                conditionText_.SetVisible(true);
                statusText_.SetTextFromResource(561);
                statusText_.SetVisible(true);
                progressText_.SetVisible(true);
                cityTitle_.SetVisible(true);
                firstHint_.SetVisible(false);
                secondHint_.SetVisible(false);
                lastUpdateText_.SetVisible(false);
                rainPending_ = true;
                // A refresh of the whole list by command 553 keeps the old forecast on screen and
                // shows the progress count. Otherwise both are hidden and just the status text
                // remains.
                if (!updatingAll_) {
                    SetForecastVisible(false);
                    progressText_.SetVisible(false);
                } else {
                    SetForecastVisible(true);
                }
                int current = currentCity_ >= 0 && currentCity_ < 10 ? currentCity_ : 0;
                // A city that has no temperature yet has nothing to keep on screen, so this
                // overrides the choice made above.
                if (!Present(cityRecords_[current].CurrentTemp)) {
                    SetForecastVisible(false);
                    rainPending_ = false;
                }
                lastUpdateBtn_.Enable(false);
                WeatherSettings settings;
                cityCount_ = settings.GetTotalCountryValue();
                UpdateArrowButtons();
                break;
            }
            case StateReady: {
                std::lock_guard<std::recursive_mutex> ready(readyLock_);
                if (window != nullptr) KillTimer(window, kWeatherBlinkTimer);
                // BlinkTick may have left either of its two brightness levels on these texts, so
                // their resting colours are put back.
                statusText_.SetColor(220, 220, 220);
                progressText_.SetColor(255, 255, 255);
                updatingAll_ = false;
                downloadIndex_ = 0;
                blinkCount_ = 0;
                IsWeatherOutdated();
                // FillPage reads outdated_ during this call, so the flag is cleared after it.
                // Clearing it earlier would bring an outdated forecast onto the page.
                SetCurrWeatherData();
                outdated_ = false;
                firstHint_.SetVisible(false);
                secondHint_.SetVisible(false);
                progressText_.SetVisible(false);
                cityTitle_.SetVisible(true);
                statusText_.SetTextFromResource(560);
                statusText_.SetVisible(true);
                UpdateArrowButtons();
                UpdateLastUpdateText();
                lastUpdateBtn_.Enable(false);
                break;
            }
            case StateFailed:
                if (window != nullptr) KillTimer(window, kWeatherBlinkTimer);
                blinkCount_ = 0;
                firstHint_.SetVisible(false);
                secondHint_.SetTextFromResource(36);
                secondHint_.SetVisible(true);
                SetForecastVisible(false);
                for (Text* text : {&lastUpdateText_, &statusText_, &progressText_}) text->SetVisible(false);
                lastUpdateBtn_.Enable(false);
                break;
            default:
                outdated_ = false;
                SetForecastVisible(true);
                if (window != nullptr) KillTimer(window, kWeatherBlinkTimer);
                break;
        }
    }
    // The frame is invalidated after stateLock_ is released, and just while this tab is the active
    // one.
    FrameControl* frame = FrameControl::Current();
    if (IsActive() && frame != nullptr) frame->InvalidateFrame();
}

// Brings the page in line with the registry: the title and page number come from the settings, the
// state from the stored status. It is called on activation and after each status change. A missing
// or unknown status, 5 or more, leaves the state as it is.
void WeatherWidget::OnWeatherUpdate() {
    WeatherSettings settings;
    const CStr& location = settings.GetLocation();
    const CStr& code = settings.GetLocationCode();
    if (Present(location) && Present(code)) {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        CStr name;
        CityName(location, name);
        cityTitle_.SetText(name.GetBuffer());
        currentCity_ = settings.GetCurrentCountryNum();
        CStr page;
        page.Format(L"%d / %d", currentCity_ + 1, settings.GetTotalCountryValue());
        pageIndicator_.SetText(page.GetBuffer());
    } else {
        cityTitle_.SetTextFromResource(24);
        SetState(StateNoCity);
    }
    DWORD status = 0;
    if (!ReadWeatherDword(L"Status", &status) || status >= 5) return;
    // Closing the handle does not end the thread. Setting it to null lets a later
    // WeatherFailedCached start a new one.
    auto closeSwitching = [this] {
        std::lock_guard<std::recursive_mutex> guard(refreshLock_);
        if (switchingThread_ != nullptr) {
            CloseHandle(switchingThread_);
            switchingThread_ = nullptr;
        }
    };
    switch (status) {
        case WeatherNoCities:
            closeSwitching();
            EnableTriggerWatches(false);
            break;
        case WeatherDownloading:
            closeSwitching();
            SetState(StateUpdating);
            break;
        case WeatherDone:
            closeSwitching();
            SetState(StateReady);
            settings.SetIsAddCity(false);
            addingCity_ = false;
            EnableTriggerWatches(true);
            break;
        case WeatherFailed:
            closeSwitching();
            SetState(StateFailed);
            EnableTriggerWatches(true);
            break;
        // The download failed but older data exists. SwitchingThread shows the failure for five
        // seconds and then sets the status to done, which brings the older data back. While the
        // handle is kept, a repeated status does not start a second thread.
        case WeatherFailedCached: {
            std::lock_guard<std::recursive_mutex> guard(refreshLock_);
            if (switchingThread_ == nullptr) {
                EnableTriggerWatches(false);
                // The thread is created suspended so that switchingThread_ holds its handle before
                // the thread runs its first line.
                switchingThread_ = CreateThread(nullptr, 0, SwitchingThread, this, CREATE_SUSPENDED, nullptr);
                if (switchingThread_ != nullptr) ResumeThread(switchingThread_);
            }
            break;
        }
    }
}

DWORD WINAPI WeatherWidget::SwitchingThread(LPVOID context) {
    auto* self = static_cast<WeatherWidget*>(context);
    self->SetState(StateFailed);
    // Waits five seconds with the failure on screen. The destructor sets the event, which ends the
    // wait early and leaves the status untouched.
    if (WaitForSingleObject(self->stopEvent_, 5000) == WAIT_OBJECT_0) return 0;
    // If a new download began during the wait, its status must stand, so done is written just when
    // the page is not updating. That write reaches the widget again through the watch on Status.
    if (self->state_ != StateUpdating) {
        CityWeatherCache::WriteStatus(WeatherDone);
        DebugTrace(L"QorHome SwitchingThread() End");
    } else {
        DebugTrace(L"QorHome SwitchingThread() state in Downloading.");
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------

bool WeatherWidget::CreateMenuBars() {
    HWND owner = Window();
    for (int i = 0; i < 2; ++i) {
        SHMENUBARINFO info = {};
        info.cbSize = 36;
        info.hwndParent = owner;
        info.dwFlags = 0x14;
        info.nToolBarId = i == 0 ? 550 : 557;
        info.hInstRes = GetShellInstance();
        if (owner == nullptr || !SHCreateMenuBar(&info)) {
            DebugTrace(L"QorHome WeatherWidget::SHCreateMenuBar failed");
            continue;
        }
        menuBars_[i] = info.hwndMB;
        if (i == 0) SendMessageW(menuBars_[0], TB_HIDEBUTTON, 556, MAKELPARAM(TRUE, 0));
        ShowWindow(menuBars_[i], SW_HIDE);
    }
    return menuBars_[0] != nullptr && menuBars_[1] != nullptr;
}

void WeatherWidget::ShowMenuBars() {
    if (menuBars_[0] == nullptr || menuBars_[1] == nullptr) return;
    WeatherViewState s = state_;
    // The first bar serves the empty list and a running download, the second every other state,
    // including rain.
    bool first = s == StateNoCity || s == StateUpdating;
    ShowWindow(menuBars_[first ? 0 : 1], SW_SHOW);
    ShowWindow(menuBars_[first ? 1 : 0], SW_HIDE);
    if (s == StateReady || s == StateFailed)
        SendMessageW(menuBars_[1], TB_ENABLEBUTTON, 553, MAKELPARAM(TRUE, 0));
}

void WeatherWidget::EnableSoftKeys(bool on) {
    // Soft key 0 of each bar is its first button, soft key 1 its menu (command 0).
    const int first[2] = {556, 553};
    for (int i = 0; i < 2; ++i) {
        if (menuBars_[i] == nullptr) continue;
        SendMessageW(menuBars_[i], TB_ENABLEBUTTON, first[i], MAKELPARAM(on, 0));
        SendMessageW(menuBars_[i], TB_ENABLEBUTTON, 0, MAKELPARAM(on, 0));
    }
}

void WeatherWidget::ShowMenuBar(int) {
    if (IsActive()) ShowMenuBars();
}

// Restarts what OnDeactivate stopped, then checks whether an update is due. If that check started
// a download, the page is not set from the stored status here; otherwise it is set straight away.
void WeatherWidget::OnActivate() {
    Widget::OnActivate();
    stopRain_ = false;
    rainPending_ = true;
    firstDraw_ = true;
    bool started = false;
    CheckUpdateTimeExpire(&started);
    if (!started) {
        OnWeatherUpdate();
        UpdateLastUpdateText();
    }
    ShowMenuBars();
}

// The flags ask the rain and fade-in threads to stop but do not wait for them, so leaving the tab
// is not held up. The joins are in the destructor.
void WeatherWidget::OnDeactivate() {
    stopRain_ = true;
    rainPending_ = false;
    firstDraw_ = false;
    abortFadeIn_ = true;
    for (HWND bar : menuBars_)
        if (bar != nullptr) ShowWindow(bar, SW_HIDE);
    Widget::OnDeactivate();
}

void WeatherWidget::OnCommand(int id) {
    switch (id) {
        case 551:
            if (state_ == StateRain) return;
            // Row 1 watches Location. It is running before the dialog opens, so a city chosen
            // there is noticed.
            watches_[1].Start();
            CDlgExe::Instance()->ShowDialog115();
            break;
        case 552:
            if (state_ == StateRain) return;
            RemoveLocation();
            UpdateArrowButtons();
            if (FrameControl* frame = FrameControl::Current()) frame->InvalidateWidget();
            break;
        case 553:
            if (state_ == StateReady || state_ == StateFailed) {
                // This has to be set before the download starts, because StateUpdating reads it to
                // decide whether the old forecast and the progress count stay visible.
                updatingAll_ = true;
                DownloadForecast();
            }
            break;
        case 554: {
            PROCESS_INFORMATION process = {};
            // CreateProcessW may write into its command line, so this is a local array and not a
            // pointer to a literal.
            wchar_t line[] = L"-weather";
            if (CreateProcessW(L"QorSoundSettings.exe", line, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                               nullptr, &process)) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
            break;
        }
        case 555: {
            WIN32_FIND_DATAW found;
            // Finding the file is the test for whether this browser is installed. If it is not,
            // the path set below stays in use.
            HANDLE search = FindFirstFileW(L"\\windows\\OperaL.exe", &found);
            const wchar_t* program = L"\\windows\\iexplore.exe";
            if (search != INVALID_HANDLE_VALUE) {
                FindClose(search);
                program = L"\\windows\\OperaL.exe";
            }
            wchar_t line[] = L"file:/windows/weather_about.html";
            PROCESS_INFORMATION process = {};
            if (CreateProcessW(program, line, nullptr, nullptr, FALSE, 0x10, nullptr, nullptr, nullptr,
                               &process)) {
                CloseHandle(process.hThread);
                CloseHandle(process.hProcess);
            }
            break;
        }
        default:
            break;
    }
}

void WeatherWidget::OnInitMenuPopUp(HMENU menu) {
    auto set = [menu](UINT id, bool on) {
        EnableMenuItem(menu, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
    };
    WeatherSettings settings;
    int total = settings.GetTotalCountryValue();
    switch (state_.load()) {
        case StateNoCity:
            set(551, true), set(552, false), set(553, false), set(554, true);
            break;
        case StateUpdating:
            set(551, false), set(552, false), set(554, true);
            break;
        // Ten cities is the limit, so adding is greyed out at 10, and removing is greyed out at 0.
        case StateReady:
            set(551, total != 10), set(552, total != 0), set(553, true), set(554, true);
            break;
        case StateFailed:
            set(551, false), set(552, false), set(553, true), set(554, true);
            break;
        default:
            set(551, true), set(552, true), set(553, true), set(554, true);
            DebugTrace(L"QorHome OnInitMenuPopUp::Not handle state()");
            break;
    }
}

LRESULT WeatherWidget::OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM, bool*) {
    switch (message) {
        case WM_WEATHER_START_RAIN: {
            MEMORYSTATUS memory = {};
            memory.dwLength = sizeof memory;
            GlobalMemoryStatus(&memory);
            // Memory is measured at the moment of the request, and rain starts from the ready
            // state alone, so a request that arrives after a state change is dropped.
            if (state_ == StateReady && memory.dwAvailPhys > kRainMemory) StartRainAnimation();
            break;
        }
        case WM_WEATHER_START_FADE_IN: {
            DWORD code = 0;
            // One fade-in runs at a time: a request during a running one is dropped. The handle of
            // a finished thread is closed before it is replaced, so none is lost.
            if (fadeInThread_ != nullptr && GetExitCodeThread(fadeInThread_, &code) && code == STILL_ACTIVE)
                break;
            if (fadeInThread_ != nullptr) CloseHandle(fadeInThread_);
            fadeInThread_ = CreateThread(nullptr, 0, FadeInThread, this, CREATE_SUSPENDED, nullptr);
            if (fadeInThread_ != nullptr) {
                SetThreadPriority(fadeInThread_, THREAD_PRIORITY_NORMAL);
                ResumeThread(fadeInThread_);
            }
            break;
        }
        case WM_WEATHER_CONNECTED:
        case WM_WEATHER_REFRESH:
            accuweather_.Refresh(0);
            break;
        case WM_WEATHER_CITY_DONE: {
            std::lock_guard<std::recursive_mutex> guard(stateLock_);
            WeatherSettings settings;
            cityCount_ = settings.GetTotalCountryValue();
            // The message carries the new download index in wParam. With 3 cities, index 1 and
            // wParam 2 it becomes 2, shown as 3 of 3. Once the index has reached the count it
            // stays there.
            downloadIndex_ = downloadIndex_ >= cityCount_ ? cityCount_ : int(wParam);
            break;
        }
        case WM_WEATHER_STATUS_CHANGED:
            // The records are loaded first, because OnWeatherUpdate may enter the ready state,
            // which fills the page from them.
            InitWeatherData();
            OnWeatherUpdate();
            break;
        case WM_TIMER:
            if (wParam == kWeatherBlinkTimer && IsActive()) BlinkTick(window);
            break;
        case WM_INITMENUPOPUP:
            OnInitMenuPopUp(reinterpret_cast<HMENU>(wParam));
            break;
        default:
            break;
    }
    return 0;
}

void WeatherWidget::BlinkTick(HWND window) {
    MSG queued;
    // Button releases queued for this window are taken out and discarded on each tick, so they
    // reach no button.
    while (PeekMessageW(&queued, window, WM_LBUTTONUP, WM_LBUTTONUP, PM_REMOVE)) {
    }
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        // A tick can still arrive after the state has changed. It ends the timer itself and leaves
        // the texts alone.
        if (state_ != StateUpdating) {
            KillTimer(window, kWeatherBlinkTimer);
            blinkCount_ = 0;
            return;
        }
        WeatherSettings settings;
        cityCount_ = settings.GetTotalCountryValue();
        // The index can equal the count once the last city is done. With 3 cities, 3 is brought
        // back to 2, so the display reads 3 / 3 and not 4 / 3.
        if (downloadIndex_ >= cityCount_) downloadIndex_ = cityCount_ - 1;
        if (updatingAll_) {
            CStr progress;
            progress.Format(L"%s%d%s%d%s", L"( ", downloadIndex_ + 1, L" / ", cityCount_, L" )  ");
            progressText_.SetText(progress.GetBuffer());
        }
        // Even ticks are bright and odd ones slightly darker, which makes the status and progress
        // texts blink together.
        BYTE level = blinkCount_ % 2 == 0 ? 255 : 220;
        statusText_.SetColor(level, level, level);
        progressText_.SetColor(level, level, level);
        ++blinkCount_;
    }
    if (FrameControl* frame = FrameControl::Current()) frame->InvalidateWidget();
}

// ---------------------------------------------------------------------------------------------

const wchar_t* LastUpdateBtn::GetBezelImageName(int index) {
    return index == 1 ? L"QH_grand_Location_312x23.png" : L"QH_grand_Location_232x23.png";
}

void CChangeLocationBtn::SetRect(int x, int y, int width, int height) {
    // The button's area is 15 taller than the picture, which gives the finger more room. Both
    // pictures share one position, so the button does not shift when pressed.
    GrandBtn::SetRect(x, y, width, height + 15);
    int pictureY = imageBelow_ ? y + height + 15 : y;
    normal_.SetPosition(x, pictureY);
    pressedImage_.SetPosition(x, pictureY);
}

void CChangeLocationBtn::Render(HDC dc) {
    (pressed_ ? pressedImage_ : normal_).Render(dc);
}

bool CChangeLocationBtn::OnLButtonDown(int x, int y) {
    pressed_ = GrandBtn::OnLButtonDown(x, y);
    if (pressed_) Invalidate();
    return pressed_;
}

// A release counts just when the press began on this button. The pressed look is dropped before
// the base class handles the release, so whatever that sets off finds the button already up.
void CChangeLocationBtn::OnLButtonUp(int x, int y) {
    if (!pressed_) return;
    pressed_ = false;
    Invalidate();
    GrandBtn::OnLButtonUp(x, y);
}

void CChangeLocationBtn::LoadImages(const wchar_t* normalId, const wchar_t* pressedId) {
    normal_.Clear();
    pressedImage_.Clear();
    if (normalId == nullptr || FAILED(InitImageByProperty(&normal_, normalId)))
        DebugTrace(L"IDWEWG_CChangeLocationBtn_IMGID failed");
    if (pressedId == nullptr || FAILED(InitImageByProperty(&pressedImage_, pressedId)))
        DebugTrace(L"IDWEWG_CChangeLocationBtn_IMGID failed");
    // The size comes from the pressed picture, 5 wider, and SetRect adds 15 to the height: a
    // picture of 40 by 20 gives an area of 45 by 35. The place stays at 0, 0 until a later
    // SetRect.
    SetRect(0, 0, pressedImage_.GetWidth() + 5, pressedImage_.GetHeight());
}

// Both pictures are switched together, because Render draws one or the other depending on the
// press. The button's area is not changed.
void CChangeLocationBtn::SetImagesVisible(bool visible) {
    normal_.SetVisible(visible);
    pressedImage_.SetVisible(visible);
}
