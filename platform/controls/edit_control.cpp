// The edit field's window: "EDIT", and "CAPEDIT", whose first typed letter is upper-cased.
//
//   1. Layout: lines (a single line, or the text wrapped at the field's width) and where each
//      character sits.
//   2. The field: caret, scrolling, notifications to the parent.
//   3. Drawing.
//   4. The window procedure and the classes.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "clipboard.h"
#include "control_look.h"
#include "control_window.h"
#include "edit_text.h"
#include "handset/caret.h"
#include "handset/controls.h"
#include "handset/gdi.h"
#include "handset/host/input_panel.h"
#include "handset/text.h"
#include "handset/user.h"

namespace hs::controls {

namespace {

// Stands in for each character until EM_SETPASSWORDCHAR sets another one.
constexpr wchar_t kDefaultPasswordChar = L'*';

// ---------------------------------------------------------------------------------------------
// 1. Layout

struct Line {
    // An index into the shown text. Relayout makes at least one line even for empty text, so code
    // that takes lines_[0] or the last line needs no check.
    size_t start;
    size_t length;  // without its line break
};

// Joins the text model to a window. text_ holds the characters, caret and selection; lines_ and
// stars_ are derived from it by Relayout, and the scroll offsets by ScrollToCaret. Whatever
// changes the text, font, width or margins must call Relayout before anything reads lines_, then
// bring the caret into view and redraw.
class EditField {
public:
    EditField(HWND hwnd, DWORD style, bool capitalise)
        : hwnd_(hwnd), style_(style), text_(style, capitalise) {
        // A memory DC of its own lets the field measure text outside a paint. It must exist before
        // SetFont, which selects the font into it and makes the first layout.
        measure_ = CreateCompatibleDC(nullptr);
        SetFont(nullptr);
    }
    ~EditField() {
        // Only the DC is the field's own. A font sent with WM_SETFONT stays the sender's to
        // delete.
        if (measure_) DeleteDC(measure_);
    }
    // A copy would delete the same DC a second time.
    EditField(const EditField&) = delete;
    EditField& operator=(const EditField&) = delete;

    LRESULT Handle(UINT msg, WPARAM wParam, LPARAM lParam);
    // The text the window was made with: no notification.
    void SetInitialText(const wchar_t* text) {
        text_.Reset(text);
        Relayout();
    }

private:
    // Programs change the style after creation (digits only, password): it is read as it is now.
    void SyncStyle() {
        // The exclusive or below leaves just the bits that differ from the last look. Turning on
        // ES_PASSWORD triggers a layout, while a change of ES_READONLY alone does not, because it
        // moves no character.
        const DWORD before = style_;
        style_ = DWORD(GetWindowLongW(hwnd_, GWL_STYLE));
        text_.setStyle(style_);
        constexpr DWORD kShape = ES_PASSWORD | ES_MULTILINE | ES_CENTER | ES_RIGHT | WS_VSCROLL | WS_BORDER;
        if ((before ^ style_) & kShape) Relayout();
    }
    wchar_t PasswordChar() const {
        // Once sent, the override wins over the style. Zero is a valid override: it shows plain
        // text even with ES_PASSWORD set, which is why "not sent" is -1.
        if (passwordOverride_ >= 0) return wchar_t(passwordOverride_);
        return (style_ & ES_PASSWORD) ? kDefaultPasswordChar : 0;
    }
    bool MultiLine() const { return (style_ & ES_MULTILINE) != 0; }
    // On a single-line field WS_VSCROLL has no effect.
    bool HasScrollBar() const { return MultiLine() && (style_ & WS_VSCROLL); }
    // What the lines show (stars for a password), as the last layout made it.
    const std::wstring& Shown() const { return PasswordChar() && !MultiLine() ? stars_ : text_.text(); }

    void SetFont(HFONT font);
    RECT TextArea() const;
    void Relayout();
    // x of every character boundary of a line, from its start: n + 1 values.
    std::vector<int> Boundaries(const Line& line) const;
    size_t LineOf(size_t index) const;
    int LineX(const Line& line) const;  // where the line's first character starts, client x
    int LineY(size_t line) const;
    POINT PosOf(size_t index) const;
    size_t IndexAt(int x, int y) const;
    int VisibleLines() const;

    // 2. The field
    void Notify(WORD code);
    void Changed(EditText::Change change);
    void ShowCaretNow();
    void ScrollToCaret();
    void ScrollLines(int delta);
    void ScrollRequest(UINT request, int thumb);  // SB_*
    // Asks for no erase, so this alone does not set eraseAsked_ and an empty field keeps what was
    // drawn into it.
    void Redraw() { InvalidateRect(hwnd_, nullptr, FALSE); }
    void Copy();
    void Cut();
    void Paste();
    bool KeyDown(UINT vk);
    void PenDown(int x, int y, bool extend);

    // 3. Drawing
    void Paint();
    COLORREF FieldColour() const;
    void FillNow();
    void PaintLine(HDC dc, size_t index, const Line& line, const std::wstring& shown, bool showSelection);
    void PaintScrollBar(HDC dc);
    RECT ScrollBar() const;
    RECT Thumb() const;

