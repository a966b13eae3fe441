// qorFrame drawing: the device-context wrapper CqDC and the 16-bit (RGB 5-6-5) helpers every screen
// of the framework draws through.
//
//   CqDC                  forwards to the platform's DC calls, adds fills, 3-D frames, nine-grid
//   InitRgb565BitmapInfo  the bit-field header of a 5-6-5 bitmap
//   Blend565              one pixel blend with a 5-bit alpha (0..32)
//   CreateDIB16           16-bit (5-6-5) or 24-bit DIB sections
//   BlendColorIntoDIB     tints a region of a 16-bit DIB into another
//   BlendColorRect        tints a rectangle of a DC (dimming behind message boxes and pickers)
//   EnableVSync           the display driver's vertical-sync switch
//   IsLowResScreen        both screen sides below 480
//   RegDwordValue         one DWORD setting, read or written
#pragma once

#include "qfwBase.h"

// The 5-6-5 bit-field header: a BITMAPINFOHEADER followed by the three channel masks.
struct Rgb565BitmapInfo {
    BITMAPINFOHEADER bmiHeader;
    DWORD masks[3];
};

class QFW_API CqDC {
public:
    CqDC();
    explicit CqDC(HDC dc);
    // A memory DC compatible with the window's whole-window DC (not the window's own DC).
    explicit CqDC(HWND window);
    virtual ~CqDC();
    QFW_NO_COPY(CqDC);

    BOOL CreateCompatibleDC(HDC dc);
    BOOL DeleteDC();
    operator HDC() const { return m_dc; }

    HPEN GetCurrentPen() const;
    HBRUSH GetCurrentBrush() const;
    HFONT GetCurrentFont() const;
    HBITMAP GetCurrentBitmap() const;
    COLORREF GetBkColor() const;
    COLORREF GetTextColor() const;
    int GetBkMode() const;
    UINT GetTextAlign() const;
    int GetTextFaceW(int count, wchar_t* buffer) const;
    POINT GetCurrentPosition() const;
    BOOL GetOutputTextMetrics(TEXTMETRICW* metrics) const;
    SIZE GetOutputTextExtent(LPCWSTR text, int count) const;
    BOOL GetCharABCWidths(UINT first, UINT last, ABC* widths) const;

    HPEN SelectObject(HPEN pen);
    HBRUSH SelectObject(HBRUSH brush);
    HFONT SelectObject(HFONT font);
    HBITMAP SelectObject(HBITMAP bitmap);
    HGDIOBJ SelectStockObject(int index);
    COLORREF SetBkColor(COLORREF color);
    int SetBkMode(int mode);
    int SetROP2(int mode);
    COLORREF SetTextColor(COLORREF color);
    UINT SetTextAlign(UINT align);

    POINT MoveTo(int x, int y);
    POINT MoveTo(POINT point) { return MoveTo(point.x, point.y); }
    BOOL LineTo(int x, int y);
    BOOL LineTo(POINT point) { return LineTo(point.x, point.y); }
    BOOL PolyLine(const POINT* points, int count);
    BOOL Polygon(const POINT* points, int count);
    // A line from the current position to the first point, then through all points; the current
    // position stays. Fewer than 2 points: last error 87 and 0.
    BOOL PolyLineTo(const POINT* points, int count);
    int FillRect(const RECT* rect, HBRUSH brush);
    BOOL InvertRect(const RECT* rect);
    BOOL DrawFocusRect(const RECT* rect);
    BOOL Ellipse(int left, int top, int right, int bottom);
    BOOL Ellipse(const RECT* rect);
    BOOL Rectangle(int left, int top, int right, int bottom);
    BOOL Rectangle(const RECT* rect);
    BOOL RoundRect(int left, int top, int right, int bottom, int width, int height);
    BOOL RoundRect(const RECT* rect, POINT corner);

    BOOL PatBlt(int x, int y, int width, int height, DWORD rop);
    BOOL BitBlt(int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop);
    BOOL StretchBlt(int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    DWORD rop);
    // Nine-grid: corners unscaled, edges stretched along their length, the centre both ways; every
    // piece SRCCOPY (rop is accepted and not used). The AND of the nine results.
    BOOL StretchBlt(int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                    const RECT& grid, DWORD rop);
    BOOL MaskBlt(int x, int y, int width, int height, HDC source, int sx, int sy, HBITMAP mask, int mx,
                 int my, DWORD rop);
    BOOL TransparentImage(int x, int y, int width, int height, HANDLE source, int sx, int sy, int sw, int sh,
                          COLORREF key);
    BOOL ExtTextOutW(int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const int* dx);
    int DrawTextW(LPCWSTR text, int count, RECT* rect, UINT format);
    BOOL DrawEdge(RECT* rect, UINT edge, UINT flags);
    BOOL DrawFrameControl(RECT* rect, UINT type, UINT state);
    BOOL ScrollDC(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect);
    BOOL PasteIcon(int x, int y, HICON icon);
    BOOL PasteIcon(POINT point, HICON icon) { return PasteIcon(point.x, point.y, icon); }

    // Paints with ExtTextOut in opaque mode; the DC's background colour stays changed.
    void FillSolidRect(const RECT* rect, COLORREF color);
    void FillSolidRect(int x, int y, int width, int height, COLORREF color);
    void Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight);
    void Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight);

private:
    HDC m_dc;
    BOOL m_owned;
};

// A COLORREF (0x00BBGGRR) in 5-6-5, keeping the top bits of each channel.
constexpr WORD ColorTo565(COLORREF color) {
    return static_cast<WORD>(((color & 0xFF) >> 3) << 11 | ((color >> 8 & 0xFF) >> 2) << 5 |
                             (color >> 16 & 0xFF) >> 3);
}

extern "C" {
QFW_API BITMAPINFO* InitRgb565BitmapInfo(BITMAPINFO* out, int width, int height);
// *colour = alpha/32 of *colour over (32 - alpha)/32 of *pixel, all channels at once. A non-NULL
// cache keeps alpha x spread(colour) once computed (0: not yet), for one colour and one alpha.
QFW_API void Blend565(WORD* colour, const WORD* pixel, int alpha, DWORD* cache);
// bitsPerPixel 16 (5-6-5 bit-fields) or 24 (BI_RGB); another depth gives NULL. No DC: the screen's.
QFW_API HBITMAP CreateDIB16(HDC dc, int width, int height, void** bits, BOOL topDown, int bitsPerPixel);
// A colour below 0x10000 is a 5-6-5 pixel, any other a COLORREF. *target, when set, must be a 16-bit
// DIB section of width x height; otherwise a new bottom-up one is stored there.
QFW_API HRESULT BlendColorIntoDIB(DWORD colour, int alpha, int width, int height, HBITMAP source, int x,
                                  int y, HBITMAP* target);
QFW_API void BlendColorRect(HDC dc, int left, int top, int right, int bottom, DWORD colour, int alpha);
QFW_API int EnableVSync(int on);
QFW_API BOOL IsLowResScreen();
QFW_API BOOL RegDwordValue(HKEY root, LPCWSTR subKey, LPCWSTR valueName, DWORD* data, BOOL write);
}
