// DrawText's layout on made-up advances: every character 10 pixels wide, a space 5, "..." 12.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../text_layout.h"
#include "handset/text.h"

namespace hs::text {
namespace {

// Runs LayOut on invented advances, so the expected lines can be worked out by hand and depend on
// no font. Lay turns a string into advances, calls LayOut and rebuilds each line as the text a
// reader would see, next to its width. The tests compare those strings and widths for many
// formats. StripPrefixes is checked on its own, without any layout.
struct Laid {
    std::vector<std::wstring> lines;
    std::vector<int> widths;
};

// The default height has room for 100 lines of 10, so it cuts nothing off unless a case passes a
// smaller one.
Laid Lay(const std::wstring& text, UINT format, int width, int height = 1000, int tab = 0) {
    std::vector<int> advances;
    // Control characters, tabs and line breaks among them, advance by 0, so a tab's width can come
    // only from tabWidth.
    for (wchar_t c : text) advances.push_back(c == L' ' ? 5 : c < 0x20 ? 0 : 10);
    Measure m;
    m.advances = advances.data();
    m.ellipsisWidth = 12;
    m.tabWidth = tab;
    LayoutBox box{width, height, 10};
    std::vector<LayoutLine> lines;
    LayOut(text, m, format, box, &lines);
    Laid laid;
    for (const LayoutLine& l : lines) {
        // A line is a head range, an optional ellipsis and a tail range. The tail is what holds
        // "\\file" when a path is shortened in the middle; for other lines it may be empty.
        std::wstring s = text.substr(l.headBegin, l.headEnd - l.headBegin);
        if (l.ellipsis) s += L"...";
        s += text.substr(l.tailBegin, l.tailEnd - l.tailBegin);
        laid.lines.push_back(s);
        laid.widths.push_back(l.width);
    }
    return laid;
}

struct Case {
    const char* name;
    std::wstring text;
    UINT format;
    int width;
    int height;
    std::vector<std::wstring> lines;
};

TEST(TextLayout, LinesByFormat) {
    // To shorten at width 45, the ellipsis takes 12 and leaves 33, enough for three characters:
    // "abc..." is 42 wide. A text of exactly the box's width counts as fitting. At height 25 two
    // lines fit whole and a third would end at 30, so the second one carries the ellipsis. In the
    // path case the file name and ellipsis take 62 of 120, and the 58 left hold the five
    // characters "\\Wind". A "\r\n" pair is one break, and a break at the end adds no empty line.
    const Case cases[] = {
        {"one line as it stands", L"abc def", 0, 20, 1000, {L"abc def"}},
        {"line breaks end lines", L"ab\r\ncd\ref\ngh\n", 0, 100, 1000, {L"ab", L"cd", L"ef", L"gh"}},
        {"single line keeps line breaks in the line", L"ab\ncd", DT_SINGLELINE, 100, 1000, {L"ab\ncd"}},
        {"word break at spaces", L"aaa bbb ccc", DT_WORDBREAK, 75, 1000, {L"aaa bbb", L"ccc"}},
        {"spaces at a break are dropped", L"aaa    bbb", DT_WORDBREAK, 35, 1000, {L"aaa", L"bbb"}},
        {"a paragraph keeps its indent", L"  aa bb", DT_WORDBREAK, 40, 1000, {L"  aa", L"bb"}},
        {"a long word breaks between characters",
         L"abcdefgh",
         DT_WORDBREAK,
         30,
         1000,
         {L"abc", L"def", L"gh"}},
        {"at least one character per line", L"ab", DT_WORDBREAK, 0, 1000, {L"a", L"b"}},
        {"ideographs break anywhere",
         L"\u4e2d\u6587\u5b57\u7b26",
         DT_WORDBREAK,
         25,
         1000,
         {L"\u4e2d\u6587", L"\u5b57\u7b26"}},
        {"unless full-width breaks are off",
         L"\u4e2d\u6587\u5b57",
         DT_WORDBREAK | DT_NOFULLWIDTHCHARBREAK,
         25,
         1000,
         {L"\u4e2d\u6587", L"\u5b57"}},
        {"end ellipsis shortens to fit", L"abcdefgh", DT_SINGLELINE | DT_END_ELLIPSIS, 45, 1000, {L"abc..."}},
        {"end ellipsis leaves what fits", L"abcd", DT_SINGLELINE | DT_END_ELLIPSIS, 40, 1000, {L"abcd"}},
        {"no room: only the ellipsis", L"abcd", DT_SINGLELINE | DT_END_ELLIPSIS, 5, 1000, {L"..."}},
        {"no space before the ellipsis", L"ab cdefg", DT_SINGLELINE | DT_END_ELLIPSIS, 40, 1000, {L"ab..."}},
        {"word ellipsis on one line", L"abcdefgh", DT_SINGLELINE | DT_WORD_ELLIPSIS, 45, 1000, {L"abc..."}},
        {"word ellipsis shortens a long word",
         L"ab cdefghij kl",
         DT_WORDBREAK | DT_WORD_ELLIPSIS,
         45,
         1000,
         {L"ab", L"cde...", L"kl"}},
        {"the last line that fits says there is more",
         L"aaa bbb ccc ddd",
         DT_WORDBREAK | DT_END_ELLIPSIS,
         45,
         25,
         {L"aaa", L"bbb..."}},
        {"edit control drops the partly visible line",
         L"aaa bbb ccc",
         DT_WORDBREAK | DT_EDITCONTROL,
         45,
         25,
         {L"aaa", L"bbb"}},
        {"without it every line is laid out", L"aaa bbb ccc", DT_WORDBREAK, 45, 25, {L"aaa", L"bbb", L"ccc"}},
        {"measuring shortens nothing",
         L"aaa bbb ccc ddd",
         DT_CALCRECT | DT_WORDBREAK | DT_END_ELLIPSIS,
         45,
         25,
         {L"aaa", L"bbb", L"ccc", L"ddd"}},
        {"path ellipsis keeps the file name",
         L"\\Windows\\Start\\file",
         DT_SINGLELINE | DT_PATH_ELLIPSIS,
         120,
         1000,
         {L"\\Wind...\\file"}},
        {"empty text is one empty line", L"", 0, 100, 1000, {L""}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Lay(c.text, c.format, c.width, c.height).lines, c.lines) << c.name;
    }
}

TEST(TextLayout, WidthsCountTheEllipsisAndTabs) {
    Laid end = Lay(L"abcdefgh", DT_SINGLELINE | DT_END_ELLIPSIS, 45);
    // Three characters of 10 and the ellipsis of 12.
    EXPECT_EQ(end.widths, std::vector<int>{42});
    // Tab stops every 40 pixels: "a" to 40, "b" to 50, the next tab to 80, "c" to 90.
    Laid tabs = Lay(L"a\tb\tc", DT_EXPANDTABS, 200, 1000, 40);
    EXPECT_EQ(tabs.widths, std::vector<int>{90});
    // Without DT_EXPANDTABS the tab keeps its own advance of 0, leaving just the two letters.
    Laid noTabs = Lay(L"a\tb", 0, 200);
    EXPECT_EQ(noTabs.widths, std::vector<int>{20});
}

TEST(TextLayout, PrefixesAreTakenOut) {
    struct {
        std::wstring text;
        std::wstring shown;
        // The index in the shown text, not in the source, of the character marked by the prefix:
        // "Save &As" gives 5, the place of the "A". With several prefixes the last one counts. A
        // doubled "&&" shows one "&" and marks nothing, and a lone "&" at the end is dropped.
        size_t mark;
    } cases[] = {
        {L"&File", L"File", 0},
        {L"Save &As", L"Save As", 5},
        {L"Fish && Chips", L"Fish & Chips", std::wstring::npos},
        {L"&a&b", L"ab", 1},
        {L"end&", L"end", std::wstring::npos},
    };
    for (const auto& c : cases) {
        std::wstring shown;
        // Starts at 0, not npos, so the cases without a mark pass only if StripPrefixes writes
        // npos itself.
        size_t mark = 0;
        StripPrefixes(c.text, &shown, &mark);
        EXPECT_EQ(shown, c.shown);
        EXPECT_EQ(mark, c.mark);
    }
}

}  // namespace
}  // namespace hs::text
