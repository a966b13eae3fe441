// When the weather tab downloads: its registry watches, the age of the cached data against the
// user's interval, automatic downloads and roaming, the time stamps and the last-update text.
#include "base/device_state.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/trace.h"
#include "base/weather_settings.h"
#include "frame/frame_control.h"
#include "tabs/weather/weather_widget.h"

namespace {

// Lengths in FILETIME ticks of 100 nanoseconds, at the precision of a float: a day is
// 864,000,000,000 ticks and 864000016384 is the float nearest to it. Units rounds the difference
// to float too, so an age of exactly one day still divides to 1.
constexpr float kDay = 864000016384.0f;
constexpr float kHour = 35999997952.0f;
constexpr float kMinute = 600000000.0f;

ULONGLONG Now() {
    FILETIME now = {};
    weather::CurrentFileTime(&now);
    return ULONGLONG(now.dwHighDateTime) << 32 | now.dwLowDateTime;
}

// The float quotient of the unsigned difference, truncated.
int Units(ULONGLONG later, ULONGLONG earlier, float unit) {
    // An age of 90 minutes gives 1 with kHour and 90 with kMinute. If `earlier` is after `later`,
    // the unsigned difference wraps to a huge number instead of going negative, so a future stamp
    // has to be found by comparing directly.
    return int(float(later - earlier) / unit);
}

bool ReadStamp(CRegHelper& key, const wchar_t* name, ULONGLONG* value) {
    BYTE* data = nullptr;
    DWORD size = 0;
    // The size is asked first because the copy below needs 8 bytes. Unlike weather::ReadTime, this
    // refuses shorter data and takes the first 8 bytes of longer data; a stored zero is a
    // successful read.
    if (RegQueryValueExW(key.GetKey(), name, nullptr, nullptr, nullptr, &size) != ERROR_SUCCESS || size < 8)
        return false;
    if (!key.QueryBinary(name, &data) || data == nullptr) return false;
    ULONGLONG stamp = 0;
    std::memcpy(&stamp, data, 8);
    delete[] data;
    *value = stamp;
    return true;
}

void WriteStamp(const wchar_t* name, ULONGLONG value) {
    CRegHelper key;
    if (key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey))
        key.SetBinary(name, reinterpret_cast<const BYTE*>(&value), 8);
}

void Trace(const wchar_t* name, const wchar_t* when) {
    DebugTrace(L"QorHome %s() %s", name, when);
}

}  // namespace

// The status as the rules see it: 0 unless the current city is named.
// (WeatherWidget::Status, in weather_widget.cpp.)

bool WeatherWidget::OnCheckAutoDownload() {
    WeatherSettings settings;
    settings.Load();
    if (!settings.GetAutoDownload()) {
        DebugTrace(L"QorHome Accuweather::OnCheckAutoDownload() AutoDownload is closed");
        return false;
    }
    // Desktop and Wi-Fi connections are accepted before roaming is looked at, so the roaming
    // setting matters only for other connections.
    if (IsConnectedDesktopOrWifi()) return true;
    if (!settings.GetRoamDownload() && IsDeviceRoaming()) {
        DebugTrace(L"QorHome WeatherWidget::OnCheckAutoDownload() Roamingdown is unavailable");
        return false;
    }
    return true;
}

bool WeatherWidget::CheckIfNeedDownload() {
    int status = Status();
    // Set on each call, also when the answer is false. Of the defined statuses only 2 and 3 let a
    // download pass.
    updatingAll_ = status == 2;
    return IsActive() && status != 0 && status != 1 && status != 4;
}

