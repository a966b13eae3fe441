/*
 * Draws one string with GDI into a stored rectangle. Initialize copies colour, rectangle and
 * format out of a style record, then Initialize2 obtains the font and stores the string. Render
 * and CalcRect select that font into a device context around a single DrawTextW call. Setters
 * change stored state but nothing on screen, so a repaint needs Invalidate as well.
 */
#include "base/text.h"

#include "base/font_factory.h"
#include "base/font_style.h"
#include "base/shell_module.h"
#include "base/trace.h"

namespace {

// DrawText would write the shortened text back into the item's exactly sized buffer.
constexpr UINT kUnsafeFormat = DT_MODIFYSTRING;

}  // namespace

Text::Text() {
    text_.Assign(L"");
}

Text::~Text() {
    if (font_ != nullptr) font_->Release();
    font_ = nullptr;
}

HRESULT Text::Initialize(const wchar_t* text, int styleId, int styleIndex, CFontStyleTable* styles,
                         int largeView, int escapement) {
    if (styles == nullptr) return E_FAIL;
    styles_ = styles;
    // On a failed lookup the record keeps its constructor values.
    CFontStyle style;
    styles->GetStyle(styleId, styleIndex, &style, largeView);
    // Colour, rectangles and format are stored before the font is loaded, so when Initialize2
    // fails on the lookup they are already new while font and string are still the previous ones.
    colour_ = style.GetColor();
    CPosRect rect;
    style.GetRect(&rect);
    rect.ToRECT(&styleRect_);
    rect_ = styleRect_;
    format_ = style.GetFormat();
    return Initialize2(text, style.GetFace(), style.GetSize(), style.GetFormat(), style.IsBold(),
                       style.IsItalic(), style.GetNoClearType(), escapement);
}

HRESULT Text::InitializeFromResource(UINT resourceId, int styleId, int styleIndex, CFontStyleTable* styles,
                                     int largeView, int escapement) {
    CStr text(resourceId);
    return Initialize(text.GetBuffer(), styleId, styleIndex, styles, largeView, escapement);
}

HRESULT Text::Initialize2(const wchar_t* text, const wchar_t* face, int size, UINT /*format*/, bool bold,
                          bool italic, bool noClearType, int escapement) {
    FontFactory* factory = FontFactory::Instance();
    Font* font = nullptr;
    HRESULT hr = factory != nullptr ? factory->Load(face, size, bold, italic, &font, noClearType, escapement)
                                    : E_OUTOFMEMORY;
    if (FAILED(hr)) {
        DebugTrace(L"QorHome Text::Initialize2 End Err");
        return hr;
    }
    // The old reference is given back only after the new font has loaded; a failed lookup
    // therefore leaves the item drawable as before.
    if (font_ != nullptr) font_->Release();
    font_ = font;
    if (!text_.Assign(text)) return E_OUTOFMEMORY;
    DebugTrace(L"QorHome Text::Initialize2 End");
    // 1 is a success code different from S_OK, so callers must test with SUCCEEDED, not compare
    // with S_OK.
    return 1;
}

BOOL Text::SetText(const wchar_t* text) {
    return text_.Assign(text);
}

BOOL Text::SetTextFromResource(UINT resourceId) {
    CStr text(resourceId);
    return text_.Assign(text.GetBuffer());
}

void Text::SetRect(int x, int y, int width, int height) {
    rect_.left = x;
    rect_.top = y;
    rect_.right = x + width;
    rect_.bottom = y + height;
}

RECT* Text::GetRect(RECT* rect) const {
    if (rect != nullptr) *rect = rect_;
    return rect;
}

void Text::Render(HDC dc) {
    if (!visible_ || dc == nullptr || font_ == nullptr || text_.IsEmpty()) return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, colour_);
    if (FAILED(font_->Select(dc))) return;
    RECT rect = rect_;
    DrawTextW(dc, text_.GetBuffer(), int(text_.GetLength()), &rect, format_ & ~kUnsafeFormat);
    font_->Unselect(dc);
}

void Text::RenderClipped(HDC dc, const RECT* clip) {
    RECT common;
    // The clip only decides whether to draw; on an overlap the whole text is drawn. With rect_
    // spanning x 0 to 100, a clip starting at x 100 does not intersect it and nothing is drawn.
    if (clip != nullptr && IntersectRect(&common, &rect_, clip)) Render(dc);
}

void Text::Invalidate() {
    HWND frame = GetShellFrameWindow();
    // A null window would invalidate every window of the handset.
    if (frame != nullptr) InvalidateRect(frame, &rect_, FALSE);
}

int Text::CalcRect(HDC dc, RECT* rect) {
    if (dc == nullptr || rect == nullptr || font_ == nullptr || FAILED(font_->Select(dc))) return 0;
    const wchar_t* text = text_.GetBuffer() != nullptr ? text_.GetBuffer() : L"";
    // DT_CALCRECT measures without drawing. With DT_WORDBREAK in the format, the width passed in
    // rect decides where lines wrap and so the height.
    int height = DrawTextW(dc, text, int(text_.GetLength()), rect, (format_ & ~kUnsafeFormat) | DT_CALCRECT);
    font_->Unselect(dc);
    return height;
}
