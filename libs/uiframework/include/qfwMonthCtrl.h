// qorFrame's month page: a grid of 7 columns (Sunday first) by 6 rows of day cells, drawn once into
// a bitmap of the control's size. It keeps the month on show and the selected date, tells which
// date lies under a point and turns the page; the calendar date picker feeds it taps.
#pragma once

#include "qfwControl.h"

class CqBitmapGDI;

struct MonthCellInfo {
    int cellWidth;
    int cellHeight;
    HFONT font;
    COLORREF lineColor;
    COLORREF dayColor;
    COLORREF selColor;
    COLORREF otherColor;
    IqBitmap* dayImage;
    IqBitmap* selImage;
    IqBitmap* otherImage;
};

class QFW_API CqMonthCtrl : public CqControl {
public:
    struct Cell {
        WORD year, month, day;
    };

    CqMonthCtrl(IqHostListener* host, IqControlNotifyListener* notify, const SYSTEMTIME* date,
                const MonthCellInfo* info);
    ~CqMonthCtrl() override;
    QFW_NO_COPY(CqMonthCtrl);

    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override;
    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override;
    void SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) override;

    void SetCellInfo(const MonthCellInfo* info);
    void UpdateCalendar(bool update);
    void UpdateCalendarItem(bool update);
    bool UpdateHitItem(int x, int y);
    void NextMonth(int n);
    void PrevMonth(int n);
    void GetTitle(wchar_t* buffer, int cch) const;
    void GetSelDate(SYSTEMTIME* out) const;

    int GetShownYear() const { return m_shownYear; }
    int GetShownMonth() const { return m_shownMonth; }
    const Cell& GetCell(int column, int row) const { return m_cells[column][row]; }
    CqBitmapGDI* GetGridBitmap() const { return m_grid; }

    // 0 Sunday ... 6 Saturday; an invalid month is logged and counts as Sunday.
    static int GetDayofWeek(int year, int month, int day);
    // By the system's calendar.
    static int GetDaysInMonth(int year, int month);

private:
    void MakeGridBitmap();
    void DrawCell(HDC dc, int column, int row, IqBitmap* image, COLORREF colour, int day);
    void DrawGridLines(HDC dc);

    Cell m_cells[7][6] = {};
    MonthCellInfo m_info{};
    int m_shownYear = 0, m_shownMonth = 0;
    SYSTEMTIME m_selected{};
    SYSTEMTIME m_previous{};
    int m_cellWidth = 0, m_cellHeight = 0;
    CqBitmapGDI* m_grid = nullptr;
};
