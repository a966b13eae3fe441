// CqDatePicker (a month page) and CqDatePickerEx (month, day and year wheels), qorDatePicker and
// qorDatePickerEx.
#include <cwchar>

#include "date_math.h"
#include "message_map.h"
#include "picker_frame.h"
#include "qfwCaptions.h"
#include "qfwControls.h"
#include "qfwMonthCtrl.h"
#include "qfwPickerWheel.h"
#include "qfwPickers.h"
#include "trace.h"

namespace {
// Runs two modal date dialogs, one with a month grid and one with three wheels, and copies the
// chosen date to the caller when the user confirms. Each dialog keeps its date in a private
// record, replaces an invalid one with today, loads its skin and then fills the scene in Layout,
// which runs again when the screen turns. Window messages go through a small map before the base
// dialog sees them. Grid taps and wheel callbacks bring the stored date and the title up to date.
// Controls are found by number, so the ids used here must match those in the skins.
const qfw::PickerSkin kCalendarSkin{L"QfwXmlDatePicker.xml", L"DatePicker_P", L"DatePicker_L"};
const qfw::PickerSkin kWheelSkin{L"QfwXmlDatePickerEx.xml", L"DatePickerEx_P", L"DatePickerEx_L"};
// The seven weekday headings take 1110 to 1116, Sunday first.
constexpr int kFirstHeadId = 1110;
constexpr int kGridId = 3000;
constexpr int kMonthWheel = 3001, kDayWheel = 3002, kYearWheel = 3003;
constexpr int kFirstYear = 1941, kLastYear = 2040;
constexpr DWORD kHeadStyle = 0x10000201;
constexpr COLORREF kWhite = 0xFFFFFF;

// A plain range check: it ignores the year and the length of the month. A zeroed date, which is
// what a picker built with a null pointer starts with, counts as invalid.
bool InvalidDate(const SYSTEMTIME& t) {
    return t.wMonth == 0 || t.wMonth > 12 || t.wDay == 0 || t.wDay > 31;
}

// A control missing from the scene gives an empty rectangle, so callers get zero sizes rather than
// a null pointer.
RECT PosOf(const CqScene& scene, int id) {
    CqControl* control = scene.GetControl(id);
    return control ? control->GetPos() : RECT{};
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The calendar picker

struct CqDatePickerData {
    int orientation = 1;
    SYSTEMTIME date{};
    qfw::ClassicBackdrop backdrop;
    // Null until OnInitDialog, so the handlers test it first. It is handed to the scene with
    // AddControl and not deleted by the picker.
    CqMonthCtrl* grid = nullptr;
};

namespace {
const qfw::MessageMapEntry<CqDatePicker> kCalendarMap[] = {
    {WM_LBUTTONDOWN, &CqDatePicker::OnLButtonDown},
    {WM_LBUTTONUP, &CqDatePicker::OnLButtonUp},
    {WM_SETTINGCHANGE, &CqDatePicker::OnSettingChange},
};

// Gathers the grid's look from the loaded skin: cell size from control 2001, pictures from 2001 to
// 2003, and font and colours by index. Whatever is missing stays zero or null. The pictures are
// borrowed from those controls, so the information has to be collected again after a skin reload.
MonthCellInfo CellInfoOf(const CqScene& scene) {
    MonthCellInfo info{};
    const RECT cell = PosOf(scene, 2001);
    info.cellWidth = cell.right - cell.left;
    info.cellHeight = cell.bottom - cell.top;
    scene.GetFont(4, &info.font);
    scene.GetColor(3, &info.lineColor);
    scene.GetColor(1, &info.dayColor);
    scene.GetColor(2, &info.selColor);
    scene.GetColor(4, &info.otherColor);
    if (CqControl* c = scene.GetControl(2001)) info.dayImage = c->GetBkgBmp();
    if (CqControl* c = scene.GetControl(2003)) info.selImage = c->GetBkgBmp();
    if (CqControl* c = scene.GetControl(2002)) info.otherImage = c->GetBkgBmp();
    return info;
}
}  // namespace

CqDatePicker::CqDatePicker(HINSTANCE module, HWND parent, const SYSTEMTIME* date)
    : CqSceneDialog(module, parent), m_picker(new CqDatePickerData) {
    if (date) m_picker->date = *date;
}

// The background is cleared before the record is deleted, because the wrapper given to the scene
// in Layout is kept inside that record.
CqDatePicker::~CqDatePicker() {
    SetBGBitmap(nullptr);
    delete m_picker;
}

const SYSTEMTIME& CqDatePicker::GetDate() const {
    return m_picker->date;
}
CqMonthCtrl* CqDatePicker::GetMonthCtrl() const {
    return m_picker->grid;
}

// The order matters: the date is made valid before the grid receives its address, and the skin is
// loaded before any position, font or colour is read from it.
BOOL CqDatePicker::OnInitDialog() {
    CqDatePickerData& m = *m_picker;
    QFW_INFO(L"CqDatePicker::OnInitDialog(), %d, %d, %d", m.date.wYear, m.date.wMonth, m.date.wDay);
    if (InvalidDate(m.date)) {
        QFW_ERROR(L"CqDatePicker::m_sysDatePick has invalid value");
        GetLocalTime(&m.date);
    }
    qfw::BeginPicker(*this, kCalendarSkin, &m.orientation, false);
    HWND self = GetSafeHwnd();
    const RECT area = PosOf(*this, 2004);
    // Initial texts only; Layout replaces them with the captions when the skin has the heading row
    // 2005.
    static const wchar_t* const kHeads[7] = {L"Sun", L"Mon", L"Tue", L"Wed", L"Thu", L"Fri", L"Sat"};
    HFONT headFont = nullptr;
    GetFont(2, &headFont);
    for (int k = 0; k < 7; ++k) {
        auto* head = new CqStatic(this, this);
        // Headings are 63 wide at first, so the one for k = 2 runs from area.left + 126 to
        // area.left + 189.
        head->Create(kHeads[k], kHeadStyle, RECT{area.left + 63 * k, 85, area.left + 63 * k + 63, 115}, self,
                     kFirstHeadId + k);
        if (headFont) head->SetFont(headFont, false);
        AddControl(head);
    }
    const MonthCellInfo info = CellInfoOf(*this);
    m.grid = new CqMonthCtrl(this, this, &m.date, &info);
    m.grid->Create(QFW_STYLE_VISIBLE, area, self, kGridId);
    AddControl(m.grid);
    // Comes after the AddControl calls because Layout looks the headings up by id.
    Layout();
    return TRUE;
}

// The text comes from the grid, not from the stored date, so it also follows a change of month
// that has not been read back yet.
void CqDatePicker::RefreshTitle(bool update) {
    CqControl* title = GetControl(2000);
    if (!title || !m_picker->grid) return;
    wchar_t text[32];
    m_picker->grid->GetTitle(text, 32);
    title->SetText(text, update);
}

// Runs at the start and after every reload. It moves and refreshes the existing grid and headings
// instead of creating new ones, so repeating it adds no controls.
void CqDatePicker::Layout() {
    CqDatePickerData& m = *m_picker;
    const qfw::Caption set(CAPTION_SET), cancel(CAPTION_CANCEL);
    m.backdrop.Build(*this, m.orientation, L"qorbg_calendar.png", L"qorbg_calendar_l.png", L"DatePicker");
    qfw::SetSceneBackdrop(*this, m.backdrop.bitmap, &m.backdrop.wrapper, true);
    if (m.grid) {
        RefreshTitle(false);
        if (CqControl* title = GetControl(2000)) title->SetTextColor(kWhite, 0, false);
        m.grid->SetPos(PosOf(*this, 2004), false, true);
        const MonthCellInfo info = CellInfoOf(*this);
        m.grid->SetCellInfo(&info);
        if (CqControl* row = GetControl(2005)) {
            const RECT r = row->GetPos();
            HFONT headFont = nullptr;
            GetFont(2, &headFont);
            for (int k = 0; k < 7; ++k) {
                auto* head = dynamic_cast<CqStatic*>(GetControl(kFirstHeadId + k));
                if (!head) continue;
                // Relies on the seven weekday captions being numbered consecutively from Sunday,
                // in step with the heading ids.
                const qfw::Caption day(CAPTION_SUNDAY + k);
                // Columns follow the grid's cell width. With r.left 10 and a width of 60, heading
                // 2 runs from 130 to 189, which leaves one unit free before the next.
                const int left = r.left + k * info.cellWidth;
                // Creating an existing heading again gives it its new text and place; the font is
                // then applied once more.
                head->Create(day.text, kHeadStyle, RECT{left, r.top, left + info.cellWidth - 1, r.bottom},
                             GetSafeHwnd(), kFirstHeadId + k);
                if (headFont) head->SetFont(headFont, false);
            }
        }
    }
    qfw::SetControlText(*this, 1001, set.text, 1);
    qfw::SetControlText(*this, 1002, cancel.text, 1);
    RefreshTitle(false);
}

// A handler's result ends the processing only when it is not zero. The mouse handlers return 1 and
// stop here, while OnSettingChange returns 0 and lets the base dialog see the message as well.
LRESULT CqDatePicker::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (qfw::RunMessageMap(kCalendarMap, this, message, wParam, lParam, &result) && result) return result;
    return CqSceneDialog::WndProc(message, wParam, lParam);
}

LRESULT CqDatePicker::OnLButtonDown(WPARAM wParam, LPARAM lParam) {
    const POINT p = qfw::PointOfLParam(lParam);
    QFW_INFO(L"CqDatePicker::OnLButtonDown(%d, %d) ", p.x, p.y);
    // The grid is tested in logical coordinates, whereas the scene's own handler below still gets
    // the original lParam.
    POINT logical = p;
    DPtoLP(&logical);
    if (m_picker->grid && m_picker->grid->UpdateHitItem(logical.x, logical.y)) {
        m_picker->grid->GetSelDate(&m_picker->date);
        if (GetControl(2000)) {
            RefreshTitle(false);
            UpdateScene();
        }
    }
    // Called directly because the return value of 1 keeps WndProc from passing the message on;
    // without this call the buttons would miss the press.
    CqScene::OnLButtonDown(wParam, lParam);
    return 1;
}

LRESULT CqDatePicker::OnLButtonUp(WPARAM wParam, LPARAM lParam) {
    const POINT p = qfw::PointOfLParam(lParam);
    QFW_INFO(L"CqDatePicker::OnLButtonUp(%d, %d) ", p.x, p.y);
    CqScene::OnLButtonUp(wParam, lParam);
    return 1;
}

// Layout is needed only when ReloadOnTurn reports a reload, since the positions, fonts and
// pictures then come from a newly loaded skin.
LRESULT CqDatePicker::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"SettingChange:(%x, %x) ", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    if (!qfw::ReloadOnTurn(*this, kCalendarSkin, wParam, &m_picker->orientation)) return 0;
    Layout();
    UpdateScene();
    return 0;
}

