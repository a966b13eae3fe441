// PageParse.dll as its client drives it: loaded by name, its four exports bound by name, the host
// created on a thread that runs a message loop, the page loaded, several documents parsed and the
// host destroyed, which ends that loop.
#include <gtest/gtest.h>

#include <string>

#include <windows.h>

#include "handset/host/com.h"

namespace {

using CreateFn = int (*)();
using InitFn = int (*)();
using ParseFn = int (*)(const wchar_t*, int, wchar_t*, int);
using DestroyFn = int (*)();

constexpr UINT kMarker = WM_APP + 0x51;

// Dispatches the thread's messages up to everything posted before the call. False when the loop
// ended first (WM_QUIT), with its code in *quitCode.
bool RunPostedMessages(WPARAM* quitCode = nullptr) {
    if (!PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0)) return false;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (!msg.hwnd && msg.message == kMarker) return true;
        DispatchMessageW(&msg);
    }
    if (quitCode) *quitCode = msg.wParam;
    return false;
}

// The loop on this thread has been told to end (WM_QUIT, which comes after the posted messages),
// with its code in *quitCode. Never waits.
bool QuitPosted(WPARAM* quitCode) {
    if (!RunPostedMessages(quitCode)) return true;
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            *quitCode = msg.wParam;
            return true;
        }
        DispatchMessageW(&msg);
    }
    return false;
}

class PageParse : public testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"\\windows\\PageParse.dll");
        ASSERT_NE(module_, nullptr);
        create_ = reinterpret_cast<CreateFn>(GetProcAddress(module_, "CreateParseHTML"));
        init_ = reinterpret_cast<InitFn>(GetProcAddress(module_, "InitParseHTML"));
        parse_ = reinterpret_cast<ParseFn>(GetProcAddress(module_, "ParseHTML"));
        destroy_ = reinterpret_cast<DestroyFn>(GetProcAddress(module_, "DestoryParseHTML"));
        ASSERT_TRUE(create_ && init_ && parse_ && destroy_);
    }
    void TearDown() override {
        if (module_) FreeLibrary(module_);
    }

    // The host window, found by its name while it still has it (the page's title renames it).
    void Create() {
        ASSERT_EQ(create_(), 0);
        host_ = FindWindowW(nullptr, L"MiniPIE");
        ASSERT_NE(host_, nullptr);
    }

    // Created, the page loaded and the load completed by the message loop.
    void Ready() {
        Create();
        ASSERT_EQ(init_(), 0);
        ASSERT_TRUE(RunPostedMessages());
    }

    // The text of the HTML, or "(untouched)" when the output was left as it was.
    std::wstring Parse(const wchar_t* html, int capacity = 512) {
        std::wstring out(static_cast<size_t>(capacity > 0 ? capacity : 1), L'#');
        out[0] = L'~';
        EXPECT_EQ(parse_(html, 0, out.data(), capacity), 0);
        if (out[0] == L'~') return L"(untouched)";
        return out.c_str();
    }

    HMODULE module_ = nullptr;
    CreateFn create_ = nullptr;
    InitFn init_ = nullptr;
    ParseFn parse_ = nullptr;
    DestroyFn destroy_ = nullptr;
    HWND host_ = nullptr;
};

