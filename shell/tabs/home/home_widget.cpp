/*
 * Runs the home tab: it builds the pieces that suit the operator edition, fills them from the
 * registry and passes drawing, touches, keys and timers on to them. Registry watches call the
 * static callbacks, which take stateLock_, read the values again through the Update methods and
 * invalidate. Render and Resize take the same lock, so a repaint does not see a half-made change.
 * The constructor has to set OperatorEdition before anything else runs, because initialization,
 * property routing, layout and drawing all branch on it and must agree on which buttons exist.
 */
#include "tabs/home/home_widget.h"

#include <algorithm>
#include <cwchar>
#include <new>

#include "base/image_property.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "frame/frame_control.h"
#include "frame/messages.h"
#include "frame/power_monitor.h"
#include "frame/tab_control.h"
#include "handset/mail_compose.h"

// Holds 1 to 11 for a known edition and 0 otherwise. The constructor sets it from the registry,
// and the branches below compare it directly.
DWORD OperatorEdition = 0;

namespace {

constexpr wchar_t kHomeKey[] = L"\\Software\\Qor\\Pelara2D\\Home";
// These timers share the main window with timer 2230 of the weather button, and OnWndProc tells
// them apart by number alone, so the values must stay distinct.
constexpr UINT_PTR kMinuteTimer = 2225;
constexpr UINT_PTR kKolvaTickerTimer = 2226;
constexpr UINT_PTR kMorvekEntryTimer = 2227;
constexpr UINT_PTR kKolvaRefreshTimer = 2228;
// The operator portals of editions 4 and 6 (settings of the edition, under the home key).
constexpr wchar_t kDefaultKolvaPortal[] = L"portal.kolva.example";
constexpr wchar_t kDefaultHomePage[] = L"http://www.operator.example/";
// The first activation refreshes the feed at once; later ones go through a short delay timer.
bool g_kolvaFirstActivation = true;
constexpr UINT kStringOperatorFallback = 3;
constexpr UINT kStringWeatherFailed = 563;
constexpr DWORD kMinuteMs = 60000;
// Tick count of the last real refresh, where 0 stands for no refresh so far.
DWORD g_lastRefreshTicks = 0;

HRESULT InitText(Text& text, int style) {
    return text.Initialize(L"", style, 0, CTextMgrFactory::GetFontStyleTable(), 0, 0);
}

// False when the key or the value is missing. Callers pass a zeroed buffer and a capacity one
// below its size, so the last element stays zero and ends the text.
bool ReadString(HKEY root, const wchar_t* key, const wchar_t* name, wchar_t* buffer, UINT capacity) {
    CRegHelper reg;
    bool open = root == HKEY_CURRENT_USER ? reg.OpenCurrentUser(key) : reg.Open(root, key);
    return open && reg.QueryString(name, buffer, capacity);
}

// Callers set the variable to their default first and often ignore the result, so a missing value
// simply means that default.
bool ReadDword(HKEY root, const wchar_t* key, const wchar_t* name, DWORD* value) {
    CRegHelper reg;
    bool open = root == HKEY_CURRENT_USER ? reg.OpenCurrentUser(key) : reg.Open(root, key);
    return open && reg.QueryDWORD(name, value);
}

bool FileExists(const wchar_t* path) {
    return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES;
}

// One watched registry value and the routine to call for it. Initialize fills a table of these and
// starts one watch per row.
struct WatchRow {
    HKEY root;
    const wchar_t* key;
    const wchar_t* value;
    RegNotifyCallback HomeWidgetCallback;
};

}  // namespace

Widget* NewHomeWidget() {
    return new (std::nothrow) HomeWidget();
}

