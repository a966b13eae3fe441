// The browser document control and ATL's control hosting, as the system's code calls them.
//
//   1. The document control "Microsoft.PIEDocView": IWebBrowser2 and its events
//   2. Its HTML document and element
//   3. ATL's control-hosting window "AtlAxWin80"
//
// The control shows one page at a time, starting from "about:blank", and its body takes markup
// through the element's innerHTML. It is a document, not a browser: it runs no script, fetches
// nothing (no pictures, frames, style sheets, DTDs or entities) and opens no file, whatever the
// markup asks for. Navigate knows "about:blank" only.
#pragma once

#include "handset/com.h"
#include "handset/user.h"

// ---------------------------------------------------------------------------------------------
// 1. The document control

// {4BDF14AC-9AA9-4A1C-A255-C0E9F207D76D}: the layer's own class; the system names it by its
// program identifier.
DEFINE_GUID(CLSID_PIEDocView, 0x4BDF14AC, 0x9AA9, 0x4A1C, 0xA2, 0x55, 0xC0, 0xE9, 0xF2, 0x07, 0xD7, 0x6D);
#define PIEDOCVIEW_PROGID L"Microsoft.PIEDocView"

DEFINE_GUID(IID_IWebBrowser2, 0xD30C1661, 0xCDAF, 0x11D0, 0x8A, 0x3E, 0x00, 0xC0, 0x4F, 0xC9, 0xE2, 0x6E);
// The control's events, a dispatch interface: a sink is an IDispatch advised on the connection
// point of this identity.
DEFINE_GUID(DIID_DWebBrowserEvents2, 0x34A715A0, 0x6587, 0x11D0, 0x92, 0x4A, 0x00, 0x20, 0xAF, 0xC7, 0xAC,
            0x4D);

// Event dispatch identifiers, with their arguments (DISPPARAMS holds them last first).
#define DISPID_COMMANDSTATECHANGE 105  // not raised by this control
#define DISPID_TITLECHANGE 113         // (BSTR title): the page's title, its address when it has none
#define DISPID_NAVIGATECOMPLETE2 252   // (IDispatch* control, VARIANT* address)
#define DISPID_DOCUMENTCOMPLETE 259    // (IDispatch* control, VARIANT* address)

typedef enum tagREADYSTATE {
    READYSTATE_UNINITIALIZED = 0,  // nothing navigated yet
    READYSTATE_LOADING = 1,
    READYSTATE_LOADED = 2,
    READYSTATE_INTERACTIVE = 3,
    READYSTATE_COMPLETE = 4,
} READYSTATE;

// The part of IWebBrowser2 that the system calls. A navigation completes on the thread that
// hosts the control, when its message loop runs: until then get_Busy answers VARIANT_TRUE and
// get_Document the previous document (none before the first navigation: E_FAIL and NULL).
struct IWebBrowser2 : public IDispatch {
    // URL "about:blank" (no case); Flags, TargetFrameName, PostData and Headers may be NULL or
    // empty. Any other address answers E_NOTIMPL: nothing is ever fetched.
    virtual HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName,
                                               VARIANT* PostData, VARIANT* Headers) = 0;
    // Drops a navigation that has not completed.
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL* Value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL Value) = 0;
};

// ---------------------------------------------------------------------------------------------
// 2. The HTML document and element
//
// The control's own document and element interfaces. Both are also reached by name through
// IDispatch (GetIDsOfNames, then Invoke with DISPATCH_PROPERTYGET or DISPATCH_PROPERTYPUT):
// the document's "body" and "title", the element's "tagName", "innerHTML" and "innerText".

DEFINE_GUID(IID_IHTMLDocument2, 0xCDD75622, 0x07D9, 0x11D3, 0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x21, 0xF1);
DEFINE_GUID(IID_IHTMLElement, 0xCDD75622, 0x07D9, 0x11D3, 0x93, 0x09, 0x00, 0xC0, 0x4F, 0xAE, 0x22, 0x01);

#define DISPID_IHTMLDOCUMENT2_BODY 1004
#define DISPID_IHTMLDOCUMENT2_TITLE 1012
#define DISPID_IHTMLELEMENT_TAGNAME 1101
#define DISPID_IHTMLELEMENT_INNERHTML 1102
#define DISPID_IHTMLELEMENT_INNERTEXT 1103

struct IHTMLElement;

struct IHTMLDocument2 : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_body(IHTMLElement** p) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_title(BSTR* p) = 0;
};

// The body element. Its innerText is the text as the page shows it: lines end in "\r\n";
// paragraphs stand apart by an empty line; other blocks (div, li, headings, tables ...) and <br>
// end a line; table cells are separated by a tab and rows by a line end; white space collapses
// to single blanks and goes at line ends; scripts, styles, the head and hidden elements
// (hidden attribute, style "display:none") give no text. A no-break space stays U+00A0.
struct IHTMLElement : public IDispatch {
    virtual HRESULT STDMETHODCALLTYPE get_tagName(BSTR* p) = 0;
    // Markup that is too large (more than 8M characters) is refused with E_OUTOFMEMORY and the
    // body keeps what it had.
    virtual HRESULT STDMETHODCALLTYPE put_innerHTML(BSTR v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_innerHTML(BSTR* p) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_innerText(BSTR v) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_innerText(BSTR* p) = 0;
};

// ---------------------------------------------------------------------------------------------
// 3. ATL's control-hosting window
//
// A window of class "AtlAxWin80" hosts the control that its creation text names (a program
// identifier or a braced class identifier): WM_CREATE creates the control (and fails, -1, when
// it cannot), WM_SIZE sizes it, WM_DESTROY releases it. An empty text hosts nothing.

#define CAXWINDOW_CLASSNAME L"AtlAxWin80"

extern "C" {

// Registers "AtlAxWin80" for the process (again and again: TRUE each time).
BOOL AtlAxWinInit();
// The hosted control's IUnknown, with a reference. E_FAIL for a window that is not a hosting
// window of this process or hosts nothing.
HRESULT AtlAxGetControl(HWND h, IUnknown** pp);

}  // extern "C"

// Connects a sink to a connection point of a container, as ATL does.
inline HRESULT AtlAdvise(IUnknown* pUnkCP, IUnknown* pUnk, const IID& iid, LPDWORD pdw) {
    if (!pUnkCP || !pUnk || !pdw) return E_INVALIDARG;
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    IConnectionPoint* point = nullptr;
    hr = container->FindConnectionPoint(iid, &point);
    container->Release();
    if (FAILED(hr)) return hr;
    hr = point->Advise(pUnk, pdw);
    point->Release();
    return hr;
}

inline HRESULT AtlUnadvise(IUnknown* pUnkCP, const IID& iid, DWORD dw) {
    if (!pUnkCP) return E_INVALIDARG;
    IConnectionPointContainer* container = nullptr;
    HRESULT hr = pUnkCP->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(&container));
    if (FAILED(hr)) return hr;
    IConnectionPoint* point = nullptr;
    hr = container->FindConnectionPoint(iid, &point);
    container->Release();
    if (FAILED(hr)) return hr;
    hr = point->Unadvise(dw);
    point->Release();
    return hr;
}
