// Ids of the dialog and menu tests' resources.
#pragma once

#define IDS_OK 10
#define IDS_MENU 11
#define IDD_FORM 100
#define IDD_EXTENDED 101
#define IDD_BROKEN 102
#define IDC_FIELD 1000
#define IDC_GO 1001
#define IDM_MAIN 200
#define IDM_OPEN 201
#define IDM_SAVE 202
#define IDM_QUIT 203
#define IDM_DONE 204
#define IDM_MORE 205
#define IDA_MAIN 300
#define IDR_BAR 400