    HWND hwnd_;
    // The window's style as SyncStyle last read it, at the start of the current message.
    DWORD style_;
    EditText text_;
    HDC measure_ = nullptr;
    HFONT font_ = nullptr;
    // Kept at 1 or more, because IndexAt and VisibleLines divide by it.
    int lineHeight_ = 1;
    int ascent_ = 0;
    int passwordOverride_ = -1;  // EM_SETPASSWORDCHAR's, once it was sent
    int marginLeft_ = 0, marginRight_ = 0;
    std::vector<Line> lines_;
    std::wstring stars_;    // a password field's text as shown
    int scrollX_ = 0;       // single line: pixels scrolled off the left
    size_t firstLine_ = 0;  // multi-line: the top line shown
    bool focused_ = false;
    bool tracking_ = false;    // the pen selects
    bool eraseAsked_ = false;  // this paint was asked to erase
    bool filled_ = false;      // the background was filled since the last paint
};

// Takes null for the default font. Both margins go back to three pixels per scale step, 6 at a
// scale of 2, so margins a program wants to keep have to be sent after the font. Callers bring the
// caret into view themselves.
void EditField::SetFont(HFONT font) {
    font_ = font;
    SelectObject(measure_, font ? static_cast<HGDIOBJ>(font) : DefaultFont());
    TEXTMETRICW tm{};
    GetTextMetricsW(measure_, &tm);
    lineHeight_ = std::max<int>(1, tm.tmHeight + tm.tmExternalLeading);
    ascent_ = tm.tmAscent;
    marginLeft_ = marginRight_ = 3 * Scale();
    Relayout();
}

// The client rectangle less border, margins and scroll bar. In a field 100 wide with a border at
// scale 1 and margins of 3, text runs from 4 to 96.
RECT EditField::TextArea() const {
    RECT c{};
    GetClientRect(hwnd_, &c);
    const int border = (style_ & WS_BORDER) ? Scale() : 0;
    RECT r{c.left + border + marginLeft_, c.top + border, c.right - border - marginRight_, c.bottom - border};
    if (HasScrollBar()) r.right -= GetSystemMetrics(SM_CXVSCROLL);
    // Lines start at the top, as the platform's fields draw them (and as programs that draw a
    // hint into an empty field expect).
    if (MultiLine()) r.top += Scale();
    // A field narrower than its margins gives an empty area, not one with a negative width.
    if (r.right < r.left) r.right = r.left;
    if (r.bottom < r.top) r.bottom = r.top;
    return r;
}

void EditField::Relayout() {
    lines_.clear();
    // One star for each character keeps indices the same in both strings, so the caret, selection
    // and hit tests need no translation.
    stars_.assign(PasswordChar() && !MultiLine() ? text_.text().size() : 0, PasswordChar());
    const std::wstring& shown = Shown();
    if (!MultiLine()) {
        // A single-line field never wraps: the whole text is one line, and scrollX_ moves it.
        lines_.push_back(Line{0, shown.size()});
        return;
    }
    const RECT area = TextArea();
    const int width = std::max<int>(1, area.right - area.left);
    size_t start = 0;
    for (;;) {
        // Each round takes one paragraph. "ab\r\ncd" gives lines starting at 0 and 4, both of
        // length 2, and a break at the very end gives a last empty line for the caret to stand on.
        size_t brk = shown.find(L"\r\n", start);
        size_t end = brk == std::wstring::npos ? shown.size() : brk;
        // Wrap the paragraph [start, end) at the width, after the last blank that fits.
        while (true) {
            size_t n = end - start;
            int fit = int(n);
            SIZE size{};
            // fit receives how many characters go into the width. An empty paragraph skips the
            // call and keeps fit at 0, which the next test accepts as a complete line.
            if (n) GetTextExtentExPointW(measure_, shown.data() + start, int(n), width, &fit, nullptr, &size);
            if (size_t(fit) >= n) {
                lines_.push_back(Line{start, n});
                break;
            }
            // At least one character goes on each line, even if none fits, or the loop would not
            // advance.
            size_t cut = size_t(std::max(fit, 1));
            // The search includes the first character that did not fit, so a blank just past the
            // edge still ends the line. With "hello world" and room for five, the blank at 5 is
            // found, cut becomes 6 and the next line starts at "w". With no blank in this line the
            // word itself is split.
            size_t blank = shown.find_last_of(L" \t", start + cut);
            if (blank != std::wstring::npos && blank >= start && blank < end) {
                cut = blank - start + 1;
                while (start + cut < end && shown[start + cut] == L' ') ++cut;  // blanks stay on the line
            }
            lines_.push_back(Line{start, cut});
            start += cut;
        }
        if (brk == std::wstring::npos) break;
        // Steps over both characters of the break, which belong to no line.
        start = brk + 2;
    }
}

// Measures the line in one call, so each value is the extent from the line's start, not a sum of
// single widths. Two characters of 5 and 3 pixels give 0, 5, 8. An empty line gives a single 0, so
// back() is valid.
std::vector<int> EditField::Boundaries(const Line& line) const {
    std::vector<int> x(line.length + 1, 0);
    if (line.length) {
        const std::wstring& shown = Shown();
        std::vector<int> dx(line.length);
        SIZE size{};
        int fit = 0;
        // The huge width makes all characters count as fitting, so dx is filled for the whole
        // line.
        GetTextExtentExPointW(measure_, shown.data() + line.start, int(line.length), 0x7FFFFFFF, &fit,
                              dx.data(), &size);
        for (size_t i = 0; i < line.length; ++i) x[i + 1] = dx[i];
    }
    return x;
}

// The last line that starts at or before the index. With lines at 0 and 4 and a break at 2 and 3,
// index 3 still belongs to the first line and 4 to the second. At a wrap the index belongs to the
// lower line.
size_t EditField::LineOf(size_t index) const {
    size_t found = 0;
    for (size_t i = 0; i < lines_.size(); ++i) {
        if (lines_[i].start <= index) found = i;
    }
    return found;
}

int EditField::LineX(const Line& line) const {
    const RECT area = TextArea();
    const int avail = area.right - area.left;
    const int width = Boundaries(line).back();
    int x = area.left;
    // Alignment applies just while the line is narrower than the area: 40 pixels centred in 100
    // start 30 in. A wider line starts at the left edge, so that scrolling can reach its
    // beginning.
    if (width < avail) {
        if (style_ & ES_CENTER) x += (avail - width) / 2;
        if (style_ & ES_RIGHT) x += avail - width;
    }
    return MultiLine() ? x : x - scrollX_;
}

int EditField::LineY(size_t line) const {
    // Signed arithmetic, because a line above firstLine_ has to get a y above the area; the
    // unsigned difference would wrap.
    return TextArea().top + (int(line) - int(firstLine_)) * lineHeight_;
}

POINT EditField::PosOf(size_t index) const {
    const size_t l = LineOf(index);
    const Line& line = lines_[l];
    // An index inside a line break is held at the end of the line's text, which keeps it within
    // the boundaries.
    const size_t in = std::min(index - line.start, line.length);
    return POINT{LineX(line) + Boundaries(line)[in], LineY(l)};
}

// Finds the line by height, then the character boundary nearest to x. A point above the area names
// the line before the top one, and one below it a later line, so a drag out of the field lets
// ScrollToCaret move the view. The clamp holds the result to lines that exist.
size_t EditField::IndexAt(int x, int y) const {
    const RECT area = TextArea();
    long long l =
        y < area.top ? (long long)firstLine_ - 1 : (long long)firstLine_ + (y - area.top) / lineHeight_;
    l = std::clamp<long long>(l, 0, (long long)lines_.size() - 1);
    const Line& line = lines_[size_t(l)];
    const std::vector<int> b = Boundaries(line);
    const int rel = x - LineX(line);
    size_t best = 0;
    for (size_t i = 0; i < b.size(); ++i) {
        // Strictly nearer wins, so a tie goes to the left. Between boundaries 0 and 10, x = 5
        // picks the first and x = 6 the second.
        if (std::abs(b[i] - rel) < std::abs(b[best] - rel)) best = i;
    }
    return line.start + best;
}

int EditField::VisibleLines() const {
    const RECT area = TextArea();
    // Counts whole lines: an area of 50 with lines of 16 shows 3. The minimum of 1 lets paging
    // move in a field lower than one line.
    return std::max(1, int(area.bottom - area.top) / lineHeight_);
}

// ---------------------------------------------------------------------------------------------
// 2. The field

void EditField::Notify(WORD code) {
    HWND parent = GetParent(hwnd_);
    // SendMessageW returns after the parent has handled it, and the parent may send messages back
    // to this field. State has to be consistent before each call.
    if (parent) SendMessageW(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(hwnd_), code), LPARAM(hwnd_));
}

// Takes the outcome of an edit on text_ and does all that must follow. Truncated means that part
// of the text went in, so the parent hears EN_MAXTEXT and the field still updates. Full sends
// EN_MAXTEXT too but changes nothing on screen.
void EditField::Changed(EditText::Change change) {
    if (change == EditText::Change::Truncated || change == EditText::Change::Full) Notify(EN_MAXTEXT);
    if (change != EditText::Change::Changed && change != EditText::Change::Truncated) {
        ShowCaretNow();
        return;
    }
    Relayout();
    ScrollToCaret();
    if (text_.text().empty()) FillNow();  // the last character's pixels go now
    Redraw();
    // Both notifications come after the layout, so a parent that asks for the line count or a
    // position from its handler gets the new values.
    Notify(EN_UPDATE);
    Notify(EN_CHANGE);
}

void EditField::ShowCaretNow() {
    // SetCaretPos moves the thread's one caret, whichever window made it. Without this test a
    // field changed by its program would drag along the caret of the focused one.
    if (!focused_) return;
    POINT p = PosOf(text_.caret());
    SetCaretPos(p.x, p.y);
}

void EditField::ScrollToCaret() {
    if (MultiLine()) {
        const size_t l = LineOf(text_.caret());
        const size_t shown = size_t(VisibleLines());
        const size_t before = firstLine_;
        if (l < firstLine_) firstLine_ = l;
        if (l >= firstLine_ + shown) firstLine_ = l - shown + 1;
        if (firstLine_ + shown > lines_.size())
            firstLine_ = lines_.size() > shown ? lines_.size() - shown : 0;
        if (firstLine_ != before) {
            Redraw();
            Notify(EN_VSCROLL);
        }
    } else {
        const RECT area = TextArea();
        const int avail = area.right - area.left;
        const std::vector<int> b = Boundaries(lines_[0]);
        const int caretX = b[std::min(text_.caret(), lines_[0].length)];
        const int before = scrollX_;
        const int caretWidth = Scale();
        // Keeps the caret's own width inside the right edge: at x 130 in an area of 100, with a
        // caret one pixel wide, the offset becomes 31.
        if (caretX - scrollX_ > avail - caretWidth) scrollX_ = caretX - avail + caretWidth;
        if (caretX < scrollX_) scrollX_ = std::max(0, caretX - avail / 3);  // leave some text in view
        // After a deletion the old offset may exceed what the text needs. The clamp closes that
        // gap at the right, leaving room for a caret after the last character.
        scrollX_ = std::clamp(scrollX_, 0, std::max(0, b.back() - avail + caretWidth));
        if (scrollX_ != before) {
            Redraw();
            Notify(EN_HSCROLL);
        }
    }
    // Runs even if nothing scrolled, because the caret itself may have moved.
    ShowCaretNow();
}

// Moves the view and leaves the caret's index alone, so the caret may end up out of sight. With
// ten lines and four shown the top stays between 0 and 6. A request that changes nothing draws and
// reports nothing.
void EditField::ScrollLines(int delta) {
    if (!MultiLine()) return;
    const long long shown = VisibleLines();
    const long long top = std::clamp<long long>((long long)firstLine_ + delta, 0,
                                                std::max<long long>(0, (long long)lines_.size() - shown));
    if (size_t(top) == firstLine_) return;
    firstLine_ = size_t(top);
    Redraw();
    ShowCaretNow();
    Notify(EN_VSCROLL);
}

void EditField::ScrollRequest(UINT request, int thumb) {
    switch (request) {
        case SB_LINEUP:
            return ScrollLines(-1);
        case SB_LINEDOWN:
            return ScrollLines(1);
        case SB_PAGEUP:
            return ScrollLines(-VisibleLines());
        case SB_PAGEDOWN:
            return ScrollLines(VisibleLines());
        case SB_TOP:
            // A step of the full line count is more than enough, and ScrollLines clamps it to the
            // first or last possible top.
            return ScrollLines(-int(lines_.size()));
        case SB_BOTTOM:
            return ScrollLines(int(lines_.size()));
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // thumb is a line number, so it is turned into a distance from the present top.
            return ScrollLines(thumb - int(firstLine_));
        default:
            return;
    }
}

void EditField::Copy() {
    // A field that shows stars does not give its text to the shared clipboard.
    if (text_.hasSelection() && !PasswordChar()) PutClipboardText(text_.selected());
}

void EditField::Cut() {
    if (!text_.hasSelection() || PasswordChar() || (style_ & ES_READONLY)) return;
    // Copying has to come first, because Replace removes the selection that Copy reads.
    Copy();
    Changed(text_.Replace(L""));
}

void EditField::Paste() {
    const std::wstring clip = ClipboardText();
    // An empty clipboard leaves the selection in place; replacing with an empty text would delete
    // it.
    if (!clip.empty()) Changed(text_.Replace(clip));
}

// Tries the control combinations first and lets the rest fall through, so that Ctrl+Home and
// Ctrl+End reach the movement keys below. Returns whether the key is one the field takes.
bool EditField::KeyDown(UINT vk) {
    const bool shift = GetKeyState(VK_SHIFT) < 0;
    const bool control = GetKeyState(VK_CONTROL) < 0;
    const size_t caret = text_.caret();
    const std::wstring& t = text_.text();
    if (control) {
        switch (vk) {
            case 'C':
                Copy();
                return true;
            case 'X':
                Cut();
                return true;
            case 'V':
                Paste();
                return true;
            case 'Z':
                if (text_.Undo()) Changed(EditText::Change::Changed);
                return true;
            case 'A':
                text_.Select(0, -1);
                Redraw();
                ScrollToCaret();
                return true;
            default:
                break;
        }
    }
    // With shift the selection grows to the new place. The whole field is redrawn, as the
    // highlight may change on several lines.
    auto moveTo = [&](size_t to) {
        // Without shift, a selection collapses to the side the key points at.
        text_.MoveCaret(to, shift);
        Redraw();
        ScrollToCaret();
    };
    switch (vk) {
        case VK_LEFT:
            if (!shift && text_.hasSelection()) return moveTo(text_.selStart()), true;
            // A line break is crossed in one step, so the caret does not stop between its two
            // characters. In "ab\r\ncd" Left goes from 4 to 2. The test for 2 comes first because
            // caret - 2 would wrap below it.
            moveTo(caret >= 2 && t.compare(caret - 2, 2, L"\r\n") == 0 ? caret - 2 : caret ? caret - 1 : 0);
            return true;
        case VK_RIGHT:
            if (!shift && text_.hasSelection()) return moveTo(text_.selEnd()), true;
            // At the end of the text the comparison sees an empty piece and fails, and the minimum
            // then keeps the caret at the end.
            moveTo(t.compare(caret, 2, L"\r\n") == 0 ? caret + 2 : std::min(caret + 1, t.size()));
            return true;
        case VK_HOME:
            moveTo(control ? 0 : lines_[LineOf(caret)].start);
            return true;
        case VK_END: {
            const Line& line = lines_[LineOf(caret)];
            moveTo(control ? t.size() : line.start + line.length);
            return true;
        }
        case VK_UP:
        case VK_DOWN: {
            if (!MultiLine()) return false;
            const size_t l = LineOf(caret);
            // On the first or last line the key is still taken, though the caret has nowhere to
            // go.
            if ((vk == VK_UP && l == 0) || (vk == VK_DOWN && l + 1 >= lines_.size())) return true;
            const POINT p = PosOf(caret);
            const size_t target = vk == VK_UP ? l - 1 : l + 1;
            const Line& line = lines_[target];
            const std::vector<int> b = Boundaries(line);
            // The target line may start at another x when text is centred or right-aligned, so its
            // own start is subtracted. The column is taken afresh from the caret each time: after
            // passing a short line the caret stays at that line's column.
            const int rel = p.x - LineX(line);
            size_t best = 0;
            for (size_t i = 0; i < b.size(); ++i) {
                if (std::abs(b[i] - rel) < std::abs(b[best] - rel)) best = i;
            }
            moveTo(line.start + best);
            return true;
        }
        case VK_DELETE:
            // The older shortcuts: Shift+Delete cuts, Shift+Insert pastes and Ctrl+Insert copies.
            if (shift) {
                Cut();
            } else {
                Changed(text_.DeleteForward());
            }
            return true;
        case VK_INSERT:
            if (shift) Paste();
            if (control) Copy();
            return true;
        default:
            return false;
    }
}

// Places the caret under the pen; with extend the selection's other end stays. Because IndexAt may
// name a line outside the view, scrolling afterwards lets a drag past the edge carry on through
// the text.
void EditField::PenDown(int x, int y, bool extend) {
    text_.MoveCaret(IndexAt(x, y), extend);
    Redraw();
    ScrollToCaret();
}

// ---------------------------------------------------------------------------------------------
// 3. Drawing

void EditField::PaintLine(HDC dc, size_t index, const Line& line, const std::wstring& shown,
                          bool showSelection) {
    const int x0 = LineX(line);
    const int y = LineY(index);
    const std::vector<int> b = Boundaries(line);
    // Splits the line into text before, inside and after the selection, counted from the line's
    // start. For a line at 10 of length 5 and a selection from 12 to 20, s is 2 and e is 5. When
    // the selection is not shown both equal the length, so the first call draws everything.
    const size_t s = showSelection
                         ? std::clamp(text_.selStart(), line.start, line.start + line.length) - line.start
                         : line.length;
    const size_t e = showSelection
                         ? std::clamp(text_.selEnd(), line.start, line.start + line.length) - line.start
                         : line.length;
    const wchar_t* p = shown.data() + line.start;
    const bool enabled = IsWindowEnabled(hwnd_);
    SetTextColor(dc, enabled ? kTextColour : kGreyTextColour);
    SetBkMode(dc, TRANSPARENT);
    if (s > 0) ExtTextOutW(dc, x0, y, 0, nullptr, p, UINT(s), nullptr);
    if (e > s) {
        // A selected line break shows as a little block, as the phone shows it.
        RECT sel{x0 + b[s], y, x0 + b[e], y + lineHeight_};
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, kSelectionColour);
        SetTextColor(dc, kSelectedTextColour);
        // Each piece is placed by the boundaries of the whole line, so text does not shift as the
        // selection grows. The opaque rectangle fills the full line height behind the letters.
        ExtTextOutW(dc, x0 + b[s], y, ETO_OPAQUE, &sel, p + s, UINT(e - s), nullptr);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, enabled ? kTextColour : kGreyTextColour);
    }
    // Applies when the selection takes in the end of this line's text and goes on beyond it. The
    // last line is left out, as nothing follows it.
    if (showSelection && text_.selEnd() > line.start + line.length &&
        text_.selStart() <= line.start + line.length && index + 1 < lines_.size()) {
        FillSolid(dc, RECT{x0 + b.back(), y, x0 + b.back() + lineHeight_ / 3, y + lineHeight_},
                  kSelectionColour);
    }
    if (line.length > e) ExtTextOutW(dc, x0 + b[e], y, 0, nullptr, p + e, UINT(line.length - e), nullptr);
}

