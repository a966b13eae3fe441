/*
 * Exposes one HTML page to COM clients as a document and a body element, each reachable through
 * typed methods or by name through IDispatch. Neither keeps text of its own: reads and writes go
 * through WithPage, which runs them one at a time under the document's lock. A body element holds
 * a reference on its document, so it goes on working on that page even after the control has moved
 * to a new one. That lock is not recursive, so work passed to WithPage must not call Title or
 * WithPage again.
 */
#include "html_document.h"

#include <new>

#include "dispatch_members.h"

namespace hs::htmldoc {

namespace {

constexpr DispatchMember kDocumentMembers[] = {
    {L"body", DISPID_IHTMLDOCUMENT2_BODY},
    {L"title", DISPID_IHTMLDOCUMENT2_TITLE},
};

constexpr DispatchMember kElementMembers[] = {
    {L"tagName", DISPID_IHTMLELEMENT_TAGNAME},
    {L"innerHTML", DISPID_IHTMLELEMENT_INNERHTML},
    {L"innerText", DISPID_IHTMLELEMENT_INNERTEXT},
};

}  // namespace

// ---- HtmlDocument -----------------------------------------------------------------------------

HRESULT HtmlDocument::CreateBlank(HtmlDocument** document) {
    *document = nullptr;
    // A null page is reported as lack of memory, the one failure that callers get to see.
    std::unique_ptr<HtmlPage> page = HtmlPage::Blank();
    if (!page) return E_OUTOFMEMORY;
    *document = new (std::nothrow) HtmlDocument(std::move(page));
    return *document ? S_OK : E_OUTOFMEMORY;
}

// Returns a copy made under the lock, so the caller can use it while other threads change the
// page.
std::wstring HtmlDocument::Title() {
    return WithPage([](HtmlPage& page) { return page.Title(); });
}

HRESULT HtmlDocument::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    return LookUpNames(kDocumentMembers, riid, rgszNames, cNames, rgDispId);
}

HRESULT HtmlDocument::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                             VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    if (dispIdMember != DISPID_IHTMLDOCUMENT2_BODY && dispIdMember != DISPID_IHTMLDOCUMENT2_TITLE) {
        return DISP_E_MEMBERNOTFOUND;
    }
    PropertyAccess access;
    HRESULT hr = CheckPropertyCall(riid, wFlags, pDispParams, pVarResult, &access);
    if (FAILED(hr)) return hr;
    // Both members are read-only here, and a put is answered as if the member did not exist.
    if (access != PropertyAccess::Get) return DISP_E_MEMBERNOTFOUND;
    if (dispIdMember == DISPID_IHTMLDOCUMENT2_TITLE) return ReturnString(Title(), pVarResult);
    IHTMLElement* body = nullptr;
    hr = get_body(&body);
    if (FAILED(hr)) return hr;
    pVarResult->vt = VT_DISPATCH;
    // The new element's single reference passes to the variant, and the caller gives it up with
    // VariantClear.
    pVarResult->pdispVal = body;
    return S_OK;
}

// Makes a new element on each call, so two reads give different objects. Text set through one is
// seen through the other, since both work on the document's page.
HRESULT HtmlDocument::get_body(IHTMLElement** p) {
    if (!p) return E_POINTER;
    *p = new (std::nothrow) BodyElement(this);
    return *p ? S_OK : E_OUTOFMEMORY;
}

HRESULT HtmlDocument::get_title(BSTR* p) {
    return NewBstr(Title(), p);
}

// ---- BodyElement ------------------------------------------------------------------------------

HRESULT BodyElement::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    return LookUpNames(kElementMembers, riid, rgszNames, cNames, rgDispId);
}

HRESULT BodyElement::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                            VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    // Identifiers are narrowed to these three first; the put below and the default of the switch
    // rely on that to take what is left as the inner text.
    if (dispIdMember != DISPID_IHTMLELEMENT_TAGNAME && dispIdMember != DISPID_IHTMLELEMENT_INNERHTML &&
        dispIdMember != DISPID_IHTMLELEMENT_INNERTEXT) {
        return DISP_E_MEMBERNOTFOUND;
    }
    PropertyAccess access;
    HRESULT hr = CheckPropertyCall(riid, wFlags, pDispParams, pVarResult, &access);
    if (FAILED(hr)) return hr;
    if (access == PropertyAccess::Put) {
        if (dispIdMember == DISPID_IHTMLELEMENT_TAGNAME) return DISP_E_MEMBERNOTFOUND;
        std::wstring value;
        // The text is copied out of the variant before the lock is taken, and a value that is not
        // text leaves the page untouched.
        hr = StringArgument(pDispParams, &value);
        if (FAILED(hr)) return hr;
        return document_->WithPage([&](HtmlPage& page) {
            return dispIdMember == DISPID_IHTMLELEMENT_INNERHTML ? page.SetBodyHtml(value)
                                                                 : page.SetBodyText(value);
        });
    }
    // The getters fill a local string, so the variant changes only once there is a value to put in
    // it. The result pointer needs no test: CheckPropertyCall has refused a get without one.
    BSTR value = nullptr;
    switch (dispIdMember) {
        case DISPID_IHTMLELEMENT_TAGNAME:
            hr = get_tagName(&value);
            break;
        case DISPID_IHTMLELEMENT_INNERHTML:
            hr = get_innerHTML(&value);
            break;
        default:
            hr = get_innerText(&value);
            break;
    }
    if (FAILED(hr)) return hr;
    pVarResult->vt = VT_BSTR;
    pVarResult->bstrVal = value;
    return S_OK;
}

HRESULT BodyElement::get_tagName(BSTR* p) {
    return NewBstr(L"BODY", p);
}

HRESULT BodyElement::put_innerHTML(BSTR v) {
    // A null BSTR sets an empty body, and text after an embedded zero is dropped: "ab", a zero and
    // "cd" sets "ab". The view is not a copy, so the caller's string must last for the call.
    return document_->WithPage([v](HtmlPage& page) { return page.SetBodyHtml(TextOf(v)); });
}

HRESULT BodyElement::get_innerHTML(BSTR* p) {
    // Tested first, so that a call with nowhere to put the answer does not lock the page or build
    // its markup.
    if (!p) return E_POINTER;
    return NewBstr(document_->WithPage([](HtmlPage& page) { return page.BodyHtml(); }), p);
}

HRESULT BodyElement::put_innerText(BSTR v) {
    return document_->WithPage([v](HtmlPage& page) { return page.SetBodyText(TextOf(v)); });
}

HRESULT BodyElement::get_innerText(BSTR* p) {
    if (!p) return E_POINTER;
    // The lock is free again before the BSTR is made. The temporary string lives to the end of the
    // statement, long enough for NewBstr to copy from it.
    return NewBstr(document_->WithPage([](HtmlPage& page) { return page.BodyText(); }), p);
}

}  // namespace hs::htmldoc
