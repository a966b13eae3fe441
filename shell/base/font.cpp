/*
 * Builds a GDI font from a face, a size in points and style flags, then lends it to device
 * contexts and windows. Create must have succeeded before Select or SetToWindow has any effect.
 * Select and Unselect go in pairs around the drawing, because a single field remembers the
 * replaced font.
 */
#include "base/font.h"

#include "base/trace.h"

Font::Font() {
    DebugTrace(L"QorHome Font::Font()");
}

Font::~Font() {
    DebugTrace(L"QorHome Font::~Font()");
    if (font_ != nullptr) DeleteObject(font_);
    font_ = nullptr;
    face_.Empty();
}

HRESULT Font::Create(const wchar_t* face, int size, bool bold, bool italic, bool noClearType,
                     int escapement) {
    if (face == nullptr) return E_INVALIDARG;
    if (!face_.Assign(face)) return E_FAIL;
    size_ = size;
    bold_ = bold;
    italic_ = italic;
    noClearType_ = noClearType;
    escapement_ = escapement;

    HDC dc = CreateCompatibleDC(nullptr);
    if (dc == nullptr) return E_FAIL;
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    DeleteDC(dc);

    LOGFONTW lf = {};
    // Points become pixels at 72 points to the inch: size 12 at 96 dpi gives 12 * 96 / 72 = 16.
    lf.lfHeight = size * dpi / 72;  // positive: a cell height
    lf.lfEscapement = escapement;
    lf.lfOrientation = escapement;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfItalic = italic ? TRUE : FALSE;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = noClearType ? DEFAULT_QUALITY : CLEARTYPE_QUALITY;
    // A name of LF_FACESIZE characters or more fails here, with font_ still unchanged.
    HRESULT hr = StringCchCopyW(lf.lfFaceName, LF_FACESIZE, face);
    if (FAILED(hr)) return hr;

    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) return E_FAIL;
    // The old font is deleted only once its successor exists, so a failed creation keeps the
    // previous handle.
    if (font_ != nullptr) DeleteObject(font_);
    font_ = font;
    return S_OK;
}

HRESULT Font::Select(HDC dc) {
    if (font_ == nullptr) return E_FAIL;
    previousFont_ = SelectObject(dc, font_);
    return S_OK;
}

void Font::Unselect(HDC dc) {
    if (previousFont_ != nullptr) SelectObject(dc, previousFont_);
    previousFont_ = nullptr;
}

void Font::SetToWindow(HWND window) {
    if (window != nullptr && font_ != nullptr) SendMessageW(window, WM_SETFONT, WPARAM(font_), TRUE);
}
