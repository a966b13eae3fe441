// The main window's private messages, its timer identifiers and the registered messages of the
// shell. Every WM_TIMER and every message the frame does not handle itself is offered to each
// ready tab in turn, so a number here belongs to one owner in the whole shell.
#pragma once

#include <windows.h>

// ---------------------------------------------------------------------------------------------
// Private messages of the main window (zero parameters unless said)

constexpr UINT WM_SHELL_NOP = 1023;        // answered 0 by the window procedure
constexpr UINT WM_TASKBAR_REFRESH = 1155;  // to "HHTaskBar", not to the main window
constexpr UINT WM_SHELL_TALK_KEY = 1232;   // from the platform: wParam 2, lParam 114
constexpr UINT WM_GOTO_HOME_TAB = 2025;
constexpr UINT WM_GOTO_LAUNCHER_TAB = 2026;
constexpr UINT WM_TAB_EMAIL_BADGE = 2027;
constexpr UINT WM_TAB_SMS_BADGE = 2028;
constexpr UINT WM_RELOAD_TAB_ICONS = 2029;
constexpr UINT WM_ACTIVATE_CURRENT_WIDGET = 2030;
constexpr UINT WM_GOTO_WIDGET = 2031;  // wParam: widget type id
constexpr UINT WM_GOTO_TAVRIN_TAB = 2032;
constexpr UINT WM_HOME_WEATHER_QUERY = 2231;
constexpr UINT WM_WEATHER_ANIMATION = 2232;
constexpr UINT WM_CLOCK_REDRAW = 2233;    // wParam: animation kind; lParam: 0 request, 1 done
constexpr UINT WM_LAUNCHER_FIRST = 2525;  // 2525, 2526: the launcher tab
constexpr UINT WM_MAP_SEARCH = 2726;      // the map search tab
constexpr UINT WM_TAVRIN_FIRST = 3125;    // 3125-3128 and 3130-3134: the location journal tab
constexpr UINT WM_PHOTOPICKER_STATUS = 4024;
constexpr UINT WM_SHELL_GO_HOME = 11025;
constexpr UINT WM_SHELL_IGNORED = 11026;
constexpr UINT WM_SOFTKEY_DELAY_DONE = 11027;
constexpr UINT WM_REFRESH_TASKBAR = 11030;
constexpr UINT WM_FAVORITES_FOLDER_CHANGED = 0x8101;  // the internet tab

// The gesture message that the tab strip hands to the scroll engine.
constexpr UINT WM_SHELL_GESTURE = 0x119;

// ---------------------------------------------------------------------------------------------
// Timer identifiers on the main window

constexpr UINT_PTR IDT_SOFTKEY_DELAY = 11028;

// One row per owner; the tabs keep their own named constants, these are the blocks they take.
struct ShellTimerBlock {
    UINT_PTR first;
    UINT_PTR last;
    const char* owner;
};

inline constexpr ShellTimerBlock kShellTimerBlocks[] = {
    {100, 100, "settings"},
    {200, 200, "settings"},
    {300, 300, "settings"},
    {390, 390, "e-mail manager"},
    {393, 396, "e-mail manager"},
    {400, 400, "settings"},
    {900, 900, "internet"},
    {1001, 1002, "TV"},
    {1302, 1302, "sound profile"},
    {2225, 2228, "home"},
    {2230, 2230, "home"},
    {2325, 2328, "e-mail"},
    {2425, 2428, "messaging"},
    {2630, 2630, "weather"},
    {2825, 2825, "people"},
    {3025, 3025, "photo"},
    {3129, 3129, "location journal"},
    {IDT_SOFTKEY_DELAY, IDT_SOFTKEY_DELAY, "frame"},
};

// ---------------------------------------------------------------------------------------------
// Registered messages: each user registers the name itself and keeps the number.

inline constexpr wchar_t kEmailAccountCountChangeName[] = L"5768C78C-5332-4fc4-A356-8959C74A4297";
inline constexpr wchar_t kEmailUnreadCountChangeName[] = L"B9A3E79C-325C-4001-A5AF-420A9A249003";
inline constexpr wchar_t kEmailTotalCountChangeName[] = L"24C1B13D-1B66-4816-A468-77959591B6FC";
inline constexpr wchar_t kEmailRefreshName[] = L"DD78CFFE-28A1-4e82-80D4-D7C8A087E710";
inline constexpr wchar_t kSmsTotalCountChangeName[] = L"A8FD3750-FA03-49bf-AEC6-39626CA899B0";
inline constexpr wchar_t kDialogHostMessageName[] = L"UWM_8CAAA003-1CF7-47cb-9672-086C9E29FBF3";

// The numbers of the five mail and message names, registered before the entry point runs.
extern UINT WM_EMAIL_ACCOUNTCOUNT_CHANGE;
extern UINT WM_EMAIL_UNREADCOUNT_CHANGE;
extern UINT WM_EMAIL_TOTALCOUNT_CHANGE;
extern UINT WM_EMAIL_REFRESH;
extern UINT WM_SMS_TOTALCOUNT_CHANGE;
