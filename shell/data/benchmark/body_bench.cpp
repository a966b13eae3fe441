// HTML mail bodies to preview text: HtmlTextExtractor::Convert against libxml2's HTML parser with a
// walk that collects the visible text, on a generated newsletter. Both give the same words (white
// space aside) before they are timed.
#include <benchmark/benchmark.h>
#include <libxml/HTMLparser.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "data/html_text.h"

namespace {

// A newsletter: a style block, nested tables of cells with links, references and line breaks.
std::string Newsletter(int items) {
    // The title and the style rules sit in the head, so if only one side lets them through, the
    // comparison in Document sees extra words.
    std::string html =
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"
        "<title>Weekly</title><style>td { font: 12px sans-serif; } .x { color: red; }</style></head><body>"
        "<table width=\"100%\" cellpadding=\"4\">";
    for (int i = 0; i < items; ++i) {
        char row[600];
        // For i = 1999 the cell reads "Price 99.59" (1999 % 100 and 1999 % 97). With at most four
        // digits per number a row stays well below the 600 characters of the buffer.
        std::snprintf(row, sizeof row,
                      "<tr><td class=\"x\"><a href=\"http://example.org/item/%d\">Item %d &amp; more</a></td>"
                      "<td>Price&nbsp;%d.%02d &lt;net&gt;<br>in stock</td><td><div>Caf\xC3\xA9 "
                      "%d, <b>bold</b> and <i>italic</i> words for the reader</div></td></tr>\n",
                      i, i, i % 100, i % 97, i);
        html += row;
    }
    html += "</table><p>Unsubscribe &quot;here&quot;</p></body></html>";
    return html;
}

std::wstring ToWide(const std::string& utf8) {
    // The first call only measures. Since the length is passed explicitly, no terminator is
    // counted and the string gets exactly size characters; empty input measures 0 and gives an
    // empty string.
    int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), nullptr, 0);
    std::wstring wide(size_t(size > 0 ? size : 0), L'\0');
    if (size > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.data(), int(utf8.size()), wide.data(), size);
    return wide;
}

// Walks one sibling list in document order and recurses into the children, so the recursion is as
// deep as the elements are nested, however many rows there are.
void CollectText(xmlNode* node, std::string& out) {
    for (; node != nullptr; node = node->next) {
        if (node->type == XML_TEXT_NODE && node->content != nullptr) {
            out += reinterpret_cast<const char*>(node->content);
        } else if (node->type == XML_ELEMENT_NODE) {
            const char* name = reinterpret_cast<const char*>(node->name);
            // The whole subtree is left out, not just the element's own text.
            if (std::strcmp(name, "head") == 0 || std::strcmp(name, "style") == 0 ||
                std::strcmp(name, "script") == 0)
                continue;
            // The separator has to follow the children: without it "more" at the end of one cell
            // and "Price" at the start of the next would join into one word.
            CollectText(node->children, out);
            if (std::strcmp(name, "p") == 0 || std::strcmp(name, "div") == 0 ||
                std::strcmp(name, "tr") == 0 || std::strcmp(name, "br") == 0)
                out += '\n';
            else if (std::strcmp(name, "td") == 0)
                out += ' ';
        }
    }
}

std::wstring Libxml2Text(const std::string& html) {
    // The options keep the parser from printing messages inside the timed loop and from reaching
    // for the network.
    htmlDocPtr doc = htmlReadMemory(html.data(), int(html.size()), nullptr, "utf-8",
                                    HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET);
    std::string text;
    if (doc != nullptr) CollectText(xmlDocGetRootElement(doc), text);
    // libxml2 accepts a null document here, so a failed parse just gives an empty text.
    xmlFreeDoc(doc);
    return ToWide(text);
}

std::wstring OurText(const std::string& html) {
    CStr out;
    HtmlTextExtractor extractor(&out);
    extractor.Convert(html.data(), int(html.size()));
    // A null CStr counts as empty text.
    return out.IsNull() ? std::wstring() : std::wstring(out.GetBuffer());
}

// The words in order: white space and no-break spaces of either text count alike.
std::wstring Words(const std::wstring& text) {
    std::wstring out;
    // Starts as true so that leading white space is dropped; "  a \n b " becomes "a b".
    bool blank = true;
    for (wchar_t c : text) {
        bool space = c == L' ' || c == L'\n' || c == L'\r' || c == L'\t' || c == 0xA0;
        if (space) {
            if (!blank) out += L' ';
            blank = true;
        } else {
            out += c;
            blank = false;
        }
    }
    if (!out.empty() && out.back() == L' ') out.pop_back();
    return out;
}

// Builds both documents on the first call and compares the two extractors once per size. The
// benchmarks call it ahead of their loops, so neither step is timed.
const std::string& Document(int items) {
    static std::string small = Newsletter(50);
    static std::string large = Newsletter(2000);
    const std::string& doc = items <= 50 ? small : large;
    static bool checked[2] = {};
    bool& done = checked[items <= 50 ? 0 : 1];
    if (!done) {
        if (Words(OurText(doc)) != Words(Libxml2Text(doc))) {
            std::fprintf(stderr, "the two texts differ\n");
            std::abort();
        }
        done = true;
    }
    return doc;
}

void BM_HtmlTextExtractor(benchmark::State& state) {
    const std::string& doc = Document(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(OurText(doc));
    // Both benchmarks count the bytes of the HTML source, not of the text they produce, which
    // keeps their rates comparable.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

void BM_Libxml2HtmlText(benchmark::State& state) {
    const std::string& doc = Document(int(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(Libxml2Text(doc));
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(doc.size()));
}

BENCHMARK(BM_HtmlTextExtractor)->Arg(50)->Arg(2000);
BENCHMARK(BM_Libxml2HtmlText)->Arg(50)->Arg(2000);

}  // namespace

BENCHMARK_MAIN();
