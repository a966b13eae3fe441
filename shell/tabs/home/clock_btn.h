// ClockBtn: the home tab's flip clock. Hours and minutes on two pictured cards, an AM or PM mark
// in 12-hour mode, and beside the cards the weather of the phone's place from the home weather
// cache. The time flip, the intro flip and the weather fade run on the clock's flip thread.
#pragma once

#include <windows.h>

#include <atomic>
#include <mutex>

#include "base/bitmap_image.h"
#include "base/image.h"
#include "base/text.h"
#include "frame/bezel_button.h"
#include "tabs/weather/current_weather.h"

class ClockBtn : public GrandBtn {
public:
    ClockBtn();
    // Signals the flip thread to leave and joins it before anything it draws into goes.
    ~ClockBtn() override;

    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void Invalidate() override;
    void Render(HDC dc) override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    const wchar_t* GetBezelImageName(int index) override;

    void Layout();
    void RenderClipped(HDC dc, const RECT* clip);
    void RequestTimeUpdate(bool animate, bool redraw);
    void UpdateTime(bool animate, bool redraw);

    // Weather.
    void ShowStatusText(const wchar_t* text);
    void ShowUpdatingText(const wchar_t* text);
    void ShowWeatherItems(bool show);
    void CheckCacheWeather();
    void UpdateWeatherInfo();
    static void ConvertToCelsius(CStr& text);
    static bool IsLastUpdate();
    void DownloadWeather();
    void UpdateWeather();
    void CheckUpdateNow();
    void CheckCityLayout();
    void CleanWeatherInfo();
    void CleanCacheWeather();

    // Animations.
    void PrepareIntroDigits();
    bool IsStopFlip();
    void StartAnimation(HDC dc);

    // The lock the home widget holds around its painting and its updates; the flip thread takes
    // it for what it changes.
    void SetStateLock(std::recursive_mutex* lock) { stateLock_ = lock; }
    std::recursive_mutex* StateLock();

    static bool IsFlipClockType();
    // Forgets the cached "ClockType" (tests change it).
    static void ForgetClockType();

    bool IsExiting() const { return exiting_.load(); }
    // The fetcher of the phone's place's weather; its result comes back through the home cache.
    CurrentWeather& GetCurrentWeather() { return currentWeather_; }
    void SetAlarmShown(bool shown) { alarmShown_ = shown; }
    void SetBackgroundShown(bool shown) { backgroundShown_ = shown; }
    void SetAlarmIconIndex(int index) { alarmIconIndex_ = index; }
    bool IsDownloading() const { return downloading_; }
    void SetDownloading(bool downloading) { downloading_ = downloading; }
    void SetIconInFrames(bool inFrames) { iconInFrames_ = inFrames; }
    void SetWeatherChanged(bool changed) { weatherChanged_ = changed; }
    bool IsFading() const { return weatherChanged_ || fadeStarted_; }
    bool IsStale() const { return stale_; }
    unsigned GetInvalidateTime() const { return invalidateTime_; }
    const RECT& GetWeatherRect() const { return weatherRect_; }
    const RECT& GetClockRect() const { return clockRect_; }
    const int* GetShownDigits() const { return shownDigits_; }
    bool IsTwelveHour() const { return twelveHour_; }
    bool IsAmShown() const { return amImage_.IsVisible(); }
    bool IsPmShown() const { return pmImage_.IsVisible(); }
    int GetAnimationState() const { return animationState_.load(); }
    const Text& GetCityText() const { return cityText_; }
    const Text& GetConditionText() const { return conditionText_; }
    const Text& GetCurrentTempText() const { return currentTempText_; }
    const Text& GetStatusText() const { return statusText_; }
    POINT GetHourCardPos() const { return hourCardPos_; }
    POINT GetAlarmIconPos() const { return alarmIconPos_; }
    POINT GetSeparatorPos() const { return separatorPos_; }
    HANDLE GetEvent(int kind) const;
    // The time of the last deactivation of the home tab, for the activation rule.
    DWORD GetLastDeactivation() const { return lastDeactivation_; }
    void SetLastDeactivation(DWORD ticks) { lastDeactivation_ = ticks; }

