/*
 * Draws the home screen's clock button, with its digits, flip cards and weather, and runs its
 * animations on a thread of its own. The user-interface thread paints through Render, while the
 * flip thread waits in RunFlipThread, composes card frames off screen and draws them or makes the
 * window repaint. animationState_ tells both what is playing: 0 nothing, 1 a time flip, 2 the
 * intro. UpdateTime changes the digits under StateLock; frameLock_ guards the composed frames and
 * the fade picture. Initialize starts the thread last, and the destructor ends it before freeing
 * what it draws into.
 */
#include "tabs/home/clock_btn.h"

#include <cmath>
#include <cstdio>
#include <cwchar>

#include "base/connection_mgr.h"
#include "base/device_state.h"
#include "base/drawing.h"
#include "base/image_property.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/messages.h"
#include "tabs/home/home_parts.h"
#include "tabs/home/location.h"

namespace {

constexpr wchar_t kHomeKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home";
constexpr wchar_t kWeatherSettingsKey[] = L"\\Software\\Qor\\Pelara2D\\Weather\\Settings";
constexpr wchar_t kClockBtnKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\ClockBtn";
constexpr wchar_t kDigitalClockKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\DigitalClock";
constexpr wchar_t kAlarmStatusKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\AlarmStatus";
// The flip thread's paints wait this long at a time for the user-interface thread.
constexpr UINT kPaintSliceMs = 100;
constexpr UINT kStringNoWeather = 220;
constexpr UINT kStringDownloading = 221;
constexpr UINT kStringUpdating = 561;
constexpr UINT kStringConditionBase = 2569;
constexpr UINT kStringHigh = 15;
constexpr UINT kStringLow = 16;

DWORD g_clockType = 255;  // 255: not read yet

// A registry point (x, y) or rectangle (x, y, width, height) that overrides the layout value.
bool RegistryPoint(const wchar_t* key, const wchar_t* name, POINT* point) {
    wchar_t text[261] = {};
    CRegHelper reg;
    // An empty string counts as no override: the point stays as it was and the caller falls back
    // to the layout value.
    if (!reg.Open(HKEY_LOCAL_MACHINE, key) || !reg.QueryString(name, text, 260) || text[0] == 0) return false;
    int values[2] = {};
    ParseIntList(values, 2, text, nullptr);
    point->x = values[0];
    point->y = values[1];
    return true;
}

bool RegistryRect(const wchar_t* key, const wchar_t* name, RECT* rect) {
    wchar_t text[261] = {};
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, key) || !reg.QueryString(name, text, 260) || text[0] == 0) return false;
    // The text is x, y, width, height while a RECT holds edges: 10, 20, 100, 50 becomes {10, 20,
    // 110, 70}.
    int v[4] = {};
    ParseIntList(v, 4, text, nullptr);
    *rect = {v[0], v[1], v[0] + v[2], v[1] + v[3]};
    return true;
}

// The registry wins over the layout value; a null key skips the lookup.
void PlacePoint(const wchar_t* value, const wchar_t* key, const wchar_t* name, POINT* point) {
    if (key != nullptr && RegistryPoint(key, name, point)) return;
    ParsePoint(value, point);
}

void PlaceText(Text& text, const RECT& rect, int dx = 0, int dy = 0, int dw = 0, int dh = 0) {
    text.SetRect(rect.left + dx, rect.top + dy, rect.right - rect.left + dw, rect.bottom - rect.top + dh);
}

bool ReadHomeString(const wchar_t* key, const wchar_t* name, CStr& value) {
    wchar_t text[261] = {};
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, key) || !reg.QueryString(name, text, 260)) return false;
    value.Assign(text);
    return true;
}

bool ReadWeatherDword(const wchar_t* name, DWORD* value) {
    CRegHelper reg;
    return reg.Open(HKEY_LOCAL_MACHINE, kWeatherSettingsKey) && reg.QueryDWORD(name, value);
}

// Leaves the string as it was when the resource is missing or empty, so callers with a fresh
// string test IsNull.
void LoadString(UINT id, CStr& out) {
    wchar_t buffer[261] = {};
    if (LoadStringW(GetShellInstance(), id, buffer, 260) > 0) out.Assign(buffer);
}

}  // namespace

ClockBtn::ClockBtn() {
    DWORD hours = 0;
    CRegHelper reg;
    // The limit in hours from which CheckCacheWeather calls the weather stale. Zero or a missing
    // value keeps the default, and larger values are cut to 120.
    if (reg.Open(HKEY_LOCAL_MACHINE, kHomeKey) && reg.QueryDWORD(L"InvalidateTime", &hours) && hours != 0)
        invalidateTime_ = hours >= 120 ? 120 : hours;
}

ClockBtn::~ClockBtn() {
    DebugTrace(L"ClockBtn::~ClockBtn()+");
    // Must be set before the waits below: IsStopFlip and the thread's loop read it, so a flip
    // under way breaks off instead of playing on.
    exiting_ = true;
    if (flipThread_ != nullptr) {
        // The thread makes its events first; the leave event exists once it was told so.
        if (eventsReady_ != nullptr) WaitForSingleObject(eventsReady_, 3000);
        if (leaveEvent_ != nullptr) SetEvent(leaveEvent_);
        DWORD wait = WaitForSingleObject(flipThread_, 3000);
        if (wait != WAIT_OBJECT_0) {
            DebugTrace(L"ClockBtn::~ClockBtn()+TimeOut(%x)", wait);
            // What the thread draws into must outlive it: wait for it to end.
            WaitForSingleObject(flipThread_, INFINITE);
        }
        CloseHandle(flipThread_);
        flipThread_ = nullptr;
    }
    if (eventsReady_ != nullptr) CloseHandle(eventsReady_);
    // A bitmap still selected into a DC cannot be deleted, so the old ones go back before DeleteDC
    // and DeleteObject.
    if (hourBgDC_ != nullptr) SelectObject(hourBgDC_, hourBgOld_);
    if (minuteBgDC_ != nullptr) SelectObject(minuteBgDC_, minuteBgOld_);
    for (HDC dc : {hourBgDC_, minuteBgDC_, workDC_})
        if (dc != nullptr) DeleteDC(dc);
    for (HBITMAP bitmap : {hourBg_, minuteBg_})
        if (bitmap != nullptr) DeleteObject(bitmap);
    for (int i = 0; i < 10; ++i) {
        for (HBITMAP bitmap : {hourFrames_[i], minuteFramesA_[i], minuteFramesB_[i]})
            if (bitmap != nullptr) DeleteObject(bitmap);
    }
    DebugTrace(L"ClockBtn::~ClockBtn()-");
}

// The value is read once and kept until ForgetClockType puts 255 back. An OPERATOR value of 4
// forces the flip type whatever ClockType holds, and a missing ClockType counts as 0.
bool ClockBtn::IsFlipClockType() {
    if (g_clockType == 255) {
        DWORD value = 0;
        CRegHelper reg;
        if (!reg.Open(HKEY_LOCAL_MACHINE, kHomeKey) || !reg.QueryDWORD(L"ClockType", &value)) value = 0;
        DWORD edition = 0;
        if (reg.QueryDWORD(L"OPERATOR", &edition) && edition == 4) value = 1;
        g_clockType = value;
    }
    return g_clockType == 1;
}

void ClockBtn::ForgetClockType() {
    g_clockType = 255;
}

