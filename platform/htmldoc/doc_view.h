// The browser document control "Microsoft.PIEDocView": one page, navigated to about:blank, with
// its events on a connection point.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ax_host.h"
#include "handset/htmldoc.h"
#include "html_document.h"

HS_COM_INTERFACE(IWebBrowser2, IID_IWebBrowser2, IDispatch);

namespace hs::htmldoc {

// Lives by its reference count: clients, the hosting window and each connection point hold
// references, and the private destructor leaves Release as the way to end it. Calls may come from
// any thread, but the events fire on the one that handles the host's message.
class DocView final
    : public com::Object<com::WithoutTypeInfo<IWebBrowser2>, IConnectionPointContainer, IAxHostedControl> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object);

    // For the connection point.
    HRESULT AddSink(IUnknown* sink, DWORD* cookie);
    HRESULT RemoveSink(DWORD cookie);

    // IDispatch
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID lcid,
                                            DISPID* rgDispId) override;
    HRESULT STDMETHODCALLTYPE Invoke(DISPID dispIdMember, REFIID riid, LCID lcid, WORD wFlags,
                                     DISPPARAMS* pDispParams, VARIANT* pVarResult, EXCEPINFO* pExcepInfo,
                                     UINT* puArgErr) override;
    // IWebBrowser2
    HRESULT STDMETHODCALLTYPE Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                                       VARIANT* Headers) override;
    HRESULT STDMETHODCALLTYPE Stop() override;
    HRESULT STDMETHODCALLTYPE get_Document(IDispatch** ppDisp) override;
    HRESULT STDMETHODCALLTYPE get_LocationURL(BSTR* LocationURL) override;
    HRESULT STDMETHODCALLTYPE get_Busy(VARIANT_BOOL* pBool) override;
    HRESULT STDMETHODCALLTYPE get_ReadyState(READYSTATE* plReadyState) override;
    HRESULT STDMETHODCALLTYPE get_AddressBar(VARIANT_BOOL* Value) override;
    HRESULT STDMETHODCALLTYPE put_AddressBar(VARIANT_BOOL Value) override;
    // IConnectionPointContainer
    HRESULT STDMETHODCALLTYPE EnumConnectionPoints(IEnumConnectionPoints** ppEnum) override;
    HRESULT STDMETHODCALLTYPE FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) override;
    // IAxHostedControl
    void STDMETHODCALLTYPE SetHostWindow(HWND host) override;
    void STDMETHODCALLTYPE DoHostedWork() override;

private:
    ~DocView() override;

    // Owns one reference on the sink; copies of the struct do not add one by themselves.
    struct Sink {
        DWORD cookie;
        IDispatch* sink;
    };

    // Guards the fields below. It is not recursive, so no method that locks may be called while it
    // is held.
    std::mutex lock_;
    // Not owned. The window sets it after creating the control and clears it before releasing its
    // references.
    HWND host_ = nullptr;
    HtmlDocument* document_ = nullptr;  // none before the first navigation completes
    // Empty until a navigation completes; a pending one does not change it.
    std::wstring location_;
    bool pending_ = false;  // a navigation waits for the host's message loop
    // Loading exactly while pending_ is true, so both must change together under the lock.
    READYSTATE readyState_ = READYSTATE_UNINITIALIZED;
    VARIANT_BOOL addressBar_ = VARIANT_FALSE;
    std::vector<Sink> sinks_;
    // Starts at 1, as 0 stands for no connection.
    DWORD nextCookie_ = 1;
};

}  // namespace hs::htmldoc
