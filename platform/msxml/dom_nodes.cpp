// The DOM's COM objects. Every node object holds the tree it came from, so a node outlives the
// document object and a later load (which gives the document a new tree) never frees what a
// node points at.
#include <atomic>
#include <climits>
#include <cwchar>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "dom_tree.h"
#include "handset/host/com.h"
#include "handset/host/text.h"
#include "handset/msxml.h"

// Puts COM objects over an XML tree held by libxml2. The node methods in NodeBase first take a
// tree from CurrentTree and then the node from NodeIn for that same tree, so one template serves
// nodes tied to a tree and the document, whose tree can be replaced. Nodes leave through Wrap,
// which picks the class by node type, or through lists that hold the tree as well. Loading parses
// a complete new tree and swaps it in under a lock, while edits such as appendChild and
// setAttribute change the current tree in place.
HS_COM_INTERFACE(IXMLDOMNode, IID_IXMLDOMNode, IDispatch);
HS_COM_INTERFACE(IXMLDOMDocument, IID_IXMLDOMDocument, IXMLDOMNode);
HS_COM_INTERFACE(IXMLDOMElement, IID_IXMLDOMElement, IXMLDOMNode);
HS_COM_INTERFACE(IXMLDOMAttribute, IID_IXMLDOMAttribute, IXMLDOMNode);
HS_COM_INTERFACE(IXMLDOMNodeList, IID_IXMLDOMNodeList, IDispatch);
HS_COM_INTERFACE(IXMLDOMNamedNodeMap, IID_IXMLDOMNamedNodeMap, IDispatch);

