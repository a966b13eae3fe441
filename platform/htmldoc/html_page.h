// One page of the document control: a libxml2 HTML tree that starts as about:blank and whose
// body takes new markup. Mail markup is outside input: the parser never loads anything (no
// network, no files, no DTD, no entities beyond HTML's own), and nothing in the tree runs.
#pragma once

#include <libxml/HTMLparser.h>

#include <memory>
#include <string>
#include <string_view>

#include "handset/base.h"

namespace hs::htmldoc {

// Markup above this many characters is refused (E_OUTOFMEMORY) before it is parsed.
constexpr size_t kMaxMarkupChars = 8u << 20;

class HtmlPage {
public:
    // about:blank: an empty head and body. Null when memory ran out.
    static std::unique_ptr<HtmlPage> Blank();
    ~HtmlPage();
    HtmlPage(const HtmlPage&) = delete;
    HtmlPage& operator=(const HtmlPage&) = delete;

    // Replaces the body's content by `markup`, parsed as a browser parses a body's inner HTML.
    // On failure the page is unchanged.
    HRESULT SetBodyHtml(std::wstring_view markup);
    // Replaces the body's content by plain text; line ends become <br>.
    HRESULT SetBodyText(std::wstring_view text);
    std::wstring BodyHtml() const;
    std::wstring BodyText() const;
    std::wstring Title() const;

private:
    explicit HtmlPage(htmlDocPtr doc) : doc_(doc) {}

    htmlDocPtr doc_;
};

}  // namespace hs::htmldoc
