/*
 * Lays out text with links in lines, draws it and finds the link under a point. Layout cuts the
 * text into runs and tags, Tag switches the link state, and Place sets each run at x_, y_, calling
 * Split when it is too wide. The same walk serves two passes: measuring fills lines_, and drawing
 * reads the recorded heights and widths back by index, so Measure has to come before Draw.
 * RichTextStatic runs both when it paints and looks taps up in the link boxes that drawing left.
 */
#include "rich_text.h"

#include <algorithm>

namespace {

// A line may end after any of these characters; punctuation stays on the upper line, while spaces
// at the break are trimmed.
constexpr std::wstring_view kBreaks = L" -.,!:;)}]?";

bool IsSpace(wchar_t c) {
    return c == L' ' || c == L'\t' || c == L'\r' || c == L'\n';
}

std::wstring_view TrimEnd(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::wstring_view TrimStart(std::wstring_view text) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    return text;
}

bool IsAttributeStart(wchar_t c) {
    return (c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'z') || (c >= L'A' && c <= L'Z') || c == L'.';
}

// The last "href" value of an opening a tag's attribute text.
std::wstring HrefOf(std::wstring_view attributes) {
    std::wstring href;
    size_t i = 0;
    const size_t n = attributes.size();
    while (i < n) {
        while (i < n && !IsAttributeStart(attributes[i])) ++i;
        if (i >= n) break;
        const size_t nameStart = i;
        while (i < n && attributes[i] != L' ' && attributes[i] != L'=') ++i;
        const std::wstring_view name = attributes.substr(nameStart, i - nameStart);
        while (i < n && attributes[i] == L' ') ++i;
        // A name without a value is passed over: in "x href=y" the "x" is dropped and the loop
        // goes on with "href".
        if (i >= n || attributes[i] != L'=') continue;
        while (i < n && (attributes[i] == L' ' || attributes[i] == L'=')) ++i;
        std::wstring_view value;
        if (i < n && (attributes[i] == L'"' || attributes[i] == L'\'')) {
            const wchar_t quote = attributes[i++];
            // Without a closing quote, find gives npos and the minimum turns that into n, so the
            // value runs to the end of the tag.
            const size_t end = std::min(attributes.find(quote, i), n);
            value = attributes.substr(i, end - i);
            i = end + 1;
        } else {
            const size_t end = std::min(attributes.find(L' ', i), n);
            value = attributes.substr(i, end - i);
            i = end + 1;
        }
        // The name has to match in lower case, and a later href replaces an earlier one.
        if (name == L"href") href.assign(value);
    }
    return href;
}

}  // namespace

SIZE RichTextLayout::Extent(std::wstring_view text) const {
    SIZE size{0, 0};
    // With no fit count asked for, the zero maximum width is ignored and the whole text is
    // measured.
    if (!text.empty()) GetTextExtentExPointW(dc_, text.data(), int(text.size()), 0, nullptr, nullptr, &size);
    return size;
}

// Measuring appends an empty record for the new line; drawing loads the record of the same index,
// or a zeroed one past the end.
void RichTextLayout::BeginLine() {
    if (pass_ == Pass::kMeasure) {
        lines_.push_back(Line{});
    } else {
        current_ = lineIndex_ < int(lines_.size()) ? lines_[size_t(lineIndex_)] : Line{};
        remaining_ = current_.width;
    }
}

void RichTextLayout::EndLine(const RECT& r) {
    int height = 0;
    if (pass_ == Pass::kMeasure) {
        Line& line = lines_.back();
        // A line that received no text still takes the font's full height, so it does not collapse
        // to nothing.
        if (line.ascent == 0) line.ascent = metrics_.tmHeight;
        // Widths are taken from the left edge, so those measured at 0 still hold when drawing
        // starts elsewhere.
        line.width = x_ - r.left;
        line.height = line.ascent + line.descent;
        maxWidth_ = std::max(maxWidth_, x_ - r.left);
        height = line.height;
    } else {
        height = current_.height;
    }
    y_ += height;
    ++lineIndex_;
    x_ = r.left;
    lineStart_ = x_;
    BeginLine();
}

