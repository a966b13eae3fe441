// CqBitmapGDI and CqIconGDI.
#include <cstring>

#include "nine_grid.h"
#include "qfwDraw.h"
#include "qfwImage.h"
#include "qorImage.h"

// Holds bitmaps and icons as GDI handles and draws them into a device context. A bitmap comes from
// Create, a loader or SetBitmap, and one mode word, set in two halves by SetBltMode and
// SetTrasparentMode, decides which way Draw copies it. Ownership flags in the data blocks tell a
// handle that must be freed from one lent by a caller. After a load, SetBitmap has to run to set
// the source area that Draw reads, and an alpha mask can be merged only into an owned bitmap
// already in place.
struct CqBitmapGDIData {
    HBITMAP bitmap = nullptr;
    // Used only to get a device context when the alpha mask is merged; null then means the
    // screen's context.
    HWND window = nullptr;
    // Area of the first block. Draw finds the others by stepping right in multiples of its width.
    RECT source{};
    // Owned copy of the nine-piece grid, or null when nine-grid drawing should stretch the picture
    // as a whole.
    RECT* grid = nullptr;
    bool ownsBitmap = false;
    UINT blocks = 1;
    int width = 0, height = 0;
    // Bits 0-3 hold the blit mode and bits 4-7 the transparency mode, so each setter can replace
    // its half and keep the other.
    DWORD mode = 0;
    COLORREF key = 0xFFFFFF;

