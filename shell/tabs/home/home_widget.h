// HomeWidget: the home tab. The flip clock with the weather, the date line, the operator or phone
// status line, the next appointment, the alarm line, and the operator edition's marks. It follows
// the phone's state through 38 registry watches.
//
// The watches call their routines on the platform's notification thread while the user-interface
// thread paints: every routine that changes what is drawn holds the widget's state lock, and so
// does the paint, so a text is never drawn while it is being replaced.
#pragma once

#include <windows.h>

#include <mutex>

#include "base/cstr.h"
#include "base/image.h"
#include "base/reg_notify.h"
#include "base/text.h"
#include "frame/bezel_button.h"
#include "frame/widget.h"
#include "tabs/home/clock_btn.h"
#include "tabs/home/home_buttons.h"
#include "tabs/home/home_parts.h"

// The shell's operator edition, 0 to 11, read once by the home widget's constructor.
extern DWORD OperatorEdition;

// Posted to the main window for the idle-mode text box of edition 3, which is shown on the
// user-interface thread; wParam and lParam are 0.
constexpr UINT WM_HOME_IDLE_TEXT_BOX = 2234;

class HomeWidget : public Widget {
public:
    HomeWidget();
    ~HomeWidget() override;

    void Render(HDC dc, const CPosRect* area) override;
    int InitObjFromHwnd(HWND) override { return 0; }
    HRESULT Initialize(int width) override;
    bool SetProperty(int id, const wchar_t* value) override;
    void OnActivate() override;
    void OnDeactivate() override;
    void Resize(const CPosRect* area, const CPosRect* title) override;
    bool OnLButtonDown(int x, int y) override;
    void OnLButtonUp(int x, int y) override;
    void OnMouseMove(int, int) override {}
    void OnKeyDown(int virtualKey, LPARAM keyData) override;
    void OnKeyUp(int, LPARAM) override {}
    void OnCommand(int commandId) override;
    void ShowMenuBar(int flag) override;
    LRESULT OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) override;
    virtual void OnMissedCallsChanged();  // 28

    // Status lines.
    void RefreshDateTime(bool forced);
    void UpdateClock();
    void UpdateDate();
    void UpdateAlarm();
    bool GetNextAlarmText(wchar_t* buffer, int size, int* hour, int* minute);
    static bool ReadAlarm(HKEY root, const wchar_t* key, DWORD triple[3]);
    void SetOperatorName(bool fallback);
    void GetOperatorName(CStr& out, bool fallback);
    void UpdateOperatorName();
    void UpdatePhoneStatus();
    void UpdateIdleModeText();
    void UpdateUMAText();
    void UpdateHomeZone();
    // The radio layer's notification routine of edition 10: a cell-broadcast text for its line.
    static void RILResultProc(DWORD code, const void* data, DWORD size, DWORD_PTR widget);
    bool ReadAppointment(int kind, FILETIME* start, AppointmentRecord* record);
    void UpdateAppointment();
    void UpdateWeatherFailed();
    void WeatherOnActivate();
    void OnClockRedraw(int kind, int done);
    static DWORD GetMissedCallCount();
    void UpdateMorvekFeed();
    void OnMorvekFeedTimer();

    // For tests and the figures: what is shown.
    ClockBtn& GetClock() { return clock_; }
    const Text& GetDateText() const { return dateText_; }
    const Text& GetBroadcastText() const { return broadcastText_; }
    CalendarBtn& GetCalendar() { return calendarBtn_; }
    AlarmStatus& GetAlarmStatus() { return alarmStatus_; }
    AnalogClock& GetAnalogClock() { return analogClock_; }
    HomeZoneMark& GetHomeZoneMark() { return homeZoneMark_; }
    HomeLaunchBtn& GetLaunchBtn() { return launchBtn_; }
    KolvaMissedCallBtn& GetKolvaMissedCallBtn() { return kolvaMissedCallBtn_; }
    KolvaRSSBtn& GetKolvaFeedBtn() { return kolvaFeedBtn_; }
    MorvekRSSBtn& GetMorvekFeedBtn() { return morvekFeedBtn_; }
    const DWORD* GetClockRequests() const { return clockAnimationRequest_; }
    std::recursive_mutex& StateLock() { return stateLock_; }

private:
    static void OnClockAction(void* widget);
    static void OnWeatherAction(void* widget);
    static void OnCalendarButton(void* widget);
    static void OnPortalAction(void* widget);
    static void OnKolvaMissedCallAction(void* widget);
    static void OnKolvaFeedAction(void* widget);
    static void OnMorvekFeedAction(void* widget);

    static void TimeChangedCallback(void* context, DWORD);
    static void DateChangedCallback(void* context, DWORD);
    static void AlarmCallback(void* context, DWORD);
    static void ClockSettingsCallback(void* context, DWORD);
    static void MissedCallsCallback(void* context, DWORD);
    static void OperatorNameCallback(void* context, DWORD);
    static void PhoneStatusCallback(void* context, DWORD);
    static void AppointmentCallback(void* context, DWORD);
    static void WeatherFailedCallback(void* context, DWORD);
    static void HomeZoneCallback(void* context, DWORD);
    static void IdleModeTextCallback(void* context, DWORD);
    static void UMACallback(void* context, DWORD);
    // Runs fn with the calling thread below normal while the tab is not current.
    template <class Fn>
    void AtLowPriorityWhenHidden(Fn fn);

    bool CreateMenuBar();
    void SetSoftKeys(HWND menuBar);
    void ApplyDateTimeLayout();
    void ApplyPhoneStatusLayout();
    void ShellExecuteSoftKey(const CStr& command, const CStr& parameter);
    static void StartProgram(const wchar_t* path, const wchar_t* commandLine, DWORD flags);

    ClockBtn clock_;
    Text dateText_;
    Image backdropImage_;
    GrandBtn weatherBtn_;
    DateBtn dateBtn_;
    AnalogClock analogClock_;
    CalendarBtn calendarBtn_;
    Text idleText_;
    HomeZoneMark homeZoneMark_;
    // The 38 watches of the phone's state and the five of the current appointment.
    static constexpr int kWatchCount = 43;
    CRegNotify watches_[kWatchCount];
    CustomerMark customerMark_;
    AlarmStatus alarmStatus_;
    CPhoneStatus phoneStatus_;
    SYSTEMTIME lastRefresh_ = {};
    struct SoftKeyCommand {
        CStr command;
        CStr parameter;
    };
    SoftKeyCommand softKey1_, softKey2_;
    DWORD hideNetworkName_ = 0;
    POINT backdropPos_ = {};
    POINT secondPos_ = {};
    RECT dateRect_ = {};
    HRIL rilHandle_ = nullptr;
    Text broadcastText_;
    HomeLaunchBtn launchBtn_;
    KolvaMissedCallBtn kolvaMissedCallBtn_;
    KolvaRSSBtn kolvaFeedBtn_;
    Text umaText_;
    DWORD clockAnimationRequest_[3] = {};
    DWORD m_bUnlockWeatherAnimation = 0;
    HWND menuBar_ = nullptr;
    CWeatherBtnTimerMgr weatherBtnTimer_;
    MorvekRSSBtn morvekFeedBtn_;
    // Held by the paint and by every routine that changes what is drawn.
    std::recursive_mutex stateLock_;
};

// The widget factory's maker of the home tab's widget.
Widget* NewHomeWidget();