// For ids 1 to 10 a registry entry wins over the layout value; the separator and the alarm icon
// have fixed scaled places in between, used for the flip type. Id 220 ignores its value and places
// the two cards. An unknown id or a null value changes nothing and still answers true.
bool ClockBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    switch (id) {
        case 0:
            InitImageByProperty(&bgImage_, value);
            break;
        case 1:
            PlacePoint(value, kClockBtnKey, L"BgPos", &bgPos_);
            break;
        case 2:
            if (!RegistryRect(kClockBtnKey, L"Rect", &clockRect_)) ParseRect(value, &clockRect_);
            break;
        case 3:
            PlacePoint(value, kDigitalClockKey, L"Hour1stPos", &hour1stPos_);
            break;
        case 4:
            PlacePoint(value, kDigitalClockKey, L"Hour2ndPos", &hour2ndPos_);
            break;
        case 5:
            if (!RegistryPoint(kDigitalClockKey, L"SeparatorPos", &separatorPos_)) {
                if (IsFlipClockType())
                    separatorPos_ = {HomeScale(114), HomeScale(46)};
                else
                    ParsePoint(value, &separatorPos_);
            }
            break;
        case 6:
            PlacePoint(value, kDigitalClockKey, L"Minute1stPos", &minute1stPos_);
            break;
        case 7:
            PlacePoint(value, kDigitalClockKey, L"Minute2ndPos", &minute2ndPos_);
            break;
        case 8:
            if (!RegistryPoint(kAlarmStatusKey, L"IconPos", &alarmIconPos_)) {
                if (IsFlipClockType())
                    alarmIconPos_ = {HomeScale(200), HomeScale(115)};
                else
                    ParsePoint(value, &alarmIconPos_);
            }
            break;
        case 9:
            PlacePoint(value, kDigitalClockKey, L"AMPMPos", &ampmPos_);
            break;
        case 10:
            PlacePoint(value, kClockBtnKey, L"FocusImgPos", &focusImgPos_);
            break;
        case 21:
            InitImageByProperty(&image21_, value);
            break;
        case 22:
            InitImageByProperty(&alarmIcon_[1], value);
            break;
        case 23:
            InitImageByProperty(&alarmIcon_[0], value);
            break;
        case 24:
            InitImageByProperty(&amImage_, value);
            break;
        case 25:
            InitImageByProperty(&pmImage_, value);
            break;
        case 26:
            InitImageByProperty(&focusImage_, value);
            break;
        case 220:
            hourCardPos_ = {HomeScale(24), HomeScale(26)};
            minuteCardPos_ = {HomeScale(120), HomeScale(26)};
            break;
        case 221:
            ParseRect(value, &cityRect_);
            break;
        case 222:
            ParseRect(value, &conditionRect_);
            break;
        case 223:
            ParseRect(value, &weatherRect_);
            break;
        case 224:
            ParseRect(value, &currentTempRect_);
            break;
        case 225:
            ParseRect(value, &highRect_);
            break;
        case 226:
            ParseRect(value, &lowRect_);
            break;
        case 227:
            InitImageByProperty(&hourCard_, value);
            InitImageByProperty(&minuteCard_, value);
            break;
        case 228:
            ParseRect(value, &spareRect_);
            break;
        case 229:
            ParseRect(value, &statusRect_);
            break;
        default:
            // Ids 11 to 20 are the digits 0 to 9, so id 14 loads the picture of digit 3.
            if (id >= 11 && id <= 20) InitImageByProperty(&digitImage_[id - 11], value);
            break;
    }
    return true;
}

HRESULT ClockBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    HRESULT hr = GrandBtn::Initialize(edges, action, argument, false);
    if (FAILED(hr)) return hr;
    CFontStyleTable* styles = CTextMgrFactory::GetFontStyleTable();
    struct Row {
        Text* text;
        int style;
        UINT resource;
        bool hidden;
    };
    const Row rows[] = {
        {&cityText_, 95, 0, false},        {&conditionText_, 96, 0, false},
        {&currentTempText_, 97, 0, false}, {&highLabel_, 98, kStringHigh, true},
        {&highText_, 99, 0, false},        {&lowLabel_, 98, kStringLow, true},
        {&lowText_, 99, 0, false},         {&statusText_, 100, 0, false},
        {&updatingText_, 96, 0, false},
    };
    for (const Row& row : rows) {
        hr = row.resource != 0 ? row.text->InitializeFromResource(row.resource, row.style, 0, styles, 0, 0)
                               : row.text->Initialize(L"", row.style, 0, styles, 0, 0);
        if (FAILED(hr)) return hr;
        if (row.hidden) row.text->SetVisible(false);
    }
    updatingText_.SetFormat(DT_END_ELLIPSIS);
    updatingText_.SetVisible(false);
    if (!currentWeather_.InitAutoTimeZone()) return E_FAIL;

    // The 170 flip pictures; a missing one leaves an empty bitmap.
    wchar_t path[MAX_PATH];
    for (int f = 0; f < 10; ++f) {
        swprintf(path, MAX_PATH, L"\\windows\\bg_clock_assets_000%d.png", f);
        cardFrame_[f].Initialize(path, 0, 0, 0);
        swprintf(path, MAX_PATH, L"\\windows\\am_assets_000%d.png", f);
        amFrame_[f].Initialize(path, 0, 0, 0);
        swprintf(path, MAX_PATH, L"\\windows\\pm_assets_000%d.png", f);
        pmFrame_[f].Initialize(path, 0, 0, 0);
    }
    for (int d = 0; d < 10; ++d) {
        // An outgoing digit has frames 1 to 7 and an incoming one 3 to 9. ComposeCard draws the
        // same ranges, so the other slots are not needed.
        for (int f = 1; f <= 7; ++f) {
            swprintf(path, MAX_PATH, L"\\windows\\up_%d_assets_000%d.png", d, f);
            upFrame_[d][f].Initialize(path, 0, 0, 0);
        }
        for (int f = 3; f <= 9; ++f) {
            swprintf(path, MAX_PATH, L"\\windows\\under_%d_assets_000%d.png", d, f);
            underFrame_[d][f].Initialize(path, 0, 0, 0);
        }
    }
    // The first card picture sets the size of the off-screen bitmaps below, so it has to be loaded
    // before they are made.
    cardWidth_ = cardFrame_[0].GetWidth();
    cardHeight_ = cardFrame_[0].GetHeight();
    hourBgDC_ = CreateCompatibleDC(nullptr);
    minuteBgDC_ = CreateCompatibleDC(nullptr);
    workDC_ = CreateCompatibleDC(nullptr);
    void* bits = nullptr;
    hourBg_ = CreateRGBDIB(hourBgDC_, cardWidth_, cardHeight_, &bits, 0, 16);
    minuteBg_ = CreateRGBDIB(minuteBgDC_, cardWidth_, cardHeight_, &bits, 0, 16);
    if (hourBgDC_ != nullptr && hourBg_ != nullptr) hourBgOld_ = SelectObject(hourBgDC_, hourBg_);
    if (minuteBgDC_ != nullptr && minuteBg_ != nullptr) minuteBgOld_ = SelectObject(minuteBgDC_, minuteBg_);
    // Slot 0 is left out because the played frames count from 1. minuteFramesB_ holds the second
    // of the intro's two minute flips.
    for (int f = 1; f < 10; ++f) {
        hourFrames_[f] = CreateRGBDIB(workDC_, cardWidth_, cardHeight_, &bits, 0, 16);
        minuteFramesA_[f] = CreateRGBDIB(workDC_, cardWidth_, cardHeight_, &bits, 0, 16);
        minuteFramesB_[f] = CreateRGBDIB(workDC_, cardWidth_, cardHeight_, &bits, 0, 16);
    }
    // Manual reset, so it stays signalled once the thread has made its events, and the
    // destructor's wait passes whenever it comes. The thread is started after the DCs and bitmaps
    // it draws with.
    eventsReady_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    flipThread_ = CreateThread(nullptr, 0, FlipThread, this, 0, nullptr);
    initialised_ = true;
    return S_OK;
}

