// The scroll information record that widgets and scroll bars exchange.
#pragma once

#include "handset/base.h"

// Defines a scroll state record and the mask bits that select its fields.
#define SIF_RANGE 0x0001
#define SIF_PAGE 0x0002
#define SIF_POS 0x0004
#define SIF_DISABLENOSCROLL 0x0008
#define SIF_TRACKPOS 0x0010
// Equals 0x17; SIF_DISABLENOSCROLL stays out because it selects no field.
#define SIF_ALL (SIF_RANGE | SIF_PAGE | SIF_POS | SIF_TRACKPOS)

typedef struct tagSCROLLINFO {
    UINT cbSize;
    UINT fMask;
    int nMin;
    int nMax;
    UINT nPage;
    int nPos;
    int nTrackPos;
} SCROLLINFO, *LPSCROLLINFO;
typedef const SCROLLINFO* LPCSCROLLINFO;
// Seven 4-byte fields make 28, so there is no padding.
static_assert(sizeof(SCROLLINFO) == 28, "the record is 28 bytes");
