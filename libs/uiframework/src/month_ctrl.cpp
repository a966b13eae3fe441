// CqMonthCtrl: the calendar date picker's month page.
#include "qfwMonthCtrl.h"

#include <string>

#include "date_math.h"
#include "qfwDraw.h"
#include "qfwImage.h"
#include "trace.h"

namespace {
// Keeps a month page of seven columns by six rows as an off-screen bitmap, with m_cells recording
// the date behind each cell. SetCellInfo creates the bitmap, without which the drawing methods
// return early. UpdateCalendar then paints the page and fills m_cells, and OnDraw only copies the
// bitmap out. UpdateHitItem turns a point into a cell and its date, then either changes month,
// which repaints the page, or has UpdateCalendarItem repaint just the old and new selection. The
// shown month and the selected date are separate, so paging does not move the selection.
bool SameDay(const SYSTEMTIME& a, int year, int month, int day) {
    return a.wYear == year && a.wMonth == month && a.wDay == day;
}
}  // namespace

int CqMonthCtrl::GetDayofWeek(int year, int month, int day) {
    const int weekday = qfw::DayOfWeek(year, month, day);
    // A negative weekday marks an invalid date. It is logged and becomes 0, so callers that use
    // the result as a column still have a valid index.
    if (weekday >= 0) return weekday;
    QFW_ERROR(L"CqMonthCtrl::GetDayofWeek(%d, %d, %d), invalid Month", year, month, day);
    return 0;
}

int CqMonthCtrl::GetDaysInMonth(int year, int month) {
    return qfw::DaysInMonth(year, month);
}

CqMonthCtrl::CqMonthCtrl(IqHostListener* host, IqControlNotifyListener* notify, const SYSTEMTIME* date,
                         const MonthCellInfo* info)
    : CqControl(host, notify) {
    // Without a date the constructor sets no shown month, and while year or month is zero, drawing
    // and paging do nothing.
    if (date) {
        m_shownYear = date->wYear;
        m_shownMonth = date->wMonth;
        m_selected = *date;
    }
    if (info) {
        m_info = *info;
        m_cellWidth = info->cellWidth;
        m_cellHeight = info->cellHeight;
    }
    QFW_INFO(L"CqMonthCtrl::CqMonthCtrl() ");
}

CqMonthCtrl::~CqMonthCtrl() {
    // The control's background refers to m_grid since MakeGridBitmap, so it is reset before the
    // bitmap goes.
    ResetBkgBmp();
    delete m_grid;
    QFW_INFO(L"CqMonthCtrl::~CqMonthCtrl() ");
}

BOOL CqMonthCtrl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    return CqControl::Create(style, rect, parent, id);
}

void CqMonthCtrl::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    CqControl::SetMargin(left, top, right, bottom, update);
}

void CqMonthCtrl::SetCellInfo(const MonthCellInfo* info) {
    if (!info) return;
    // The copy keeps the caller's image pointers and font, which later redraws use and this class
    // does not release, so they must outlive the control.
    m_info = *info;
    m_cellWidth = info->cellWidth;
    m_cellHeight = info->cellHeight;
    // The bitmap has to come first, since UpdateCalendar returns at once without one.
    MakeGridBitmap();
    UpdateCalendar(true);
}

void CqMonthCtrl::MakeGridBitmap() {
    SIZE size;
    GetSize(&size);
    if (m_grid) {
        int w = 0, h = 0;
        m_grid->GetImageSize(w, h);
        // A bitmap of the right size is kept, and UpdateCalendar paints over it.
        if (w == size.cx && h == size.cy && m_grid->GetBitmap()) return;
    } else {
        m_grid = new CqBitmapGDI;
    }
    if (size.cx <= 0 || size.cy <= 0 || m_grid->Create(GetParentWnd(), size.cx, size.cy, 24) != 0) return;
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ previous = SelectObject(memory, m_grid->GetBitmap());
    HBRUSH brush = CreateSolidBrush(0xFFFF00);
    RECT all{0, 0, size.cx, size.cy};
    FillRect(memory, &all, brush);
    DeleteObject(brush);
    // A bitmap can be selected into only one DC at a time, so it is released here for the drawing
    // methods to select.
    SelectObject(memory, previous);
    DeleteDC(memory);
    SetBkgBmp(m_grid, false);
}

