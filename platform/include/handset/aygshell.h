// The shell library (aygshell.dll), as the system's code calls it: menu bars with their soft
// keys, dialog and full-screen helpers, the done button, shell execution, notifications, memory
// relief, key events, the input context and the gesture recogniser.
#pragma once

#include "handset/base.h"
#include "handset/errors.h"
#include "handset/user.h"

// ---------------------------------------------------------------------------------------------
// Menu bars. A menu bar is a window of class MENUBAR_CLASS at the bottom of the screen, owned by
// its parent, with up to two soft keys (the phone's soft1 and soft2 keys press them) and, without
// SHCMBF_HIDESIPBUTTON, the input panel's button between them. Its buttons
// come from an SHMENUBAR resource (tools/rc: menu id, button count, then per button image,
// command, state, style, string id, 0, sub-menu index or NOMENU) or, with SHCMBF_HMENU, from the
// top-level items of a menu resource. A button with a sub-menu opens it as a pop-up menu whose
// choice reaches the parent as WM_COMMAND; a plain button posts its command.

#define MENUBAR_CLASS L"menu_worker"

typedef struct tagSHMENUBARINFO {
    DWORD cbSize;  // sizeof(SHMENUBARINFO), or 36 as on the phone
    HWND hwndParent;
    DWORD dwFlags;
    UINT nToolBarId;
    HINSTANCE hInstRes;
    int nBmpId;
    int cBmpImages;
    HWND hwndMB;  // out
    COLORREF clrBk;
} SHMENUBARINFO, *PSHMENUBARINFO;

#define SHCMBF_EMPTYBAR 0x0001
#define SHCMBF_HIDDEN 0x0002
#define SHCMBF_HIDESIPBUTTON 0x0004
#define SHCMBF_COLORBK 0x0008
#define SHCMBF_HMENU 0x0010

#define SHCMBM_SETSUBMENU (WM_USER + 400)
#define SHCMBM_GETSUBMENU (WM_USER + 401)  // lParam: the button's command; the button's menu
#define SHCMBM_GETMENU (WM_USER + 402)     // the bar's whole menu
// wParam: the key; LOWORD(lParam): which flags to change, HIWORD(lParam): their values. With
// SHMBOF_NOTIFY set the key reaches the parent as WM_HOTKEY (lParam: modifiers | key << 16,
// MOD_KEYUP on release); with SHMBOF_NODEFAULT the bar does nothing else with it.
#define SHCMBM_OVERRIDEKEY (WM_USER + 403)
#define SHMBOF_NODEFAULT 0x00000001
#define SHMBOF_NOTIFY 0x00000002
#define MOD_KEYUP 0x1000

// Tool-bar messages that menu bars answer.
#define TB_ENABLEBUTTON (WM_USER + 1)
#define TB_CHECKBUTTON (WM_USER + 2)
#define TB_PRESSBUTTON (WM_USER + 3)
#define TB_HIDEBUTTON (WM_USER + 4)
#define TB_ISBUTTONENABLED (WM_USER + 9)
#define TB_ISBUTTONHIDDEN (WM_USER + 12)
#define TB_BUTTONCOUNT (WM_USER + 24)
#define TB_GETBUTTONINFO (WM_USER + 63)
#define TB_SETBUTTONINFO (WM_USER + 64)

#define TBIF_IMAGE 0x00000001
#define TBIF_TEXT 0x00000002
#define TBIF_STATE 0x00000004
#define TBIF_STYLE 0x00000008
#define TBIF_LPARAM 0x00000010
#define TBIF_COMMAND 0x00000020
#define TBIF_SIZE 0x00000040
#define TBIF_BYINDEX 0x80000000

#define TBSTATE_CHECKED 0x01
#define TBSTATE_PRESSED 0x02
#define TBSTATE_ENABLED 0x04
#define TBSTATE_HIDDEN 0x08
#define TBSTYLE_BUTTON 0x0000
#define TBSTYLE_SEP 0x0001
#define TBSTYLE_CHECK 0x0002
#define TBSTYLE_GROUP 0x0004
#define TBSTYLE_DROPDOWN 0x0008
#define TBSTYLE_AUTOSIZE 0x0010
#define I_IMAGENONE (-2)
#define NOMENU 0xFFFF