// Decides from status and age whether to download. Status 3 downloads at once; status 2 does so
// when a stamp lies in the future, the data is five days old or the interval has run out, and each
// case still needs OnCheckAutoDownload's consent. `started` tells that DownloadForecast was
// called, which may itself return early.
HRESULT WeatherWidget::CheckUpdateTimeExpire(bool* started) {
    *started = false;
    auto idle = [this] {
        int status = Status();
        return !IsActive() || status == 0 || status == 1 || status == 4;
    };
    if (idle()) return S_OK;
    std::lock_guard<std::recursive_mutex> guard(refreshLock_);
    // Tested again because another thread may have started a download while this one waited for
    // refreshLock_.
    if (idle()) return S_OK;
    CRegHelper key;
    ULONGLONG update = 0, action = 0;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) || !ReadStamp(key, L"LastUpdate", &update) ||
        !ReadStamp(key, L"LastUpdateAction", &action))
        return E_FAIL;
    const ULONGLONG now = Now();
    outdated_ = update > now;
    if (Units(now, update, kDay) >= 5) outdated_ = true;
    auto download = [&] {
        if (!OnCheckAutoDownload()) return;
        DownloadForecast();
        *started = true;
    };
    const int status = Status();
    if (status == 3) {
        download();
    } else if (status == 2) {
        // A "LastUpdate" in the future, as after the clock was set back, gives no usable age, so
        // the data is marked 4 first; the mark stays when the download is refused.
        if (update > now) {
            CityWeatherCache::WriteStatus(WeatherFailedCached);
            download();
        } else if (action > now) {
            DebugTrace(
                L"WeatherWidget::CheckUpdateTimeExpire() ulCurrentTime.QuadPart < "
                L"ulLastUpdateActionTime.QuadPart");
            download();
        } else {
            // Neither stamp lies in the future here, so the subtractions cannot wrap.
            const int days = Units(now, update, kDay);
            const int sinceUpdate = Units(now, update, kMinute);
            const int sinceAction = Units(now, action, kMinute);
            // The interval counts hours and the ages minutes: 3 becomes 180, so data 179 minutes
            // old is still fresh and at 180 it expires.
            const int expire = updateInterval_ * 60;
            if (days < 5) {
                if (OnCheckAutoDownload() && sinceUpdate >= expire) {
                    DebugTrace(L"WeatherWidget::CheckUpdateTimeExpire() last updat time expire");
                    DownloadForecast();
                    *started = true;
                } else {
                    DebugTrace(
                        L"WeatherWidget::CheckUpdateTimeExpire() nMinutesAgoAction = %d, "
                        L"nMinuteAutoUpdateExpire = "
                        L"%d",
                        sinceAction, expire);
                    if (OnCheckAutoDownload() && sinceAction >= expire) {
                        DebugTrace(L"WeatherWidget::CheckUpdateTimeExpire() last update action expire");
                        DownloadForecast();
                        *started = true;
                    }
                }
            } else {
                CityWeatherCache::WriteStatus(WeatherFailedCached);
                download();
            }
        }
    }
    return S_OK;
}

HRESULT WeatherWidget::OnPeriodCheck() {
    if (!IsActive() || state_ == StateNoCity || state_ == StateUpdating) return S_OK;
    CRegHelper key;
    ULONGLONG action = 0;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) || !ReadStamp(key, L"LastUpdateAction", &action))
        return E_FAIL;
    // DownloadForecast stamps "LastUpdateAction" before it connects, so this test holds periodic
    // checks to one attempt per interval, failed ones included: with an interval of 1, an attempt
    // at 10:00 puts the next off until 11:00.
    if (OnCheckAutoDownload() && Units(Now(), action, kMinute) >= updateInterval_ * 60) {
        bool started = false;
        CheckUpdateTimeExpire(&started);
    }
    return S_OK;
}

bool WeatherWidget::IsWeatherOutdated() {
    if (!IsActive() || state_ != StateReady) return false;
    CRegHelper key;
    ULONGLONG update = 0;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) || !ReadStamp(key, L"LastUpdate", &update))
        return outdated_;
    const ULONGLONG now = Now();
    // The future test comes first, so Units runs only when the difference cannot wrap.
    outdated_ = update > now || Units(now, update, kDay) >= 5;
    return outdated_;
}

