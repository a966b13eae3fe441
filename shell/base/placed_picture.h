// PlacedPicture: what Image and BitmapImage share, the picture's place on the screen, whether it
// shows, and where it is in its life (set up, being taken down).
#pragma once

#include <windows.h>

#include "base/cstr.h"
#include "base/layout_records.h"

class PlacedPicture {
public:
    // Moves the picture, keeping its size. Nothing changes while it is being taken down.
    void SetPosition(int x, int y);
    void GetRect(RECT* rect) const;
    bool IsVisible() const { return visible_; }
    void SetVisible(bool visible) { visible_ = visible; }

protected:
    // The two halves of Initialize around the picture's own Clear: a null path or a picture being
    // taken down is refused; then the path is kept, "\Windows\" before it for a relative flag of 1.
    HRESULT CheckInitialize(const wchar_t* path, int relative) const;
    HRESULT KeepPath(const wchar_t* path, int relative);

    PlacedPicture() = default;
    ~PlacedPicture() = default;
    PlacedPicture(const PlacedPicture&) = delete;
    PlacedPicture& operator=(const PlacedPicture&) = delete;

    bool visible_ = true;
    CPosRect rect_;
    CStr path_;
    bool destructing_ = false;
    bool initialized_ = false;
};
