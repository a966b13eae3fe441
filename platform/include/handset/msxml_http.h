// The XML HTTP request object ("Msxml2.XMLHTTP") as the system's code calls it: one request over
// the layer's WinInet, so the handset's host name table and root certificates apply.
//
// Only synchronous requests: open with an asynchronous flag that is true (or missing) answers
// E_NOTIMPL. send returns when the whole answer has arrived; a transport failure answers the WinInet
// error as HRESULT_FROM_WIN32 (a cut-off answer 0x80072EFE, a host that does not answer 0x80072EFD),
// and abort, from any thread, ends a send in progress with E_ABORT. status, statusText and the
// response members answer E_PENDING until a send has completed. responseXML is a DOM document
// parsed from the answer's bytes with the encoding they declare; an answer that does not parse
// gives an empty document. The IDispatch members answer E_NOTIMPL.
#pragma once

#include "handset/com.h"

DEFINE_GUID(CLSID_XMLHTTPRequest, 0xED8C108E, 0x4349, 0x11D2, 0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8);
DEFINE_GUID(IID_IXMLHTTPRequest, 0xED8C108D, 0x4349, 0x11D2, 0x91, 0xA4, 0x00, 0xC0, 0x4F, 0x79, 0x69, 0xE8);

#define XMLHTTPREQUEST_PROGID L"Msxml2.XMLHTTP"

struct IXMLHTTPRequest : public IDispatch {
    // bstrMethod: GET, POST, HEAD, PUT or DELETE (any other verb is sent as it stands); bstrUrl:
    // an http:// or https:// address. User and password are taken and not sent.
    virtual HRESULT STDMETHODCALLTYPE open(BSTR bstrMethod, BSTR bstrUrl, VARIANT varAsync, VARIANT bstrUser,
                                           VARIANT bstrPassword) = 0;
    // Between open and send.
    virtual HRESULT STDMETHODCALLTYPE setRequestHeader(BSTR bstrHeader, BSTR bstrValue) = 0;
    // S_FALSE and NULL when the answer lacks the header.
    virtual HRESULT STDMETHODCALLTYPE getResponseHeader(BSTR bstrHeader, BSTR* pbstrValue) = 0;
    virtual HRESULT STDMETHODCALLTYPE getAllResponseHeaders(BSTR* pbstrHeaders) = 0;
    // varBody: VT_EMPTY, VT_NULL or VT_ERROR for none, or VT_BSTR sent as UTF-8.
    virtual HRESULT STDMETHODCALLTYPE send(VARIANT varBody) = 0;
    virtual HRESULT STDMETHODCALLTYPE abort() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_status(LONG* plStatus) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_statusText(BSTR* pbstrStatus) = 0;
    // An IXMLDOMDocument behind the IDispatch.
    virtual HRESULT STDMETHODCALLTYPE get_responseXML(IDispatch** ppBody) = 0;
    // The answer's bytes read as UTF-8.
    virtual HRESULT STDMETHODCALLTYPE get_responseText(BSTR* pbstrBody) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_responseBody(VARIANT* pvarBody) = 0;    // E_NOTIMPL
    virtual HRESULT STDMETHODCALLTYPE get_responseStream(VARIANT* pvarBody) = 0;  // E_NOTIMPL
    // 0 before open, 1 opened, 4 once a send completed.
    virtual HRESULT STDMETHODCALLTYPE get_readyState(LONG* plState) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_onreadystatechange(IDispatch* pReadyStateSink) = 0;  // E_NOTIMPL
};
