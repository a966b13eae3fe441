// The shell library's file calls: the system's special folders, shortcuts and the shell's
// information about a file (its icon). ShellExecuteEx (aygshell.h) opens a shortcut's target.
//
// A shortcut (.lnk) is one line of text, "N#TARGET" with N the number of characters after '#';
// TARGET is a program or document path, quoted when it holds blanks, then its parameters.
#pragma once

#include "handset/base.h"
#include "handset/gdi.h"
#include "handset/handles.h"

#define CSIDL_PROGRAMS 0x0002   // "\Windows\Start Menu\Programs"
#define CSIDL_PERSONAL 0x0005   // "\My Documents"
#define CSIDL_STARTMENU 0x000B  // "\Windows\Start Menu"

typedef struct _SHFILEINFOW {
    HICON hIcon;  // with SHGFI_ICON: a new icon the caller destroys
    int iIcon;
    DWORD dwAttributes;
    WCHAR szDisplayName[MAX_PATH];
    WCHAR szTypeName[80];
} SHFILEINFOW, *LPSHFILEINFOW;
typedef SHFILEINFOW SHFILEINFO;

#define SHGFI_LARGEICON 0x000000000
#define SHGFI_SMALLICON 0x000000001
#define SHGFI_ICON 0x000000100
#define SHGFI_DISPLAYNAME 0x000000200
#define SHGFI_ATTRIBUTES 0x000000800

extern "C" {
// The folder's CE path, without a trailing backslash; fCreate makes it when it is missing.
BOOL SHGetSpecialFolderPath(HWND hwndOwner, LPWSTR lpszPath, int nFolder, BOOL fCreate);
// 0 when the path names nothing. A shortcut shows its target program's icon: the handset's
// programs carry none, so every program and shortcut shows the shell's program icon (a
// shortcut whose target is missing too), other files its document icon; SHGFI_LARGEICON is
// SM_CXICON square, SHGFI_SMALLICON SM_CXSMICON. SHGFI_DISPLAYNAME: the file name.
DWORD_PTR SHGetFileInfo(LPCWSTR pszPath, DWORD dwFileAttributes, SHFILEINFO* psfi, UINT cbFileInfo,
                        UINT uFlags);
// The shortcut's target and parameters as written (quotes kept); FALSE for a file that is not a
// shortcut (ERROR_INVALID_DATA) or a target longer than cchMaxPath (ERROR_INSUFFICIENT_BUFFER).
BOOL SHGetShortcutTarget(LPCWSTR szShortcut, LPWSTR szTarget, int cbMax);
}