// Sits inside the border at the right edge; TextArea leaves the same width free, and the two have
// to agree.
RECT EditField::ScrollBar() const {
    RECT c{};
    GetClientRect(hwnd_, &c);
    const int border = (style_ & WS_BORDER) ? Scale() : 0;
    return RECT{c.right - border - GetSystemMetrics(SM_CXVSCROLL), c.top + border, c.right - border,
                c.bottom - border};
}

RECT EditField::Thumb() const {
    const RECT bar = ScrollBar();
    const size_t shown = size_t(VisibleLines());
    // When all lines fit, the thumb is the whole bar. This also keeps the division below from
    // dividing by zero.
    if (lines_.size() <= shown) return RECT{bar.left, bar.top, bar.right, bar.bottom};
    const int track = bar.bottom - bar.top;
    const int thumb = std::max<int>(track * int(shown) / int(lines_.size()), 4 * Scale());
    // Spreads the free track over the possible top lines. On a track of 100 with 20 lines and 5
    // shown, the thumb is 25 high and a top of 15 puts it at 75, touching the bottom.
    const int top = bar.top + int((long long)(track - thumb) * (long long)firstLine_ /
                                  (long long)(lines_.size() - shown));
    return RECT{bar.left, top, bar.right, top + thumb};
}

void EditField::PaintScrollBar(HDC dc) {
    const RECT bar = ScrollBar();
    FillSolid(dc, bar, kScrollTrackColour);
    if (lines_.size() <= size_t(VisibleLines())) return;
    const RECT thumb = Thumb();
    // A quarter is left free on each side, so on a bar 16 wide the thumb is 8 wide.
    const int inset = std::max(1, int(bar.right - bar.left) / 4);
    FillSolid(dc, RECT{thumb.left + inset, thumb.top, thumb.right - inset, thumb.bottom}, kScrollThumbColour);
}

