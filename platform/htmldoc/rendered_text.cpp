/*
 * Walks a libxml2 tree and builds the text it would show. RenderedText keeps an explicit stack on
 * which a rendered element is met twice: going down, Classify picks its Box and Open asks for what
 * precedes its content; coming back, Close asks for what follows it. Text nodes go to one
 * TextCollector, shared by the whole walk, which holds breaks and blanks back until more content
 * arrives, so the calls must come in document order. The table helpers look ahead among siblings,
 * so that separators stand only between cells and rows.
 */
#include "rendered_text.h"

#include <algorithm>
#include <string_view>
#include <vector>

#include "handset/host/text.h"

namespace hs::htmldoc {

namespace {

// How an element takes part in the text: the browser's default style sheet, then the element's
// hidden attribute and its inline display declaration.
enum class Box { None, Inline, Block, Paragraph, LineBreak, Row, Cell };

// Never rendered, whatever their style says: metadata, scripts, and what a mail view never shows
// (frames, embedded objects, form widgets whose text is not document text).
constexpr std::string_view kNeverRendered[] = {
    "head",     "title",   "script",   "style",    "template", "meta",   "link",     "base",
    "basefont", "noembed", "noframes", "param",    "rp",       "area",   "datalist", "select",
    "textarea", "iframe",  "frame",    "frameset", "embed",    "applet", "video",    "audio",
    "canvas",   "svg",     "source",   "track",    "img",      "input"};

// Elements that start and end on a line of their own. p, tr, td and th are missing because
// DefaultBox gives them other boxes; row groups are missing because their rows write the line
// ends.
constexpr std::string_view kBlocks[] = {
    "address", "article", "aside",   "blockquote", "body",     "caption", "center",    "dd",
    "details", "dialog",  "dir",     "div",        "dl",       "dt",      "fieldset",  "figcaption",
    "figure",  "footer",  "form",    "h1",         "h2",       "h3",      "h4",        "h5",
    "h6",      "header",  "hgroup",  "hr",         "html",     "legend",  "li",        "listing",
    "main",    "menu",    "nav",     "ol",         "optgroup", "option",  "plaintext", "pre",
    "search",  "section", "summary", "table",      "ul",       "xmp"};

// White space is kept in the whole subtree of these, as the walk hands the flag down. Only the tag
// decides: a white-space declaration in a style attribute is not read.
constexpr std::string_view kPreformatted[] = {"pre", "listing", "xmp", "plaintext"};

// The comparison is exact, so the lists must stay in lower case, which is how libxml2's HTML
// parser stores tag names.
template <size_t N>
bool In(const std::string_view (&names)[N], std::string_view name) {
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

std::string_view NameOf(xmlNodePtr node) {
    return node->name ? std::string_view(reinterpret_cast<const char*>(node->name)) : std::string_view();
}

bool IsElement(xmlNodePtr node, std::string_view name) {
    return node->type == XML_ELEMENT_NODE && NameOf(node) == name;
}

bool HasAttribute(xmlNodePtr element, const char* name) {
    return xmlHasProp(element, reinterpret_cast<const xmlChar*>(name)) != nullptr;
}

bool IsCssSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsCssSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && IsCssSpace(text.back())) text.remove_suffix(1);
    return text;
}

std::string Lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// The value of the last display declaration of the element's style attribute, lower-cased;
// empty when it has none.
std::string InlineDisplay(xmlNodePtr element) {
    // libxml2 hands out a copy that must be freed, so nothing may return between here and xmlFree.
    xmlChar* style = xmlGetNoNsProp(element, reinterpret_cast<const xmlChar*>("style"));
    if (!style) return {};
    std::string_view text(reinterpret_cast<const char*>(style));
    std::string display;
    while (!text.empty()) {
        size_t end = std::min(text.find(';'), text.size());
        std::string_view declaration = text.substr(0, end);
        // The last declaration may lack its semicolon. Then end equals the size, and removing end
        // + 1 characters would be undefined.
        text.remove_prefix(std::min(end + 1, text.size()));
        size_t colon = declaration.find(':');
        if (colon == std::string_view::npos) continue;
        if (Lower(Trim(declaration.substr(0, colon))) != "display") continue;
        std::string value = Lower(Trim(declaration.substr(colon + 1)));
        if (size_t bang = value.find('!'); bang != std::string::npos)
            value = std::string(Trim(value.substr(0, bang)));
        display = value;
    }
    xmlFree(style);
    return display;
}

Box DefaultBox(xmlNodePtr element) {
    std::string_view name = NameOf(element);
    if (name == "br") return Box::LineBreak;
    if (name == "p") return Box::Paragraph;
    if (name == "tr") return Box::Row;
    if (name == "td" || name == "th") return Box::Cell;
    // Has to come before the kBlocks test, which lists dialog as well.
    if (name == "dialog" && !HasAttribute(element, "open")) return Box::None;
    if (In(kBlocks, name)) return Box::Block;
    return Box::Inline;
}

// The never-rendered list and the hidden attribute win over an inline display, which in turn
// adjusts the default box. A value not handled here changes nothing: a div with "display: ruby"
// stays a Block.
Box Classify(xmlNodePtr element) {
    std::string_view name = NameOf(element);
    if (In(kNeverRendered, name) || HasAttribute(element, "hidden")) return Box::None;
    Box box = DefaultBox(element);
    if (box == Box::LineBreak) return box;
    std::string display = InlineDisplay(element);
    if (display.empty()) return box;
    if (display == "none") return Box::None;
    if (display == "table-row") return Box::Row;
    if (display == "table-cell") return Box::Cell;
    // The prefix also takes in inline-block, inline-flex and the like. A p stays a Paragraph under
    // inline and block values alike, and so keeps the blank line around it.
    if (display.starts_with("inline") || display == "contents")
        return box == Box::Paragraph ? box : Box::Inline;
    if (display == "block" || display == "list-item" || display == "flex" || display == "grid" ||
        display == "table" || display == "flow-root") {
        return box == Box::Paragraph ? box : Box::Block;
    }
    return box;
}

bool IsRenderedAs(xmlNodePtr node, Box box) {
    return node->type == XML_ELEMENT_NODE && Classify(node) == box;
}

bool IsRowGroup(xmlNodePtr node) {
    return IsElement(node, "thead") || IsElement(node, "tbody") || IsElement(node, "tfoot");
}

bool GroupHasRow(xmlNodePtr group) {
    for (xmlNodePtr c = group->children; c; c = c->next) {
        if (IsRenderedAs(c, Box::Row)) return true;
    }
    return false;
}

// Hidden cells do not count: when a visible cell is followed only by one with display: none, it
// gets no tab.
bool HasFollowingCell(xmlNodePtr cell) {
    for (xmlNodePtr s = cell->next; s; s = s->next) {
        if (IsRenderedAs(s, Box::Cell)) return true;
    }
    return false;
}

// Another row of the same table follows: in the row's own group or table, or in a later group.
bool HasFollowingRow(xmlNodePtr row) {
    auto rowsFrom = [](xmlNodePtr first) {
        for (xmlNodePtr s = first; s; s = s->next) {
            if (IsRenderedAs(s, Box::Row) || (IsRowGroup(s) && GroupHasRow(s))) return true;
        }
        return false;
    };
    if (rowsFrom(row->next)) return true;
    // The last row of a thead finds its successor here, in a tbody that follows. A group without a
    // rendered row does not count.
    return row->parent && IsRowGroup(row->parent) && rowsFrom(row->parent->next);
}

// The text as it is laid out: runs of white space collapse to one blank, blanks at the start and
// end of a line go, and the line breaks that blocks ask for merge into the largest of them (none
// at the very start or end).
class TextCollector {
public:
    // Only notes the wish for a break. The maximum is kept, not the sum: a p closing with 2 and a
    // div opening with 1 give two line ends. A waiting blank is dropped, as it would end the line.
    void Break(int count) {
        pendingBreaks_ = std::max(pendingBreaks_, count);
        spacePending_ = false;
        lineStart_ = true;
    }

