// What the other modules of the layer need of drawing: the object table that their GDI objects
// (fonts) join, a device context's surface and state for drawing into it (text), and the window
// device contexts that the window system hands out (GetDC, GetWindowDC, BeginPaint).
//
//   1. Pixels: formats and surfaces
//   2. Objects: the process's GDI object table
//   3. Device contexts: DcAccess, the locked view of one DC
//   4. Window device contexts
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "handset/base.h"

namespace hs::gdi {

// ---------------------------------------------------------------------------------------------
// 1. Pixels

enum class PixelFormat : uint8_t {
    Mono1,     // 1 bit per pixel, leftmost pixel in the most significant bit; two palette colours
    Rgb555,    // 16 bits: x1 r5 g5 b5
    Rgb565,    // 16 bits: r5 g6 b5; the screen's format
    Bgr888,    // 24 bits: bytes blue, green, red
    Bgra8888,  // 32 bits: bytes blue, green, red, alpha (premultiplied where alpha is used)
};
int BitsPerPixel(PixelFormat format);

// Pixels as drawing sees them: the top row of the picture first, whatever the memory order.
struct Surface {
    PixelFormat format = PixelFormat::Rgb565;
    uint8_t* top = nullptr;  // first byte of the picture's top row
    ptrdiff_t pitch = 0;     // bytes from a row to the row below it; negative for bottom-up DIBs
    int width = 0;
    int height = 0;
    COLORREF palette[2] = {0x000000, 0xFFFFFF};  // Mono1: the colours of bits 0 and 1
    bool isScreen = false;                       // the handset's frame buffer

    uint8_t* Row(int y) const { return top + ptrdiff_t(y) * pitch; }
};

// A COLORREF as a pixel of the format: 5-6-5 and 5-5-5 keep the top bits of each channel
// (nothing rounded); Mono1 gives 1 for colours nearer white than black. The high byte of the
// colour is ignored.
uint32_t PixelFromColor(PixelFormat format, COLORREF color);
// The colour a pixel holds, the bits a 5-6-5 or 5-5-5 pixel does not keep zero (GetPixel).
COLORREF ColorFromPixel(PixelFormat format, uint32_t pixel);

// ---------------------------------------------------------------------------------------------
// 2. Objects

// One object of the process's GDI object table (pens, brushes, fonts, bitmaps, regions, device
// contexts, icons). Objects are per process and usable from any thread.
class GdiObject {
public:
    virtual ~GdiObject() = default;
    // OBJ_PEN, OBJ_BRUSH, OBJ_FONT, OBJ_BITMAP, OBJ_REGION, OBJ_DC, OBJ_MEMDC (GetObjectType).
    // OBJ_DC and OBJ_MEMDC belong to the drawing module's own device contexts.
    virtual DWORD ObjectType() const = 0;
    // GetObject: with a null buffer the size of the description; else copies at most `size`
    // bytes of it and answers the count copied, 0 (and the last error) when it cannot.
    virtual int Describe(int size, void* buffer) const = 0;
};

// Adds an object to the table; NULL (ERROR_NOT_ENOUGH_MEMORY) when the table is full. A handle
// carries its slot's generation, so a stale handle names nothing even when the slot is in use
// again. DeleteObject takes the object out of the table (when the last DC lets go of it, if it is
// selected); it is destroyed when the last reference goes.
HGDIOBJ AddObject(std::shared_ptr<GdiObject> object);
// The object behind a handle, or null (ERROR_INVALID_HANDLE) for a handle that names none.
std::shared_ptr<GdiObject> LookupObject(HGDIOBJ handle);
template <class T>
std::shared_ptr<T> LookupObjectAs(HGDIOBJ handle) {
    return std::dynamic_pointer_cast<T>(LookupObject(handle));
}

// The stock fonts (SYSTEM_FONT, DEFAULT_GUI_FONT, ...) belong to the text module: it installs
// a factory that is asked once per stock index, on first use (every new DC selects SYSTEM_FONT).
// Until one is installed, or when it answers null, the stock font is a placeholder of type
// OBJ_FONT that selects like any font. The factory may make DCs; while it runs, the DCs it makes
// start with the placeholder.
using StockFontFactory = std::shared_ptr<GdiObject> (*)(int stockIndex);
void SetStockFontFactory(StockFontFactory factory);

// ---------------------------------------------------------------------------------------------
// 3. Device contexts

class DeviceContext;

// A device context locked for drawing: its surface, clip and state as they are while this object
// lives. One thread at a time draws through a DC; other callers of the same DC wait. Whatever is
// reported with Damage reaches the screen's damage counter when the access ends.
//
// Coordinates: logical (what the caller of the API gives) + origin() = surface pixels.
class DcAccess {
public:
    explicit DcAccess(HDC hdc);  // ok() is false (ERROR_INVALID_HANDLE) when hdc names no DC
    // The drawing module's own: a DC its caller has locked and keeps alive; the lock is let go here.
    DcAccess(HDC hdc, DeviceContext& locked);
    ~DcAccess();
    DcAccess(const DcAccess&) = delete;
    DcAccess& operator=(const DcAccess&) = delete;

