// CqTimePicker (hour and minute fields with repeating step buttons) and CqTimePickerEx (hour,
// minute and AM/PM wheels), qorTimePicker and qorTimePickerEx.
#include <cwchar>

#include "message_map.h"
#include "picker_frame.h"
#include "qfwCaptions.h"
#include "qfwControls.h"
#include "qfwPickerWheel.h"
#include "qfwPickers.h"
#include "trace.h"

namespace {
// Runs two modal dialogs for choosing an hour and a minute, and offers each through an exported
// function that writes the result back on OK. Both ask the system locale for 12-hour or 24-hour
// mode when they open, load a layout, then adjust its controls in Layout, which runs again after
// the screen turns. The classic picker changes its stored time step by step and converts it to 24
// hours at the end. The wheel picker instead reads its time back from the wheels, already
// converted.
const qfw::PickerSkin kClassicSkin{L"QfwXmlTimePicker.xml", L"TimePicker_P", L"TimePicker_L"};
const qfw::PickerSkin kWheelSkin{L"QfwXmlTimePickerEx.xml", L"TimePickerEx_P", L"TimePickerEx_L"};
constexpr UINT_PTR kRepeatTimer = 1001;
// Pressing steps once at once, the first repeat follows after 300 ms and later ones every 50 ms.
// Holding a button for one second thus gives nominally 1 + 1 + 14 = 16 steps.
constexpr UINT kFirstRepeatMs = 300;
constexpr UINT kRepeatMs = 50;
constexpr int kHourWheel = 3001, kMinuteWheel = 3002, kAmPmWheel = 3003;
constexpr COLORREF kWhite = 0xFFFFFF, kBlack = 0x000000;

// LOCALE_ITIME is a single digit, so two characters hold it and its terminator. If the call fails
// the buffer stays zeroed and the answer is 12-hour mode.
bool LocaleIs24Hour() {
    wchar_t clock[2] = {};
    GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ITIME, clock, 2);
    return clock[0] == L'1';
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The classic picker

struct CqTimePickerData {
    int orientation = 1;
    // Counts only in 12-hour mode; in 24-hour mode it stays 0 and Hour24 ignores it.
    int pm = 0;
    int is24Hour = 0;
    // wHour runs from 0 to 11 in 12-hour mode, with 0 shown as 12, and from 0 to 23 in 24-hour
    // mode.
    SYSTEMTIME time{};
    // Id of the step button being held, or 0; StepFor does nothing for 0.
    int heldButton = 0;
    // Set while the timer still runs with the long first delay.
    int firstRepeat = 0;
    qfw::ClassicBackdrop backdrop;
};

namespace {
const qfw::MessageMapEntry<CqTimePicker> kClassicMap[] = {
    {WM_SETTINGCHANGE, &CqTimePicker::OnSettingChange},
    {WM_TIMER, &CqTimePicker::OnTimer},
};
}  // namespace

CqTimePicker::CqTimePicker(HINSTANCE module, HWND parent, const SYSTEMTIME* time)
    : CqSceneDialog(module, parent), m_picker(new CqTimePickerData) {
    // Works on a copy, so cancelling leaves the caller's time alone. Without a time the picker
    // starts at 00:00.
    if (time) m_picker->time = *time;
}

CqTimePicker::~CqTimePicker() {
    // The backdrop lives inside m_picker, so the scene has to let go of it before the delete.
    SetBGBitmap(nullptr);
    delete m_picker;
}

const SYSTEMTIME& CqTimePicker::GetTime() const {
    return m_picker->time;
}
bool CqTimePicker::IsPm() const {
    return m_picker->pm == 1;
}
bool CqTimePicker::Is24Hour() const {
    return m_picker->is24Hour != 0;
}
// The hour for callers, whatever the mode. With PM, 0 becomes 12 and 11 becomes 23; with AM, 0
// stays 0, which is midnight.
WORD CqTimePicker::Hour24() const {
    const CqTimePickerData& m = *m_picker;
    return m.is24Hour ? m.time.wHour : static_cast<WORD>(m.pm == 1 ? (m.time.wHour + 12) % 24 : m.time.wHour);
}

BOOL CqTimePicker::OnInitDialog() {
    CqTimePickerData& m = *m_picker;
    m.is24Hour = LocaleIs24Hour();
    // Splits the hour into 0 to 11 plus a flag: 15 becomes 3 PM, 12 becomes 0 PM. This has to come
    // before Layout, which sets the AM/PM toggle from pm.
    if (!m.is24Hour && m.time.wHour >= 12) {
        m.time.wHour %= 12;
        m.pm = 1;
    }
    qfw::BeginPicker(*this, kClassicSkin, &m.orientation, false);
    Layout();
    // A step of zero changes no value but writes the hour and minute fields, which need the
    // controls loaded by BeginPicker.
    StepHour(0);
    StepMinute(0);
    UpdateTimeText();
    return TRUE;
}

// Fits freshly loaded controls to the mode. In 12-hour mode only control 1002 is hidden; in
// 24-hour mode the AM/PM parts go and controls 2001 to 2008 are shifted sideways.
void CqTimePicker::Layout() {
    CqTimePickerData& m = *m_picker;
    const qfw::Caption set(CAPTION_SET), cancel(CAPTION_CANCEL);
    m.backdrop.Build(*this, m.orientation, L"qorbg_time.png", L"qorbg_SetTime_l.png", L"TimePicker");
    qfw::SetSceneBackdrop(*this, m.backdrop.bitmap, &m.backdrop.wrapper, true);
    qfw::SetControlText(*this, 3004, set.text, 1);
    qfw::SetControlText(*this, 3005, cancel.text, 1);
    qfw::SetControlText(*this, 3002, L"AM");
    qfw::SetControlText(*this, 3003, L"PM");
    if (auto* toggle = dynamic_cast<CqButton*>(GetControl(3001))) toggle->SetCheck(m.pm == 1 ? 1 : 0, false);
    SetAmPmColours();
    if (!m.is24Hour) {
        if (CqControl* c = GetControl(1002)) c->Show(false, false);
        return;
    }
    for (int id : {3002, 3003, 3001, 1001})
        if (CqControl* c = GetControl(id)) c->Show(false, false);
    CqControl* anchor = GetControl(1003);
    // The anchor's left edge is used as a distance, not as a target. The shift is relative, so
    // running this twice over the same controls would move them twice.
    const int dx = anchor ? anchor->GetPos().left : 0;
    for (int id = 2001; id <= 2008; ++id)
        if (CqControl* c = GetControl(id)) c->MoveOffsetX(dx, false);
}

// The active half of the day is white, the other black.
void CqTimePicker::SetAmPmColours() {
    const bool pm = m_picker->pm == 1;
    if (CqControl* am = GetControl(3002)) am->SetTextColor(pm ? kBlack : kWhite, 0, false);
    if (CqControl* p = GetControl(3003)) p->SetTextColor(pm ? kWhite : kBlack, 0, false);
}

// Meant for steps of -1, 0 or 1, since wrapping goes straight to the end of the range rather than
// by remainder. In 12-hour mode 11 AM plus one gives 12, which wraps to 0 and flips to PM, shown
// as 12 PM; one step back gives -1, which wraps to 11 and flips back to AM.
void CqTimePicker::StepHour(int d) {
    CqTimePickerData& m = *m_picker;
    int h = m.time.wHour + d;
    // Flag, toggle button and text colours change together, because OnBnClicked later takes pm
    // from the button's state.
    auto togglePm = [&] {
        m.pm = m.pm == 1 ? 0 : 1;
        if (auto* toggle = dynamic_cast<CqButton*>(GetControl(3001)))
            toggle->SetCheck(m.pm == 1 ? 1 : 0, false);
        SetAmPmColours();
    };
    if (d > 0) {
        if (m.is24Hour && h > 23) h = 0;
        if (!m.is24Hour && h > 11) {
            h = 0;
            togglePm();
        }
    } else {
        if (m.is24Hour && h < 0) h = 23;
        if (!m.is24Hour && h < 0) {
            h = 11;
            togglePm();
        }
    }
    m.time.wHour = static_cast<WORD>(h);
    wchar_t text[8];
    // Hour 0 of the 12-hour clock is written as 12; the stored value stays 0.
    swprintf(text, 8, L"%02u", static_cast<unsigned>(!m.is24Hour && h == 0 ? 12 : h));
    qfw::SetControlText(*this, 2007, text);
    UpdateTimeText();
}

// Wraps between 59 and 0 without carrying into the hour: 10:59 plus one minute is 10:00.
void CqTimePicker::StepMinute(int d) {
    CqTimePickerData& m = *m_picker;
    int minute = m.time.wMinute + d;
    if (minute < 0) minute = 59;
    if (minute > 59) minute = 0;
    m.time.wMinute = static_cast<WORD>(minute);
    wchar_t text[8];
    swprintf(text, 8, L"%02u", static_cast<unsigned>(minute));
    qfw::SetControlText(*this, 2008, text);
    UpdateTimeText();
}

// Rebuilds the combined time line and repaints the scene, so the step methods need no repaint of
// their own.
void CqTimePicker::UpdateTimeText() {
    CqTimePickerData& m = *m_picker;
    wchar_t text[16];
    if (m.is24Hour)
        swprintf(text, 16, L"%02u:%02u", static_cast<unsigned>(m.time.wHour),
                 static_cast<unsigned>(m.time.wMinute));
    else
        swprintf(text, 16, L"%02u:%02u %ls", static_cast<unsigned>(m.time.wHour == 0 ? 12 : m.time.wHour),
                 static_cast<unsigned>(m.time.wMinute), m.pm == 1 ? L"PM" : L"AM");
    qfw::SetControlText(*this, 3006, text);
    UpdateScene();
}

// Carries out the step of one button and tells whether the id was a step button; OnBnPushed relies
// on this to start the timer for no other control.
bool CqTimePicker::StepFor(int button) {
    switch (button) {
        case 2003:
            StepHour(1);
            return true;
        case 2004:
            StepHour(-1);
            return true;
        case 2005:
            StepMinute(1);
            return true;
        case 2006:
            StepMinute(-1);
            return true;
        default:
            return false;
    }
}

void CqTimePicker::OnBnPushed(int id) {
    QFW_INFO(L"OnBnPushed = %d ", id);
    if (!StepFor(id)) return;
    // The step has already been made; from here the timer repeats it until OnBnReleased.
    m_picker->firstRepeat = 1;
    m_picker->heldButton = id;
    SetTimer(GetSafeHwnd(), kRepeatTimer, kFirstRepeatMs, nullptr);
}

void CqTimePicker::OnBnReleased(int id) {
    QFW_INFO(L"CqTimePicker::OnBnReleased(%d) ", id);
    // Releasing any other button must not stop a repeat that is running.
    if (id < 2003 || id > 2006) return;
    KillTimer(GetSafeHwnd(), kRepeatTimer);
    m_picker->heldButton = 0;
}

LRESULT CqTimePicker::OnTimer(WPARAM wParam, LPARAM) {
    if (wParam != kRepeatTimer) return 0;
    CqTimePickerData& m = *m_picker;
    StepFor(m.heldButton);
    // The first tick swaps the long delay for the short period; the flag keeps later ticks from
    // restarting the timer.
    if (m.firstRepeat) {
        KillTimer(GetSafeHwnd(), kRepeatTimer);
        SetTimer(GetSafeHwnd(), kRepeatTimer, kRepeatMs, nullptr);
        m.firstRepeat = 0;
    }
    // Non-zero marks the message as handled. For a foreign timer the 0 above lets WndProc pass it
    // to the base class.
    return 1;
}

void CqTimePicker::OnBnClicked(int id) {
    QFW_INFO(L"OnBnClicked = %d ", id);
    switch (id) {
        case 3001:
            if (auto* toggle = dynamic_cast<CqButton*>(GetControl(3001)))
                m_picker->pm = toggle->GetCheck() ? 1 : 0;
            SetAmPmColours();
            UpdateTimeText();
            break;
        case 3004:
            EndDialog(IDOK);
            break;
        case 3005:
            EndDialog(IDCANCEL);
            break;
        default:
            break;
    }
}

LRESULT CqTimePicker::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    // A handler's result counts only when it is non-zero. With 0 the message goes on to the base
    // class as well, so a handler can act on it without taking it away.
    if (qfw::RunMessageMap(kClassicMap, this, message, wParam, lParam, &result) && result) return result;
    return CqSceneDialog::WndProc(message, wParam, lParam);
}