// Cuts off the piece that goes on the current line and leaves the remainder in *rest. First it
// looks for the last break character that fits, then, on an untouched line, it cuts inside the
// word. An empty piece tells Place to start a new line and try the whole run again. The run must
// not be empty.
std::wstring_view RichTextLayout::Split(std::wstring_view run, int width, int remaining,
                                        std::wstring_view* rest, int* pieceWidth) {
    *pieceWidth = 0;
    if (remaining >= 0) {
        size_t breakAt = 0;
        for (size_t e = 0;;) {
            size_t i = e + 1 < run.size() ? run.find_first_of(kBreaks, e + 1) : std::wstring_view::npos;
            const bool found = i != std::wstring_view::npos;
            if (!found) i = run.size();
            // The break character itself is left out of the test, so a space just past the edge
            // does not push its word down. With "go to it" and room for "go to", the breaks at 2
            // and 5 fit; the piece is "go to" and the rest is "it".
            if (Extent(run.substr(0, i)).cx > remaining || !found) break;
            e = i;
            breakAt = e;
        }
        if (breakAt >= 1) {
            const std::wstring_view piece = TrimEnd(run.substr(0, breakAt + 1));
            *rest = TrimStart(run.substr(breakAt + 1));
            *pieceWidth = int(Extent(piece).cx);
            return piece;
        }
    }
    // The line is still empty, so a new one would offer no more room and the word has to be cut
    // here.
    if (remaining == width) {
        int fit = 0;
        SIZE size{};
        GetTextExtentExPointW(dc_, run.data(), int(run.size()), std::max(remaining, 0), &fit, nullptr, &size);
        // At least one character is taken even when none fits; otherwise Place would get the same
        // run back and never finish.
        fit = std::clamp(fit, 1, int(run.size()));
        const std::wstring_view piece = run.substr(0, size_t(fit));
        *rest = run.substr(size_t(fit));
        *pieceWidth = int(Extent(piece).cx);
        return piece;
    }
    *rest = run;
    return {};
}

// Sets a run from x_ onwards, closing lines as often as needed until nothing is left. Both passes
// go through the same splitting, which keeps their line indexes in step.
void RichTextLayout::Place(const RECT& r, std::wstring_view run) {
    const int width = r.right - r.left;
    while (!run.empty()) {
        const SIZE whole = Extent(run);
        if (pass_ == Pass::kMeasure) {
            Line& line = lines_.back();
            line.ascent = std::max(line.ascent, int(metrics_.tmAscent));
            line.descent = std::max(line.descent, int(whole.cy - metrics_.tmAscent));
        }
        std::wstring_view piece = run, rest;
        int pieceWidth = whole.cx;
        // A wrap width of 0 turns wrapping off and leaves the run on one line.
        if (wrapWidth_ != 0 && width != 0 && whole.cx > r.left + width - x_)
            piece = Split(run, width, r.left + width - x_, &rest, &pieceWidth);
        if (pass_ == Pass::kDraw && pieceWidth != 0) {
            std::wstring_view shown = piece;
            // remaining_ starts at the line's recorded width, so equality marks its last piece.
            // With pieces of 40 and 30 on a line of 70, the second meets exactly 30 and loses its
            // trailing spaces, so the underline does not run on under them.
            if (pieceWidth == remaining_ && !shown.empty() && shown.back() == L' ') shown = TrimEnd(shown);
            remaining_ -= pieceWidth;
            const SIZE size = Extent(shown);
            RECT box{x_, y_, x_ + int(size.cx), y_ + int(size.cy)};
            // Each drawn piece gets its own box, so a link broken over two lines can be tapped on
            // both.
            if (inLink_) links_.push_back(Link{box, href_});
            if (!shown.empty()) DrawTextW(dc_, shown.data(), int(shown.size()), &box, 0);
            if (inLink_ && size.cx > 0) {
                HPEN pen = CreatePen(PS_SOLID, 1, linkColour);
                HGDIOBJ old = SelectObject(dc_, pen);
                MoveToEx(dc_, box.left, box.bottom, nullptr);
                LineTo(dc_, box.right, box.bottom);
                // The old pen goes back first, because a pen must not be deleted while it is
                // selected into a device context.
                SelectObject(dc_, old);
                DeleteObject(pen);
            }
        }
        x_ += pieceWidth;
        if (rest.empty()) break;
        EndLine(r);
        run = rest;
    }
}