namespace hs::msxml {

namespace {

// Asked of a node by appendChild to reach the tree behind an interface of this layer.
DEFINE_GUID(IID_NodeAccess, 0x5E0C2B7A, 0x41D3, 0x4C61, 0x9A, 0x07, 0x3B, 0x8E, 0x52, 0xD1, 0x6F, 0x94);

// Lets NodeBase ask its derived class where it stands, and lets appendChild ask the same of a
// foreign interface pointer. It has no AddRef or Release of its own: whoever gets it from
// QueryInterface gives the reference back through the COM pointer that was asked.
class NodeAccess {
public:
    virtual TreePtr CurrentTree() = 0;
    // The argument must be the tree that CurrentTree has just returned. Calling CurrentTree a
    // second time could give another tree if a load came between, and the node would then not
    // belong to the tree in hand.
    virtual xmlNodePtr NodeIn(const TreePtr& tree) = 0;

protected:
    // Protected and not virtual, so nobody can delete an object through this interface; its life
    // is ruled by the COM reference count.
    ~NodeAccess() = default;
};

// The length comes from SysStringLen, not from a terminator, so characters after an embedded 0 are
// kept. A null BSTR gives the empty string.
std::string Utf8(BSTR text) {
    return text ? ToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// NULL for the empty text, as the layer's BSTRs have it.
HRESULT Give(const std::wstring& text, BSTR* out) {
    if (text.empty()) {
        *out = nullptr;
        return S_OK;
    }
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    // Empty text has returned above, so a null here can only mean that the allocation failed.
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT GiveUtf8(const std::string& text, BSTR* out) {
    return Give(FromUtf8(text), out);
}

// Names are given as the text of a VARIANT: a string, or a number or boolean written out.
bool VariantText(const VARIANT& v, std::string* text) {
    const VARIANT* value = &v;
    // One level of reference is followed. A by-reference VARIANT that leads to another one ends in
    // the default case and is refused.
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
    switch (value->vt) {
        case VT_BSTR:
            *text = Utf8(value->bstrVal);
            return true;
        case VT_BSTR | VT_BYREF:
            // A null pointer to a BSTR is refused, while a null BSTR counts as empty text and
            // succeeds.
            if (!value->pbstrVal) return false;
            *text = Utf8(*value->pbstrVal);
            return true;
        case VT_I2:
            *text = std::to_string(value->iVal);
            return true;
        case VT_I4:
        // VT_INT shares the 32 bits of lVal in the VARIANT's union, so both types are read the
        // same way; VT_UINT and ulVal do likewise below.
        case VT_INT:
            *text = std::to_string(value->lVal);
            return true;
        case VT_UI4:
        case VT_UINT:
            *text = std::to_string(value->ulVal);
            return true;
        case VT_BOOL:
            *text = value->boolVal ? "true" : "false";
            return true;
        default:
            return false;
    }
}

// xmlValidateQName takes a C string and returns 0 for a valid name. The search for an embedded 0
// is needed because a name of 'a', 0, 'b' would otherwise be judged as plain "a". One prefix with
// a colon is allowed; spaces around the name are not.
bool ValidName(const std::string& name) {
    return !name.empty() && name.find('\0') == std::string::npos &&
           xmlValidateQName(reinterpret_cast<const xmlChar*>(name.c_str()), 0) == 0;
}

// Declared early because the lists and NodeBase call it, while its body needs the node classes
// that are derived from NodeBase.
HRESULT Wrap(const TreePtr& tree, xmlNodePtr node, IXMLDOMNode** out);

// A VARIANT_BOOL property that the document keeps and answers.
class BoolProperty {
public:
    explicit BoolProperty(bool initial) : value_(initial) {}
    HRESULT Get(VARIANT_BOOL* out) const {
        if (!out) return E_INVALIDARG;
        *out = value_.load() ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    HRESULT Put(VARIANT_BOOL in) {
        // Any nonzero input counts as true and is read back as VARIANT_TRUE: putting 1 gives -1
        // from Get.
        value_ = in != VARIANT_FALSE;
        return S_OK;
    }

private:
    std::atomic<bool> value_;
};

// The DOM objects are called through their interfaces only: no script reaches them by name.
template <class Interface>
class NoScripting : public com::Object<com::WithoutTypeInfo<Interface>> {
public:
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }
};

// ---- Lists ------------------------------------------------------------------------------------

class NodeList final : public NoScripting<IXMLDOMNodeList> {
public:
    // The list is a snapshot: the vector is fixed here, so a node that joins the tree later does
    // not show up. The tree reference keeps alive the tree that the raw pointers lead into.
    NodeList(TreePtr tree, std::vector<xmlNodePtr> nodes)
        : tree_(std::move(tree)), nodes_(std::move(nodes)) {}

    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override {
        if (!listItem) return E_INVALIDARG;
        *listItem = nullptr;
        // An index out of range is S_FALSE with a null item. SUCCEEDED accepts S_FALSE, so a
        // caller has to test the pointer or compare with S_OK.
        if (index < 0 || static_cast<size_t>(index) >= nodes_.size()) return S_FALSE;
        return Wrap(tree_, nodes_[static_cast<size_t>(index)], listItem);
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override {
        if (!listLength) return E_INVALIDARG;
        *listLength = static_cast<LONG>(nodes_.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE nextNode(IXMLDOMNode** nextItem) override {
        if (!nextItem) return E_INVALIDARG;
        *nextItem = nullptr;
        if (cursor_ >= nodes_.size()) return S_FALSE;
        HRESULT hr = Wrap(tree_, nodes_[cursor_], nextItem);
        // The cursor moves only after the item was handed out, so a failed allocation skips
        // nothing and the same node comes with the next call. With two nodes the calls give node
        // 0, node 1 and then S_FALSE until reset.
        if (SUCCEEDED(hr)) ++cursor_;
        return hr;
    }
    HRESULT STDMETHODCALLTYPE reset() override {
        cursor_ = 0;
        return S_OK;
    }

private:
    TreePtr tree_;
    std::vector<xmlNodePtr> nodes_;
    size_t cursor_ = 0;
};

// The attributes of one element as they are when asked.
class AttributeMap final : public NoScripting<IXMLDOMNamedNodeMap> {
public:
    // Holds the element rather than a list, so each call walks the attributes afresh and sees
    // later changes. An index may thus mean another attribute after an edit. libxml2 keeps
    // namespace declarations in nsDef, apart from properties, so they are neither counted nor
    // returned.
    AttributeMap(TreePtr tree, xmlNodePtr element) : tree_(std::move(tree)), element_(element) {}

    HRESULT STDMETHODCALLTYPE getNamedItem(BSTR name, IXMLDOMNode** namedItem) override {
        if (!namedItem) return E_INVALIDARG;
        *namedItem = nullptr;
        if (!name) return E_INVALIDARG;
        xmlAttrPtr a = FindAttribute(element_, Utf8(name));
        if (!a) return S_FALSE;
        // The cast works because xmlAttr begins with the same fields as xmlNode, from type up to
        // doc. Fields beyond those must not be read through the node pointer; test the type first.
        return Wrap(tree_, reinterpret_cast<xmlNodePtr>(a), namedItem);
    }
    HRESULT STDMETHODCALLTYPE get_item(LONG index, IXMLDOMNode** listItem) override {
        if (!listItem) return E_INVALIDARG;
        *listItem = nullptr;
        LONG i = 0;
        for (xmlAttrPtr a = element_->properties; a; a = a->next, ++i) {
            // A negative index never matches, since i starts at 0, and so ends in S_FALSE like one
            // past the end.
            if (i == index) return Wrap(tree_, reinterpret_cast<xmlNodePtr>(a), listItem);
        }
        return S_FALSE;
    }
    HRESULT STDMETHODCALLTYPE get_length(LONG* listLength) override {
        if (!listLength) return E_INVALIDARG;
        LONG n = 0;
        for (xmlAttrPtr a = element_->properties; a; a = a->next) ++n;
        *listLength = n;
        return S_OK;
    }

private:
    TreePtr tree_;
    xmlNodePtr element_;
};

// ---- Nodes ------------------------------------------------------------------------------------

// IXMLDOMNode for each kind of node; the derived class says which tree and node it stands for.
template <class Interface>
class NodeBase : public NoScripting<Interface>, public NodeAccess {
public:
    // Answers the private interface id before the COM base sees it. The reference taken here
    // belongs to the whole object, so the caller releases it through its ordinary interface
    // pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppvObject) override {
        if (ppvObject && IsEqualIID(riid, IID_NodeAccess)) {
            this->AddRef();
            *ppvObject = static_cast<NodeAccess*>(this);
            return S_OK;
        }
        return NoScripting<Interface>::QueryInterface(riid, ppvObject);
    }

    HRESULT STDMETHODCALLTYPE get_nodeName(BSTR* name) override {
        if (!name) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        return Give(NodeName(this->NodeIn(tree)), name);
    }

    // Only node types that carry text of their own have a value; elements and the document give
    // VT_NULL with S_FALSE. The VARIANT is overwritten without being cleared, so the caller must
    // pass one that owns nothing, and it stays untouched when memory runs out.
    HRESULT STDMETHODCALLTYPE get_nodeValue(VARIANT* value) override {
        if (!value) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        xmlNodePtr node = this->NodeIn(tree);
        switch (node->type) {
            case XML_ATTRIBUTE_NODE:
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_COMMENT_NODE:
            case XML_PI_NODE: {
                std::string text;
                if (!NodeText(node, &text)) return E_OUTOFMEMORY;
                std::wstring wide = FromUtf8(text);
                // Allocated directly rather than through Give: an empty value must be a BSTR of
                // length 0 here, not NULL. That also makes a null result a sure sign of failed
                // allocation.
                BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
                if (!b) return E_OUTOFMEMORY;
                value->vt = VT_BSTR;
                value->bstrVal = b;
                return S_OK;
            }
            default:
                value->vt = VT_NULL;
                return S_FALSE;
        }
    }

    HRESULT STDMETHODCALLTYPE get_nodeType(DOMNodeType* type) override {
        if (!type) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        // The types are mapped one by one because the two numberings part ways: a DTD is 14 in
        // libxml2 but 10 as NODE_DOCUMENT_TYPE. Kinds without a case become NODE_INVALID, still
        // with S_OK.
        switch (this->NodeIn(tree)->type) {
            case XML_ELEMENT_NODE:
                *type = NODE_ELEMENT;
                break;
            case XML_ATTRIBUTE_NODE:
                *type = NODE_ATTRIBUTE;
                break;
            case XML_TEXT_NODE:
                *type = NODE_TEXT;
                break;
            case XML_CDATA_SECTION_NODE:
                *type = NODE_CDATA_SECTION;
                break;
            case XML_ENTITY_REF_NODE:
                *type = NODE_ENTITY_REFERENCE;
                break;
            case XML_PI_NODE:
                *type = NODE_PROCESSING_INSTRUCTION;
                break;
            case XML_COMMENT_NODE:
                *type = NODE_COMMENT;
                break;
            case XML_DOCUMENT_NODE:
                *type = NODE_DOCUMENT;
                break;
            case XML_DTD_NODE:
                *type = NODE_DOCUMENT_TYPE;
                break;
            default:
                *type = NODE_INVALID;
                break;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_parentNode(IXMLDOMNode** parent) override {
        if (!parent) return E_INVALIDARG;
        *parent = nullptr;
        TreePtr tree = this->CurrentTree();
        xmlNodePtr node = this->NodeIn(tree);
        // libxml2 sets an attribute's parent to its element, but in the DOM an attribute has no
        // parent, so the type is tested first. The document and elements not yet attached have a
        // null parent.
        if (node->type == XML_ATTRIBUTE_NODE || !node->parent) return S_FALSE;
        return Wrap(tree, node->parent, parent);
    }

    HRESULT STDMETHODCALLTYPE get_childNodes(IXMLDOMNodeList** children) override {
        if (!children) return E_INVALIDARG;
        *children = nullptr;
        TreePtr tree = this->CurrentTree();
        return com::CreateInstance<NodeList>(nullptr, IID_IXMLDOMNodeList, reinterpret_cast<void**>(children),
                                             tree, ShownChildren(this->NodeIn(tree)));
    }

    HRESULT STDMETHODCALLTYPE get_attributes(IXMLDOMNamedNodeMap** attributes) override {
        if (!attributes) return E_INVALIDARG;
        *attributes = nullptr;
        TreePtr tree = this->CurrentTree();
        xmlNodePtr node = this->NodeIn(tree);
        if (node->type != XML_ELEMENT_NODE) return S_FALSE;
        return com::CreateInstance<AttributeMap>(nullptr, IID_IXMLDOMNamedNodeMap,
                                                 reinterpret_cast<void**>(attributes), tree, node);
    }

    // Moves a node within one tree, or copies it in from another. All checks on node types and on
    // the document element come before the first change, so a refused call leaves both trees as
    // they were.
    HRESULT STDMETHODCALLTYPE appendChild(IXMLDOMNode* newChild, IXMLDOMNode** outNewChild) override {
        if (outNewChild) *outNewChild = nullptr;
        if (!newChild) return E_INVALIDARG;
        NodeAccess* access = nullptr;
        // Only objects of this layer answer this id. Another implementation of IXMLDOMNode has no
        // libxml2 node to link and is refused.
        if (FAILED(newChild->QueryInterface(IID_NodeAccess, reinterpret_cast<void**>(&access)))) {
            return E_INVALIDARG;
        }
        TreePtr childTree = access->CurrentTree();
        xmlNodePtr child = access->NodeIn(childTree);
        // Gives back the reference from QueryInterface. The caller still holds newChild, and
        // childTree keeps the node's tree alive for the rest of the call.
        newChild->Release();

        TreePtr tree = this->CurrentTree();
        xmlNodePtr parent = this->NodeIn(tree);
        if (parent->type != XML_ELEMENT_NODE && parent->type != XML_DOCUMENT_NODE) return E_FAIL;
        switch (child->type) {
            case XML_ELEMENT_NODE:
                // Appending the present document element again is let through, as a move; a
                // different element fails while one exists. A root from another tree is a
                // different pointer, so it fails too.
                if (parent->type == XML_DOCUMENT_NODE && xmlDocGetRootElement(tree->Doc()) &&
                    xmlDocGetRootElement(tree->Doc()) != child) {
                    return E_FAIL;  // one document element
                }
                break;
            case XML_COMMENT_NODE:
            case XML_PI_NODE:
                break;
            case XML_TEXT_NODE:
            case XML_CDATA_SECTION_NODE:
            case XML_ENTITY_REF_NODE:
                if (parent->type == XML_DOCUMENT_NODE) return E_FAIL;
                break;
            default:
                return E_INVALIDARG;
        }

        // An element created before a load still belongs to the old tree, so appending it
        // afterwards also takes this branch. The copy is deep. The caller's newChild goes on
        // standing for the original, and only outNewChild leads to the copy.
        if (childTree != tree) {
            // A node of another document joins as a copy.
            child = xmlDocCopyNode(child, tree->Doc(), 1);
            if (!child) return E_OUTOFMEMORY;
        } else {
            // Walks from the new parent up to the top, starting with the parent itself. With r
            // holding a and a holding b, appending a to b compares b, then a, and stops; linking
            // it would have closed a ring.
            for (xmlNodePtr p = parent; p; p = p->parent) {
                if (p == child) return E_INVALIDARG;  // a node cannot go below itself
            }
            // Takes the node out of its old place without freeing it, so wrappers that point at it
            // stay good and LinkChild gets a node with no parent or siblings.
            xmlUnlinkNode(child);
        }
        LinkChild(parent, child);
        if (!outNewChild) return S_OK;
        return Wrap(tree, child, outNewChild);
    }

    HRESULT STDMETHODCALLTYPE get_text(BSTR* text) override {
        if (!text) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        std::string value;
        if (!NodeText(this->NodeIn(tree), &value)) return E_OUTOFMEMORY;
        // Empty text comes out as a NULL BSTR with S_OK, unlike get_nodeValue, which gives a BSTR
        // of length 0.
        return GiveUtf8(value, text);
    }

    HRESULT STDMETHODCALLTYPE put_text(BSTR text) override {
        TreePtr tree = this->CurrentTree();
        // A null BSTR is written as empty text. The change is made in the shared tree, so other
        // objects on the same tree see it.
        return SetNodeText(*tree, this->NodeIn(tree), Utf8(text)) ? S_OK : E_FAIL;
    }

    HRESULT STDMETHODCALLTYPE get_xml(BSTR* xml) override {
        if (!xml) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        std::string markup;
        if (!NodeMarkup(this->NodeIn(tree), &markup)) return E_OUTOFMEMORY;
        return GiveUtf8(markup, xml);
    }

    // This node is the starting point of the query. A query that cannot be run is E_FAIL, while
    // one that matches nothing still gives S_OK and an empty list.
    HRESULT STDMETHODCALLTYPE selectNodes(BSTR queryString, IXMLDOMNodeList** resultList) override {
        if (!resultList) return E_INVALIDARG;
        *resultList = nullptr;
        if (!queryString) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        std::vector<xmlNodePtr> nodes;
        if (!SelectNodes(tree->Doc(), this->NodeIn(tree), Utf8(queryString), &nodes)) return E_FAIL;
        return com::CreateInstance<NodeList>(nullptr, IID_IXMLDOMNodeList,
                                             reinterpret_cast<void**>(resultList), tree, std::move(nodes));
    }

    HRESULT STDMETHODCALLTYPE selectSingleNode(BSTR queryString, IXMLDOMNode** resultNode) override {
        if (!resultNode) return E_INVALIDARG;
        *resultNode = nullptr;
        if (!queryString) return E_INVALIDARG;
        TreePtr tree = this->CurrentTree();
        std::vector<xmlNodePtr> nodes;
        if (!SelectNodes(tree->Doc(), this->NodeIn(tree), Utf8(queryString), &nodes)) return E_FAIL;
        // The whole query has run by now and only its first node is used. No match is S_FALSE with
        // a null node, where selectNodes would return an empty list.
        if (nodes.empty()) return S_FALSE;
        return Wrap(tree, nodes.front(), resultNode);
    }
};

// A node that stays with the tree it was taken from.
template <class Interface>
class FixedNode : public NodeBase<Interface> {
public:
    FixedNode(TreePtr tree, xmlNodePtr node) : tree_(std::move(tree)), node_(node) {}

    TreePtr CurrentTree() override { return tree_; }
    // The argument can be ignored: tree_ is never replaced, so CurrentTree gives the one tree that
    // node_ belongs to.
    xmlNodePtr NodeIn(const TreePtr&) override { return node_; }

protected:
    TreePtr tree_;
    xmlNodePtr node_;
};

class PlainNode final : public FixedNode<IXMLDOMNode> {
public:
    using FixedNode::FixedNode;
};

class AttributeNode final : public FixedNode<IXMLDOMAttribute> {
public:
    using FixedNode::FixedNode;

    HRESULT STDMETHODCALLTYPE get_name(BSTR* name) override { return get_nodeName(name); }
    HRESULT STDMETHODCALLTYPE get_value(VARIANT* value) override { return get_nodeValue(value); }
};

class ElementNode final : public FixedNode<IXMLDOMElement> {
public:
    using FixedNode::FixedNode;

    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* tagName) override { return get_nodeName(tagName); }

    HRESULT STDMETHODCALLTYPE getAttribute(BSTR name, VARIANT* value) override {
        if (!value) return E_INVALIDARG;
        if (!name) return E_INVALIDARG;
        xmlAttrPtr a = FindAttribute(node_, Utf8(name));
        // A missing attribute is VT_NULL with S_FALSE; one that is present but empty is a VT_BSTR
        // of length 0. Callers tell the two apart by vt, which is why Give with its NULL for empty
        // text is not used.
        if (!a) {
            value->vt = VT_NULL;
            return S_FALSE;
        }
        std::string text;
        if (!NodeText(reinterpret_cast<xmlNodePtr>(a), &text)) return E_OUTOFMEMORY;
        std::wstring wide = FromUtf8(text);
        BSTR b = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!b) return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        value->bstrVal = b;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE setAttribute(BSTR name, VARIANT value) override {
        std::string qualified = Utf8(name);
        std::string text;
        // A null name becomes the empty string and fails ValidName. Values may be strings,
        // integers or booleans, so a VT_BOOL is stored as "true" or "false"; other types, such as
        // VT_R8, are refused.
        if (!ValidName(qualified) || !VariantText(value, &text)) return E_INVALIDARG;
        return SetAttribute(*tree_, node_, qualified, text) ? S_OK : E_OUTOFMEMORY;
    }
};

// Makes a new object on each call, so two wrappers of one node are different COM objects and
// comparing their pointers does not compare nodes. The document node, reached as the parent of the
// root, becomes a PlainNode bound to this tree, not the Document object, and does not follow a
// later load.
HRESULT Wrap(const TreePtr& tree, xmlNodePtr node, IXMLDOMNode** out) {
    *out = nullptr;
    void** target = reinterpret_cast<void**>(out);
    switch (node->type) {
        case XML_ELEMENT_NODE:
            return com::CreateInstance<ElementNode>(nullptr, IID_IXMLDOMNode, target, tree, node);
        case XML_ATTRIBUTE_NODE:
            return com::CreateInstance<AttributeNode>(nullptr, IID_IXMLDOMNode, target, tree, node);
        default:
            return com::CreateInstance<PlainNode>(nullptr, IID_IXMLDOMNode, target, tree, node);
    }
}

// ---- The document -----------------------------------------------------------------------------

bool WriteWholeFile(const wchar_t* path, const std::string& bytes) {
    HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    size_t at = 0;
    bool ok = true;
    // WriteFile may take less than asked: if 6 of 10 bytes go out, the next turn starts at offset
    // 6 and asks for 4. A success that wrote nothing counts as failure, or the loop would not end.
    while (ok && at < bytes.size()) {
        DWORD done = 0;
        ok = WriteFile(file, bytes.data() + at, static_cast<DWORD>(bytes.size() - at), &done, nullptr) &&
             done > 0;
        at += done;
    }
    // CloseHandle stands first so that it runs even after a failed write, and its own failure
    // counts as well.
    ok = CloseHandle(file) && ok;
    return ok;
}

// Returns a pointer borrowed from the VARIANT, valid only as long as the caller's argument and not
// to be freed. It is null for anything but a string and may also be a null BSTR, so callers test
// for null and for empty. Numbers are not turned into text as VariantText does.
const wchar_t* PathOf(const VARIANT& v) {
    const VARIANT* value = &v;
    if (value->vt == (VT_BYREF | VT_VARIANT) && value->pvarVal) value = value->pvarVal;
    if (value->vt == VT_BSTR) return value->bstrVal;
    if (value->vt == (VT_BSTR | VT_BYREF) && value->pbstrVal) return *value->pbstrVal;
    return nullptr;
}

class Document final : public NodeBase<IXMLDOMDocument> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
        if (!object) return E_POINTER;
        *object = nullptr;
        TreePtr tree = NewTree();
        if (!tree) return E_OUTOFMEMORY;
        return com::CreateInstance<Document>(outer, riid, object, std::move(tree));
    }

    // The tree must not be null, because CurrentTree's result is used without a test. Create and
    // NewDocumentFromBytes check it before they get here, and Replace refuses a null tree.
    explicit Document(TreePtr tree) : tree_(std::move(tree)) {}

    TreePtr CurrentTree() override {
        // The lock covers copying the pointer while Replace may be swapping it. The copy then
        // keeps that tree alive for the caller without the lock being held.
        std::lock_guard<std::mutex> hold(lock_);
        return tree_;
    }
    xmlNodePtr NodeIn(const TreePtr& tree) override { return tree->DocNode(); }

    HRESULT STDMETHODCALLTYPE get_documentElement(IXMLDOMElement** element) override {
        if (!element) return E_INVALIDARG;
        *element = nullptr;
        TreePtr tree = CurrentTree();
        xmlNodePtr root = xmlDocGetRootElement(tree->Doc());
        if (!root) return S_FALSE;
        // Built directly instead of through Wrap, because the caller wants IXMLDOMElement and the
        // root is known to be an element.
        return com::CreateInstance<ElementNode>(nullptr, IID_IXMLDOMElement,
                                                reinterpret_cast<void**>(element), tree, root);
    }

    HRESULT STDMETHODCALLTYPE createElement(BSTR tagName, IXMLDOMElement** element) override {
        if (!element) return E_INVALIDARG;
        *element = nullptr;
        IXMLDOMNode* node = nullptr;
        HRESULT hr = NewElement(Utf8(tagName), std::string(), &node);
        if (FAILED(hr)) return hr;
        hr = node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(element));
        // Drops the reference from NewElement. On success the one from QueryInterface is the
        // caller's; on failure this release frees the object.
        node->Release();
        return hr;
    }

    HRESULT STDMETHODCALLTYPE createNode(VARIANT type, BSTR name, BSTR namespaceURI,
                                         IXMLDOMNode** node) override {
        if (!node) return E_INVALIDARG;
        *node = nullptr;
        std::string kind;
        // Accepts the type as a number or as a name: a VT_I4 of 1 becomes "1", and a string may be
        // "1" or "element", in lower case only. Other kinds of node give E_NOTIMPL.
        if (!VariantText(type, &kind)) return E_INVALIDARG;
        if (kind != "1" && kind != "element") return E_NOTIMPL;
        return NewElement(Utf8(name), Utf8(namespaceURI), node);
    }

    // Loads always complete before load returns; the flag is kept for those who read it.
    HRESULT STDMETHODCALLTYPE get_async(VARIANT_BOOL* isAsync) override { return async_.Get(isAsync); }
    HRESULT STDMETHODCALLTYPE put_async(VARIANT_BOOL isAsync) override { return async_.Put(isAsync); }
    // Kept only: validation would need the DTDs that are never loaded.
    HRESULT STDMETHODCALLTYPE get_validateOnParse(VARIANT_BOOL* isValidating) override {
        return validate_.Get(isValidating);
    }
    HRESULT STDMETHODCALLTYPE put_validateOnParse(VARIANT_BOOL isValidating) override {
        return validate_.Put(isValidating);
    }
    // Kept only: input from outside never makes the parser read other files or the network.
    HRESULT STDMETHODCALLTYPE get_resolveExternals(VARIANT_BOOL* isResolving) override {
        return resolve_.Get(isResolving);
    }
    HRESULT STDMETHODCALLTYPE put_resolveExternals(VARIANT_BOOL isResolving) override {
        return resolve_.Put(isResolving);
    }

    HRESULT STDMETHODCALLTYPE load(VARIANT xmlSource, VARIANT_BOOL* isSuccessful) override {
        if (isSuccessful) *isSuccessful = VARIANT_FALSE;
        const wchar_t* path = PathOf(xmlSource);
        if (!path || !*path) return E_INVALIDARG;
        std::string bytes;
        // An unreadable file and, in Replace, content that does not parse both return S_FALSE and
        // leave the old tree in place. S_FALSE passes SUCCEEDED, so isSuccessful, set to false at
        // the start, is the clearer answer.
        if (!ReadWholeFile(path, &bytes)) return S_FALSE;
        return Replace(ParseTree(bytes, false), isSuccessful);
    }

    HRESULT STDMETHODCALLTYPE loadXML(BSTR bstrXML, VARIANT_BOOL* isSuccessful) override {
        if (isSuccessful) *isSuccessful = VARIANT_FALSE;
        // The text is UTF-8 by this point, whatever encoding its XML declaration names; load
        // passes raw file bytes, with false.
        return Replace(ParseTree(Utf8(bstrXML), true), isSuccessful);
    }

    HRESULT STDMETHODCALLTYPE save(VARIANT destination) override {
        const wchar_t* path = PathOf(destination);
        if (!path || !*path) return E_INVALIDARG;
        TreePtr tree = CurrentTree();
        std::string bytes;
        // The bytes are complete before the file is opened, so a failure here leaves an existing
        // file untouched.
        if (!DocumentBytes(tree->Doc(), &bytes)) return E_OUTOFMEMORY;
        return WriteWholeFile(path, bytes) ? S_OK : E_FAIL;
    }

private:
    HRESULT Replace(TreePtr parsed, VARIANT_BOOL* isSuccessful) {
        if (!parsed) return S_FALSE;  // the content stays as it was
        {
            std::lock_guard<std::mutex> hold(lock_);
            // The swap leaves the old tree in parsed, which lives past this block, so dropping it,
            // and freeing it if nothing else holds it, happens after the lock is released.
            tree_.swap(parsed);
        }
        if (isSuccessful) *isSuccessful = VARIANT_TRUE;
        return S_OK;
    }

    // Makes an element that belongs to the current tree but has no parent until appendChild links
    // it.
    HRESULT NewElement(const std::string& name, const std::string& uri, IXMLDOMNode** out) {
        if (!ValidName(name) || uri.find('\0') != std::string::npos) return E_FAIL;
        TreePtr tree = CurrentTree();
        auto* qname = reinterpret_cast<const xmlChar*>(name.c_str());
        int prefixLength = 0;
        // Returns the part after the colon, or null if there is no prefix. For "a:b" prefixLength
        // is 1, local is "b" and prefix becomes "a"; for "b" local is null and the whole name is
        // used.
        const xmlChar* local = xmlSplitQName3(qname, &prefixLength);
        std::string prefix = local ? name.substr(0, static_cast<size_t>(prefixLength)) : std::string();
        xmlNodePtr element = xmlNewDocNode(tree->Doc(), nullptr, local ? local : qname, nullptr);
        if (!element) return E_OUTOFMEMORY;
        // Freeing a libxml2 document reaches only linked nodes, so the tree has to be told of this
        // loose one. It is done before the namespace steps, whose error return does not free the
        // element.
        tree->Keep(element);
        // With a URI, "a:b" gets a declaration xmlns:a on the element itself, and "b" gets a
        // default one. Without a URI, "a:b" was created as "b" and is renamed to the full "a:b"
        // below.
        if (!uri.empty()) {
            xmlNsPtr ns =
                xmlNewNs(element, reinterpret_cast<const xmlChar*>(uri.c_str()),
                         prefix.empty() ? nullptr : reinterpret_cast<const xmlChar*>(prefix.c_str()));
            if (!ns) return E_OUTOFMEMORY;
            xmlSetNs(element, ns);
        } else if (local) {
            // A prefix without a namespace stays part of the name.
            xmlNodeSetName(element, qname);
        }
        return Wrap(tree, element, out);
    }

    std::mutex lock_;
    TreePtr tree_;
    BoolProperty async_{true};
    BoolProperty validate_{true};
    BoolProperty resolve_{false};
};

// Constructed during static initialisation, it ties the class id and the ProgID to
// Document::Create.
const com::ClassRegistration kDomDocumentClass(CLSID_DOMDocument, DOMDOCUMENT_PROGID, &Document::Create);

}  // namespace

// Bytes that do not parse still give a document, an empty one, so success does not prove the
// content was good. A caller who needs to know can ask for the document element, which is S_FALSE
// on an empty document.
HRESULT NewDocumentFromBytes(std::string_view bytes, IXMLDOMDocument** document) {
    if (!document) return E_POINTER;
    *document = nullptr;
    TreePtr tree = ParseTree(bytes, false);
    if (!tree) tree = NewTree();
    if (!tree) return E_OUTOFMEMORY;
    return com::CreateInstance<Document>(nullptr, IID_IXMLDOMDocument, reinterpret_cast<void**>(document),
                                         std::move(tree));
}

}  // namespace hs::msxml
