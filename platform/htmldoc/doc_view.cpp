/*
 * Runs a navigation in two halves. Navigate checks the request, posts a message to the host window
 * and marks the navigation as pending; the window procedure later calls DoHostedWork, which swaps
 * in a fresh document and fires the events. Stop, or the loss of the window, cancels by clearing
 * pending_ and leaves the message to arrive in vain. SetHostWindow must therefore come before
 * Navigate, and a sink must be advised before the message is handled to hear of it. The methods
 * share their state under lock_, but events are fired with the lock free, since a sink may call
 * straight back.
 */
#include "doc_view.h"

#include <cstdio>
#include <new>

#include "dispatch_members.h"
#include "handset/host/not_supported.h"
#include "handset/debug.h"
#include "handset/host/text.h"

namespace hs::htmldoc {

namespace {

constexpr wchar_t kBlankPage[] = L"about:blank";

constexpr DISPID kDispidDocument = 203;
constexpr DISPID kDispidLocationUrl = 211;
constexpr DISPID kDispidBusy = 212;
constexpr DISPID kDispidAddressBar = 555;
constexpr DISPID kDispidReadyState = -525;

// Serves both the name lookup and the test for known identifiers in Invoke. A new entry needs its
// own case there too, or a get of it falls to the default and answers with the ready state.
constexpr DispatchMember kViewMembers[] = {
    {L"Document", kDispidDocument},     {L"LocationURL", kDispidLocationUrl}, {L"Busy", kDispidBusy},
    {L"AddressBar", kDispidAddressBar}, {L"ReadyState", kDispidReadyState},
};

const hs::com::ClassRegistration kPieDocViewClass(CLSID_PIEDocView, PIEDOCVIEW_PROGID, &DocView::Create);

void Unsupported(const char* what) {
    NotSupported(std::string("the document control ") + what);
}

// Callers often fill unused optional arguments with a zero or an empty string instead of leaving
// them out, so a VT_I4 of 0 and an empty BSTR count as absent. A zero of another integer type does
// not.
bool IsEmptyArgument(const VARIANT* v) {
    return !v || v->vt == VT_EMPTY || v->vt == VT_NULL || (v->vt == VT_I4 && v->lVal == 0) ||
           (v->vt == VT_BSTR && (!v->bstrVal || !*v->bstrVal));
}

// The events the connection point carries to its sinks.
class EventPoint final : public com::Object<IConnectionPoint> {
public:
    // Holds a reference on the view, so a client may keep the connection point after releasing the
    // control. The sinks live in the view, not here.
    explicit EventPoint(DocView* view) : view_(view) { view_->AddRef(); }

    HRESULT STDMETHODCALLTYPE GetConnectionInterface(IID* pIID) override {
        if (!pIID) return E_POINTER;
        *pIID = DIID_DWebBrowserEvents2;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetConnectionPointContainer(IConnectionPointContainer** ppCPC) override {
        if (!ppCPC) return E_POINTER;
        return view_->QueryInterface(IID_IConnectionPointContainer, reinterpret_cast<void**>(ppCPC));
    }
    HRESULT STDMETHODCALLTYPE Advise(IUnknown* pUnkSink, DWORD* pdwCookie) override {
        return view_->AddSink(pUnkSink, pdwCookie);
    }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD dwCookie) override { return view_->RemoveSink(dwCookie); }
    HRESULT STDMETHODCALLTYPE EnumConnections(IEnumConnections** ppEnum) override {
        if (ppEnum) *ppEnum = nullptr;
        return E_NOTIMPL;
    }

private:
    ~EventPoint() override { view_->Release(); }

