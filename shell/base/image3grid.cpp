/*
 * Builds a horizontal bar from two end pictures and a repeated middle one. Initialize loads the
 * pictures and then, like SetRect, stores the rectangle and runs Layout, which places the ends and
 * rebuilds the tile list. Render draws from that stored result. A layout needs the pictures loaded
 * first, because it works from their natural sizes.
 */
#include "base/image3grid.h"

#include <cmath>

#include "base/trace.h"

Image3Grid::~Image3Grid() {
    tiles_.RemoveAll();
}

HRESULT Image3Grid::Initialize(const wchar_t* leftPath, const wchar_t* middlePath, const wchar_t* rightPath,
                               int x, int y, int width, int height, int relative) {
    DebugTrace(L"QorHome Image3Grid::Initialize START");
    HRESULT hr = left_.Initialize(leftPath, relative, 0, 0, TRUE);
    if (FAILED(hr)) return hr;
    hr = middle_.Initialize(middlePath, relative, 0, 0, TRUE);
    if (FAILED(hr)) return hr;
    hr = right_.Initialize(rightPath, relative, 0, 0, TRUE);
    if (FAILED(hr)) return hr;
    rect_.Set(x, y, width, height);
    Layout();
    DebugTrace(L"QorHome Image3Grid::Initialize END");
    return S_OK;
}

void Image3Grid::SetRect(int x, int y, int width, int height) {
    rect_.Set(x, y, width, height);
    Layout();
}

void Image3Grid::Layout() {
    int leftWidth = left_.GetWidth(), rightWidth = right_.GetWidth();
    int middleWidth = middle_.GetWidth(), middleHeight = middle_.GetHeight();
    // Without a loaded middle picture the divisions below would be by zero; the ends and tiles
    // then stay as they were.
    if (middleWidth == 0) return;
    left_.SetPosition(rect_.x, rect_.y);
    right_.SetPosition(rect_.x + rect_.width - rightWidth, rect_.y);
    tiles_.RemoveAll();
    int space = rect_.width - leftWidth - rightWidth;
    if (space <= 0) return;
    // With a width of 100, ends of 10 each and a middle of 30, space is 80: two full tiles and a
    // rest of 20.
    int count = int(std::floor(double(space) / double(middleWidth)));
    int rest = int(unsigned(space) % unsigned(middleWidth));
    int tx = rect_.x + leftWidth;
    for (int i = 0; i < count; ++i, tx += middleWidth) {
        RECT tile = {tx, rect_.y, tx + middleWidth, rect_.y + middleHeight};
        tiles_.Add(tile);  // a tile that cannot be added is left out
    }
    if (rest > 0) {
        RECT tile = {tx, rect_.y, tx + rest, rect_.y + middleHeight};
        tiles_.Add(tile);
    }
}

int Image3Grid::Render(HDC dc) {
    left_.Render(dc);
    right_.Render(dc);
    for (int i = 0; i < tiles_.GetCount(); ++i) {
        RECT tile = *tiles_.GetAt(i);
        // Same size as the tile, so the last picture is cut rather than squeezed. Built anew for
        // each tile because Render3 changes it.
        RECT src = {0, 0, tile.right - tile.left, tile.bottom - tile.top};
        middle_.Render3(dc, &src, &tile);
    }
    return 0;
}
