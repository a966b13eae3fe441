// qorFrame off-screen buffers: 16-bit (5-6-5) pixels in a block of virtual memory reserved once
// (2 MB at least) and committed for exactly the current size, so lists can change size or drop their
// pixels without the heap; and CreateDIB565, the top-down staging DIB section.
#pragma once

#include "qfwControl.h"
#include "qfwDraw.h"

class QFW_API AcVLoc {
public:
    AcVLoc() = default;
    virtual ~AcVLoc();
    QFW_NO_COPY(AcVLoc);

    // Keeps a block at least `size` large; a larger request replaces it (never below 2 MB).
    void Reserve(unsigned size);
    // Gives back the committed pages, then commits `size` bytes at the base; NULL on failure.
    void* Commit(int size);
    void DeCommit();
    void Free();

    void* Base() const { return m_base; }
    void* Committed() const { return m_committed; }
    unsigned ReservedSize() const { return m_reserved; }
    unsigned CommittedSize() const { return m_committedSize; }

private:
    void* m_base = nullptr;
    void* m_committed = nullptr;
    unsigned m_reserved = 0;
    unsigned m_committedSize = 0;
};

class QFW_API OSBMgr : public AcVLoc {
public:
    OSBMgr();
    ~OSBMgr() override;
    QFW_NO_COPY(OSBMgr);

    // Width rounded up to even; makes the memory DC. Reserves nothing.
    BOOL Create(HDC dc, int width, int height);
    int Resize(int width, int height);
    void ReleaseBitmap();
    void Destroy();
    void BltToDC(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY);
    void FillRect(const RECT* rect, HBRUSH brush);
    // Draws one item through the staging bitmap into the pixels at rect (buffer coordinates).
    void DrawItem(IqWindowsEventListener* item, POINT point, const RECT& rect);

    // The owner's step before drawing: reserve and commit width x height x 2 when there are no pixels.
    bool EnsurePixels();

    WORD* Pixels() const { return m_pixels; }
    unsigned Width() const { return m_width; }
    unsigned Height() const { return m_height; }
    HDC MemoryDC() const { return m_dc; }

private:
    void UpdateHeader();

    WORD* m_pixels = nullptr;
    unsigned m_width = 0, m_height = 0;
    Rgb565BitmapInfo m_info{};
    HDC m_dc = nullptr;
    HBITMAP m_staging = nullptr;
    HGDIOBJ m_previous = nullptr;
    void* m_stagingBits = nullptr;
    int m_stagingWidth = 0, m_stagingHeight = 0;
    COLORREF m_fillColour = 0;
    WORD m_fill565 = 0;
};

extern "C" QFW_API HBITMAP CreateDIB565(HDC dc, int width, int height, void** bits);
