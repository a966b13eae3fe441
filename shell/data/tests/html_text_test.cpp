/*
 * Feeds HTML fragments to HtmlTextExtractor and compares the wide text it leaves in a CStr. Tables
 * of input and expected output go through Text, which builds a new extractor for each case and can
 * fill the output beforehand. The cases cover line breaks, hidden elements, white space, character
 * references and decoding. Inputs that Text can't pass on, such as an embedded NUL or a null
 * output, call Convert directly.
 */
#include "data/html_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Convert has to answer 1 here, also for malformed input. The length comes from strlen, so a NUL
// inside `html` would end the input early. A CStr that is still null shows up as "<null>", which
// keeps a null pointer out of std::wstring.
std::wstring Text(const char* html, const wchar_t* before = nullptr) {
    CStr out;
    if (before != nullptr) out.Assign(before);
    HtmlTextExtractor extractor(&out);
    EXPECT_EQ(extractor.Convert(html, int(std::strlen(html))), 1);
    return out.IsNull() ? L"<null>" : out.GetBuffer();
}

TEST(HtmlTextTest, ElementsBecomeBreaksAndBlanks) {
    struct Case {
        const char* html;
        const wchar_t* text;
    };
    const Case cases[] = {
        {"<p>a</p><p>b</p>", L"a\nb\n"},
        {"a<br>b", L"a\nb"},
        {"<br>a", L"\na"},
        {"<br/>a", L"\na"},
        {"<td>1</td><td>2</td>", L"1 2 "},
        {"<table><tr><td>1</td><td>2</td></tr><tr><td>3</td></tr></table>", L"1 2 \n3 \n"},
        {"<div>a</div><div>b</div>", L"a\nb\n"},
        // An end tag without its element still breaks, once something is open.
        {"<div>a</p>b</div>", L"a\nb\n"},
        {"a</p>b", L"ab"},  // nothing open: nothing happens
        {"<span>x</span><span>y</span>", L"xy"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
}

TEST(HtmlTextTest, HiddenAndInvisibleText) {
    struct Case {
        const char* html;
        const wchar_t* text;
    };
    // Text directly inside HTML is left out, but text with no element open is kept. An unclosed
    // comment or tag swallows the rest of the input.
    const Case cases[] = {
        {"<html><head><title>T</title><style>p{}</style></head><body>x</body></html>", L"x"},
        {"<html>direct<body>x</body></html>", L"x"},
        {"<style>a{}</style>after", L"after"},
        {"<body>a<script>var b = 1;</script>c</body>", L"ac"},
        {"<body><script><b>no</b></script>yes</body>", L"yes"},
        // META holds nothing, so it hides nothing after it.
        {"<body><meta charset=\"utf-8\">text</body>", L"text"},
        {"<head><meta charset=\"utf-8\"><title>t</title></head><body>x</body>", L"x"},
        {"<head><br>x</head>", L"\n"},  // a break counts also where text is hidden
        {"before<p>in</p>after", L"beforein\nafter"},
        {"a<!-- never closed", L"a"},
        {"a<b", L"a"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
}

TEST(HtmlTextTest, WhiteSpaceCollapses) {
    struct Case {
        const char* html;
        const wchar_t* text;
    };
    // A run of blanks and line ends shrinks to one blank, yet a lone tab stays a tab. Right after
    // a break the run vanishes, so "</p>\n  b" gives "\nb".
    const Case cases[] = {
        {"a \r\n  b", L"a b"},   {"a\tb", L"a\tb"},           {"<p>a</p>\n  b", L"a\nb"},
        {"  lead", L" lead"},    {"x&nbsp;&nbsp;y", L"x  y"},  // references come after collapsing
        {"<p>a  </p>", L"a \n"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
    // Text already in the output takes part in collapsing: it ends in a blank, so the blank before
    // "more" is dropped.
    EXPECT_EQ(Text(" more", L"text "), L"text more");
    EXPECT_EQ(Text("<p>b</p>", L"a\n"), L"a\nb\n");
}

TEST(HtmlTextTest, ReferencesOfTheTableOnly) {
    struct Case {
        const char* html;
        const wchar_t* text;
    };
    // Spelling decides: &#8230; becomes three dots while &hellip; becomes U+2026, and &AMP; stays
    // as written.
    const Case cases[] = {
        {"&#8230;", L"..."},
        {"&hellip;", L"\u2026"},
        {"&AMP;", L"&AMP;"},
        {"&amp;lt;", L"&lt;"},  // one pass
        {"&lt;b&gt; &quot;q&quot; &#39;", L"<b> \"q\" '"},
        {"&#8217;", L"&#8217;"},
        {"&minus;&image;&real;&emsp;.", L"-IR ."},
        {"&euro;&Yuml;&trade;&#153;", L"\u20AC\u0178\u2122\u2122"},
        {"a & b; &amp", L"a & b; &amp"},
        {"&&amp;;", L"&&;"},
        {"&frac12;&frac34;", L"\u00BD\u00BE"},
    };
    for (const Case& c : cases) EXPECT_EQ(Text(c.html), c.text) << c.html;
}

TEST(HtmlTextTest, TextIsUtf8AndEndsAtNul) {
    EXPECT_EQ(Text("<p>\xC3\xA9t\xC3\xA9</p>"), L"\u00E9t\u00E9\n");
    // The NUL ends only its own run of text: "cd" is lost, but the paragraph after it is still
    // converted. sizeof counts the literal's closing NUL, hence the -1.
    const char withNul[] = "ab\0cd<p>e</p>";
    CStr out;
    HtmlTextExtractor extractor(&out);
    extractor.Convert(withNul, int(sizeof withNul - 1));
    EXPECT_STREQ(out.GetBuffer(), L"abe\n");
}

TEST(HtmlTextTest, NoOutputWritesNothing) {
    HtmlTextExtractor extractor(nullptr);
    EXPECT_EQ(extractor.Convert("<p>a</p>", 8), 1);
    CStr out;
    HtmlTextExtractor empty(&out);
    EXPECT_EQ(empty.Convert(nullptr, 0), 1);
    EXPECT_STREQ(out.GetBuffer(), L"");
}

}  // namespace