LRESULT CqTimePicker::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"SettingChange:(%x, %x) ", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    if (!qfw::ReloadOnTurn(*this, kClassicSkin, wParam, &m_picker->orientation)) return 0;
    Layout();
    UpdateScene();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// The wheel picker

struct CqTimePickerExImp {
    // The bitmap object is owned here; SetSceneBackdrop gets the pointer's address and can set it.
    virtual ~CqTimePickerExImp() { delete background; }
    qfw::TurningBackdrop backdrop;
    CqBitmapGDI* background = nullptr;
    EM_SCREENMODE screenMode = SCREENMODE_CANCEL;
    // Between OnInitDialog and the first ReadWheels, wHour holds 0 to 11 in 12-hour mode;
    // ReadWheels stores it as 0 to 23.
    SYSTEMTIME value{};
    RECT column[3] = {};
    // Extra touch area per column, in the order GetHitExp fills it; Layout uses entries 0 and 2
    // for the left and right sides.
    UINT expand[3][4] = {};
    // 1 for AM and 2 for PM, the same numbers as the values of the AM/PM wheel.
    int ampm = 1;
    int is24Hour = 0;
    int orientation = 1;
    CqPickerWheel* wheels[3] = {};  // hour, minute, AM/PM

    // A wheel may be missing after Layout, so the code that reads them asks here first. The third
    // one is required only in 12-hour mode.
    bool Ready() const { return wheels[0] && wheels[1] && (is24Hour || wheels[2]); }
};

