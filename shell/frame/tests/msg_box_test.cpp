// The worker message box: a box on its own thread answers through the callback, a second Show
// closes the first, and Close reaches only the box's own window. The boxes are the test's own:
// a window of the box's title on the box thread that tells when it is up and answers IDOK to a
// WM_COMMAND and the close result IDCANCEL to WM_CLOSE, as the platform's box does.
#include <gtest/gtest.h>

#include <vector>

#include "frame/msg_box.h"

namespace {

HANDLE g_up = nullptr;
HANDLE g_boxThread = nullptr;  // the thread of the last box shown

// A box titled "Stubborn" does not close on WM_CLOSE, like a platform box that hangs.
LRESULT CALLBACK BoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CLOSE) {
        wchar_t title[32] = {};
        GetWindowTextW(window, title, 32);
        if (wcscmp(title, L"Stubborn") == 0) return 0;
    }
    if (message == WM_COMMAND || message == WM_CLOSE) {
        SetWindowLongPtrW(window, GWLP_USERDATA, message == WM_COMMAND ? IDOK : IDCANCEL);
        DestroyWindow(window);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int TestBox(HWND, LPCWSTR, LPCWSTR title, UINT) {
    DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &g_boxThread, 0, FALSE,
                    DUPLICATE_SAME_ACCESS);
    HWND window = CreateWindowExW(0, L"MsgBoxTestBox", title, WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                  nullptr, nullptr);
    SetEvent(g_up);
    int result = 0;
    MSG message;
    while (IsWindow(window) && GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == window && message.message == WM_CLOSE) result = IDCANCEL;
        DispatchMessageW(&message);
        if (message.hwnd == window && message.message == WM_COMMAND) result = IDOK;
    }
    return result;
}

struct Answers {
    std::vector<int> results;
    std::vector<DWORD> threads;
};

void Record(int result, void* argument) {
    auto* answers = static_cast<Answers*>(argument);
    answers->results.push_back(result);
    answers->threads.push_back(GetCurrentThreadId());
}

class MsgBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc = {};
        wc.lpfnWndProc = BoxProc;
        wc.lpszClassName = L"MsgBoxTestBox";
        RegisterClassW(&wc);
        g_up = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        CMsgBox::SetShowFunction(TestBox);
    }
    void TearDown() override {
        CMsgBox::SetShowFunction(nullptr);
        CloseHandle(g_up);
    }
    static bool Up() { return WaitForSingleObject(g_up, 5000) == WAIT_OBJECT_0; }
    static HWND Find(const wchar_t* title) { return FindWindowW(L"MsgBoxTestBox", title); }
};

TEST_F(MsgBoxTest, TheAnswerComesToTheCallbackOnTheBoxThread) {
    Answers answers;
    CMsgBox box;
    ASSERT_EQ(box.Initialize(this), 0);
    EXPECT_FALSE(box.IsShowing());
    box.Close();  // nothing showing: nothing happens
    ASSERT_TRUE(box.Show(L"Question", L"Delete it?", MB_YESNO, Record, &answers));
    EXPECT_TRUE(box.IsShowing());
    ASSERT_TRUE(Up());
    HWND shown = Find(L"Question");
    ASSERT_NE(shown, nullptr);
    PostMessageW(shown, WM_COMMAND, IDOK, 0);
    box.Deinitialize();  // the answered box's thread is joined
    EXPECT_EQ(answers.results, std::vector<int>{IDOK});
    EXPECT_NE(answers.threads[0], GetCurrentThreadId());
    EXPECT_FALSE(box.IsShowing());
}

TEST_F(MsgBoxTest, ASecondShowClosesTheFirstWhoseCallbackGetsTheCloseResult) {
    Answers answers;
    CMsgBox box;
    box.Initialize(this);
    ASSERT_TRUE(box.Show(L"First", L"one", MB_OKCANCEL, Record, &answers));
    ASSERT_TRUE(Up());
    ASSERT_TRUE(box.Show(L"Second", L"two", MB_OK, Record, &answers));
    EXPECT_EQ(answers.results, std::vector<int>{IDCANCEL});
    EXPECT_EQ(Find(L"First"), nullptr);
    ASSERT_TRUE(Up());
    EXPECT_NE(Find(L"Second"), nullptr);
    box.Close();
    EXPECT_EQ(answers.results, (std::vector<int>{IDCANCEL, IDCANCEL}));
    EXPECT_FALSE(box.IsShowing());
}

TEST_F(MsgBoxTest, ClosingOneBoxLeavesAnotherOfTheSameTitle) {
    Answers first, second;
    CMsgBox one, two;
    one.Initialize(this);
    two.Initialize(this);
    ASSERT_TRUE(one.Show(L"Same", L"one", MB_OK, Record, &first));
    ASSERT_TRUE(Up());
    ASSERT_TRUE(two.Show(L"Same", L"two", MB_OK, Record, &second));
    ASSERT_TRUE(Up());
    two.Close();
    EXPECT_EQ(second.results, std::vector<int>{IDCANCEL});
    EXPECT_TRUE(first.results.empty());
    EXPECT_TRUE(one.IsShowing());
    EXPECT_NE(Find(L"Same"), nullptr);
    one.Deinitialize();
    EXPECT_EQ(first.results, std::vector<int>{IDCANCEL});
}

TEST_F(MsgBoxTest, ABoxThatOutlivesCloseNeverAnswersItsOwner) {
    Answers answers;
    {
        CMsgBox box;
        box.Initialize(this);
        ASSERT_TRUE(box.Show(L"Stubborn", L"hangs", MB_OK, Record, &answers));
        ASSERT_TRUE(Up());
        box.Close();  // waits its 6 seconds, then lets the thread go
        EXPECT_FALSE(box.IsShowing());
    }
    // The owner is gone; the box ends only now, and its answer goes nowhere.
    PostMessageW(Find(L"Stubborn"), WM_COMMAND, IDOK, 0);
    ASSERT_EQ(WaitForSingleObject(g_boxThread, 5000), WAIT_OBJECT_0);
    EXPECT_TRUE(answers.results.empty());
    CloseHandle(g_boxThread);
}

}  // namespace