void CqMonthCtrl::DrawCell(HDC dc, int column, int row, IqBitmap* image, COLORREF colour, int day) {
    RECT cell{column * m_cellWidth, row * m_cellHeight, (column + 1) * m_cellWidth, (row + 1) * m_cellHeight};
    // The image goes first so that the number lies on top of it.
    if (image) image->Draw(dc, cell, 0, nullptr);
    ::SetTextColor(dc, colour);
    const std::wstring number = std::to_wstring(day);
    DrawTextW(dc, number.c_str(), -1, &cell, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOCLIP);
}

void CqMonthCtrl::DrawGridLines(HDC dc) {
    SIZE size;
    GetSize(&size);
    HPEN pen = CreatePen(PS_SOLID, 1, m_info.lineColor);
    HGDIOBJ previous = SelectObject(dc, pen);
    // Lines run along the last pixel of a cell: with a width of 60 they are at x 59, 119 and so on
    // up to 419, so each belongs to the cell on its left. Horizontal lines likewise belong to the
    // row above them.
    for (int k = 1; k <= 7; ++k) {
        MoveToEx(dc, k * m_cellWidth - 1, 0, nullptr);
        LineTo(dc, k * m_cellWidth - 1, size.cy);
    }
    MoveToEx(dc, 0, 0, nullptr);
    LineTo(dc, size.cx, 0);
    for (int k = 1; k <= 6; ++k) {
        MoveToEx(dc, 0, k * m_cellHeight - 1, nullptr);
        LineTo(dc, size.cx, k * m_cellHeight - 1);
    }
    SelectObject(dc, previous);
    DeleteObject(pen);
}

// Paints all 42 cells and records their dates. Take 30 days starting in column 3 after a month of
// 31: row 0 opens with 29, 30 and 31, day 30 lands in row 4, column 4, and the next month fills
// the rest with 1 to 9.
void CqMonthCtrl::UpdateCalendar(bool update) {
    if (!m_shownYear || !m_shownMonth || !m_grid || !m_grid->GetBitmap()) return;
    QFW_INFO(L"UpdateCalendar() = %d, %d - 0x%08X ", m_shownYear, m_shownMonth,
             static_cast<unsigned>(reinterpret_cast<UINT_PTR>(m_grid->GetBitmap())));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previousBitmap = SelectObject(dc, m_grid->GetBitmap());
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previousFont = m_info.font ? SelectObject(dc, m_info.font) : nullptr;
    const int days = GetDaysInMonth(m_shownYear, m_shownMonth);
    // January borrows from December of the year before, and December from January of the year
    // after.
    const int prevYear = m_shownMonth == 1 ? m_shownYear - 1 : m_shownYear;
    const int prevMonth = m_shownMonth == 1 ? 12 : m_shownMonth - 1;
    const int nextYear = m_shownMonth == 12 ? m_shownYear + 1 : m_shownYear;
    const int nextMonth = m_shownMonth == 12 ? 1 : m_shownMonth + 1;
    // Date and picture are written together, so a hit always finds the date that is drawn in the
    // cell.
    auto place = [&](int c, int r, int y, int m, int d, IqBitmap* image, COLORREF colour) {
        m_cells[c][r] = Cell{static_cast<WORD>(y), static_cast<WORD>(m), static_cast<WORD>(d)};
        DrawCell(dc, c, r, image, colour, d);
    };
    int row = 0, column = 0;
    for (int day = 1; day <= days; ++day) {
        column = GetDayofWeek(m_shownYear, m_shownMonth, day);
        if (day == 1 && column != 0) {
            const int before = GetDaysInMonth(prevYear, prevMonth);
            for (int c = 0; c < column; ++c)
                place(c, 0, prevYear, prevMonth, before - column + 1 + c, m_info.otherImage,
                      m_info.otherColor);
        }
        const bool selected = SameDay(m_selected, m_shownYear, m_shownMonth, day);
        place(column, row, m_shownYear, m_shownMonth, day, selected ? m_info.selImage : m_info.dayImage,
              selected ? m_info.selColor : m_info.dayColor);
        // Column 6 ends a week. If the last day falls there, row already points at the next, empty
        // row.
        if (column == 6) ++row;
    }
    int next = 1;
    // Completes the last week. A month ending in column 6 starts at 7, so this loop is skipped and
    // the next one begins at row instead of row + 1.
    for (int c = column == 6 ? 7 : column + 1; c < 7 && row < 6; ++c)
        place(c, row, nextYear, nextMonth, next++, m_info.otherImage, m_info.otherColor);
    for (int r = column == 6 ? row : row + 1; r < 6; ++r)
        for (int c = 0; c < 7; ++c)
            place(c, r, nextYear, nextMonth, next++, m_info.otherImage, m_info.otherColor);
    DrawGridLines(dc);
    if (previousFont) SelectObject(dc, previousFont);
    SelectObject(dc, previousBitmap);
    DeleteDC(dc);
    InvalidateRect(nullptr, update);
}

