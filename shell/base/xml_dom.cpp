/*
 * Wraps MSXML's COM calls so that callers handle wide strings, CStr values and HRESULTs. A caller
 * creates a document, loads or builds its content, then selects nodes from it and reads their text
 * or attributes. Each helper checks its arguments, makes temporary BSTRs, calls the DOM and writes
 * its out parameter only once the result is known to be good. Interface pointers handed back carry
 * a reference that the caller must release. No state is kept between calls.
 */
#include "base/xml_dom.h"

#include "base/com_variant.h"

namespace {

// A BSTR copy of a text for one call; a null text gives a null BSTR.
class CBstr {
public:
    // A null text and a failed allocation both leave text_ null; failed_ tells them apart, so
    // callers can report E_OUTOFMEMORY for the second only.
    explicit CBstr(const wchar_t* text)
        : text_(text ? SysAllocString(text) : nullptr), failed_(text && !text_) {}
    // A copied holder would free the same BSTR twice.
    CBstr(const CBstr&) = delete;
    CBstr& operator=(const CBstr&) = delete;
    ~CBstr() { SysFreeString(text_); }

    operator BSTR() const { return text_; }
    // The copy of a non-null text could not be made.
    bool Failed() const { return failed_; }

private:
    BSTR text_;
    bool failed_;
};

// A BSTR the DOM handed out, freed with the holder.
class CBstrResult {
public:
    CBstrResult() = default;
    CBstrResult(const CBstrResult&) = delete;
    CBstrResult& operator=(const CBstrResult&) = delete;
    ~CBstrResult() { SysFreeString(text_); }

    // Hands out the raw slot without freeing what it holds, so one holder serves one DOM call.
    BSTR* Out() { return &text_; }
    BSTR Get() const { return text_; }

private:
    BSTR text_ = nullptr;
};

// Accepts null and clears the caller's pointer, so cleanup can run over pointers that were never
// filled.
template <class T>
void SafeRelease(T*& p) {
    if (p) p->Release();
    p = nullptr;
}

}  // namespace

// The new document stays in a local until its three settings are accepted, so a half-configured
// one never reaches the caller.
HRESULT CreateXmlDocument(BOOL async, IXMLDOMDocument** document) {
    if (!document) return E_INVALIDARG;
    IXMLDOMDocument* created = nullptr;
    HRESULT hr = CoCreateInstance(CLSID_DOMDocument, nullptr, CLSCTX_INPROC_SERVER, IID_IXMLDOMDocument,
                                  reinterpret_cast<void**>(&created));
    if (FAILED(hr)) return hr;
    if (!created) return E_FAIL;
    hr = created->put_async(async ? VARIANT_TRUE : VARIANT_FALSE);
    if (SUCCEEDED(hr)) hr = created->put_validateOnParse(VARIANT_FALSE);
    // Keeps the parser from fetching external definitions and entities that a document refers to.
    if (SUCCEEDED(hr)) hr = created->put_resolveExternals(VARIANT_FALSE);
    if (FAILED(hr)) {
        created->Release();
        return hr;
    }
    *document = created;
    return S_OK;
}

HRESULT XmlSelectSingleNode(IXMLDOMNode* node, const wchar_t* xpath, IXMLDOMNode** result) {
    if (!node || !xpath || !result) return E_INVALIDARG;
    CBstr query(xpath);
    if (query.Failed()) return E_OUTOFMEMORY;
    IXMLDOMNode* found = nullptr;
    HRESULT hr = node->selectSingleNode(query, &found);
    // The DOM reports no match as S_FALSE, which SUCCEEDED would accept, hence the exact
    // comparison with S_OK.
    if (hr != S_OK || !found) {
        SafeRelease(found);
        return E_FAIL;
    }
    *result = found;
    return S_OK;
}

// The DOM's text property joins the text of the node and its descendants, so selecting a parent
// element gives the text of its children too.
HRESULT XmlGetSingleNodeText(IXMLDOMNode* node, const wchar_t* xpath, CStr& text) {
    IXMLDOMNode* found = nullptr;
    HRESULT hr = XmlSelectSingleNode(node, xpath, &found);
    if (FAILED(hr)) return hr;
    CBstrResult value;
    hr = found->get_text(value.Out());
    // The returned BSTR is a separate allocation, so the node can go before the text is examined.
    found->Release();
    // A node without text counts as missing.
    if (FAILED(hr) || !value.Get() || !*value.Get()) return E_FAIL;
    return text.Assign(value.Get()) ? S_OK : E_FAIL;
}

HRESULT XmlGetSingleNodeAttribute(IXMLDOMNode* node, const wchar_t* xpath, const wchar_t* attribute,
                                  CStr& value) {
    // Checked here so that a null attribute is reported even when the path matches nothing; the
    // node and path are checked by XmlSelectSingleNode.
    if (!attribute) return E_INVALIDARG;
    IXMLDOMNode* found = nullptr;
    HRESULT hr = XmlSelectSingleNode(node, xpath, &found);
    if (FAILED(hr)) return hr;
    hr = XmlGetAttribute(found, attribute, value);
    found->Release();
    return hr;
}

