// The scene's private record, shared by its drawing, loading and input parts.
#pragma once

#include <utility>
#include <vector>

#include "qfwScene.h"

class IQorScroll;

// Shared state behind a scene. The pen flags below decide whether moves and releases go to a
// control or stay with the scene.
struct CqSceneData {
    CqScene* owner = nullptr;
    wchar_t skinFile[260] = {};
    wchar_t sceneName[260] = {};
    std::vector<std::pair<int, HFONT>> fonts;
    std::vector<std::pair<int, COLORREF>> colours;
    COLORREF bgColour = 0xEAEAEA;
    IqBitmap* bgImage = nullptr;
    CqControl* caption = nullptr;
    std::vector<CqControl*> controls;
    CqBitmapGDI* buffer = nullptr;
    bool fullRepaint = true;
    struct {
        HDC target = nullptr;
        HDC memory = nullptr;
        HGDIOBJ previous = nullptr;
        RECT rect{};
    } paint;
    HDC paintDC = nullptr;  // the memory DC of OSBBeginPaint, kept
    HBRUSH watermarkBrush = nullptr;
    std::vector<RECT> dirty;
    bool scrolling = true;
    int indicatorWidth = 6;
    int comboMargin = 15;
    SIZE sceneSize{};
    RECT viewport{};
    // May lie outside the range from GetScrollLimit during an overscroll, since SetScrollPos
    // doesn't clamp.
    POINT scrollPos{};
    IQorScroll* scroll = nullptr;
    // While true, OnMouseMove and OnLButtonUp don't forward to controls.
    bool sceneOwnsPen = false;
    // Set when the pressed control's OnLButtonDown returns nonzero; pans and flicks are then
    // ignored.
    bool pressTaken = false;
    CqControl* capture = nullptr;
    CqControl* focus = nullptr;
    HWND sipWindow = nullptr;
};
