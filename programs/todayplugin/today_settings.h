// What the item keeps in the Today screen's settings and its own: the theme colours it copies for
// the shell's home tab, the other items it switches off, and the launch-time rules.
#pragma once

#include <windows.h>

#include "handset/today.h"

namespace today {

constexpr UINT kGetColor = TODAYM_GETCOLOR;
constexpr UINT kDrawWatermark = TODAYM_DRAWWATERMARK;
constexpr UINT kTookSelection = TODAYM_TOOKSELECTION;
constexpr DWORD kColorText = TODAYCOLOR_TEXT;
constexpr DWORD kColorHighlightBk = TODAYCOLOR_HIGHLIGHT;
constexpr DWORD kColorHighlightText = TODAYCOLOR_HIGHLIGHTEDTEXT;
constexpr WPARAM kReloadItems = TODAY_RELOAD_ITEMS;

struct TodayColors {
    COLORREF highlightBk = 0;
    COLORREF text = 0;
    COLORREF highlightText = 0;
    bool operator==(const TodayColors&) const = default;
};

// Asks the Today screen for its three colours and writes them under the item's key when any
// differs from the kept ones; true when nothing had to be written or writing worked.
bool SaveTodayColors(HWND todayWindow, TodayColors* kept);

// Switches every other enabled Today item off (not "Lumetra", not the "ExtraPlugin" one), writes the
// date line and the watermark transparency 0, and broadcasts the reload once when anything changed.
// Returns whether it changed an item.
bool DisableTodayPlugins();

// 100-ns units of the local time, as the launch time is kept.
ULONGLONG LocalTimeNow();
// More than 300 seconds since the last launch (0: never launched).
bool IsLaunchTimeValid(ULONGLONG lastLaunch, ULONGLONG now);
// More than the minutes since the last launch; a clock set back gives false.
bool IsLaunchTimeMoreThan(ULONGLONG lastLaunch, ULONGLONG now, DWORD minutes);

// One trace line: "[hh:mm:ss:tick][Pelara2DPlugin][level][operation] message".
void Trace(const wchar_t* level, const wchar_t* operation, const wchar_t* format, ...);

}  // namespace today