// Takes the text between "<" and ">". Only "a" and "/a" have an effect; other tags vanish, while
// the text around them is kept.
void RichTextLayout::Tag(std::wstring_view tag) {
    const size_t nameEnd = std::min(tag.find_first_of(L" ="), tag.size());
    std::wstring_view name = tag.substr(0, nameEnd);
    const bool closing = !name.empty() && name.front() == L'/';
    if (closing) name.remove_prefix(1);
    if (name != L"a") return;
    if (!closing) {
        href_ = HrefOf(TrimStart(tag.substr(nameEnd)));
        savedColour_ = GetTextColor(dc_);
        SetTextColor(dc_, linkColour);
        // The pieces placed from here to the closing tag are underlined and recorded under href_.
        inLink_ = true;
    } else if (inLink_) {
        SetTextColor(dc_, savedColour_);
        inLink_ = false;
    }
}

// Walks the text once for either pass. "See <a href=x>terms</a>." becomes the run "See ", an
// opening tag, the run "terms" inside the link, a closing tag and the run ".". Returns the widest
// line and the total height.
SIZE RichTextLayout::Layout(const RECT& r) {
    x_ = r.left;
    y_ = r.top;
    lineStart_ = x_;
    maxWidth_ = 0;
    BeginLine();
    const std::wstring_view text = text_;
    std::wstring run;
    size_t i = 0;
    while (i < text.size()) {
        const wchar_t c = text[i];
        if (c != L'<') {
            run += c;
            ++i;
            continue;
        }
        // A literal "<": doubled, or the last character; it ends its run.
        if (i + 1 >= text.size() || text[i + 1] == L'<') {
            run += L'<';
            Place(r, run);
            run.clear();
            i += i + 1 >= text.size() ? 1 : 2;
            continue;
        }
        // Without a later ">" the "<" opens no tag: "a<b" is laid out as "ab", and "a<>b" as
        // "a>b".
        const size_t close = text.find(L'>', i + 1);
        if (close == std::wstring_view::npos || close == i + 1) {
            ++i;  // dropped; an empty tag's ">" stays as text
            continue;
        }
        // The text before a tag is placed first, so it keeps the colour and link state that held
        // until then.
        Place(r, run);
        run.clear();
        Tag(text.substr(i + 1, close - i - 1));
        i = close + 1;
    }
    Place(r, run);
    // The last line has no successor to close it, so its width and height are added here, unless
    // nothing was placed on it.
    if (x_ != lineStart_) EndLine(r);
    return SIZE{maxWidth_, y_ - r.top};
}

HRESULT RichTextLayout::Measure(HDC dc, const wchar_t* text, const RECT* rect, SIZE* result) {
    if (result == nullptr || rect == nullptr) return E_INVALIDARG;
    *result = SIZE{0, 0};
    dc_ = dc;
    text_ = text != nullptr ? text : L"";
    wrapWidth_ = rect->right - rect->left;
    // An empty text gives 0 by 0, and Draw then does nothing as well.
    if (text_.empty()) return S_OK;
    pass_ = Pass::kMeasure;
    lines_.clear();
    links_.clear();
    lineIndex_ = 0;
    inLink_ = false;
    const int mode = SetBkMode(dc, TRANSPARENT);
    // Saved because a link left open would otherwise leave its colour in the caller's device
    // context.
    const COLORREF colour = GetTextColor(dc);
    GetTextMetricsW(dc, &metrics_);
    SIZE size = Layout(RECT{0, 0, wrapWidth_, 0});
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
    // Text wider than the rectangle is reported at the rectangle's width, then one pixel is added:
    // 203 in a width of 200 gives 201.
    if (wrapWidth_ != 0 && wrapWidth_ < size.cx) size.cx = wrapWidth_;
    *result = SIZE{size.cx + 1, size.cy + 1};
    return S_OK;
}