void CqDatePicker::OnBnClicked(int id) {
    QFW_INFO(L"OnBnClicked = %d ", id);
    CqMonthCtrl* grid = m_picker->grid;
    switch (id) {
        case 1003:
        case 1004:
            if (!grid) return;
            // Stepping a month refreshes the title but leaves the stored date alone; the selection
            // is read from the grid when the dialog closes.
            if (id == 1003)
                grid->PrevMonth(1);
            else
                grid->NextMonth(1);
            RefreshTitle(false);
            UpdateScene();
            break;
        case 1001:
        case 1002:
            // The date is read on cancel too, but qorDatePicker copies it out only after IDOK.
            if (grid) grid->GetSelDate(&m_picker->date);
            EndDialog(id == 1001 ? IDOK : IDCANCEL);
            break;
        default:
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The wheel picker

struct CqDatePickerExImp {
    // The picker's destructor clears the scene's background before this runs, so the wrapper is no
    // longer in use when it is deleted.
    virtual ~CqDatePickerExImp() { delete background; }
    qfw::TurningBackdrop backdrop;
    CqBitmapGDI* background = nullptr;
    EM_SCREENMODE screenMode = SCREENMODE_CANCEL;
    SYSTEMTIME value{};
    // Indexed by screen column, that is by controls 2001 to 2003, as is expand. The wheels array
    // is indexed by meaning, and Layout joins the two.
    RECT column[3] = {};
    UINT expand[3][4] = {};
    wchar_t longDatePicture[260] = {};
    int orientation = 1;
    CqPickerWheel* wheels[3] = {};  // month, day, year

    CqPickerWheel* Month() const { return wheels[0]; }
    CqPickerWheel* Day() const { return wheels[1]; }
    CqPickerWheel* Year() const { return wheels[2]; }
    // Any wheel may be null, and a date can be put together only from all three.
    bool AllWheels() const { return wheels[0] && wheels[1] && wheels[2]; }
};

namespace {
const qfw::MessageMapEntry<CqDatePickerEx> kWheelMap[] = {
    {WM_LBUTTONDOWN, &CqDatePickerEx::OnLButtonDown},
    {WM_LBUTTONUP, &CqDatePickerEx::OnLButtonUp},
    {WM_SETTINGCHANGE, &CqDatePickerEx::OnSettingChange},
};

// The columns the month, day and year wheels take, by the system locale's long-date order.
struct ColumnOrder {
    int month, day, year;
    // Indexed by column, whereas the three numbers above give the column for each part of the
    // date.
    int captions[3];
};
// The locale value is one digit plus a terminator. For "1", day-month-year, the day takes column
// 0, the month column 1 and the year column 2. If the call fails, the zeroed buffer leads to
// month-day-year.
ColumnOrder OrderOfLocale() {
    wchar_t order[2] = {};
    GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_ILDATE, order, 2);
    if (order[0] == L'1') return {1, 0, 2, {CAPTION_DAY, CAPTION_MONTH, CAPTION_YEAR}};
    if (order[0] == L'2') return {1, 2, 0, {CAPTION_YEAR, CAPTION_MONTH, CAPTION_DAY}};
    return {0, 1, 2, {CAPTION_MONTH, CAPTION_DAY, CAPTION_YEAR}};
}
}  // namespace

CqDatePickerEx::CqDatePickerEx(HINSTANCE module, HWND parent, const SYSTEMTIME* date)
    : CqSceneDialog(module, parent), m_imp(new CqDatePickerExImp) {
    if (date) m_imp->value = *date;
    QFW_INFO(L"CqDatePickerEx::CqDatePickerEx(), %d, %d, %d", m_imp->value.wYear, m_imp->value.wMonth,
             m_imp->value.wDay);
}

CqDatePickerEx::~CqDatePickerEx() {
    SetBGBitmap(nullptr);  // the wheels went with the scene's controls when the window was destroyed
    delete m_imp;
}

const SYSTEMTIME& CqDatePickerEx::GetDate() const {
    return m_imp->value;
}

BOOL CqDatePickerEx::OnInitDialog() {
    CqDatePickerExImp& m = *m_imp;
    QFW_INFO(L"CqDatePickerEx::OnInitDialog(), %d, %d, %d", m.value.wYear, m.value.wMonth, m.value.wDay);
    if (InvalidDate(m.value)) {
        QFW_ERROR(L"CqDatePickerEx::m_sysDateCurrent has invalid value");
        GetLocalTime(&m.value);
    }
    qfw::BeginPicker(*this, kWheelSkin, &m.orientation, true);
    // Read before Layout, which uses the mode to choose the backdrop.
    m.screenMode = GetScreenMode();
    Layout();
    return TRUE;
}

// Unlike the calendar's Layout, this discards the wheels and builds new ones from the stored date,
// so m.value must hold the current choice before a rebuild.
void CqDatePickerEx::Layout() {
    CqDatePickerExImp& m = *m_imp;
    const qfw::Caption set(CAPTION_SET), cancel(CAPTION_CANCEL);
    m.backdrop.Update(GetSafeHwnd(), m.screenMode == SCREENMODE_FULLNOBAR);
    qfw::SetSceneBackdrop(*this, m.backdrop.Current(), &m.background, false);
    qfw::SetControlText(*this, 1, set.text, -1);
    qfw::SetControlText(*this, 2, cancel.text, -1);
    for (int i = 0; i < 3; ++i) {
        m.column[i] = PosOf(*this, 2001 + i);
        if (CqControl* c = GetControl(2001 + i))
            c->GetHitExp(&m.expand[i][0], &m.expand[i][1], &m.expand[i][2], &m.expand[i][3]);
    }
    CqControl* first = GetControl(2001);
    HFONT font = first ? first->GetFont() : nullptr;
    const ColumnOrder order = OrderOfLocale();
    for (int i = 0; i < 3; ++i)
        qfw::SetControlText(*this, 1002 + i, qfw::Caption(order.captions[i]).text, -1);
    // The old wheels must go before the array is filled again, or their pointers would be lost.
    qfw::DropWheels(*this, m.wheels, 3);
    // For a year-month-day locale this is {1, 2, 0}: the year wheel stands in column 0 but is
    // still wheels[2].
    const int columns[3] = {order.month, order.day, order.year};
    const int ids[3] = {kMonthWheel, kDayWheel, kYearWheel};
    for (int i = 0; i < 3; ++i)
        m.wheels[i] =
            qfw::MakeWheel(*this, &OnWheelChanged, m.column[columns[i]], m.expand[columns[i]], ids[i], font);
    if (m.Month()) {
        m.Month()->SetRange(1, 12);
        m.Month()->SetValue(m.value.wMonth);
    }
    if (m.Day()) {
        // The range comes before the value and depends on year and month: February 2023 gives 1 to
        // 28.
        m.Day()->SetRange(1, qfw::DaysInMonth(m.value.wYear, m.value.wMonth));
        m.Day()->SetValue(m.value.wDay);
    }
    if (m.Year()) {
        m.Year()->SetRange(kFirstYear, kLastYear);
        m.Year()->SetValue(m.value.wYear);
    }
    // Read before the title is formatted, and again at each layout, so a changed locale setting is
    // picked up then.
    GetLocaleInfoW(LOCALE_SYSTEM_DEFAULT, LOCALE_SLONGDATE, m.longDatePicture, 260);
    UpdateTitle(false);
}

// Takes the date from the wheels and fits the day to the month. With 31 January showing, a turn to
// April gives 30 days, so the range becomes 1 to 30 and the day 30. If a wheel is missing, the
// stored date stays as it was.
void CqDatePickerEx::ReadWheels() {
    CqDatePickerExImp& m = *m_imp;
    if (!m.AllWheels()) return;
    const int year = m.Year()->GetValue(), month = m.Month()->GetValue();
    int day = m.Day()->GetValue();
    const int days = qfw::DaysInMonth(year, month);
    // The range is touched only when the month's length differs from the wheel's count, so a
    // change from July to August leaves the day wheel alone.
    if (m.Day()->GetValueCount() != days) {
        m.Day()->SetRange(1, days);
        if (day > days) {
            m.Day()->SetValue(days);
            day = days;
        } else {
            // Set again after the range change, so the chosen day does not depend on what SetRange
            // leaves selected.
            m.Day()->SetValue(day);
        }
    }
    m.value.wYear = static_cast<WORD>(year);
    m.value.wMonth = static_cast<WORD>(month);
    m.value.wDay = static_cast<WORD>(day);
    const int weekday = qfw::DayOfWeek(year, month, day);
    if (weekday < 0)
        QFW_ERROR(L"CqDatePickerExImp::GetDayofWeek(%d, %d, %d), invalid Month", year, month, day);
    // A failed lookup is stored as 0, because -1 would turn into 65535 in a WORD.
    m.value.wDayOfWeek = static_cast<WORD>(weekday < 0 ? 0 : weekday);
}

void CqDatePickerEx::UpdateTitle(bool update) {
    CqDatePickerExImp& m = *m_imp;
    if (!m.AllWheels()) return;
    // While a wheel is still turning its value is not final, so neither the title nor the stored
    // date is changed.
    for (CqPickerWheel* wheel : m.wheels)
        if (wheel->IsScrolling()) return;
    ReadWheels();
    if (CqControl* title = GetControl(1001)) {
        // The weekday can stay zero: GetDateFormatW works it out from the year, month and day.
        SYSTEMTIME date{};
        date.wYear = m.value.wYear;
        date.wMonth = m.value.wMonth;
        date.wDay = m.value.wDay;
        wchar_t text[32] = {};
        GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &date, m.longDatePicture, text, 32);
        title->SetText(text, update);
    }
}

