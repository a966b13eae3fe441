// The small pieces of the home tab: the date button, the operator's customer mark, the
// appointment line, the alarm status line, the analog clock and the phone status line.
#pragma once

#include <windows.h>

#include "base/image.h"
#include "base/layout_records.h"
#include "base/text.h"
#include "frame/bezel_button.h"

// The appointment the home widget hands to the calendar button.
struct AppointmentRecord {
    SYSTEMTIME start;
    SYSTEMTIME end;
    wchar_t subject[256];
    wchar_t location[256];
    DWORD state;
    DWORD reserved;
};

// Whether two rectangles share a pixel.
bool RectsMeet(const RECT& a, const RECT& b);
RECT PosToRect(const CPosRect& rect);
// RectToPosRect: x, y, width = right - left, height = bottom - top.
CPosRect RectToPosRect(const RECT& rect);
// The shell's main window; null before it exists.
HWND HomeMainWindow();
// The home tab's pictures and texts invalidate the whole widget area; nothing before the frame.
void InvalidateHomeArea();
// A fixed length of the 240-wide design, on this screen.
int HomeScale(int pixels);

class DateBtn : public GrandBtn {
public:
    DateBtn() = default;
    ~DateBtn() override = default;
    bool SetProperty(int id, const wchar_t* value);
    void Invalidate() override;
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void Render(HDC dc) override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void Layout();
    void RenderClipped(HDC dc, const RECT* clip);

private:
    Image focusImage_;
    Image pressedImage_;
    RECT buttonRect_ = {};
    RECT imageRect_ = {};
};

class CustomerMark {
public:
    virtual ~CustomerMark() = default;
    HRESULT Initialize();
    bool IsVisible() const { return nameText_.IsVisible() || iconImage_.IsVisible(); }
    void Layout(const CPosRect& rect);
    void Render(HDC dc, const RECT* clip);

private:
    Text nameText_;
    Image iconImage_;
    CPosRect markRect_;
};

class CalendarBtn : public GrandBtn {
public:
    CalendarBtn() = default;
    ~CalendarBtn() override = default;
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize(int edges, BezelAction action, void* argument, bool runInThread) override;
    void Invalidate() override;
    void Render(HDC dc) override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void Layout();
    void RenderClipped(HDC dc, const RECT* clip);
    bool SetAppointment(const AppointmentRecord* record);
    bool HasAppointment() const { return appointment_ != 0; }
    void SetVisible(bool visible) { visible_ = visible; }
    const Text& GetTimeText() const { return timeText_; }
    const Text& GetSubjectText() const { return subjectText_; }

private:
    Text noneText_;
    Text subjectText_;
    Text timeText_;
    Image noneIcon_;
    Image focusImage_;
    Image pressedImage_;
    bool visible_ = false;
    DWORD appointment_ = 0;
    RECT buttonRect_ = {};
    POINT noneIconPos_ = {};
    RECT noneTextRect_ = {};
    RECT subjectRect_ = {};
    RECT timeRect_ = {};
};

class AlarmStatus {
public:
    virtual ~AlarmStatus() = default;
    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize();
    bool Layout();
    bool SetAlarm(bool on, const wchar_t* text);
    void Render(HDC dc, const RECT* clip);
    void Invalidate() { InvalidateHomeArea(); }
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsOn() const { return alarmOn_; }
    const Text& GetAlarmText() const { return alarmText_; }

private:
    Image onIcon_;
    Image offIcon_;
    Text alarmText_;
    Text noAlarmText_;
    bool visible_ = true;
    bool alarmOn_ = false;
    CPosRect rect_;
};

// The analog clock's hands, turned in 10-bit fixed point and blended into the 16-bit frame bitmap.
class AnalogClock {
public:
    AnalogClock() = default;
    virtual ~AnalogClock();
    AnalogClock(const AnalogClock&) = delete;
    AnalogClock& operator=(const AnalogClock&) = delete;

    bool SetProperty(int id, const wchar_t* value);
    HRESULT Initialize();
    void SetTime();
    void SetTime(int hour, int minute) {
        hour_ = hour;
        minute_ = minute;
    }
    void SetAlarm(int hour, int minute);
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }
    void Invalidate() { InvalidateHomeArea(); }
    void Render(HDC dc, const RECT* clip);
    int GetAlarmHour() const { return alarmHour_; }

    // Picture sizes the drawing reads: width x length of each hand piece.
    struct HandSize {
        int width, length;
    };
    static constexpr HandSize kHandSizes[6] = {{3, 40}, {5, 42}, {5, 63}, {7, 65}, {5, 95}, {7, 97}};
    // The angle of the hour hand for (hour mod 12, minute) and of the minute hand, in degrees.
    static int HourAngle(int hour, int minute) { return ((hour % 12) * 60 + minute) >> 1; }
    static int MinuteAngle(int minute) { return minute * 6; }

private:
    void DrawHands(HDC dc, int hour, int minute, int alarmHour, int alarmMinute, int cx, int cy);

    HBITMAP handBitmap_[16] = {};
    int alarmHour_ = -1;
    int alarmMinute_ = -1;
    int hour_ = 0;
    int minute_ = 0;
    bool visible_ = true;
    RECT rect_ = {};
    POINT centre_ = {};
    int imageIndex_[16] = {};
};

// Turns one hand picture (colour and mask, 5-6-5, top-down, width x length) about (cx, cy) by a
// whole-degree angle into the 16-bit destination bitmap. False when a picture is smaller than the
// size given or a bitmap is missing.
bool RotateHand(HBITMAP destination, HBITMAP colour, HBITMAP mask, int width, int length, int cx, int cy,
                int angle, int offset);

// The radio's status bits as the short line shown in place of the operator name.
class CPhoneStatus {
public:
    virtual ~CPhoneStatus() = default;
    // The line, or null; states 6 and 7 set *hide.
    const wchar_t* GetShowName(bool* hide);
    int GetState() const { return state_; }
    static int StateOf(DWORD status);

private:
    int state_ = 0;
    bool alternateNames_ = false;
    wchar_t name_[261] = {};
};

constexpr UINT_PTR WM_TIMER_WEATHERUNAVAILABLE = 2230;

// Timer 2230 on the main window: the clock looks at the weather cache again when it expires.
class CWeatherBtnTimerMgr {
public:
    virtual ~CWeatherBtnTimerMgr() = default;
    bool Start(UINT milliseconds);
    bool Stop();
    bool IsRunning() const { return running_; }

private:
    bool running_ = false;
};
