// The Today screen's item protocol: the record it hands to an item library's ordinal 240, and the
// messages between the screen and the item windows it hosts.
#pragma once

#include "handset/base.h"
#include "handset/user.h"

typedef struct _TODAYLISTITEM {
    WCHAR szName[32];
    DWORD tlit;  // 4: a custom item from a library
    DWORD dwOrderNumber;
    DWORD cyp;  // the item's height in pixels, written by the item
    BOOL fEnabled;
    BOOL fOptions;
    DWORD grfFlags;
    WCHAR szDLLPath[MAX_PATH];
    HINSTANCE hinstDLL;
    HWND hwndCustom;
    BOOL fSizeOnDraw;
    BYTE* prgbCachedData;
    DWORD cbCachedData;
} TODAYLISTITEM;

// What the host hands a custom item's window with a watermark request.
typedef struct {
    HDC hdc;
    RECT rc;
    HWND hwnd;
} TODAYDRAWWATERMARKINFO;

#define TODAY_ITEM_TYPE_CUSTOM 4
// The items the Today screen draws itself.
#define TODAY_ITEM_TYPE_OWNERINFO 0
#define TODAY_ITEM_TYPE_MESSAGING 2
#define TODAY_ITEM_TYPE_DATE 8
#define TODAY_INITIALIZE_ORDINAL 240

// Item to host.
#define TODAYM_GETCOLOR (WM_USER + 100)
#define TODAYM_DRAWWATERMARK (WM_USER + 101)
#define TODAYM_TOOKSELECTION (WM_USER + 102)
// Host to item.
#define WM_TODAYCUSTOM_QUERYREFRESHCACHE (WM_USER + 243)
#define WM_TODAYCUSTOM_RECEIVEDSELECTION (WM_USER + 244)
#define WM_TODAYCUSTOM_LOSTSELECTION (WM_USER + 245)

#define TODAYCOLOR_BACKGROUND 0x10000001
#define TODAYCOLOR_TEXT 0x10000004
#define TODAYCOLOR_HIGHLIGHT 0x10000022
#define TODAYCOLOR_HIGHLIGHTEDTEXT 0x10000023

// The broadcast wParam (with WM_WININICHANGE) that makes the host reload its items.
#define TODAY_RELOAD_ITEMS 0xF2
