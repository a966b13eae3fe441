// Windows and messages between processes of one handset.
#include <dirent.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>
#include <vector>

#include "handset/host/text.h"
#include "user_test_messages.h"
#include "user_test_support.h"

namespace {
using namespace user_test;

// A child process with a window of its own, waited for until the window exists.
class ChildWindow {
public:
    ChildWindow(const char* className, const char* title) {
        ready_ = CreateEventW(nullptr, FALSE, FALSE, L"user.child.ready");
        pid_ = Spawn({"window", className, title, "user.child.ready"});
        if (pid_ > 0 && WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0) {
            hwnd_ = FindWindowW(hs::FromUtf8(className).c_str(), nullptr);
        }
    }
    ~ChildWindow() {
        if (pid_ > 0) {
            PostMessageW(hwnd_, WM_CLOSE, 0, 0);
            Reap(pid_);
        }
        CloseHandle(ready_);
    }
    HWND hwnd() const { return hwnd_; }
    pid_t pid() const { return pid_; }
    // Closes the window (its loop ends with the code the child expects) and waits for the exit.
    int Close() {
        PostMessageW(hwnd_, WM_CLOSE, 0, 0);
        int rc = Reap(pid_);
        pid_ = -1;
        return rc;
    }
    int Kill() {
        kill(pid_, SIGKILL);
        int rc = Reap(pid_);
        pid_ = -1;
        return rc;
    }

private:
    HANDLE ready_ = nullptr;
    pid_t pid_ = -1;
    HWND hwnd_ = nullptr;
};

// CPU time of every thread of a process, in nanoseconds.
uint64_t CpuNs(pid_t pid) {
    uint64_t total = 0;
    std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* d = opendir(dir.c_str());
    if (!d) return 0;
    while (dirent* e = readdir(d)) {
        if (e->d_name[0] == '.') continue;
        std::ifstream in(dir + "/" + e->d_name + "/schedstat");
        uint64_t ns = 0;
        if (in >> ns) total += ns;
    }
    closedir(d);
    return total;
}

TEST(CrossProcess, SendMessageGetsTheReceiversAnswerAndPostsGoBothWays) {
    ChildWindow child("UserChildA", "Child A");
    ASSERT_NE(child.hwnd(), nullptr);
    EXPECT_EQ(SendMessageW(child.hwnd(), kMsgAdd, 40, 2), 42);

    // The child sends back to this window while this thread still waits for its answer.
    HWND mine = MakeWindow(WS_POPUP, 0, 0, 10, 10);
    OnMessage() = [](HWND, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
        if (msg != kMsgAdd) return false;
        *result = LRESULT(wParam + WPARAM(lParam));
        return true;
    };
    EXPECT_EQ(SendMessageW(child.hwnd(), kMsgCallBack, 10, reinterpret_cast<LPARAM>(mine)), 12);

    ASSERT_TRUE(PostMessageW(child.hwnd(), kMsgPostBack, 5, reinterpret_cast<LPARAM>(mine)));
    ASSERT_TRUE(PumpUntil([&] { return !Received(mine, kMsgPosted).empty(); }));
    Seen posted = Received(mine, kMsgPosted).front();
    EXPECT_EQ(posted.wParam, 5u);
    EXPECT_EQ(posted.lParam, child.pid());
    EXPECT_EQ(child.Close(), 0);
}

TEST(CrossProcess, CopyDataCarriesItsBytes) {
    ChildWindow child("QorTavrinClass", "Tavrin");
    ASSERT_NE(child.hwnd(), nullptr);
    struct Case {
        ULONG_PTR dwData;
        size_t bytes;
    };
    for (Case c : {Case{0, 520}, Case{7, 0}, Case{0x1234, 70000}}) {
        std::vector<uint8_t> data(c.bytes, 0);
        for (size_t i = 0; i < c.bytes / 2; ++i) data[i] = uint8_t(i * 7 + 1);  // the rest stays zero
        COPYDATASTRUCT cds{c.dwData, DWORD(c.bytes), c.bytes ? data.data() : nullptr};
        DWORD_PTR answer = 0;
        ASSERT_TRUE(SendMessageTimeoutW(child.hwnd(), WM_COPYDATA, 4026, reinterpret_cast<LPARAM>(&cds),
                                        SMTO_NORMAL, 10000, &answer));
        EXPECT_EQ(answer, CopyDataDigest(c.dwData, data.data(), DWORD(c.bytes))) << c.bytes << " bytes";
    }
    COPYDATASTRUCT cds{1, 0, nullptr};
    EXPECT_FALSE(PostMessageW(child.hwnd(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_MESSAGE_SYNC_ONLY));
}

TEST(CrossProcess, FindWindowAndEnumWindowsSeeAnotherProcessesWindow) {
    ChildWindow child("QorPelara2D", "Pelara");
    HWND h = child.hwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(FindWindowW(nullptr, L"pelara"), h);
    EXPECT_EQ(FindWindowW(L"qorpelara2d", L"Pelara"), h);
    EXPECT_EQ(FindWindowW(L"QorPelara2D", L"Other"), nullptr);
    EXPECT_EQ(FindWindowW(L"NoSuchClass", nullptr), nullptr);

    std::vector<HWND> seen;
    EnumWindows(
        [](HWND hwnd, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&seen));
    EXPECT_NE(std::find(seen.begin(), seen.end(), h), seen.end());

    DWORD pid = 0;
    EXPECT_NE(GetWindowThreadProcessId(h, &pid), 0u);
    EXPECT_EQ(pid, DWORD(child.pid()));

    wchar_t text[32];
    EXPECT_EQ(GetClassNameW(h, text, 32), 11);
    EXPECT_STREQ(text, L"QorPelara2D");
    EXPECT_EQ(GetWindowTextW(h, text, 32), 6);
    EXPECT_STREQ(text, L"Pelara");
    // The text travels to the other process, whose default procedure keeps it.
    EXPECT_TRUE(SetWindowTextW(h, L"Renamed"));
    EXPECT_EQ(GetWindowTextLengthW(h), 7);
    EXPECT_EQ(GetWindowTextW(h, text, 4), 3);
    EXPECT_STREQ(text, L"Ren");
    EXPECT_EQ(FindWindowW(nullptr, L"Renamed"), h);
    // WM_GETTEXT brings the other process's answer back into this buffer.
    wchar_t answer[5] = {L'?', L'?', L'?', L'?', L'?'};
    EXPECT_EQ(SendMessageW(h, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(answer)), 4);
    EXPECT_STREQ(answer, L"Rena");
    EXPECT_EQ(child.Close(), 0);
    EXPECT_EQ(FindWindowW(L"QorPelara2D", nullptr), nullptr);
}

TEST(CrossProcess, AnotherProcessMovesHidesAndShowsAWindow) {
    ChildWindow child("QorPelara2D", "Pelara");
    HWND h = child.hwnd();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GetForegroundWindow(), h);
    // The window's own thread hears of the change: WM_WINDOWPOSCHANGED travels with its record.
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 26, 120, 130, SWP_NOZORDER | SWP_NOACTIVATE));
    EXPECT_EQ(SendMessageW(h, kMsgLastSize, 0, 0), MAKELPARAM(120, 130));
    RECT r;
    GetWindowRect(h, &r);
    EXPECT_EQ(r.top, 26);
    EXPECT_EQ(r.right, 120);

    // Hidden, it loses the foreground to this process's window; shown again, it takes it back.
    // A message posted behind the activations comes back once the child has read them.
    HWND mine = MakeWindow(WS_POPUP | WS_VISIBLE, 0, 0, 10, 10);
    auto activation = [&, n = 0]() mutable {
        ++n;
        EXPECT_TRUE(PostMessageW(h, kMsgPostBack, n, reinterpret_cast<LPARAM>(mine)));
        EXPECT_TRUE(PumpUntil([&] { return Received(mine, kMsgPosted).size() == size_t(n); }));
        return SendMessageW(h, kMsgActivation, 0, 0);
    };
    SetForegroundWindow(h);
    EXPECT_EQ(activation(), WA_ACTIVE);
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 0, 0, 0, SWP_HIDEWINDOW));
    EXPECT_FALSE(IsWindowVisible(h));
    EXPECT_EQ(GetForegroundWindow(), mine);
    EXPECT_EQ(activation(), WA_INACTIVE);
    ASSERT_TRUE(SetWindowPos(h, nullptr, 0, 26, 240, 294, SWP_SHOWWINDOW));
    EXPECT_TRUE(IsWindowVisible(h));
    EXPECT_EQ(GetForegroundWindow(), h);
    EXPECT_EQ(activation(), WA_ACTIVE);
    EXPECT_EQ(LOWORD(Received(mine, WM_ACTIVATE).back().wParam), WA_INACTIVE);
    EXPECT_EQ(child.Close(), 0);
}