void ClockBtn::Invalidate() {
    InvalidateHomeArea();
}

const wchar_t* ClockBtn::GetBezelImageName(int) {
    return L"";
}

void ClockBtn::Layout() {
    for (Image& icon : alarmIcon_) icon.SetPosition(alarmIconPos_.x, alarmIconPos_.y);
    amImage_.SetPosition(ampmPos_.x, ampmPos_.y);
    pmImage_.SetPosition(ampmPos_.x, ampmPos_.y);
    focusImage_.SetPosition(focusImgPos_.x, focusImgPos_.y);
    bgImage_.SetPosition(bgPos_.x, bgPos_.y);
    SetRect(clockRect_.left, clockRect_.top, clockRect_.right - clockRect_.left,
            clockRect_.bottom - clockRect_.top);
    hourCard_.SetPosition(hourCardPos_.x, hourCardPos_.y);
    minuteCard_.SetPosition(minuteCardPos_.x, minuteCardPos_.y);
    weatherIcon_.SetPosition(weatherRect_.left, weatherRect_.top);
    PlaceText(cityText_, cityRect_);
    PlaceText(conditionText_, conditionRect_);
    PlaceText(updatingText_, conditionRect_);
    PlaceText(currentTempText_, currentTempRect_);
    // A label and its value share one rectangle; the value starts further right by this shift to
    // leave room for the label.
    int shift = HomeScale(15);
    PlaceText(highLabel_, highRect_);
    PlaceText(highText_, highRect_, shift);
    PlaceText(lowLabel_, lowRect_);
    PlaceText(lowText_, lowRect_, shift);
    PlaceText(statusText_, statusRect_);
}

void ClockBtn::RenderClipped(HDC dc, const RECT* clip) {
    RECT bg;
    bgImage_.GetRect(&bg);
    RECT button = PosToRect(rect_);
    // The clip just decides whether to draw. When it touches the background or the button, the
    // whole button is painted.
    if (clip == nullptr || RectsMeet(*clip, bg) || RectsMeet(*clip, button)) Render(dc);
}

void ClockBtn::DrawStillDigits(HDC dc) {
    const POINT* slots[4] = {&hour1stPos_, &hour2ndPos_, &minute1stPos_, &minute2ndPos_};
    // A leading zero of the hour is not drawn, and the second digit then moves left by
    // HomeScale(20) to close the gap: digits 0, 9, 0, 5 show as 9 and 05.
    bool tensDrawn = shownDigits_[0] > 0;
    for (int i = 0; i < 4; ++i) {
        int d = shownDigits_[i];
        if (d < 0 || d > 9) continue;
        if (i == 0 && d <= 0) continue;
        POINT at = *slots[i];
        if (i == 1 && !tensDrawn) at.x -= HomeScale(20);
        digitImage_[d].SetPosition(at.x, at.y);
        digitImage_[d].Render(dc);
    }
}

void ClockBtn::Render(HDC dc) {
    // The first paint shows the time the intro starts from, about an hour back, so that the flip
    // can run up to the present. WaitUntilShown holds the flip thread until renderedOnce_ is set
    // at the end of this method.
    if (!renderedOnce_) PrepareIntroDigits();
    if (HasFocus() && IsPressed()) pressedImage_.Render(dc);
    if (backgroundShown_) bgImage_.Render(dc);
    if (alarmShown_) alarmIcon_[alarmIconIndex_ != 0 ? 1 : 0].Render(dc);
    hourCard_.Render(dc);
    minuteCard_.Render(dc);
    int state = animationState_.load();
    if (state == 1) {
        // State 1 is set before the first frame is chosen and cleared after the last, so the frame
        // can be -1 here; the still digits fill those moments.
        int frame = timeFlipFrame_.load();
        if (frame > 0)
            DrawTimeFlipFrame(dc, frame);
        else
            DrawStillDigits(dc);
    } else if (state == 2) {
        DrawIntroFlipFrame(dc);
    } else {
        DrawStillDigits(dc);
    }
    CheckCityLayout();
    for (Text* text : {&cityText_, &conditionText_, &statusText_, &updatingText_, &currentTempText_,
                       &highLabel_, &highText_, &lowLabel_, &lowText_}) {
        if (text->IsVisible()) text->Render(dc);
    }
    // New weather comes in three steps. The first paint asks for the fade and draws no icon,
    // paints during the fade blend its picture, and once DoAnimation has cleared weatherChanged_
    // the icon is drawn plainly.
    if (weatherChanged_ && !fadeStarted_) {
        StartAnimation(dc);
    } else if (weatherChanged_ && fadeStarted_) {
        DrawAnimation(dc);
    } else if (weatherIcon_.IsVisible()) {
        weatherIcon_.Render(dc);
    }
    if (amImage_.IsVisible()) amImage_.Render(dc);
    if (pmImage_.IsVisible()) pmImage_.Render(dc);
    renderedOnce_ = true;
}

bool ClockBtn::OnLButtonDown(int x, int y) {
    // A flip in progress gets up to half a second to end before the press is taken.
    for (int i = 0; i < 10 && animationState_.load() != 0; ++i) Sleep(50);
    if (!BezelButton::OnLButtonDown(x, y)) return false;
    Invalidate();
    if (HWND window = HomeMainWindow()) UpdateWindow(window);
    return true;
}

void ClockBtn::OnLButtonUp(int x, int y) {
    if (!IsPressed()) return;
    BezelButton::OnLButtonUp(x, y);
    Invalidate();
    KillFocus(false);
}

void ClockBtn::RequestTimeUpdate(bool animate, bool redraw) {
    HWND window = HomeMainWindow();
    // With the window in front, the update goes through its message queue as kind 1 and this call
    // returns at once. Otherwise it runs right here, and with the window not in front IsStopFlip
    // keeps DoTimeFlip from playing on the caller's thread.
    if (animate && window != nullptr && GetForegroundWindow() == window) {
        PostMessageW(window, WM_CLOCK_REDRAW, 1, 0);
        return;
    }
    UpdateTime(animate, redraw);
}

// Reads the local time into newDigits_, flips or repaints as asked, and copies it to shownDigits_
// last, because the flip needs the old digits to start from. If the locale cannot be read it
// returns with the digits unchanged. At 00:05 a twelve-hour locale gives 1, 2, 0, 5 and a
// twenty-four-hour one 0, 0, 0, 5.
void ClockBtn::UpdateTime(bool animate, bool redraw) {
    bool same = true;
    {
        std::lock_guard<std::recursive_mutex> guard(*StateLock());
        SYSTEMTIME now;
        GetLocalTime(&now);
        wchar_t itime[10] = {};
        if (GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ITIME, itime, 10) <= 0) return;
        wchar_t digits[8] = {};
        twelveHour_ = itime[0] == L'0';
        int length = GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, TIME_NOSECONDS, &now,
                                    twelveHour_ ? L"hhmm" : L"HHmm", digits, 5);
        bool am = twelveHour_ && now.wHour < 12;
        bool pm = twelveHour_ && now.wHour >= 12;
        amImage_.SetVisible(am);
        pmImage_.SetVisible(pm);
        // The flip pictures of both marks get the same visibility as the still ones, because
        // ComposeCard asks them which mark to draw.
        for (int f = 0; f < 10; ++f) {
            amFrame_[f].SetVisible(am);
            pmFrame_[f].SetVisible(pm);
        }
        // GetTimeFormat answers the characters written with the terminator.
        if (length >= 5) {
            for (int i = 0; i < 4; ++i) {
                int d = digits[i] - L'0';
                newDigits_[i] = d < 0 || d > 9 ? 0 : d;
            }
        }
        for (int i = 0; i < 4; ++i) same = same && newDigits_[i] == shownDigits_[i];
    }
    // The flip paints the window itself: it runs without the state lock, which the paint takes.
    if (animate && !same)
        DoTimeFlip(HomeMainWindow());
    else if (redraw)
        Invalidate();
    std::lock_guard<std::recursive_mutex> guard(*StateLock());
    for (int i = 0; i < 4; ++i) shownDigits_[i] = newDigits_[i];
}