COLORREF EditField::FieldColour() const {
    return IsWindowEnabled(hwnd_) && !(style_ & ES_READONLY) ? kFieldColour : kDisabledFieldColour;
}

// Paints the background at once, outside WM_PAINT, because painting an empty field normally leaves
// its pixels alone. filled_ tells the next paint not to fill again, so that a hint drawn in
// between stays visible.
void EditField::FillNow() {
    if (!IsWindowVisible(hwnd_)) return;
    if (HDC dc = GetDC(hwnd_)) {
        RECT c{};
        GetClientRect(hwnd_, &c);
        FillSolid(dc, c, FieldColour());
        ReleaseDC(hwnd_, dc);
    }
    filled_ = true;
}

void EditField::Paint() {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd_, &ps);
    if (!dc) {
        EndPaint(hwnd_, &ps);
        return;
    }
    RECT c{};
    GetClientRect(hwnd_, &c);
    // An empty field leaves what is there (a program may have drawn a hint into it): it was
    // cleared when it was shown, sized or emptied, and clears itself when it was covered.
    const bool empty = text_.text().empty();
    // BeginPaint may send WM_ERASEBKGND, which sets eraseAsked_, so the flag has to be read after
    // it. The field clears itself when it is empty, an erase was asked for and FillNow has not
    // just done it.
    const bool clear = empty && eraseAsked_ && !filled_;
    eraseAsked_ = filled_ = false;
    // Text is drawn with a transparent background, so a field with text needs a fresh fill or the
    // old letters would show through.
    if (!empty || clear) FillSolid(dc, c, FieldColour());
    if (clear) {
        // Once more, so that what its program draws before the field's paint shows again.
        InvalidateRect(hwnd_, nullptr, FALSE);
        // Marks the repeated paint as already filled, or a new erase request would clear the field
        // once more. BeginPaint has taken the old update region, so the new one waits for that
        // next paint.
        filled_ = true;
    }
    HGDIOBJ oldFont = SelectObject(dc, font_ ? static_cast<HGDIOBJ>(font_) : DefaultFont());
    const std::wstring& shown = Shown();
    const bool showSelection = focused_ || (style_ & ES_NOHIDESEL);
    // One line more than fits whole is drawn, for the row cut off at the bottom. The minimum keeps
    // the loop inside lines_.
    const size_t last = MultiLine() ? std::min(lines_.size(), firstLine_ + size_t(VisibleLines()) + 1) : 1;
    for (size_t i = MultiLine() ? firstLine_ : 0; i < last; ++i)
        PaintLine(dc, i, lines_[i], shown, showSelection);
    SelectObject(dc, oldFont);
    if (HasScrollBar()) PaintScrollBar(dc);
    // Drawn last, so that it covers text scrolled over the edge.
    if (style_ & WS_BORDER) FrameSolid(dc, c, kBorderColour, Scale());
    EndPaint(hwnd_, &ps);
}