HomeWidget::HomeWidget() {
    OperatorEdition = 0;
    DWORD edition = 0;
    // A value outside 1 to 11, such as 12, leaves the edition at 0, so none of the special
    // branches apply.
    if (ReadDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", &edition) && edition >= 1 && edition <= 11)
        OperatorEdition = edition;
    // The clock works under the widget's own lock instead of a second one.
    clock_.SetStateLock(&stateLock_);
}

HomeWidget::~HomeWidget() {
    // The timers belong to the main window, which can outlive this widget, so they are ended here
    // by hand.
    if (HWND window = HomeMainWindow()) {
        if (OperatorEdition == 4) KillTimer(window, kKolvaRefreshTimer);
        KillTimer(window, kMinuteTimer);
    }
    weatherBtnTimer_.Stop();
    // The window may already be gone together with its parent, so the handle is checked before it
    // is destroyed.
    if (menuBar_ != nullptr && IsWindow(menuBar_)) DestroyWindow(menuBar_);
    // No radio routine runs once this returns.
    if (rilHandle_ != nullptr) RIL_Deinitialize(rilHandle_);
    rilHandle_ = nullptr;
    PowerMonitor().DeInit();
    // The watches end before the members their routines reach.
    for (CRegNotify& watch : watches_) watch.Stop();
}

HRESULT HomeWidget::Initialize(int width) {
    // The first failure of a required piece ends the call and is returned, so the steps further
    // down can rely on the pieces above them.
    HRESULT hr = Widget::Initialize(width, 3);
    if (FAILED(hr)) return hr;
    hr = title_.Initialize(L"", 3, 0, CTextMgrFactory::GetFontStyleTable(), 0, 0);
    if (FAILED(hr)) return hr;
    if (OperatorEdition == 8) title_.SetFormat(0x8805);
    if (FAILED(hr = InitText(dateText_, 3))) return hr;
    if (FAILED(hr = InitText(broadcastText_, 3))) return hr;
    broadcastText_.SetFormat(0x8806);
    broadcastText_.SetColor(255, 255, 255);

    // The widget itself travels as the action's argument, and the static action routines that need
    // it cast it back.
    if (FAILED(hr = clock_.Initialize(0, OnClockAction, this, true))) return hr;
    clock_.SetAlarmShown(false);
    if (FAILED(hr = weatherBtn_.Initialize(0, OnWeatherAction, this, true))) return hr;
    if (FAILED(hr = dateBtn_.Initialize(0, OnClockAction, this, true))) return hr;
    if (FAILED(hr = analogClock_.Initialize())) return hr;
    if (FAILED(hr = calendarBtn_.Initialize(0, OnCalendarButton, this, true))) return hr;
    calendarBtn_.SetVisible(true);
    homeZoneMark_.Initialize();
    if (FAILED(hr = customerMark_.Initialize())) return hr;
    if (FAILED(hr = alarmStatus_.Initialize())) return hr;
    alarmStatus_.SetVisible(true);
    if (OperatorEdition == 2 || OperatorEdition == 8) {
        if (FAILED(hr = InitText(idleText_, 0))) return hr;
        // The idle line stays hidden until UpdateIdleModeText finds a text for it.
        idleText_.SetVisible(false);
        idleText_.SetFormat(OperatorEdition == 2 ? 0x8806 : 0x8805);
    }
    if (OperatorEdition == 11 && FAILED(hr = morvekFeedBtn_.Initialize(0, OnMorvekFeedAction, this, true)))
        return hr;
    if (OperatorEdition == 4) {
        if (FAILED(hr = launchBtn_.Initialize(0, OnPortalAction, this, true))) return hr;
        launchBtn_.SetLabel(207);
        if (FAILED(hr = kolvaMissedCallBtn_.Initialize(0, OnKolvaMissedCallAction, this, true))) return hr;
        if (FAILED(hr = kolvaFeedBtn_.Initialize(0, OnKolvaFeedAction, this, true))) return hr;
    }
    if (OperatorEdition == 6) {
        // Editions 4 and 6 share one launch button and differ in its label and, in OnPortalAction,
        // in the address it opens.
        if (FAILED(hr = launchBtn_.Initialize(0, OnPortalAction, this, true))) return hr;
        launchBtn_.SetLabel(217);
    }
    if (OperatorEdition == 7) {
        if (FAILED(hr = InitText(umaText_, 0))) return hr;
        umaText_.SetVisible(false);
        umaText_.SetFormat(0x8806);
        // Filled here because the common first fill further down does not include this text.
        UpdateUMAText();
    }
    bool flip = ClockBtn::IsFlipClockType();
    // Only one clock face is set visible: the flip clock shows its background, otherwise the
    // analog clock is shown.
    clock_.SetBackgroundShown(flip);
    analogClock_.SetVisible(!flip);
    clock_.SetAlarmShown(false);
    alarmStatus_.SetVisible(true);

    CreateMenuBar();

    const HKEY lm = HKEY_LOCAL_MACHINE, cu = HKEY_CURRENT_USER;
    const wchar_t* clockKeys[3] = {L"SOFTWARE\\Microsoft\\Clock\\0", L"SOFTWARE\\Microsoft\\Clock\\1",
                                   L"SOFTWARE\\Microsoft\\Clock\\2"};
    const wchar_t* appointmentValues[4] = {L"Subject", L"Location", L"Start Time", L"End Time"};
    // The code below adds 43 rows, and kWatchCount must have room for them because the filling
    // does not test it. A new row has to keep to the order explained at firstOptional.
    WatchRow rows[kWatchCount] = {};
    int n = 0;
    rows[n++] = {lm, L"System\\State\\DateTime", L"Time", TimeChangedCallback};
    rows[n++] = {lm, L"nls\\overrides", L"STFmt", TimeChangedCallback};
    rows[n++] = {lm, L"System\\State\\DateTime", L"Date", DateChangedCallback};
    rows[n++] = {lm, L"nls\\overrides", L"SSDte", DateChangedCallback};
    for (const wchar_t* value : {L"AlarmFlags", L"AlarmDays", L"AlarmTime"})
        for (const wchar_t* key : clockKeys) rows[n++] = {lm, key, value, AlarmCallback};
    rows[n++] = {lm, L"\\SOFTWARE\\MICROSOFT\\CLOCK", L"AppInfo", ClockSettingsCallback};
    rows[n++] = {cu, L"System\\State\\Phone", L"Missed Call Count", MissedCallsCallback};
    rows[n++] = {lm, L"System\\State\\Phone", L"Current Operator Name", OperatorNameCallback};
    rows[n++] = {lm, L"System\\State\\Phone", L"Status", PhoneStatusCallback};
    const wchar_t* kinds[3][2] = {{L"HomeScreen", L"System\\State\\Appointments\\HomeScreen"},
                                  {L"Event", L"System\\State\\Appointments\\Event"},
                                  {L"Next", L"System\\State\\Appointments\\Next"}};
    for (auto& kind : kinds) {
        // Each kind of appointment has a state value under the parent key and four details under
        // its own key, and a change in either place has to refresh the line.
        rows[n++] = {cu, L"System\\State\\Appointments", kind[0], AppointmentCallback};
        for (const wchar_t* value : appointmentValues) rows[n++] = {cu, kind[1], value, AppointmentCallback};
    }
    rows[n++] = {lm, L"\\SOFTWARE\\Qor\\Pelara2D\\Home", L"Status", WeatherFailedCallback};
    // The position in the table decides how a failure counts. The 33 rows above are required and
    // fail the whole initialization; a row below may fail and only its updates are lost.
    const int firstOptional = n;
    // The appointment shown may be the current one: what is read is watched too.
    rows[n++] = {cu, L"System\\State\\Appointments", L"Current", AppointmentCallback};
    for (const wchar_t* value : appointmentValues)
        rows[n++] = {cu, L"System\\State\\Appointments\\Current", value, AppointmentCallback};
    rows[n++] = {lm, L"\\Software\\Qor\\HZI", L"Type", HomeZoneCallback};
    rows[n++] = {lm, L"\\Software\\Qor\\HZI", L"Tag", HomeZoneCallback};
    rows[n++] = {cu, L"\\ControlPanel\\QorSTK", L"IdleModeText", IdleModeTextCallback};
    rows[n++] = {lm, L"\\Services\\UMA", L"Mobile Indicator", UMACallback};
    rows[n++] = {lm, L"\\Services\\UMA", L"WiFiProfile", UMACallback};
    for (int i = 0; i < n && i < kWatchCount; ++i) {
        // Callbacks can arrive as soon as a watch has started, before the first fill below. They
        // only read the current values again under the lock, so an early one does no harm.
        hr = watches_[i].Initialize(rows[i].root, rows[i].key, rows[i].value, rows[i].HomeWidgetCallback,
                                    this, 0);
        if (SUCCEEDED(hr)) hr = watches_[i].Start();
        if (FAILED(hr) && i < firstOptional) return hr;
    }
    // Read once here and not watched, so a changed value takes effect only when the widget is
    // initialized again.
    ReadDword(HKEY_LOCAL_MACHINE, kHomeKey, L"HideNetworkName", &hideNetworkName_);

    {
        // The watches already run at this point, so a value that changes during this fill still
        // triggers a callback. That callback waits for the lock and then reads the newer value.
        std::lock_guard<std::recursive_mutex> guard(stateLock_);
        SetOperatorName(true);
        UpdateClock();
        UpdateDate();
        UpdateAlarm();
        OnMissedCallsChanged();
        UpdateAppointment();
        UpdateIdleModeText();
        if (OperatorEdition == 11) UpdateMorvekFeed();
    }
    // Only edition 10 listens to the radio. A failure is traced and the tab carries on without the
    // broadcast text. The result routine is empty because only notifications are wanted, and they
    // get the widget as their parameter.
    if (OperatorEdition == 10 && FAILED(RIL_Initialize(
                                     1, [](DWORD, HRESULT, const void*, DWORD, DWORD_PTR) {}, RILResultProc,
                                     RIL_NCLASS_DEVSPECIFIC, DWORD_PTR(this), &rilHandle_)))
        DebugTrace(L"QorHome HomeWidget::RIL_Initialize() Failed");
    if (HWND window = HomeMainWindow()) SetTimer(window, kMinuteTimer, kMinuteMs, nullptr);
    wchar_t line[64];
    swprintf(line, 64, L"[AppLaunchTime]Pelara2D.exe:T2=%u;\r\n", GetTickCount());
    OutputDebugStringW(line);
    PowerMonitor().Init();
    return S_OK;
}

bool HomeWidget::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    // Properties are routed by id range before the widget looks at its own, and the part receives
    // the id unchanged. A range that belongs to a button of another edition is accepted and
    // dropped, so one property list can serve several editions.
    if ((id >= 0 && id <= 27) || (id >= 206 && id <= 229)) return clock_.SetProperty(id, value);
    if (id >= 36 && id <= 47) return calendarBtn_.SetProperty(id, value);
    if (id >= 48 && id <= 85) return analogClock_.SetProperty(id, value);
    if (id >= 86 && id <= 92) return alarmStatus_.SetProperty(id, value);
    if (id >= 230 && id <= 253) return dateBtn_.SetProperty(id, value);
    if (id >= 28 && id <= 35) return OperatorEdition == 4 ? kolvaMissedCallBtn_.SetProperty(id, value) : true;
    if (id >= 105 && id <= 205)
        return OperatorEdition == 4 || OperatorEdition == 6 ? launchBtn_.SetProperty(id, value) : true;
    // The order of these tests splits the high ids. In edition 4, id 310 is above 301 and so
    // reaches the feed button, while 290 goes to the missed call button; edition 11 sends both to
    // its own feed.
    if (id >= 254) {
        if (OperatorEdition == 11) return morvekFeedBtn_.SetProperty(id, value);
        if (OperatorEdition == 4 && id <= 301) return kolvaMissedCallBtn_.SetProperty(id, value);
        if (OperatorEdition == 4 && id <= 316) return kolvaFeedBtn_.SetProperty(id, value);
        return true;
    }
    switch (id) {
        case 100:
            InitImageByProperty(&backdropImage_, value);
            break;
        case 101:
            ParsePoint(value, &backdropPos_);
            break;
        case 102:
            ParsePoint(value, &secondPos_);
            break;
        case 104:
            ParseRect(value, &dateRect_);
            break;
    }
    return true;
}

