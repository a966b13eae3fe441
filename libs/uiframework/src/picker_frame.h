// The frame the four pickers share: scene choice by orientation, the first steps of initialisation,
// the reload on a turn, and their backdrops (a classic picker's snapshot with its frame picture, a
// wheel picker's turning backdrop).
#pragma once

#include "backdrop.h"
#include "qfwHosts.h"

class CqBitmapGDI;
class CqPickerWheel;

namespace qfw {

struct PickerSkin {
    const wchar_t* file;
    const wchar_t* portrait;
    const wchar_t* landscape;
};

inline const wchar_t* SceneOf(const PickerSkin& skin, int orientation) {
    return orientation == -1 ? skin.landscape : skin.portrait;
}

// Screen mode 4 when the dialog's parent covers the whole screen, else 1.
EM_SCREENMODE ModeOverParent(HWND dialog);

// The frame's steps of OnInitDialog up to and with the scene dialog's own; the orientation in *orientation.
void BeginPicker(CqSceneDialog& dialog, const PickerSkin& skin, int* orientation, bool wheel);

// A turn of the display (wParam 0x3002) to another orientation: reloads the scene and answers true;
// the caller lays out again.
bool ReloadOnTurn(CqScene& scene, const PickerSkin& skin, WPARAM wParam, int* orientation);

// Makes a new wrapper over the bitmap the scene's background; the previous wrapper goes.
void SetSceneBackdrop(CqScene& scene, HBITMAP bitmap, CqBitmapGDI** wrapper, bool opaque);

// The classic pickers' backdrop: a dimmed snapshot at the first build, a flat dark grey after, and
// the frame picture of the orientation drawn into it over scene control 1000.
struct ClassicBackdrop {
    ~ClassicBackdrop();
    void Build(CqSceneDialog& dialog, int orientation, const wchar_t* portraitFrame,
               const wchar_t* landscapeFrame, const wchar_t* pickerName);
    HBITMAP bitmap = nullptr;
    CqBitmapGDI* wrapper = nullptr;
};

// Makes a wheel in a column of the scene and adds it there; null (and traced) when it cannot be
// created.
CqPickerWheel* MakeWheel(CqSceneDialog& dialog, int (*changed)(CqScene*), const RECT& column,
                         const UINT (&expand)[4], int id, HFONT font);
// Takes the wheels out of the scene (which deletes them) and clears the pointers.
void DropWheels(CqSceneDialog& dialog, CqPickerWheel** wheels, int count);

// Sets a control's text when the scene has it; a colour state of 0 or more also turns that state's
// text white.
void SetControlText(CqScene& scene, int id, const wchar_t* text, int whiteState = -1);

// The pen point of a mouse message (signed 16-bit coordinates).
inline POINT PointOfLParam(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

// Loads caption base + offset into a 16-character buffer.
struct Caption {
    explicit Caption(int offset);
    wchar_t text[16];
};

}  // namespace qfw