namespace {
const qfw::MessageMapEntry<CqTimePickerEx> kWheelMap[] = {
    {WM_LBUTTONDOWN, &CqTimePickerEx::OnLButtonDown},
    {WM_LBUTTONUP, &CqTimePickerEx::OnLButtonUp},
    {WM_SETTINGCHANGE, &CqTimePickerEx::OnSettingChange},
};
}  // namespace

CqTimePickerEx::CqTimePickerEx(HINSTANCE module, HWND parent, const SYSTEMTIME* time)
    : CqSceneDialog(module, parent), m_imp(new CqTimePickerExImp) {
    if (time) m_imp->value = *time;
    QFW_INFO(L"CqTimePickerEx::CqTimePickerEx(), %d, %d", m_imp->value.wHour, m_imp->value.wMinute);
}

CqTimePickerEx::~CqTimePickerEx() {
    // Must come before the delete, as m_imp holds the backdrop and the background.
    SetBGBitmap(nullptr);  // the wheels went with the scene's controls when the window was destroyed
    delete m_imp;
}

const SYSTEMTIME& CqTimePickerEx::GetTime() const {
    return m_imp->value;
}

BOOL CqTimePickerEx::OnInitDialog() {
    CqTimePickerExImp& m = *m_imp;
    m.is24Hour = LocaleIs24Hour();
    QFW_INFO(L"CqTimePickerEx::OnInitDialog(), %d, %d", m.value.wHour, m.value.wMinute);
    if (!m.is24Hour && m.value.wHour >= 12) {
        m.ampm = 2;
        m.value.wHour %= 12;
    }
    qfw::BeginPicker(*this, kWheelSkin, &m.orientation, true);
    // Read before Layout, which chooses the backdrop by it.
    m.screenMode = GetScreenMode();
    Layout();
    return TRUE;
}