// ---------------------------------------------------------------------------------------------
// Weather

void ClockBtn::ShowStatusText(const wchar_t* text) {
    // A text takes the place of the city and the weather, and null brings them back. An empty
    // string still counts as a text.
    if (text != nullptr) {
        statusText_.SetText(text);
        statusText_.SetVisible(true);
        cityText_.SetVisible(false);
        ShowWeatherItems(false);
    } else {
        statusText_.SetVisible(false);
        statusText_.SetText(L"");
        updatingText_.SetVisible(false);
        cityText_.SetVisible(true);
        ShowWeatherItems(true);
    }
    Invalidate();
}

void ClockBtn::ShowUpdatingText(const wchar_t* text) {
    // The updating line shares the condition's rectangle, so exactly one of the two is visible
    // after this call.
    if (text != nullptr) updatingText_.SetText(text);
    updatingText_.SetVisible(text != nullptr);
    conditionText_.SetVisible(text == nullptr);
    Invalidate();
}

void ClockBtn::ShowWeatherItems(bool show) {
    for (Text* text : {&conditionText_, &currentTempText_, &highLabel_, &highText_, &lowLabel_, &lowText_})
        text->SetVisible(show);
    weatherIcon_.SetVisible(show);
    Invalidate();
}

void ClockBtn::CheckCacheWeather() {
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kHomeKey)) {
        DebugTrace(L"Pelara2D HomeWidget::CheckCacheWeather() End:can't open reg");
        return;
    }
    BYTE* data = nullptr;
    if (!reg.QueryBinary(L"LastUpdate", &data)) {
        if (!downloading_) {
            CStr text;
            LoadString(kStringNoWeather, text);
            ShowStatusText(text.IsNull() ? L"" : text.GetBuffer());
        }
        DebugTrace(L"Pelara2D HomeWidget::CheckCacheWeather() End:No cache data");
        return;
    }
    ULONGLONG last = 0;
    // LastUpdate is read as a FILETIME, counted in steps of 100 nanoseconds like the current time
    // above. QueryBinary hands over an array that the caller must delete.
    memcpy(&last, data, sizeof last);
    delete[] data;
    ULONGLONG current = (ULONGLONG(now.dwHighDateTime) << 32) | now.dwLowDateTime;
    // The distance is taken either way round, so a clock set back does not wrap the unsigned
    // subtraction into a huge age. An hour is 36000000000 steps and parts of one are dropped: 3.5
    // hours count as 3, which is stale with a limit of 3.
    ULONGLONG d = current > last ? current - last : last - current;
    ULONGLONG days = d / 864000000000ULL;
    ULONGLONG hours = d / 36000000000ULL;
    stale_ = hours >= invalidateTime_;
    // Stale weather is shown all the same; CheckUpdateNow reads stale_ later to ask for a new
    // download.
    UpdateWeatherInfo();
    DebugTrace(L"Pelara2D HomeWidget::CheckCacheWeather() days=%d hours=%d stale=%d", int(days), int(hours),
               int(stale_));
}

void ClockBtn::ConvertToCelsius(CStr& text) {
    int value = 0;
    if (!text.IsNull()) value = int(wcstol(text.GetBuffer(), nullptr, 10));
    // Rounds down, below zero too: 50 gives 10, while 31 gives -0.56 and so -1. A null text counts
    // as 0 Fahrenheit, which gives -18.
    int celsius = int(std::floor((value - 32) / 1.8));
    text.Format(L"%d", celsius);
}