// The callback given to every wheel. It receives only the scene, so the cast finds the picker
// again; for any other scene it returns 0 and does nothing.
int CqDatePickerEx::OnWheelChanged(CqScene* scene) {
    auto* picker = dynamic_cast<CqDatePickerEx*>(scene);
    if (!picker) return 0;
    picker->UpdateTitle(false);
    picker->UpdateScene();
    return 1;
}

LRESULT CqDatePickerEx::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    if (qfw::RunMessageMap(kWheelMap, this, message, wParam, lParam, &result) && result) return result;
    return CqSceneDialog::WndProc(message, wParam, lParam);
}

// Only logs. The zero result makes WndProc hand the press to the base dialog, so no direct call to
// the scene is needed as in the calendar.
LRESULT CqDatePickerEx::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT p = qfw::PointOfLParam(lParam);
    QFW_INFO(L"CqDatePickerEx::OnLButtonDown(%d, %d) ", p.x, p.y);
    return 0;
}

LRESULT CqDatePickerEx::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT p = qfw::PointOfLParam(lParam);
    QFW_INFO(L"CqDatePickerEx::OnLButtonUp(%d, %d) ", p.x, p.y);
    return 0;
}

LRESULT CqDatePickerEx::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"SettingChange:(%x, %x) ", static_cast<unsigned>(wParam), static_cast<unsigned>(lParam));
    if (!qfw::ReloadOnTurn(*this, kWheelSkin, wParam, &m_imp->orientation)) return 0;
    Layout();
    UpdateScene();
    return 0;
}