// Needs the font and width of the last Measure, whose line records it reads. Link boxes are only
// added here and Measure empties them, so each draw should follow a measure of its own.
HRESULT RichTextLayout::Draw(HDC dc, const RECT* rect) {
    if (text_.empty() || rect == nullptr) return S_OK;
    dc_ = dc;
    pass_ = Pass::kDraw;
    lineIndex_ = 0;
    inLink_ = false;
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF colour = GetTextColor(dc);
    GetTextMetricsW(dc, &metrics_);
    Layout(*rect);
    SetTextColor(dc, colour);
    SetBkMode(dc, mode);
    return S_OK;
}

HRESULT RichTextLayout::MeasureAndDraw(HDC dc, const wchar_t* text, const RECT* rect) {
    if (rect == nullptr) return E_INVALIDARG;
    SIZE size{};
    Measure(dc, text, rect, &size);
    if (size.cx == 0 || size.cy == 0) return E_FAIL;
    Draw(dc, rect);
    return S_OK;
}

// The point is in the coordinates Draw used. The returned string belongs to links_ and is gone
// after the next measure of a text that is not empty.
const wchar_t* RichTextLayout::HitTest(int x, int y) const {
    for (const Link& link : links_) {
        if (x >= link.rect.left && x <= link.rect.right && y >= link.rect.top && y <= link.rect.bottom)
            return link.href.c_str();
    }
    return nullptr;
}

// ---------------------------------------------------------------------------------------------

RichTextStatic::RichTextStatic(IqHostListener* host, IqControlNotifyListener* notify, ILinkListener* links)
    : CqStatic(host, notify), links_(links) {}

LRESULT RichTextStatic::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    if ((GetStyle() & QFW_STYLE_VISIBLE) == 0) return 0;
    RECT rect = GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    RECT meet;
    if (clip != nullptr && !IntersectRect(&meet, &rect, clip)) return 0;
    // Kept so that a later tap can be moved into the coordinates in which the links were drawn.
    origin_ = origin;
    COLORREF colour = 0;
    if (!GetTextColor(&colour, 0)) colour = 0;
    const COLORREF oldColour = ::SetTextColor(dc, colour);
    HGDIOBJ oldFont = GetFont() != nullptr ? SelectObject(dc, GetFont()) : nullptr;
    layout_.MeasureAndDraw(dc, GetText(), &rect);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    ::SetTextColor(dc, oldColour);
    return 0;
}

LRESULT RichTextStatic::OnLButtonDown(POINT point) {
    InvalidateRect(nullptr, true);
    // With origin_ at (0, -40), a tap at y 100 is looked up at y 60.
    const wchar_t* href = layout_.HitTest(point.x + origin_.x, point.y + origin_.y);
    if (links_ != nullptr && href != nullptr && *href != 0) links_->OnLinkClicked(href);
    return 0;
}

// Keeps the left, top and width and replaces only the height; without a device context the present
// rectangle is returned. Measuring text also clears the link boxes, so taps find no link until the
// next draw.
RECT* RichTextStatic::GetRequiredRect(RECT* rect) {
    if (rect == nullptr) return nullptr;
    *rect = GetPos();
    HWND parent = GetParentWnd();
    HDC dc = GetDC(parent);
    if (dc == nullptr) return rect;
    COLORREF colour = 0;
    if (!GetTextColor(&colour, 0)) colour = 0;
    const COLORREF oldColour = ::SetTextColor(dc, colour);
    HGDIOBJ oldFont = GetFont() != nullptr ? SelectObject(dc, GetFont()) : nullptr;
    SIZE size{};
    layout_.Measure(dc, GetText(), rect, &size);
    rect->bottom = rect->top + size.cy;
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    ::SetTextColor(dc, oldColour);
    ReleaseDC(parent, dc);
    return rect;
}