void ClockBtn::UpdateWeatherInfo() {
    if (downloading_) {
        DebugTrace(L"Pelara2D HomeWidget::UpdateWeatherInfo() End: Downloading...");
        return;
    }
    DWORD celsius = 1;
    // The stored temperatures are Fahrenheit. They are converted unless the Celsius setting can be
    // read and is 0.
    bool fahrenheit = ReadWeatherDword(L"Celsius", &celsius) && celsius == 0;
    CStr value;
    if (ReadHomeString(kHomeKey, L"CountryCode", value)) {
        // For TW and JP the city name comes from AdminCity, for other countries from LocalCity. A
        // missing name leaves the former one in place.
        bool admin = value.Equals(L"TW", FALSE) || value.Equals(L"JP", FALSE);
        CStr city;
        if (ReadHomeString(kHomeKey, admin ? L"AdminCity" : L"LocalCity", city))
            cityText_.SetText(city.GetBuffer());
    }
    CStr shown;
    // Puts one stored temperature into its text with a degree sign. A missing entry returns early
    // and leaves the former text.
    auto temperature = [&](const wchar_t* key, const wchar_t* name, Text* label, Text& target) {
        CStr t;
        if (!ReadHomeString(key, name, t)) return;
        if (!fahrenheit) ConvertToCelsius(t);
        if (label != nullptr) label->SetVisible(true);
        shown.Format(L"%s\x00B0", t.GetBuffer() != nullptr ? t.GetBuffer() : L"");
        target.SetText(shown.GetBuffer());
    };
    temperature(kHomeKey, L"CurrentTemp", nullptr, currentTempText_);
    temperature(L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\Forecast0", L"HighTemp", &highLabel_, highText_);
    temperature(L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\Forecast0", L"LowTemp", &lowLabel_, lowText_);
    if (ReadHomeString(kHomeKey, L"Icon", value)) {
        // One number picks both the picture and the words: 7 gives QH_WEATHER_HOME_07.png and
        // string 2576. A null or non-numeric text counts as 0.
        int n = value.IsNull() ? 0 : int(wcstol(value.GetBuffer(), nullptr, 10));
        wchar_t name[64];
        swprintf(name, 64, L"QH_WEATHER_HOME_%02d.png", n);
        if (FAILED(weatherIcon_.InitializeRelative(name, weatherRect_.left, weatherRect_.top, TRUE)))
            DebugTrace(L"Pelara2D ClockBtn::UpdateWeatherInfo() no picture %s", name);
        CStr condition;
        LoadString(kStringConditionBase + UINT(n), condition);
        if (!condition.IsNull()) conditionText_.SetText(condition.GetBuffer());
    }
    ShowStatusText(nullptr);
    Invalidate();
}

bool ClockBtn::IsLastUpdate() {
    CRegHelper reg;
    if (!reg.Open(HKEY_LOCAL_MACHINE, kHomeKey)) return false;
    BYTE* data = nullptr;
    if (!reg.QueryBinary(L"LastUpdate", &data)) return false;
    delete[] data;
    return true;
}

void ClockBtn::DownloadWeather() {
    // A stress-test run never downloads; the user's "AutoDownload" stays as it is.
    if (IsHopperRunning()) {
        DebugTrace(L"Pelara2D ClockBtn::DownloadWeather() End: stress test");
        return;
    }
    if (downloading_) {
        DebugTrace(L"Pelara2D ClockBtn::DownloadWeather() End: Downloading...");
        return;
    }
    CStr text;
    // With weather on hand, the old values stay and just the condition line changes; without it,
    // the status text replaces the city and the weather.
    if (IsLastUpdate()) {
        LoadString(kStringUpdating, text);
        ShowUpdatingText(text.IsNull() ? L"" : text.GetBuffer());
    } else {
        ShowUpdatingText(nullptr);
        LoadString(kStringDownloading, text);
        ShowStatusText(text.IsNull() ? L"" : text.GetBuffer());
    }
    // Set before the fetch starts, so a second request ends above and UpdateWeatherInfo leaves the
    // downloading text in place.
    downloading_ = true;
    if (exiting_) return;
    // Without a held connection the fetcher makes one; the home widget then calls Refresh on 2231.
    if (ConnectionMgr::Instance().IsConnected()) {
        currentWeather_.Refresh(0);
    } else {
        currentWeather_.OnCreateConnection();
    }
}

// Goes through the conditions for an automatic download in turn: the setting, the location terms
// and, when roaming, the roaming permission. A setting that cannot be read counts as a no.
void ClockBtn::UpdateWeather() {
    DWORD value = 0;
    if (!ReadWeatherDword(L"AutoDownload", &value)) {
        DebugTrace(L"Pelara2D ClockBtn::UpdateWeather() End: Can't read the auto download reg");
        return;
    }
    if (value == 0) {
        DebugTrace(L"Pelara2D ClockBtn::UpdateWeather() End: No auto download");
        return;
    }
    // The location terms are asked of the geo service library; without it nothing is accepted.
    {
        CSimpGeoServiceProxy geo;
        geo.LoadGPSLibrary();
        if (!geo.CheckTOS()) return;
    }
    if (IsDeviceRoaming()) {
        if (!ReadWeatherDword(L"RoamDownload", &value)) {
            DebugTrace(L"Pelara2D ClockBtn::UpdateWeather() End: Can't read the roaming reg");
            return;
        }
        if (value == 0) {
            DebugTrace(L"Pelara2D ClockBtn::UpdateWeather() End: No Roaming download");
            return;
        }
    }
    DownloadWeather();
}

void ClockBtn::CheckUpdateNow() {
    DWORD now = 0;
    if (ReadWeatherDword(L"UpdateNow", &now) && now != 0) {
        DebugTrace(L"Pelara2D ClockBtn::FlipThread(): Update Now");
        CRegHelper reg;
        // The request is cleared before the download so that it is served once. This branch goes
        // past UpdateWeather's conditions, so it also downloads with automatic download off or
        // while roaming.
        if (reg.Open(HKEY_LOCAL_MACHINE, kWeatherSettingsKey)) reg.SetDWORD(L"UpdateNow", 0);
        DownloadWeather();
    } else if (stale_) {
        DebugTrace(L"Pelara2D ClockBtn::FlipThread(): AutoDownload");
        UpdateWeather();
    }
}

// Runs at each paint, because the texts may have changed since the last one. The rectangles are
// set afresh from the layout before the shift below, so the shift does not add up from paint to
// paint.
void ClockBtn::CheckCityLayout() {
    if (GetUserDefaultUILanguage() == 1028) {
        PlaceText(cityText_, cityRect_, 0, 1, 0, 3);
        PlaceText(conditionText_, conditionRect_, 0, 4, 20, 0);
        conditionText_.SetFormat(0);
        PlaceText(updatingText_, conditionRect_, 0, 4, 20, 0);
        return;
    }
    PlaceText(cityText_, cityRect_);
    PlaceText(conditionText_, conditionRect_);
    conditionText_.SetFormat(DT_WORD_ELLIPSIS);
    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return;
    // DT_CALCRECT draws nothing: it fits the rectangle to the text and the call returns the
    // height. For a single line the width is what counts, for wrapped text the height.
    auto width = [&](const Text& text, UINT flags, int limit, int* height) {
        RECT r = {0, 0, limit, 0};
        *height = DrawTextW(dc, text.GetText().GetBuffer(), -1, &r, flags);
        return r.right - r.left;
    };
    int h = 0;
    if (!statusText_.GetText().IsEmpty() &&
        width(statusText_, DT_CALCRECT | DT_SINGLELINE, 0, &h) >= statusRect_.right - statusRect_.left)
        statusText_.SetFormat(DT_CENTER | DT_WORDBREAK);
    int conditionWidth = conditionRect_.right - conditionRect_.left;
    if (!conditionText_.GetText().IsEmpty() &&
        width(conditionText_, DT_CALCRECT | DT_SINGLELINE, 0, &h) >= conditionWidth) {
        int single = h;
        int wrapped = 0;
        width(conditionText_, DT_CALCRECT | DT_WORDBREAK, conditionWidth, &wrapped);
        // A condition that is too wide for one line and gets taller when wrapped may break into
        // lines, and the city and the condition both move up to make room. One long word that does
        // not wrap keeps the single line with its ellipsis.
        if (wrapped > single) {
            int up = HomeScale(7);
            PlaceText(cityText_, cityRect_, 0, -up);
            PlaceText(conditionText_, conditionRect_, 0, -up);
            conditionText_.SetFormat(DT_WORD_ELLIPSIS | DT_WORDBREAK);
        }
    }
    DeleteDC(dc);
}

void ClockBtn::CleanWeatherInfo() {
    for (Text* text : {&conditionText_, &currentTempText_, &highText_, &lowText_}) text->SetText(L"");
}

void ClockBtn::CleanCacheWeather() {
    ShowWeatherItems(false);
    CleanWeatherInfo();
}

// ---------------------------------------------------------------------------------------------
// Animations

HANDLE ClockBtn::GetEvent(int kind) const {
    switch (kind) {
        case 0:
            return clockFlipEvent_;
        case 1:
            return updateTimeEvent_;
        case 2:
            return weatherAnimEvent_;
    }
    return nullptr;
}

// Sets up the intro's start: shownDigits_ gets the hour before and the minute two before,
// introMinute_ the minute in between, and newDigits_ the present. At 10:25 that is 9:23, then 24,
// then 25. At 1:00 on a twelve-hour clock it is 12:58, then 59, then 00.
void ClockBtn::PrepareIntroDigits() {
    UpdateTime(false, false);
    for (int i = 0; i < 4; ++i) newDigits_[i] = shownDigits_[i];
    int h = newDigits_[0] > 0 ? newDigits_[0] * 10 + newDigits_[1] : newDigits_[1];
    int m = newDigits_[2] * 10 + newDigits_[3];
    int p = twelveHour_ ? (h == 1 ? 12 : h - 1) : (h == 0 ? 23 : h - 1);
    int a = m == 1 ? 59 : (m == 0 ? 58 : m - 2);
    int b = m == 0 ? 59 : m - 1;
    shownDigits_[0] = p / 10;
    shownDigits_[1] = p % 10;
    shownDigits_[2] = a / 10;
    shownDigits_[3] = a % 10;
    introMinute_[0] = b / 10;
    introMinute_[1] = b % 10;
}

// A flip also stops when the tab bar is moving, another tab is current or the window is not in
// front. The frames go straight to the window's DC and would otherwise land on whatever tab is
// shown there.
bool ClockBtn::IsStopFlip() {
    FrameControl* frame = FrameControl::Current();
    if (exiting_) {
        DebugTrace(L"Pelara2D  ClockBtn::IsStopFlip()::FlipThread() == 1");
        return true;
    }
    if (frame != nullptr && (!frame->IsTabBarIdle() || !frame->IsHomeCurrent())) return true;
    HWND window = HomeMainWindow();
    return window == nullptr || GetForegroundWindow() != window;
}

void ClockBtn::StartAnimation(HDC) {
    // The exchange lets one caller through, so further paints before the fade ends post no second
    // request. DoAnimation clears the flag.
    if (fadeStarted_.exchange(true)) return;
    PostRedraw(2, 0);
}

void ClockBtn::PostRedraw(int kind, int done) {
    // Posted and not sent, so the flip thread does not wait here. The kinds are those of GetEvent;
    // done is 0 when an animation is asked for and 1 when the thread reports back.
    if (HWND window = HomeMainWindow()) PostMessageW(window, WM_CLOCK_REDRAW, WPARAM(kind), LPARAM(done));
}

DWORD WINAPI ClockBtn::FlipThread(LPVOID clock) {
    if (clock == nullptr) return 0;
    static_cast<ClockBtn*>(clock)->RunFlipThread();
    return 0;
}

void ClockBtn::RunFlipThread() {
    // Auto-reset events, so one signal wakes the loop once. They are made before eventsReady_ is
    // signalled, which the destructor waits for before it uses leaveEvent_.
    leaveEvent_ = CreateEventW(nullptr, FALSE, FALSE, L"LEAVE_FLIP_EVENT");
    clockFlipEvent_ = CreateEventW(nullptr, FALSE, FALSE, L"CLOCK_FLIP_EVENT");
    updateTimeEvent_ = CreateEventW(nullptr, FALSE, FALSE, L"UPDATE_TIME_ANIMATION_EVENT");
    weatherAnimEvent_ = CreateEventW(nullptr, FALSE, FALSE, L"WEATHER_ANIMATION_EVENT");
    SetEvent(eventsReady_);
    DWORD lastIntro = 0;
    HANDLE waits[4] = {leaveEvent_, clockFlipEvent_, updateTimeEvent_, weatherAnimEvent_};
    for (;;) {
        // When several events are signalled the lowest index is served first, so leaving goes
        // before the animations.
        DWORD which = WaitForMultipleObjects(4, waits, FALSE, INFINITE);
        if (which == WAIT_OBJECT_0 || exiting_) {
            DebugTrace(L"Pelara2D ClockBtn::FlipThread() End0");
            break;
        }
        if (which == WAIT_OBJECT_0 + 1) {
            DWORD now = GetTickCount();
            // An intro asked for within 3 seconds of the last one's start is not played again but
            // still reported as done. The unsigned subtraction stays right when the tick count
            // wraps.
            if (now - lastIntro <= 3000) {
                iconInFrames_ = true;
                PostRedraw(0, 1);
                continue;
            }
            lastIntro = now;
            DoIntroFlip();
            PostRedraw(0, 1);
            iconInFrames_ = true;
            CheckUpdateNow();
        } else if (which == WAIT_OBJECT_0 + 2) {
            if (HomeMainWindow() != nullptr) {
                UpdateTime(true, true);
                iconInFrames_ = true;
                PostRedraw(1, 1);
            }
        } else if (which == WAIT_OBJECT_0 + 3) {
            iconInFrames_ = true;
            DoAnimation();
            PostRedraw(2, 1);
        } else {
            continue;
        }
        if (exiting_) {
            DebugTrace(L"Pelara2D ClockBtn::FlipThread() End1");
            break;
        }
    }
}

// The flip thread's paints are sends to the user-interface thread. While the clock is destroyed
// that thread waits for this one and serves no sends, so the paint is given up then, not waited for.
void ClockBtn::PaintNow(HWND window) {
    // A pass waits for one slice at most, then looks at exiting_ and the update region again. The
    // loop also ends when nothing is left to paint.
    while (!exiting_.load()) {
        RECT dirty;
        if (!IsWindowVisible(window) || !GetUpdateRect(window, &dirty, FALSE)) return;
        DWORD_PTR result = 0;
        if (SendMessageTimeoutW(window, WM_PAINT, 0, 0, SMTO_NORMAL, kPaintSliceMs, &result)) return;
    }
}

std::recursive_mutex* ClockBtn::StateLock() {
    // A lock supplied from outside goes before the clock's own. It has to be recursive:
    // DoIntroFlip holds it while PrepareIntroDigits calls UpdateTime, which takes it again.
    return stateLock_ != nullptr ? stateLock_ : &ownLock_;
}

// Flips the hour one step and the minute two steps up to the present. It sets the start digits,
// repaints the window to show them, composes the frames and plays them. At the end newDigits_
// become the shown digits even when the play was stopped or could not start.
void ClockBtn::DoIntroFlip() {
    WaitUntilShown();
    HWND window = HomeMainWindow();
    {
        std::lock_guard<std::recursive_mutex> guard(*StateLock());
        PrepareIntroDigits();
    }
    if (window != nullptr) {
        InvalidateRect(window, nullptr, TRUE);
        PaintNow(window);
    }
    HDC dc = window != nullptr ? GetDC(window) : nullptr;
    bool play = dc != nullptr && workDC_ != nullptr;
    if (play) {
        PrepareBackgroundImg();
        // Holds the middle minute: the A frames lead from the start to it, the B frames from it to
        // the present.
        int to[4] = {newDigits_[0], newDigits_[1], introMinute_[0], introMinute_[1]};
        for (int f = 1; f < 10 && play; ++f) {
            if ((play = !IsStopFlip())) {
                // Held for one frame and not over the whole loop, so a paint on the other thread
                // can get at the bitmaps in between.
                std::lock_guard<std::mutex> frames(frameLock_);
                ComposeCard(workDC_, hourFrames_[f], hourBg_, true, shownDigits_, newDigits_, true,
                            hourCardPos_, f);
                ComposeCard(workDC_, minuteFramesA_[f], minuteBg_, true, shownDigits_ + 2, to + 2, false,
                            minuteCardPos_, f);
                ComposeCard(workDC_, minuteFramesB_[f], minuteBg_, true, to + 2, newDigits_ + 2, false,
                            minuteCardPos_, f);
            }
        }
    }
    if (play && animationState_.load() != 1) {
        animationState_ = 2;
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_ABOVE_NORMAL);
        for (int step = 1; step < 20; ++step) {
            // Step 10 would be slot 0 of minuteFramesB_, which is not made. The 18 steps left
            // sleep 37 ms each, about 0.67 seconds without the drawing.
            if (step == 10) continue;
            if (IsStopFlip()) break;
            introFrame_ = step;
            DrawIntroFlipFrame(dc);
            Sleep(37);
        }
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_NORMAL);
        animationState_ = 0;
    } else if (animationState_.load() != 1) {
        animationState_ = 0;
    }
    introFrame_ = -1;
    if (dc != nullptr) ReleaseDC(window, dc);
    {
        std::lock_guard<std::recursive_mutex> guard(*StateLock());
        for (int i = 0; i < 4; ++i) shownDigits_[i] = newDigits_[i];
    }
    Invalidate();
    if (window != nullptr) PaintNow(window);
}

