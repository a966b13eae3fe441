/*
 * Drives the edit field's text model directly, with no window: filtering by style, the length
 * limit, undo, selection and deletion. Each test feeds its own EditText through Type, Replace or
 * Reset, then compares the resulting text and, where it matters, the returned Change. The objects
 * are local, so no text or undo step passes from one test to the next.
 */
#include "../edit_text.h"

#include <gtest/gtest.h>

#include <string>

#include "handset/controls.h"

namespace {

using hs::controls::EditText;
using Change = EditText::Change;

// Drops the Change of each key, so a refused character shows only as missing from the text.
EditText Typed(DWORD style, const std::wstring& keys, bool capitalise = false) {
    EditText t(style, capitalise);
    for (wchar_t c : keys) t.Type(c);
    return t;
}

TEST(EditText, TypingFollowsTheStyles) {
    // The control character row joins two literals because a hex escape would take the b that
    // follows as one more digit.
    struct Case {
        const char* what;
        DWORD style;
        bool capitalise;
        std::wstring keys;
        std::wstring text;
    } cases[] = {
        {"plain", 0, false, L"ab c", L"ab c"},
        {"backspace", 0, false, L"abc\bd", L"abd"},
        {"backspace at the start", 0, false, L"\b\ba", L"a"},
        {"digits only", ES_NUMBER, false, L"a1b2-3", L"123"},
        {"upper case", ES_UPPERCASE, false, L"aBc", L"ABC"},
        {"lower case", ES_LOWERCASE, false, L"aBc", L"abc"},
        {"first letter of CAPEDIT", 0, true, L"john smith", L"John smith"},
        {"single line refuses Enter", 0, false, L"a\rb", L"ab"},
        {"multi-line Enter is a line break", ES_MULTILINE, false, L"a\rb", L"a\r\nb"},
        {"backspace takes the whole line break", ES_MULTILINE, false, L"a\r\b", L"a"},
        {"read-only", ES_READONLY, false, L"abc", L""},
        {"control characters", 0, false, std::wstring(L"a\x01\x1b") + L"b", L"ab"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Typed(c.style, c.keys, c.capitalise).text(), c.text) << c.what;
    }
}

TEST(EditText, LimitCutsAndTellsIt) {
    EditText t(0, false);
    t.SetLimit(3);
    EXPECT_EQ(t.Type(L'a'), Change::Changed);
    // Two places are left after the a, so bc goes in and def is dropped; with none left, Type
    // answers Full and changes nothing.
    EXPECT_EQ(t.Replace(L"bcdef"), Change::Truncated);
    EXPECT_EQ(t.text(), L"abc");
    EXPECT_EQ(t.Type(L'x'), Change::Full);
    EXPECT_EQ(t.text(), L"abc");
    // Replacing a selection makes room.
    t.Select(0, 3);
    EXPECT_EQ(t.Replace(L"xy"), Change::Changed);
    EXPECT_EQ(t.text(), L"xy");
    // A line break is never cut in half.
    EditText m(ES_MULTILINE, false);
    // The a leaves one place, too few for the two characters of a break, so the cut falls before
    // the pair.
    m.SetLimit(2);
    EXPECT_EQ(m.Replace(L"a\r\nb"), Change::Truncated);
    EXPECT_EQ(m.text(), L"a");
    // Zero asks for the largest limit, not for an empty field.
    t.SetLimit(0);
    EXPECT_EQ(t.limit(), EditText::kMaxLimit);
}

TEST(EditText, PasteIsFilteredAndASingleLineStopsAtTheFirstBreak) {
    EditText single(0, false);
    single.Replace(L"one\r\ntwo");
    EXPECT_EQ(single.text(), L"one");
    EditText digits(ES_NUMBER, false);
    digits.Replace(L"+1 (555) 0100");
    EXPECT_EQ(digits.text(), L"15550100");
    EditText multi(ES_MULTILINE, false);
    multi.Replace(L"a\nb\rc\r\nd");
    EXPECT_EQ(multi.text(), L"a\r\nb\r\nc\r\nd");
}

TEST(EditText, UndoIsOneStepThatUndoesItself) {
    EditText t(0, false);
    for (wchar_t c : std::wstring(L"hello")) t.Type(c);
    EXPECT_TRUE(t.canUndo());
    t.MoveCaret(0, false);
    t.Replace(L">");
    EXPECT_EQ(t.text(), L">hello");
    ASSERT_TRUE(t.Undo());
    EXPECT_EQ(t.text(), L"hello");
    EXPECT_EQ(t.caret(), 0u);
    ASSERT_TRUE(t.Undo());  // redo
    EXPECT_EQ(t.text(), L">hello");
    // Consecutive typing is one step.
    EditText u(0, false);
    // This Replace stays a step of its own: one Undo takes back abc together but leaves the x.
    u.Replace(L"x");
    for (wchar_t c : std::wstring(L"abc")) u.Type(c);
    ASSERT_TRUE(u.Undo());
    EXPECT_EQ(u.text(), L"x");
    // Setting the whole text forgets the step.
    u.Reset(L"new");
    EXPECT_FALSE(u.canUndo());
    EXPECT_FALSE(u.Undo());
}

TEST(EditText, SelectionAndDeletion) {
    EditText t(0, false);
    t.Reset(L"one two3 four");
    t.Select(0, -1);
    EXPECT_EQ(t.selected(), L"one two3 four");
    // A start of -1 drops the selection, whereas an end of -1 reaches the end of the text.
    t.Select(-1, 0);
    EXPECT_FALSE(t.hasSelection());
    t.SelectWordAt(5);
    EXPECT_EQ(t.selected(), L"two3");
    // 100 becomes 13, the length of the text, and the ends are put in order: 2 to 13.
    t.Select(100, 2);  // clamped
    EXPECT_EQ(t.selStart(), 2u);
    EXPECT_EQ(t.selEnd(), 13u);
    t.MoveCaret(3, false);
    EXPECT_EQ(t.DeleteForward(), Change::Changed);
    EXPECT_EQ(t.text(), L"onetwo3 four");
    t.MoveCaret(t.text().size(), false);
    EXPECT_EQ(t.DeleteForward(), Change::None);
}

}  // namespace
