/*
 * Builds, edits, searches and writes out libxml2 trees for the DOM layer. ParseTree or NewTree
 * puts an xmlDoc under a shared Tree, and functions such as NodeText and SelectNodes work on raw
 * node pointers into it. Entities stay as reference nodes; GatherText and GatherEntityText call
 * each other to expand them when text is asked for, counting bytes against kMaxText, and ParseTree
 * runs the same walk to refuse a document that would exceed it. SetNodeText and SetAttribute hand
 * replaced children to the Tree, so raw pointers to them last only as long as that Tree.
 */
#include "dom_tree.h"

#include <libxml/parser.h>
#include <libxml/xmlsave.h>
#include <libxml/xpath.h>

#include <climits>
#include <mutex>

#include "handset/host/text.h"
#include "windows.h"

namespace hs::msxml {

namespace {

// Beyond this a text is refused rather than built: internal entities can multiply a small
// document into a very large text.
constexpr size_t kMaxText = size_t{64} << 20;
// Entities referring to entities: libxml2 refuses loops, this bounds the walk.
constexpr int kMaxEntityDepth = 40;

// No DTD loading, no entity substitution (so external entities are never read), no network.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

const xmlChar* X(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, xmlInitParser);
}

void Quiet(void*, xmlErrorPtr) {}

// An external entity or subset the parser might still ask for is refused.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

// Appends content to text, or with a null text only counts it; false past the limit.
bool Append(std::string* text, size_t* size, const xmlChar* content) {
    if (!content) return true;
    size_t n = std::char_traits<char>::length(reinterpret_cast<const char*>(content));
    // The test comes before the addition, so *size never passes kMaxText and a refused string
    // leaves size and text as they were. A total of exactly 67108864 bytes still fits.
    if (*size + n > kMaxText) return false;
    *size += n;
    if (text) text->append(reinterpret_cast<const char*>(content), n);
    return true;
}

bool GatherText(xmlNodePtr first, std::string* text, size_t* size, int entityDepth);

// The reference's child is the entity itself; its children are the parsed content.
bool GatherEntityText(xmlNodePtr reference, std::string* text, size_t* size, int entityDepth) {
    auto* entity = reinterpret_cast<xmlEntityPtr>(reference->children);
    if (!entity || entity->etype != XML_INTERNAL_GENERAL_ENTITY) return true;
    // Depth grows per entity, not per element: the outermost reference arrives with 0, so a chain
    // of 40 nested entities is expanded and a 41st makes the whole text fail.
    if (entityDepth >= kMaxEntityDepth) return false;
    return GatherText(entity->children, text, size, entityDepth + 1);
}

// Walks siblings and descends into elements, so text comes out in document order. Comments,
// processing instructions and DTDs fall to the default and add nothing; a false from any level
// stops the whole walk.
bool GatherText(xmlNodePtr first, std::string* text, size_t* size, int entityDepth) {
    for (xmlNodePtr c = first; c; c = c->next) {
        switch (c->type) {
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
                if (!Append(text, size, c->content)) return false;
                break;
            case XML_ELEMENT_NODE:
                if (!GatherText(c->children, text, size, entityDepth)) return false;
                break;
            case XML_ENTITY_REF_NODE:
                if (!GatherEntityText(c, text, size, entityDepth)) return false;
                break;
            default:
                break;
        }
    }
    return true;
}

std::string QualifiedName(const xmlChar* prefix, const xmlChar* name) {
    std::string out;
    if (prefix && *prefix) {
        out = reinterpret_cast<const char*>(prefix);
        out += ':';
    }
    if (name) out += reinterpret_cast<const char*>(name);
    return out;
}

void DetachChildren(Tree& tree, xmlNodePtr node) {
    while (node->children) tree.Detach(node->children);
}

bool AddText(xmlDocPtr doc, xmlNodePtr parent, std::string_view text) {
    if (text.empty()) return true;
    if (text.size() > INT_MAX) return false;
    // A raw text node takes the characters literally: an ampersand in text is data, not the start
    // of an entity reference, and is escaped only when markup is written.
    xmlNodePtr t = xmlNewDocTextLen(doc, X(text.data()), static_cast<int>(text.size()));
    if (!t) return false;
    LinkChild(parent, t);
    return true;
}

// Internal entities can multiply a small document into a huge text, which get_text and XPath
// string values would build: such a document is refused when it is parsed.
bool TextFits(xmlDocPtr doc) {
    // Without declared entities the text cannot multiply, so the walk is skipped. With them, an
    // entity of 1000000 bytes referenced 70 times is refused at the 68th reference, where 68000000
    // exceeds 67108864.
    if (!doc->intSubset || !doc->intSubset->entities) return true;
    size_t size = 0;
    return GatherText(doc->children, nullptr, &size, 0);
}

}  // namespace

