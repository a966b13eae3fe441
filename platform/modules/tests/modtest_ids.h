// Resource ids of the test module ModTest.dll, shared by its script and the tests.
#pragma once

#define IDS_HELLO 1
#define IDS_SEVENTEEN 17
#define IDS_CAPTION 100
#define IDS_ESCAPES (IDS_CAPTION + 1)
#define IDB_LOGO 10
#define IDR_BLOB 200
#define IDR_INLINE 300
