// The body's text as the document control renders it, and what its markup turns into.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <iterator>
#include <ostream>
#include <string>

#include "handset/errors.h"
#include "html_page.h"

namespace {

using hs::htmldoc::HtmlPage;

// Checks what HtmlPage makes of markup: the text a reader would see, with CR LF line ends, and the
// markup the parsed body gives back. The table pairs markup with its expected text, and each row
// runs as its own test on a blank page. The tests after it cover what a row can't show, such as
// replacing a body, plain text input, very deep or long pages, random tag soup and the size limit.
// Content goes in through SetBodyHtml or SetBodyText and is read back through BodyText and
// BodyHtml.
struct TextCase {
    const char* what;
    const wchar_t* markup;
    const wchar_t* text;
};

// Where blocks meet, the larger break wins and they don't add up: divs ask for one CR LF,
// paragraphs for two, and nested divs still give one. A br does add its own, so a paragraph ending
// in one gives 1 + 2 = 3 before the next paragraph. Breaks that blocks ask for vanish at the start
// and end of the text, while a leading br stays. Cells are parted by a tab and rows by CR LF, so a
// nested table ends its line before the outer tab: x, tab, y, CR LF, tab, z.
const TextCase kTextCases[] = {
    {"plain text", L"Hello world", L"Hello world"},
    {"bold inside text", L"Hello <b>bold</b> world", L"Hello bold world"},
    {"empty", L"", L""},
    {"blank only", L"  \r\n\t ", L""},
    {"paragraphs stand apart by an empty line", L"<p>a</p><p>b</p>", L"a\r\n\r\nb"},
    {"text beside a paragraph", L"a<p>b</p>c", L"a\r\n\r\nb\r\n\r\nc"},
    {"divs end a line", L"<div>a</div><div>b</div>", L"a\r\nb"},
    {"loose text before a block", L"hello<div>x</div>", L"hello\r\nx"},
    {"nested blocks give one break", L"<div><div><div>a</div></div></div><div>b</div>", L"a\r\nb"},
    {"line break", L"a<br>b", L"a\r\nb"},
    {"line break first", L"<br>a", L"\r\na"},
    {"two line breaks", L"a<br><br>b", L"a\r\n\r\nb"},
    {"line break at a paragraph's end", L"<p>a<br></p><p>b</p>", L"a\r\n\r\n\r\nb"},
    {"blanks around a line break", L"a <br> b", L"a\r\nb"},
    {"list items", L"<ul><li>one</li><li>two</li></ul>after", L"one\r\ntwo\r\nafter"},
    {"ordered list without end tags", L"<ol><li>one<li>two</ol>", L"one\r\ntwo"},
    {"headings", L"<h1>Title</h1>text<h2>Sub</h2><p>para</p>", L"Title\r\ntext\r\nSub\r\n\r\npara"},
    {"table cells and rows",
     L"<table><tr><td>1</td> <td>2</td></tr>\n<tr><td>3</td><td>4</td></tr></table>after",
     L"1\t2\r\n3\t4\r\nafter"},
    {"table with row groups",
     L"<table><thead><tr><th>h</th></tr></thead><tbody><tr><td>b</td></tr></tbody></table>", L"h\r\nb"},
    {"blanks inside cells", L"<table><tr><td> a </td><td> b </td></tr></table>", L"a\tb"},
    {"nested table",
     L"<table><tr><td><table><tr><td>x</td><td>y</td></tr></table></td><td>z</td></tr></table>",
     L"x\ty\r\n\tz"},
    {"named and numeric references", L"&lt;tag&gt; &amp; &quot;q&quot; &#169; &#x20AC; &eacute;",
     L"<tag> & \"q\" \u00A9 \u20AC \u00E9"},
    {"no-break space stays", L"a&nbsp;&nbsp;b", L"a\u00A0\u00A0b"},
    {"unknown reference stays as text", L"&bogus; &#8217;", L"&bogus; \u2019"},
    {"white space collapses", L"  a   b \r\n\t c  ", L"a b c"},
    {"white space across inline elements", L"a <b> b </b> <i> c</i>", L"a b c"},
    {"preformatted text keeps its blanks", L"<pre>\n x\n  y</pre>z", L" x\r\n  y\r\nz"},
    {"script and style give nothing",
     L"<script>var a = '<p>x</p>';</script><style>p {color: red}</style>seen", L"seen"},
    {"head and title give nothing",
     L"<html><head><title>T</title><style>x</style></head><body onload='go()'>Hello</body></html>", L"Hello"},
    {"comments give nothing", L"a<!-- hidden -->b", L"ab"},
    {"hidden elements give nothing",
     L"<span style='color:red; DISPLAY : none !important'>x</span>shown<div hidden>y</div>", L"shown"},
    {"inline style makes a block", L"a<span style='display:block'>b</span>c", L"a\r\nb\r\nc"},
    {"closed details shows its summary", L"<details><summary>S</summary>body</details>", L"S"},
    {"nested markup", L"<div><p>One <b>two <i>three</i></b></p><ul><li><a href='x'>four</a></li></ul></div>",
     L"One two three\r\n\r\nfour"},
    {"unclosed elements", L"<p>unclosed <b>bold <i>italic", L"unclosed bold italic"},
    {"stray end tags", L"</p></div>a</span>b", L"ab"},
    {"broken tag", L"a <b b", L"a"},
    {"a paragraph closed by a block", L"<p>a<div>b</div>c</p>", L"a\r\n\r\nb\r\nc"},
    {"less-than sign in text", L"1 < 2 and 3 > 2", L"1 < 2 and 3 > 2"},
    {"non-ASCII text", L"Gr\u00FC\u00DFe \u65E5\u672C\u8A9E \U0001F600",
     L"Gr\u00FC\u00DFe \u65E5\u672C\u8A9E \U0001F600"},
    {"meta charset does not re-decode", L"<meta charset='iso-8859-1'>\u00E9t\u00E9", L"\u00E9t\u00E9"},
    {"content after newer void elements", L"a<embed src='x'>b<wbr>c<video><source src='v'>no</video>d",
     L"abcd"},
    {"images and frames give nothing", L"a<img src='x.png' alt='pic'><iframe src='x'>inner</iframe>b", L"ab"},
};

// GoogleTest finds this by argument-dependent lookup and prints the row's description in a failure
// instead of the struct's raw bytes.
void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.what;
}

