// AcVLoc and OSBMgr: off-screen pixels in reserved virtual memory.
#include <algorithm>
#include <cstring>

#include "qfwOSB.h"
#include "trace.h"

namespace {
// Keeps a 16-bit off-screen picture in virtual memory and copies it to a device context. AcVLoc
// reserves an address range and commits pages in it on demand; OSBMgr places its pixels there and
// describes them with a bitmap header. Create or Resize sets the size and EnsurePixels then
// commits the memory; until that has succeeded, the fill, item and copy calls return without
// drawing. Items draw into a staging bitmap selected into m_dc, whose pixels are then copied row
// by row into the buffer.
constexpr unsigned kMinimumReservation = 0x200000;
}

AcVLoc::~AcVLoc() {
    Free();
}

// A range that is already large enough is kept. Otherwise the old one is freed first, so pointers
// from an earlier Commit die here. A 480 by 800 buffer takes 768000 bytes, less than the 0x200000
// minimum, so later growth up to that minimum keeps the same range.
void AcVLoc::Reserve(unsigned size) {
    if (m_base && m_reserved >= size) return;
    Free();
    const unsigned bytes = std::max(size, kMinimumReservation);
    m_base = VirtualAlloc(nullptr, bytes, MEM_RESERVE, PAGE_NOACCESS);
    if (!m_base) {
        QFW_ERROR(L"AcVLoc failed");
        return;
    }
    m_reserved = bytes;
    QFW_INFO(L"AcVLoc::AcVLoc %x reserved.", bytes);
}

void* AcVLoc::Commit(int size) {
    if (!m_base) return nullptr;
    DeCommit();
    if (size <= 0 || static_cast<unsigned>(size) > m_reserved) {
        QFW_ERROR(L"AcVLoc::Commit failed");
        return nullptr;
    }
    void* committed = VirtualAlloc(m_base, static_cast<SIZE_T>(size), MEM_COMMIT, PAGE_READWRITE);
    if (!committed) {
        QFW_ERROR(L"AcVLoc::Commit failed");
        return nullptr;
    }
    QFW_INFO(L"AcVLoc::Commit success.");
    m_committed = committed;
    m_committedSize = static_cast<unsigned>(size);
    return committed;
}

void AcVLoc::DeCommit() {
    if (m_base && m_committed) {
        if (VirtualFree(m_committed, m_committedSize, MEM_DECOMMIT))
            QFW_INFO(L"AcVLoc::DeCommit success.");
        else
            QFW_ERROR(L"AcVLoc::DeCommit failed");
    }
    m_committed = nullptr;
    m_committedSize = 0;
}

void AcVLoc::Free() {
    if (!m_base) return;
    DeCommit();
    if (!VirtualFree(m_base, 0, MEM_RELEASE)) QFW_ERROR(L"VirtualFree failed.");
    m_base = nullptr;
    m_reserved = 0;
}

// ---------------------------------------------------------------------------------------------
OSBMgr::OSBMgr() {
    UpdateHeader();
}

OSBMgr::~OSBMgr() {
    // The owner calls Destroy first; the DC and staging bitmap go here too should it not.
    if (m_dc) Destroy();
    Free();
}

void OSBMgr::UpdateHeader() {
    // The negative height makes the bitmap top-down, so row y starts at m_pixels + y * m_width, as
    // FillRect and DrawItem assume.
    InitRgb565BitmapInfo(reinterpret_cast<BITMAPINFO*>(&m_info), static_cast<int>(m_width),
                         -static_cast<int>(m_height));
}

BOOL OSBMgr::Create(HDC dc, int width, int height) {
    // The width is rounded up to even, 101 to 102, so that a row of 2-byte pixels fills whole
    // 4-byte units, as a DIB requires, with no padding to count in row offsets.
    m_width = static_cast<unsigned>(std::max(width, 0) + 1) & ~1u;
    m_height = static_cast<unsigned>(std::max(height, 0));
    UpdateHeader();
    m_dc = CreateCompatibleDC(dc);
    return m_dc != nullptr;
}

int OSBMgr::Resize(int width, int height) {
    m_width = static_cast<unsigned>(std::max(width, 0) + 1) & ~1u;
    m_height = static_cast<unsigned>(std::max(height, 0));
    // The pixels go with the old size, and EnsurePixels must run again before drawing. The
    // reservation stays for reuse.
    DeCommit();
    m_pixels = nullptr;
    UpdateHeader();
    return 1;
}

bool OSBMgr::EnsurePixels() {
    if (m_pixels) return true;
    // Computed in 64 bits so that large sizes do not wrap before the check. The limit is the
    // largest int, the type Commit takes; an empty size counts as failure.
    const unsigned long long bytes = 2ull * m_width * m_height;
    if (bytes == 0 || bytes > 0x7FFFFFFF) return false;
    Reserve(static_cast<unsigned>(bytes));
    m_pixels = static_cast<WORD*>(Commit(static_cast<int>(bytes)));
    return m_pixels != nullptr;
}

void OSBMgr::ReleaseBitmap() {
    DeCommit();
    m_pixels = nullptr;
    // GDI does not delete a bitmap that is selected into a DC, so the original one goes back
    // first. Unlike Destroy, this keeps m_dc.
    if (m_dc && m_staging) {
        SelectObject(m_dc, m_previous);
        DeleteObject(m_staging);
        m_staging = nullptr;
        m_previous = nullptr;
        m_stagingBits = nullptr;
        m_stagingWidth = m_stagingHeight = 0;
    }
}