void CqDatePickerEx::OnBnClicked(int id) {
    QFW_INFO(L"OnBnClicked = %d ", id);
    if (id != IDOK && id != IDCANCEL) return;
    // Reads the wheels even if one is still scrolling, unlike UpdateTitle, so the closing date is
    // whatever they report at this moment.
    ReadWheels();
    EndDialog(id);
}

// ---------------------------------------------------------------------------------------------
// Exported functions

namespace {
// Leaves out the time fields, so the caller's hours, minutes, seconds and milliseconds survive the
// choice of a date.
void CopyDate(const SYSTEMTIME& from, SYSTEMTIME* to) {
    to->wYear = from.wYear;
    to->wMonth = from.wMonth;
    to->wDayOfWeek = from.wDayOfWeek;
    to->wDay = from.wDay;
}
}  // namespace

// The caller's date is both the starting value and the result. It is written only after IDOK; on
// cancel or a null pointer the function returns FALSE and changes nothing.
BOOL qorDatePicker(SYSTEMTIME* date, HWND parent) {
    if (!date) return FALSE;
    CqDatePicker picker(nullptr, parent, date);
    if (picker.DoModal(nullptr) != IDOK) return FALSE;
    CopyDate(picker.GetDate(), date);
    return TRUE;
}

BOOL qorDatePickerEx(SYSTEMTIME* date, HWND parent, int style) {
    // Only style 1 selects the wheels; every other value opens the calendar.
    if (style != 1) return qorDatePicker(date, parent);
    if (!date) return FALSE;
    CqDatePickerEx picker(nullptr, parent, date);
    if (picker.DoModal(nullptr) != IDOK) return FALSE;
    // GetDate returns a reference into the picker, so the copy has to be made while the local
    // object still exists.
    CopyDate(picker.GetDate(), date);
    return TRUE;
}
