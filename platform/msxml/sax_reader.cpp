// The SAX reader "Msxml2.SAXXMLReader" over libxml2's SAX2 callbacks: elements, their attributes
// and character data go to the content handler as they are parsed; a failure the handler answers
// stops the parser and becomes parse's answer.
#include <libxml/parser.h>
#include <libxml/entities.h>
#include <libxml/parserInternals.h>

#include <climits>
#include <string>
#include <vector>

#include "dom_tree.h"
#include "handset/host/com.h"
#include "handset/host/text.h"
#include "windows.h"

HS_COM_INTERFACE(ISAXXMLReader, IID_ISAXXMLReader, IUnknown);

namespace hs::msxml {

namespace {

// Entity references are replaced, so attribute values come decoded; only the predefined entities
// exist (declarations are ignored), so nothing outside the document is ever read.
constexpr int kSaxOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT;

// libxml2 hands over UTF-8 whatever the input encoding was, and some strings, such as attribute
// values, come without a terminator, hence the explicit length.
std::wstring Wide(const xmlChar* text, size_t length) {
    return FromUtf8(std::string_view(reinterpret_cast<const char*>(text), length));
}

std::wstring Wide(const xmlChar* text) {
    if (!text) return {};
    return Wide(text, std::char_traits<char>::length(reinterpret_cast<const char*>(text)));
}

// Counts wide units, not UTF-8 bytes: é takes two bytes from libxml2 but is reported with length
// 1.
int Length(const std::wstring& text) {
    return static_cast<int>(text.size());
}

// One element's attributes, alive for the one startElement call they are given to.
class Attributes final : public ISAXAttributes {
public:
    struct Entry {
        std::wstring uri, local, qname, value;
    };
    std::vector<Entry> entries;