// Repaints only the selected day and the one selected before it, and leaves m_cells alone, so the
// bitmap must already show this month. A previous date in another month matches no day and is
// passed over.
void CqMonthCtrl::UpdateCalendarItem(bool update) {
    if (!m_shownYear || !m_shownMonth || !m_grid || !m_grid->GetBitmap()) return;
    QFW_INFO(L"UpdateCalendarItem() = %d, %d - 0x%08X ", m_shownYear, m_shownMonth,
             static_cast<unsigned>(reinterpret_cast<UINT_PTR>(m_grid->GetBitmap())));
    HDC dc = CreateCompatibleDC(nullptr);
    HGDIOBJ previousBitmap = SelectObject(dc, m_grid->GetBitmap());
    SetBkMode(dc, TRANSPARENT);
    HGDIOBJ previousFont = m_info.font ? SelectObject(dc, m_info.font) : nullptr;
    HPEN pen = CreatePen(PS_SOLID, 1, m_info.lineColor);
    const int days = GetDaysInMonth(m_shownYear, m_shownMonth);
    // The row is found by counting week ends, so the loop goes through the days from 1 even though
    // it draws at most two.
    int row = 0;
    for (int day = 1; day <= days; ++day) {
        const int column = GetDayofWeek(m_shownYear, m_shownMonth, day);
        if (SameDay(m_selected, m_shownYear, m_shownMonth, day)) {
            DrawCell(dc, column, row, m_info.selImage, m_info.selColor, day);
        } else if (SameDay(m_previous, m_shownYear, m_shownMonth, day)) {
            DrawCell(dc, column, row, m_info.dayImage, m_info.dayColor, day);
            HGDIOBJ previousPen = SelectObject(dc, pen);
            const int left = column * m_cellWidth, right = (column + 1) * m_cellWidth;
            MoveToEx(dc, left, (row + 1) * m_cellHeight - 1, nullptr);
            LineTo(dc, right, (row + 1) * m_cellHeight - 1);
            // Only row 0 has a line along its top edge; for other rows the line above lies in the
            // neighbouring cell, which is not repainted.
            if (row == 0) {
                MoveToEx(dc, left, 0, nullptr);
                LineTo(dc, right, 0);
            }
            SelectObject(dc, previousPen);
        }
        if (column == 6) ++row;
    }
    DeleteObject(pen);
    if (previousFont) SelectObject(dc, previousFont);
    SelectObject(dc, previousBitmap);
    DeleteDC(dc);
    InvalidateRect(nullptr, update);
}