// Uses controls 2001 to 2003 as templates: their positions, touch margins and fonts go to the
// wheels made in their place. The wheels are built anew on each run and take their values from
// m.value and m.ampm.
void CqTimePickerEx::Layout() {
    CqTimePickerExImp& m = *m_imp;
    const qfw::Caption set(CAPTION_SET), cancel(CAPTION_CANCEL), hour(CAPTION_HOUR), minute(CAPTION_MINUTE);
    m.backdrop.Update(GetSafeHwnd(), m.screenMode == SCREENMODE_FULLNOBAR);
    qfw::SetSceneBackdrop(*this, m.backdrop.Current(), &m.background, false);
    qfw::SetControlText(*this, 1, set.text);
    qfw::SetControlText(*this, 2, cancel.text);
    qfw::SetControlText(*this, 1002, hour.text);
    qfw::SetControlText(*this, 1003, minute.text);
    for (int i = 0; i < 3; ++i) {
        if (CqControl* c = GetControl(2001 + i)) {
            m.column[i] = c->GetPos();
            c->GetHitExp(&m.expand[i][0], &m.expand[i][1], &m.expand[i][2], &m.expand[i][3]);
        }
    }
    CqControl* hourColumn = GetControl(2001);
    HFONT font = hourColumn ? hourColumn->GetFont() : nullptr;
    if (m.is24Hour) {
        if (CqControl* area = GetControl(1000)) {
            // The two columns centred in the area, with equal gaps around them.
            const RECT a = area->GetPos();
            const int w = m.column[0].right - m.column[0].left;
            // In an area 240 wide, two columns of 60 leave (240 - 120) / 3 = 40 per gap, so the
            // columns start at 40 and 140. Below, each takes half of the middle gap as touch area,
            // 20 and 20, so the two meet without overlapping.
            const int gap = (a.right - a.left - 2 * w) / 3;
            m.column[0].left = a.left + gap;
            m.column[0].right = m.column[0].left + w;
            m.column[1].left = m.column[0].right + gap;
            m.column[1].right = m.column[1].left + w;
            // The offset is measured from the caption's present place, so the caption lands on the
            // column's left edge wherever it stood.
            if (CqControl* c = GetControl(1002)) c->MoveOffsetX(m.column[0].left - c->GetPos().left, false);
            if (CqControl* c = GetControl(1003)) c->MoveOffsetX(m.column[1].left - c->GetPos().left, false);
            m.expand[0][0] = gap;
            m.expand[0][2] = gap / 2;
            m.expand[1][0] = gap / 2;
            m.expand[1][2] = gap;
        }
    }
    // Has to come before the lines below, which overwrite the pointers to the old wheels.
    qfw::DropWheels(*this, m.wheels, 3);
    m.wheels[0] = qfw::MakeWheel(*this, &OnWheelChanged, m.column[0], m.expand[0], kHourWheel, font);
    m.wheels[1] = qfw::MakeWheel(*this, &OnWheelChanged, m.column[1], m.expand[1], kMinuteWheel, font);
    if (m.wheels[0]) {
        if (m.is24Hour) {
            m.wheels[0]->SetRange(0, 23);
            m.wheels[0]->SetValue(m.value.wHour);
        } else {
            m.wheels[0]->SetRange(1, 12);
            // After a turn of the screen wHour may already be a 24-hour value, hence the
            // remainder: 15 gives 3, while 0 and 12 both give 12.
            const int twelve = m.value.wHour % 12;
            m.wheels[0]->SetValue(twelve == 0 ? 12 : twelve);
        }
    }
    if (m.wheels[1]) {
        m.wheels[1]->SetRange(0, 59);
        m.wheels[1]->SetValue(m.value.wMinute);
    }
    if (!m.is24Hour) {
        wchar_t am[16] = {}, pm[16] = {};
        const bool both = GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_S1159, am, 16) > 0 &&
                          GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_S2359, pm, 16) > 0;
        CqControl* amPmColumn = GetControl(2003);
        HFONT amPmFont = amPmColumn ? amPmColumn->GetFont() : nullptr;
        m.wheels[2] = qfw::MakeWheel(*this, &OnWheelChanged, m.column[2], m.expand[2], kAmPmWheel, amPmFont);
        if (m.wheels[2] && both) {
            // AM first and PM second, to match the values 1 and 2 of ampm.
            const wchar_t* const texts[2] = {am, pm};
            m.wheels[2]->SetItems(texts, 2);
            m.wheels[2]->SetValue(m.ampm);
        }
    }
    // Also reads the wheels back, which turns wHour into a 24-hour value again.
    UpdateTitle(false);
}

