// A document control hosted in an "AtlAxWin80" window on the test's thread, and what the
// tests need around it: an event sink that records, and running the thread's messages.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset/com.h"
#include "handset/handles.h"
#include "handset/host/com.h"
#include "handset/htmldoc.h"
#include "handset/kernel.h"
#include "handset/user.h"

namespace htmldoc_test {

// Dispatches the thread's messages up to everything posted before this call.
inline void RunPostedMessages() {
    constexpr UINT kMarker = WM_APP + 0x77;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kMarker) return;
        DispatchMessageW(&msg);
    }
    FAIL() << "the message loop ended";
}

struct Event {
    DISPID id;
    std::wstring text;            // the address or the title
    IDispatch* source = nullptr;  // the control, for the navigation events
    DWORD thread = 0;
};

// Records the control's events; lives on the stack, so its count only tells who holds it.
class EventRecorder final : public hs::com::WithoutTypeInfo<IDispatch> {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
            IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
            *object = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() override { return --refs; }
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return DISP_E_UNKNOWNNAME;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD, DISPPARAMS* params, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        Event e{id};
        e.thread = GetCurrentThreadId();
        if (id == DISPID_TITLECHANGE && params->cArgs == 1 && params->rgvarg[0].vt == VT_BSTR) {
            e.text = params->rgvarg[0].bstrVal;
        }
        if ((id == DISPID_NAVIGATECOMPLETE2 || id == DISPID_DOCUMENTCOMPLETE) && params->cArgs == 2 &&
            params->rgvarg[0].vt == (VT_VARIANT | VT_BYREF) && params->rgvarg[0].pvarVal->vt == VT_BSTR &&
            params->rgvarg[1].vt == VT_DISPATCH) {
            e.text = params->rgvarg[0].pvarVal->bstrVal;
            e.source = params->rgvarg[1].pdispVal;
        }
        events.push_back(e);
        return S_OK;
    }

    ULONG refs = 0;
    std::vector<Event> events;
};

// The control in its hosting window, created on the calling thread.
class HostedControl {
public:
    HostedControl() {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        EXPECT_TRUE(AtlAxWinInit());
        window = CreateWindowExW(0, CAXWINDOW_CLASSNAME, PIEDOCVIEW_PROGID, WS_POPUP, 0, 0, 100, 100, nullptr,
                                 nullptr, nullptr, nullptr);
        EXPECT_NE(window, nullptr);
        IUnknown* control = nullptr;
        EXPECT_EQ(AtlAxGetControl(window, &control), S_OK);
        if (control) {
            EXPECT_EQ(control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser)), S_OK);
            control->Release();
        }
    }
    ~HostedControl() {
        if (browser) browser->Release();
        if (window) DestroyWindow(window);
        CoUninitialize();
    }

    // Navigates to the empty page and lets the navigation complete.
    void Blank() {
        BSTR url = SysAllocString(L"about:blank");
        ASSERT_EQ(browser->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
        SysFreeString(url);
        RunPostedMessages();
    }

    // The body of the current document, reached by name as the system reaches it.
    IHTMLElement* Body() {
        IDispatch* document = nullptr;
        EXPECT_EQ(browser->get_Document(&document), S_OK);
        if (!document) return nullptr;
        IDispatch* html = nullptr;
        EXPECT_EQ(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&html)), S_OK);
        document->Release();
        if (!html) return nullptr;
        DISPID id = DISPID_UNKNOWN;
        LPOLESTR name = const_cast<LPOLESTR>(L"body");
        EXPECT_EQ(html->GetIDsOfNames(IID_NULL, &name, 1, 0x400, &id), S_OK);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(html->Invoke(id, IID_NULL, 0x400, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
                  S_OK);
        html->Release();
        IHTMLElement* body = nullptr;
        if (result.vt == VT_DISPATCH && result.pdispVal) {
            EXPECT_EQ(result.pdispVal->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&body)),
                      S_OK);
        }
        VariantClear(&result);
        return body;
    }

    // Puts the markup into the body and reads its text back.
    std::wstring TextOf(const wchar_t* markup) {
        IHTMLElement* body = Body();
        if (!body) return L"(no body)";
        BSTR in = SysAllocString(markup);
        EXPECT_EQ(body->put_innerHTML(in), S_OK);
        SysFreeString(in);
        BSTR out = nullptr;
        EXPECT_EQ(body->get_innerText(&out), S_OK);
        std::wstring text = out ? out : L"";
        SysFreeString(out);
        body->Release();
        return text;
    }

    HWND window = nullptr;
    IWebBrowser2* browser = nullptr;
};

}  // namespace htmldoc_test