bool CqMonthCtrl::UpdateHitItem(int x, int y) {
    QFW_INFO(L"CqMonthCtrl::UpdateHitItem(%d, %d) ", x, y);
    const RECT rect = GetPos();
    if (x < rect.left || x >= rect.right || y < rect.top || y >= rect.bottom) return false;
    if (m_cellWidth <= 0 || m_cellHeight <= 0) return false;
    const int column = (x - rect.left) / m_cellWidth, row = (y - rect.top) / m_cellHeight;
    // The control may be larger than its cells, so a point inside it can still lie past the last
    // column or row.
    if (column > 6 || row > 5) return false;
    const Cell& cell = m_cells[column][row];
    if (!cell.month) return false;  // the page was never drawn
    // The selection changes before any paging, because PrevMonth and NextMonth repaint the page
    // with m_selected highlighted.
    m_previous = m_selected;
    m_selected.wYear = cell.year;
    m_selected.wMonth = cell.month;
    m_selected.wDay = cell.day;
    // The year is compared first, so December 2023 counts as before January 2024. Both results are
    // worked out now because paging rewrites m_cells, to which cell refers.
    const bool before = cell.year < m_shownYear || (cell.year == m_shownYear && cell.month < m_shownMonth);
    const bool after = cell.year > m_shownYear || (cell.year == m_shownYear && cell.month > m_shownMonth);
    if (before)
        PrevMonth(1);
    else if (after)
        NextMonth(1);
    else if (!SameDay(m_previous, cell.year, cell.month, cell.day))
        UpdateCalendarItem(false);
    return true;
}

// Whole years are added first, leaving at most 11 months and so a single carry. From November
// 2023, 14 months give 2024 and month 13, which becomes January 2025.
void CqMonthCtrl::NextMonth(int n) {
    if (!m_shownYear || !m_shownMonth || n <= 0) return;
    m_shownYear += n / 12;
    m_shownMonth += n % 12;
    if (m_shownMonth > 12) {
        ++m_shownYear;
        m_shownMonth -= 12;
    }
    UpdateCalendar(false);
}

// The mirror of NextMonth: 14 months back from January 2024 give 2023 and month -1, which becomes
// November 2022.
void CqMonthCtrl::PrevMonth(int n) {
    if (!m_shownYear || !m_shownMonth || n <= 0) return;
    m_shownYear -= n / 12;
    m_shownMonth -= n % 12;
    if (m_shownMonth < 1) {
        --m_shownYear;
        m_shownMonth += 12;
    }
    UpdateCalendar(false);
}

void CqMonthCtrl::GetTitle(wchar_t* buffer, int cch) const {
    if (!buffer || cch <= 0) return;
    // Emptied first, so the caller does not see old text if formatting fails.
    buffer[0] = 0;
    SYSTEMTIME first{};
    first.wYear = static_cast<WORD>(m_shownYear);
    first.wMonth = static_cast<WORD>(m_shownMonth);
    // Day 1 exists in every month, whereas the selected day might not exist in the shown one and
    // would make the date invalid.
    first.wDay = 1;
    GetDateFormatW(LOCALE_SYSTEM_DEFAULT, 0, &first, L"MMMM yyyy", buffer, cch);
}

// Fills only the date and weekday; the time fields of the caller's structure keep their values.
void CqMonthCtrl::GetSelDate(SYSTEMTIME* out) const {
    if (!out) return;
    out->wYear = m_selected.wYear;
    out->wMonth = m_selected.wMonth;
    out->wDay = m_selected.wDay;
    out->wDayOfWeek = static_cast<WORD>(GetDayofWeek(m_selected.wYear, m_selected.wMonth, m_selected.wDay));
}

LRESULT CqMonthCtrl::OnDraw(HDC dc, POINT origin, const RECT*) {
    if (!(GetStyle() & QFW_STYLE_VISIBLE) || !m_grid) return 0;
    RECT rect = GetPos();
    // The position is shifted by the origin of the drawing surface before the finished page is
    // copied.
    OffsetRect(&rect, origin.x, origin.y);
    m_grid->Draw(dc, rect, 0, nullptr);
    return 0;
}
