// DrawText's layout, apart from any device context: the '&' prefixes, lines from line breaks and
// word breaks, tab stops and the ellipses, measured with the glyphs' advances.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"

namespace hs::text {

// The text with its prefixes taken out ("&&" gives "&"); `mark` is the character the last
// single '&' stood before (npos when none), which DrawText underlines.
void StripPrefixes(std::wstring_view text, std::wstring* out, size_t* mark);

struct Measure {
    const int* advances = nullptr;  // one per character of the laid-out text
    int ellipsisWidth = 0;          // of "..."
    int tabWidth = 0;               // > 0: tabs move to the next multiple (DT_EXPANDTABS)
};

// A line: `head`, then "..." when `ellipsis`, then `tail` (what a path ellipsis keeps).
struct LayoutLine {
    size_t headBegin = 0;
    size_t headEnd = 0;
    bool ellipsis = false;
    size_t tailBegin = 0;
    size_t tailEnd = 0;
    int width = 0;
};

struct LayoutBox {
    int width = 0;   // of the rectangle (the font's upright frame for turned text)
    int height = 0;  // lines that do not fit are what the ellipses and DT_EDITCONTROL act on
    int lineHeight = 1;
};

// Lays `text` out by the DrawText format. DT_CALCRECT measures every line and shortens none.
void LayOut(std::wstring_view text, const Measure& measure, UINT format, const LayoutBox& box,
            std::vector<LayoutLine>* lines);

// The width of text[begin, end) drawn from `x` (tabs depend on where they fall); answers x after it.
int Advance(std::wstring_view text, const Measure& measure, size_t begin, size_t end, int x);

}  // namespace hs::text
