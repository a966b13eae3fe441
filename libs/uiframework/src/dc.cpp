// CqDC: the device-context wrapper.
#include "qfwDraw.h"
#include "nine_grid.h"

// Wraps a GDI device context. The constructors either borrow a handle or create a memory DC, and
// m_owned records which it was, because the destructor deletes owned handles and leaves borrowed
// ones to their holder. The drawing, selection and query methods pass m_dc on to GDI, so state
// they change, such as colours, selected objects and the current position, stays in the DC for
// later calls.
CqDC::CqDC() : m_dc(nullptr), m_owned(FALSE) {}
CqDC::CqDC(HDC dc) : m_dc(dc), m_owned(FALSE) {}

// The window DC serves as the model for the new memory DC and is released at once, since the
// memory DC doesn't depend on it afterwards. A new memory DC holds a 1x1 monochrome bitmap, so a
// real bitmap must be selected before drawing gives a useful picture. If creation fails, m_owned
// stays FALSE and the destructor has nothing to delete.
CqDC::CqDC(HWND window) : m_dc(nullptr), m_owned(FALSE) {
    HDC windowDC = GetWindowDC(window);
    m_dc = ::CreateCompatibleDC(windowDC);
    m_owned = m_dc != nullptr;
    if (windowDC) ReleaseDC(window, windowDC);
}

CqDC::~CqDC() {
    if (m_owned && m_dc) ::DeleteDC(m_dc);
}

BOOL CqDC::CreateCompatibleDC(HDC dc) {
    m_dc = ::CreateCompatibleDC(dc);
    m_owned = m_dc != nullptr;
    return m_dc != nullptr;
}

// Clearing both fields keeps the destructor from deleting the same handle a second time. A second
// call finds no handle and returns 0.
BOOL CqDC::DeleteDC() {
    if (!m_dc) return 0;
    BOOL result = ::DeleteDC(m_dc);
    m_dc = nullptr;
    m_owned = FALSE;
    return result;
}

// The pen is still selected in the DC when it is returned, so the caller must not delete it while
// that lasts. The same goes for the brush, font and bitmap getters.
HPEN CqDC::GetCurrentPen() const {
    return static_cast<HPEN>(GetCurrentObject(m_dc, OBJ_PEN));
}
HBRUSH CqDC::GetCurrentBrush() const {
    return static_cast<HBRUSH>(GetCurrentObject(m_dc, OBJ_BRUSH));
}
HFONT CqDC::GetCurrentFont() const {
    return static_cast<HFONT>(GetCurrentObject(m_dc, OBJ_FONT));
}
HBITMAP CqDC::GetCurrentBitmap() const {
    return static_cast<HBITMAP>(GetCurrentObject(m_dc, OBJ_BITMAP));
}
COLORREF CqDC::GetBkColor() const {
    // The leading :: is needed because the member of the same name hides the GDI function; the
    // other wrappers that share a GDI name use it for the same reason.
    return ::GetBkColor(m_dc);
}
COLORREF CqDC::GetTextColor() const {
    return ::GetTextColor(m_dc);
}
int CqDC::GetBkMode() const {
    return ::GetBkMode(m_dc);
}
UINT CqDC::GetTextAlign() const {
    return ::GetTextAlign(m_dc);
}
int CqDC::GetTextFaceW(int count, wchar_t* buffer) const {
    return ::GetTextFaceW(m_dc, count, buffer);
}

POINT CqDC::GetCurrentPosition() const {
    // Starting from zero means a failed query yields (0, 0) and not leftover stack values.
    POINT point{};
    GetCurrentPositionEx(m_dc, &point);
    return point;
}

BOOL CqDC::GetOutputTextMetrics(TEXTMETRICW* metrics) const {
    return GetTextMetricsW(m_dc, metrics);
}

SIZE CqDC::GetOutputTextExtent(LPCWSTR text, int count) const {
    SIZE size{};
    // With no pointer for the count of fitting characters, GDI ignores the maximum width of 0 and
    // measures the whole run of count characters. A failed call leaves the zeroed size.
    GetTextExtentExPointW(m_dc, text, count, 0, nullptr, nullptr, &size);
    return size;
}

BOOL CqDC::GetCharABCWidths(UINT first, UINT last, ABC* widths) const {
    return ::GetCharABCWidths(m_dc, first, last, widths);
}

