// The optional style-metrics library qorStyleGauge.dll: a device may override default images,
// fonts and metrics. Each entry answers 0 when it supplies the value.
#pragma once

#include "qfwBase.h"

struct ImageGaugeRecord {
    wchar_t fileName[260];
    DWORD blockCount;
    DWORD imageFlags;  // the shared-resource "OPCode" bits
    DWORD reserved;
    RECT grid;
};

struct FontGaugeRecord {
    wchar_t faceName[260];
    int height;
    COLORREF color;
    DWORD style;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
    DWORD unused[2];
};

using QorGetImageGaugeProc = int (*)(int imageId, ImageGaugeRecord* record);
using QorGetFontGaugeProc = int (*)(int fontId, FontGaugeRecord* record);
using QorGetStyleGaugeProc = int (*)(int metricId, DWORD* value);
