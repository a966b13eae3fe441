// Image3Grid: a horizontal bar of any width from three pictures: a left end, a right end and the
// middle picture repeated between them, the last tile cut to fit.
#pragma once

#include <windows.h>

#include "base/image.h"
#include "base/layout_records.h"
#include "base/list.h"

class Image3Grid {
public:
    Image3Grid() = default;
    ~Image3Grid();
    Image3Grid(const Image3Grid&) = delete;
    Image3Grid& operator=(const Image3Grid&) = delete;

    // Loads the three pictures (cached, at (0, 0)); the first failure is returned and the bar
    // keeps its rectangle and tiles. Then sets the rectangle and lays the bar out.
    HRESULT Initialize(const wchar_t* leftPath, const wchar_t* middlePath, const wchar_t* rightPath, int x,
                       int y, int width, int height, int relative);
    void SetRect(int x, int y, int width, int height);
    int Render(HDC dc);

    // What the layout made: the ends and the middle tiles' destinations.
    Image& GetLeft() { return left_; }
    Image& GetMiddle() { return middle_; }
    Image& GetRight() { return right_; }
    const List<tagRECT>& GetTiles() const { return tiles_; }

private:
    void Layout();

    Image left_;
    Image middle_;
    Image right_;
    CPosRect rect_;
    List<tagRECT> tiles_;
};