    // The flip thread's work for one time flip and one intro, public for the figures.
    void SetFlipDigits(const int from[4], const int to[4], bool hourFlips, bool minuteFlips);
    int GetCardWidth() const { return cardWidth_; }
    int GetCardHeight() const { return cardHeight_; }
    bool PrepareTimeFlipFrames();
    void DrawTimeFlipFrame(HDC dc, int frame);

private:
    static DWORD WINAPI FlipThread(LPVOID clock);
    void RunFlipThread();
    void DoTimeFlip(HWND window);
    void PlayTimeFlip(HWND window);
    void DoIntroFlip();
    void DrawIntroFlipFrame(HDC dc);
    void PrepareBackgroundImg();
    void DoAnimation();
    void DrawAnimation(HDC dc);
    void WaitUntilShown();
    void ComposeCard(HDC work, HBITMAP target, HBITMAP background, bool flips, const int* from, const int* to,
                     bool hours, POINT cardPos, int frame);
    void DrawStillDigits(HDC dc);
    void PostRedraw(int kind, int done);
    void PaintNow(HWND window);

    Text cityText_;
    Text conditionText_;
    Text currentTempText_;
    Text highLabel_, highText_;
    Text lowLabel_, lowText_;
    Text statusText_;
    Text updatingText_;
    Image weatherIcon_;
    RECT clockRect_ = {};
    POINT bgPos_ = {}, hour1stPos_ = {}, hour2ndPos_ = {}, separatorPos_ = {}, minute1stPos_ = {},
          minute2ndPos_ = {}, alarmIconPos_ = {}, ampmPos_ = {}, focusImgPos_ = {};
    POINT hourCardPos_ = {}, minuteCardPos_ = {};
    RECT weatherRect_ = {}, cityRect_ = {}, conditionRect_ = {}, currentTempRect_ = {}, highRect_ = {},
         lowRect_ = {}, spareRect_ = {}, statusRect_ = {};
    std::atomic<int> fadeAlpha_{0};
    std::atomic<bool> fadeStarted_{false};
    std::atomic<bool> weatherChanged_{false};
    std::atomic<bool> downloading_{false};
    bool stale_ = true;
    unsigned invalidateTime_ = 3;
    std::atomic<bool> iconInFrames_{true};
    int shownDigits_[4] = {-1, -1, -1, -1};
    int newDigits_[4] = {-1, -1, -1, -1};
    int introMinute_[2] = {};
    int alarmIconIndex_ = 0;
    bool alarmShown_ = false;
    bool backgroundShown_ = false;
    std::atomic<int> timeFlipFrame_{-1};
    std::atomic<int> introFrame_{-1};
    Image bgImage_;
    Image digitImage_[10];
    Image image21_;
    Image alarmIcon_[2];
    Image amImage_, pmImage_;
    Image focusImage_;
    Image pressedImage_;
    std::atomic<int> animationState_{0};
    HDC fadeDC_ = nullptr;
    Image hourCard_, minuteCard_;
    BitmapImage cardFrame_[10], amFrame_[10], pmFrame_[10];
    BitmapImage upFrame_[10][10];
    BitmapImage underFrame_[10][10];
    HDC hourBgDC_ = nullptr, minuteBgDC_ = nullptr, workDC_ = nullptr;
    HBITMAP hourBg_ = nullptr, minuteBg_ = nullptr;
    HGDIOBJ hourBgOld_ = nullptr, minuteBgOld_ = nullptr;
    HBITMAP hourFrames_[10] = {}, minuteFramesA_[10] = {}, minuteFramesB_[10] = {};
    bool hourFlips_ = false, minuteFlips_ = false;
    bool twelveHour_ = false;
    HANDLE flipThread_ = nullptr;
    HANDLE leaveEvent_ = nullptr;
    std::atomic<bool> exiting_{false};
    HANDLE clockFlipEvent_ = nullptr, updateTimeEvent_ = nullptr, weatherAnimEvent_ = nullptr;
    std::atomic<bool> renderedOnce_{false};
    std::atomic<bool> initialised_{false};
    DWORD lastDeactivation_ = 0;
    int cardWidth_ = 0, cardHeight_ = 0;
    // One frame copy at a time: the flip thread's and the paint's use of the frame bitmaps.
    std::mutex frameLock_;
    // Made by the flip thread; the destructor waits for it before touching them.
    HANDLE eventsReady_ = nullptr;
    std::recursive_mutex* stateLock_ = nullptr;
    std::recursive_mutex ownLock_;
    CurrentWeather currentWeather_;
};