    ~CqBitmapGDIData() {
        if (ownsBitmap && bitmap) DeleteObject(bitmap);
        delete grid;
    }
    // Frees the handle only if it is owned. Grid, source area and modes stay as they are.
    void DropBitmap() {
        if (ownsBitmap && bitmap) DeleteObject(bitmap);
        bitmap = nullptr;
        ownsBitmap = false;
    }
    void TakeSize() {
        BITMAP bm{};
        if (bitmap && GetObjectW(bitmap, sizeof(bm), &bm)) {
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
    }
};

namespace {
// The constant alpha of 255 leaves the blend to the per-pixel alpha. AC_SRC_ALPHA expects colours
// already multiplied by it, which SetTrasparentMode takes care of when it merges a mask.
constexpr BLENDFUNCTION kPixelAlpha{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};

// A memory DC holding the bitmap for the length of one draw. The DC itself is made once per
// thread and kept: a steady frame then makes no DC per picture.
class SourceDC {
public:
    // All instances on a thread share one DC, so their lifetimes must not overlap: a second one
    // would replace the bitmap the first still draws from.
    SourceDC(HDC, HBITMAP bitmap) : m_dc(SharedDC()) {
        if (m_dc) m_previous = SelectObject(m_dc, bitmap);
    }
    // Puts the earlier object back, which releases the bitmap; GDI lets a bitmap be selected into
    // one DC at a time and will not delete it while selected.
    ~SourceDC() {
        if (m_dc) SelectObject(m_dc, m_previous);
    }
    SourceDC(const SourceDC&) = delete;
    SourceDC& operator=(const SourceDC&) = delete;
    operator HDC() const { return m_dc; }

private:
    static HDC SharedDC() {
        thread_local HDC dc = CreateCompatibleDC(nullptr);
        return dc;
    }
    HDC m_dc;
    HGDIOBJ m_previous = nullptr;
};
}  // namespace

CqBitmapGDI::CqBitmapGDI() : m_data(new CqBitmapGDIData) {}
CqBitmapGDI::~CqBitmapGDI() {
    delete m_data;
}

// Returns 0 on success and 1 on failure. The previous bitmap and grid are gone in both cases,
// since Release runs first.
long CqBitmapGDI::Create(HWND window, int width, int height, int bitsPerPixel) {
    m_data->window = window;
    Release();
    HDC dc = GetDC(window);
    HBITMAP bitmap = nullptr;
    if (bitsPerPixel == 16) {
        bitmap = CreateDIB16(dc, width, height, nullptr, TRUE, 16);
    } else {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        // A negative height makes the rows run from top to bottom in memory.
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    }
    ReleaseDC(window, dc);
    if (!bitmap) return 1;
    m_data->bitmap = bitmap;
    m_data->ownsBitmap = true;
    m_data->source = RECT{0, 0, width, height};
    m_data->width = width;
    m_data->height = height;
    return 0;
}

long CqBitmapGDI::Release() {
    m_data->DropBitmap();
    delete m_data->grid;
    m_data->grid = nullptr;
    return 0;
}

// Returns 0 even when there is no bitmap to draw. The block number picks a picture from a
// horizontal strip: with a source of 0,0,40,20, block 2 starts at x = 80.
long CqBitmapGDI::Draw(HDC dc, const RECT& d, UINT block, RECT* part) {
    CqBitmapGDIData& m = *m_data;
    if (!m.bitmap) return 0;
    const RECT& a = m.source;
    const int blockWidth = a.right - a.left;
    const int offset = blockWidth * static_cast<int>(block);
    int sx = a.left + offset, sy = a.top, sw = blockWidth, sh = a.bottom - a.top;
    // The part is relative to the block: 5,2,15,12 within block 2 of that strip gives sx = 85, sy
    // = 2 and a size of 10 by 10.
    if (part) {
        sx += part->left;
        sy = a.top + part->top;
        sw = part->right - part->left;
        sh = part->bottom - part->top;
    }
    const int dw = d.right - d.left, dh = d.bottom - d.top;
    // Compares the destination with the whole block, not with the part. At equal size the
    // nine-grid branch is skipped and the plain copy below does the work.
    const bool sameSize = dw == blockWidth && dh == a.bottom - a.top;
    const bool keyed = m.mode & TRANS_KEYCOLOR, alpha = m.mode & TRANS_ALPHA;

    if ((m.mode & BLT_NINEGRID) && !sameSize) {
        if (!m.grid) {
            // TransparentImage is given the bitmap handle itself, so the keyed paths return before
            // a SourceDC selects it.
            if (keyed) {
                TransparentImage(dc, d.left, d.top, dw, dh, m.bitmap, sx, sy, sw, sh, m.key);
                return 0;
            }
            SourceDC source(dc, m.bitmap);
            if (alpha)
                AlphaBlend(dc, d.left, d.top, dw, dh, source, sx, sy, sw, sh, kPixelAlpha);
            else
                StretchBlt(dc, d.left, d.top, dw, dh, source, sx, sy, sw, sh, SRCCOPY);
            return 0;
        }
        // The grid is given for the first block only, so it moves only with a source starting at 0.
        if (a.left != 0) return 0;
        // Shifts the grid to the chosen block: columns 4 and 36 become 84 and 116 for an offset of
        // 80. Rows need no shift, as the blocks lie side by side.
        RECT grid{m.grid->left + offset, m.grid->top, m.grid->right + offset, m.grid->bottom};
        if (keyed) {
            qfw::ForEachGridPiece(d.left, d.top, dw, dh, sx, sy, sw, sh, grid, [&](const qfw::GridPiece& p) {
                return TransparentImage(dc, p.x, p.y, p.width, p.height, m.bitmap, p.sx, p.sy, p.sw, p.sh,
                                        m.key);
            });
            return 0;
        }
        SourceDC source(dc, m.bitmap);
        if (alpha) {
            // A source narrower than the grid loses its right column, then its centre.
            if (sw < m.grid->right) {
                // With offset 80 and grid columns 4 and 36, a width of 30 moves the right line to
                // 110 and keeps the left at 84; a width of 3 puts both at 83.
                grid.right = offset + sw;
                if (sw < m.grid->left) grid.left = grid.right;
            }
            qfw::ForEachGridPiece(d.left, d.top, dw, dh, sx, sy, sw, sh, grid, [&](const qfw::GridPiece& p) {
                return AlphaBlend(dc, p.x, p.y, p.width, p.height, source, p.sx, p.sy, p.sw, p.sh,
                                  kPixelAlpha);
            });
            return 0;
        }
        CqDC target(dc);
        target.StretchBlt(d.left, d.top, dw, dh, source, sx, sy, sw, sh, grid, SRCCOPY);
        return 0;
    }

    // The brush is made from the whole bitmap, so block, part and transparency have no effect on a
    // tiled draw.
    if (m.mode & BLT_TILE) {
        HBRUSH pattern = CreatePatternBrush(m.bitmap);
        HGDIOBJ previous = SelectObject(dc, pattern);
        PatBlt(dc, d.left, d.top, dw, dh, PATCOPY);
        // The brush has to be out of the DC before DeleteObject can free it.
        SelectObject(dc, previous);
        DeleteObject(pattern);
    } else if (keyed) {
        // This copy and the two below use the source size for both sides, so only the top left
        // corner of the destination counts and nothing is scaled.
        TransparentImage(dc, d.left, d.top, sw, sh, m.bitmap, sx, sy, sw, sh, m.key);
    } else {
        SourceDC source(dc, m.bitmap);
        if (alpha)
            AlphaBlend(dc, d.left, d.top, sw, sh, source, sx, sy, sw, sh, kPixelAlpha);
        else
            BitBlt(dc, d.left, d.top, sw, sh, source, sx, sy, SRCCOPY);
    }
    return 0;
}

// Copies straight from the given origin in the bitmap, without regard to blocks or modes. Returns
// 0 on success and 1 on failure.
long CqBitmapGDI::Update(HDC dc, const RECT& d, const POINT& origin) {
    SourceDC source(dc, m_data->bitmap);
    return BitBlt(dc, d.left, d.top, d.right - d.left, d.bottom - d.top, source, origin.x, origin.y, SRCCOPY)
               ? 0
               : 1;
}

HBITMAP CqBitmapGDI::GetBitmap() const {
    return m_data->bitmap;
}

// The object owns what it loads. The source area is left alone, so SetBitmap must follow, even
// with the same handle.
HBITMAP CqBitmapGDI::LoadBitmapW(HINSTANCE module, UINT resourceId) {
    m_data->DropBitmap();
    m_data->bitmap = qorLoadImageFromResource(module, resourceId);
    m_data->ownsBitmap = m_data->bitmap != nullptr;
    m_data->TakeSize();
    return m_data->bitmap;
}

HBITMAP CqBitmapGDI::LoadBitmapW(LPCWSTR path) {
    m_data->DropBitmap();
    m_data->bitmap = qorLoadImageFromFile(path);
    m_data->ownsBitmap = m_data->bitmap != nullptr;
    m_data->TakeSize();
    return m_data->bitmap;
}

// Passing the handle already held keeps its ownership and just sets blocks and source area. A
// different handle is borrowed, never freed here, and is refused without any change while an owned
// bitmap is in place. Without an area, a strip 120 wide with 3 blocks gets a source 40 wide.
void CqBitmapGDI::SetBitmap(HBITMAP bitmap, UINT blockCount, RECT* sourceArea) {
    CqBitmapGDIData& m = *m_data;
    if (bitmap && bitmap != m.bitmap) {
        if (m.bitmap && m.ownsBitmap) return;
        m.bitmap = bitmap;
        m.ownsBitmap = false;
    }
    // A count below 1 (a skin's 256 narrowed to 8 bits, a "Block" of 0) counts as one block.
    m.blocks = blockCount < 1 ? 1 : blockCount;
    m.TakeSize();
    if (sourceArea)
        m.source = *sourceArea;
    else
        m.source = RECT{0, 0, static_cast<LONG>(static_cast<UINT>(m.width) / m.blocks), m.height};
}

DWORD CqBitmapGDI::GetOPCode() {
    return m_data->mode;
}

void CqBitmapGDI::SetBltMode(em_BltMode mode, RECT* grid) {
    m_data->mode = (m_data->mode & ~0xFu) | (static_cast<DWORD>(mode) & 0xF);
    // The caller's rectangle is copied. An empty one clears the stored grid, while null leaves it
    // untouched.
    if ((mode & BLT_NINEGRID) && grid) {
        delete m_data->grid;
        m_data->grid = IsRectEmpty(grid) ? nullptr : new RECT(*grid);
    }
}

// The value is a colour for TRANS_KEYCOLOR and a bitmap handle for TRANS_ALPHA. In the second case
// the picture is rebuilt as a 32-bit bitmap carrying the mask as its alpha; the mask is only read
// and stays the caller's.
void CqBitmapGDI::SetTrasparentMode(em_TransparentMode mode, long value) {
    CqBitmapGDIData& m = *m_data;
    m.mode = (m.mode & ~0xF0u) | (static_cast<DWORD>(mode) & 0xF0);
    if (mode & TRANS_KEYCOLOR) {
        m.key = static_cast<COLORREF>(value);
        return;
    }
    // The merge replaces and deletes the bitmap, so a borrowed one is left as it is.
    if (!(mode & TRANS_ALPHA) || !value || !m.bitmap || !m.ownsBitmap) return;
    HBITMAP mask = reinterpret_cast<HBITMAP>(value);
    BITMAP maskInfo{}, imageInfo{};
    // bmBits is set only for a DIB section, and the loop below reads the mask's pixels directly
    // from it.
    if (GetObjectW(mask, sizeof(maskInfo), &maskInfo) != sizeof(maskInfo) || !maskInfo.bmBits) return;
    if (!GetObjectW(m.bitmap, sizeof(imageInfo), &imageInfo)) return;
    if (maskInfo.bmWidth != m.width || maskInfo.bmHeight != m.height) return;

    HDC dc = GetDC(m.window);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = m.width;
    info.bmiHeader.biHeight = m.height;
    info.bmiHeader.biPlanes = imageInfo.bmPlanes ? imageInfo.bmPlanes : 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP combined = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!combined) {
        ReleaseDC(m.window, dc);
        return;
    }
    {
        HDC memory = CreateCompatibleDC(dc);
        HGDIOBJ previous = SelectObject(memory, combined);
        SourceDC source(memory, m.bitmap);
        BitBlt(memory, 0, 0, m.width, m.height, source, 0, 0, SRCCOPY);
        SelectObject(memory, previous);
        DeleteDC(memory);
    }
    const int maskBytes = maskInfo.bmBitsPixel / 8 > 0 ? maskInfo.bmBitsPixel / 8 : 1;
    // A 16-bit mask is read by the high byte of each pixel, the other depths by the first byte.
    const int alphaByte = maskInfo.bmBitsPixel == 16 ? 1 : 0;
    const auto* maskRow = static_cast<const BYTE*>(maskInfo.bmBits);
    for (int i = 0; i < m.height; ++i) {
        // The new bitmap is bottom-up: image row i from the top is memory row height - 1 - i.
        auto* pixel = static_cast<BYTE*>(bits) + static_cast<ptrdiff_t>(m.height - 1 - i) * m.width * 4;
        for (int j = 0; j < m.width; ++j, pixel += 4) {
            const unsigned a = maskRow[j * maskBytes + alphaByte];
            // Multiplies the colour by its alpha in advance, as AlphaBlend needs: 200 with alpha
            // 128 gives 200 * 128 / 255 = 100.
            pixel[0] = static_cast<BYTE>(pixel[0] * a / 255);
            pixel[1] = static_cast<BYTE>(pixel[1] * a / 255);
            pixel[2] = static_cast<BYTE>(pixel[2] * a / 255);
            pixel[3] = static_cast<BYTE>(a);
        }
        // Mask rows may be padded, so the step is the stored row length. The 32-bit rows above
        // need no padding, as width * 4 is already a multiple of four.
        maskRow += maskInfo.bmWidthBytes;
    }
    // SourceDC has gone out of scope by now, so the old bitmap is no longer selected and can be
    // deleted. The new one inherits the ownership flag, and the sizes still hold because the mask
    // had to match them.
    DeleteObject(m.bitmap);
    m.bitmap = combined;
    ReleaseDC(m.window, dc);
}