typedef struct {
    UINT cbSize;
    DWORD dwMask;
    int idCommand;
    int iImage;
    BYTE fsState;
    BYTE fsStyle;
    WORD cx;
    DWORD_PTR lParam;  // a button with a sub-menu: the menu
    LPWSTR pszText;
    int cchText;
} TBBUTTONINFOW, *LPTBBUTTONINFOW;
typedef TBBUTTONINFOW TBBUTTONINFO;
typedef LPTBBUTTONINFOW LPTBBUTTONINFO;

extern "C" {
BOOL SHCreateMenuBar(SHMENUBARINFO* pmbi);
// The menu bar of a window (the most recently made one of those it owns), or NULL.
HWND SHFindMenuBar(HWND hwnd);
}

// ---------------------------------------------------------------------------------------------
// Dialogs, full screen and the done button

typedef struct tagSHINITDLGINFO {
    DWORD dwMask;
    HWND hDlg;
    DWORD dwFlags;
} SHINITDLGINFO, *PSHINITDLGINFO;

#define SHIDIM_FLAGS 0x0001
#define SHIDIF_DONEBUTTON 0x0001
#define SHIDIF_SIZEDLG 0x0002
#define SHIDIF_SIZEDLGFULLSCREEN 0x0004
#define SHIDIF_SIPDOWN 0x0008
#define SHIDIF_FULLSCREENNOMENUBAR 0x0010
#define SHIDIF_EMPTYMENU 0x0020
#define SHIDIF_WANTSCROLLBAR 0x0040

#define SHFS_SHOWTASKBAR 0x0001
#define SHFS_HIDETASKBAR 0x0002
#define SHFS_SHOWSIPBUTTON 0x0004
#define SHFS_HIDESIPBUTTON 0x0008
#define SHFS_SHOWSTARTICON 0x0010
#define SHFS_HIDESTARTICON 0x0020

// The done button: "ok" (posts WM_COMMAND IDOK) or "x" (IDCANCEL), drawn at the top right of
// the screen while its window is shown. WS_EX_CAPTIONOKBTN gives a dialog the "ok" one.
#define SHDB_SHOW 0x0001
#define SHDB_HIDE 0x0002
#define SHDB_SHOWCANCEL 0x0004

typedef struct {
    DWORD cbSize;
    HWND hwndLastFocus;
    UINT fSipUp : 1;
    UINT fSipOnDeactivation : 1;
    UINT fActive : 1;
    UINT fReserved : 29;
} SHACTIVATEINFO, *PSHACTIVATEINFO;

#define SHA_INPUTDIALOG 0x00000001

extern "C" {
// SHIDIF_SIZEDLGFULLSCREEN: the work area above the menu bar; SHIDIF_FULLSCREENNOMENUBAR: the
// whole work area; SHIDIF_DONEBUTTON: the "ok" done button.
BOOL SHInitDialog(PSHINITDLGINFO pshidi);
// Hides or shows the task bar ("HHTaskBar") for the window; the start icon and the input-panel
// button have nothing to hide here.
BOOL SHFullScreen(HWND hwndRequester, DWORD dwState);
BOOL SHDoneButton(HWND hwndRequester, DWORD dwState);
// The activation record: deactivation keeps the focus window and the input panel's state,
// activation gives them back.
BOOL SHHandleWMActivate(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai, DWORD dwFlags);
// SPI_SETSIPINFO: a window that fills the work area ends where the input panel begins, or above
// its menu bar when the panel goes.
BOOL SHHandleWMSettingChange(HWND hwnd, WPARAM wParam, LPARAM lParam, SHACTIVATEINFO* psai);
// Registers the shell's extra window classes: "SIPPREF", the invisible window that dialogs
// with edit fields carry.
BOOL SHInitExtraControls(void);
}

