// ATL's control-hosting window class "AtlAxWin80": its creation text names the control, which
// the window creates through the layer's class table, holds while it lives and hands out to
// AtlAxGetControl.
#include <new>

#include "ax_host.h"
#include "handset/htmldoc.h"
#include "handset/host/text.h"
#include "handset/kernel.h"

namespace hs::htmldoc {

namespace {

// Allocated in WM_CREATE and deleted in ReleaseControl. Both pointers own a reference; hosted,
// when set, is a second interface of the object that control points to.
struct AxHost {
    IUnknown* control = nullptr;
    IAxHostedControl* hosted = nullptr;  // when the control is one of the layer's
};

// Byte offset into the extra window memory, which AtlAxWinInit sizes at one pointer.
constexpr int kHostSlot = 0;

AxHost* HostOf(HWND window) {
    return reinterpret_cast<AxHost*>(GetWindowLongPtrW(window, kHostSlot));
}

// Answered with the hosted control's IUnknown (no reference added), as ATL's host window answers.
UINT GetControlMessage() {
    static const UINT message = RegisterWindowMessageW(L"WM_ATLGETCONTROL");
    return message;
}

// Takes the window away from the control before letting go of it, so that a control others still
// reference no longer has this HWND to post to. With the slot at zero HostOf answers null, and a
// WM_DESTROY that follows a failed WM_CREATE finds nothing to release twice.
void ReleaseControl(HWND window, AxHost* host) {
    if (host->hosted) {
        host->hosted->SetHostWindow(nullptr);
        host->hosted->Release();
    }
    if (host->control) host->control->Release();
    delete host;
    SetWindowLongPtrW(window, kHostSlot, 0);
}

// On failure the host keeps whatever was set so far, and WM_CREATE cleans it up through
// ReleaseControl. A control without IAxHostedControl still counts as created; it is just given no
// window handle and no work calls.
HRESULT CreateControl(HWND window, LPCWSTR name, AxHost* host) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(name, &clsid);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown,
                          reinterpret_cast<void**>(&host->control));
    if (FAILED(hr)) return hr;
    if (SUCCEEDED(
            host->control->QueryInterface(IID_IAxHostedControl, reinterpret_cast<void**>(&host->hosted)))) {
        host->hosted->SetHostWindow(window);
    }
    return S_OK;
}

LRESULT CALLBACK AxWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE: {
            auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
            auto* host = new (std::nothrow) AxHost;
            if (!host) return -1;
            SetWindowLongPtrW(window, kHostSlot, reinterpret_cast<LONG_PTR>(host));
            // A window without text is created all the same. It holds no control, and
            // AtlAxGetControl answers E_FAIL for it.
            if (create && create->lpszName && *create->lpszName &&
                FAILED(CreateControl(window, create->lpszName, host))) {
                ReleaseControl(window, host);
                return -1;
            }
            return 0;
        }
        case WM_DESTROY:
            if (AxHost* host = HostOf(window)) ReleaseControl(window, host);
            return 0;
        default:
            break;
    }
    // Registered message numbers are known only at run time, so they cannot be case labels in the
    // switch above.
    if (message == GetControlMessage()) {
        AxHost* host = HostOf(window);
        return reinterpret_cast<LRESULT>(host ? host->control : nullptr);
    }
    if (message == AxHostedWorkMessage()) {
        AxHost* host = HostOf(window);
        if (host && host->hosted) host->hosted->DoHostedWork();
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

UINT AxHostedWorkMessage() {
    static const UINT message = RegisterWindowMessageW(L"HandsetAxHostedWork");
    return message;
}

}  // namespace hs::htmldoc

extern "C" BOOL AtlAxWinInit() {
    WNDCLASSW wc{};
    wc.lpfnWndProc = hs::htmldoc::AxWindowProc;
    wc.cbWndExtra = sizeof(void*);
    wc.lpszClassName = CAXWINDOW_CLASSNAME;
    wc.style = CS_GLOBALCLASS;
    if (RegisterClassW(&wc)) return TRUE;
    // A repeated call finds the class already registered and still reports success.
    return GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

extern "C" HRESULT AtlAxGetControl(HWND h, IUnknown** pp) {
    if (!pp) return E_POINTER;
    *pp = nullptr;
    // The pointer only means something in the process that hosts the control.
    DWORD process = 0;
    if (!IsWindow(h) || (GetWindowThreadProcessId(h, &process), process != GetCurrentProcessId()))
        return E_FAIL;
    wchar_t className[32];
    if (!GetClassNameW(h, className, 32) || !hs::EqualsNoCase(className, CAXWINDOW_CLASSNAME)) return E_FAIL;
    auto* control = reinterpret_cast<IUnknown*>(SendMessageW(h, hs::htmldoc::GetControlMessage(), 0, 0));
    if (!control) return E_FAIL;
    // The message lent the pointer without a reference; QueryInterface adds the one that the
    // caller must release.
    return control->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(pp));
}