// Returns the pen that was selected before. Keep it and select it back before deleting the new
// one, because GDI objects must not be deleted while a DC holds them; the other overloads follow
// the same pattern.
HPEN CqDC::SelectObject(HPEN pen) {
    return static_cast<HPEN>(::SelectObject(m_dc, pen));
}
HBRUSH CqDC::SelectObject(HBRUSH brush) {
    return static_cast<HBRUSH>(::SelectObject(m_dc, brush));
}
HFONT CqDC::SelectObject(HFONT font) {
    return static_cast<HFONT>(::SelectObject(m_dc, font));
}
HBITMAP CqDC::SelectObject(HBITMAP bitmap) {
    return static_cast<HBITMAP>(::SelectObject(m_dc, bitmap));
}
HGDIOBJ CqDC::SelectStockObject(int index) {
    return ::SelectObject(m_dc, GetStockObject(index));
}
COLORREF CqDC::SetBkColor(COLORREF color) {
    return ::SetBkColor(m_dc, color);
}
int CqDC::SetBkMode(int mode) {
    return ::SetBkMode(m_dc, mode);
}
int CqDC::SetROP2(int mode) {
    return ::SetROP2(m_dc, mode);
}
COLORREF CqDC::SetTextColor(COLORREF color) {
    return ::SetTextColor(m_dc, color);
}
UINT CqDC::SetTextAlign(UINT align) {
    return ::SetTextAlign(m_dc, align);
}

// Sets the start point for LineTo and hands back the former position, so a caller can restore it
// later.
POINT CqDC::MoveTo(int x, int y) {
    POINT previous{};
    MoveToEx(m_dc, x, y, &previous);
    return previous;
}

BOOL CqDC::LineTo(int x, int y) {
    return ::LineTo(m_dc, x, y);
}
BOOL CqDC::PolyLine(const POINT* points, int count) {
    return Polyline(m_dc, points, count);
}
BOOL CqDC::Polygon(const POINT* points, int count) {
    return ::Polygon(m_dc, points, count);
}