void WeatherWidget::DownloadForecast() {
    if (state_ == StateUpdating) {
        DebugTrace(L"WeatherWidget DownloadForecast:: Weather query thread still in progress");
        return;
    }
    if (HWND window = Window()) {
        KillTimer(window, kWeatherBlinkTimer);
        SetTimer(window, kWeatherBlinkTimer, 1000, nullptr);
    }
    StampUpdateAction(this);
    accuweather_.OnCreateConnection();
}

void WeatherWidget::StampUpdateAction(WeatherWidget*) {
    WriteStamp(L"LastUpdateAction", Now());
}

void WeatherWidget::ClearTimestamp(WeatherWidget*) {
    DebugTrace(L"QorHome Accuweather::ClearTimestamp()");
    // Zero makes weather::IsTimePresent report no time, so a failed download gives status 3, while
    // ReadStamp still succeeds and yields an age far above five days.
    WriteStamp(L"LastUpdate", 0);
}

void WeatherWidget::EnsureTimestamps(WeatherWidget* widget) {
    CRegHelper key;
    ULONGLONG update = 0;
    // A cleared stamp of zero reads successfully and so is left alone; only an unreadable one is
    // replaced by the current time.
    if (key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) && ReadStamp(key, L"LastUpdate", &update)) return;
    WriteStamp(L"LastUpdate", Now());
    StampUpdateAction(widget);
}

void WeatherWidget::UpdateLastUpdateText() {
    if (!IsActive() || state_ != StateReady) return;
    CRegHelper key;
    ULONGLONG update = 0;
    if (!key.Open(HKEY_LOCAL_MACHINE, weather::kWeatherKey) || !ReadStamp(key, L"LastUpdate", &update))
        return;
    const ULONGLONG now = Now();
    const int days = Units(now, update, kDay);
    const int hours = Units(now, update, kHour);
    const int minutes = Units(now, update, kMinute);
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        outdated_ = update > now || days > 4;
        UINT resource;
        int number;
        // The largest unit that fits is used. One day has no case of its own: 26 hours gives days
        // = 1 and falls to the hours with number 26, while 90 minutes takes the hours == 1 case.
        if (days >= 2) {
            resource = 47, number = days;
        } else if (hours >= 2) {
            resource = 45, number = hours;
        } else if (hours == 1) {
            resource = 44, number = 1;
        } else if (minutes >= 2) {
            resource = 43, number = minutes;
        } else if (minutes == 1) {
            resource = 42, number = 1;
        } else {
            // Below one minute the number is 0; UI language 0x0407 takes the resource used above
            // for two or more minutes, the others the one for a single minute.
            resource = GetUserDefaultUILanguage() == 0x0407 ? 43 : 42, number = 0;
        }
        CStr format(resource), text;
        text.Format(format.IsNull() ? L"%d" : format.GetBuffer(), number);
        lastUpdateText_.SetText(text.GetBuffer());
        lastUpdateText_.SetVisible(true);
        // Hides the text when the current city has no temperature, or from five days on. The range
        // test guards the array index, and since days > 4 has set `outdated_` above, the age alone
        // decides the second case.
        if ((currentCity_ >= 0 && currentCity_ < 10 && cityRecords_[currentCity_].CurrentTemp.IsEmpty()) ||
            (days >= 2 && outdated_ && days > 4))
            lastUpdateText_.SetVisible(false);
    }
    lastUpdateText_.Invalidate();
}

void WeatherWidget::EnableTriggerWatches(bool on) {
    // Indices 0 and 2 are left out, so those watches stay as they are whatever `on` says.
    for (int i : {1, 3, 4, 5, 6, 7, 8, 10, 9, 11}) {
        if (on)
            watches_[i].Start();
        else
            watches_[i].Stop();
    }
}

