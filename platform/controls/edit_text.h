// What an edit field holds and how typing changes it, apart from drawing: the text, the
// selection (an anchor and the caret end), the one-step undo, the length limit and the filters
// its styles ask for.
#pragma once

#include <cstddef>
#include <string>

#include "handset/base.h"

namespace hs::controls {

class EditText {
public:
    static constexpr size_t kDefaultLimit = 30000;  // the phone's default for a new field
    static constexpr size_t kMaxLimit = 0x7FFFFFFE;

    // ES_* style bits; `capitalise` upper-cases a letter typed as the first character (CAPEDIT).
    EditText(DWORD style, bool capitalise) : style_(style), capitalise_(capitalise) {}

    const std::wstring& text() const { return text_; }
    size_t anchor() const { return anchor_; }
    size_t caret() const { return caret_; }
    size_t selStart() const { return anchor_ < caret_ ? anchor_ : caret_; }
    size_t selEnd() const { return anchor_ < caret_ ? caret_ : anchor_; }
    bool hasSelection() const { return anchor_ != caret_; }
    std::wstring selected() const { return text_.substr(selStart(), selEnd() - selStart()); }
    size_t limit() const { return limit_; }
    bool canUndo() const { return hasUndo_; }
    bool modified() const { return modified_; }
    void setModified(bool m) { modified_ = m; }
    void setStyle(DWORD style) { style_ = style; }
    bool multiLine() const { return (style_ & 0x0004) != 0; }

    // The whole text, as WM_SETTEXT sets it: no limit, no filter; the undo step is forgotten.
    void Reset(const std::wstring& text);
    // Clamped to the text; a negative start (as EM_SETSEL's -1) selects nothing at the caret.
    void Select(long long anchor, long long caret);
    // Moves the caret; with `extend` the anchor stays.
    void MoveCaret(size_t to, bool extend);
    // 0: the phone's largest.
    void SetLimit(size_t limit) { limit_ = limit ? limit : kMaxLimit; }

    // Truncated: changed, but not all of it fitted; Full: nothing fitted.
    enum class Change { None, Changed, Truncated, Full, Refused };
    // Typing one character: Backspace, a line break (multi-line only) or a printable character,
    // filtered by the styles. Consecutive typing is one undo step.
    Change Type(wchar_t c);
    // The selection replaced by `text` (filtered, cut to the limit and, in a single-line field, at
    // its first line break).
    Change Replace(const std::wstring& text, bool undoable = true);
    // Delete key: the selection, else the character after the caret.
    Change DeleteForward();
    // Swaps the text with the one before the last change (undoing an undo redoes).
    bool Undo();
    void ForgetUndo() { hasUndo_ = false; }
    // The word around `at` (letters and digits, else a run of others).
    void SelectWordAt(size_t at);

private:
    std::wstring Filter(const std::wstring& in) const;
    void Snapshot();
    Change Apply(std::wstring insert, bool undoable, bool typing);

    DWORD style_;
    bool capitalise_;
    std::wstring text_;
    size_t anchor_ = 0, caret_ = 0;
    size_t limit_ = kDefaultLimit;
    bool modified_ = false;
    // The undo step.
    bool hasUndo_ = false;
    bool typing_ = false;  // the last change was typing at the caret
    std::wstring undoText_;
    size_t undoAnchor_ = 0, undoCaret_ = 0;
};

}  // namespace hs::controls
