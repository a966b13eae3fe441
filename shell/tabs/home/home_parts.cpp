/*
 * Turns numbered layout properties, registry values and records from the home widget into what the
 * small home pieces draw. The date button, appointment line and alarm line first collect
 * rectangles and pictures through SetProperty, and Layout then moves these into their Text and
 * Image members, so Layout has to follow a property change before it shows. A press, release or
 * new state does not paint by itself: it invalidates the home area, and the widget calls the
 * render methods back with a clip. The phone status and the weather timer draw nothing; they
 * supply a line of text and a running flag.
 */
#include "tabs/home/home_parts.h"

#include <cwchar>
#include <new>

#include "base/image_factory.h"
#include "base/image_property.h"
#include "base/property_values.h"
#include "base/reg_helper.h"
#include "base/shell_module.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "frame/dpi.h"
#include "frame/frame_control.h"

// Right and bottom edges are exclusive, so rectangles that only touch do not meet: {0,0,10,10} and
// {10,0,20,10} fail on b.left < a.right, because 10 < 10 is false.
bool RectsMeet(const RECT& a, const RECT& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

RECT PosToRect(const CPosRect& rect) {
    return {rect.x, rect.y, rect.GetRight(), rect.GetBottom()};
}

CPosRect RectToPosRect(const RECT& rect) {
    return CPosRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// The frame's own window comes first and the shell's lookup is the fallback, so this also works
// while no frame is current. The result can be null, and callers test it before they set timers or
// post messages.
HWND HomeMainWindow() {
    FrameControl* frame = FrameControl::Current();
    HWND window = frame != nullptr ? frame->GetWindow() : nullptr;
    return window != nullptr ? window : GetShellFrameWindow();
}

void InvalidateHomeArea() {
    if (FrameControl* frame = FrameControl::Current()) frame->InvalidateWidget();
}

int HomeScale(int pixels) {
    int dpi = GetHorizontalDpi();
    // A DPI of zero or less counts as unknown, and the length is then returned unscaled.
    return dpi > 0 ? ScaleByDpi(pixels, dpi) : pixels;
}

namespace {

void PlaceText(Text& text, const RECT& rect) {
    // ParseRect fills edges while SetRect takes a position and a size: {10,20,110,50} becomes x
    // 10, y 20, width 100, height 30.
    text.SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

HRESULT InitText(Text& text, const wchar_t* value, int style, int index) {
    return text.Initialize(value, style, index, CTextMgrFactory::GetFontStyleTable(), 0, 0);
}

// A press that hits the button redraws the home area at once.
bool PressAndShow(BezelButton* button, int x, int y) {
    // The qualified call skips virtual dispatch on purpose. The OnLButtonDown overrides of both
    // buttons call this helper, so a virtual call here would recurse without end.
    if (!button->BezelButton::OnLButtonDown(x, y)) return false;
    button->Invalidate();
    // UpdateWindow paints only what is already invalid, so it has to follow Invalidate. Without it
    // the pressed picture would wait until the message queue runs empty, and a short tap might
    // never show it.
    if (HWND window = HomeMainWindow()) UpdateWindow(window);
    return true;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DateBtn

bool DateBtn::SetProperty(int id, const wchar_t* value) {
    // A null value and an unknown id both count as success, so an absent property keeps the
    // earlier setting.
    if (value == nullptr) return true;
    switch (id) {
        case 250:
            ParseRect(value, &buttonRect_);
            break;
        case 251:
            ParseRect(value, &imageRect_);
            break;
        case 252:
            InitImageByProperty(&focusImage_, value);
            break;
        case 253:
            InitImageByProperty(&pressedImage_, value);
            break;
    }
    return true;
}

void DateBtn::Invalidate() {
    InvalidateHomeArea();
}

HRESULT DateBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    // The caller's last argument is dropped and false is passed on, even though the home widget
    // asks for true.
    return GrandBtn::Initialize(edges, action, argument, false);
}

void DateBtn::Render(HDC dc) {
    // Only the highlight is drawn here. The date itself is a separate text of the home widget, so
    // a button without focus leaves no mark.
    if (!HasFocus()) return;
    if (IsPressed())
        pressedImage_.Render(dc);
    else
        focusImage_.Render(dc);
}

bool DateBtn::OnLButtonDown(int x, int y) {
    return PressAndShow(this, x, y);
}

void DateBtn::OnLButtonUp(int x, int y) {
    // The home widget hands each release to its buttons without knowing which one was pressed, so
    // a button that is not pressed has to ignore it.
    if (!IsPressed()) return;
    BezelButton::OnLButtonUp(x, y);
    Invalidate();
    // Focus is dropped last. Render draws nothing without focus, so the highlight disappears with
    // the repaint asked for above.
    KillFocus(false);
}

void DateBtn::Layout() {
    SetRect(buttonRect_.left, buttonRect_.top, buttonRect_.right - buttonRect_.left,
            buttonRect_.bottom - buttonRect_.top);
    // The touch area and the picture have separate rectangles. Only the left and top of imageRect_
    // are used; its right and bottom have no effect on the pictures.
    focusImage_.SetPosition(imageRect_.left, imageRect_.top);
    pressedImage_.SetPosition(imageRect_.left, imageRect_.top);
}

void DateBtn::RenderClipped(HDC dc, const RECT* clip) {
    if (clip == nullptr || RectsMeet(*clip, PosToRect(rect_))) Render(dc);
}

// ---------------------------------------------------------------------------------------------
// CustomerMark

HRESULT CustomerMark::Initialize() {
    // Both parts start hidden and are shown only once loaded. IsVisible is true if either one is,
    // and the home widget picks its date layout and drawing by that.
    nameText_.SetVisible(false);
    iconImage_.SetVisible(false);
    wchar_t value[261] = {};
    CRegHelper reg;
    // The mark is optional: a missing key is a success with nothing to show, because a failure
    // returned here would stop the home widget's own initialization.
    if (!reg.Open(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\Pelara2D\\Home")) return S_OK;
    if (reg.QueryString(L"CustomerName", value, 260) && value[0] != 0) {
        if (SUCCEEDED(InitText(nameText_, value, 0, 0))) nameText_.SetVisible(true);
    }
    wchar_t icon[261] = {};
    if (reg.QueryString(L"CustomerIcon", icon, 260) && icon[0] != 0) {
        // A path that starts with a backslash is passed on with 0 and a bare file name with 1. A
        // picture that cannot be loaded hides only the icon; the name stays.
        bool relative = icon[0] != L'\\';
        if (SUCCEEDED(iconImage_.Initialize(icon, relative ? 1 : 0, 0, 0, TRUE))) {
            iconImage_.SetVisible(true);
        } else {
            iconImage_.SetVisible(false);
            DebugTrace(L"QorHome CustomerMark: cannot load %s", icon);
        }
    }
    return S_OK;
}

void CustomerMark::Layout(const CPosRect& rect) {
    if (!IsVisible()) return;
    markRect_ = rect;
    CPosRect name = rect;
    if (iconImage_.IsVisible()) {
        int h = iconImage_.GetHeight();
        // The icon is centred in height when it fits: y 10, height 40 and a 24 high icon give 10 +
        // 16 / 2 = 18. A taller icon starts at the top edge instead.
        int y = rect.height > h ? rect.y + (rect.height - h) / 2 : rect.y;
        iconImage_.SetPosition(rect.x, y);
        // The name gives up the icon's width plus a gap of 5: with a 30 wide icon in a 200 wide
        // area it moves right by 35 and keeps 165.
        int shift = iconImage_.GetWidth() + 5;
        name.x += shift;
        name.width -= shift;
    }
    if (nameText_.IsVisible()) nameText_.SetRect(name.x, name.y, name.width, name.height);
}

void CustomerMark::Render(HDC dc, const RECT* clip) {
    // The clip is tested against the rectangle of the last Layout call, which matters because the
    // home widget may lay the mark out twice in a row.
    if (!IsVisible() || (clip != nullptr && !RectsMeet(*clip, PosToRect(markRect_)))) return;
    if (iconImage_.IsVisible()) iconImage_.Render(dc);
    if (nameText_.IsVisible()) nameText_.Render(dc);
}

// ---------------------------------------------------------------------------------------------
// CalendarBtn

bool CalendarBtn::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    // Ids 50 to 57 are a second set of names for 40 to 47, so 53 is handled as 43, the rectangle
    // of the empty-state text.
    if (id >= 50 && id <= 57) id -= 10;
    switch (id) {
        case 40:
            ParseRect(value, &buttonRect_);
            break;
        case 41:
            InitImageByProperty(&noneIcon_, value);
            break;
        case 42:
            ParsePoint(value, &noneIconPos_);
            break;
        case 43:
            ParseRect(value, &noneTextRect_);
            break;
        case 44:
            ParseRect(value, &timeRect_);
            break;
        case 45:
            ParseRect(value, &subjectRect_);
            break;
        case 46:
            InitImageByProperty(&focusImage_, value);
            break;
        case 47:
            InitImageByProperty(&pressedImage_, value);
            break;
    }
    return true;
}

HRESULT CalendarBtn::Initialize(int edges, BezelAction action, void* argument, bool) {
    CFontStyleTable* styles = CTextMgrFactory::GetFontStyleTable();
    // The texts are made before the base button, and the first failure ends the call. The
    // empty-state text comes from a string resource, while the time and subject stay blank until
    // SetAppointment fills them.
    HRESULT hr = noneText_.InitializeFromResource(201, 2, 0, styles, 0, 0);
    if (FAILED(hr)) return hr;
    noneText_.SetFormat(DT_VCENTER);
    hr = InitText(timeText_, L"", 1, 0);
    if (FAILED(hr)) return hr;
    timeText_.SetFormat(DT_WORD_ELLIPSIS | DT_VCENTER);
    hr = InitText(subjectText_, L"", 1, 1);
    if (FAILED(hr)) return hr;
    // DT_NOPREFIX keeps an ampersand in a subject as typed; otherwise the drawing would take it as
    // an underline mark.
    subjectText_.SetFormat(DT_WORD_ELLIPSIS | DT_NOPREFIX | DT_VCENTER);
    return GrandBtn::Initialize(edges, action, argument, false);
}

void CalendarBtn::Invalidate() {
    InvalidateHomeArea();
}

void CalendarBtn::Layout() {
    PlaceText(noneText_, noneTextRect_);
    PlaceText(timeText_, timeRect_);
    PlaceText(subjectText_, subjectRect_);
    noneIcon_.SetPosition(noneIconPos_.x, noneIconPos_.y);
    focusImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    pressedImage_.SetPosition(buttonRect_.left, buttonRect_.top);
    SetRect(buttonRect_.left, buttonRect_.top, buttonRect_.right - buttonRect_.left,
            buttonRect_.bottom - buttonRect_.top);
}

void CalendarBtn::Render(HDC dc) {
    if (!visible_) return;
    // The highlight goes down first because the texts are drawn over it.
    if (HasFocus()) {
        if (IsPressed())
            pressedImage_.Render(dc);
        else
            focusImage_.Render(dc);
    }
    // The choice hangs on the record's state alone: a record with state 0 has its texts stored,
    // yet the empty-state icon and text are drawn.
    if (HasAppointment()) {
        timeText_.Render(dc);
        subjectText_.Render(dc);
    } else {
        noneIcon_.Render(dc);
        noneText_.Render(dc);
    }
}

void CalendarBtn::RenderClipped(HDC dc, const RECT* clip) {
    if (clip == nullptr || RectsMeet(*clip, PosToRect(rect_))) Render(dc);
}

bool CalendarBtn::OnLButtonDown(int x, int y) {
    return PressAndShow(this, x, y);
}

void CalendarBtn::OnLButtonUp(int x, int y) {
    if (!IsPressed()) return;
    BezelButton::OnLButtonUp(x, y);
    Invalidate();
    KillFocus(false);
}

bool CalendarBtn::SetAppointment(const AppointmentRecord* record) {
    if (record == nullptr) {
        // Only the state is cleared. The old time and subject stay in their texts but are not
        // drawn while the state is 0.
        appointment_ = 0;
        return true;
    }
    appointment_ = record->state;
    wchar_t line[60] = {};
    // A span from 0:00 to 23:59 is shown as string 89 instead of two times. ReadAppointment sets
    // the end of its third kind to 23:59, so such an entry takes this path when it starts at local
    // midnight.
    if (record->start.wHour == 0 && record->start.wMinute == 0 && record->end.wHour == 23 &&
        record->end.wMinute == 59) {
        LoadStringW(GetShellInstance(), 89, line, 60);
    } else {
        wchar_t start[60] = {}, end[60] = {};
        GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE | TIME_NOSECONDS, &record->start, nullptr,
                       start, 60);
        GetTimeFormatW(LOCALE_SYSTEM_DEFAULT, LOCALE_NOUSEROVERRIDE | TIME_NOSECONDS, &record->end, nullptr,
                       end, 60);
        swprintf(line, 60, L"%ls - %ls", start, end);
    }
    timeText_.SetText(line);
    // The record's texts are read within their fields, terminated or not.
    wchar_t subject[257] = {}, location[257] = {};
    wcsncpy(subject, record->subject, 256);
    wcsncpy(location, record->location, 256);
    if (location[0] != 0) {
        // The joined text needs four characters beyond both parts, for the space, two brackets and
        // the terminator. With "Call" and "Room 1" the buffer holds 4 + 6 + 10 = 20 and 14 are
        // used.
        size_t size = wcslen(location) + wcslen(subject) + 10;
        wchar_t* both = new (std::nothrow) wchar_t[size];
        // If the allocation fails the location is left out and the subject is shown alone.
        if (both != nullptr) {
            swprintf(both, size, L"%ls (%ls)", subject, location);
            subjectText_.SetText(both);
            delete[] both;
            return true;
        }
    }
    subjectText_.SetText(subject);
    return true;
}

// ---------------------------------------------------------------------------------------------
// AlarmStatus

bool AlarmStatus::SetProperty(int id, const wchar_t* value) {
    if (value == nullptr) return true;
    if (id == 90) {
        RECT r = {};
        ParseRect(value, &r);
        rect_.Set(r.left, r.top, r.right, r.bottom);
    } else if (id == 91) {
        InitImageByProperty(&onIcon_, value);
    } else if (id == 92) {
        InitImageByProperty(&offIcon_, value);
    }
    return true;
}

HRESULT AlarmStatus::Initialize() {
    HRESULT hr = InitText(alarmText_, L"", 3, 0);
    if (FAILED(hr)) return hr;
    return noAlarmText_.InitializeFromResource(205, 3, 1, CTextMgrFactory::GetFontStyleTable(), 0, 0);
}

bool AlarmStatus::Layout() {
    if (!visible_) return false;
    // The icon stands 3 to the right of the line by default, centred in height when it fits. The
    // registry can replace this, but only with a full pair of numbers, so a partial list cannot
    // put half-read values in place.
    int x = rect_.x + rect_.width + 3;
    int y = rect_.y;
    if (rect_.height > onIcon_.GetHeight()) y += (rect_.height - onIcon_.GetHeight()) / 2;
    constexpr wchar_t kKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home\\AlarmStatus";
    CRegHelper reg;
    wchar_t text[261] = {};
    if (reg.Open(HKEY_LOCAL_MACHINE, kKey) && reg.QueryString(L"IconPos", text, 260)) {
        int v[2];
        if (ParseIntList(v, 2, text, nullptr) == 2) {
            x = v[0];
            y = v[1];
        }
    }
    onIcon_.SetPosition(x, y);
    offIcon_.SetPosition(x, y);
    CPosRect textRect = rect_;
    text[0] = 0;
    if (reg.QueryString(L"TextRect", text, 260)) {
        int v[4];
        if (ParseIntList(v, 4, text, nullptr) == 4) textRect.Set(v[0], v[1], v[2], v[3]);
    }
    for (Text* t : {&alarmText_, &noAlarmText_}) {
        t->SetRect(textRect.x, textRect.y, textRect.width, textRect.height);
        t->SetFormat(DT_RIGHT | DT_VCENTER);
    }
    return true;
}

bool AlarmStatus::SetAlarm(bool on, const wchar_t* text) {
    // A hidden line refuses the change and keeps its old state.
    if (!visible_) return false;
    alarmOn_ = on;
    // The text is replaced only when an alarm is on; otherwise Render uses the fixed text and
    // ignores this one.
    if (on) alarmText_.SetText(text);
    return true;
}

void AlarmStatus::Render(HDC dc, const RECT* clip) {
    if (!visible_) return;
    RECT area = PosToRect(rect_);
    RECT icon;
    onIcon_.GetRect(&icon);
    // The icon can lie outside the line's rectangle, so either overlap is enough to draw. The on
    // icon's rectangle is tested for both icons because Layout puts them at the same position.
    if (clip != nullptr && !RectsMeet(*clip, area) && !RectsMeet(*clip, icon)) return;
    if (alarmOn_) {
        onIcon_.Render(dc);
        alarmText_.Render(dc);
    } else {
        offIcon_.Render(dc);
        noAlarmText_.Render(dc);
    }
}

// ---------------------------------------------------------------------------------------------
// CPhoneStatus

int CPhoneStatus::StateOf(DWORD status) {
    static const DWORD kMasks[] = {0x10, 0x2, 0x4, 0x8, 0x400000, 0x800000, 0x200, 0x1000000, 0x4000000};
    // The order of the masks is their priority, since the first match wins: status 0x12 holds both
    // 0x10 and 0x2 and gives state 1, not 2. No match gives 0.
    for (int i = 0; i < 9; ++i) {
        if (status & kMasks[i]) return i + 1;
    }
    return 0;
}

const wchar_t* CPhoneStatus::GetShowName(bool* hide) {
    DWORD features = 0;
    // Both registry values are read afresh on each call, and a missing one falls back to the
    // ordinary names or to state 0.
    alternateNames_ = false;
    CRegHelper user;
    if (user.OpenCurrentUser(L"ControlPanel\\Phone") && user.QueryDWORD(L"Features", &features))
        alternateNames_ = (features & 0x2000) != 0;
    DWORD status = 0;
    CRegHelper reg;
    state_ = reg.Open(HKEY_LOCAL_MACHINE, L"System\\State\\Phone") && reg.QueryDWORD(L"Status", &status)
                 ? StateOf(status)
                 : 0;
    UINT id = 0;
    switch (state_) {
        case 0:
        case 8:
            id = 81;
            break;
        case 1:
            id = 76;
            break;
        case 2:
            id = alternateNames_ ? 209 : 77;
            break;
        case 3:
            id = alternateNames_ ? 210 : 78;
            break;
        case 4:
            id = alternateNames_ ? 211 : 79;
            break;
        case 5:
            id = 80;
            break;
        case 9:
            id = 82;
            break;
        case 6:
        case 7:
            if (hide != nullptr) *hide = true;
            return nullptr;
        default:
            return nullptr;
    }
    // The result points into name_, so it holds only until the next call on this object.
    if (LoadStringW(GetShellInstance(), id, name_, 260) > 0) return name_;
    // An alternate string that is absent falls back to the ordinary one of the same state: 209,
    // 210 and 211 less 132 are 77, 78 and 79.
    if (id >= 209 && id <= 211 && LoadStringW(GetShellInstance(), id - 132, name_, 260) > 0) return name_;
    DebugTrace(L"QorHome CPhoneStatus::GetShowName::LoadString(%d) Fail", id);
    return nullptr;
}

bool CWeatherBtnTimerMgr::Start(UINT milliseconds) {
    if (HWND window = HomeMainWindow()) {
        // Killing the timer first makes a second Start count its full time anew. With no timer
        // routine given, the expiry reaches the main window as WM_TIMER, where the home widget
        // calls Stop, so it fires once per Start.
        KillTimer(window, WM_TIMER_WEATHERUNAVAILABLE);
        SetTimer(window, WM_TIMER_WEATHERUNAVAILABLE, milliseconds, nullptr);
    }
    running_ = true;
    return true;
}

bool CWeatherBtnTimerMgr::Stop() {
    running_ = false;
    if (HWND window = HomeMainWindow()) KillTimer(window, WM_TIMER_WEATHERUNAVAILABLE);
    return true;
}