// Works from the wheels alone, not from the previous value, so it can run any number of times. In
// 12-hour mode 12 AM becomes 0 and 3 PM becomes 15; 12 PM gives 24 % 24 = 0, which is then set to
// 12.
void CqTimePickerEx::ReadWheels() {
    CqTimePickerExImp& m = *m_imp;
    if (!m.Ready()) return;
    int hour = m.wheels[0]->GetValue();
    const int minute = m.wheels[1]->GetValue();
    if (!m.is24Hour) {
        if (m.wheels[2]->GetValueCount() > 0 && m.wheels[2]->GetValue() == 1) {
            m.ampm = 1;
            if (hour == 12) hour = 0;
        } else {
            m.ampm = 2;
            hour = (hour + 12) % 24;
            if (hour == 0) hour = 12;
        }
    }
    m.value.wHour = static_cast<WORD>(hour);
    m.value.wMinute = static_cast<WORD>(minute);
}

void CqTimePickerEx::UpdateTitle(bool update) {
    CqTimePickerExImp& m = *m_imp;
    if (!m.Ready()) return;
    // The title waits until every wheel has come to rest; until then the stored time is not
    // touched either.
    for (CqPickerWheel* wheel : m.wheels)
        if (wheel && wheel->IsScrolling()) return;
    ReadWheels();
    if (CqControl* title = GetControl(1001)) {
        SYSTEMTIME t{};
        t.wYear = 2000;
        t.wMonth = 1;
        t.wDay = 1;
        t.wHour = m.value.wHour;
        t.wMinute = m.value.wMinute;
        wchar_t text[32] = {};
        // The "hh" and "tt" parts are derived from a 24-hour value, so ReadWheels must have run:
        // 15 appears as 03 with the PM marker.
        GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, 0, &t, m.is24Hour ? L"HH:mm" : L"hh:mm tt", text, 32);
        title->SetText(text, update);
    }
}