void OSBMgr::Destroy() {
    DeCommit();
    m_pixels = nullptr;
    m_info.bmiHeader.biWidth = m_info.bmiHeader.biHeight = 0;
    m_info.bmiHeader.biSizeImage = 0;
    m_width = m_height = 0;
    if (m_dc) {
        if (m_previous) SelectObject(m_dc, m_previous);
        DeleteDC(m_dc);
        m_dc = nullptr;
    }
    if (m_staging) DeleteObject(m_staging);
    m_staging = nullptr;
    m_previous = nullptr;
    m_stagingBits = nullptr;
    m_stagingWidth = m_stagingHeight = 0;
    // Colour and 565 value are reset as a pair: FillRect skips the conversion while the colour
    // matches, so the two must agree.
    m_fillColour = 0;
    m_fill565 = 0;
}

void OSBMgr::BltToDC(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY) {
    if (!m_pixels) return;
    // sourceY counts from the top, while the call gets the distance from the bottom edge: in a
    // buffer of 100 rows, a block of 20 at sourceY 10 gives 70.
    SetDIBitsToDevice(dc, x, y, static_cast<DWORD>(width), static_cast<DWORD>(height), sourceX,
                      static_cast<int>(m_height) - height - sourceY, 0, m_height, m_pixels,
                      reinterpret_cast<const BITMAPINFO*>(&m_info), DIB_RGB_COLORS);
}

void OSBMgr::FillRect(const RECT* rect, HBRUSH brush) {
    if (!rect || !m_pixels) return;
    LOGBRUSH description{};
    // The colour is remembered because DrawItem also puts it behind an item. If the brush cannot
    // be described, the previous fill's colour is used.
    if (GetObjectW(brush, sizeof(description), &description) && description.lbColor != m_fillColour) {
        m_fillColour = description.lbColor;
        m_fill565 = ColorTo565(m_fillColour);
    }
    const int left = std::max<int>(rect->left, 0),
              right = std::min<int>(rect->right, static_cast<int>(m_width));
    const int top = std::max<int>(rect->top, 0),
              bottom = std::min<int>(rect->bottom, static_cast<int>(m_height));
    if (left >= right || top >= bottom) return;
    for (int y = top; y < bottom; ++y)
        std::fill_n(m_pixels + static_cast<size_t>(y) * m_width + left, right - left, m_fill565);
}

void OSBMgr::DrawItem(IqWindowsEventListener* item, POINT point, const RECT& r) {
    if (!m_dc || !m_pixels || !item) return;
    const int w = r.right - r.left, h = r.bottom - r.top;
    if (w <= 0 || h <= 0) return;
    if (m_stagingWidth < w || m_stagingHeight < h) {
        if (m_staging) {
            SelectObject(m_dc, m_previous);
            DeleteObject(m_staging);
            m_staging = nullptr;
        }
        m_staging = CreateDIB565(m_dc, w, h, &m_stagingBits);
        if (!m_staging) {
            m_stagingBits = nullptr;
            m_stagingWidth = m_stagingHeight = 0;
            return;
        }
        m_previous = SelectObject(m_dc, m_staging);
        m_stagingWidth = w;
        m_stagingHeight = h;
    }
    RECT staging{0, 0, w, h};
    const COLORREF previous = SetBkColor(m_dc, m_fillColour);
    ExtTextOutW(m_dc, 0, 0, ETO_OPAQUE, &staging, nullptr, 0, nullptr);
    SetBkColor(m_dc, previous);
    item->OnDraw(m_dc, POINT{point.x - r.left, point.y - r.top}, &staging);

    const int left = std::max<int>(r.left, 0), right = std::min<int>(r.right, static_cast<int>(m_width));
    const int top = std::max<int>(r.top, 0), bottom = std::min<int>(r.bottom, static_cast<int>(m_height));
    if (left >= right || top >= bottom) return;
    // The stride follows the bitmap's own width, which may exceed w: 101 pixels make 202 bytes,
    // padded to 204.
    const int stagingStride = (m_stagingWidth * 2 + 3) & ~3;
    for (int y = top; y < bottom; ++y) {
        // Clipping moves the source along with the target: with r.left at -5, left is 0 and
        // copying starts at staging column 5.
        const auto* from = reinterpret_cast<const BYTE*>(m_stagingBits) +
                           static_cast<size_t>(y - r.top) * stagingStride +
                           static_cast<size_t>(left - r.left) * 2;
        std::memcpy(m_pixels + static_cast<size_t>(y) * m_width + left, from,
                    static_cast<size_t>(right - left) * 2);
    }
}

HBITMAP CreateDIB565(HDC dc, int width, int height, void** bits) {
    Rgb565BitmapInfo info;
    InitRgb565BitmapInfo(reinterpret_cast<BITMAPINFO*>(&info), width, -height);
    void* pixels = nullptr;
    HBITMAP bitmap =
        CreateDIBSection(dc, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &pixels, nullptr, 0);
    if (bitmap && bits) *bits = pixels;
    return bitmap;
}