bool ReadWholeFile(const wchar_t* path, std::string* bytes) {
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD high = 0;
    DWORD low = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also a possible low half of a real size, so GetLastError has to tell a
    // failure apart. The INT_MAX bound matches the int lengths the parsers take.
    bool ok = !(low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) && high == 0 && low <= INT_MAX;
    if (ok) {
        bytes->resize(low);
        DWORD done = 0;
        size_t at = 0;
        while (ok && at < bytes->size()) {
            // One read may return less than asked, so the loop goes on from at. Zero bytes read
            // means the file ended before its reported size; that counts as a failure, as the loop
            // would otherwise never end.
            ok = ReadFile(file, bytes->data() + at, static_cast<DWORD>(bytes->size() - at), &done, nullptr) &&
                 done > 0;
            at += done;
        }
    }
    CloseHandle(file);
    return ok;
}

void StartLibrary() {
    InitLibrary();
}

Tree::~Tree() {
    // Roots first, then free: a kept node may since have been linked below another kept node.
    std::vector<xmlNodePtr> roots;
    // A node that has a parent goes with that parent. Parents are looked at before anything is
    // freed, since xmlFreeNode takes whole subtrees and a later look could read freed memory.
    for (xmlNodePtr n : detached_) {
        if (!n->parent) roots.push_back(n);
    }
    for (xmlNodePtr n : roots) xmlFreeNode(n);
    // The document goes last because xmlFreeNode looks in its dictionary to tell shared names from
    // strings it must free.
    xmlFreeDoc(doc_);
}

void Tree::Detach(xmlNodePtr node) {
    xmlUnlinkNode(node);
    detached_.push_back(node);
}

TreePtr NewTree() {
    InitLibrary();
    xmlDocPtr doc = xmlNewDoc(X("1.0"));
    if (!doc) return nullptr;
    return std::make_shared<Tree>(doc);
}

TreePtr ParseTree(std::string_view bytes, bool fromText) {
    InitLibrary();
    if (bytes.size() > INT_MAX) return nullptr;
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) return nullptr;
    ctxt->sax->serror = Quiet;
    ctxt->sax->resolveEntity = RefuseEntity;
    int options = kParseOptions | (fromText ? XML_PARSE_IGNORE_ENC : 0);
    xmlDocPtr doc = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                      fromText ? "UTF-8" : nullptr, options);
    bool wellFormed = ctxt->wellFormed != 0;
    xmlFreeParserCtxt(ctxt);
    if (doc && (!wellFormed || !xmlDocGetRootElement(doc) || !TextFits(doc))) {
        xmlFreeDoc(doc);
        doc = nullptr;
    }
    if (!doc) return nullptr;
    return std::make_shared<Tree>(doc);
}

bool IsShown(xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
        case XML_PI_NODE:
        case XML_COMMENT_NODE:
        case XML_DOCUMENT_NODE:
        case XML_DTD_NODE:
            return true;
        default:
            return false;
    }
}

std::vector<xmlNodePtr> ShownChildren(xmlNodePtr node) {
    std::vector<xmlNodePtr> out;
    // An entity reference also has a child, the entity declaration, and a DTD has its
    // declarations; stopping here keeps a walk over shown children out of both.
    if (node->type != XML_ELEMENT_NODE && node->type != XML_DOCUMENT_NODE &&
        node->type != XML_ATTRIBUTE_NODE) {
        return out;
    }
    for (xmlNodePtr c = node->children; c; c = c->next) {
        if (IsShown(c)) out.push_back(c);
    }
    return out;
}

// libxml2 has its own internal name for a text node and none for a document, so the DOM's fixed
// names are given here. Processing instructions, entity references and DTDs use the stored name.
std::wstring NodeName(xmlNodePtr node) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            return FromUtf8(QualifiedName(node->ns ? node->ns->prefix : nullptr, node->name));
        case XML_TEXT_NODE:
            return L"#text";
        case XML_CDATA_SECTION_NODE:
            return L"#cdata-section";
        case XML_COMMENT_NODE:
            return L"#comment";
        case XML_DOCUMENT_NODE:
            return L"#document";
        default:
            return node->name ? FromUtf8(reinterpret_cast<const char*>(node->name)) : std::wstring();
    }
}

bool NodeText(xmlNodePtr node, std::string* text) {
    std::string out;
    size_t size = 0;
    switch (node->type) {
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            if (!Append(&out, &size, node->content)) return false;
            break;
        case XML_ENTITY_REF_NODE:
            if (!GatherEntityText(node, &out, &size, 0)) return false;
            break;
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
        case XML_DOCUMENT_NODE:
            if (!GatherText(node->children, &out, &size, 0)) return false;
            break;
        default:
            break;
    }
    *text = std::move(out);
    return true;
}

