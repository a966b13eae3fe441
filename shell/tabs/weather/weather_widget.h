// WeatherWidget: the weather tab. It shows one of up to ten cities at a time (name, current
// temperature and condition, today's tile and four day tiles, how long ago the data came, the
// page indicator), reads the per-city registry cache back whenever its "Status" changes, decides
// by its refresh rules when the forecast service downloads, and plays a fade-in, a cross-fade
// between cities and a rain animation.
//
// Threads: the registry watches call in on the notification thread, and the switching, fade-in
// and rain threads change the view state while the user-interface thread paints. Every change of
// what is drawn, and the paint itself, hold the widget's state lock; no thread holds it while it
// waits for a repaint (UpdateWindow), so the paint can always take it.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "base/cstr.h"
#include "base/image.h"
#include "base/list.h"
#include "base/reg_notify.h"
#include "base/text.h"
#include "frame/bezel_button.h"
#include "frame/widget.h"
#include "tabs/weather/forecast_control.h"
#include "tabs/weather/weather_cache.h"
#include "tabs/weather/accuweather.h"

// The tab's private messages and its timer, on the frame window (2627 and 2629 are the forecast
// service's).
constexpr UINT WM_WEATHER_START_RAIN = 2625;
constexpr UINT WM_WEATHER_START_FADE_IN = 2626;
constexpr UINT WM_WEATHER_REFRESH = 2628;
constexpr UINT WM_WEATHER_STATUS_CHANGED = 2632;
constexpr UINT_PTR kWeatherBlinkTimer = 2630;

enum WeatherViewState : int {
    StateNoCity = 0,
    StateUpdating = 1,
    StateReady = 2,
    StateFailed = 3,
    StateRain = 4,
    StateSwitching = 5,
    StateFadeIn = 6,
    StateSwitchCapture = 7,
};

// One city as the tab shows it; a new record is all zero.
struct CityWeather {
    CStr Icon;
    CStr CurrentTemp;  // Fahrenheit as served; empty: no data
    CStr Location;
    CStr LocationCode;
    int CityIndex = 0;
    int CurrentCountryIndex = 0;
    FILETIME LastUpdate = {};
    FILETIME LastUpdateAction = {};
    ForecastDay Forecast[5];

    void Clear();
    void CopyFrom(const CityWeather& other);
};

// The location line's touch area; never drawn.
class LastUpdateBtn : public GrandBtn {
public:
    const wchar_t* GetBezelImageName(int index) override;
};

// An arrow that switches the city: a normal and a pressed picture over a touch area 15 pixels
// taller than the picture (above it for the up arrow).
class CChangeLocationBtn : public GrandBtn {
public:
    void SetRect(int x, int y, int width, int height) override;
    void Render(HDC dc) override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;

    void LoadImages(const wchar_t* normalId, const wchar_t* pressedId);
    void SetImagesVisible(bool visible);
    void SetPressed(bool pressed) { pressed_ = pressed; }
    void SetImageBelow(bool below) { imageBelow_ = below; }
    bool IsPressed() const { return pressed_; }
    bool AreImagesVisible() const { return normal_.IsVisible(); }
    int PictureWidth() const { return pressedImage_.GetWidth(); }
    int PictureHeight() const { return pressedImage_.GetHeight(); }

private:
    Image normal_;
    Image pressedImage_;
    bool pressed_ = false;
    bool imageBelow_ = false;
};

class WeatherWidget : public Widget {
public:
    WeatherWidget();
    ~WeatherWidget() override;