void ClockBtn::WaitUntilShown() {
    // Waits at most 1000 times 100 ms, which is 100 seconds, and then goes on regardless.
    for (int i = 0; i < 1000 && !(initialised_ && renderedOnce_); ++i) Sleep(100);
}

void ClockBtn::PrepareBackgroundImg() {
    DebugTrace(L"Pelara2D ClockBtn::PrepareBackgroundImg() Start");
    FrameControl* frame = FrameControl::Current();
    const struct {
        HDC dc;
        POINT at;
        Image* card;
    } cards[2] = {{hourBgDC_, hourCardPos_, &hourCard_}, {minuteBgDC_, minuteCardPos_, &minuteCard_}};
    for (const auto& c : cards) {
        if (c.dc == nullptr) continue;
        RECT whole = {0, 0, cardWidth_, cardHeight_};
        FillSolidRect(c.dc, 0, 0, cardWidth_, cardHeight_, RGB(0, 0, 0));
        // The card's place in the window is passed along because the DC itself starts at 0, 0; the
        // finished card is copied back to that place.
        if (frame != nullptr) frame->DrawWallpaper(c.dc, &whole, c.at.x, c.at.y);
        if (backgroundShown_) {
            RECT bg;
            bgImage_.GetRect(&bg);
            RECT card = {c.at.x, c.at.y, c.at.x + cardWidth_, c.at.y + cardHeight_};
            RECT part;
            // The part of the background behind the card is copied. With the background at 10, 20
            // to 310, 220 and a card at 24, 26 to 114, 116, the source is 14, 6 to 104, 96 and the
            // target 0, 0 to 90, 90.
            if (IntersectRect(&part, &bg, &card)) {
                RECT src = {part.left - bg.left, part.top - bg.top, part.right - bg.left,
                            part.bottom - bg.top};
                RECT dst = {part.left - c.at.x, part.top - c.at.y, part.right - c.at.x, part.bottom - c.at.y};
                bgImage_.Render3(c.dc, &src, &dst);
            }
        }
        int x = c.card->GetWidth(), y = c.card->GetHeight();
        RECT dst = {0, 0, x, y};
        c.card->Render2(c.dc, &dst);
    }
    DebugTrace(L"Pelara2D ClockBtn::PrepareBackgroundImg() End");
}