// ---------------------------------------------------------------------------------------------
// Shell execution, notifications, memory, keys

typedef struct _SHELLEXECUTEINFOW {
    DWORD cbSize;  // sizeof(SHELLEXECUTEINFOW), or 60 as on the phone
    ULONG fMask;
    HWND hwnd;
    LPCWSTR lpVerb;
    LPCWSTR lpFile;
    LPCWSTR lpParameters;
    LPCWSTR lpDirectory;
    int nShow;
    HINSTANCE hInstApp;  // out: > 32 on success
    void* lpIDList;
    LPCWSTR lpClass;
    HKEY hkeyClass;
    DWORD dwHotKey;
    HANDLE hIcon;
    HANDLE hProcess;  // out, with SEE_MASK_NOCLOSEPROCESS
} SHELLEXECUTEINFOW, *LPSHELLEXECUTEINFOW;
typedef SHELLEXECUTEINFOW SHELLEXECUTEINFO;
typedef LPSHELLEXECUTEINFOW LPSHELLEXECUTEINFO;

#define SEE_MASK_CLASSNAME 0x00000001
#define SEE_MASK_CLASSKEY 0x00000003
#define SEE_MASK_NOCLOSEPROCESS 0x00000040
#define SEE_MASK_FLAG_DDEWAIT 0x00000100
#define SEE_MASK_FLAG_NO_UI 0x00000400

#define KEYEVENTF_EXTENDEDKEY 0x0001
#define KEYEVENTF_KEYUP 0x0002
#define KEYEVENTF_SILENT 0x0004

extern "C" {
// A program (its CE path, or a name the program table knows) starts with the parameters as
// its command line; a document starts the program that HKEY_CLASSES_ROOT names for its
// extension ("shell\open\command", "%1" the document). No text goes through a command shell.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO lpExecInfo);
// Nothing else shows notifications on the handset: removing one that is not there succeeds.
HRESULT SHNotificationRemove(const CLSID* pclsid, DWORD dwID);
// Asks programs in the background to close (WM_CLOSE, oldest first) until dwMemSought bytes
// are available; TRUE when they are.
BOOL SHCloseApps(DWORD dwMemSought);
void keybd_event(BYTE bVk, BYTE bScan, DWORD dwFlags, DWORD_PTR dwExtraInfo);
}

// ---------------------------------------------------------------------------------------------
// Input context and gestures

#define SHIC_FEATURE_RESTOREDEFAULT 0
#define SHIC_FEATURE_AUTOCORRECT 1
#define SHIC_FEATURE_AUTOSUGGEST 2
#define SHIC_FEATURE_HAVETRAILER 3
#define SHIC_FEATURE_CLASS 4

typedef struct tagSHRGI {
    DWORD cbSize;  // sizeof(SHRGINFO), or 20 as on the phone
    HWND hwndClient;
    POINT ptDown;  // client coordinates of hwndClient
    DWORD dwFlags;
} SHRGINFO, *PSHRGINFO;

#define SHRG_RETURNCMD 0x00000001
#define SHRG_NOTIFYPARENT 0x00000002
#define SHRG_LONGDELAY 0x00000008
#define GN_CONTEXTMENU 1000

// WM_GESTURE's wParam when the pen rests on a window for the hold time; lParam: the screen
// point (x in the low, y in the high word).
#define GID_HOLD 9

extern "C" {
// Feature SHIC_FEATURE_CLASS: lpValue is the input-context class text ("phone" ...).
HRESULT SHSetInputContext(HWND hwnd, DWORD dwFeature, const void* lpValue);
// *pcbSize: bytes of lpValue in, bytes needed out.
HRESULT SHGetInputContext(HWND hwnd, DWORD dwFeature, void* lpValue, DWORD* pcbSize);
// Waits while the pen stays down near ptDown: GN_CONTEXTMENU (1000) once it has rested for the
// hold time, 0 when it was lifted or moved away first (that input stays queued).
DWORD SHRecognizeGesture(SHRGINFO* shrg);
}
