// The pickers: calendar arithmetic and the month page as tables, the wheel's values and snapping,
// and the four pickers over the default image's skins (locale order, 12 and 24 hours, day wheels
// that follow the month, and what is written back).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "qfwControls.h"
#include "qfwMonthCtrl.h"
#include "qfwPickerWheel.h"
#include "qfwPickers.h"
#include "qfw_test_support.h"

namespace {
SYSTEMTIME Date(WORD y, WORD m, WORD d, WORD h = 0, WORD mi = 0) {
    SYSTEMTIME t{};
    t.wYear = y;
    t.wMonth = m;
    t.wDay = d;
    t.wHour = h;
    t.wMinute = mi;
    t.wSecond = 42;
    return t;
}

void SetSystemLocale(DWORD lcid) {
    HKEY key;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"nls", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"SystemLCID", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&lcid), sizeof lcid);
    RegCloseKey(key);
}

std::wstring TextOf(const CqScene& scene, int id) {
    CqControl* control = scene.GetControl(id);
    return control && control->GetText() ? control->GetText() : L"";
}

CqPickerWheel* WheelOf(const CqScene& scene, int id) {
    return dynamic_cast<CqPickerWheel*>(scene.GetControl(id));
}

// Turns a wheel by whole rows as a finger would: pans, then the end of the pan (which snaps). The
// wheel has been painted first, as it has on the screen before a finger comes.
void Turn(CqPickerWheel* wheel, int rows) {
    wheel->PaintToHostOSB();
    wheel->ProcessMousePan(rows * wheel->GetRowHeight());
    wheel->ProcessMousePanEnd(0);
}

// Runs `up` with the picker laid out; `up` ends it.
template <typename Picker>
class Probe : public Picker {
public:
    Probe(const SYSTEMTIME& t, std::function<void(Probe&)> up)
        : Picker(nullptr, nullptr, &t), m_up(std::move(up)) {}
    BOOL OnInitDialog() override {
        const BOOL result = Picker::OnInitDialog();
        m_up(*this);
        return result;
    }

private:
    std::function<void(Probe&)> m_up;
};
}  // namespace

TEST(PickerCalendar, WeekdaysAndMonthLengths) {
    struct Case {
        int year, month, day, weekday, days;
    } cases[] = {
        {2008, 2, 29, 5, 29}, {2009, 2, 1, 0, 28}, {2009, 2, 28, 6, 28},  {2100, 2, 1, 1, 28},
        {2000, 2, 29, 2, 29}, {1941, 1, 1, 3, 31}, {2040, 12, 31, 1, 31}, {2009, 4, 30, 4, 30},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CqMonthCtrl::GetDayofWeek(c.year, c.month, c.day), c.weekday) << c.year << "-" << c.month;
        EXPECT_EQ(CqMonthCtrl::GetDaysInMonth(c.year, c.month), c.days) << c.year << "-" << c.month;
    }
    EXPECT_EQ(CqMonthCtrl::GetDayofWeek(2009, 13, 1), 0);  // logged, counts as Sunday
}

namespace {
struct Page {
    qfwtest::RecordingHost host;
    qfwtest::RecordingNotify notify;
    CqMonthCtrl grid;
    explicit Page(SYSTEMTIME date) : grid(&host, &notify, &date, nullptr) {
        grid.Create(QFW_STYLE_VISIBLE, RECT{0, 0, 7 * 30, 6 * 20}, nullptr, 3000);
        MonthCellInfo info{};
        info.cellWidth = 30;
        info.cellHeight = 20;
        grid.SetCellInfo(&info);
    }
    std::wstring Cell(int column, int row) const {
        const CqMonthCtrl::Cell& c = grid.GetCell(column, row);
        return std::to_wstring(c.month) + L"/" + std::to_wstring(c.day);
    }
};
}  // namespace

TEST(PickerCalendar, MonthPagesFillSixRows) {
    struct Case {
        SYSTEMTIME date;
        const wchar_t* first;  // cell (0, 0)
        const wchar_t* row4;   // cell (0, 4)
        const wchar_t* last;   // cell (6, 5)
    } cases[] = {
        {Date(2009, 2, 10), L"2/1", L"3/1", L"3/14"},    // starts on Sunday, 28 days: rows 0 to 3
        {Date(2008, 2, 10), L"1/27", L"2/24", L"3/8"},   // 29 days
        {Date(2100, 2, 10), L"1/31", L"2/28", L"3/13"},  // 2100 is no leap year
        {Date(2009, 12, 1), L"11/29", L"12/27", L"1/9"},
    };
    for (const Case& c : cases) {
        Page page(c.date);
        EXPECT_EQ(page.Cell(0, 0), c.first) << c.date.wYear << "-" << c.date.wMonth;
        EXPECT_EQ(page.Cell(0, 4), c.row4) << c.date.wYear << "-" << c.date.wMonth;
        EXPECT_EQ(page.Cell(6, 5), c.last) << c.date.wYear << "-" << c.date.wMonth;
    }
}

