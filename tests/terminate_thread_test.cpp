// A program on the platform's own API: a thread that TerminateThread ended while it computed
// changes nothing afterwards, whatever platform calls come after its computation.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>

namespace {

constexpr const wchar_t* kKey = L"Software\\Qor\\TerminateTest";
constexpr UINT kLate = WM_APP + 1;     // what the ended thread would post
constexpr UINT kForLoop = WM_APP + 2;  // what its PeekMessage loop would take and record

struct Worker {
    HWND mainWindow = nullptr;
    HANDLE file = nullptr;
    HANDLE started = nullptr;
    HANDLE exited = nullptr;
    uint64_t work = 0;  // iterations of its computation
    std::atomic<bool> computed{false};
};

// Set when the thread really ends: its thread-local objects go as it unwinds.
struct ExitSignal {
    HANDLE event = nullptr;
    ~ExitSignal() {
        if (event) SetEvent(event);
    }
};
thread_local ExitSignal t_exit;

DWORD WINAPI WorkerMain(LPVOID parameter) {
    auto* w = static_cast<Worker*>(parameter);
    t_exit.event = w->exited;
    MSG msg;
    PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE);  // its message queue, for the loop below
    SetEvent(w->started);
    volatile uint64_t h = 1469598103934665603ull;
    for (uint64_t i = 0; i < w->work; ++i) h = (h ^ i) * 1099511628211ull;
    w->computed = true;

    HKEY key = nullptr;
    const DWORD value = DWORD(h);
    if (RegCreateKeyExW(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, 0, nullptr, &key, nullptr) == ERROR_SUCCESS) {
        RegSetValueExW(key, L"Late", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(key);
    }
    DWORD written = 0;
    WriteFile(w->file, "late", 4, &written, nullptr);
    PostMessageW(w->mainWindow, kLate, 0, 0);
    for (;;) {
        if (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE) && msg.message == kForLoop) {
            WriteFile(w->file, "peeked", 6, &written, nullptr);
            return 0;
        }
        h = (h ^ msg.message) * 1099511628211ull;
    }
}

LRESULT CALLBACK MainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// One try: true when the thread was still computing as TerminateThread returned (else the try
// says nothing and another, with more work, is made).
bool EndWhileComputing(uint64_t work, HWND mainWindow, HANDLE file) {
    Worker w;
    w.mainWindow = mainWindow;
    w.file = file;
    w.work = work;
    w.started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    w.exited = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    DWORD tid = 0;
    HANDLE thread = CreateThread(nullptr, 0, WorkerMain, &w, 0, &tid);
    EXPECT_NE(thread, nullptr);
    EXPECT_EQ(WaitForSingleObject(w.started, INFINITE), WAIT_OBJECT_0);
    EXPECT_TRUE(PostThreadMessageW(tid, kForLoop, 0, 0));
    EXPECT_TRUE(TerminateThread(thread, 7));
    const bool computing = !w.computed;
    // The handle is signalled at once, with the code given; the thread itself ends at its next call.
    EXPECT_EQ(WaitForSingleObject(thread, 0), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 7u);
    EXPECT_EQ(WaitForSingleObject(w.exited, INFINITE), WAIT_OBJECT_0);
    CloseHandle(thread);
    CloseHandle(w.started);
    CloseHandle(w.exited);
    return computing;
}

TEST(TerminateThread, AThreadEndedWhileItComputesWritesNoValueFileOrMessageAfterwards) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = MainProc;
    wc.lpszClassName = L"TerminateTestMain";
    ASSERT_TRUE(RegisterClassW(&wc));
    HWND mainWindow =
        CreateWindowExW(0, wc.lpszClassName, L"", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mainWindow, nullptr);
    HANDLE file = CreateFileW(L"\\late.txt", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                              nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    bool proved = false;
    for (uint64_t work = uint64_t(1) << 26; !proved && work <= (uint64_t(1) << 32); work <<= 2) {
        proved = EndWhileComputing(work, mainWindow, file);
        if (!proved) {
            // It finished first and wrote: that is taken back, and the next try computes longer.
            RegDeleteKeyW(HKEY_CURRENT_USER, kKey);
            SetFilePointer(file, 0, nullptr, FILE_BEGIN);
            SetEndOfFile(file);
            MSG msg;
            while (PeekMessageW(&msg, mainWindow, kLate, kLate, PM_REMOVE)) {
            }
            continue;
        }
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, kKey, 0, 0, &key) == ERROR_SUCCESS) {
            DWORD value = 0, size = sizeof value;
            EXPECT_EQ(
                RegQueryValueExW(key, L"Late", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                ERROR_FILE_NOT_FOUND);
            RegCloseKey(key);
        }
        EXPECT_EQ(GetFileSize(file, nullptr), 0u);
        MSG msg;
        EXPECT_FALSE(PeekMessageW(&msg, mainWindow, kLate, kLate, PM_REMOVE));
    }
    EXPECT_TRUE(proved) << "the thread always finished computing before TerminateThread returned";
    CloseHandle(file);
    DestroyWindow(mainWindow);
}

}  // namespace