    DocView* view_;
};

}  // namespace

HRESULT DocView::Create(IUnknown* outer, REFIID riid, void** object) {
    return com::CreateInstance<DocView>(outer, riid, object);
}

DocView::~DocView() {
    for (Sink& s : sinks_) s.sink->Release();
    if (document_) document_->Release();
}

// Keeps the reference that QueryInterface returns, until RemoveSink or the destructor releases it.
// The same sink advised twice gets two cookies and hears each event twice.
HRESULT DocView::AddSink(IUnknown* sink, DWORD* cookie) {
    if (!cookie) return E_POINTER;
    *cookie = 0;
    if (!sink) return E_POINTER;
    IDispatch* events = nullptr;
    // Either interface will do, because events are delivered through IDispatch::Invoke alone. The
    // sink is asked before the lock is taken, as its code may call back into the control.
    if (FAILED(sink->QueryInterface(DIID_DWebBrowserEvents2, reinterpret_cast<void**>(&events))) &&
        FAILED(sink->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&events)))) {
        return CONNECT_E_CANNOTCONNECT;
    }
    std::lock_guard<std::mutex> guard(lock_);
    try {
        sinks_.push_back(Sink{nextCookie_, events});
    } catch (const std::bad_alloc&) {
        events->Release();
        return E_OUTOFMEMORY;
    }
    *cookie = nextCookie_++;
    // Zero is what a failed call leaves in the cookie, so the counter skips it: after 0xFFFFFFFF
    // comes 1.
    if (nextCookie_ == 0) nextCookie_ = 1;
    return S_OK;
}

HRESULT DocView::RemoveSink(DWORD cookie) {
    IDispatch* gone = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
            if (it->cookie == cookie) {
                gone = it->sink;
                sinks_.erase(it);
                break;
            }
        }
    }
    if (!gone) return CONNECT_E_NOCONNECTION;
    // Released outside the lock: this may run the sink's destructor, and a call from there into
    // the control would otherwise block on the mutex its own thread holds.
    gone->Release();
    return S_OK;
}

// ---- IDispatch --------------------------------------------------------------------------------

HRESULT DocView::GetIDsOfNames(REFIID riid, LPOLESTR* rgszNames, UINT cNames, LCID, DISPID* rgDispId) {
    return LookUpNames(kViewMembers, riid, rgszNames, cNames, rgDispId);
}

HRESULT DocView::Invoke(DISPID dispIdMember, REFIID riid, LCID, WORD wFlags, DISPPARAMS* pDispParams,
                        VARIANT* pVarResult, EXCEPINFO*, UINT*) {
    bool known = false;
    // Unknown identifiers are turned away before the arguments are looked at, so the switch below
    // only meets members of the table.
    for (const DispatchMember& m : kViewMembers) known = known || m.id == dispIdMember;
    if (!known) return DISP_E_MEMBERNOTFOUND;
    PropertyAccess access;
    HRESULT hr = CheckPropertyCall(riid, wFlags, pDispParams, pVarResult, &access);
    if (FAILED(hr)) return hr;
    if (access == PropertyAccess::Put) {
        // The address bar flag is the one member that can be set; a put to the others is answered
        // as if they did not exist.
        if (dispIdMember != kDispidAddressBar) return DISP_E_MEMBERNOTFOUND;
        VARIANT_BOOL value;
        hr = BoolArgument(pDispParams, &value);
        return FAILED(hr) ? hr : put_AddressBar(value);
    }
    // Each getter writes straight into the variant's union, and the type is set only on success.
    // After a failure the result is still the empty variant from CheckPropertyCall, with nothing
    // for the caller to free.
    switch (dispIdMember) {
        case kDispidDocument:
            hr = get_Document(&pVarResult->pdispVal);
            if (SUCCEEDED(hr)) pVarResult->vt = VT_DISPATCH;
            return hr;
        case kDispidLocationUrl:
            hr = get_LocationURL(&pVarResult->bstrVal);
            if (SUCCEEDED(hr)) pVarResult->vt = VT_BSTR;
            return hr;
        case kDispidBusy:
        case kDispidAddressBar:
            hr = dispIdMember == kDispidBusy ? get_Busy(&pVarResult->boolVal)
                                             : get_AddressBar(&pVarResult->boolVal);
            if (SUCCEEDED(hr)) pVarResult->vt = VT_BOOL;
            return hr;
        default: {
            READYSTATE state;
            hr = get_ReadyState(&state);
            if (SUCCEEDED(hr)) {
                pVarResult->vt = VT_I4;
                pVarResult->lVal = state;
            }
            return hr;
        }
    }
}

// ---- IWebBrowser2 -----------------------------------------------------------------------------