void HomeWidget::ApplyDateTimeLayout() {
    wchar_t text[261] = {};
    // Overrides what Resize has just set, so it must run after the default rectangle and format. A
    // missing or empty value leaves that default in place.
    if (ReadString(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\Pelara2D\\Home\\DateTime", L"Rect", text, 260) &&
        text[0] != 0) {
        int v[4] = {};
        ParseIntList(v, 4, text, nullptr);
        dateText_.SetRect(v[0], v[1], v[2], v[3]);
    }
    DWORD align = 0;
    // The values 0, 1 and 2 equal DT_LEFT, DT_CENTER and DT_RIGHT, so the number can be joined to
    // the format directly. Anything larger is ignored.
    if (ReadDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\Pelara2D\\Home\\DateTime", L"Align", &align) &&
        align < 3)
        dateText_.SetFormat(align | DT_VCENTER);
}

void HomeWidget::ApplyPhoneStatusLayout() {
    wchar_t text[261] = {};
    // Works on the title as ApplyDateTimeLayout does on the date, and likewise has to follow the
    // title's default SetRect in Resize.
    if (ReadString(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\Pelara2D\\Home\\PhoneStatus", L"Rect", text, 260) &&
        text[0] != 0) {
        int v[4] = {};
        ParseIntList(v, 4, text, nullptr);
        title_.SetRect(v[0], v[1], v[2], v[3]);
    }
    DWORD align = 0;
    if (ReadDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor\\Pelara2D\\Home\\PhoneStatus", L"Align", &align) &&
        align < 3)
        title_.SetFormat(align | 0x8804);
}

void HomeWidget::Resize(const CPosRect*, const CPosRect* title) {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    // With no title rectangle given, an empty one is used for the pieces placed in the title area.
    CPosRect t = title != nullptr ? *title : CPosRect();
    bool landscape = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
    (void)landscape;
    CPosRect date = RectToPosRect(dateRect_);
    dateText_.SetRect(date.x, date.y, date.width, date.height);
    // The left part of the title can be taken by the home zone mark or the customer mark, and the
    // date is then aligned right. Without either of them it is aligned left.
    if (OperatorEdition == 3) {
        dateText_.SetFormat(DT_RIGHT | DT_VCENTER);
        ApplyDateTimeLayout();
        homeZoneMark_.Layout(t);
    } else if (customerMark_.IsVisible()) {
        dateText_.SetFormat(DT_RIGHT | DT_VCENTER);
        ApplyDateTimeLayout();
        customerMark_.Layout(t);
        wchar_t text[261] = {};
        if (ReadString(HKEY_LOCAL_MACHINE, kHomeKey, L"CustomerLogoRect", text, 260) && text[0] != 0) {
            int v[4] = {};
            // A second layout replaces the one just made from the title area, but only with four
            // whole numbers; a shorter list keeps the title area.
            if (ParseIntList(v, 4, text, nullptr) == 4)
                customerMark_.Layout(CPosRect(v[0], v[1], v[2], v[3]));
        }
    } else {
        dateText_.SetFormat(DT_LEFT | DT_VCENTER);
        ApplyDateTimeLayout();
    }
    title_.SetRect(t.x, t.y, t.width, t.height);
    // Comes after the title's SetRect, which would otherwise undo the registry's rectangle.
    ApplyPhoneStatusLayout();
    clock_.Layout();
    dateBtn_.Layout();
    alarmStatus_.Layout();
    calendarBtn_.Layout();
    idleText_.SetRect(t.x, t.y, t.width, t.height);
    // The broadcast takes the right half of the title: x 0 and width 240 give x 120 and width 120.
    broadcastText_.SetRect(t.x + t.width / 2, t.y, t.width / 2, t.height);
    // The weather button has no rectangle of its own and covers the clock's weather area, so the
    // clock is laid out before this is read.
    CPosRect weather = RectToPosRect(clock_.GetWeatherRect());
    weatherBtn_.SetRect(weather.x, weather.y, weather.width, weather.height);
    if (OperatorEdition == 11) morvekFeedBtn_.Layout();
    if (OperatorEdition == 4) {
        launchBtn_.Layout();
        kolvaMissedCallBtn_.Layout();
        kolvaFeedBtn_.Layout();
    }
    if (OperatorEdition == 6) launchBtn_.Layout();
    if (OperatorEdition == 7) umaText_.SetRect(t.x, t.y, t.width, t.height);
    backdropImage_.SetPosition(backdropPos_.x, backdropPos_.y);
}

// Later calls paint over earlier ones, so the order below is the stacking order, with the backdrop
// at the bottom.
void HomeWidget::Render(HDC dc, const CPosRect* area) {
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    // No area means a full repaint, expressed as a clip large enough to meet the pieces on the
    // screen.
    RECT clip = area != nullptr ? PosToRect(*area) : RECT{0, 0, 0x7FFF, 0x7FFF};
    RECT r;
    backdropImage_.GetRect(&r);
    if (RectsMeet(clip, r)) backdropImage_.Render(dc);
    clock_.RenderClipped(dc, &clip);
    dateBtn_.RenderClipped(dc, &clip);
    if (OperatorEdition == 7 && umaText_.IsVisible()) umaText_.RenderClipped(dc, &clip);
    // Outside edition 3 the customer mark takes the date's place when it is visible. Edition 3
    // draws the home zone mark here and leaves the date to a later step.
    if (OperatorEdition != 3) {
        if (customerMark_.IsVisible())
            customerMark_.Render(dc, &clip);
        else
            dateText_.RenderClipped(dc, &clip);
    } else if (homeZoneMark_.IsShown()) {
        homeZoneMark_.Draw(dc, &clip);
    }
    if (hideNetworkName_ == 0 && title_.IsVisible()) title_.RenderClipped(dc, &clip);
    alarmStatus_.Render(dc, &clip);
    // Draws the date in the cases where the block above did not: in edition 3, and when the
    // customer mark and the home zone mark are both there. The two conditions never hold together
    // with the earlier date drawing, so the date is painted at most once.
    if (OperatorEdition == 3 || (customerMark_.IsVisible() && homeZoneMark_.IsShown()))
        dateText_.RenderClipped(dc, &clip);
    if ((OperatorEdition == 2 || OperatorEdition == 8) && idleText_.IsVisible())
        idleText_.RenderClipped(dc, &clip);
    broadcastText_.RenderClipped(dc, &clip);
    if (OperatorEdition == 4) {
        launchBtn_.Draw(dc, &clip);
        kolvaMissedCallBtn_.Draw(dc, &clip);
    }
    calendarBtn_.RenderClipped(dc, &clip);
    // Edition 4 draws its own buttons and has no analog clock.
    if (OperatorEdition != 4) analogClock_.Render(dc, &clip);
    if (OperatorEdition == 11 && morvekFeedBtn_.IsEnabled()) morvekFeedBtn_.Draw(dc, &clip);
    if (OperatorEdition == 4 && kolvaFeedBtn_.IsEnabled()) kolvaFeedBtn_.Draw(dc, &clip);
    if (OperatorEdition == 6) launchBtn_.Draw(dc, &clip);
}

void HomeWidget::OnActivate() {
    Widget::OnActivate();
    if (FrameControl* frame = FrameControl::Current()) {
        if (TabControl* holder = frame->GetTabControl(GetTabIndex())) {
            // Sets where the up and down keys lead from the tab strip: up to the calendar button,
            // down to the clock. Edition 4 replaces the upper target with its feed, or with the
            // missed call button while the feed is disabled.
            holder->SetUpNeighbor(&calendarBtn_);
            holder->SetDownNeighbor(&clock_);
            if (OperatorEdition == 4)
                holder->SetUpNeighbor(kolvaFeedBtn_.IsEnabled() ? static_cast<Control*>(&kolvaFeedBtn_)
                                                                : &kolvaMissedCallBtn_);
            if (OperatorEdition == 11) {
                std::lock_guard<std::recursive_mutex> guard(stateLock_);
                // The missed calls may have changed while the tab was away, so the feed's state is
                // settled before the timer is started for it.
                UpdateMorvekFeed();
                if (morvekFeedBtn_.IsEnabled()) morvekFeedBtn_.StartEntryTimer();
            }
        }
    }
    if (OperatorEdition == 4 && kolvaFeedBtn_.IsEnabled()) kolvaFeedBtn_.StartTicker(false);
    if (menuBar_ != nullptr) ::ShowWindow(menuBar_, SW_SHOWNORMAL);
    std::lock_guard<std::recursive_mutex> guard(stateLock_);
    WeatherOnActivate();
}

void HomeWidget::OnDeactivate() {
    Widget::OnDeactivate();
    // The next tab's soft keys are its own: this bar must not take their keys.
    if (menuBar_ != nullptr) ::ShowWindow(menuBar_, SW_HIDE);
    // A hidden tab has no use for the entry timer or the ticker; OnActivate starts them again.
    if (OperatorEdition == 11 && morvekFeedBtn_.IsEnabled()) morvekFeedBtn_.StopEntryTimer();
    if (OperatorEdition == 4 && kolvaFeedBtn_.IsEnabled()) kolvaFeedBtn_.StopTicker();
}

bool HomeWidget::OnLButtonDown(int x, int y) {
    // The first button that accepts the press ends the search, so this order decides where areas
    // overlap. The clock, for example, is asked before the weather button that lies over its
    // weather area.
    if (dateBtn_.OnLButtonDown(x, y)) return true;
    if (clock_.OnLButtonDown(x, y)) return true;
    if (calendarBtn_.OnLButtonDown(x, y)) return true;
    if ((OperatorEdition == 4 || OperatorEdition == 6) && launchBtn_.OnLButtonDown(x, y)) return true;
    if (weatherBtn_.OnLButtonDown(x, y)) return true;
    if (OperatorEdition == 11 && morvekFeedBtn_.OnLButtonDown(x, y)) return true;
    if (OperatorEdition == 4) {
        if (kolvaMissedCallBtn_.OnLButtonDown(x, y)) return true;
        if (kolvaFeedBtn_.IsEnabled() && kolvaFeedBtn_.OnLButtonDown(x, y)) return true;
    }
    return false;
}

void HomeWidget::OnLButtonUp(int x, int y) {
    // The release goes to the buttons without checking which one took the press. The date and
    // calendar buttons return at once when they are not pressed.
    clock_.OnLButtonUp(x, y);
    calendarBtn_.OnLButtonUp(x, y);
    weatherBtn_.OnLButtonUp(x, y);
    dateBtn_.OnLButtonUp(x, y);
    if (OperatorEdition == 11) morvekFeedBtn_.OnLButtonUp(x, y);
    if (OperatorEdition == 4) {
        launchBtn_.OnLButtonUp(x, y);
        kolvaMissedCallBtn_.OnLButtonUp(x, y);
        if (kolvaFeedBtn_.IsEnabled()) kolvaFeedBtn_.OnLButtonUp(x, y);
    }
    if (OperatorEdition == 6) launchBtn_.OnLButtonUp(x, y);
}

void HomeWidget::OnKeyDown(int virtualKey, LPARAM keyData) {
    // Bit 30 is set when the key was already down, so the repeats of a held key are ignored and
    // one press moves one step.
    if (keyData & (1 << 30)) return;
    Control* focus = Control::GetFocusControl();
    if (virtualKey == VK_RETURN) {
        if (focus != nullptr) focus->OnNavigate(5);
    } else if (virtualKey == VK_UP || virtualKey == VK_DOWN) {
        // A focused control handles the move itself. Without one, down enters at the clock and up
        // at the calendar button, and edition 4 then moves the focus on to its feed or missed call
        // button.
        if (focus != nullptr)
            focus->OnNavigate(virtualKey == VK_UP ? 3 : 4);
        else if (virtualKey == VK_DOWN)
            clock_.SetFocus(true);
        else {
            calendarBtn_.SetFocus(true);
            if (OperatorEdition == 4) {
                if (kolvaFeedBtn_.IsEnabled())
                    kolvaFeedBtn_.SetFocus(true);
                else
                    kolvaMissedCallBtn_.SetFocus(true);
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Menu bar, soft keys and commands

bool HomeWidget::CreateMenuBar() {
    // The value picks the menu resource, 202 for 1 and 215 for anything else. SetSoftKeys reads it
    // again because the right key's button id, 204 or 216, depends on the bar chosen here.
    DWORD tab = 0;
    ReadDword(HKEY_LOCAL_MACHINE, kHomeKey, L"SK2TAB", &tab);
    SHMENUBARINFO info = {};
    info.cbSize = sizeof info;
    info.hwndParent = HomeMainWindow();
    info.dwFlags = 0x16;
    info.nToolBarId = tab == 1 ? 202 : 215;
    info.hInstRes = GetShellInstance();
    // Without a main window there is no parent for the bar, so none is made and menuBar_ keeps its
    // old value.
    if (info.hwndParent == nullptr || !SHCreateMenuBar(&info)) return false;
    menuBar_ = info.hwndMB;
    SetSoftKeys(menuBar_);
    return menuBar_ != nullptr;
}

void HomeWidget::SetSoftKeys(HWND menuBar) {
    if (menuBar_ == nullptr || !IsWindow(menuBar)) return;
    DWORD tab = 0;
    ReadDword(HKEY_LOCAL_MACHINE, kHomeKey, L"SK2TAB", &tab);
    auto key = [&](const wchar_t* caption, const wchar_t* command, const wchar_t* parameter, int button,
                   SoftKeyCommand* target) {
        wchar_t text[261] = {};
        // The caption decides: without one, the key keeps its built-in text and its configured
        // command is not even read.
        if (!ReadString(HKEY_LOCAL_MACHINE, kHomeKey, caption, text, 260) || text[0] == 0) return;
        TBBUTTONINFOW info = {};
        info.cbSize = sizeof info;
        // Only the text is replaced. The button keeps its id, so OnCommand still recognizes it.
        info.dwMask = TBIF_TEXT;
        info.pszText = text;
        SendMessageW(menuBar, TB_SETBUTTONINFO, WPARAM(button), LPARAM(&info));
        wchar_t value[261] = {};
        if (ReadString(HKEY_LOCAL_MACHINE, kHomeKey, command, value, 260)) target->command.Assign(value);
        value[0] = 0;
        if (ReadString(HKEY_LOCAL_MACHINE, kHomeKey, parameter, value, 260)) target->parameter.Assign(value);
    };
    key(L"SK1", L"SK1Cmd", L"SK1CmdParam", 203, &softKey1_);
    key(L"SK2", L"SK2Cmd", L"SK2CmdParam", tab == 1 ? 204 : 216, &softKey2_);
}

void HomeWidget::ShowMenuBar(int) {
    if (menuBar_ != nullptr) ::ShowWindow(menuBar_, SW_SHOWNORMAL);
    DebugTrace(L"QorHome HomeWidget::ShowMenuBar(%d)", int(menuBar_ != nullptr));
}

void HomeWidget::StartProgram(const wchar_t* path, const wchar_t* commandLine, DWORD flags) {
    PROCESS_INFORMATION process = {};
    if (CreateProcessW(path, const_cast<wchar_t*>(commandLine), nullptr, nullptr, FALSE, flags, nullptr,
                       nullptr, nullptr, &process)) {
        // The handles are closed at once because nobody waits for the program; it keeps running
        // without them.
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    } else {
        DebugTrace(L"QorHome HomeWidget cannot start %s", path);
    }
}

void HomeWidget::ShellExecuteSoftKey(const CStr& command, const CStr& parameter) {
    SHELLEXECUTEINFO info = {};
    info.cbSize = sizeof info;
    // Suppresses the system's error box when the command cannot be opened.
    info.fMask = SEE_MASK_FLAG_NO_UI;
    info.lpVerb = L"open";
    info.lpFile = command.GetBuffer();
    info.lpParameters = parameter.IsEmpty() ? nullptr : parameter.GetBuffer();
    info.nShow = SW_SHOWNORMAL;
    ShellExecuteEx(&info);
}

void HomeWidget::OnCommand(int id) {
    if (id < 203 || id > 219) return;
    // Ids 203 and 218 belong to the left key; the others in the range use the right key's
    // settings.
    bool left = id == 203 || id == 218;
    const SoftKeyCommand& key = left ? softKey1_ : softKey2_;
    if (!key.command.IsEmpty()) {
        // A configured command replaces the built-in action below completely. The right key's
        // command is started only if its file exists, and when it does not, nothing happens. The
        // left key's command is passed on unchecked.
        if (left || FileExists(key.command.GetBuffer())) ShellExecuteSoftKey(key.command, key.parameter);
        return;
    }
    switch (id) {
        case 203:
            StartProgram(L"\\Windows\\cprog.exe", nullptr, 0);
            break;
        case 204:
            if (HWND window = HomeMainWindow()) PostMessageW(window, WM_GOTO_LAUNCHER_TAB, 0, 0);
            break;
        case 216:
            StartProgram(L"\\Windows\\camera.exe", L"/i", 0);
            break;
        case 218: {
            SHELLEXECUTEINFO info = {};
            info.cbSize = sizeof info;
            info.lpFile = L":MSCONTACTS";
            info.nShow = SW_SHOW;
            ShellExecuteEx(&info);
            break;
        }
        case 219: {
            // A new text message: no recipient yet, on the "SMS" account.
            MAILCOMPOSEFIELDS fields = {};
            fields.cbSize = sizeof fields;
            fields.dwFlags = MCF_ACCOUNT_IS_NAME;
            fields.pszTo = L"";
            fields.pszAccount = L"SMS";
            if (FAILED(MailComposeMessage(&fields))) DebugTrace(L"SmsMailComposeMessage failed");
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Messages and timers

LRESULT HomeWidget::OnWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam, bool* handled) {
    // A message counts as not handled unless a branch says otherwise, so the caller can still
    // process it.
    if (handled != nullptr) *handled = false;
    switch (message) {
        case WM_HOME_WEATHER_QUERY:
            clock_.GetCurrentWeather().Refresh(0);
            break;
        case WM_WEATHER_ANIMATION:
            // Only remembers that an animation is due; the next activation uses the flag and
            // clears it.
            if (IsActive()) m_bUnlockWeatherAnimation = 1;
            break;
        case WM_CLOCK_REDRAW:
            OnClockRedraw(int(wParam), int(lParam));
            break;
        case WM_HOME_IDLE_TEXT_BOX: {
            wchar_t text[261] = {};
            if (ReadString(HKEY_CURRENT_USER, L"\\ControlPanel\\QorSTK", L"IdleModeText", text, 260) &&
                text[0])
                MessageBoxW(window, text, L"Anmeldung", MB_ICONINFORMATION);
            if (handled != nullptr) *handled = true;
            break;
        }
        case WM_ACTIVATE: {
            std::lock_guard<std::recursive_mutex> guard(stateLock_);
            // The low word is 0 when the window is deactivated. The tick is kept so that the next
            // activation can tell how long the window was away.
            if (LOWORD(wParam) == 0) clock_.SetLastDeactivation(GetTickCount());
            if (OperatorEdition == 4) {
                if (LOWORD(wParam) == 1) {
                    bool feed = kolvaFeedBtn_.IsEnabled();
                    // The chain of neighbours is rebuilt at each activation because the feed may
                    // have been switched on or off since, and a disabled feed must not be
                    // reachable by key.
                    kolvaMissedCallBtn_.SetNeighbors(nullptr, &launchBtn_, nullptr,
                                                     feed ? &kolvaFeedBtn_ : nullptr);
                    if (feed)
                        kolvaFeedBtn_.SetNeighbors(nullptr, &kolvaMissedCallBtn_, nullptr, nullptr);
                    else
                        kolvaFeedBtn_.SetNeighbors(nullptr, nullptr, nullptr, nullptr);
                    if (g_kolvaFirstActivation) {
                        kolvaFeedBtn_.Refresh(1, IsActive());
                        g_kolvaFirstActivation = false;
                    } else if (window != nullptr) {
                        // Setting the timer anew makes quick changes of activation end in a single
                        // refresh, 150 ms after the last one.
                        KillTimer(window, kKolvaRefreshTimer);
                        SetTimer(window, kKolvaRefreshTimer, 150, nullptr);
                    }
                } else if (LOWORD(wParam) == 0) {
                    kolvaFeedBtn_.Refresh(0, IsActive());
                }
            } else if (wParam == 0) {
                if (IsActive()) {
                    // The focused control is invalidated before it loses the focus, so its
                    // highlight is gone from the next repaint.
                    if (Control* focus = Control::GetFocusControl()) {
                        focus->Invalidate();
                        focus->KillFocus(false);
                    }
                }
            } else if (wParam == 6) {
                if (IsActive()) {
                    RefreshDateTime(false);
                    if (OperatorEdition == 11) morvekFeedBtn_.StopEntryTimer();
                }
            } else if (OperatorEdition == 11 && IsActive()) {
                morvekFeedBtn_.StartEntryTimer();
            }
            if (LOWORD(wParam) == 1 && IsActive()) {
                WeatherOnActivate();
                // After a deactivation at tick 10000, activation at 17000 is 7000 later and asks
                // for the full redraw, while at 15000 only an update check is made. The unsigned
                // difference stays right when the tick count wraps.
                if (GetTickCount() - clock_.GetLastDeactivation() > 6000 || m_bUnlockWeatherAnimation) {
                    if (window != nullptr) PostMessageW(window, WM_CLOCK_REDRAW, 0, 0);
                } else {
                    clock_.CheckUpdateNow();
                }
                // The flag is good for one activation only.
                m_bUnlockWeatherAnimation = 0;
            }
            break;
        }
        case WM_TIMER:
            if (OperatorEdition == 11 && wParam == kMorvekEntryTimer) {
                std::lock_guard<std::recursive_mutex> guard(stateLock_);
                // The entry moves on only while it can be seen: a missed call hides the feed, so
                // the tick is then left unhandled.
                if (IsActive() && morvekFeedBtn_.IsEnabled() && GetMissedCallCount() == 0) {
                    OnMorvekFeedTimer();
                    if (handled != nullptr) *handled = true;
                }
            } else if (OperatorEdition == 4 && wParam == kKolvaTickerTimer) {
                std::lock_guard<std::recursive_mutex> guard(stateLock_);
                if (kolvaFeedBtn_.IsEnabled()) kolvaFeedBtn_.TickerStep(wParam);
                if (handled != nullptr) *handled = true;
            } else if (OperatorEdition == 4 && wParam == kKolvaRefreshTimer) {
                // Windows timers repeat, so this one is stopped on its first tick to act as a
                // single delay.
                if (window != nullptr) KillTimer(window, kKolvaRefreshTimer);
                std::lock_guard<std::recursive_mutex> guard(stateLock_);
                // The window may have lost the foreground during the delay, and the refresh is
                // then skipped.
                if (GetForegroundWindow() == window) kolvaFeedBtn_.Refresh(1, IsActive());
                if (handled != nullptr) *handled = true;
            } else if (wParam == kMinuteTimer) {
                std::lock_guard<std::recursive_mutex> guard(stateLock_);
                RefreshDateTime(false);
                if (handled != nullptr) *handled = true;
            } else if (wParam == WM_TIMER_WEATHERUNAVAILABLE) {
                // Ends the repeating timer and clears its running flag. While that flag is set,
                // WeatherOnActivate leaves the weather cache alone.
                weatherBtnTimer_.Stop();
                std::lock_guard<std::recursive_mutex> guard(stateLock_);
                clock_.CheckCacheWeather();
            }
            break;
    }
    return 0;
}

void HomeWidget::OnClockRedraw(int kind, int done) {
    if (kind < 0 || kind > 2) return;
    // Lets one of three clock animations run at a time. A request marks its kind and returns if
    // another is still marked; a finished one clears its mark and wakes the lowest kind still
    // waiting. If 2 is requested while 1 runs, its event is set only when 1 reports that it is
    // done.
    if (done == 0) {
        // A kind that is already waiting or running is not started a second time.
        if (clockAnimationRequest_[kind]) return;
        clockAnimationRequest_[kind] = 1;
        for (int other = 0; other < 3; ++other)
            if (other != kind && clockAnimationRequest_[other]) return;
    } else {
        clockAnimationRequest_[kind] = 0;
        // The end of kind 1 also settles a pending request of kind 0, so that one is not run
        // afterwards.
        if (kind == 1) clockAnimationRequest_[0] = 0;
    }
    // Kind 0 runs only on the visible tab. Its mark has to go, because a mark left standing would
    // hold back the other two.
    if (clockAnimationRequest_[0] && !IsActive()) clockAnimationRequest_[0] = 0;
    HANDLE event = nullptr;
    if (clockAnimationRequest_[0])
        event = clock_.GetEvent(0);
    else if (clockAnimationRequest_[1])
        event = clock_.GetEvent(1);
    else if (clockAnimationRequest_[2])
        event = clock_.GetEvent(2);
    if (event != nullptr) SetEvent(event);
}

// ---------------------------------------------------------------------------------------------
// Button actions

void HomeWidget::OnClockAction(void*) {
    // Shared by the clock and the date button, which both pass this routine in Initialize.
    StartProgram(L"ctlpnl.exe", L"cplmain.cpl,16,2", 16);
}

void HomeWidget::OnWeatherAction(void* widget) {
    auto* home = static_cast<HomeWidget*>(widget);
    // While a download is running the press has no effect.
    if (home != nullptr && home->clock_.IsDownloading()) return;
    StartProgram(L"QorSoundSettings.exe", L"-currentweather", 0);
}

void HomeWidget::OnCalendarButton(void*) {
    StartProgram(L"calendar.exe", nullptr, 0);
}

void HomeWidget::OnPortalAction(void*) {
    wchar_t host[261] = {}, page[261] = {};
    // A missing and an empty setting are treated alike, and both give the default.
    if (!ReadString(HKEY_LOCAL_MACHINE, kHomeKey, L"PortalHost", host, 260) || host[0] == 0)
        wcscpy(host, kDefaultKolvaPortal);
    if (!ReadString(HKEY_LOCAL_MACHINE, kHomeKey, L"PortalHomePage", page, 260) || page[0] == 0)
        wcscpy(page, kDefaultHomePage);
    auto address = [&](bool wap) {
        // Edition 4 builds its address from the host and matches the scheme to the browser, while
        // edition 6 uses its page as it stands. Any other edition gives an empty string, and the
        // browser then starts without an address.
        if (OperatorEdition == 4)
            return std::wstring(wap ? L"wap://" : L"http://") + host + L"/?cp22=v22Wendrel";
        if (OperatorEdition == 6) return std::wstring(page);
        return std::wstring();
    };
    WIN32_FIND_DATAW found;
    for (bool wap : {false, true}) {
        const wchar_t* browser = wap ? L"\\Windows\\iexplore.exe" : L"\\windows\\OperaL.exe";
        // The search serves as an existence test. The first browser found is started and the loop
        // ends; if neither file is there, nothing is opened.
        HANDLE search = FindFirstFileW(browser, &found);
        if (search == INVALID_HANDLE_VALUE) continue;
        FindClose(search);
        std::wstring line = address(wap);
        StartProgram(browser, line.empty() ? nullptr : line.c_str(), 0);
        return;
    }
}

void HomeWidget::OnKolvaMissedCallAction(void*) {
    HMODULE phone = LoadLibraryW(L"phone.dll");
    using ShowCallLog = HRESULT (*)(int);
    // The routine is looked up by ordinal 7, and a missing library or export makes the button do
    // nothing.
    auto show = phone != nullptr ? reinterpret_cast<ShowCallLog>(GetProcAddressW(phone, MAKEINTRESOURCE(7)))
                                 : nullptr;
    if (show != nullptr) show(GetMissedCallCount() != 0 ? 1 : 0);
    // Released only after the call, since the routine's code lives in the library.
    if (phone != nullptr) FreeLibrary(phone);
}

void HomeWidget::OnKolvaFeedAction(void* widget) {
    if (auto* home = static_cast<HomeWidget*>(widget)) home->kolvaFeedBtn_.OpenDetail();
}

void HomeWidget::OnMorvekFeedAction(void* widget) {
    if (auto* home = static_cast<HomeWidget*>(widget)) home->morvekFeedBtn_.OpenDetail();
}

// ---------------------------------------------------------------------------------------------
// Change routines: on the notification thread, under the state lock.

template <class Fn>
void HomeWidget::AtLowPriorityWhenHidden(Fn fn) {
    HANDLE thread = GetCurrentThread();
    int before = GetThreadPriority(thread);
    // The decision is kept in a variable because the tab may be shown or hidden while fn runs. The
    // priority is restored exactly when it was lowered.
    bool lowered = !IsActive();
    if (lowered) SetThreadPriority(thread, THREAD_PRIORITY_BELOW_NORMAL);
    fn();
    if (lowered) SetThreadPriority(thread, before);
}

// Builds a static callback around one statement. The context is the widget given to the watch, and
// the lock is held for the whole body, so the Update methods called from it need not take it.
#define HOME_CALLBACK(name, body)                                      \
    void HomeWidget::name(void* context, DWORD) {                      \
        auto* self = static_cast<HomeWidget*>(context);                \
        if (self == nullptr) return;                                   \
        std::lock_guard<std::recursive_mutex> guard(self->stateLock_); \
        body;                                                          \
    }

// A change of the clock or of the time format must show at once, so the refresh is forced past the
// one-minute limit. The appointment follows because its text contains times.
HOME_CALLBACK(TimeChangedCallback, self->AtLowPriorityWhenHidden([&] {
    self->RefreshDateTime(true);
    self->UpdateAppointment();
}))
HOME_CALLBACK(DateChangedCallback, self->AtLowPriorityWhenHidden([&] { self->RefreshDateTime(true); }))
HOME_CALLBACK(ClockSettingsCallback, self->AtLowPriorityWhenHidden([&] {
    self->RefreshDateTime(true);
    self->UpdateAppointment();
}))
HOME_CALLBACK(AlarmCallback, self->UpdateAlarm())
HOME_CALLBACK(MissedCallsCallback, self->OnMissedCallsChanged())
HOME_CALLBACK(OperatorNameCallback, self->UpdateOperatorName())
HOME_CALLBACK(PhoneStatusCallback, self->UpdatePhoneStatus())
// These values come in groups: a short pause, before the lock, lets the rest of a change arrive.
#define HOME_CALLBACK_AFTER_PAUSE(name, body)                          \
    void HomeWidget::name(void* context, DWORD) {                      \
        auto* self = static_cast<HomeWidget*>(context);                \
        if (self == nullptr) return;                                   \
        Sleep(100);                                                    \
        std::lock_guard<std::recursive_mutex> guard(self->stateLock_); \
        body;                                                          \
    }

HOME_CALLBACK_AFTER_PAUSE(AppointmentCallback, self->UpdateAppointment())
HOME_CALLBACK_AFTER_PAUSE(HomeZoneCallback, self->UpdateHomeZone())
HOME_CALLBACK(IdleModeTextCallback, self->UpdateIdleModeText())
HOME_CALLBACK_AFTER_PAUSE(UMACallback, self->UpdateUMAText())

void HomeWidget::WeatherFailedCallback(void* context, DWORD) {
    auto* self = static_cast<HomeWidget*>(context);
    if (self == nullptr) return;
    DWORD status = 0;
    if (!ReadDword(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Home", L"Status", &status)) return;
    std::lock_guard<std::recursive_mutex> guard(self->stateLock_);
    // Status 3 and 4 end the download as failed and show the failure text, while 2 ends it with
    // new data that the clock reads in. Other values are only traced and leave the download flag
    // as it is.
    if (status == 3 || status == 4) {
        self->clock_.SetDownloading(false);
        self->UpdateWeatherFailed();
    } else if (status == 2) {
        self->clock_.SetDownloading(false);
        self->clock_.SetIconInFrames(false);
        self->clock_.UpdateWeatherInfo();
        self->clock_.SetWeatherChanged(true);
    } else {
        DebugTrace(L"QorHome HomeWidget weather status %d", status);
    }
}

void HomeWidget::OnMissedCallsChanged() {
    DWORD count = GetMissedCallCount();
    if (OperatorEdition == 4) {
        kolvaMissedCallBtn_.SetCount(count);
        if (IsActive()) kolvaMissedCallBtn_.Invalidate();
    }
    if (OperatorEdition == 11) UpdateMorvekFeed();
}

void HomeWidget::UpdateMorvekFeed() {
    // Missed calls take precedence: the feed is enabled only at a count of zero and is otherwise
    // switched off with its contents hidden.
    if (GetMissedCallCount() == 0) {
        morvekFeedBtn_.Enable(true);
        morvekFeedBtn_.SetEntryMode(morvekFeedBtn_.HasEntry());
    } else {
        morvekFeedBtn_.Enable(false);
        morvekFeedBtn_.HideAll();
    }
    morvekFeedBtn_.Layout();
    if (IsActive()) morvekFeedBtn_.Invalidate();
}

void HomeWidget::OnMorvekFeedTimer() {
    // The next entry is fetched first so that UpdateMorvekFeed, which asks HasEntry, chooses the
    // mode for the new one.
    morvekFeedBtn_.FetchNextEntry();
    UpdateMorvekFeed();
    if (IsActive()) morvekFeedBtn_.Invalidate();
}

DWORD HomeWidget::GetMissedCallCount() {
    // A missing value counts as no missed calls.
    DWORD count = 0;
    ReadDword(HKEY_CURRENT_USER, L"System\\State\\Phone", L"Missed Call Count", &count);
    return count;
}

// ---------------------------------------------------------------------------------------------
// Status lines

void HomeWidget::RefreshDateTime(bool forced) {
    DWORD now = GetTickCount();
    // Unforced calls come from a timer and from activation, and are dropped within a minute of the
    // last refresh. The unsigned difference survives the wrap of the tick count: from 0xFFFFFFF0
    // to 0x10 is 32 ms.
    if (!forced && now - g_lastRefreshTicks < kMinuteMs && g_lastRefreshTicks != 0) return;
    SYSTEMTIME time;
    GetLocalTime(&time);
    // Even after that time an unforced call does nothing while the displayed minute is the same.
    if (!forced && time.wYear == lastRefresh_.wYear && time.wMonth == lastRefresh_.wMonth &&
        time.wDay == lastRefresh_.wDay && time.wHour == lastRefresh_.wHour &&
        time.wMinute == lastRefresh_.wMinute)
        return;
    lastRefresh_ = time;
    UpdateClock();
    UpdateDate();
    // The alarm belongs here too, because the passing of time alone can make another alarm the
    // next one or bring one within a day.
    UpdateAlarm();
    g_lastRefreshTicks = now;
}

void HomeWidget::UpdateClock() {
    clock_.RequestTimeUpdate(IsActive(), true);
    analogClock_.SetTime();
    // A hidden tab updates its values but asks for no repaint, since the widget area then shows
    // another tab.
    if (IsActive()) {
        clock_.Invalidate();
        analogClock_.Invalidate();
    }
}

void HomeWidget::UpdateDate() {
    DWORD style = 0;
    ReadDword(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Pelara2D\\Home", L"CustomerTimeFormat", &style);
    LCID locale = LOCALE_USER_DEFAULT;
    DWORD flags = 0;
    const wchar_t* picture = nullptr;
    // Style 1, or no style on a US English system (language 1033), uses the fixed picture, which
    // writes day 5 as 05. Style 3 gives the long date and anything else the user's short date.
    if (style == 1 || (style == 0 && GetUserDefaultUILanguage() == 1033)) {
        picture = L"MMM dd, yyyy";
        locale = 0;
    } else if (style == 3) {
        flags = DATE_LONGDATE;
        locale = 0;
    } else {
        flags = DATE_SHORTDATE;
    }
    // With no buffer the call returns the length needed, including the terminator. No time is
    // passed, so the current local date is formatted.
    int length = GetDateFormatW(locale, flags, nullptr, picture, nullptr, 0);
    if (length <= 0) {
        DebugTrace(L"QorHome HomeWidget::UpdateDate() GetDateFormat (nLength <= 0) End");
        return;
    }
    wchar_t fixed[261];
    // The stack buffer serves up to 260 characters and the heap is used only beyond that, so the
    // last line frees the buffer only when it is not the fixed one.
    wchar_t* buffer = length <= 260 ? fixed : new (std::nothrow) wchar_t[length + 1];
    if (buffer == nullptr) return;
    if (GetDateFormatW(locale, flags, nullptr, picture, buffer, length <= 260 ? 261 : length + 1) > 0) {
        dateText_.SetText(buffer);
        if (IsActive()) dateText_.Invalidate();
    } else {
        DebugTrace(L"QorHome HomeWidget::UpdateDate() GetDateFormat (nLength <= 0) End");
    }
    if (buffer != fixed) delete[] buffer;
}

bool HomeWidget::ReadAlarm(HKEY root, const wchar_t* key, DWORD triple[3]) {
    CRegHelper reg;
    // The result is all or nothing. The first number is zeroed at once, the values are gathered
    // separately, and they are copied out only when all three were read.
    triple[0] = 0;
    if (!reg.Open(root, key)) return false;
    const wchar_t* names[3] = {L"AlarmFlags", L"AlarmDays", L"AlarmTime"};
    DWORD read[3] = {};
    for (int i = 0; i < 3; ++i) {
        DWORD type = 0, size = sizeof(DWORD);
        // Zeroed first so that a binary value shorter than four bytes still gives a defined
        // number, with the missing bytes as 0.
        DWORD value = 0;
        if (RegQueryValueExW(reg.GetKey(), names[i], nullptr, &type, reinterpret_cast<BYTE*>(&value),
                             &size) != ERROR_SUCCESS ||
            type != REG_BINARY || size == 0)
            return false;
        read[i] = value;
        // Flags of 0 mean that the alarm is not set, so the other two values are not read.
        if (i == 0 && value == 0) return false;
    }
    for (int i = 0; i < 3; ++i) triple[i] = read[i];
    return true;
}

bool HomeWidget::GetNextAlarmText(wchar_t* buffer, int size, int* hour, int* minute) {
    if (buffer == nullptr || size <= 0) return false;
    SYSTEMTIME now;
    GetLocalTime(&now);
    int nowMinutes = now.wHour * 60 + now.wMinute;
    int today = now.wDayOfWeek;
    // Indexed by the system's day of the week, where Sunday is 0. The stored bits begin with
    // Monday, which puts Sunday's at 0x40.
    static const DWORD kDayBits[7] = {0x40, 0x1, 0x2, 0x4, 0x8, 0x10, 0x20};
    // One more than the 10080 minutes of a week, which is the longest distance possible below, so
    // the first alarm found is always taken.
    int best = 10081;
    int chosen = -1;
    const wchar_t* keys[3] = {L"SOFTWARE\\Microsoft\\Clock\\0", L"SOFTWARE\\Microsoft\\Clock\\1",
                              L"SOFTWARE\\Microsoft\\Clock\\2"};
    for (int a = 0; a < 3; ++a) {
        DWORD triple[3] = {};
        if (!ReadAlarm(HKEY_LOCAL_MACHINE, keys[a], triple) || triple[0] == 0 || triple[1] == 0) continue;
        int alarmMinutes = int(triple[2]);
        for (int k = 0; k < 7; ++k) {
            int day = (today + k) % 7;
            if (!(triple[1] & kDayBits[day])) continue;
            int distance;
            bool ends = true;
            if (k != 0) {
                // Adds the full days between, the rest of today and the minutes into the alarm's
                // day. At 22:00 (1320) an alarm at 7:00 (420) tomorrow gives 0 + 120 + 420 = 540
                // minutes.
                distance = (k - 1) * 1440 + (1440 - nowMinutes) + alarmMinutes;
            } else if (alarmMinutes > nowMinutes) {
                distance = alarmMinutes - nowMinutes;
            } else {
                // Today's time has passed or is right now, so it counts for the same day next
                // week: at 8:00 an alarm at 7:00 gives 420 - 480 + 10080 = 10020. The search goes
                // on, because another marked day may be nearer.
                distance = alarmMinutes - nowMinutes + 10080;
                ends = false;
            }
            if (distance < best) {
                best = distance;
                chosen = alarmMinutes;
            }
            // Days are tried in rising order, so once one lies ahead the later ones can only be
            // further away.
            if (ends) break;
        }
    }
    // Only an alarm less than 24 hours away is reported. On this path hour and minute are not
    // written, so the caller's -1 stays.
    if (chosen < 0 || best >= 1440) return false;
    *hour = chosen / 60;
    *minute = chosen % 60;
    wchar_t itime[4] = {};
    GetLocaleInfoW(LOCALE_USER_DEFAULT, LOCALE_ITIME, itime, 4);
    wchar_t stfmt[80] = {};
    ReadString(HKEY_LOCAL_MACHINE, L"nls\\overrides", L"STFmt", stfmt, 79);
    bool twoDigits = wcsstr(stfmt, L"HH") != nullptr || wcsstr(stfmt, L"hh") != nullptr;
    // The locale decides between the 12-hour and 24-hour clock, and the override format only
    // whether the hour has two digits. At 7:05 on a 12-hour clock this gives 07:05 with a doubled
    // h and 7:05 without, followed by the AM or PM mark.
    const wchar_t* picture =
        itime[0] == L'0' ? (twoDigits ? L"hh':'mm tt" : L"h':'mm tt") : (twoDigits ? L"HH':'mm" : L"H':'mm");
    SYSTEMTIME alarm = now;
    alarm.wHour = WORD(*hour);
    alarm.wMinute = WORD(*minute);
    alarm.wSecond = 0;
    GetTimeFormatW(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &alarm, picture, buffer, size);
    return true;
}

void HomeWidget::UpdateAlarm() {
    int hour = -1, minute = -1;
    wchar_t text[260] = {};
    // One search feeds the clock's icon, the alarm line and the analog clock, so the three cannot
    // disagree. An hour and minute of -1 tell the analog clock that there is no alarm.
    bool found = GetNextAlarmText(text, 260, &hour, &minute);
    clock_.SetAlarmIconIndex(found ? 1 : 0);
    alarmStatus_.SetAlarm(found, text);
    analogClock_.SetAlarm(found ? hour : -1, found ? minute : -1);
    if (IsActive()) {
        clock_.Invalidate();
        alarmStatus_.Invalidate();
        analogClock_.Invalidate();
    }
}

void HomeWidget::GetOperatorName(CStr& out, bool fallback) {
    wchar_t name[261] = {};
    if (ReadString(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", L"Current Operator Name", name, 260))
        out.Assign(name);
    // The network's name comes first, then the line for the phone's state, then the fixed string
    // if the caller allows it. A state that hides its line, or has none, falls through to that
    // last step.
    if (out.IsEmpty()) {
        bool hide = false;
        const wchar_t* line = phoneStatus_.GetShowName(&hide);
        if (!hide && line != nullptr) {
            out.Assign(line);
            return;
        }
    }
    if (out.IsEmpty() && fallback) {
        wchar_t text[261] = {};
        if (LoadStringW(GetShellInstance(), kStringOperatorFallback, text, 260) > 0) out.Assign(text);
    }
}

void HomeWidget::SetOperatorName(bool fallback) {
    CStr name(L"");
    GetOperatorName(name, fallback);
    // An empty result keeps the title as it is. UpdatePhoneStatus passes false and relies on this:
    // without a name or state line the old title stays and the fallback string is not shown.
    if (!name.IsEmpty()) SetTitle(name);
}

void HomeWidget::UpdateOperatorName() {
    SetOperatorName(true);
    title_.Invalidate();
    if (OperatorEdition == 8) {
        // The operator name is stored first, and UpdateIdleModeText then replaces it if an idle
        // text exists.
        idleText_.SetText(title_.GetText().GetBuffer());
        idleText_.Invalidate();
        UpdateIdleModeText();
    }
}

void HomeWidget::UpdatePhoneStatus() {
    SetOperatorName(false);
    title_.Invalidate();
    UpdateIdleModeText();
}

void HomeWidget::UpdateIdleModeText() {
    wchar_t text[261] = {};
    if (!ReadString(HKEY_CURRENT_USER, L"\\ControlPanel\\QorSTK", L"IdleModeText", text, 260) ||
        text[0] == 0) {
        // Without an idle text the title has to come back, since edition 8 hides it while one is
        // shown.
        idleText_.SetVisible(false);
        idleText_.Invalidate();
        title_.SetVisible(true);
        title_.Invalidate();
        return;
    }
    if (OperatorEdition == 3) {
        // A modal box here would hold every notification of the process: the main window shows it.
        if (HWND window = HomeMainWindow()) PostMessageW(window, WM_HOME_IDLE_TEXT_BOX, 0, 0);
    } else if (OperatorEdition == 2 || OperatorEdition == 8) {
        idleText_.SetText(text);
        idleText_.SetVisible(true);
        idleText_.Invalidate();
        // Resize gives both lines the same rectangle, and in edition 8 the idle text replaces the
        // title there. Edition 2 leaves the title visible.
        if (OperatorEdition == 8) {
            title_.SetVisible(false);
            title_.Invalidate();
        }
    }
}

void HomeWidget::UpdateUMAText() {
    DWORD indicator = 0;
    // A missing indicator leaves the text as it was.
    if (!ReadDword(HKEY_LOCAL_MACHINE, L"\\Services\\UMA", L"Mobile Indicator", &indicator)) return;
    // Values 2 and 3 show the profile's name, but only if there is one; with an empty name nothing
    // changes. Any other value hides the text and makes the title visible again.
    if (indicator == 2 || indicator == 3) {
        wchar_t profile[261] = {};
        if (ReadString(HKEY_LOCAL_MACHINE, L"\\Services\\UMA", L"WiFiProfile", profile, 260) &&
            profile[0] != 0) {
            umaText_.SetText(profile);
            umaText_.SetVisible(true);
        }
    } else {
        umaText_.SetVisible(false);
        title_.SetVisible(true);
    }
    if (IsActive()) InvalidateHomeArea();
}

void HomeWidget::RILResultProc(DWORD code, const void* data, DWORD size, DWORD_PTR widget) {
    auto* self = reinterpret_cast<HomeWidget*>(widget);
    if (code == RIL_NOTIFY_CELLBROADCAST && data != nullptr && self != nullptr) {
        // A copy of our own, at most what the radio's buffer holds; the radio's is never written.
        constexpr size_t kMaxChars = 512;
        wchar_t text[kMaxChars + 1] = {};
        // The size is in bytes, so it is divided by the character size before the limit applies:
        // with two-byte characters, 1100 bytes are 550 characters and are cut to 512.
        size_t count = std::min<size_t>(size / sizeof(wchar_t), kMaxChars);
        const auto* chars = static_cast<const wchar_t*>(data);
        size_t length = 0;
        while (length < count && chars[length] != 0) ++length;
        wmemcpy(text, chars, length);
        text[length] = 0;
        // Trailing blanks go; a text of blanks only stays as it is.
        size_t end = length;
        while (end > 0 && text[end - 1] == L' ') --end;
        if (end > 0) text[end] = 0;
        // The text is prepared on the stack before the lock is taken, so the lock covers only the
        // change of the shared member.
        std::lock_guard<std::recursive_mutex> guard(self->stateLock_);
        self->broadcastText_.SetText(text);
        self->broadcastText_.Invalidate();
    }
    DebugTrace(L"QorHome HomeWidget::RILResultProc(%x)", unsigned(code));
}

void HomeWidget::UpdateHomeZone() {
    CPosRect title;
    // Without a frame the rectangle stays empty. The mark is loaded before it is laid out, so the
    // layout works on the new content.
    if (FrameControl* frame = FrameControl::Current()) frame->GetTitleRect(&title);
    homeZoneMark_.SetHomeZone();
    homeZoneMark_.Layout(title);
    InvalidateHomeArea();
}

bool HomeWidget::ReadAppointment(int kind, FILETIME* start, AppointmentRecord* record) {
    static const wchar_t* kNames[3] = {L"Current", L"Next", L"Event"};
    static const wchar_t* kKeys[3] = {L"System\\State\\Appointments\\Current",
                                      L"System\\State\\Appointments\\Next",
                                      L"System\\State\\Appointments\\Event"};
    if (kind < 0 || kind > 2) return false;
    DWORD state = 0;
    // The state value tells whether an appointment of this kind exists; without it nothing else is
    // read.
    if (!ReadDword(HKEY_CURRENT_USER, L"System\\State\\Appointments", kNames[kind], &state)) return false;
    AppointmentRecord read = {};
    read.state = state;
    // A missing subject or location is no failure and stays an empty text. The limit of 255 leaves
    // room for the terminator in the 256-character fields.
    ReadString(HKEY_CURRENT_USER, kKeys[kind], L"Subject", read.subject, 255);
    ReadString(HKEY_CURRENT_USER, kKeys[kind], L"Location", read.location, 255);
    CRegHelper reg;
    if (!reg.OpenCurrentUser(kKeys[kind])) return false;
    FILETIME times[2] = {};
    const wchar_t* names[2] = {L"Start Time", L"End Time"};
    for (int i = 0; i < 2; ++i) {
        BYTE* data = nullptr;
        // The call hands over a buffer that is deleted here after copying. If either time is
        // missing the whole appointment fails, and the caller's start and record have not been
        // touched.
        if (!reg.QueryBinary(names[i], &data)) return false;
        memcpy(&times[i], data, sizeof(FILETIME));
        delete[] data;
        FILETIME local;
        // The record gets local times for display, while start returns the stored time
        // unconverted. Comparisons between appointments therefore use the stored values.
        FileTimeToLocalFileTime(&times[i], &local);
        FileTimeToSystemTime(&local, i == 0 ? &read.start : &read.end);
    }
    // The third kind is treated as lasting to the end of its day. If it also starts at local
    // midnight, SetAppointment shows it with the all-day string instead of two times.
    if (kind == 2) {
        read.end.wHour = 23;
        read.end.wMinute = 59;
    }
    *start = times[0];
    *record = read;
    return true;
}

void HomeWidget::UpdateAppointment() {
    FILETIME start[3];
    AppointmentRecord records[3];
    bool present[3];
    // The entries of start and records are filled only where present is true, so the comparisons
    // below are made only between appointments that were found.
    for (int k = 0; k < 3; ++k) present[k] = ReadAppointment(k, &start[k], &records[k]);
    calendarBtn_.SetVisible(true);
    calendarBtn_.Enable(true);
    auto earlier = [&](int a, int b) { return CompareFileTime(&start[a], &start[b]) < 0; };
    const bool c = present[0], n = present[1], e = present[2];
    int shown = -1;
    // With all three, the next one is left out: the event is shown if it starts before the current
    // one, otherwise the current one. An event at 0:00 thus wins over a current appointment at
    // 9:00.
    if (c && n && e)
        shown = earlier(2, 0) ? 2 : 0;
    else if (n && e)
        shown = earlier(1, 2) ? 1 : 2;
    else if (c && n)
        shown = 0;
    else if (c && e)
        shown = earlier(0, 2) ? 0 : 2;
    else if (c)
        shown = 0;
    else if (n)
        shown = 1;
    else if (e)
        shown = 2;
    // With nothing found the button goes back to its empty-state text but stays visible and
    // enabled, so it still opens the calendar.
    calendarBtn_.SetAppointment(shown >= 0 ? &records[shown] : nullptr);
    if (IsActive()) calendarBtn_.Invalidate();
}

void HomeWidget::UpdateWeatherFailed() {
    if (!ClockBtn::IsLastUpdate()) {
        wchar_t text[261] = {};
        LoadStringW(GetShellInstance(), kStringWeatherFailed, text, 260);
        clock_.ShowStatusText(text);
        // The failure text stands for five seconds; when the timer expires, OnWndProc stops it and
        // has the clock look at the weather cache again.
        weatherBtnTimer_.Start(5000);
    } else {
        clock_.ShowStatusText(nullptr);
    }
}

void HomeWidget::WeatherOnActivate() {
    // The cache is left alone in three cases: while a download runs, while the settings ask for an
    // update now, and while the failure text is still within its time. Looking earlier could
    // replace that text too soon.
    if (clock_.IsDownloading()) return;
    DWORD now = 0;
    if (ReadDword(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Weather\\Settings", L"UpdateNow", &now) &&
        now)
        return;
    if (weatherBtnTimer_.IsRunning()) return;
    clock_.CheckCacheWeather();
}
