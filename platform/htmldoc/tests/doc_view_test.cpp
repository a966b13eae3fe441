// The document control in its hosting window: creation by name, navigation and its events, the
// document and body reached by name, and the errors of each step.
#include <gtest/gtest.h>

#include "control_host.h"

namespace {

using htmldoc_test::EventRecorder;
using htmldoc_test::HostedControl;
using htmldoc_test::RunPostedMessages;

// Default handling only, so that a window of this class is a valid window that hosts no control.
LRESULT CALLBACK PlainProc(HWND h, UINT m, WPARAM w, LPARAM l) {
    return DefWindowProcW(h, m, w, l);
}

// The window's text picks the control: HostedControl passes the program name, and the second
// window passes the class identifier instead.
TEST(AxWindow, HostsTheControlItsTextNames) {
    HostedControl host;
    ASSERT_NE(host.browser, nullptr);
    wchar_t name[32] = {};
    GetClassNameW(host.window, name, 32);
    EXPECT_STREQ(name, L"AtlAxWin80");

    // A class identifier in braces names the control too.
    wchar_t clsid[40];
    // The count includes the terminator: 38 characters for the braces, digits and hyphens, and one
    // for the null.
    ASSERT_EQ(StringFromGUID2(CLSID_PIEDocView, clsid, 40), 39);
    HWND byClsid = CreateWindowExW(0, CAXWINDOW_CLASSNAME, clsid, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(byClsid, nullptr);
    IUnknown* control = nullptr;
    EXPECT_EQ(AtlAxGetControl(byClsid, &control), S_OK);
    ASSERT_NE(control, nullptr);
    // AtlAxGetControl gave the caller a reference of its own, which has to go back apart from the
    // window's destruction.
    control->Release();
    DestroyWindow(byClsid);
}

// Tells two kinds of refusal apart: an unknown name means no window at all, while an empty name
// gives a window without a control.
TEST(AxWindow, RefusesWhatItCannotHost) {
    HostedControl host;
    // A control that does not exist fails the window's creation.
    EXPECT_EQ(CreateWindowExW(0, CAXWINDOW_CLASSNAME, L"No.SuchControl", WS_POPUP, 0, 0, 10, 10, nullptr,
                              nullptr, nullptr, nullptr),
              nullptr);
    // An empty text hosts nothing.
    HWND empty = CreateWindowExW(0, CAXWINDOW_CLASSNAME, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                 nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    // Starts as a non-null value, so that the null check below proves the call cleared it.
    IUnknown* control = reinterpret_cast<IUnknown*>(1);
    EXPECT_EQ(AtlAxGetControl(empty, &control), E_FAIL);
    EXPECT_EQ(control, nullptr);
    DestroyWindow(empty);

    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"HtmlDocPlain";
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND plain =
        CreateWindowExW(0, L"HtmlDocPlain", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    // A window of another class and a null window both count as hosting nothing, E_FAIL. A null
    // out pointer is the caller's error and gives E_POINTER even for a window that does host a
    // control.
    EXPECT_EQ(AtlAxGetControl(plain, &control), E_FAIL);
    EXPECT_EQ(AtlAxGetControl(nullptr, &control), E_FAIL);
    EXPECT_EQ(AtlAxGetControl(host.window, nullptr), E_POINTER);
    DestroyWindow(plain);
}

// Follows one navigation through its three stages: before it is asked for, while it is pending,
// and after the thread has run its messages. The sink is declared after the host and so is
// destroyed first, which is why the connection must be ended inside the test.
TEST(DocView, NavigationCompletesWhenTheHostThreadRunsItsMessages) {
    HostedControl host;
    EventRecorder sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(host.browser, &sink, DIID_DWebBrowserEvents2, &cookie), S_OK);
    EXPECT_EQ(host.browser->put_AddressBar(VARIANT_TRUE), S_OK);

    // Nothing is shown before the first navigation.
    IDispatch* document = reinterpret_cast<IDispatch*>(1);
    EXPECT_EQ(host.browser->get_Document(&document), E_FAIL);
    EXPECT_EQ(document, nullptr);
    READYSTATE state;
    ASSERT_EQ(host.browser->get_ReadyState(&state), S_OK);
    EXPECT_EQ(state, READYSTATE_UNINITIALIZED);

    BSTR url = SysAllocString(L"about:blank");
    ASSERT_EQ(host.browser->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
    SysFreeString(url);
    VARIANT_BOOL busy = VARIANT_FALSE;
    // Navigate has returned, but no message has run yet: the control is busy, still has no
    // document and has fired nothing.
    ASSERT_EQ(host.browser->get_Busy(&busy), S_OK);
    EXPECT_EQ(busy, VARIANT_TRUE);
    EXPECT_EQ(host.browser->get_Document(&document), E_FAIL);
    EXPECT_TRUE(sink.events.empty());

    // Its marker is posted behind whatever the navigation posted, so the navigation has been
    // handled when this returns.
    RunPostedMessages();
    ASSERT_EQ(host.browser->get_Busy(&busy), S_OK);
    EXPECT_EQ(busy, VARIANT_FALSE);
    ASSERT_EQ(host.browser->get_ReadyState(&state), S_OK);
    EXPECT_EQ(state, READYSTATE_COMPLETE);
    BSTR location = nullptr;
    ASSERT_EQ(host.browser->get_LocationURL(&location), S_OK);
    EXPECT_STREQ(location, L"about:blank");
    SysFreeString(location);

    // The order is part of the contract: the navigation completes, the title changes, and only
    // then is the document complete. A blank page has no title of its own, and its address is
    // reported instead.
    ASSERT_EQ(sink.events.size(), 3u);
    EXPECT_EQ(sink.events[0].id, DISPID_NAVIGATECOMPLETE2);
    EXPECT_EQ(sink.events[0].text, L"about:blank");
    EXPECT_EQ(sink.events[0].source, static_cast<IDispatch*>(host.browser));
    EXPECT_EQ(sink.events[1].id, DISPID_TITLECHANGE);
    EXPECT_EQ(sink.events[1].text, L"about:blank");
    EXPECT_EQ(sink.events[2].id, DISPID_DOCUMENTCOMPLETE);
    for (const auto& e : sink.events) EXPECT_EQ(e.thread, GetCurrentThreadId());

    ASSERT_EQ(AtlUnadvise(host.browser, DIID_DWebBrowserEvents2, cookie), S_OK);
    // The cookie is spent after the first call, so using it again must fail rather than release
    // the sink twice.
    EXPECT_EQ(AtlUnadvise(host.browser, DIID_DWebBrowserEvents2, cookie), CONNECT_E_NOCONNECTION);
    EXPECT_EQ(sink.refs, 0u);
    // A further navigation without a sink: the count staying at 3 shows that the events no longer
    // arrive.
    host.Blank();
    EXPECT_EQ(sink.events.size(), 3u);
}

// Navigate may be called from a worker, but the events must still be fired on the thread that owns
// the window.
TEST(DocView, NavigationAskedOnAnotherThreadCompletesOnTheHostThread) {
    HostedControl host;
    EventRecorder sink;
    DWORD cookie = 0;
    ASSERT_EQ(AtlAdvise(host.browser, &sink, DIID_DWebBrowserEvents2, &cookie), S_OK);
    HANDLE worker = CreateThread(
        nullptr, 0,
        [](LPVOID browser) -> DWORD {
            // In capitals, to show that the address is matched without regard to case.
            BSTR url = SysAllocString(L"ABOUT:BLANK");
            HRESULT hr =
                static_cast<IWebBrowser2*>(browser)->Navigate(url, nullptr, nullptr, nullptr, nullptr);
            SysFreeString(url);
            return static_cast<DWORD>(hr);
        },
        host.browser, 0, nullptr);
    ASSERT_NE(worker, nullptr);
    // This thread runs no messages while it waits. A Navigate that needed the host thread to
    // answer would hang here.
    ASSERT_EQ(WaitForSingleObject(worker, INFINITE), WAIT_OBJECT_0);
    // Starts as something other than S_OK, which is 0, so an exit code that could not be read
    // fails the check.
    DWORD result = 1;
    GetExitCodeThread(worker, &result);
    CloseHandle(worker);
    EXPECT_EQ(result, static_cast<DWORD>(S_OK));

    RunPostedMessages();
    ASSERT_EQ(sink.events.size(), 3u);
    for (const auto& e : sink.events) EXPECT_EQ(e.thread, GetCurrentThreadId());
    AtlUnadvise(host.browser, DIID_DWebBrowserEvents2, cookie);
}

TEST(DocView, NavigatesNowhereButTheBlankPage) {
    HostedControl host;
    // Near misses are in the list too: the blank page with a fragment, and the empty address. A
    // null address is checked separately, as it gives E_INVALIDARG instead of E_NOTIMPL.
    const wchar_t* elsewhere[] = {L"http://127.0.0.1/",       L"file:///etc/passwd", L"javascript:alert(1)",
                                  L"data:text/html,<p>x</p>", L"about:blank#x",      L""};
    for (const wchar_t* address : elsewhere) {
        BSTR url = SysAllocString(address);
        EXPECT_EQ(host.browser->Navigate(url, nullptr, nullptr, nullptr, nullptr), E_NOTIMPL) << address;
        SysFreeString(url);
    }
    EXPECT_EQ(host.browser->Navigate(nullptr, nullptr, nullptr, nullptr, nullptr), E_INVALIDARG);
    // Post data is refused even when the address itself would be accepted.
    VARIANT post;
    VariantInit(&post);
    post.vt = VT_BSTR;
    post.bstrVal = SysAllocString(L"a=b");
    BSTR url = SysAllocString(L"about:blank");
    EXPECT_EQ(host.browser->Navigate(url, nullptr, nullptr, &post, nullptr), E_NOTIMPL);
    VariantClear(&post);
    // None of the refused calls may leave a navigation pending.
    VARIANT_BOOL busy = VARIANT_TRUE;
    host.browser->get_Busy(&busy);
    EXPECT_EQ(busy, VARIANT_FALSE);

    // Stop drops a navigation that has not completed.
    ASSERT_EQ(host.browser->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
    ASSERT_EQ(host.browser->Stop(), S_OK);
    SysFreeString(url);
    // Runs whatever the dropped navigation had posted; the document must still be missing
    // afterwards.
    RunPostedMessages();
    IDispatch* document = nullptr;
    EXPECT_EQ(host.browser->get_Document(&document), E_FAIL);
}

TEST(DocView, BodyReachedByNameTakesMarkupAndGivesText) {
    HostedControl host;
    host.Blank();
    EXPECT_EQ(host.TextOf(L"Hello <b>bold</b> world"), L"Hello bold world");
    EXPECT_EQ(host.TextOf(L""), L"");

    // The element's members by name too.
    IHTMLElement* body = host.Body();
    ASSERT_NE(body, nullptr);
    DISPID ids[2] = {};
    // Capitals again: member names are looked up without regard to case.
    LPOLESTR names[] = {const_cast<LPOLESTR>(L"INNERHTML")};
    ASSERT_EQ(body->GetIDsOfNames(IID_NULL, names, 1, 0x400, ids), S_OK);
    VARIANT value;
    VariantInit(&value);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"<p>a</p><p>b</p>");
    // Automation passes the new value of a property as a named argument with this identifier,
    // hence one argument and one name in putArgs.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS putArgs{&value, &put, 1, 1};
    ASSERT_EQ(
        body->Invoke(ids[0], IID_NULL, 0x400, DISPATCH_PROPERTYPUT, &putArgs, nullptr, nullptr, nullptr),
        S_OK);
    VariantClear(&value);

    names[0] = const_cast<LPOLESTR>(L"innerText");
    ASSERT_EQ(body->GetIDsOfNames(IID_NULL, names, 1, 0x400, ids), S_OK);
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    ASSERT_EQ(body->Invoke(ids[0], IID_NULL, 0x400, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              S_OK);
    ASSERT_EQ(result.vt, VT_BSTR);
    // Each paragraph asks for two line ends on both sides, and neighbouring requests merge into
    // the larger one: two line ends between a and b, not four, and none at the edges.
    EXPECT_STREQ(result.bstrVal, L"a\r\n\r\nb");
    VariantClear(&result);
    BSTR tag = nullptr;
    ASSERT_EQ(body->get_tagName(&tag), S_OK);
    EXPECT_STREQ(tag, L"BODY");
    SysFreeString(tag);
    body->Release();

    // A new navigation gives a new, empty page; the old body keeps its own.
    body = host.Body();
    host.Blank();
    EXPECT_EQ(host.TextOf(L""), L"");
    BSTR text = nullptr;
    ASSERT_EQ(body->get_innerText(&text), S_OK);
    EXPECT_STREQ(text, L"a\r\n\r\nb");
    SysFreeString(text);
    body->Release();
}

// One Invoke on innerHTML: `args` is 0 or 1, `type` is the type of that argument, and `result`
// tells whether a place for the result is passed.
struct DispatchCase {
    const char* what;
    const IID* riid;
    WORD flags;
    UINT args;
    VARTYPE type;
    bool result;
    HRESULT expected;
};

TEST(DocView, PropertyCallsCheckTheirArguments) {
    HostedControl host;
    host.Blank();
    IHTMLElement* body = host.Body();
    ASSERT_NE(body, nullptr);

    DISPID id = 0;
    LPOLESTR unknown[] = {const_cast<LPOLESTR>(L"outerHTML")};
    // A failed lookup must also overwrite the identifier, which starts as 0 here, with
    // DISPID_UNKNOWN.
    EXPECT_EQ(body->GetIDsOfNames(IID_NULL, unknown, 1, 0, &id), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(id, DISPID_UNKNOWN);
    LPOLESTR known[] = {const_cast<LPOLESTR>(L"innerHTML")};
    // The name is a known one, so the failure comes from the interface identifier, which has to be
    // IID_NULL.
    EXPECT_EQ(body->GetIDsOfNames(IID_IDispatch, known, 1, 0, &id), DISP_E_UNKNOWNINTERFACE);

    const DispatchCase cases[] = {
        {"another interface", &IID_IDispatch, DISPATCH_PROPERTYGET, 0, VT_EMPTY, true,
         DISP_E_UNKNOWNINTERFACE},
        {"a get with an argument", &IID_NULL, DISPATCH_PROPERTYGET, 1, VT_BSTR, true, DISP_E_BADPARAMCOUNT},
        {"a get without a result", &IID_NULL, DISPATCH_PROPERTYGET, 0, VT_EMPTY, false, E_INVALIDARG},
        {"a put without its value", &IID_NULL, DISPATCH_PROPERTYPUT, 0, VT_EMPTY, false,
         DISP_E_BADPARAMCOUNT},
        {"a put of a number", &IID_NULL, DISPATCH_PROPERTYPUT, 1, VT_I4, false, DISP_E_TYPEMISMATCH},
        {"a method call", &IID_NULL, DISPATCH_METHOD, 0, VT_EMPTY, true, DISP_E_MEMBERNOTFOUND},
    };
    for (const DispatchCase& c : cases) {
        VARIANT arg;
        VariantInit(&arg);
        arg.vt = c.type;
        // VariantClear frees the string below, so a variant marked VT_BSTR needs one that was
        // really allocated.
        if (c.type == VT_BSTR) arg.bstrVal = SysAllocString(L"x");
        DISPPARAMS params{c.args ? &arg : nullptr, nullptr, c.args, 0};
        VARIANT result;
        VariantInit(&result);
        EXPECT_EQ(body->Invoke(DISPID_IHTMLELEMENT_INNERHTML, *c.riid, 0, c.flags, &params,
                               c.result ? &result : nullptr, nullptr, nullptr),
                  c.expected)
            << c.what;
        VariantClear(&result);
        VariantClear(&arg);
    }
    DISPPARAMS none{nullptr, nullptr, 0, 0};
    VARIANT result;
    VariantInit(&result);
    // The flags and arguments are right for a get, which leaves the identifier as the only reason
    // to fail.
    EXPECT_EQ(body->Invoke(12345, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, &result, nullptr, nullptr),
              DISP_E_MEMBERNOTFOUND);
    EXPECT_EQ(body->put_innerHTML(nullptr), S_OK);  // a null BSTR is the empty string
    EXPECT_EQ(body->get_innerText(nullptr), E_POINTER);
    body->Release();
}

// The sink and the extra browser reference outlive the host, so the control can be questioned
// after its window has gone.
TEST(DocView, DestroyingTheHostReleasesTheControlAndEndsItsWork) {
    EventRecorder sink;
    IWebBrowser2* browser = nullptr;
    {
        HostedControl host;
        DWORD cookie = 0;
        ASSERT_EQ(AtlAdvise(host.browser, &sink, DIID_DWebBrowserEvents2, &cookie), S_OK);
        // The one reference is the connection's, as the recorder starts at 0.
        EXPECT_EQ(sink.refs, 1u);
        browser = host.browser;
        // HostedControl gives up its own reference when it is destroyed; this one keeps the
        // control alive past the block.
        browser->AddRef();
        BSTR url = SysAllocString(L"about:blank");
        ASSERT_EQ(browser->Navigate(url, nullptr, nullptr, nullptr, nullptr), S_OK);
        SysFreeString(url);
    }
    // The host went before the navigation completed: it never will, and the control says so.
    VARIANT_BOOL busy = VARIANT_TRUE;
    ASSERT_EQ(browser->get_Busy(&busy), S_OK);
    EXPECT_EQ(busy, VARIANT_FALSE);
    BSTR url = SysAllocString(L"about:blank");
    EXPECT_EQ(browser->Navigate(url, nullptr, nullptr, nullptr, nullptr), E_UNEXPECTED);
    SysFreeString(url);
    // Losing the window does not end the connection; the control holds its sink until its own last
    // reference goes.
    EXPECT_EQ(sink.refs, 1u);
    browser->Release();
    EXPECT_EQ(sink.refs, 0u);  // the last reference took the control and its sinks
    EXPECT_TRUE(sink.events.empty());
}

}  // namespace