BOOL CqDC::PolyLineTo(const POINT* points, int count) {
    // Polyline needs at least two points, so shorter input is refused here, before the joining
    // segment is drawn. Otherwise a call with one point would leave half a figure behind.
    if (!points || count < 2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    // The joining segment runs from the current position to the first point, then the points are
    // drawn as their own polyline. With the position at (0,0) and points (5,5), (9,5), the lines
    // are (0,0)-(5,5) and (5,5)-(9,5). Polyline doesn't move the current position, so it is still
    // (0,0) afterwards.
    POINT first[2] = {GetCurrentPosition(), points[0]};
    if (!Polyline(m_dc, first, 2)) return 0;
    return Polyline(m_dc, points, count);
}

int CqDC::FillRect(const RECT* rect, HBRUSH brush) {
    return ::FillRect(m_dc, rect, brush);
}
BOOL CqDC::InvertRect(const RECT* rect) {
    return ::InvertRect(m_dc, rect);
}
// Drawn by XOR, so a second call with the same rectangle removes the focus frame again.
BOOL CqDC::DrawFocusRect(const RECT* rect) {
    return ::DrawFocusRect(m_dc, rect);
}
BOOL CqDC::Ellipse(int left, int top, int right, int bottom) {
    return ::Ellipse(m_dc, left, top, right, bottom);
}
BOOL CqDC::Ellipse(const RECT* rect) {
    return ::Ellipse(m_dc, rect->left, rect->top, rect->right, rect->bottom);
}
BOOL CqDC::Rectangle(int left, int top, int right, int bottom) {
    return ::Rectangle(m_dc, left, top, right, bottom);
}
BOOL CqDC::Rectangle(const RECT* rect) {
    return ::Rectangle(m_dc, rect->left, rect->top, rect->right, rect->bottom);
}
BOOL CqDC::RoundRect(int left, int top, int right, int bottom, int width, int height) {
    return ::RoundRect(m_dc, left, top, right, bottom, width, height);
}
// The corner holds the full width and height of the rounding ellipse, not its radii: a corner of
// (8, 8) gives a radius of 4.
BOOL CqDC::RoundRect(const RECT* rect, POINT corner) {
    return ::RoundRect(m_dc, rect->left, rect->top, rect->right, rect->bottom, corner.x, corner.y);
}

BOOL CqDC::PatBlt(int x, int y, int width, int height, DWORD rop) {
    return ::PatBlt(m_dc, x, y, width, height, rop);
}
BOOL CqDC::BitBlt(int x, int y, int width, int height, HDC source, int sx, int sy, DWORD rop) {
    return ::BitBlt(m_dc, x, y, width, height, source, sx, sy, rop);
}
BOOL CqDC::StretchBlt(int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                      DWORD rop) {
    return ::StretchBlt(m_dc, x, y, width, height, source, sx, sy, sw, sh, rop);
}

BOOL CqDC::StretchBlt(int x, int y, int width, int height, HDC source, int sx, int sy, int sw, int sh,
                      const RECT& grid, DWORD) {
    return qfw::ForEachGridPiece(x, y, width, height, sx, sy, sw, sh, grid, [&](const qfw::GridPiece& p) {
        // A piece whose source and target sizes match needs no scaling, so it takes the plain
        // copy. Pieces that differ in either dimension are stretched.
        if (p.width == p.sw && p.height == p.sh)
            return ::BitBlt(m_dc, p.x, p.y, p.width, p.height, source, p.sx, p.sy, SRCCOPY);
        return ::StretchBlt(m_dc, p.x, p.y, p.width, p.height, source, p.sx, p.sy, p.sw, p.sh, SRCCOPY);
    });
}

BOOL CqDC::MaskBlt(int x, int y, int width, int height, HDC source, int sx, int sy, HBITMAP mask, int mx,
                   int my, DWORD rop) {
    return ::MaskBlt(m_dc, x, y, width, height, source, sx, sy, mask, mx, my, rop);
}
BOOL CqDC::TransparentImage(int x, int y, int width, int height, HANDLE source, int sx, int sy, int sw,
                            int sh, COLORREF key) {
    return ::TransparentImage(m_dc, x, y, width, height, source, sx, sy, sw, sh, key);
}
BOOL CqDC::ExtTextOutW(int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                       const int* dx) {
    return ::ExtTextOutW(m_dc, x, y, options, rect, text, count, dx);
}
int CqDC::DrawTextW(LPCWSTR text, int count, RECT* rect, UINT format) {
    return ::DrawTextW(m_dc, text, count, rect, format);
}
BOOL CqDC::DrawEdge(RECT* rect, UINT edge, UINT flags) {
    return ::DrawEdge(m_dc, rect, edge, flags);
}
BOOL CqDC::DrawFrameControl(RECT* rect, UINT type, UINT state) {
    return ::DrawFrameControl(m_dc, rect, type, state);
}
BOOL CqDC::ScrollDC(int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, RECT* updateRect) {
    return ::ScrollDC(m_dc, dx, dy, scroll, clip, update, updateRect);
}
BOOL CqDC::PasteIcon(int x, int y, HICON icon) {
    // Zero width and height without DI_DEFAULTSIZE make DrawIconEx use the icon's own size.
    return DrawIconEx(m_dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL);
}

// Fills by writing an empty run of text with ETO_OPAQUE, which paints the rectangle in the
// background colour without creating a brush. The DC keeps this colour as its background colour,
// so callers that draw opaque text later must set their own again.
void CqDC::FillSolidRect(const RECT* rect, COLORREF color) {
    ::SetBkColor(m_dc, color);
    ::ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, rect, nullptr, 0, nullptr);
}

void CqDC::FillSolidRect(int x, int y, int width, int height, COLORREF color) {
    RECT rect{x, y, x + width, y + height};
    FillSolidRect(&rect, color);
}

void CqDC::Draw3dRect(int x, int y, int width, int height, COLORREF topLeft, COLORREF bottomRight) {
    // The top and left bars stop one pixel short, leaving the top-right and bottom-left corners to
    // the second colour.
    FillSolidRect(x, y, width - 1, 1, topLeft);
    FillSolidRect(x, y, 1, height - 1, topLeft);
    // A width of -1 places the bar just inside the far edge. With x = 10 and width = 20 the
    // rectangle runs from 30 back to 29, which covers column 29, the last one inside the frame.
    // The bottom bar does the same with its height.
    FillSolidRect(x + width, y, -1, height, bottomRight);
    FillSolidRect(x, y + height, width, -1, bottomRight);
}

void CqDC::Draw3dRect(const RECT* rect, COLORREF topLeft, COLORREF bottomRight) {
    Draw3dRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, topLeft,
               bottomRight);
}