void WeatherWidget::ReloadTemperatureFormat() {
    WeatherSettings settings;
    settings.Load();
    {
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        // The unit is stored before InitWeatherData runs. The cache keeps Fahrenheit and is
        // converted on reading, and rounding down loses detail (50 and 51 both become 10), so
        // shown texts could not be converted back exactly.
        celsius_ = settings.IsCelsius();
    }
    InitWeatherData();
    SetState(state_);
}

// ---------------------------------------------------------------------------------------------

void WeatherWidget::SelectedLocationCallback(void*, DWORD) {
    Trace(L"SelectedLocationCallback", L"Start");
    Trace(L"SelectedLocationCallback", L"End");
}

void WeatherWidget::LocationCallback(void* context, DWORD) {
    Trace(L"LocationCallback", L"Start");
    auto* self = static_cast<WeatherWidget*>(context);
    if (self->IsActive()) {
        WeatherSettings settings;
        settings.SetIsAddCity(true);
        self->addingCity_ = true;
        self->DownloadForecast();
    }
    Trace(L"LocationCallback", L"End");
}

void WeatherWidget::OnWeatherStatusChange(void* context, DWORD) {
    Trace(L"OnWeatherStatusChange", L"Start");
    auto* self = static_cast<WeatherWidget*>(context);
    if (HWND window = Window()) {
        // Posting hands the work to the window's thread and returns without waiting; with no
        // window to receive the message, the work runs here on the calling thread.
        PostMessageW(window, WM_WEATHER_STATUS_CHANGED, 0, 0);
    } else {
        self->InitWeatherData();
        self->OnWeatherUpdate();
    }
    Trace(L"OnWeatherStatusChange", L"End");
}

void WeatherWidget::OnTimeChange(void* context, DWORD) {
    Trace(L"OnTimeChange", L"Start");
    auto* self = static_cast<WeatherWidget*>(context);
    if (self->IsActive() && self->state_ == StateReady) {
        self->OnPeriodCheck();
        self->UpdateLastUpdateText();
    }
    Trace(L"OnTimeChange", L"End");
}

void WeatherWidget::OnConnected(void* context, DWORD parameter) {
    DebugTrace(L"QorHome OnConnected() Start %d", int(parameter));
    auto* self = static_cast<WeatherWidget*>(context);
    if (self->IsActive()) {
        // On a desktop connection the age is not looked at: status 2 or 3 is enough when automatic
        // downloads are allowed. Other connections go through the age rules of
        // CheckUpdateTimeExpire.
        if (IsDesktopConnected()) {
            if (self->CheckIfNeedDownload() && OnCheckAutoDownload()) self->DownloadForecast();
        } else if (IsDeviceConnected()) {
            bool started = false;
            self->CheckUpdateTimeExpire(&started);
        }
    }
    Trace(L"OnConnected", L"End");
}

void WeatherWidget::OnCheckAutoDown(void* context, DWORD) {
    Trace(L"OnCheckAutoDown", L"Start");
    bool started = false;
    static_cast<WeatherWidget*>(context)->CheckUpdateTimeExpire(&started);
    Trace(L"OnCheckAutoDown", L"End");
}

void WeatherWidget::OnTempFormatChange(void* context, DWORD) {
    Trace(L"OnTempFormatChange", L"Start");
    static_cast<WeatherWidget*>(context)->ReloadTemperatureFormat();
    Trace(L"OnTempFormatChange", L"End");
}

void WeatherWidget::UpdateCmdCallback(void* context, DWORD) {
    Trace(L"UpdateCmdCallback", L"Start");
    auto* self = static_cast<WeatherWidget*>(context);
    // Neither the automatic-download setting, roaming nor the age is asked here, only whether the
    // tab is active; DownloadForecast still drops the request while state_ is StateUpdating.
    if (self->IsActive()) self->DownloadForecast();
    Trace(L"UpdateCmdCallback", L"End");
}