    // Gives the pointer without counting, since references do not keep this object alive: it sits
    // on OnStartElement's stack, and a handler that stored it would be left with a dangling
    // pointer.
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (!object) return E_POINTER;
        *object = nullptr;
        if (!IsEqualIID(riid, IID_IUnknown) && !IsEqualIID(riid, IID_ISAXAttributes)) return E_NOINTERFACE;
        *object = static_cast<ISAXAttributes*>(this);
        return S_OK;
    }
    // Owned by the parse, not by references.
    ULONG STDMETHODCALLTYPE AddRef() override { return 1; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE getLength(int* length) override {
        if (!length) return E_POINTER;
        *length = static_cast<int>(entries.size());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getURI(int index, const wchar_t** uri, int* length) override {
        return Out(index, &Entry::uri, uri, length);
    }
    HRESULT STDMETHODCALLTYPE getLocalName(int index, const wchar_t** name, int* length) override {
        return Out(index, &Entry::local, name, length);
    }
    HRESULT STDMETHODCALLTYPE getQName(int index, const wchar_t** name, int* length) override {
        return Out(index, &Entry::qname, name, length);
    }
    // Fills the three pairs in turn and stops at the first failure. Each of the six pointers is
    // required; a null in a later pair gives E_POINTER after the earlier pairs are already
    // written.
    HRESULT STDMETHODCALLTYPE getName(int index, const wchar_t** uri, int* uriLength, const wchar_t** local,
                                      int* localLength, const wchar_t** qname, int* qnameLength) override {
        HRESULT hr = Out(index, &Entry::uri, uri, uriLength);
        if (SUCCEEDED(hr)) hr = Out(index, &Entry::local, local, localLength);
        if (SUCCEEDED(hr)) hr = Out(index, &Entry::qname, qname, qnameLength);
        return hr;
    }
    HRESULT STDMETHODCALLTYPE getIndexFromName(const wchar_t* uri, int uriLength, const wchar_t* local,
                                               int localLength, int* index) override {
        if (!index) return E_POINTER;
        *index = Find(uri, uriLength, local, localLength);
        return *index < 0 ? E_INVALIDARG : S_OK;
    }
    HRESULT STDMETHODCALLTYPE getIndexFromQName(const wchar_t* qname, int length, int* index) override {
        if (!index) return E_POINTER;
        *index = FindQName(qname, length);
        return *index < 0 ? E_INVALIDARG : S_OK;
    }
    HRESULT STDMETHODCALLTYPE getType(int index, const wchar_t** type, int* length) override {
        if (index < 0 || index >= static_cast<int>(entries.size())) return E_INVALIDARG;
        return CData(type, length);
    }
    HRESULT STDMETHODCALLTYPE getTypeFromName(const wchar_t* uri, int uriLength, const wchar_t* local,
                                              int localLength, const wchar_t** type, int* length) override {
        // The name is checked before the pointers, so an unknown attribute with a null type
        // answers E_INVALIDARG; the value getters go through Out and answer E_POINTER first.
        if (Find(uri, uriLength, local, localLength) < 0) return E_INVALIDARG;
        return CData(type, length);
    }
    HRESULT STDMETHODCALLTYPE getTypeFromQName(const wchar_t* qname, int qnameLength, const wchar_t** type,
                                               int* length) override {
        if (FindQName(qname, qnameLength) < 0) return E_INVALIDARG;
        return CData(type, length);
    }
    HRESULT STDMETHODCALLTYPE getValue(int index, const wchar_t** value, int* length) override {
        return Out(index, &Entry::value, value, length);
    }
    HRESULT STDMETHODCALLTYPE getValueFromName(const wchar_t* uri, int uriLength, const wchar_t* local,
                                               int localLength, const wchar_t** value, int* length) override {
        // A miss is -1, which Out rejects as out of range, so the search result needs no check
        // here.
        return Out(Find(uri, uriLength, local, localLength), &Entry::value, value, length);
    }
    HRESULT STDMETHODCALLTYPE getValueFromQName(const wchar_t* qname, int qnameLength, const wchar_t** value,
                                                int* length) override {
        return Out(FindQName(qname, qnameLength), &Entry::value, value, length);
    }

private:
    // Compares by the caller's length, so the text needs no terminator: id=5 with length 2 equals
    // id, with length 3 it does not. Sizes are compared first, which keeps the read within the
    // caller's length. A null text equals nothing, not even an empty string.
    static bool Same(const std::wstring& have, const wchar_t* text, int length) {
        if (!text || length < 0) return false;
        return have.size() == static_cast<size_t>(length) &&
               have.compare(0, have.size(), text, have.size()) == 0;
    }
    int FindQName(const wchar_t* qname, int length) const {
        for (size_t i = 0; i < entries.size(); ++i) {
            if (Same(entries[i].qname, qname, length)) return static_cast<int>(i);
        }
        return -1;
    }
    // A null uri asks for an attribute without a namespace; a non-null uri of length 0 matches the
    // same entries through Same.
    int Find(const wchar_t* uri, int uriLength, const wchar_t* local, int localLength) const {
        for (size_t i = 0; i < entries.size(); ++i) {
            bool uriMatches = uri ? Same(entries[i].uri, uri, uriLength) : entries[i].uri.empty();
            if (uriMatches && Same(entries[i].local, local, localLength)) return static_cast<int>(i);
        }
        return -1;
    }
    // The pointer handed out lies inside entries and is borrowed: the caller must not free it, and
    // it ends with the Attributes object. Negative indexes are tested before the cast to size_t,
    // where -1 would become a huge value.
    HRESULT Out(int index, std::wstring Entry::*field, const wchar_t** text, int* length) const {
        if (!text || !length) return E_POINTER;
        if (index < 0 || index >= static_cast<int>(entries.size())) return E_INVALIDARG;
        const std::wstring& value = entries[static_cast<size_t>(index)].*field;
        *text = value.c_str();
        *length = Length(value);
        return S_OK;
    }
    static HRESULT CData(const wchar_t** type, int* length) {
        if (!type || !length) return E_POINTER;
        *type = L"CDATA";
        *length = 5;
        return S_OK;
    }
};

// What the libxml2 callbacks share during one parse.
struct ParseState {
    ISAXContentHandler* handler = nullptr;
    xmlParserCtxtPtr ctxt = nullptr;
    HRESULT failure = S_OK;
    // Open elements' names, for endElement.
    std::vector<std::wstring> uris, locals, qnames;

    // Keeps the first failure, so a later one cannot replace the answer parse will give. The
    // callbacks that follow startDocument test Stopped, so one that still arrives after the stop
    // does not reach the handler.
    void Fail(HRESULT hr) {
        if (SUCCEEDED(failure)) failure = hr;
        xmlStopParser(ctxt);
    }
    bool Stopped() const { return FAILED(failure); }
};

std::wstring QName(const xmlChar* prefix, const xmlChar* local) {
    std::wstring name = Wide(local);
    if (prefix) name = Wide(prefix) + L":" + name;
    return name;
}

// Comes before the other callbacks, so no failure can have been recorded yet and Stopped is not
// asked.
void OnStartDocument(void* context) {
    auto* state = static_cast<ParseState*>(context);
    HRESULT hr = state->handler->startDocument();
    if (FAILED(hr)) state->Fail(hr);
}

void OnEndDocument(void* context) {
    auto* state = static_cast<ParseState*>(context);
    if (state->Stopped()) return;
    HRESULT hr = state->handler->endDocument();
    if (FAILED(hr)) state->Fail(hr);
}

// The converted attributes live only until this returns, while the element's names go onto three
// stacks that OnEndElement pops. Namespace declarations come in the unnamed parameters, apart from
// the attributes, so xmlns declarations are not among the entries.
void OnStartElement(void* context, const xmlChar* localname, const xmlChar* prefix, const xmlChar* uri, int,
                    const xmlChar**, int attributeCount, int, const xmlChar** attributes) {
    auto* state = static_cast<ParseState*>(context);
    if (state->Stopped()) return;
    Attributes list;
    list.entries.reserve(static_cast<size_t>(attributeCount));
    // Five pointers per attribute: local name, prefix, URI, value start, value end.
    for (int i = 0; i < attributeCount; ++i) {
        // For p:x="12", a[0] is x, a[1] is p, a[2] is the URI and a[3] to a[4] spans two bytes,
        // which gives an entry with local x, qname p:x and value 12.
        const xmlChar** a = attributes + 5 * i;
        list.entries.push_back(
            {Wide(a[2]), Wide(a[0]), QName(a[1], a[0]), Wide(a[3], static_cast<size_t>(a[4] - a[3]))});
    }
    state->uris.push_back(Wide(uri));
    state->locals.push_back(Wide(localname));
    state->qnames.push_back(QName(prefix, localname));
    const std::wstring& u = state->uris.back();
    const std::wstring& l = state->locals.back();
    const std::wstring& q = state->qnames.back();
    HRESULT hr =
        state->handler->startElement(u.c_str(), Length(u), l.c_str(), Length(l), q.c_str(), Length(q), &list);
    if (FAILED(hr)) state->Fail(hr);
}

// Answers from the stacks instead of the names libxml2 passes, which saves converting them again.
// The three stacks grow and shrink together, so one emptiness test covers them.
void OnEndElement(void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
    auto* state = static_cast<ParseState*>(context);
    if (state->Stopped() || state->qnames.empty()) return;
    std::wstring u = std::move(state->uris.back());
    std::wstring l = std::move(state->locals.back());
    std::wstring q = std::move(state->qnames.back());
    state->uris.pop_back();
    state->locals.pop_back();
    state->qnames.pop_back();
    HRESULT hr = state->handler->endElement(u.c_str(), Length(u), l.c_str(), Length(l), q.c_str(), Length(q));
    if (FAILED(hr)) state->Fail(hr);
}

// Serves text, CDATA sections and ignorable whitespace alike. One run of text can arrive in
// several calls, for example around a character reference, so a handler has to join the pieces.
void OnCharacters(void* context, const xmlChar* text, int length) {
    auto* state = static_cast<ParseState*>(context);
    if (state->Stopped() || length <= 0) return;
    std::wstring chars = Wide(text, static_cast<size_t>(length));
    HRESULT hr = state->handler->characters(chars.c_str(), Length(chars));
    if (FAILED(hr)) state->Fail(hr);
}

// data is null for an instruction without content; Wide turns that into an empty string of length
// 0.
void OnProcessingInstruction(void* context, const xmlChar* target, const xmlChar* data) {
    auto* state = static_cast<ParseState*>(context);
    if (state->Stopped()) return;
    std::wstring t = Wide(target);
    std::wstring d = Wide(data);
    HRESULT hr = state->handler->processingInstruction(t.c_str(), Length(t), d.c_str(), Length(d));
    if (FAILED(hr)) state->Fail(hr);
}

xmlEntityPtr PredefinedEntity(void*, const xmlChar* name) {
    return xmlGetPredefinedEntity(name);
}

// No external entity or subset is ever read.
xmlParserInputPtr RefuseEntity(void*, const xmlChar*, const xmlChar*) {
    return nullptr;
}

void Quiet(void*, xmlErrorPtr) {}

// Runs one whole parse before returning, calling handler from inside xmlParseChunk. A null handler
// gives E_FAIL before any parsing, and a null encoding leaves the parser to work it out from the
// bytes.
HRESULT ParseBytes(ISAXContentHandler* handler, std::string_view bytes, const char* encoding) {
    if (!handler) return E_FAIL;
    if (bytes.size() > INT_MAX) return E_OUTOFMEMORY;
    StartLibrary();
    xmlSAXHandler sax = {};
    xmlSAXVersion(&sax, 2);
    sax.startDocument = OnStartDocument;
    sax.endDocument = OnEndDocument;
    // The Ns callbacks are used only while the structure is marked as SAX2, which xmlSAXVersion
    // has done. That call also fills in members, so these assignments must come after it or be
    // overwritten.
    sax.startElementNs = OnStartElement;
    sax.endElementNs = OnEndElement;
    sax.characters = OnCharacters;
    sax.cdataBlock = OnCharacters;
    sax.ignorableWhitespace = OnCharacters;
    sax.processingInstruction = OnProcessingInstruction;
    sax.comment = nullptr;
    sax.resolveEntity = RefuseEntity;
    sax.externalSubset = nullptr;
    sax.internalSubset = nullptr;
    sax.getEntity = PredefinedEntity;
    sax.getParameterEntity = nullptr;
    sax.entityDecl = nullptr;
    sax.unparsedEntityDecl = nullptr;
    sax.reference = nullptr;
    sax.serror = Quiet;
    sax.error = nullptr;
    sax.warning = nullptr;

    ParseState state;
    state.handler = handler;
    // The state, not the context, is the callbacks' user data: libxml2 then never falls back to its
    // own entity table, where even a SAX parse records declarations.
    xmlParserCtxtPtr ctxt = xmlCreatePushParserCtxt(&sax, &state, nullptr, 0, nullptr);
    if (!ctxt) return E_OUTOFMEMORY;
    // Creation was given no bytes, so no callback has run yet and Fail cannot meet a null ctxt.
    state.ctxt = ctxt;
    xmlCtxtUseOptions(ctxt, kSaxOptions);
    if (encoding) xmlSwitchEncoding(ctxt, xmlParseCharEncoding(encoding));
    // The final 1 marks the end of input; without it a document cut short would merely look
    // unfinished and not be reported as malformed.
    xmlParseChunk(ctxt, bytes.data(), static_cast<int>(bytes.size()), 1);
    bool wellFormed = ctxt->wellFormed != 0;
    // A DTD makes libxml2 keep a document of its own even on a SAX parse.
    if (ctxt->myDoc != nullptr) {
        xmlFreeDoc(ctxt->myDoc);
        ctxt->myDoc = nullptr;
    }
    xmlFreeParserCtxt(ctxt);
    // The handler's failure is answered first: a parse it stopped early would otherwise be judged
    // by wellFormed and its HRESULT lost.
    if (state.Stopped()) return state.failure;
    return wellFormed ? S_OK : E_FAIL;
}

// Holds the content handler and turns a string or a file into bytes for ParseBytes. The state of a
// parse lives in ParseBytes, so one reader can parse repeatedly with the same handler.
class Reader final : public com::Object<ISAXXMLReader> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
        return com::CreateInstance<Reader>(outer, riid, object);
    }