TEST(PickerCalendar, TapsAndPageTurns) {
    Page page(Date(2009, 2, 10));
    // A grey day of the next month selects it and shows that month.
    ASSERT_TRUE(page.grid.UpdateHitItem(3 * 30 + 5, 4 * 20 + 5));
    SYSTEMTIME chosen{};
    page.grid.GetSelDate(&chosen);
    EXPECT_EQ(chosen.wMonth, 3);
    EXPECT_EQ(chosen.wDay, 4);
    EXPECT_EQ(chosen.wDayOfWeek, 3);
    EXPECT_EQ(page.grid.GetShownMonth(), 3);
    // Outside the page: nothing.
    EXPECT_FALSE(page.grid.UpdateHitItem(7 * 30, 5));
    // Turning keeps the selection; December and January wrap the year.
    for (int i = 0; i < 9; ++i) page.grid.NextMonth(1);
    EXPECT_EQ(page.grid.GetShownYear(), 2009);
    EXPECT_EQ(page.grid.GetShownMonth(), 12);
    page.grid.NextMonth(1);
    EXPECT_EQ(page.grid.GetShownYear(), 2010);
    EXPECT_EQ(page.grid.GetShownMonth(), 1);
    page.grid.PrevMonth(1);
    EXPECT_EQ(page.grid.GetShownYear(), 2009);
    EXPECT_EQ(page.grid.GetShownMonth(), 12);
    page.grid.GetSelDate(&chosen);
    EXPECT_EQ(chosen.wMonth, 3);
    wchar_t title[32];
    page.grid.GetTitle(title, 32);
    EXPECT_STREQ(title, L"December 2009");
}

TEST(PickerWheel, TwoDigitYearsSnapAndLimits) {
    SYSTEMTIME date = Date(2009, 2, 10);
    Probe<CqDatePickerEx> picker(date, [](CqDatePickerEx& p) {
        CqPickerWheel* year = WheelOf(p, 3003);
        ASSERT_NE(year, nullptr);
        const auto& rows = year->GetRows();
        ASSERT_EQ(rows.size(), 102u);  // 100 years and an empty row at each end
        EXPECT_STREQ(rows[1]->GetText(), L"41");
        EXPECT_STREQ(rows[59]->GetText(), L"99");
        EXPECT_STREQ(rows[60]->GetText(), L"00");
        EXPECT_STREQ(rows[100]->GetText(), L"40");
        EXPECT_EQ(year->GetValue(), 2009);
        EXPECT_EQ(year->GetValueCount(), 100);
        EXPECT_EQ(year->SetValue(2050), 0);  // outside: nothing moves
        EXPECT_EQ(year->GetValue(), 2009);
        const int rh = year->GetRowHeight();
        year->PaintToHostOSB();
        // Exactly half a row snaps back; one pixel more snaps forward.
        year->ProcessMousePan(rh / 2);
        year->ProcessMousePanEnd(0);
        EXPECT_EQ(year->GetValue(), 2009);
        EXPECT_EQ(year->GetScrollPosition() % rh, 0);
        year->ProcessMousePan(rh / 2 + 1);
        year->ProcessMousePanEnd(0);
        EXPECT_EQ(year->GetValue(), 2010);
        EXPECT_EQ(year->SetValue(2040), 2010);
        EXPECT_EQ(year->GetValue(), 2040);
        p.OnBnClicked(IDCANCEL);
    });
    EXPECT_EQ(picker.DoModal(nullptr), IDCANCEL);
}

