// The nine-grid geometry shared by every nine-grid draw: the source rectangle cut by the grid into
// three columns and rows, the destination cut so that the corners keep their size.
#pragma once

#include <windows.h>

namespace qfw {

struct GridPiece {
    int x, y, width, height;  // destination
    int sx, sy, sw, sh;       // source
};

// Calls draw(piece) for the nine pieces in the order top-left, top-right, bottom-left,
// bottom-right, top middle, bottom middle, left middle, right middle, centre; returns the AND.
template <typename Draw>
BOOL ForEachGridPiece(int x, int y, int width, int height, int sx, int sy, int sw, int sh, const RECT& grid,
                      Draw&& draw) {
    const int lw = grid.left - sx, rw = sx + sw - grid.right;
    const int th = grid.top - sy, bh = sy + sh - grid.bottom;
    const int mw = width - lw - rw, mh = height - th - bh;
    const int gw = grid.right - grid.left, gh = grid.bottom - grid.top;
    const int right = x + width - rw, bottom = y + height - bh;
    const GridPiece pieces[9] = {
        {x, y, lw, th, sx, sy, lw, th},
        {right, y, rw, th, grid.right, sy, rw, th},
        {x, bottom, lw, bh, sx, grid.bottom, lw, bh},
        {right, bottom, rw, bh, grid.right, grid.bottom, rw, bh},
        {x + lw, y, mw, th, grid.left, sy, gw, th},
        {x + lw, bottom, mw, bh, grid.left, grid.bottom, gw, bh},
        {x, y + th, lw, mh, sx, grid.top, lw, gh},
        {right, y + th, rw, mh, grid.right, grid.top, rw, gh},
        {x + lw, y + th, mw, mh, grid.left, grid.top, gw, gh},
    };
    BOOL ok = TRUE;
    for (const GridPiece& piece : pieces) ok &= draw(piece) ? TRUE : FALSE;
    return ok;
}

}  // namespace qfw