HRESULT XmlGetAttribute(IXMLDOMNode* node, const wchar_t* attribute, CStr& value) {
    if (!node || !attribute) return E_INVALIDARG;
    CBstr name(attribute);
    if (name.Failed()) return E_OUTOFMEMORY;
    IXMLDOMNamedNodeMap* map = nullptr;
    IXMLDOMNode* item = nullptr;
    CComVariant content;
    HRESULT result = E_FAIL;
    // Each step runs only if the one before it produced something. Nodes that cannot have
    // attributes and names that are absent both give S_FALSE, so those calls are compared with
    // S_OK. Wherever the chain stops, the cleanup below releases what was obtained.
    if (node->get_attributes(&map) == S_OK && map && map->getNamedItem(name, &item) == S_OK && item &&
        SUCCEEDED(item->get_nodeValue(&content)) && content.vt == VT_BSTR) {
        // An empty value is an empty string, not a missing one.
        if (value.Assign(content.bstrVal ? content.bstrVal : L"")) result = S_OK;
    }
    content.Clear();
    SafeRelease(item);
    SafeRelease(map);
    return result;
}

// A query that matches nothing still gives a list, an empty one, and S_OK. Callers have to look at
// the list's length or its first item, unlike with XmlSelectSingleNode.
HRESULT XmlSelectNodes(IXMLDOMNode* node, const wchar_t* xpath, IXMLDOMNodeList** result) {
    if (!node || !xpath || !result) return E_INVALIDARG;
    CBstr query(xpath);
    if (query.Failed()) return E_OUTOFMEMORY;
    IXMLDOMNodeList* found = nullptr;
    HRESULT hr = node->selectNodes(query, &found);
    if (hr != S_OK || !found) {
        SafeRelease(found);
        return E_FAIL;
    }
    *result = found;
    return S_OK;
}

HRESULT XmlGetChildNodes(IXMLDOMNode* node, IXMLDOMNodeList** result) {
    if (!node || !result) return E_INVALIDARG;
    IXMLDOMNodeList* children = nullptr;
    HRESULT hr = node->get_childNodes(&children);
    if (FAILED(hr)) return hr;
    if (!children) return E_FAIL;
    *result = children;
    return hr;
}

HRESULT XmlGetNodeName(IXMLDOMNode* node, CStr& name) {
    if (!node) return E_INVALIDARG;
    CBstrResult text;
    HRESULT hr = node->get_nodeName(text.Out());
    if (FAILED(hr)) return hr;
    if (!text.Get()) return E_FAIL;
    return name.Assign(text.Get()) ? S_OK : E_FAIL;
}

// Setting the text replaces the node's existing children, so on an element with child elements
// those are lost. A null text is passed on as a null BSTR, which by convention means an empty
// string.
HRESULT XmlSetNodeText(IXMLDOMNode* node, const wchar_t* text) {
    if (!node) return E_INVALIDARG;
    CBstr value(text);
    if (value.Failed()) return E_OUTOFMEMORY;
    return node->put_text(value);
}

// The element belongs to this document but has no parent; the caller appends it where it should go
// and then releases its own reference.
HRESULT XmlCreateElement(IXMLDOMDocument* document, const wchar_t* name, IXMLDOMNode** result) {
    if (!document || !name || !result) return E_INVALIDARG;
    CBstr tag(name);
    CBstr noNamespace(L"");
    if (tag.Failed() || noNamespace.Failed()) return E_OUTOFMEMORY;
    VARIANT type;
    VariantInit(&type);
    // createNode takes the node type as a variant, here an integer holding the NODE_ELEMENT
    // constant.
    type.vt = VT_I4;
    type.lVal = NODE_ELEMENT;
    IXMLDOMNode* created = nullptr;
    HRESULT hr = document->createNode(type, tag, noNamespace, &created);
    if (FAILED(hr)) {
        SafeRelease(created);
        return hr;
    }
    if (!created) return E_FAIL;
    *result = created;
    return S_OK;
}

HRESULT XmlSetAttribute(IXMLDOMNode* node, const wchar_t* name, const wchar_t* value) {
    if (!node || !name) return E_INVALIDARG;
    CBstr attribute(name);
    if (attribute.Failed()) return E_OUTOFMEMORY;
    // setAttribute exists on the element interface only, so the node is queried for it first; that
    // query adds a reference, released below. An attribute that already exists gets the new value.
    IXMLDOMElement* element = nullptr;
    if (FAILED(node->QueryInterface(IID_IXMLDOMElement, reinterpret_cast<void**>(&element))) || !element) {
        return E_FAIL;
    }
    CComVariant text(value);
    HRESULT hr = element->setAttribute(attribute, text);
    text.Clear();
    element->Release();
    return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT XmlLoadFile(IXMLDOMDocument* document, const wchar_t* path) {
    if (!document || !path) return E_INVALIDARG;
    CComVariant source(path);
    // A variant that is not a BSTR here means the path could not be copied.
    if (source.vt != VT_BSTR) return E_OUTOFMEMORY;
    VARIANT_BOOL loaded = VARIANT_FALSE;
    // The outcome describes a finished parse only if the document was created with async FALSE;
    // otherwise load can return while parsing is still going on.
    HRESULT hr = document->load(source, &loaded);
    source.Clear();
    // S_FALSE is a success code, but the file did not load.
    return (SUCCEEDED(hr) && loaded == VARIANT_TRUE) ? S_OK : E_FAIL;
}