// One frame of one card: the background copy, then the flipping pieces (or the still digits) in
// card coordinates.
void ClockBtn::ComposeCard(HDC work, HBITMAP target, HBITMAP background, bool flips, const int* from,
                           const int* to, bool hours, POINT cardPos, int f) {
    if (work == nullptr || target == nullptr || background == nullptr) return;
    HGDIOBJ old = SelectObject(work, target);
    HDC source = hours ? hourBgDC_ : minuteBgDC_;
    // Starting from the background wipes out what an earlier flip left in this bitmap.
    BitBlt(work, 0, 0, cardWidth_, cardHeight_, source, 0, 0, SRCCOPY);
    const POINT first = hours ? hour1stPos_ : minute1stPos_;
    const POINT second = hours ? hour2ndPos_ : minute2ndPos_;
    auto piece = [&](BitmapImage& image, int x) {
        image.SetPosition(x, 0);
        image.Render(work);
    };
    // Digit places are window coordinates, while the bitmap starts at the card's corner. With the
    // card at 24 and a digit at 40, x1 is 16.
    int x1 = first.x - cardPos.x;
    int x2 = second.x - cardPos.x;
    int shift = HomeScale(20);
    if (flips) {
        cardFrame_[f].SetPosition(0, 0);
        cardFrame_[f].Render(work);
        if (hours) {
            // The outgoing digit shows in frames 1 to 7 and the incoming one in 3 to 9, so in 3 to
            // 7 both are drawn, the incoming one on top. A tens digit of 0 is left out.
            if (f < 8 && from[0] >= 1 && from[0] <= 9) piece(upFrame_[from[0]][f], x1);
            if (f > 2 && to[0] >= 1 && to[0] <= 9) piece(underFrame_[to[0]][f], x1);
            if (f < 8 && from[1] >= 0 && from[1] <= 9)
                piece(upFrame_[from[1]][f], from[0] <= 0 ? x2 - shift : x2);
            // The shift of a second digit depends on its own tens digit: from 9 to 10 the outgoing
            // 9 stands further left and the incoming 0 at its usual place.
            if (f > 2 && to[1] >= 0 && to[1] <= 9) piece(underFrame_[to[1]][f], to[0] <= 0 ? x2 - shift : x2);
            for (BitmapImage* mark : {&amFrame_[f], &pmFrame_[f]}) {
                mark->SetPosition(0, 1);
                if (mark->IsVisible()) mark->Render(work);
            }
        } else {
            for (int i = 0; i < 2; ++i) {
                int x = i == 0 ? x1 : x2;
                if (f < 8 && from[i] >= 0 && from[i] <= 9) piece(upFrame_[from[i]][f], x);
                if (f > 2 && to[i] >= 0 && to[i] <= 9) piece(underFrame_[to[i]][f], x);
            }
        }
    } else {
        int y = first.y - cardPos.y;
        auto still = [&](int d, int x) {
            if (d < 0 || d > 9) return;
            digitImage_[d].SetPosition(x, y);
            digitImage_[d].Render(work);
        };
        if (hours) {
            if (from[0] > 0) still(from[0], x1);
            still(from[1], from[0] <= 0 ? x2 - shift : x2);
            for (BitmapImage* mark : {&amFrame_[0], &pmFrame_[0]}) {
                mark->SetPosition(0, 1);
                if (mark->IsVisible()) mark->Render(work);
            }
        } else {
            still(from[0], x1);
            still(from[1], x2);
        }
    }
    // A bitmap can be selected into one DC at a time; left in here, the draw methods could not
    // select it into theirs.
    SelectObject(work, old);
}

void ClockBtn::DoAnimation() {
    DebugTrace(L"Pelara2D ClockBtn::DoAnimation() Start");
    HWND window = HomeMainWindow();
    HDC windowDC = window != nullptr ? GetDC(window) : nullptr;
    const RECT area = weatherRect_;
    const int width = area.right - area.left, height = area.bottom - area.top;
    HDC fade = windowDC != nullptr && width > 0 && height > 0 ? CreateCompatibleDC(windowDC) : nullptr;
    // The picture is as large as what it fades, in weather-area coordinates.
    void* bits = nullptr;
    HBITMAP bitmap = fade != nullptr ? CreateRGBDIB(fade, width, height, &bits, 0, 16) : nullptr;
    if (bitmap == nullptr) {
        // Without a picture there is nothing to fade in: the plain paint shows the new weather.
        if (fade != nullptr) DeleteDC(fade);
        if (windowDC != nullptr) ReleaseDC(window, windowDC);
        fadeStarted_ = false;
        weatherChanged_ = false;
        Invalidate();
        DebugTrace(L"Pelara2D ClockBtn::DoAnimation() End");
        return;
    }
    HGDIOBJ old = SelectObject(fade, bitmap);
    {
        std::lock_guard<std::recursive_mutex> guard(*StateLock());
        RECT whole = {0, 0, width, height};
        if (FrameControl* frame = FrameControl::Current())
            frame->DrawWallpaper(fade, &whole, area.left, area.top);
        // A picture's part inside the area, at its place there.
        auto part = [&](Image& image) {
            RECT at, inside;
            image.GetRect(&at);
            if (!IntersectRect(&inside, &at, &area)) return;
            RECT src = {inside.left - at.left, inside.top - at.top, inside.right - at.left,
                        inside.bottom - at.top};
            RECT dst = {inside.left - area.left, inside.top - area.top, inside.right - area.left,
                        inside.bottom - area.top};
            image.Render3(fade, &src, &dst);
        };
        if (backgroundShown_) part(bgImage_);
        if (weatherIcon_.IsVisible()) part(weatherIcon_);
        for (Text* text : {&cityText_, &conditionText_, &currentTempText_}) {
            if (!text->IsVisible()) continue;
            RECT r;
            text->GetRect(&r);
            // The text is moved into the picture's coordinates, drawn and put back, all under the
            // state lock, because Render draws these same text objects.
            text->SetRect(r.left - area.left, r.top - area.top, r.right - r.left, r.bottom - r.top);
            text->Render(fade);
            text->SetRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
        }
        // The cards go last, so they lie over weather pictures and texts that reach beneath them.
        part(hourCard_);
        part(minuteCard_);
    }
    {
        std::lock_guard<std::mutex> frames(frameLock_);
        fadeDC_ = fade;
    }
    // A time flip that is playing gets up to a second to end.
    for (int i = 0; i < 10 && animationState_.load() == 1; ++i) Sleep(100);
    for (int i = 0; i < 8; ++i) {
        // Gives 0, 1, 3, 7, 15, 31, 63 and 127 for the eight paints. The plain paint after the
        // loop then shows the icon at full strength.
        fadeAlpha_ = (1 << i) - 1;
        InvalidateRect(window, &area, FALSE);
        PaintNow(window);
        Sleep(1);
    }
    fadeStarted_ = false;
    weatherChanged_ = false;
    InvalidateRect(window, &area, FALSE);
    PaintNow(window);
    {
        // Cleared under the lock before the DC and the bitmap are deleted, so a paint has either
        // finished with them or finds null.
        std::lock_guard<std::mutex> frames(frameLock_);
        fadeDC_ = nullptr;
    }
    SelectObject(fade, old);
    DeleteObject(bitmap);
    DeleteDC(fade);
    ReleaseDC(window, windowDC);
    DebugTrace(L"Pelara2D ClockBtn::DoAnimation() End");
}