class BodyTextTable : public testing::TestWithParam<TextCase> {};

TEST_P(BodyTextTable, GivesTheRenderedText) {
    auto page = HtmlPage::Blank();
    ASSERT_TRUE(page);
    ASSERT_EQ(page->SetBodyHtml(GetParam().markup), S_OK);
    EXPECT_EQ(page->BodyText(), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Markup, BodyTextTable, testing::ValuesIn(kTextCases),
                         [](const testing::TestParamInfo<TextCase>& info) {
                             // Test names may hold only letters, digits and underscores, so
                             // "no-break space stays" becomes no_break_space_stays. Names must
                             // also be unique: two descriptions that differ only in punctuation or
                             // blanks would clash.
                             std::string name;
                             for (const char* c = info.param.what; *c; ++c) {
                                 // isalnum is undefined for negative values, which a plain char
                                 // may have, hence the cast.
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             }
                             return name;
                         });

TEST(HtmlPage, NewMarkupReplacesTheBody) {
    auto page = HtmlPage::Blank();
    ASSERT_EQ(page->SetBodyHtml(L"<p>first</p>"), S_OK);
    ASSERT_EQ(page->SetBodyHtml(L"second"), S_OK);
    EXPECT_EQ(page->BodyText(), L"second");
    // The markup is compared as well as the text, so an empty paragraph left over from the first
    // body would show.
    EXPECT_EQ(page->BodyHtml(), L"second");
    ASSERT_EQ(page->SetBodyHtml(L""), S_OK);
    EXPECT_EQ(page->BodyText(), L"");
}

TEST(HtmlPage, InnerHtmlGivesTheParsedMarkup) {
    auto page = HtmlPage::Blank();
    ASSERT_EQ(page->SetBodyHtml(L"<P>a<b>b</P>&lt;\u00E9"), S_OK);
    // Tag names come back in lower case, the open b is closed inside its paragraph, the less-than
    // sign stays escaped and the accented letter is written as itself.
    EXPECT_EQ(page->BodyHtml(), L"<p>a<b>b</b></p>&lt;\u00E9");
    ASSERT_EQ(page->SetBodyHtml(L"<div>a<embed src=x>b</div>c"), S_OK);
    // What follows a void element comes after it (the serialiser closes the newer ones).
    EXPECT_EQ(page->BodyHtml(), L"<div>a<embed src=\"x\"></embed>b</div>c");
}

TEST(HtmlPage, PlainTextBecomesLines) {
    auto page = HtmlPage::Blank();
    ASSERT_EQ(page->SetBodyText(L"a <b>\r\nb\nc"), S_OK);
    // CR LF and a lone LF each become one br, and the angle brackets are escaped so that the text
    // can't turn into a tag. Read back as text, both line ends are CR LF, so the lone LF doesn't
    // return as it was.
    EXPECT_EQ(page->BodyHtml(), L"a &lt;b&gt;<br>b<br>c");
    EXPECT_EQ(page->BodyText(), L"a <b>\r\nb\r\nc");
}

TEST(HtmlPage, BadMarkupLeavesNothingBroken) {
    auto page = HtmlPage::Blank();
    // Embedded zeros, lone surrogates, deep nesting and a very long text all parse.
    std::wstring odd = L"a";
    // Appended as a single character, because a wide literal holding the zero would end there when
    // converted to a string.
    odd += L'\0';
    odd += L"b";
    odd += static_cast<wchar_t>(0xD800);
    ASSERT_EQ(page->SetBodyHtml(odd), S_OK);
    // Four characters go in and four come out: the zero and the lone surrogate each turn into
    // U+FFFD, and the zero doesn't cut the text short.
    EXPECT_EQ(page->BodyText(), L"a\uFFFDb\uFFFD");

    std::wstring deep;
    // This opens 200,000 elements and closes none, so code that recurses once per level would need
    // that many stack frames.
    for (int i = 0; i < 100000; ++i) deep += L"<div><span>";
    deep += L"x";
    ASSERT_EQ(page->SetBodyHtml(deep), S_OK);
    page->BodyText();  // whatever the parser kept of it, reading it must not overflow the stack

    // 1,048,576 characters in one run, which the size limit must leave room for together with the
    // paragraph tags.
    std::wstring longText(1 << 20, L'w');
    ASSERT_EQ(page->SetBodyHtml(L"<p>" + longText + L"</p>"), S_OK);
    EXPECT_EQ(page->BodyText(), longText);
}

// Tag soup from a fixed seed: whatever the parser makes of it, reading it back holds together and
// every line ends in CR LF.
TEST(HtmlPage, TagSoupAlwaysGivesWellFormedText) {
    // The pieces include a lone CR and a lone LF, references to zero and to one past the last code
    // point (U+10FFFF), and tags, comments and an attribute quote that may never be closed. Joined
    // at random, one piece can swallow those that follow.
    const wchar_t* fragments[] = {L"<p>",        L"</p>",    L"<div>",    L"</div>",
                                  L"<table>",    L"<tr>",    L"<td>",     L"</td>",
                                  L"<br>",       L"<pre>",   L"\n",       L"\r",
                                  L"  ",         L"text",    L"&amp;",    L"&#0;",
                                  L"&#x110000;", L"<embed>", L"<wbr>",    L"<li>",
                                  L"<!--",       L"-->",     L"<script>", L"</script>",
                                  L"<",          L">",       L"\"",       L"<b x='",
                                  L"<style>",    L"<html>",  L"</body>",  L"<select><option>o",
                                  L"<details>",  L"\u00E9"};
    auto page = HtmlPage::Blank();
    uint32_t seed = 12345;
    for (int round = 0; round < 500; ++round) {
        std::wstring markup;
        for (int i = 0; i < 40; ++i) {
            // Unsigned arithmetic wraps, so each run produces the same sequence. The seed carries
            // over from round to round: repeating a failed round alone needs the seed it began
            // with.
            seed = seed * 1103515245u + 12345u;
            // The low bits of such a generator repeat in short cycles, so the upper half picks the
            // fragment.
            markup += fragments[(seed >> 16) % std::size(fragments)];
        }
        ASSERT_EQ(page->SetBodyHtml(markup), S_OK);
        std::wstring text = page->BodyText();
        for (size_t i = 0; i < text.size(); ++i) {
            // A CR must have an LF after it and an LF a CR before it, so a CR as the very last
            // character or an LF as the first fails too.
            bool lineEndOk = (text[i] != L'\r' || (i + 1 < text.size() && text[i + 1] == L'\n')) &&
                             (text[i] != L'\n' || (i > 0 && text[i - 1] == L'\r'));
            ASSERT_TRUE(lineEndOk) << round;
        }
        // The result isn't compared; serialising whatever tree the soup left just has to come
        // back.
        page->BodyHtml();
    }
}

TEST(HtmlPage, TooMuchMarkupIsRefusedAndTheBodyStays) {
    auto page = HtmlPage::Blank();
    ASSERT_EQ(page->SetBodyHtml(L"kept"), S_OK);
    // One character over the limit. Both setters must refuse it without touching the body, which
    // the last check reads back.
    std::wstring huge(hs::htmldoc::kMaxMarkupChars + 1, L'x');
    EXPECT_EQ(page->SetBodyHtml(huge), E_OUTOFMEMORY);
    EXPECT_EQ(page->SetBodyText(huge), E_OUTOFMEMORY);
    EXPECT_EQ(page->BodyText(), L"kept");
}

TEST(HtmlPage, TitleComesFromTheHeadOnly) {
    auto page = HtmlPage::Blank();
    EXPECT_EQ(page->Title(), L"");
    // A title in the body's markup is no title of the page.
    ASSERT_EQ(page->SetBodyHtml(L"<title>Not it</title>x"), S_OK);
    EXPECT_EQ(page->Title(), L"");
}

}  // namespace