// Callback given to each wheel. It receives the scene, not the picker, so the cast decides whether
// there is anything to update.
int CqTimePickerEx::OnWheelChanged(CqScene* scene) {
    auto* picker = dynamic_cast<CqTimePickerEx*>(scene);
    if (!picker) return 0;
    picker->UpdateTitle(false);
    picker->UpdateScene();
    return 1;
}

LRESULT CqTimePickerEx::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (qfw::RunMessageMap(kWheelMap, this, message, wParam, lParam, &result) && result) return result;
    return CqSceneDialog::WndProc(message, wParam, lParam);
}

// Only traces the point. Returning 0 lets the press go on to the base class.
LRESULT CqTimePickerEx::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT p = qfw::PointOfLParam(lParam);
    QFW_INFO(L"CqTimePickerEx::OnLButtonDown(%d, %d) ", p.x, p.y);
    return 0;
}

LRESULT CqTimePickerEx::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT p = qfw::PointOfLParam(lParam);
    QFW_INFO(L"CqTimePickerEx::OnLButtonUp(%d, %d) ", p.x, p.y);
    return 0;
}

LRESULT CqTimePickerEx::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"SettingChange:(%x, %x) ", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    if (!qfw::ReloadOnTurn(*this, kWheelSkin, wParam, &m_imp->orientation)) return 0;
    Layout();
    UpdateScene();
    return 0;
}

void CqTimePickerEx::OnBnClicked(int id) {
    QFW_INFO(L"OnBnClicked = %d ", id);
    if (id != IDOK && id != IDCANCEL) return;
    // Read directly instead of through UpdateTitle, which gives up while a wheel is turning. After
    // a cancel the values are read too, but qorTimePickerEx then ignores them.
    ReadWheels();
    EndDialog(id);
}

// ---------------------------------------------------------------------------------------------
// Exported functions

BOOL qorTimePicker(SYSTEMTIME* time, HWND parent) {
    if (!time) return FALSE;
    CqTimePicker picker(nullptr, parent, time);
    if (picker.DoModal(nullptr) != IDOK) return FALSE;
    // Only the hour and minute are written, and only after OK; the date and seconds keep the
    // caller's values.
    time->wHour = picker.Hour24();
    time->wMinute = picker.GetTime().wMinute;
    return TRUE;
}

BOOL qorTimePickerEx(SYSTEMTIME* time, HWND parent, int style) {
    // Style 1 selects the wheels, and any other value falls back to the classic picker, which
    // makes its own null check.
    if (style != 1) return qorTimePicker(time, parent);
    if (!time) return FALSE;
    CqTimePickerEx picker(nullptr, parent, time);
    if (picker.DoModal(nullptr) != IDOK) return FALSE;
    time->wHour = picker.GetTime().wHour;
    time->wMinute = picker.GetTime().wMinute;
    return TRUE;
}
