// Resource numbers of RevInfo.dll.
#pragma once

#define IDD_ABOUT_POCKETPC 101
#define IDD_ABOUT_SMARTPHONE 102
#define IDM_ABOUT_DONE 103
#define IDC_ABOUT_REFERENCE 500
#define IDS_MAKER_LINE 801

// The nine texts of the English block; block k uses 1000 * k + the same offsets.
#define IDS_JPEG_CREDIT 1000
#define IDS_ABOUT 1001
#define IDS_PLATFORM_LINE 1002
#define IDS_VERSION 1003
#define IDS_BUILD 1004
#define IDS_RIGHTS 1005
#define IDS_DONE 1006
#define IDS_POCKETPC 1007
#define IDS_SMARTPHONE 1008