    const wchar_t* GetIconName() override { return L"QH_FW_iconweather.png"; }
    const wchar_t* GetSelectedIconName() override { return L"QH_FW_iconweatherselected.png"; }
    void Render(HDC dc) override;
    int InitObjFromHwnd(HWND) override { return 0; }
    HRESULT Initialize(int width) override;
    bool SetProperty(int id, const wchar_t* value) override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Resize(const CPosRect* area, const CPosRect* title) override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y, int gesture) override;
    void OnMouseMove(int, int) override {}
    void OnKeyDown(int virtualKey, LPARAM keyData) override;
    void OnKeyUp(int virtualKey, LPARAM keyData) override;
    void OnCommand(int commandId) override;
    void ShowMenuBar(int flag) override;
    LRESULT OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;

    // The records and the page.
    void SetState(WeatherViewState state);
    void OnWeatherUpdate();
    bool RefreshWeatherData();
    bool SetCurrWeatherData();
    bool SetCurrentCity(int position);
    bool SelectNextCity();
    bool SelectPrevCity();
    bool RemoveLocation();
    void InitWeatherData();
    void SetForecastVisible(bool visible);
    void UpdateArrowButtons();
    bool IsRainIcon();
    static bool CheckDeviceLocation();
    void OnInitMenuPopUp(HMENU menu);

    // Drawing and animations.
    void RenderContent(HDC dc);
    void AnimateCitySwitch();
    void RunFadeIn();
    void StartRainAnimation();
    bool LoadRainFrames(int from, int to);
    bool ShowRainFrames(int first, int last, int delay);

    // Refresh rules.
    HRESULT CheckUpdateTimeExpire(bool* started);
    HRESULT OnPeriodCheck();
    bool CheckIfNeedDownload();
    static bool OnCheckAutoDownload();
    bool IsWeatherOutdated();
    void DownloadForecast();
    static void ClearTimestamp(WeatherWidget* widget);
    static void StampUpdateAction(WeatherWidget* widget);
    static void EnsureTimestamps(WeatherWidget* widget);
    void UpdateLastUpdateText();
    void EnableTriggerWatches(bool on);
    void ReloadTemperatureFormat();

    // For tests and the figures: what is shown and how it stands.
    WeatherViewState GetState() const { return state_; }
    int GetCurrentCity() const { return currentCity_; }
    int GetCityCount() const { return cityCount_; }
    int GetDownloadIndex() const { return downloadIndex_; }
    int GetBlinkCount() const { return blinkCount_; }
    bool IsOutdated() const { return outdated_; }
    bool IsRainPending() const { return rainPending_; }
    bool IsCelsius() const { return celsius_; }
    const CityWeather& GetRecord(int position) const { return cityRecords_[position]; }
    const Text& CityTitle() const { return cityTitle_; }
    const Text& ConditionText() const { return conditionText_; }
    const Text& CurrentTemperature() const { return currentTemp_; }
    const Text& PageIndicator() const { return pageIndicator_; }
    const Text& StatusText() const { return statusText_; }
    const Text& LastUpdateText() const { return lastUpdateText_; }
    const Text& ProgressText() const { return progressText_; }
    const Text& FirstHint() const { return firstHint_; }
    const Text& SecondHint() const { return secondHint_; }
    const Text& NoDataText() const { return noDataText_; }
    const ForecastControl& Tile(int k) const { return tiles_[k]; }
    const CChangeLocationBtn& UpArrow() const { return upArrow_; }
    const CChangeLocationBtn& DownArrow() const { return downArrow_; }
    LastUpdateBtn& LocationArea() { return lastUpdateBtn_; }
    HWND MenuBar(int index) const { return menuBars_[index]; }
    int RainFramesShown() const { return rainFramesShown_; }
    HANDLE RainThread() const { return rainThread_; }
    Accuweather& Service() { return accuweather_; }
    std::recursive_mutex& StateLock() { return stateLock_; }