bool SetNodeText(Tree& tree, xmlNodePtr node, std::string_view text) {
    switch (node->type) {
        case XML_ELEMENT_NODE:
        case XML_ATTRIBUTE_NODE:
            DetachChildren(tree, node);
            return AddText(tree.Doc(), node, text);
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE: {
            if (text.size() > INT_MAX) return false;
            xmlNodeSetContentLen(node, X(text.data()), static_cast<int>(text.size()));
            return true;
        }
        default:
            return false;
    }
}

// Matches the prefix as written, not the namespace: with a and b bound to the same URI, b:x does
// not find a:x.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view qualifiedName) {
    if (!element || element->type != XML_ELEMENT_NODE) return nullptr;
    for (xmlAttrPtr a = element->properties; a; a = a->next) {
        if (QualifiedName(a->ns ? a->ns->prefix : nullptr, a->name) == qualifiedName) return a;
    }
    return nullptr;
}

bool SetAttribute(Tree& tree, xmlNodePtr element, std::string_view qualifiedName, std::string_view value) {
    // An existing attribute keeps its node, so pointers to it stay good and see the new value;
    // only its children are replaced.
    if (xmlAttrPtr a = FindAttribute(element, qualifiedName)) {
        auto* node = reinterpret_cast<xmlNodePtr>(a);
        DetachChildren(tree, node);
        return AddText(tree.Doc(), node, value);
    }
    std::string name(qualifiedName);
    std::string text(value);
    return xmlNewProp(element, X(name.c_str()), X(text.c_str())) != nullptr;
}

// child must already be out of its old sibling list: its links are overwritten here, and former
// neighbours would go on pointing at it. The linking is done by hand because xmlAddChild may merge
// a text into its neighbour and free the node passed in.
void LinkChild(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

bool NodeMarkup(xmlNodePtr node, std::string* markup) {
    xmlBufferPtr buffer = xmlBufferCreate();
    if (!buffer) return false;
    std::string out;
    bool ok = true;
    if (node->type == XML_DOCUMENT_NODE) {
        for (xmlNodePtr c = node->children; c && ok; c = c->next) {
            xmlBufferEmpty(buffer);
            ok = xmlNodeDump(buffer, node->doc, c, 0, 0) >= 0;
            if (!out.empty()) out += "\r\n";
            out.append(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
        }
    } else if (node->type == XML_ATTRIBUTE_NODE) {
        ok = xmlNodeDump(buffer, node->doc, node, 0, 0) >= 0;
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
        // libxml2 writes an attribute with the space that separates it from what stands before it
        // in a tag: id with value 1 is dumped as a space followed by id="1", and the space is
        // dropped.
        if (!out.empty() && out[0] == ' ') out.erase(0, 1);
    } else {
        ok = xmlNodeDump(buffer, node->doc, node, 0, 0) >= 0;
        out.assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)), xmlBufferLength(buffer));
    }
    xmlBufferFree(buffer);
    if (!ok) return false;
    *markup = std::move(out);
    return true;
}

bool DocumentBytes(xmlDocPtr doc, std::string* bytes) {
    const char* encoding = "UTF-8";
    if (doc->encoding) {
        // An encoding without a handler would make the dump yield nothing, so it is looked up
        // first and UTF-8 is used when none is found. A found handler may hold converter resources
        // and has to be closed.
        if (xmlCharEncodingHandlerPtr handler =
                xmlFindCharEncodingHandler(reinterpret_cast<const char*>(doc->encoding))) {
            xmlCharEncCloseFunc(handler);
            encoding = reinterpret_cast<const char*>(doc->encoding);
        }
    }
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(doc, &memory, &size, encoding);
    if (!memory) return false;
    bytes->assign(reinterpret_cast<const char*>(memory), static_cast<size_t>(size));
    xmlFree(memory);
    return true;
}

bool SelectNodes(xmlDocPtr doc, xmlNodePtr node, std::string_view expression,
                 std::vector<xmlNodePtr>* nodes) {
    std::string text(expression);
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    if (!context) return false;
    context->node = node;
    context->error = Quiet;
    xmlXPathObjectPtr result = xmlXPathEvalExpression(X(text.c_str()), context);
    // A number, string or boolean result, as from count(//a), is a failure and leaves *nodes
    // alone. A path that matches nothing succeeds and empties it.
    bool ok = result && result->type == XPATH_NODESET;
    if (ok) {
        nodes->clear();
        if (xmlNodeSetPtr set = result->nodesetval) {
            for (int i = 0; i < set->nodeNr; ++i) {
                xmlNodePtr n = set->nodeTab[i];
                // Namespace nodes in a result are copies that xmlXPathFreeObject frees, so their
                // pointers must not get out; the other entries point into the tree and outlive the
                // result.
                if (n && n->type != XML_NAMESPACE_DECL && IsShown(n)) nodes->push_back(n);
            }
        }
    }
    xmlXPathFreeObject(result);
    xmlXPathFreeContext(context);
    return ok;
}

}  // namespace hs::msxml
