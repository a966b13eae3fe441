#include "html_page.h"

#include <libxml/HTMLtree.h>
#include <libxml/parser.h>
#include <libxml/xmlIO.h>

#include <algorithm>
#include <mutex>

#include "handset/errors.h"
#include "handset/host/text.h"
#include "rendered_text.h"

namespace hs::htmldoc {

namespace {

// NONET and no DTD: the parser reaches nothing outside the markup. RECOVER: mail markup is
// often broken, and a browser shows what it can. IGNORE_ENC: the text is already decoded, a
// <meta charset> in it must not decode it again.
constexpr int kParseOptions = HTML_PARSE_NONET | HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING |
                              HTML_PARSE_RECOVER | HTML_PARSE_NODEFDTD | HTML_PARSE_IGNORE_ENC;

// The markup is parsed inside an open body, as a browser parses a body's inner HTML: loose text
// stays loose instead of going into an implied paragraph, and the markup's own html, head and
// body tags are ignored.
constexpr std::string_view kBodyContext = "<html><body>";

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

xmlNodePtr Child(xmlNodePtr parent, const char* name) {
    if (!parent) return nullptr;
    for (xmlNodePtr c = parent->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, X(name))) return c;
    }
    return nullptr;
}

// Elements that never have content. The parser knows only HTML 4's: after a newer one (embed,
// source, track, wbr ...) it puts what follows inside it, where a browser puts it after it.
constexpr std::string_view kVoidElements[] = {"area",  "base",  "basefont", "bgsound", "br",    "col",
                                              "embed", "frame", "hr",       "img",     "input", "keygen",
                                              "link",  "meta",  "param",    "source",  "track", "wbr"};

bool IsVoid(xmlNodePtr node) {
    if (node->type != XML_ELEMENT_NODE || !node->name) return false;
    std::string_view name(reinterpret_cast<const char*>(node->name));
    return std::find(std::begin(kVoidElements), std::end(kVoidElements), name) != std::end(kVoidElements);
}

// Moves what the parser put inside void elements to just after them, in document order.
void LiftOutOfVoidElements(xmlNodePtr root) {
    xmlNodePtr node = root;
    while (node) {
        if (IsVoid(node) && node->children && node->parent) {
            // Spliced as a list: linking them one by one would merge neighbouring texts.
            xmlNodePtr first = node->children;
            xmlNodePtr last = node->last;
            for (xmlNodePtr c = first; c; c = c->next) c->parent = node->parent;
            last->next = node->next;
            if (node->next) {
                node->next->prev = last;
            } else {
                node->parent->last = last;
            }
            node->next = first;
            first->prev = node;
            node->children = node->last = nullptr;
        }
        if (node->children) {
            node = node->children;
            continue;
        }
        while (node && node != root && !node->next) node = node->parent;
        if (!node || node == root) break;
        node = node->next;
    }
}

htmlDocPtr ParseBody(std::wstring_view markup) {
    static std::once_flag initialised;
    std::call_once(initialised, xmlInitParser);
    std::string input(kBodyContext);
    if (markup.find(L'\0') == std::wstring_view::npos) {
        input += ToUtf8(markup);
    } else {
        // A NUL would end the parser's input early.
        std::wstring copy(markup);
        std::replace(copy.begin(), copy.end(), L'\0', L'\xFFFD');
        input += ToUtf8(copy);
    }
    htmlDocPtr doc =
        htmlReadMemory(input.data(), static_cast<int>(input.size()), nullptr, "UTF-8", kParseOptions);
    if (!doc) return nullptr;
    if (!Child(xmlDocGetRootElement(doc), "body")) {
        xmlFreeDoc(doc);
        return nullptr;
    }
    LiftOutOfVoidElements(xmlDocGetRootElement(doc));
    // Serialised text keeps its characters instead of turning them into references.
    if (!doc->encoding) doc->encoding = xmlStrdup(X("UTF-8"));
    return doc;
}

}  // namespace

std::unique_ptr<HtmlPage> HtmlPage::Blank() {
    htmlDocPtr doc = ParseBody({});
    if (!doc) return nullptr;
    xmlNodePtr root = xmlDocGetRootElement(doc);
    xmlNodePtr head = xmlNewDocNode(doc, nullptr, X("head"), nullptr);
    if (!head || !xmlAddPrevSibling(Child(root, "body"), head)) {
        xmlFreeNode(head);
        xmlFreeDoc(doc);
        return nullptr;
    }
    return std::unique_ptr<HtmlPage>(new HtmlPage(doc));
}