UINT CqBitmapGDI::GetBitmapBlock() {
    return m_data->blocks;
}
void CqBitmapGDI::GetSrcArea(RECT& area) {
    area = m_data->source;
}
void CqBitmapGDI::GetImageSize(SIZE& size) {
    size = SIZE{m_data->width, m_data->height};
}
void CqBitmapGDI::GetImageSize(int& width, int& height) {
    width = m_data->width;
    height = m_data->height;
}

// ---------------------------------------------------------------------------------------------
struct CqIconGDIData {
    HICON icon = nullptr;
    // True for loaded icons only; one handed in through SetIcon stays the caller's to destroy.
    bool ownsIcon = false;
    int width = 0, height = 0;

    ~CqIconGDIData() { Drop(); }
    void Drop() {
        if (ownsIcon && icon) DestroyIcon(icon);
        icon = nullptr;
        ownsIcon = false;
    }
    void TakeSize() {
        ICONINFO info{};
        // GetIconInfo creates new bitmaps for the caller, so both are deleted below. A monochrome
        // icon has no colour bitmap and leaves the size unchanged.
        if (!icon || !GetIconInfo(icon, &info)) return;
        BITMAP bm{};
        if (info.hbmColor && GetObjectW(info.hbmColor, sizeof(bm), &bm)) {
            width = bm.bmWidth;
            height = bm.bmHeight;
        }
        if (info.hbmColor) DeleteObject(info.hbmColor);
        if (info.hbmMask) DeleteObject(info.hbmMask);
    }
};

