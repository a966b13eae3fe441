// The libxml2 side of the DOM: one parsed tree shared by the document and every node taken from
// it, and the reading, writing and searching the COM objects forward to it.
#pragma once

#include <libxml/tree.h>

#include "handset/base.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct IXMLDOMDocument;

namespace hs::msxml {

// A document's tree. Nodes never free what a node object may still point at: children that
// put_text or setAttribute replace are unlinked and kept here until the tree goes.
class Tree {
public:
    explicit Tree(xmlDocPtr doc) : doc_(doc) {}
    ~Tree();
    Tree(const Tree&) = delete;
    Tree& operator=(const Tree&) = delete;

    xmlDocPtr Doc() const { return doc_; }
    xmlNodePtr DocNode() const { return reinterpret_cast<xmlNodePtr>(doc_); }
    // Unlinks node and keeps it (with its subtree) until the tree is freed.
    void Detach(xmlNodePtr node);
    // Keeps a node made outside the tree, e.g. by createNode, until it is linked or the tree goes.
    void Keep(xmlNodePtr node) { detached_.push_back(node); }

private:
    xmlDocPtr doc_;
    std::vector<xmlNodePtr> detached_;
};
using TreePtr = std::shared_ptr<Tree>;

// A whole file of the handset; false when it cannot be read (or is over 2 GiB).
bool ReadWholeFile(const wchar_t* path, std::string* bytes);
// libxml2's one-time set-up, before any parse.
void StartLibrary();

// An empty document; null when memory runs out.
TreePtr NewTree();
// Parses bytes of a file (encoding from its mark or declaration) or, with fromText, UTF-8 text
// whose declared encoding is ignored. Nothing outside the bytes is read. Null when it does not
// parse.
TreePtr ParseTree(std::string_view bytes, bool fromText);

// Node kinds the DOM shows; the rest (declarations inside a DTD, namespace nodes) stay hidden.
bool IsShown(xmlNodePtr node);
// Children the DOM shows: those of elements, documents and attributes.
std::vector<xmlNodePtr> ShownChildren(xmlNodePtr node);

std::wstring NodeName(xmlNodePtr node);
// The text of the node and its descendants with internal entities expanded; false when it would
// grow past the layer's limit.
bool NodeText(xmlNodePtr node, std::string* text);
// Replaces the node's content by text (UTF-8); false for nodes without text (documents, DTDs,
// entity references) or when memory runs out.
bool SetNodeText(Tree& tree, xmlNodePtr node, std::string_view text);

// An attribute of an element by qualified name; null when there is none.
xmlAttrPtr FindAttribute(xmlNodePtr element, std::string_view qualifiedName);
bool SetAttribute(Tree& tree, xmlNodePtr element, std::string_view qualifiedName, std::string_view value);

// Appends child (a node of the same tree) to parent's children without merging texts, so every
// node keeps its identity. The caller checks that the move is allowed.
void LinkChild(xmlNodePtr parent, xmlNodePtr child);

// The markup of a node (UTF-8); documents without their declaration.
bool NodeMarkup(xmlNodePtr node, std::string* markup);
// The whole document as a file holds it: declaration and the declared encoding (else UTF-8).
bool DocumentBytes(xmlDocPtr doc, std::string* bytes);

// XPath 1.0 from node; false when the expression fails or gives no node set. Nodes in document
// order, hidden kinds dropped.
bool SelectNodes(xmlDocPtr doc, xmlNodePtr node, std::string_view expression, std::vector<xmlNodePtr>* nodes);

// A document object holding bytes parsed as a file holds them (encoding from their declaration);
// bytes that do not parse give an empty document.
HRESULT NewDocumentFromBytes(std::string_view bytes, IXMLDOMDocument** document);

}  // namespace hs::msxml