HRESULT DocView::Navigate(BSTR URL, VARIANT* Flags, VARIANT* TargetFrameName, VARIANT* PostData,
                          VARIANT* Headers) {
    if (!URL) return E_INVALIDARG;
    // Mail markup may name any address; the control never goes anywhere but the empty page.
    if (!EqualsNoCase(TextOf(URL), kBlankPage)) {
        Unsupported("navigating anywhere but about:blank");
        return E_NOTIMPL;
    }
    // The arguments are refused rather than ignored, so a caller does not take a request with post
    // data or a target frame for one that was carried out.
    if (!IsEmptyArgument(Flags) || !IsEmptyArgument(TargetFrameName) || !IsEmptyArgument(PostData) ||
        !IsEmptyArgument(Headers)) {
        Unsupported("navigation flags, frames, post data or headers");
        return E_NOTIMPL;
    }
    std::lock_guard<std::mutex> guard(lock_);
    if (!host_) {
        Unsupported("navigating while no window hosts it");
        return E_UNEXPECTED;
    }
    // Several calls before the message is handled merge into one navigation, with one set of
    // events.
    if (pending_) return S_OK;  // the posted work will do
    // Posting under the lock is what makes the order work: if the host's thread picks up the
    // message at once, DoHostedWork waits at the lock until pending_ is true. Posting returns
    // without running the window procedure, so it cannot deadlock here.
    if (!PostMessageW(host_, AxHostedWorkMessage(), 0, 0)) return E_FAIL;
    pending_ = true;
    readyState_ = READYSTATE_LOADING;
    return S_OK;
}

// The posted message stays in the queue. DoHostedWork finds pending_ false and fires nothing,
// unless a new Navigate has set it again; then the older message completes that navigation and the
// newer one does nothing.
HRESULT DocView::Stop() {
    std::lock_guard<std::mutex> guard(lock_);
    if (pending_) {
        pending_ = false;
        // Goes back to the state before Navigate: complete if an earlier page is still there,
        // uninitialized if none was ever made.
        readyState_ = document_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
    }
    return S_OK;
}

HRESULT DocView::get_Document(IDispatch** ppDisp) {
    if (!ppDisp) return E_POINTER;
    *ppDisp = nullptr;
    std::lock_guard<std::mutex> guard(lock_);
    if (!document_) return E_FAIL;
    // The reference is taken under the lock, so a navigation completing on another thread cannot
    // release the document first.
    return document_->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(ppDisp));
}

// Gives an empty string until the first navigation completes. NewBstr does the check for a null
// pointer.
HRESULT DocView::get_LocationURL(BSTR* LocationURL) {
    std::lock_guard<std::mutex> guard(lock_);
    return NewBstr(location_, LocationURL);
}

