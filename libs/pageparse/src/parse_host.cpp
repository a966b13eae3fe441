/*
 * Turns HTML into plain text by writing it into the body of a blank page in a hidden browser
 * control and reading the body's text back. Create makes the host window, whose WM_CREATE leads to
 * OnCreate, where the control is made and stored. Init starts loading the blank page, and Parse
 * gives text only once that load has finished. Destroy leads through WM_DESTROY to OnDestroy,
 * which lets the control go and ends the message loop. The handles and the browser pointer are
 * shared between threads under lock_; Init and Parse take their own reference and call the browser
 * after the lock is released.
 */
#include "parse_host.h"

namespace pageparse {

namespace {

constexpr wchar_t kHostClass[] = L"PageParseHost";
// Only the window's first title: a title change event replaces it, and a search by this name then
// no longer finds the window.
constexpr wchar_t kHostName[] = L"MiniPIE";
constexpr wchar_t kBlankPage[] = L"about:blank";
constexpr LCID kUserLocale = 0x400;

void Trace(const wchar_t* line) {
    OutputDebugStringW(line);
}

}  // namespace

ParseHost& ParseHost::Instance() {
    static ParseHost host;
    return host;
}

bool ParseHost::Alive() {
    return Window() != nullptr;
}

// Takes lock_ itself, and the mutex is not recursive, so it must not be called with lock_ held.
HWND ParseHost::Window() {
    std::lock_guard<std::mutex> guard(lock_);
    return window_;
}

// ---- The exports ------------------------------------------------------------------------------

void ParseHost::Create() {
    if (Window()) {
        Trace(L"PageParse: CreateParseHTML: the host window exists already\r\n");
        return;
    }
    // The control is apartment-threaded; a thread already in the multithreaded apartment keeps it.
    HRESULT com = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Registers the ATL window class that OnCreate uses for the child, so it has to come before
    // the host window is created.
    AtlAxWinInit();
    WNDCLASSW wc{};
    wc.lpfnWndProc = WindowProc;
    wc.lpszClassName = kHostClass;
    RegisterClassW(&wc);
    // WM_CREATE is handled inside this call, so OnCreate has already stored the window and control
    // when it returns, and a failure there gives null here. OnCreate takes lock_ on this same
    // thread, so holding the lock across the call would deadlock.
    HWND window =
        CreateWindowExW(0, kHostClass, kHostName, WS_CLIPSIBLINGS | WS_CLIPCHILDREN, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, nullptr, nullptr, nullptr, nullptr);
    if (!window) {
        UnregisterClassW(kHostClass, nullptr);
        // Only a successful CoInitializeEx is balanced. S_FALSE, for a thread already initialised
        // this way, counts as success too.
        if (SUCCEEDED(com)) CoUninitialize();
        return;
    }
    std::lock_guard<std::mutex> guard(lock_);
    // Kept for Destroy, which runs on this same thread and owes COM the matching call.
    comInitialised_ = SUCCEEDED(com);
}

void ParseHost::Init() {
    IWebBrowser2* browser = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        browser = browser_;
        // The extra reference keeps the browser alive if OnDestroy drops the host's own one while
        // Navigate runs.
        if (browser) browser->AddRef();
    }
    if (!browser) return;
    BSTR url = SysAllocString(kBlankPage);
    // Called without the lock, since a title event goes through Invoke to Window(), which takes
    // it.
    browser->Navigate(url, nullptr, nullptr, nullptr, nullptr);
    SysFreeString(url);
    browser->Release();
}