TEST(CrossProcess, RegisteredMessagesHaveOneIdInEveryProcess) {
    UINT refresh = RegisterWindowMessageW(L"WM_EMAIL_REFRESH");
    EXPECT_GE(refresh, 0xC000u);
    EXPECT_LE(refresh, 0xFFFFu);
    EXPECT_EQ(RegisterWindowMessageW(L"wm_email_refresh"), refresh);
    EXPECT_NE(RegisterWindowMessageW(L"WM_EMAIL_UNREADCOUNT_CHANGE"), refresh);
    EXPECT_EQ(RegisterWindowMessageW(L""), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, L"user.registered");
    // The child sees the id this process made, and makes one that this process then sees.
    for (const char* name : {"WM_EMAIL_REFRESH", "WM_SMS_TOTALCOUNT_CHANGE"}) {
        pid_t pid = Spawn({"register", name, "user.registered"});
        ASSERT_EQ(WaitForSingleObject(event, 10000), WAIT_OBJECT_0);
        EXPECT_EQ(GetEventData(event), RegisterWindowMessageW(hs::FromUtf8(name).c_str())) << name;
        EXPECT_EQ(Reap(pid), 0);
    }
    CloseHandle(event);
}

TEST(CrossProcess, AKilledProcessesWindowGoesAndSendsToItReturn) {
    ChildWindow child("UserDoomed", "Doomed");
    HWND h = child.hwnd();
    ASSERT_NE(h, nullptr);
    HANDLE taken = CreateEventW(nullptr, FALSE, FALSE, L"user.hang.taken");
    std::atomic<LRESULT> answer{-1};
    std::thread sender([&] { answer = SendMessageW(h, kMsgHang, 0, 0); });
    ASSERT_EQ(WaitForSingleObject(taken, 10000), WAIT_OBJECT_0);

    // The receiver is busy: a send with a time-out gives up.
    DWORD_PTR result = 99;
    EXPECT_EQ(SendMessageTimeoutW(h, kMsgAdd, 1, 2, SMTO_NORMAL, 50, &result), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_EQ(result, 0u);

    EXPECT_EQ(child.Kill(), 128 + SIGKILL);
    sender.join();
    EXPECT_EQ(answer.load(), 0);
    EXPECT_FALSE(IsWindow(h));
    EXPECT_EQ(FindWindowW(L"UserDoomed", nullptr), nullptr);
    SetLastError(0);
    EXPECT_EQ(SendMessageW(h, kMsgAdd, 1, 2), 0);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageW(h, kMsgAdd, 1, 2));
    CloseHandle(taken);
}

TEST(CrossProcess, AnIdleProcessWithAWindowUsesNoCpu) {
    ChildWindow child("UserIdle", "Idle");
    ASSERT_NE(child.hwnd(), nullptr);
    ASSERT_EQ(SendMessageW(child.hwnd(), kMsgAdd, 1, 1), 2);  // its loop runs and waits again
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, DWORD(child.pid()));
    ASSERT_NE(process, nullptr);
    // The child's start-up (its threads, the first touches of the shared region) is not idling:
    // it may still be finishing on a loaded machine, so the measure starts once it has settled.
    EXPECT_EQ(WaitForSingleObject(process, 200), DWORD(WAIT_TIMEOUT));
    const uint64_t before = CpuNs(child.pid());
    EXPECT_EQ(WaitForSingleObject(process, 300), DWORD(WAIT_TIMEOUT));
    const uint64_t used = CpuNs(child.pid()) - before;
    EXPECT_LT(used, 2000000u) << used << " ns of CPU in 300 ms";
    CloseHandle(process);
    EXPECT_EQ(child.Close(), 0);
}

}  // namespace