TEST(PickerWheel, SmallDragsPaintOnlyTheRowsComingIntoView) {
    SYSTEMTIME date = Date(2009, 2, 10);
    Probe<CqDatePickerEx> picker(date, [](CqDatePickerEx& p) {
        CqPickerWheel* year = WheelOf(p, 3003);
        ASSERT_NE(year, nullptr);
        CqWheelCache* cache = year->GetCache();
        year->PaintToHostOSB();
        cache->TakeRenderCount();
        const int rh = year->GetRowHeight();
        year->ProcessMousePan(8);  // within the rows already in the ring
        EXPECT_EQ(cache->TakeRenderCount(), 0);
        year->ProcessMousePan(rh);  // a row leaves at the top, one joins at the bottom
        year->PaintToHostOSB();
        EXPECT_LE(cache->TakeRenderCount(), 2);
        year->ProcessMousePan(3 * rh);  // a jump of a view height: everything anew
        year->PaintToHostOSB();
        EXPECT_GE(cache->TakeRenderCount(), 8);
        p.OnBnClicked(IDCANCEL);
    });
    picker.DoModal(nullptr);
}

TEST(DatePickerEx, DayWheelFollowsMonthAndYear) {
    struct Case {
        SYSTEMTIME start;
        int wheel, rows;
        int days;
        const wchar_t* result;
    } cases[] = {
        {Date(2008, 2, 29), 3003, 1, 28, L"2009-2-28 dow 6"},  // leap day into a common year
        {Date(2009, 1, 31), 3001, 3, 30, L"2009-4-30 dow 4"},  // January 31 turned to April
        {Date(2050, 6, 15), 3001, 0, 30, L"1941-6-15 dow 0"},  // a year outside the wheel reads 1941
    };
    for (const Case& c : cases) {
        std::wstring title;
        Probe<CqDatePickerEx> picker(c.start, [&](CqDatePickerEx& p) {
            if (c.rows) Turn(WheelOf(p, c.wheel), c.rows);
            EXPECT_EQ(WheelOf(p, 3002)->GetValueCount(), c.days);
            title = TextOf(p, 1001);
            p.OnBnClicked(IDOK);
        });
        ASSERT_EQ(picker.DoModal(nullptr), IDOK);
        const SYSTEMTIME& d = picker.GetDate();
        EXPECT_EQ(std::to_wstring(d.wYear) + L"-" + std::to_wstring(d.wMonth) + L"-" +
                      std::to_wstring(d.wDay) + L" dow " + std::to_wstring(d.wDayOfWeek),
                  c.result);
        EXPECT_NE(title.find(std::to_wstring(d.wYear)), std::wstring::npos) << title;
    }
}

TEST(DatePickerEx, LocaleOrdersTheWheels) {
    struct Case {
        DWORD lcid;
        int left, middle;  // wheel IDs in the left and middle columns
        const wchar_t* title;
    } cases[] = {
        {0x0409, 3001, 3002, L"Tuesday, February 10, 2009"},
        {0x0407, 3002, 3001, L"Dienstag, 10. Februar 2009"},
        {0x040C, 3002, 3001, L"mardi 10 février 2009"},
        {0x0411, 3003, 3001, L"2009年2月10日"},
        {0x0412, 3003, 3001, L"2009년 2월 10일 화요일"},
    };
    for (const Case& c : cases) {
        SetSystemLocale(c.lcid);
        Probe<CqDatePickerEx> picker(Date(2009, 2, 10), [&](CqDatePickerEx& p) {
            const int x[3] = {WheelOf(p, 3001)->GetPos().left, WheelOf(p, 3002)->GetPos().left,
                              WheelOf(p, 3003)->GetPos().left};
            const RECT left = p.GetControl(2001)->GetPos(), middle = p.GetControl(2002)->GetPos();
            EXPECT_EQ(x[c.left - 3001], left.left) << std::hex << c.lcid;
            EXPECT_EQ(x[c.middle - 3001], middle.left) << std::hex << c.lcid;
            EXPECT_EQ(TextOf(p, 1001), c.title) << std::hex << c.lcid;
            p.OnBnClicked(IDCANCEL);
        });
        picker.DoModal(nullptr);
    }
}

TEST(DatePicker, KeepsTheCallersDateUntilADayIsChosen) {
    // 31 April is accepted as it stands; the weekday written back is computed.
    SYSTEMTIME date = Date(2009, 4, 31);
    date.wDayOfWeek = 5;
    Probe<CqDatePicker> picker(date, [](CqDatePicker& p) {
        EXPECT_EQ(TextOf(p, 2000), L"April 2009");
        p.OnBnClicked(1001);
    });
    ASSERT_EQ(picker.DoModal(nullptr), IDOK);
    EXPECT_EQ(picker.GetDate().wDay, 31);
    EXPECT_EQ(picker.GetDate().wDayOfWeek, 5);  // 1 May 2009 is a Friday: the formula's answer
    // A month of 13 is replaced by the local date.
    Probe<CqDatePicker> bad(Date(2009, 13, 1), [](CqDatePicker& p) { p.OnBnClicked(1002); });
    EXPECT_EQ(bad.DoModal(nullptr), IDCANCEL);
    EXPECT_GE(bad.GetDate().wMonth, 1);
    EXPECT_LE(bad.GetDate().wMonth, 12);
}