    HRESULT STDMETHODCALLTYPE putContentHandler(ISAXContentHandler* handler) override {
        // AddRef comes before Release: setting the handler already held could otherwise drop its
        // last reference and leave a freed object in handler_. Null clears the handler, after
        // which parsing answers E_FAIL.
        if (handler) handler->AddRef();
        if (handler_) handler_->Release();
        handler_ = handler;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE getContentHandler(ISAXContentHandler** handler) override {
        if (!handler) return E_POINTER;
        *handler = handler_;
        // The caller gets a reference of its own to release; with no handler set the answer is
        // S_OK and null.
        if (handler_) handler_->AddRef();
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE parse(VARIANT input) override {
        if (input.vt != VT_BSTR) return E_INVALIDARG;
        // A null BSTR stands for an empty string, which then fails as a malformed document.
        std::string text = ToUtf8(input.bstrVal ? std::wstring_view(input.bstrVal) : std::wstring_view());
        return ParseBytes(handler_, text, "UTF-8");
    }
    HRESULT STDMETHODCALLTYPE parseURL(const wchar_t* url) override {
        static constexpr std::wstring_view kScheme = L"file://";
        if (!url) return E_INVALIDARG;
        std::wstring_view rest(url);
        if (rest.size() < kScheme.size() || _wcsnicmp(url, kScheme.data(), kScheme.size()) != 0) {
            return E_INVALIDARG;
        }
        rest.remove_prefix(kScheme.size());
        std::wstring path(rest);
        for (wchar_t& c : path) {
            if (c == L'/') c = L'\\';
        }
        std::string bytes;
        if (!ReadWholeFile(path.c_str(), &bytes)) {
            DWORD error = GetLastError();
            // HRESULT_FROM_WIN32 of zero is S_OK, so a zero error code is answered as E_FAIL to
            // keep an unread file from looking like a success.
            return error != 0 ? HRESULT_FROM_WIN32(error) : E_FAIL;
        }
        return ParseBytes(handler_, bytes, nullptr);
    }

private:
    ~Reader() override {
        if (handler_) handler_->Release();
    }
    ISAXContentHandler* handler_ = nullptr;
};

const com::ClassRegistration kSaxReaderClass(CLSID_SAXXMLReader, SAXXMLREADER_PROGID, &Reader::Create);

}  // namespace

}  // namespace hs::msxml