HtmlPage::~HtmlPage() {
    xmlFreeDoc(doc_);
}

// Takes `fresh` as the page's tree, keeping the page's head.
static HRESULT Adopt(htmlDocPtr& doc, htmlDocPtr fresh) {
    if (!fresh) return E_OUTOFMEMORY;
    if (xmlNodePtr head = Child(xmlDocGetRootElement(doc), "head")) {
        xmlNodePtr copy = xmlDocCopyNode(head, fresh, 1);
        if (!copy || !xmlAddPrevSibling(Child(xmlDocGetRootElement(fresh), "body"), copy)) {
            xmlFreeNode(copy);
            xmlFreeDoc(fresh);
            return E_OUTOFMEMORY;
        }
    }
    xmlFreeDoc(doc);
    doc = fresh;
    return S_OK;
}

HRESULT HtmlPage::SetBodyHtml(std::wstring_view markup) {
    if (markup.size() > kMaxMarkupChars) return E_OUTOFMEMORY;
    return Adopt(doc_, ParseBody(markup));
}

HRESULT HtmlPage::SetBodyText(std::wstring_view text) {
    if (text.size() > kMaxMarkupChars) return E_OUTOFMEMORY;
    htmlDocPtr fresh = ParseBody({});
    if (!fresh) return E_OUTOFMEMORY;
    xmlNodePtr body = Child(xmlDocGetRootElement(fresh), "body");
    size_t start = 0;
    while (start <= text.size()) {
        size_t end = std::min(text.find_first_of(L"\r\n", start), text.size());
        bool ok = true;
        if (end > start) {
            std::string line = ToUtf8(text.substr(start, end - start));
            ok = xmlAddChild(body, xmlNewDocTextLen(fresh, X(line.c_str()), static_cast<int>(line.size()))) !=
                 nullptr;
        }
        if (ok && end < text.size())
            ok = xmlAddChild(body, xmlNewDocNode(fresh, nullptr, X("br"), nullptr)) != nullptr;
        if (!ok) {
            xmlFreeDoc(fresh);
            return E_OUTOFMEMORY;
        }
        if (end < text.size() && text[end] == L'\r' && end + 1 < text.size() && text[end + 1] == L'\n') ++end;
        start = end + 1;
    }
    return Adopt(doc_, fresh);
}

std::wstring HtmlPage::BodyHtml() const {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return {};
    xmlOutputBufferPtr out = xmlOutputBufferCreateBuffer(buffer, nullptr);
    if (!out) {
        xmlBufferFree(buffer);
        return {};
    }
    // Markup after a closing body tag landed beside the body; it is still the body's content.
    for (xmlNodePtr c = xmlDocGetRootElement(doc_)->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, X("head"))) continue;
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, X("body"))) {
            for (xmlNodePtr b = c->children; b; b = b->next)
                htmlNodeDumpFormatOutput(out, doc_, b, "UTF-8", 0);
        } else {
            htmlNodeDumpFormatOutput(out, doc_, c, "UTF-8", 0);
        }
    }
    xmlOutputBufferFlush(out);
    std::wstring markup = FromUtf8(
        std::string_view(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer)));
    xmlOutputBufferClose(out);
    xmlBufferFree(buffer);
    return markup;
}

std::wstring HtmlPage::BodyText() const {
    return RenderedText(xmlDocGetRootElement(doc_), "head");
}

std::wstring HtmlPage::Title() const {
    xmlNodePtr title = Child(Child(xmlDocGetRootElement(doc_), "head"), "title");
    if (!title) return {};
    xmlChar* content = xmlNodeGetContent(title);
    std::wstring raw = content ? FromUtf8(reinterpret_cast<const char*>(content)) : std::wstring();
    xmlFree(content);
    // White space in a title collapses as in any text.
    std::wstring text;
    for (wchar_t c : raw) {
        bool space = c == L' ' || c == L'\t' || c == L'\n' || c == L'\r' || c == L'\f';
        if (!space) {
            text += c;
        } else if (!text.empty() && text.back() != L' ') {
            text += L' ';
        }
    }
    if (!text.empty() && text.back() == L' ') text.pop_back();
    return text;
}

}  // namespace hs::htmldoc