    // Text that ends a line or a cell: a line break, a tab between cells.
    void Literal(std::wstring_view text) {
        BeginContent(false);
        out_ += text;
        lineStart_ = true;
    }

    void Collapsible(std::wstring_view text) {
        for (wchar_t c : text) {
            // The range test must come before the cast, which would cut U+2020 down to 0x20 and
            // take it for a blank. The no-break space, U+00A0, is out of range too and is kept as
            // text.
            if (c < 0x80 && IsCssSpace(static_cast<char>(c))) {
                // A run of blanks sets the flag once, and the blank is written with the next
                // visible character.
                if (!lineStart_) spacePending_ = true;
                continue;
            }
            BeginContent(true);
            out_ += c;
            lineStart_ = false;
        }
    }

    void Preserved(std::wstring_view text) {
        // Without this, an empty text node would write out the breaks that are still waiting.
        if (text.empty()) return;
        BeginContent(true);
        for (size_t i = 0; i < text.size(); ++i) {
            if (text[i] == L'\r' || text[i] == L'\n') {
                if (text[i] == L'\r' && i + 1 < text.size() && text[i + 1] == L'\n') ++i;
                out_ += L"\r\n";
            } else {
                out_ += text[i];
            }
        }
        lineStart_ = false;
    }

    // Breaks and a blank still waiting are left behind, so they do not show at the end of the
    // text.
    std::wstring Take() { return std::move(out_); }

private:
    void BeginContent(bool keepSpace) {
        if (!out_.empty()) {
            for (int i = 0; i < pendingBreaks_; ++i) out_ += L"\r\n";
        }
        pendingBreaks_ = 0;
        if (spacePending_ && keepSpace) out_ += L' ';
        spacePending_ = false;
    }

