// The control's HTML document (one page) and its body element, as COM objects.
#pragma once

#include <memory>
#include <mutex>

#include "handset/host/com.h"
#include "handset/htmldoc.h"
#include "html_page.h"

HS_COM_INTERFACE(IHTMLDocument2, IID_IHTMLDocument2, IDispatch);
HS_COM_INTERFACE(IHTMLElement, IID_IHTMLElement, IDispatch);

namespace hs::htmldoc {

// Any thread may call; the page is guarded by the document's lock.
class HtmlDocument final : public com::Object<com::WithoutTypeInfo<IHTMLDocument2>> {
public:
    // A new about:blank document, with one reference; E_OUTOFMEMORY when it cannot be made.
    static HRESULT CreateBlank(HtmlDocument** document);

    std::wstring Title();

    // The page, for the body element: `work` runs under the document's lock.
    template <class Work>
    auto WithPage(Work work) {
        std::lock_guard<std::mutex> guard(lock_);
        return work(*page_);
    }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;
    // IHTMLDocument2
    HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) override;
    HRESULT STDMETHODCALLTYPE get_title(BSTR* p) override;

private:
    explicit HtmlDocument(std::unique_ptr<HtmlPage> page) : page_(std::move(page)) {}

    std::mutex lock_;
    std::unique_ptr<HtmlPage> page_;
};

// The body of a document; keeps its document alive.
class BodyElement final : public com::Object<com::WithoutTypeInfo<IHTMLElement>> {
public:
    explicit BodyElement(HtmlDocument* document) : document_(document) { document_->AddRef(); }

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;
    // IHTMLElement
    HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_innerHTML(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_innerHTML(BSTR* p) override;
    HRESULT STDMETHODCALLTYPE put_innerText(BSTR v) override;
    HRESULT STDMETHODCALLTYPE get_innerText(BSTR* p) override;

private:
    ~BodyElement() override { document_->Release(); }

    HtmlDocument* document_;
};

}  // namespace hs::htmldoc