private:
    static HWND Window();
    bool CreateMenuBars();
    void ShowMenuBars();
    void EnableSoftKeys(bool on);
    void BlinkTick(HWND window);
    void FillPage(bool repaint);
    bool MakeBuffer(HDC dc, HDC* bufferDc, HBITMAP* bitmap, HGDIOBJ* previous, const CPosRect& frame);
    void FreeBuffer(HDC* bufferDc, HBITMAP* bitmap, HGDIOBJ* previous);
    void Blend(HDC into, const CPosRect& frame);
    void RepaintNow();
    void SetLocationWatches(bool on);
    int Status();

    static void OnChangeLocation(void* widget);
    static void OnUpArrow(void* widget);
    static void OnDownArrow(void* widget);
    static DWORD WINAPI SwitchingThread(LPVOID widget);
    static DWORD WINAPI FadeInThread(LPVOID widget);
    static DWORD WINAPI RainBrushThread(LPVOID widget);

    static void SelectedLocationCallback(void* context, DWORD);
    static void LocationCallback(void* context, DWORD);
    static void OnWeatherStatusChange(void* context, DWORD);
    static void OnTimeChange(void* context, DWORD);
    static void OnConnected(void* context, DWORD parameter);
    static void OnCheckAutoDown(void* context, DWORD);
    static void OnTempFormatChange(void* context, DWORD);
    static void UpdateCmdCallback(void* context, DWORD);

    Accuweather accuweather_;
    ForecastControl tiles_[5];
    List<CWeatherRainBrush*> rainFrames_;
    CWeatherRainBrush* currentRainFrame_ = nullptr;

    Text cityTitle_;
    Text conditionText_;
    Text noDataText_;
    Text pageIndicator_;
    Text statusText_;
    Text lastUpdateText_;
    Text progressText_;
    Text currentTemp_;
    Text firstHint_;
    Text secondHint_;
    Image noDataImage_;
    Image halfLineImage_;
    Image lineImage_;
    LastUpdateBtn lastUpdateBtn_;
    CChangeLocationBtn upArrow_;
    CChangeLocationBtn downArrow_;

    HWND menuBars_[2] = {};
    HDC composedDc_ = nullptr;
    HBITMAP composed_ = nullptr;
    HGDIOBJ composedPrevious_ = nullptr;
    HDC keptDc_ = nullptr;
    HBITMAP kept_ = nullptr;
    HGDIOBJ keptPrevious_ = nullptr;
    BLENDFUNCTION blend_ = {AC_SRC_OVER, 0, 255, 0};

    static constexpr int kWatchCount = 13;
    CRegNotify watches_[kWatchCount];

    HANDLE switchingThread_ = nullptr;
    HANDLE rainThread_ = nullptr;
    HANDLE fadeInThread_ = nullptr;
    // Set by the destructor: the switching thread's wait ends at once.
    HANDLE stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::recursive_mutex refreshLock_;
    std::recursive_mutex readyLock_;
    // Held by the paint and by every change of what is drawn.
    std::recursive_mutex stateLock_;

    std::atomic<WeatherViewState> state_{StateNoCity};
    int blinkCount_ = 0;
    int currentCity_ = 0;
    int cityCount_ = 0;
    int downloadIndex_ = 0;
    int updateInterval_ = 3;
    bool celsius_ = false;
    bool addingCity_ = false;
    std::atomic<bool> stopRain_{false};
    std::atomic<bool> rainPending_{false};
    bool firstDraw_ = false;
    bool updatingAll_ = false;
    std::atomic<bool> abortFadeIn_{false};
    bool outdated_ = false;
    bool arrowsEnabled_ = false;
    bool noDataSettled_ = false;
    // Set by SetState: the next paint says which state it drew (tests wait for it).
    bool tracePaint_ = false;
    int rainFramesShown_ = 0;

    // Layout values: rectangle pairs (x, y, width, height for portrait, then landscape) and
    // position pairs (x, y, then landscape x, y).
    int locationRect_[8] = {};
    int secondHintRect_[8] = {};
    int cityRect_[8] = {};
    int lastUpdateRect_[8] = {};
    int firstHintRect_[8] = {};
    int tempRect_[8] = {};
    int downArrowPos_[4] = {};
    int upArrowPos_[4] = {};
    int halfLinePos_[4] = {};
    int linePos_[4] = {};
    int indicatorRect_[8] = {};
    int tileRect_[8] = {};
    int statusRect_[8] = {};
    int conditionRect_[8] = {};
    int noDataPos_[4] = {};
    int noDataRect_[8] = {};
    int noDataShift_[4] = {};
    CStr downArrowImages_[2];
    CStr upArrowImages_[2];
    CStr halfLineImageId_;
    CStr lineImageId_;
    CStr noDataImageId_;

    CityWeather cityRecords_[10];
};

// The widget factory's maker of the weather tab's widget.
Widget* NewWeatherWidget();