void ParseHost::Parse(const wchar_t* html, wchar_t* out, int outChars) {
    if (!html || !out || outChars <= 0) {
        Trace(L"PageParse: ParseHTML: no HTML or no output\r\n");
        return;
    }
    // Comes with a reference of its own, given back at the end.
    IWebBrowser2* browser = Browser();
    if (!browser) return;
    VARIANT_BOOL busy = VARIANT_TRUE;
    // Everything starts out null or empty, so the cleanup below works wherever the chain of steps
    // stops.
    IDispatch* document = nullptr;
    IDispatch* htmlDocument = nullptr;
    IHTMLElement* body = nullptr;
    BSTR markup = nullptr;
    BSTR text = nullptr;
    VARIANT bodyValue;
    VariantInit(&bodyValue);
    // The body is reached by name: GetIDsOfNames turns "body" into an id, and Invoke reads the
    // property with that id.
    DISPID bodyId = DISPID_UNKNOWN;
    LPOLESTR bodyName = const_cast<LPOLESTR>(L"body");
    DISPPARAMS noArguments{nullptr, nullptr, 0, 0};
    // Each step needs the one before; the first that fails leaves the output as it was.
    bool done =
        SUCCEEDED(browser->get_Busy(&busy)) && busy != VARIANT_TRUE &&
        SUCCEEDED(browser->get_Document(&document)) && document &&
        SUCCEEDED(document->QueryInterface(IID_IHTMLDocument2, reinterpret_cast<void**>(&htmlDocument))) &&
        SUCCEEDED(htmlDocument->GetIDsOfNames(IID_NULL, &bodyName, 1, kUserLocale, &bodyId)) &&
        SUCCEEDED(htmlDocument->Invoke(bodyId, IID_NULL, kUserLocale, DISPATCH_PROPERTYGET, &noArguments,
                                       &bodyValue, nullptr, nullptr)) &&
        bodyValue.vt == VT_DISPATCH && bodyValue.pdispVal &&
        SUCCEEDED(bodyValue.pdispVal->QueryInterface(IID_IHTMLElement, reinterpret_cast<void**>(&body))) &&
        (markup = SysAllocString(html)) != nullptr && SUCCEEDED(body->put_innerHTML(markup)) &&
        SUCCEEDED(body->get_innerText(&text));
    // The "%s" format copies percent signs in the page's text as they are. The result is cut to
    // fit with its zero: "abcdefgh" with outChars 5 gives "abcd". A null text is an empty body and
    // gives an empty string, unlike a failure, which writes nothing.
    if (done) StringCchPrintfW(out, static_cast<size_t>(outChars), L"%s", text ? text : L"");
    // SysFreeString accepts null, so the strings need no test, while the interface pointers do.
    SysFreeString(text);
    SysFreeString(markup);
    if (body) body->Release();
    // Also releases the body's IDispatch held in the variant.
    VariantClear(&bodyValue);
    if (htmlDocument) htmlDocument->Release();
    if (document) document->Release();
    browser->Release();
}

void ParseHost::Destroy() {
    HWND window = Window();
    if (!window) return;
    // Windows lets only the creating thread destroy a window, and CoUninitialize below must run on
    // the thread that initialised COM.
    if (GetWindowThreadProcessId(window, nullptr) != GetCurrentThreadId()) {
        Trace(L"PageParse: DestoryParseHTML: only the thread that created the host can destroy it\r\n");
        return;
    }
    // OnDestroy runs inside this call and takes lock_, so the lock must be free here. The browser
    // is thus released before CoUninitialize.
    DestroyWindow(window);
    bool uninitialise = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        uninitialise = comInitialised_;
        // Cleared so that each successful initialisation is undone only once.
        comInitialised_ = false;
    }
    UnregisterClassW(kHostClass, nullptr);
    if (uninitialise) CoUninitialize();
}

IWebBrowser2* ParseHost::Browser() {
    std::lock_guard<std::mutex> guard(lock_);
    if (!browser_ && child_) {
        IUnknown* control = nullptr;
        if (SUCCEEDED(AtlAxGetControl(child_, &control))) {
            control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser_));
            control->Release();
        }
    }
    // Done under the lock, so OnDestroy cannot release the browser between the test and the
    // AddRef. The caller must release what it gets.
    if (browser_) browser_->AddRef();
    return browser_;
}

// ---- The host window --------------------------------------------------------------------------

LRESULT CALLBACK ParseHost::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    ParseHost& host = Instance();
    switch (message) {
        case WM_CREATE:
            // A result of -1 makes CreateWindowExW destroy the window and return null to Create.
            return host.OnCreate(window);
        case WM_DESTROY:
            host.OnDestroy(window);
            return 0;
        case WM_SIZE:
            host.OnSize(LOWORD(lParam), HIWORD(lParam));
            return 0;
        default:
            // WM_ACTIVATE and WM_SETTINGCHANGE would go to the shell library's activation handlers,
            // which the handset does not offer: the default handling stands in.
            return DefWindowProcW(window, message, wParam, lParam);
    }
}