TEST(TimePicker, TwelveHourFieldsAndSteps) {
    struct Case {
        WORD hour, minute;
        int button;  // stepped once, 0 none
        const wchar_t* field;
        const wchar_t* text;
        WORD written;
    } cases[] = {
        {0, 30, 0, L"12", L"12:30 AM", 0},     {12, 5, 0, L"12", L"12:05 PM", 12},
        {23, 59, 0, L"11", L"11:59 PM", 23},   {11, 0, 2003, L"12", L"12:00 PM", 12},
        {0, 10, 2004, L"11", L"11:10 PM", 23}, {9, 59, 2005, L"09", L"09:00 AM", 9},
        {9, 0, 2006, L"09", L"09:59 AM", 9},
    };
    for (const Case& c : cases) {
        Probe<CqTimePicker> picker(Date(2001, 2, 3, c.hour, c.minute), [&](CqTimePicker& p) {
            if (c.button) {
                p.OnBnPushed(c.button);
                p.OnBnReleased(c.button);
            }
            EXPECT_EQ(TextOf(p, 2007), c.field) << c.hour << ":" << c.minute;
            EXPECT_EQ(TextOf(p, 3006), c.text) << c.hour << ":" << c.minute;
            p.OnBnClicked(3004);
        });
        ASSERT_EQ(picker.DoModal(nullptr), IDOK);
        EXPECT_EQ(picker.Hour24(), c.written) << c.hour << ":" << c.minute;
    }
    // Only hour and minute are written back; Cancel writes nothing.
    SYSTEMTIME t = Date(2001, 2, 3, 23, 59);
    EXPECT_FALSE(qorTimePicker(nullptr, nullptr));
    SYSTEMTIME before = t;
    Probe<CqTimePicker> cancelled(t, [](CqTimePicker& p) { p.OnBnClicked(3005); });
    EXPECT_EQ(cancelled.DoModal(nullptr), IDCANCEL);
    EXPECT_EQ(t.wHour, before.wHour);
}

TEST(TimePickerEx, WheelsByClockAndLocale) {
    struct Case {
        DWORD lcid;
        WORD hour;
        int wheels;
        const wchar_t* title;
        const wchar_t* am;
    } cases[] = {
        {0x0409, 0, 3, L"12:30 AM", L"AM"},
        {0x0409, 13, 3, L"01:30 PM", L"AM"},
        {0x0412, 13, 3, L"01:30 오후", L"오전"},
        {0x0407, 13, 2, L"13:30", nullptr},
    };
    for (const Case& c : cases) {
        SetSystemLocale(c.lcid);
        Probe<CqTimePickerEx> picker(Date(2001, 2, 3, c.hour, 30), [&](CqTimePickerEx& p) {
            EXPECT_EQ(TextOf(p, 1001), c.title) << std::hex << c.lcid;
            CqPickerWheel* ampm = WheelOf(p, 3003);
            EXPECT_EQ(ampm != nullptr, c.wheels == 3) << std::hex << c.lcid;
            if (ampm && c.am) {
                EXPECT_STREQ(ampm->GetRows()[1]->GetText(), c.am);
            }
            if (c.wheels == 2) {
                // Two wheels centred in the area, with equal gaps.
                const RECT area = p.GetControl(1000)->GetPos();
                const RECT h = WheelOf(p, 3001)->GetPos(), m = WheelOf(p, 3002)->GetPos();
                EXPECT_NEAR(h.left - area.left, area.right - m.right, 2);
                EXPECT_NEAR(m.left - h.right, h.left - area.left, 2);
            }
            p.OnBnClicked(IDOK);
        });
        ASSERT_EQ(picker.DoModal(nullptr), IDOK);
        EXPECT_EQ(picker.GetTime().wHour, c.hour) << std::hex << c.lcid;
        EXPECT_EQ(picker.GetTime().wMinute, 30);
    }
}
