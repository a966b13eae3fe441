/*
 * Holds the text of an edit field and changes it in response to typing, pasting, deletion and
 * undo. Type, Replace and DeleteForward refuse read-only fields, mark what is to vanish as the
 * selection, and hand the new characters to Apply, which swaps them in within the limit and takes
 * the undo snapshot. Reset and Undo write the text directly, past both limit and filter. The
 * typing flag joins successive keystrokes into one undo step, so whatever moves the caret or
 * selection clears it.
 */
#include "edit_text.h"

#include <cwctype>
#include <utility>

#include "handset/controls.h"

namespace hs::controls {

namespace {
bool IsWordChar(wchar_t c) {
    return iswalnum(wint_t(c)) || c == L'_';
}
}  // namespace

void EditText::Reset(const std::wstring& text) {
    text_ = text;
    anchor_ = caret_ = 0;
    hasUndo_ = typing_ = false;
    modified_ = false;
}

void EditText::Select(long long anchor, long long caret) {
    const long long n = (long long)text_.size();
    typing_ = false;
    if (anchor < 0) {
        anchor_ = caret_;
        return;
    }
    if (caret < 0 || caret > n) caret = n;
    if (anchor > n) anchor = n;
    anchor_ = size_t(anchor);
    caret_ = size_t(caret);
}

void EditText::MoveCaret(size_t to, bool extend) {
    typing_ = false;
    caret_ = to > text_.size() ? text_.size() : to;
    if (!extend) anchor_ = caret_;
}

std::wstring EditText::Filter(const std::wstring& in) const {
    std::wstring out;
    out.reserve(in.size());
    for (size_t i = 0; i < in.size(); ++i) {
        wchar_t c = in[i];
        if (c == L'\r' || c == L'\n') {
            if (!multiLine()) break;  // a single line keeps what comes before the first break
            if (c == L'\r' && i + 1 < in.size() && in[i + 1] == L'\n') ++i;
            out += L"\r\n";
            continue;
        }
        // Line breaks were dealt with above, so a multi-line number field still accepts them.
        if ((style_ & ES_NUMBER) && (c < L'0' || c > L'9')) continue;
        if (c < L' ' && c != L'\t') continue;
        if (style_ & ES_UPPERCASE) c = wchar_t(towupper(wint_t(c)));
        if (style_ & ES_LOWERCASE) c = wchar_t(towlower(wint_t(c)));
        out += c;
    }
    return out;
}

void EditText::Snapshot() {
    undoText_ = text_;
    undoAnchor_ = anchor_;
    undoCaret_ = caret_;
    hasUndo_ = true;
}

EditText::Change EditText::Apply(std::wstring insert, bool undoable, bool typing) {
    const size_t start = selStart(), end = selEnd();
    const size_t kept = text_.size() - (end - start);
    bool truncated = false;
    // The selection's length is given back first: with limit 10, 9 characters and 3 selected, 6
    // are kept and 4 fit. Reset ignores the limit, so kept may already exceed it, and room is then
    // 0 rather than a wrapped difference.
    if (kept + insert.size() > limit_) {
        size_t room = limit_ > kept ? limit_ - kept : 0;
        // Never half a line break.
        if (room && room < insert.size() && insert[room - 1] == L'\r') --room;
        insert.resize(room);
        truncated = true;
    }
    // Leaves before the snapshot, so a change that does nothing keeps the earlier undo step.
    if (insert.empty() && start == end) return truncated ? Change::Full : Change::None;
    // Typing "abc" takes a snapshot before "a" only, so a single Undo removes all three.
    if (undoable && !(typing && typing_)) Snapshot();
    // An older snapshot would no longer match the text that this change starts from.
    if (!undoable) hasUndo_ = false;
    text_.replace(start, end - start, insert);
    caret_ = anchor_ = start + insert.size();
    typing_ = typing;
    modified_ = true;
    return truncated ? Change::Truncated : Change::Changed;
}

EditText::Change EditText::Type(wchar_t c) {
    if (style_ & ES_READONLY) return Change::Refused;
    if (c == L'\b') {
        if (!hasSelection()) {
            if (caret_ == 0) return Change::None;
            // A line break goes as a whole.
            size_t back = caret_ >= 2 && text_.compare(caret_ - 2, 2, L"\r\n") == 0 ? 2 : 1;
            // Selecting the doomed characters lets Apply delete them: in "ab\r\n" with the caret
            // at 4, the anchor goes to 2 and "ab" remains.
            anchor_ = caret_ - back;
        }
        return Apply(L"", true, false);
    }
    if (c == L'\r' || c == L'\n') {
        if (!multiLine()) return Change::Refused;
        return Apply(L"\r\n", true, true);
    }
    if (c < L' ' && c != L'\t') return Change::Refused;
    std::wstring one = Filter(std::wstring(1, c));
    if (one.empty()) return Change::Refused;
    // Runs after Filter, so the first letter becomes a capital even under ES_LOWERCASE.
    if (capitalise_ && selStart() == 0) one[0] = wchar_t(towupper(wint_t(one[0])));
    return Apply(one, true, true);
}

EditText::Change EditText::Replace(const std::wstring& text, bool undoable) {
    if (style_ & ES_READONLY) return Change::Refused;
    return Apply(Filter(text), undoable, false);
}

EditText::Change EditText::DeleteForward() {
    if (style_ & ES_READONLY) return Change::Refused;
    if (!hasSelection()) {
        if (caret_ >= text_.size()) return Change::None;
        // compare stops at the end of the text, so a lone last character simply fails to match.
        size_t ahead = text_.compare(caret_, 2, L"\r\n") == 0 ? 2 : 1;
        caret_ += ahead;
    }
    return Apply(L"", true, false);
}

bool EditText::Undo() {
    if (!hasUndo_ || (style_ & ES_READONLY)) return false;
    // Swapping instead of copying keeps the undone state, which the next call brings back.
    std::swap(text_, undoText_);
    std::swap(anchor_, undoAnchor_);
    std::swap(caret_, undoCaret_);
    typing_ = false;
    modified_ = true;
    return true;
}

void EditText::SelectWordAt(size_t at) {
    if (text_.empty()) return;
    if (at >= text_.size()) at = text_.size() - 1;
    // The character hit decides the kind of run: in "ab, cd", position 1 selects "ab" and position
    // 2 selects ", ".
    const bool word = IsWordChar(text_[at]);
    size_t b = at, e = at;
    while (b > 0 && IsWordChar(text_[b - 1]) == word && text_[b - 1] != L'\n') --b;
    while (e < text_.size() && IsWordChar(text_[e]) == word && text_[e] != L'\r') ++e;
    anchor_ = b;
    caret_ = e;
    typing_ = false;
}

}  // namespace hs::controls