// ---------------------------------------------------------------------------------------------
// 4. The window procedure

LRESULT EditField::Handle(UINT msg, WPARAM wParam, LPARAM lParam) {
    // Done before any message is answered, so each case below sees the current style and a layout
    // that matches it.
    SyncStyle();
    switch (msg) {
        case WM_SETTEXT: {
            const auto* s = reinterpret_cast<const wchar_t*>(lParam);
            text_.Reset(s ? s : L"");
            // The offsets belong to the old text; a new one is shown from its beginning.
            scrollX_ = 0;
            firstLine_ = 0;
            DefWindowProcW(hwnd_, msg, wParam, lParam);  // the handset-wide copy of the title
            Relayout();
            if (text_.text().empty()) FillNow();
            Redraw();
            ShowCaretNow();
            Notify(EN_UPDATE);
            Notify(EN_CHANGE);
            return TRUE;
        }
        case WM_GETTEXT: {
            if (!wParam || !lParam) return 0;
            const std::wstring& t = text_.text();
            // wParam counts the terminating zero as well: a buffer of 4 gets "hel" from "hello",
            // and the result is 3.
            const size_t n = std::min<size_t>(t.size(), wParam - 1);
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            t.copy(out, n);
            out[n] = 0;
            return LRESULT(n);
        }
        case WM_GETTEXTLENGTH:
            return LRESULT(text_.text().size());
        case WM_SETFONT:
            SetFont(reinterpret_cast<HFONT>(wParam));
            if (focused_) {
                // The caret's height is fixed when it is made, so a new font needs a new caret. It
                // starts out hidden and has to be shown again.
                CreateCaret(hwnd_, nullptr, Scale(), lineHeight_);
                ShowCaret(hwnd_);
            }
            ScrollToCaret();
            if (LOWORD(lParam)) Redraw();
            return 0;
        case WM_GETFONT:
            return LRESULT(font_);
        case WM_SIZE:
            // The width decides where lines wrap, so layout comes before the caret is brought into
            // view.
            Relayout();
            ScrollToCaret();
            Redraw();
            return 0;
        case WM_STYLECHANGED:
        case WM_ENABLE:
            Redraw();
            return 0;
        case WM_PAINT:
            Paint();
            return 0;
        case WM_ERASEBKGND:
            eraseAsked_ = true;  // the paint fills what needs it
            // Nonzero says the background is dealt with, so the system does not ask again through
            // the paint structure.
            return 1;
        case WM_WINDOWPOSCHANGED: {
            const auto* pos = reinterpret_cast<const WINDOWPOS*>(lParam);
            // The default handling sends WM_SIZE, so by the time the background is filled the
            // layout fits the new size.
            const LRESULT r = DefWindowProcW(hwnd_, msg, wParam, lParam);
            if (pos && ((pos->flags & SWP_SHOWWINDOW) || !(pos->flags & SWP_NOSIZE))) FillNow();
            return r;
        }
        case WM_SETFOCUS:
            // Set before ShowCaretNow, which does nothing in a field without focus. The caret is
            // put in place before it is made visible.
            focused_ = true;
            CreateCaret(hwnd_, nullptr, Scale(), lineHeight_);
            ShowCaretNow();
            ShowCaret(hwnd_);
            Redraw();
            sip::FocusChanged();  // a shown panel offers digits or letters as this field wants
            Notify(EN_SETFOCUS);
            return 0;
        case WM_KILLFOCUS:
            focused_ = false;
            tracking_ = false;
            DestroyCaret();
            Redraw();
            Notify(EN_KILLFOCUS);
            return 0;
        case WM_GETDLGCODE:
            // In a dialog, a multi-line field also claims keys such as Enter and Tab, which the
            // dialog would otherwise use itself.
            return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS | (MultiLine() ? DLGC_WANTALLKEYS : 0);
        case WM_CHAR: {
            const wchar_t c = wchar_t(wParam);
            switch (c) {
                case 0x03:  // Ctrl+C, as a character
                    Copy();
                    return 0;
                case 0x16:
                    Paste();
                    return 0;
                case 0x18:
                    Cut();
                    return 0;
                case 0x1A:
                    if (text_.Undo()) Changed(EditText::Change::Changed);
                    return 0;
                case 0x01:
                    text_.Select(0, -1);
                    Redraw();
                    ScrollToCaret();
                    return 0;
                default:
                    // The text model decides what the character does under the current style and
                    // limit; Changed then acts on its answer.
                    Changed(text_.Type(c));
                    return 0;
            }
        }
        case WM_KEYDOWN:
            KeyDown(UINT(wParam));
            return 0;
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK: {
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            // Focus comes first, so that the caret exists by the time the pen places it.
            if (GetFocus() != hwnd_) SetFocus(hwnd_);
            RECT c{};
            GetClientRect(hwnd_, &c);
            if (HasScrollBar() && x >= c.right - GetSystemMetrics(SM_CXVSCROLL)) {
                // A tap on the bar pages towards it.
                const RECT thumb = Thumb();
                // A tap on the thumb itself falls between both tests and does nothing, but it
                // still does not reach the text.
                if (y < thumb.top) ScrollLines(-VisibleLines());
                if (y >= thumb.bottom) ScrollLines(VisibleLines());
                return 0;
            }
            if (msg == WM_LBUTTONDBLCLK) {
                text_.SelectWordAt(IndexAt(x, y));
                Redraw();
                ScrollToCaret();
                return 0;
            }
            PenDown(x, y, (wParam & MK_SHIFT) != 0);
            tracking_ = true;
            // With the capture, moves outside the window keep coming, which is what lets a drag
            // scroll the text.
            SetCapture(hwnd_);
            return 0;
        }
        case WM_MOUSEMOVE:
            // Captured coordinates can be negative, and these macros keep the sign; LOWORD would
            // turn -1 into 65535.
            if (tracking_ && (wParam & MK_LBUTTON)) PenDown(GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam), true);
            return 0;
        case WM_LBUTTONUP:
            if (tracking_) {
                // Cleared before the release, which itself sends WM_CAPTURECHANGED to this window.
                tracking_ = false;
                if (GetCapture() == hwnd_) ReleaseCapture();
            }
            return 0;
        case WM_CAPTURECHANGED:
            tracking_ = false;
            return 0;
        case WM_VSCROLL:
            ScrollRequest(LOWORD(wParam), HIWORD(wParam));
            return 0;
        case WM_CUT:
            Cut();
            return 0;
        case WM_COPY:
            Copy();
            return 0;
        case WM_PASTE:
            Paste();
            return 0;
        case WM_CLEAR:
            if (text_.hasSelection()) Changed(text_.Replace(L""));
            return 0;
        case WM_UNDO:
        case EM_UNDO:
            if (!text_.Undo()) return FALSE;
            Changed(EditText::Change::Changed);
            return TRUE;
        case EM_CANUNDO:
            return text_.canUndo();
        case EM_EMPTYUNDOBUFFER:
            text_.ForgetUndo();
            return 0;
        case EM_GETSEL: {
            // Either pointer may be null. They receive the full positions, while the packed result
            // holds 16 bits each and stops at 0xFFFF.
            if (wParam) *reinterpret_cast<DWORD*>(wParam) = DWORD(text_.selStart());
            if (lParam) *reinterpret_cast<DWORD*>(lParam) = DWORD(text_.selEnd());
            return MAKELRESULT(WORD(std::min<size_t>(text_.selStart(), 0xFFFF)),
                               WORD(std::min<size_t>(text_.selEnd(), 0xFFFF)));
        }
        case EM_SETSEL: {
            // (0, -1) selects everything; a start of -1 removes the selection.
            const long long start = (long long)(int)wParam, end = (long long)(int)lParam;
            // The casts through int keep a -1 negative on a 64-bit parameter too. An end of -1 is
            // passed on as it is for Select to interpret.
            if (start < 0) {
                text_.Select(-1, 0);
            } else {
                text_.Select(start, end);
            }
            Redraw();
            ScrollToCaret();
            return 0;
        }
        case EM_REPLACESEL: {
            const auto* s = reinterpret_cast<const wchar_t*>(lParam);
            Changed(text_.Replace(s ? s : L"", wParam != 0));
            return 0;
        }
        case EM_LIMITTEXT:
            text_.SetLimit(size_t(wParam));
            return 0;
        case EM_GETLIMITTEXT:
            return LRESULT(text_.limit());
        case EM_GETMODIFY:
            return text_.modified();
        case EM_SETMODIFY:
            text_.setModified(wParam != 0);
            return 0;
        case EM_SETREADONLY:
            // The window's own style has to change, because SyncStyle reads it again on each
            // message and would undo a change made to style_ alone.
            SetWindowLongW(hwnd_, GWL_STYLE,
                           LONG(wParam ? style_ | ES_READONLY : style_ & ~DWORD(ES_READONLY)));
            SyncStyle();
            Redraw();
            return TRUE;
        case EM_SETPASSWORDCHAR:
            if (MultiLine()) return 0;
            // Zero turns the stars off. The layout follows at once, as it builds the stars that
            // are shown.
            passwordOverride_ = int(wParam);
            Relayout();
            ScrollToCaret();
            Redraw();
            return 0;
        case EM_GETPASSWORDCHAR:
            return LRESULT(PasswordChar());
        case EM_SETMARGINS:
            if (wParam & EC_LEFTMARGIN)
                marginLeft_ = LOWORD(lParam) == EC_USEFONTINFO ? 3 * Scale() : LOWORD(lParam);
            if (wParam & EC_RIGHTMARGIN)
                marginRight_ = HIWORD(lParam) == EC_USEFONTINFO ? 3 * Scale() : HIWORD(lParam);
            // Margins narrow the area that text wraps in, so the lines have to be made again.
            Relayout();
            ScrollToCaret();
            Redraw();
            return 0;
        case EM_GETMARGINS:
            return MAKELRESULT(WORD(marginLeft_), WORD(marginRight_));
        case EM_GETRECT:
            if (lParam) *reinterpret_cast<RECT*>(lParam) = TextArea();
            return 0;
        case EM_GETLINECOUNT:
            return LRESULT(lines_.size());
        case EM_GETFIRSTVISIBLELINE:
            return LRESULT(MultiLine() ? firstLine_ : 0);
        case EM_LINEFROMCHAR: {
            const long long i = (long long)(int)wParam;
            // A negative index means the caret's line; one past the end counts as the end of the
            // text.
            return LRESULT(LineOf(i < 0 ? text_.caret() : std::min<size_t>(size_t(i), text_.text().size())));
        }
        case EM_LINEINDEX: {
            const long long l = (long long)(int)wParam;
            const size_t line = l < 0 ? LineOf(text_.caret()) : size_t(l);
            // A negative number asks for the caret's line, and a line that does not exist gives
            // -1.
            return line < lines_.size() ? LRESULT(lines_[line].start) : LRESULT(-1);
        }
        case EM_LINELENGTH: {
            const long long i = (long long)(int)wParam;
            if (i < 0) return LRESULT(text_.selStart() - lines_[LineOf(text_.selStart())].start);
            // The parameter is a character index, not a line number: the answer is the length of
            // the line holding that character, without its break.
            return LRESULT(lines_[LineOf(std::min<size_t>(size_t(i), text_.text().size()))].length);
        }
        case EM_GETLINE: {
            // The buffer's first WORD gives its size in characters; no terminating zero is written.
            if (wParam >= lines_.size() || !lParam) return 0;
            auto* out = reinterpret_cast<wchar_t*>(lParam);
            // Read before the copy, because the text is written over the same bytes.
            const size_t room = *reinterpret_cast<WORD*>(lParam);
            const Line& line = lines_[wParam];
            const size_t n = std::min(room, line.length);
            text_.text().copy(out, n, line.start);
            return LRESULT(n);
        }
        case EM_POSFROMCHAR: {
            // An index equal to the size is allowed and gives the place just after the last
            // character.
            if (wParam > text_.text().size()) return LRESULT(-1);
            const POINT p = PosOf(size_t(wParam));
            return MAKELRESULT(WORD(p.x), WORD(p.y));
        }
        case EM_CHARFROMPOS: {
            const int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            const size_t i = IndexAt(x, y);
            // The low word is the character's index and the high word its line.
            return MAKELRESULT(WORD(std::min<size_t>(i, 0xFFFF)), WORD(LineOf(i)));
        }
        case EM_SCROLLCARET:
            ScrollToCaret();
            return TRUE;
        case EM_LINESCROLL:
            ScrollLines(int(lParam));
            return TRUE;
        case EM_SCROLL: {
            // Accepts the line and page requests alone. The answer's low word is how many lines
            // the view really moved, 0 when it was already at the end.
            if (wParam > SB_PAGEDOWN) return FALSE;
            const size_t before = firstLine_;
            ScrollRequest(UINT(wParam), 0);
            return MAKELRESULT(WORD(int(firstLine_) - int(before)), TRUE);
        }
        default:
            return DefWindowProcW(hwnd_, msg, wParam, lParam);
    }
}

// ControlProc builds a control from window and style alone, so the choice between the two classes
// has to be part of the type.
template <bool Capitalise>
struct CapEditField : EditField {
    CapEditField(HWND hwnd, DWORD style) : EditField(hwnd, style, Capitalise) {}
};

ATOM RegisterEdit(const wchar_t* name, WNDPROC proc) {
    WNDCLASSW wc{};
    // CS_DBLCLKS is what makes the system send WM_LBUTTONDBLCLK, and CS_GLOBALCLASS lets all
    // modules in the process use the class.
    wc.style = CS_DBLCLKS | CS_GLOBALCLASS;
    wc.lpfnWndProc = proc;
    // Room for one pointer: ControlProc keeps the control at offset 0 of these bytes.
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = name;
    return RegisterClassW(&wc);
}

// Every process has the classes from the moment the layer is loaded.
[[maybe_unused]] const ATOM g_edit = RegisterEdit(L"EDIT", ControlProc<CapEditField<false>>);
// The registration is the point here, not the value; nothing reads the atom, hence the attribute.
[[maybe_unused]] const ATOM g_capEdit = RegisterEdit(L"CAPEDIT", ControlProc<CapEditField<true>>);

}  // namespace

}  // namespace hs::controls
