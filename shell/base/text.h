// Text: one label of the shell, a string drawn into a rectangle with a colour, DrawText flags and
// a shared font, configured in one call from a text style.
#pragma once

#include <windows.h>

#include "base/cstr.h"

class Font;
class CFontStyleTable;

class Text {
public:
    Text();
    Text(const Text&) = delete;
    Text& operator=(const Text&) = delete;
    ~Text();

    // Takes colour, rectangle, format and font from the style; E_FAIL without a table. A
    // non-negative result is success.
    HRESULT Initialize(const wchar_t* text, int styleId, int styleIndex, CFontStyleTable* styles,
                       int largeView, int escapement);
    HRESULT InitializeFromResource(UINT resourceId, int styleId, int styleIndex, CFontStyleTable* styles,
                                   int largeView, int escapement);
    // 1 on success, else the font lookup's failure; format is not used.
    HRESULT Initialize2(const wchar_t* text, const wchar_t* face, int size, UINT format, bool bold,
                        bool italic, bool noClearType, int escapement);

    BOOL SetText(const wchar_t* text);
    BOOL SetTextFromResource(UINT resourceId);
    const CStr& GetText() const { return text_; }

    void SetRect(int x, int y, int width, int height);
    RECT* GetRect(RECT* rect) const;
    void SetFormat(UINT format) { format_ = format; }
    UINT GetFormat() const { return format_; }
    void SetColor(BYTE red, BYTE green, BYTE blue) { colour_ = RGB(red, green, blue); }
    COLORREF GetColor() const { return colour_; }
    void SetVisible(bool visible) { visible_ = visible; }
    bool IsVisible() const { return visible_; }
    const RECT& GetStyleRect() const { return styleRect_; }
    Font* GetFont() const { return font_; }

    void Render(HDC dc);
    void RenderClipped(HDC dc, const RECT* clip);
    // On the frame's window, without erasing; nothing before the frame exists.
    void Invalidate();
    // The height DrawText lays the text out in, with the rectangle adjusted to it.
    int CalcRect(HDC dc, RECT* rect);

private:
    bool visible_ = true;
    CStr text_;
    RECT rect_ = {};
    RECT styleRect_ = {};
    COLORREF colour_ = 0;
    UINT format_ = 0;
    Font* font_ = nullptr;
    CFontStyleTable* styles_ = nullptr;
};