HRESULT DocView::get_Busy(VARIANT_BOOL* pBool) {
    if (!pBool) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *pBool = pending_ ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

HRESULT DocView::get_ReadyState(READYSTATE* plReadyState) {
    if (!plReadyState) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *plReadyState = readyState_;
    return S_OK;
}

HRESULT DocView::get_AddressBar(VARIANT_BOOL* Value) {
    if (!Value) return E_POINTER;
    std::lock_guard<std::mutex> guard(lock_);
    *Value = addressBar_;
    return S_OK;
}

// The flag is only stored for get_AddressBar to return; no display depends on it here. Any nonzero
// value is kept as VARIANT_TRUE.
HRESULT DocView::put_AddressBar(VARIANT_BOOL Value) {
    std::lock_guard<std::mutex> guard(lock_);
    addressBar_ = Value ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
}

// ---- IConnectionPointContainer ----------------------------------------------------------------

HRESULT DocView::EnumConnectionPoints(IEnumConnectionPoints** ppEnum) {
    if (ppEnum) *ppEnum = nullptr;
    return E_NOTIMPL;
}

HRESULT DocView::FindConnectionPoint(REFIID riid, IConnectionPoint** ppCP) {
    if (!ppCP) return E_POINTER;
    *ppCP = nullptr;
    if (!IsEqualIID(riid, DIID_DWebBrowserEvents2)) return CONNECT_E_NOCONNECTION;
    *ppCP = new (std::nothrow) EventPoint(this);
    return *ppCP ? S_OK : E_OUTOFMEMORY;
}

// ---- IAxHostedControl -------------------------------------------------------------------------

void DocView::SetHostWindow(HWND host) {
    std::lock_guard<std::mutex> guard(lock_);
    host_ = host;
    // Work posted to a window that is gone never comes.
    if (!host && pending_) {
        pending_ = false;
        readyState_ = document_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
    }
}

// The navigation completes: a fresh blank page, then the events, on the host's thread.
void DocView::DoHostedWork() {
    // Made before the lock is taken, to keep the locked part short. It is therefore made even for
    // a cancelled navigation, and released again there.
    HtmlDocument* fresh = nullptr;
    HRESULT made = HtmlDocument::CreateBlank(&fresh);
    HtmlDocument* old = nullptr;
    std::vector<Sink> sinks;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (!pending_) {
            if (fresh) fresh->Release();
            return;
        }
        pending_ = false;
        // Without a new page the old one stays in place with its address, and no event is fired.
        if (FAILED(made)) {
            readyState_ = document_ ? READYSTATE_COMPLETE : READYSTATE_UNINITIALIZED;
            return;
        }
        old = document_;
        document_ = fresh;
        location_ = kBlankPage;
        readyState_ = READYSTATE_COMPLETE;
        // The events go to a copy of the list, because a sink may advise or unadvise from inside
        // one and change sinks_ during the loop. The extra references keep each sink alive to the
        // end, so one removed midway still gets the remaining events.
        sinks = sinks_;
        for (Sink& s : sinks) s.sink->AddRef();
        // A sink may release the control from inside an event.
        AddRef();
    }
    if (old) old->Release();
    std::wstring title = fresh->Title();
    // A page without a title is announced under its address.
    if (title.empty()) title = kBlankPage;
    BSTR url = SysAllocString(kBlankPage);
    BSTR titleText = SysAllocStringLen(title.data(), static_cast<UINT>(title.size()));
    // If either string cannot be made, no event is sent, though the document is already in place
    // and the state complete.
    if (url && titleText) {
        VARIANT address;
        VariantInit(&address);
        address.vt = VT_BSTR;
        address.bstrVal = url;
        VARIANT frameAndUrl[2];
        VariantInit(&frameAndUrl[0]);
        VariantInit(&frameAndUrl[1]);
        // Arguments stand in rgvarg in reverse order: the browser object, first in the event's
        // signature, is at index 1 and the address at index 0. The address travels as a variant by
        // reference.
        frameAndUrl[0].vt = VT_VARIANT | VT_BYREF;
        frameAndUrl[0].pvarVal = &address;
        frameAndUrl[1].vt = VT_DISPATCH;
        frameAndUrl[1].pdispVal = static_cast<IWebBrowser2*>(this);
        DISPPARAMS navigated{frameAndUrl, nullptr, 2, 0};
        VARIANT titleArg;
        VariantInit(&titleArg);
        titleArg.vt = VT_BSTR;
        titleArg.bstrVal = titleText;
        DISPPARAMS titled{&titleArg, nullptr, 1, 0};
        // Each event reaches all sinks before the next one starts, in the order navigated, title,
        // document complete. Results are ignored, so a failing sink does not stop the others.
        for (Sink& s : sinks)
            s.sink->Invoke(DISPID_NAVIGATECOMPLETE2, IID_NULL, 0, DISPATCH_METHOD, &navigated, nullptr,
                           nullptr, nullptr);
        for (Sink& s : sinks)
            s.sink->Invoke(DISPID_TITLECHANGE, IID_NULL, 0, DISPATCH_METHOD, &titled, nullptr, nullptr,
                           nullptr);
        for (Sink& s : sinks)
            s.sink->Invoke(DISPID_DOCUMENTCOMPLETE, IID_NULL, 0, DISPATCH_METHOD, &navigated, nullptr,
                           nullptr, nullptr);
    }
    SysFreeString(url);
    SysFreeString(titleText);
    for (Sink& s : sinks) s.sink->Release();
    // Drops the reference taken under the lock. It may be the last one, so no member may be
    // touched after it.
    Release();
}

}  // namespace hs::htmldoc