    std::wstring out_;
    int pendingBreaks_ = 0;
    bool spacePending_ = false;
    bool lineStart_ = true;
};

// One node on the walk's stack. `open` tells that its children have been pushed, and `box` means
// something only from then on.
struct Frame {
    xmlNodePtr node;
    bool preserve;  // inside preformatted text
    bool open = false;
    Box box = Box::Inline;
};

void Open(TextCollector& text, Box box) {
    if (box == Box::Block) text.Break(1);
    if (box == Box::Paragraph) text.Break(2);
    if (box == Box::LineBreak) text.Literal(L"\r\n");
}

// A row of a and b followed by a row of c comes out as a, tab, b, line end, c: nothing is added
// after the last cell or the last row.
void Close(TextCollector& text, const Frame& frame) {
    switch (frame.box) {
        case Box::Block:
            text.Break(1);
            break;
        case Box::Paragraph:
            text.Break(2);
            break;
        case Box::Cell:
            if (HasFollowingCell(frame.node)) text.Literal(L"\t");
            break;
        case Box::Row:
            if (HasFollowingRow(frame.node)) text.Literal(L"\r\n");
            break;
        default:
            break;
    }
}

}  // namespace

// The root itself is neither classified nor given breaks. The walk starts with its children, and
// `skip` holds for that level alone.
std::wstring RenderedText(xmlNodePtr root, const char* skip) {
    TextCollector text;
    if (!root) return {};
    // An explicit stack: the tree's depth is the input's to choose.
    std::vector<Frame> stack;
    auto pushChildren = [&stack](xmlNodePtr parent, bool preserve, const char* skipName) {
        // A closed details element shows only its summary.
        bool summaryOnly = IsElement(parent, "details") && !HasAttribute(parent, "open");
        xmlNodePtr only = nullptr;
        if (summaryOnly) {
            // The first summary child is the one shown; without one, a closed details gives no
            // text.
            for (xmlNodePtr c = parent->children; c && !only; c = c->next) {
                if (IsElement(c, "summary")) only = c;
            }
            if (only) stack.push_back({only, preserve});
            return;
        }
        // Pushed last to first, so that the stack gives them back in document order.
        for (xmlNodePtr c = parent->last; c; c = c->prev) {
            if (skipName && IsElement(c, skipName)) continue;
            stack.push_back({c, preserve});
        }
    };
    pushChildren(root, false, skip);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.open) {
            Close(text, frame);
            stack.pop_back();
            continue;
        }
        xmlNodePtr node = frame.node;
        if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
            std::wstring content =
                node->content ? FromUtf8(reinterpret_cast<const char*>(node->content)) : std::wstring();
            if (frame.preserve) {
                // A line break right after the start tag of preformatted text is not shown.
                if (!node->prev && node->parent && node->parent->type == XML_ELEMENT_NODE &&
                    In(kPreformatted, NameOf(node->parent)) && content.starts_with(L'\n')) {
                    content.erase(0, 1);
                }
                text.Preserved(content);
            } else {
                text.Collapsible(content);
            }
            stack.pop_back();
            continue;
        }
        if (node->type != XML_ELEMENT_NODE) {
            stack.pop_back();
            continue;
        }
        Box box = Classify(node);
        // Dropped before its children are pushed, so the whole subtree goes with it.
        if (box == Box::None) {
            stack.pop_back();
            continue;
        }
        // Both fields are set before the children are pushed, because push_back may move the
        // frames and leave the reference dangling.
        frame.open = true;
        frame.box = box;
        bool preserve = frame.preserve || In(kPreformatted, NameOf(node));
        Open(text, box);
        pushChildren(node, preserve, nullptr);  // `frame` is not used past this point
    }
    return text.Take();
}

}  // namespace hs::htmldoc