    bool ok() const { return dc_ != nullptr; }
    HDC handle() const { return hdc_; }
    DeviceContext* context() const { return dc_; }  // the drawing module's own view

    const Surface& surface() const;
    POINT origin() const;
    // The effective clip in surface coordinates: disjoint rectangles inside the surface (the
    // DC's clip region, the window's visible part, the paint region). Empty: nothing is drawn.
    const std::vector<RECT>& clip() const;
    RECT clipBounds() const;  // their bounding box, surface coordinates (empty when none)

    COLORREF textColor() const;
    COLORREF bkColor() const;
    int bkMode() const;  // OPAQUE or TRANSPARENT
    UINT textAlign() const;
    POINT currentPosition() const;  // logical
    void setCurrentPosition(POINT logical);

    // The selected font (the stock SYSTEM_FONT until one is selected) and its handle.
    GdiObject* font() const;
    HGDIOBJ fontHandle() const;

    // Reports pixels written straight into the surface (surface coordinates).
    void Damage(const RECT& surfaceRect);

    // Drawing that clips and reports damage itself, in logical coordinates.
    // Fills the rectangle with one colour (ETO_OPAQUE backgrounds).
    void FillSolid(const RECT& logical, COLORREF color);
    // Draws one colour through an 8-bit coverage mask (0 nothing, 255 the colour): glyphs.
    // `pitch` is the mask's bytes per row. Blending as AlphaBlend's constant-alpha rule per pixel.
    void BlendCoverage(int x, int y, const uint8_t* coverage, ptrdiff_t pitch, int width, int height,
                       COLORREF color);

private:
    HDC hdc_ = nullptr;
    DeviceContext* dc_ = nullptr;  // locked, which keeps it alive
};

// ---------------------------------------------------------------------------------------------
// 4. Window device contexts

enum class WindowArea { Client, Window };

// A DC that draws on the frame buffer inside the window's visible part and follows the window as
// it moves, shows, hides or changes z-order (GetDC, GetWindowDC, BeginPaint). Its logical (0, 0)
// is the top-left corner of the client area (WindowArea::Client) or of the window. A NULL window
// gives a DC of the whole screen. NULL (ERROR_INVALID_WINDOW_HANDLE) for a handle that names no
// window. The DC can be used from any thread.
HDC CreateWindowDC(HWND hwnd, WindowArea area);
// Narrows a window DC to these rectangles, in the DC's logical coordinates (BeginPaint's update
// region); count 0 lifts the limit. False for a DC that is not a window DC.
bool SetWindowDCPaintRegion(HDC hdc, const RECT* rects, size_t count);
// The window a window DC draws on (NULL for the screen); false for memory DCs and bad handles.
bool WindowOfDC(HDC hdc, HWND* hwnd);
// ReleaseDC: deletes a window DC; false (nothing changes) for any other handle.
bool ReleaseWindowDC(HDC hdc);

}  // namespace hs::gdi