TEST_F(PageParse, CallingSequenceOnOneThread) {
    Create();
    HWND host = host_;
    EXPECT_FALSE(IsWindowVisible(host));
    EXPECT_EQ(GetWindowThreadProcessId(host, nullptr), GetCurrentThreadId());
    EXPECT_EQ(GetWindowLongW(host, GWL_STYLE) & (WS_CLIPSIBLINGS | WS_CLIPCHILDREN),
              WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    HWND child = GetWindow(host, GW_CHILD);
    ASSERT_NE(child, nullptr);
    wchar_t className[32] = {};
    GetClassNameW(child, className, 32);
    EXPECT_STREQ(className, L"AtlAxWin80");
    EXPECT_EQ(GetWindowLongW(child, GWL_STYLE) & (WS_CHILD | WS_DISABLED), WS_CHILD | WS_DISABLED);
    RECT client{}, childRect{};
    GetClientRect(host, &client);
    GetClientRect(child, &childRect);
    EXPECT_EQ(childRect.right, client.right);
    EXPECT_EQ(childRect.bottom, client.bottom);
    // One host per process.
    EXPECT_EQ(create_(), 0);
    EXPECT_EQ(GetWindow(child, GW_HWNDNEXT), nullptr);

    // Nothing shown yet, then the empty page still loading: the output stays.
    EXPECT_EQ(Parse(L"<b>x</b>"), L"(untouched)");
    ASSERT_EQ(init_(), 0);
    EXPECT_EQ(Parse(L"<b>x</b>"), L"(untouched)");
    ASSERT_TRUE(RunPostedMessages());
    // The page's title names the host window.
    wchar_t title[64] = {};
    GetWindowTextW(host, title, 64);
    EXPECT_STREQ(title, L"about:blank");

    EXPECT_EQ(Parse(L"Hello <b>bold</b> world"), L"Hello bold world");
    EXPECT_EQ(Parse(L""), L"");
    EXPECT_EQ(Parse(L"<p>one</p><p>two &amp; three</p>"), L"one\r\n\r\ntwo & three");
    EXPECT_EQ(Parse(L"<html><head><style>p{}</style></head><body><script>x()</script>Hi<br>there"),
              L"Hi\r\nthere");
    EXPECT_EQ(Parse(L"<table><tr><td>a<td>b</table><ul><li>c<li>d</ul>"), L"a\tb\r\nc\r\nd");
    EXPECT_EQ(Parse(L"%s %d <i>\u00E9t\u00E9</i>"), L"%s %d \u00E9t\u00E9");

    ASSERT_EQ(destroy_(), 0);
    WPARAM quit = 1;
    EXPECT_TRUE(QuitPosted(&quit));
    EXPECT_EQ(quit, 0u);
    EXPECT_FALSE(IsWindow(host));
    EXPECT_EQ(Parse(L"gone"), L"(untouched)");
    EXPECT_EQ(destroy_(), 0);  // nothing left to destroy
}

TEST_F(PageParse, LoadedFromTheLoadersInitialisationThread) {
    Create();
    HANDLE loader = CreateThread(
        nullptr, 0,
        [](LPVOID init) -> DWORD {
            reinterpret_cast<InitFn>(init)();
            return 1;
        },
        reinterpret_cast<LPVOID>(init_), 0, nullptr);
    ASSERT_NE(loader, nullptr);
    ASSERT_EQ(WaitForSingleObject(loader, INFINITE), WAIT_OBJECT_0);
    CloseHandle(loader);
    ASSERT_TRUE(RunPostedMessages());
    EXPECT_EQ(Parse(L"<div>from</div><div>another thread</div>"), L"from\r\nanother thread");

    // Only the creating thread can destroy the host.
    HANDLE other = CreateThread(
        nullptr, 0,
        [](LPVOID destroy) -> DWORD {
            reinterpret_cast<DestroyFn>(destroy)();
            return 0;
        },
        reinterpret_cast<LPVOID>(destroy_), 0, nullptr);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(WaitForSingleObject(other, INFINITE), WAIT_OBJECT_0);
    CloseHandle(other);
    EXPECT_TRUE(IsWindow(host_));
    WPARAM quit = 1;
    EXPECT_FALSE(QuitPosted(&quit));

    ASSERT_EQ(destroy_(), 0);
    EXPECT_TRUE(QuitPosted(&quit));
    EXPECT_FALSE(IsWindow(host_));
}

TEST_F(PageParse, OutputIsBoundedAndBadArgumentsChangeNothing) {
    Ready();
    struct Bound {
        const wchar_t* html;
        int capacity;
        const wchar_t* text;
    };
    const Bound bounds[] = {
        {L"<b>abcdefgh</b>", 5, L"abcd"}, {L"abcdefgh", 9, L"abcdefgh"},
        {L"abcdefgh", 8, L"abcdefg"},     {L"abc", 1, L""},
        {L"abc", 0, L"(untouched)"},      {L"abc", -4, L"(untouched)"},
    };
    for (const Bound& b : bounds) EXPECT_EQ(Parse(b.html, b.capacity), b.text) << b.capacity;

    // A cut text ends in its zero and leaves the rest of the buffer alone.
    wchar_t out[8];
    std::fill(std::begin(out), std::end(out), L'#');
    parse_(L"abcdefgh", 0, out, 5);
    EXPECT_STREQ(out, L"abcd");
    EXPECT_EQ(out[5], L'#');

    EXPECT_EQ(Parse(nullptr), L"(untouched)");
    EXPECT_EQ(parse_(L"abc", 0, nullptr, 10), 0);
    std::wstring huge(9u << 20, L'x');
    EXPECT_EQ(Parse(huge.c_str()), L"(untouched)");
    // Broken markup is still text.
    EXPECT_EQ(Parse(L"<p>unclosed <b>bold <i"), L"unclosed bold");
    EXPECT_EQ(Parse(L"</div></p>stray<<>>"), L"stray<<>>");
    ASSERT_EQ(destroy_(), 0);
    WPARAM quit = 1;
    EXPECT_TRUE(QuitPosted(&quit));
}

TEST_F(PageParse, WithoutTheControlNothingIsCreatedAndNothingBreaks) {
    ASSERT_TRUE(hs::com::RemoveClass(CLSID_PIEDocView));
    ASSERT_EQ(create_(), 0);
    EXPECT_EQ(FindWindowW(nullptr, L"MiniPIE"), nullptr);
    EXPECT_EQ(init_(), 0);
    EXPECT_EQ(Parse(L"x"), L"(untouched)");
    EXPECT_EQ(destroy_(), 0);
    // The failed creation ended no message loop.
    WPARAM quit = 1;
    EXPECT_FALSE(QuitPosted(&quit));
}

TEST_F(PageParse, ServesNoClassesAsAnInProcessServer) {
    using GetClassObjectFn = HRESULT (*)(REFCLSID, REFIID, LPVOID*);
    using PlainFn = HRESULT (*)();
    auto getClassObject = reinterpret_cast<GetClassObjectFn>(GetProcAddress(module_, "DllGetClassObject"));
    auto canUnload = reinterpret_cast<PlainFn>(GetProcAddress(module_, "DllCanUnloadNow"));
    auto registerServer = reinterpret_cast<PlainFn>(GetProcAddress(module_, "DllRegisterServer"));
    auto unregisterServer = reinterpret_cast<PlainFn>(GetProcAddress(module_, "DllUnregisterServer"));
    ASSERT_TRUE(getClassObject && canUnload && registerServer && unregisterServer);

    void* factory = reinterpret_cast<void*>(1);
    EXPECT_EQ(getClassObject(CLSID_PIEDocView, IID_IClassFactory, &factory), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(factory, nullptr);
    EXPECT_EQ(getClassObject(CLSID_PIEDocView, IID_IClassFactory, nullptr), E_POINTER);
    EXPECT_EQ(registerServer(), S_OK);
    EXPECT_EQ(unregisterServer(), S_OK);

    EXPECT_EQ(canUnload(), S_OK);
    ASSERT_EQ(create_(), 0);
    EXPECT_EQ(canUnload(), S_FALSE);  // the host window needs the module
    ASSERT_EQ(destroy_(), 0);
    EXPECT_EQ(canUnload(), S_OK);
}

}  // namespace