// Plays a flip for a single step forward and returns without one for larger jumps. It compares
// shownDigits_ with newDigits_ as UpdateTime leaves them. 9:59 to 10:00 passes, since 59 to 0 is
// the minute's wrap and 9 to 10 is one hour; 9:15 to 9:20 does not, being 5 minutes apart.
void ClockBtn::DoTimeFlip(HWND window) {
    // Not in front: the digits are taken over without a flip.
    if (window == nullptr || IsStopFlip()) return;
    WaitUntilShown();
    hourFlips_ = shownDigits_[0] != newDigits_[0] || shownDigits_[1] != newDigits_[1];
    minuteFlips_ = shownDigits_[2] != newDigits_[2] || shownDigits_[3] != newDigits_[3];
    int oldM = shownDigits_[2] * 10 + shownDigits_[3], newM = newDigits_[2] * 10 + newDigits_[3];
    auto hourValue = [](const int* d) { return d[0] > 0 ? d[0] * 10 + d[1] : d[1]; };
    int oldH = hourValue(shownDigits_), newH = hourValue(newDigits_);
    bool none = false;
    if (newM > oldM && newM - oldM != 1) none = true;
    if (newM == oldM) minuteFlips_ = false;
    if (newM < oldM && !(newM == 0 && oldM == 59)) none = true;
    if (newH > oldH && newH - oldH != 1) none = true;
    if (newH == oldH) hourFlips_ = false;
    // The hour may go down at its wrap, such as 12 to 1 on a twelve-hour clock or 23 to 0 on the
    // other.
    if (newH < oldH && (twelveHour_ ? !(newH == 1 || oldH == 12) : !(newH == 0 || oldH == 23))) none = true;
    if (none || (!hourFlips_ && !minuteFlips_)) return;
    InvalidateRect(window, nullptr, TRUE);
    PaintNow(window);
    if (PrepareTimeFlipFrames() && animationState_.load() != 2) {
        animationState_ = 1;
        PlayTimeFlip(window);
        animationState_ = 0;
    }
}

// Sets directly what DoTimeFlip would work out, for a PrepareTimeFlipFrames that follows; the size
// of the step is not checked.
void ClockBtn::SetFlipDigits(const int from[4], const int to[4], bool hourFlips, bool minuteFlips) {
    for (int i = 0; i < 4; ++i) {
        shownDigits_[i] = from[i];
        newDigits_[i] = to[i];
    }
    hourFlips_ = hourFlips;
    minuteFlips_ = minuteFlips;
}

// Composes nine frames for each card. A card that does not flip gets its still digits in all of
// them, so playing needs no special case. False means that there was no window or work DC, or that
// it was stopped midway; the frames must not be played then, as later ones may still hold an
// earlier flip.
bool ClockBtn::PrepareTimeFlipFrames() {
    if (HomeMainWindow() == nullptr || workDC_ == nullptr) return false;
    PrepareBackgroundImg();
    for (int f = 1; f < 10; ++f) {
        if (IsStopFlip()) return false;
        {
            std::lock_guard<std::mutex> frames(frameLock_);
            ComposeCard(workDC_, hourFrames_[f], hourBg_, hourFlips_, shownDigits_, newDigits_, true,
                        hourCardPos_, f);
        }
        Sleep(1);
        if (IsStopFlip()) return false;
        {
            std::lock_guard<std::mutex> frames(frameLock_);
            ComposeCard(workDC_, minuteFramesA_[f], minuteBg_, minuteFlips_, shownDigits_ + 2, newDigits_ + 2,
                        false, minuteCardPos_, f);
        }
        Sleep(1);
    }
    return true;
}

void ClockBtn::PlayTimeFlip(HWND window) {
    HDC dc = GetDC(window);
    if (dc == nullptr) return;
    HANDLE thread = GetCurrentThread();
    SetThreadPriority(thread, THREAD_PRIORITY_ABOVE_NORMAL);
    for (int f = 1; f < 10; ++f) {
        if (IsStopFlip()) break;
        // Set before the draw, so a paint that comes between two frames draws the same one instead
        // of the still digits.
        timeFlipFrame_ = f;
        DrawTimeFlipFrame(dc, f);
        Sleep(37);
    }
    // Back to normal on every way out.
    SetThreadPriority(thread, THREAD_PRIORITY_NORMAL);
    timeFlipFrame_ = -1;
    ReleaseDC(window, dc);
}

void ClockBtn::DrawTimeFlipFrame(HDC dc, int f) {
    if (f <= 0 || f > 9 || workDC_ == nullptr) return;
    std::lock_guard<std::mutex> frames(frameLock_);
    // A DC for this call keeps the two drawing threads from sharing one, and the lock keeps them
    // from selecting the same bitmap at once.
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ old = SelectObject(source, hourFrames_[f]);
    BitBlt(dc, hourCardPos_.x, hourCardPos_.y, cardWidth_, cardHeight_, source, 0, 0, SRCCOPY);
    SelectObject(source, minuteFramesA_[f]);
    BitBlt(dc, minuteCardPos_.x, minuteCardPos_.y, cardWidth_, cardHeight_, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

void ClockBtn::DrawIntroFlipFrame(HDC dc) {
    int step = introFrame_.load();
    if (step <= 0 || workDC_ == nullptr) return;
    std::lock_guard<std::mutex> frames(frameLock_);
    HDC source = CreateCompatibleDC(dc);
    if (source == nullptr) return;
    HGDIOBJ old = nullptr;
    // The hour runs at half the minute's speed: steps 2 to 19 show hour frames 1 to 9, while the
    // minute plays A in steps 1 to 9 and B from step 11 on. Step 12 draws hour frame 6 and B frame
    // 2.
    int h = step / 2;
    if (h > 0 && h < 10) {
        old = SelectObject(source, hourFrames_[h]);
        BitBlt(dc, hourCardPos_.x, hourCardPos_.y, cardWidth_, cardHeight_, source, 0, 0, SRCCOPY);
    }
    HBITMAP minute = step < 10 ? minuteFramesA_[step] : minuteFramesB_[step - 10];
    HGDIOBJ previous = SelectObject(source, minute);
    // The DC's first bitmap must go back in at the end. After an hour frame was selected, previous
    // is that frame and not the original.
    if (old == nullptr) old = previous;
    BitBlt(dc, minuteCardPos_.x, minuteCardPos_.y, cardWidth_, cardHeight_, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}
void ClockBtn::DrawAnimation(HDC dc) {
    std::lock_guard<std::mutex> frames(frameLock_);
    if (fadeDC_ == nullptr) return;
    const RECT& area = weatherRect_;
    // One strength applies to the whole picture; the last 0 means that the source brings no alpha
    // values of its own.
    BLENDFUNCTION blend = {AC_SRC_OVER, 0, BYTE(fadeAlpha_.load() & 0xFF), 0};
    AlphaBlend(dc, area.left, area.top, area.right - area.left, area.bottom - area.top, fadeDC_, 0, 0,
               area.right - area.left, area.bottom - area.top, blend);
}
