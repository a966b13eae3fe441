// The display driver's raw frame buffer (GETRAWFRAMEBUFFER) and its flush escape, and the games
// API's claim of the hardware keys.
#pragma once

#include "handset/base.h"

#define GETRAWFRAMEBUFFER 0x00020001
// The display driver's "raw drawing done" escape: input a DWORD 1, no output; the whole screen is
// shown again.
#define HANDSET_ESCAPE_RAW_DONE 0x2D004

#define FORMAT_565 1

// The panel's own layout: pixel (x, y) is at pFramePointer + x * cxStride + y * cyStride, whichever
// way the display is turned.
typedef struct tagRawFrameBufferInfo {
    WORD wFormat;
    WORD wBPP;
    VOID* pFramePointer;
    int cxStride;
    int cyStride;
    int cxPixels;
    int cyPixels;
} RawFrameBufferInfo;

#ifdef __cplusplus
extern "C" {
#endif

// The hardware keys go to the calling program's windows as plain keys until GXCloseInput.
int GXOpenInput(void);
int GXCloseInput(void);

#ifdef __cplusplus
}
#endif
