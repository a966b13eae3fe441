// The shell library's notification bubbles: a bubble over the screen with an icon, a title, an
// HTML body and one or two buttons; a tap on a button sends WM_COMMAND (the button's command,
// lParam the bubble's identifier) to the sink window and closes the bubble.
#pragma once

#include "handset/base.h"
#include "handset/com.h"

typedef enum _SHNP {
    SHNP_INFORMATION = 0x1B1,  // shown at once
    SHNP_ICONIC = 0,
} SHNP;

#define SHNF_STRAIGHTTOTRAY 0x00000001
#define SHNF_CRITICAL 0x00000002
#define SHNF_FORCEMESSAGE 0x00000008
#define SHNF_DISPLAYON 0x00000010  // switch the display on
#define SHNF_SILENT 0x00000040
#define SHNF_TITLETIME 0x00000080  // the time beside the title

typedef struct _SOFTKEYCMD {
    WPARAM wpCmd;
    DWORD grfFlags;
} SOFTKEYCMD;

typedef struct _SOFTKEYNOTIFY {
    LPCWSTR pszTitle;  // NULL: no button
    SOFTKEYCMD skc;
} SOFTKEYNOTIFY;

typedef struct _SHNOTIFICATIONDATA {
    DWORD cbStruct;
    DWORD dwID;
    SHNP npPriority;
    DWORD csDuration;  // seconds
    HICON hicon;
    DWORD grfFlags;
    CLSID clsid;
    HWND hwndSink;
    LPCWSTR pszHTML;
    LPCWSTR pszTitle;
    LPARAM lParam;
    SOFTKEYNOTIFY rgskn[2];
    LPCWSTR pszTodaySK;  // not shown here
    LPCWSTR pszTodayExec;
} SHNOTIFICATIONDATA;

// Set whenever a bubble is shown or goes; each bubble is a key below HKLM "Software\Handset\Bubbles"
// ("Title", "Body" as text, "Buttons" "LABEL=COMMAND" by tabs, "Sink", "Id").
#define kBubblesChangedEvent L"Handset.Bubbles.Changed"

extern "C" {
// Shows the bubble; E_INVALIDARG for a record without a class, an identifier of the class that is
// shown already, or text past the limits (title 255, body 4095 characters).
HRESULT SHNotificationAdd(SHNOTIFICATIONDATA* pndAdd);
}