CqIconGDI::CqIconGDI() : m_data(new CqIconGDIData) {}
CqIconGDI::~CqIconGDI() {
    delete m_data;
}

long CqIconGDI::Release() {
    m_data->Drop();
    return 0;
}

// Zero width and height without DI_DEFAULTSIZE draw the icon at its own size, so only the corner
// of the destination matters.
long CqIconGDI::Draw(HDC dc, const RECT& d, UINT, RECT*) {
    return DrawIconEx(dc, d.left, d.top, m_data->icon, 0, 0, 0, nullptr, DI_NORMAL) ? 0 : 1;
}

HICON CqIconGDI::GetIcon() const {
    return m_data->icon;
}

HICON CqIconGDI::LoadIconW(HINSTANCE module, UINT resourceId) {
    m_data->Drop();
    m_data->icon = qorLoadIconFromResource(module, resourceId);
    m_data->ownsIcon = m_data->icon != nullptr;
    m_data->TakeSize();
    return m_data->icon;
}

HICON CqIconGDI::LoadIconW(LPCWSTR path) {
    m_data->Drop();
    m_data->icon = qorLoadIconFromFile(path);
    m_data->ownsIcon = m_data->icon != nullptr;
    m_data->TakeSize();
    return m_data->icon;
}

// Takes the handle only if none is held yet. After a load it therefore does no more than read the
// size again.
void CqIconGDI::SetIcon(HICON icon) {
    if (icon && !m_data->icon) m_data->icon = icon;
    m_data->TakeSize();
}

void CqIconGDI::GetImageSize(SIZE& size) {
    size = SIZE{m_data->width, m_data->height};
}
void CqIconGDI::GetImageSize(int& width, int& height) {
    width = m_data->width;
    height = m_data->height;
}
