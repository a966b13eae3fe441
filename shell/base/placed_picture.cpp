/*
 * Keeps a picture's position and path, and stops moving it or reporting its place once
 * destructing_ is set. CheckInitialize only tests, so a caller can run it before giving up its old
 * state and then let KeepPath store the new path.
 */
#include "base/placed_picture.h"

#include "base/trace.h"

void PlacedPicture::SetPosition(int x, int y) {
    if (destructing_) return;
    rect_.x = x;
    rect_.y = y;
}

void PlacedPicture::GetRect(RECT* rect) const {
    if (destructing_ || rect == nullptr) return;
    rect_.ToRECT(rect);
}

HRESULT PlacedPicture::CheckInitialize(const wchar_t* path, int relative) const {
    if (path == nullptr) return E_INVALIDARG;
    if (destructing_) {
        DebugTrace(L"QorHome Img:Initialize %s RelPath=%d", path, relative);
        return E_INVALIDARG;
    }
    return S_OK;
}

HRESULT PlacedPicture::KeepPath(const wchar_t* path, int relative) {
    // With 1, "a.png" is kept as "\Windows\a.png"; any other flag keeps the path as given.
    if (relative == 1) {
        // Fails only for a name that cannot fit the formatter.
        if (!path_.Format(L"%s%s", L"\\Windows\\", path)) return E_INVALIDARG;
    } else if (!path_.Assign(path)) {
        return E_OUTOFMEMORY;
    }
    DebugTrace(L"QorHome Img:Init %s, %d", path, relative);
    return S_OK;
}