LRESULT ParseHost::OnCreate(HWND window) {
    // The ATL class reads the window text as the name of the control to create, so the ProgID
    // stands where a title would.
    HWND child =
        CreateWindowExW(0, CAXWINDOW_CLASSNAME, PIEDOCVIEW_PROGID, WS_CHILD | WS_DISABLED, CW_USEDEFAULT,
                        CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window, nullptr, nullptr, nullptr);
    IWebBrowser2* browser = nullptr;
    if (child) {
        IUnknown* control = nullptr;
        if (SUCCEEDED(AtlAxGetControl(child, &control))) {
            control->QueryInterface(IID_IWebBrowser2, reinterpret_cast<void**>(&browser));
            control->Release();
        }
    }
    DWORD cookie = 0;
    if (!browser || FAILED(AtlAdvise(browser, &events_, DIID_DWebBrowserEvents2, &cookie)) ||
        FAILED(browser->put_AddressBar(VARIANT_TRUE))) {
        // The cookie is nonzero only after a successful advise, which also means browser is set.
        if (cookie) AtlUnadvise(browser, DIID_DWebBrowserEvents2, cookie);
        if (browser) browser->Release();
        return -1;  // the child goes with the window
    }
    // The members are stored together and only after every step worked, so other threads see
    // either no host or a complete one.
    std::lock_guard<std::mutex> guard(lock_);
    window_ = window;
    child_ = child;
    browser_ = browser;
    sinkCookie_ = cookie;
    return 0;
}

void ParseHost::OnDestroy(HWND window) {
    IWebBrowser2* browser = nullptr;
    DWORD cookie = 0;
    bool created = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // A window whose creation failed never held anything, and ends no message loop.
        created = window_ == window;
        if (created) window_ = nullptr;
        // Moved into locals so that the calls into the control below run without the lock.
        browser = browser_;
        cookie = sinkCookie_;
        browser_ = nullptr;
        child_ = nullptr;
        sinkCookie_ = 0;
    }
    if (browser) {
        // The sink is disconnected before the reference goes, so the control keeps no link to
        // events_.
        if (cookie) AtlUnadvise(browser, DIID_DWebBrowserEvents2, cookie);
        browser->Release();
    }
    if (created) PostQuitMessage(0);
}

void ParseHost::OnSize(int width, int height) {
    HWND child = nullptr;
    {
        std::lock_guard<std::mutex> guard(lock_);
        child = child_;
    }
    // There is no child until OnCreate has stored it, so an earlier size message does nothing.
    if (child) MoveWindow(child, 0, 0, width, height, TRUE);
}

// ---- The event sink ---------------------------------------------------------------------------

HRESULT ParseHost::BrowserEvents::QueryInterface(REFIID riid, void** object) {
    if (!object) return E_POINTER;
    // A dispinterface adds no methods of its own to IDispatch, so one pointer answers all three
    // ids.
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDispatch) ||
        IsEqualIID(riid, DIID_DWebBrowserEvents2)) {
        *object = static_cast<IDispatch*>(this);
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT ParseHost::BrowserEvents::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

HRESULT ParseHost::BrowserEvents::GetTypeInfo(UINT, LCID, ITypeInfo** ppTInfo) {
    if (ppTInfo) *ppTInfo = nullptr;
    return E_NOTIMPL;
}

HRESULT ParseHost::BrowserEvents::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) {
    // The control calls events by their number, so no names are offered.
    return DISP_E_UNKNOWNNAME;
}

HRESULT ParseHost::BrowserEvents::Invoke(DISPID dispIdMember, REFIID, LCID, WORD, DISPPARAMS* pDispParams,
                                         VARIANT*, EXCEPINFO*, UINT*) {
    if (!pDispParams) return S_OK;
    // Arguments arrive in reverse order: for the navigation event, args[1] is the browser object
    // and args[0] the URL.
    const VARIANT* args = pDispParams->rgvarg;
    switch (dispIdMember) {
        case DISPID_TITLECHANGE:
            if (pDispParams->cArgs >= 1 && args[0].vt == VT_BSTR) {
                wchar_t title[128];
                // Cuts a long title to 127 characters and the zero.
                StringCchPrintfW(title, 128, L"%s", args[0].bstrVal ? args[0].bstrVal : L"");
                OutputDebugStringW(title);
                if (HWND window = host_->Window()) SetWindowTextW(window, title);
            }
            return S_OK;
        case DISPID_NAVIGATECOMPLETE2:
            if (pDispParams->cArgs >= 2 && args[1].vt == VT_DISPATCH) {
                const VARIANT* url = &args[0];
                // The URL may come as a reference to another variant, which is followed one level.
                if (url->vt == (VT_VARIANT | VT_BYREF) && url->pvarVal) url = url->pvarVal;
                wchar_t line[512];
                StringCchPrintfW(line, 512, L"0x%08p %s", static_cast<void*>(args[1].pdispVal),
                                 url->vt == VT_BSTR && url->bstrVal ? url->bstrVal : L"");
                OutputDebugStringW(line);
            }
            return S_OK;
        default:  // the document complete and command-state change need nothing
            return S_OK;
    }
}

}  // namespace pageparse
