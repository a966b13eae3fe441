// DrawText's layout.
#include "text_layout.h"

#include <algorithm>

#include "handset/text.h"

namespace hs::text {

namespace {

constexpr size_t npos = std::wstring::npos;

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == 0x3000;
}

// East Asian wide characters: lines may break between any two of them.
bool IsWide(wchar_t c) {
    uint32_t u = static_cast<uint32_t>(c);
    return (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) ||
           (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
           (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) || (u >= 0xFE30 && u <= 0xFE4F) ||
           (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6) || (u >= 0x20000 && u <= 0x3FFFD);
}

// One pass over one text: Run cuts it into paragraphs, Push and Wrap append their lines, and
// EndFit and PathFit then shorten lines in place. It keeps a view, a reference and a pointer, so
// the text, the Measure and the vector must outlive it.
class Layout {
public:
    Layout(std::wstring_view text, const Measure& m, UINT format, const LayoutBox& box,
           std::vector<LayoutLine>* lines)
        : text_(text), m_(m), format_(format), box_(box), lines_(lines) {}

    void Run() {
        lines_->clear();
        bool single = format_ & DT_SINGLELINE;
        bool wrap = (format_ & DT_WORDBREAK) && !single;
        size_t n = text_.size();
        size_t p = 0;
        // Each turn handles one paragraph [p, q). Empty text still passes through once and yields
        // one empty line, so lines_ is not empty when back() is used below.
        for (;;) {
            size_t q = p;
            if (single) {
                q = n;
            } else {
                while (q < n && text_[q] != L'\r' && text_[q] != L'\n') ++q;
            }
            if (wrap) {
                Wrap(p, q);
            } else {
                Push(p, q);
            }
            if (q >= n) break;
            // "\r\n" counts as one break: in "a\r\nb" q is 1 and the next paragraph starts at 3.
            q += (text_[q] == L'\r' && q + 1 < n && text_[q + 1] == L'\n') ? 2 : 1;
            if (q >= n) break;  // a closing line break starts no line of its own
            p = q;
        }
        if (format_ & DT_CALCRECT) return;

        // At least one line stays, however low the box: height 50 with lineHeight 16 fits 3 lines,
        // height 10 fits 1. Without a positive lineHeight every line counts as fitting.
        size_t fit = box_.lineHeight > 0 ? std::max(1, box_.height / box_.lineHeight) : lines_->size();
        bool ellipsis = format_ & (DT_END_ELLIPSIS | DT_WORD_ELLIPSIS);
        if (wrap && ellipsis && lines_->size() > fit) {
            // The last line that fits says there is more.
            lines_->resize(fit);
            EndFit(lines_->back(), true);
        } else if ((format_ & DT_EDITCONTROL) && lines_->size() > fit) {
            lines_->resize(fit);
        }
        if (!wrap) {
            for (LayoutLine& line : *lines_) {
                if (line.width <= box_.width) continue;
                if (format_ & DT_PATH_ELLIPSIS) {
                    PathFit(line);
                } else if (ellipsis) {
                    EndFit(line, false);
                }
            }
        }
    }

private:
    int Width(size_t b, size_t e) const { return Advance(text_, m_, b, e, 0); }

    void Push(size_t b, size_t e) {
        LayoutLine line;
        line.headBegin = b;
        line.headEnd = e;
        line.tailBegin = line.tailEnd = e;
        line.width = Width(b, e);
        lines_->push_back(line);
    }

    // No break goes before a space, so a run of spaces stays with the word before it and the break
    // comes after the last of them.
    bool BreakBetween(wchar_t a, wchar_t b) const {
        if (IsSpace(b)) return false;
        if (IsSpace(a)) return true;
        return !(format_ & DT_NOFULLWIDTHCHARBREAK) && (IsWide(a) || IsWide(b));
    }

    // Greedy filling: a line takes characters until one passes the edge, then goes back to the
    // last break seen. With 6 pixel advances and a width of 20, "ab cd" stops at 'c' (24), breaks
    // at index 3, drops the space and pushes "ab", 12 wide; "cd" follows.
    void Wrap(size_t p, size_t q) {
        if (p == q) {
            Push(p, q);
            return;
        }
        bool wordEllipsis = (format_ & DT_WORD_ELLIPSIS) && !(format_ & DT_CALCRECT);
        size_t i = p;
        bool first = true;
        while (i < q) {
            // A wrapped line does not start with the spaces it broke at; a paragraph keeps its indent.
            if (!first) {
                while (i < q && IsSpace(text_[i])) ++i;
                if (i == q) break;
            }
            first = false;
            int x = 0;
            size_t j = i;
            size_t lastBreak = npos;
            while (j < q) {
                // The j > i in the test below admits the first character even when it is wider
                // than the box, so every line consumes something and the loop ends.
                int next = Advance(text_, m_, j, j + 1, x);
                // Spaces may hang past the edge: they end the line without taking room on it.
                if (next > box_.width && j > i && !IsSpace(text_[j])) break;
                x = next;
                ++j;
                if (j < q && BreakBetween(text_[j - 1], text_[j])) lastBreak = j;
            }
            size_t end;
            if (j == q) {
                end = q;
            } else if (lastBreak != npos) {
                end = lastBreak;
            } else if (wordEllipsis) {
                // A word longer than the line is shortened, and the rest of it dropped.
                size_t w = j;
                while (w < q && !BreakBetween(text_[w - 1], text_[w])) ++w;
                Push(i, w);
                EndFit(lines_->back(), false);
                i = w;
                continue;
            } else {
                end = j;  // no break on the line: the word breaks between characters
            }
            size_t e = end;
            // Spaces at a break are cut from the line and its width, but those at the end of the
            // paragraph stay and are counted.
            if (end != q) {
                while (e > i && IsSpace(text_[e - 1])) --e;
            }
            Push(i, e);
            i = end;
        }
    }

    // Shortens the head until it and "..." fit; `always` adds the ellipsis even when it all fits.
    void EndFit(LayoutLine& line, bool always) {
        // With 6 pixel advances, an ellipsis of 9 and a width of 40, room is 31: five characters
        // (30) stay and the width is 39. When room is too small for one character, only the
        // ellipsis remains.
        int room = box_.width - m_.ellipsisWidth;
        size_t k = line.headBegin;
        int x = 0;
        while (k < line.headEnd) {
            int next = Advance(text_, m_, k, k + 1, x);
            if (next > room) break;
            x = next;
            ++k;
        }
        if (k == line.headEnd && !always && line.tailBegin == line.tailEnd) return;
        while (k > line.headBegin && IsSpace(text_[k - 1])) --k;
        line.headEnd = k;
        line.tailBegin = line.tailEnd = k;
        line.ellipsis = true;
        line.width = Width(line.headBegin, k) + m_.ellipsisWidth;
    }

    // Keeps the last part of a path and shortens what comes before it: "\Windows\...\file.txt".
    void PathFit(LayoutLine& line) {
        size_t sep = npos;
        for (size_t i = line.headEnd; i > line.headBegin; --i) {
            if (text_[i - 1] == L'\\' || text_[i - 1] == L'/') {
                sep = i - 1;
                break;
            }
        }
        // Without a directory part in front, as in "file.txt" or "\file.txt", there is nothing to
        // shorten before the name.
        if (sep == npos || sep == line.headBegin) {
            EndFit(line, false);
            return;
        }
        // The tail includes its separator. For "\Windows\System\a.txt" with 6 pixel advances, an
        // ellipsis of 9 and a width of 100, the tail is 36, room is 55, and the head keeps the 9
        // characters "\Windows\" (54): 99 in all. A tail wider than the box is still kept whole.
        int tailWidth = Width(sep, line.headEnd);
        int room = box_.width - m_.ellipsisWidth - tailWidth;
        size_t k = line.headBegin;
        int x = 0;
        while (k < sep) {
            int next = Advance(text_, m_, k, k + 1, x);
            if (next > room) break;
            x = next;
            ++k;
        }
        line.tailBegin = sep;
        line.tailEnd = line.headEnd;
        line.headEnd = k;
        line.ellipsis = true;
        line.width = x + m_.ellipsisWidth + tailWidth;
    }

    std::wstring_view text_;
    const Measure& m_;
    UINT format_;
    LayoutBox box_;
    std::vector<LayoutLine>* lines_;
};

}  // namespace

// The mark is an index into out, not text: "S&ave &As" gives "Save As" with mark 5, the second '&'
// replacing the first one's 1.
void StripPrefixes(std::wstring_view text, std::wstring* out, size_t* mark) {
    out->clear();
    *mark = npos;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        if (c == L'&') {
            if (i + 1 >= text.size()) break;
            if (text[i + 1] == L'&') {
                ++i;
            } else {
                *mark = out->size();
                continue;
            }
        }
        out->push_back(c);
    }
}

// A tab's width depends on x, so x has to be carried along. With tabWidth 8, x 17 goes to 24 and
// so does x 16, since a tab already on a stop moves to the next. Without a tabWidth a tab takes
// its own advance.
int Advance(std::wstring_view text, const Measure& measure, size_t begin, size_t end, int x) {
    for (size_t i = begin; i < end; ++i) {
        if (text[i] == L'\t' && measure.tabWidth > 0) {
            x = (x / measure.tabWidth + 1) * measure.tabWidth;
        } else {
            x += measure.advances[i];
        }
    }
    return x;
}

void LayOut(std::wstring_view text, const Measure& measure, UINT format, const LayoutBox& box,
            std::vector<LayoutLine>* lines) {
    Layout(text, measure, format, box, lines).Run();
}

}  // namespace hs::text
