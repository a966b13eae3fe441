// qorFrame's date and time pickers: modal scene dialogs that edit a SYSTEMTIME in place, each from
// its own skin with a portrait and a landscape scene, over a dimmed picture of the screen, labelled
// in the user-interface language and laid out again when the display turns.
//   CqDatePicker    a month page with Set and Cancel ("QfwXmlDatePicker.xml")
//   CqDatePickerEx  month, day and year wheels in the locale's order ("QfwXmlDatePickerEx.xml")
//   CqTimePicker    hour and minute fields with repeating step buttons ("QfwXmlTimePicker.xml")
//   CqTimePickerEx  hour, minute and AM/PM wheels ("QfwXmlTimePickerEx.xml")
#pragma once

#include "qfwHosts.h"

class CqMonthCtrl;
struct CqDatePickerData;
struct CqDatePickerExImp;
struct CqTimePickerData;
struct CqTimePickerExImp;

class QFW_API CqDatePicker : public CqSceneDialog {
public:
    CqDatePicker(HINSTANCE module, HWND parent, const SYSTEMTIME* date);
    ~CqDatePicker() override;
    QFW_NO_COPY(CqDatePicker);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

    const SYSTEMTIME& GetDate() const;
    CqMonthCtrl* GetMonthCtrl() const;

private:
    void Layout();
    void RefreshTitle(bool update);
    CqDatePickerData* m_picker;
};

class QFW_API CqDatePickerEx : public CqSceneDialog {
public:
    CqDatePickerEx(HINSTANCE module, HWND parent, const SYSTEMTIME* date);
    ~CqDatePickerEx() override;
    QFW_NO_COPY(CqDatePickerEx);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

    const SYSTEMTIME& GetDate() const;
    // Each time the wheels come to rest.
    static int OnWheelChanged(CqScene* scene);

private:
    void Layout();
    void ReadWheels();
    void UpdateTitle(bool update);
    CqDatePickerExImp* m_imp;
};

class QFW_API CqTimePicker : public CqSceneDialog {
public:
    CqTimePicker(HINSTANCE module, HWND parent, const SYSTEMTIME* time);
    ~CqTimePicker() override;
    QFW_NO_COPY(CqTimePicker);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    void OnBnPushed(int id) override;
    void OnBnReleased(int id) override;
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);
    LRESULT OnTimer(WPARAM wParam, LPARAM lParam);

    // The time as held: in 12-hour mode an hour of 0-11 and the PM flag.
    const SYSTEMTIME& GetTime() const;
    bool IsPm() const;
    bool Is24Hour() const;
    // The time in 24-hour form, as it is written back.
    WORD Hour24() const;

private:
    void Layout();
    void StepHour(int d);
    void StepMinute(int d);
    // The step of a step button (hour up, hour down, minute up, minute down); false for another ID.
    bool StepFor(int button);
    void SetAmPmColours();
    void UpdateTimeText();
    CqTimePickerData* m_picker;
};

class QFW_API CqTimePickerEx : public CqSceneDialog {
public:
    CqTimePickerEx(HINSTANCE module, HWND parent, const SYSTEMTIME* time);
    ~CqTimePickerEx() override;
    QFW_NO_COPY(CqTimePickerEx);

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    LRESULT OnLButtonDown(WPARAM wParam, LPARAM lParam);
    LRESULT OnLButtonUp(WPARAM wParam, LPARAM lParam);
    LRESULT OnSettingChange(WPARAM wParam, LPARAM lParam);

    const SYSTEMTIME& GetTime() const;
    static int OnWheelChanged(CqScene* scene);

private:
    void Layout();
    void ReadWheels();
    void UpdateTitle(bool update);
    CqTimePickerExImp* m_imp;
};

extern "C" {
// TRUE when the user chose Set: wYear, wMonth, wDayOfWeek and wDay written; FALSE leaves *date.
QFW_API BOOL qorDatePicker(SYSTEMTIME* date, HWND parent);
// Style 1: the wheel picker; any other style: the calendar.
QFW_API BOOL qorDatePickerEx(SYSTEMTIME* date, HWND parent, int style);
// TRUE when the user chose Set: wHour (24-hour form) and wMinute written; FALSE leaves *time.
QFW_API BOOL qorTimePicker(SYSTEMTIME* time, HWND parent);
// Style 1: the wheel picker; any other style: the classic one.
QFW_API BOOL qorTimePickerEx(SYSTEMTIME* time, HWND parent, int style);
}
