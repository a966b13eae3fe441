// The state-and-notifications service: one-call reads and writes, subscriptions fired by writes of
// other processes, closing (also from inside a callback), window messages and the ordinals.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr DWORD kGuardMs = 20000;  // a guard against a hang, not a way to wait
constexpr const wchar_t* kKey = L"SOFTWARE\\NotifyTest";

// Runs NotifyTestChild.exe with the arguments and returns its exit code.
DWORD RunChild(const std::wstring& arguments) {
    // CreateProcessW may write to the command line, so it gets a copy of its own. The line holds
    // the arguments alone; the child still finds the first of them in argv[1].
    std::wstring line = arguments;
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"\\Windows\\NotifyTestChild.exe", line.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, nullptr, &info)) {
        // Launch errors are moved above 1000 to keep them apart from the child's own codes 0, 2
        // and 3: a missing program gives 1002.
        return 1000 + GetLastError();
    }
    // Stays 999 when the child has not ended in time.
    DWORD code = 999;
    if (WaitForSingleObject(info.hProcess, kGuardMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return code;
}

// What the callbacks of one subscriber saw; each callback also sets `arrived`.
struct Seen {
    HREGNOTIFY handle;
    DWORD_PTR userData;
    // Kept apart from data, since an existing value of no bytes and a deleted value both leave
    // data empty.
    bool hasData;
    std::vector<BYTE> data;
};
// Its address travels as the user data, so a recorder must stay in place and outlive its
// subscriptions.
class Recorder {
public:
    // Auto-reset, so one Wait uses up one signal, and two callbacks before a Wait count as one.
    // The tests therefore wait after each write before making the next.
    Recorder() : arrived_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Recorder() { CloseHandle(arrived_); }

    static void Callback(HREGNOTIFY h, DWORD_PTR user, const BYTE* data, const UINT size) {
        auto* self = reinterpret_cast<Recorder*>(user);
        {
            std::lock_guard<std::mutex> hold(self->lock_);
            // The bytes are copied because the service owns them only for the length of the call.
            // A deleted value comes as null with size 0, which makes an empty vector.
            self->seen_.push_back(Seen{h, user, data != nullptr, std::vector<BYTE>(data, data + size)});
        }
        // Called with the lock released and before the event is set: once Wait returns, whatever
        // the hook did, such as closing the handle, is done.
        if (self->onCall) self->onCall(h);
        SetEvent(self->arrived_);
    }
    bool Wait() { return WaitForSingleObject(arrived_, kGuardMs) == WAIT_OBJECT_0; }
    // A copy taken under the lock, as callbacks append on the service's thread while the test
    // reads.
    std::vector<Seen> Seen_() {
        std::lock_guard<std::mutex> hold(lock_);
        return seen_;
    }
    size_t Count() { return Seen_().size(); }
    HRESULT Subscribe(const wchar_t* name, HREGNOTIFY* h, const wchar_t* key = kKey) {
        return RegistryNotifyCallback(HKEY_LOCAL_MACHINE, key, name, Callback,
                                      reinterpret_cast<DWORD_PTR>(this), nullptr, h);
    }

    // Read without the lock on the service's thread, so it is set before subscribing.
    void (*onCall)(HREGNOTIFY) = nullptr;

private:
    HANDLE arrived_;
    std::mutex lock_;
    std::vector<Seen> seen_;
};

// Data of any other size gives 0, so the tests write numbers other than 0 and a wrong size can't
// pass for a match.
DWORD AsDword(const std::vector<BYTE>& data) {
    DWORD v = 0;
    if (data.size() == sizeof v) std::memcpy(&v, data.data(), sizeof v);
    return v;
}

TEST(StateNotify, ReadsAndWritesOneValue) {
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKey, L"Count", 42), S_OK);
    // The read below also asks for "count" where "Count" was written: names ignore case.
    DWORD value = 0;
    // A leading backslash and doubled separators name the same key.
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\\\NotifyTest", L"count", &value), S_OK);
    EXPECT_EQ(value, 42u);

    ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, kKey, L"Name", L"Pelara"), S_OK);
    wchar_t text[16] = L"unchanged";
    EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, kKey, L"Name", text, 16), S_OK);
    EXPECT_STREQ(text, L"Pelara");

    // A text stored without its NUL reads whole.
    HKEY key = nullptr;
    // RegistrySetString always stores the NUL, so the bare text has to be written through the
    // plain registry call.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, kKey, 0, 0, &key), ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetValueExW(key, L"Bare", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 3 * sizeof(WCHAR)),
        ERROR_SUCCESS);
    RegCloseKey(key);
    EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, kKey, L"Bare", text, 16), S_OK);
    EXPECT_STREQ(text, L"abc");

    // What each getter returns for a value. "Name" holds "Pelara", which needs 7 characters with
    // its NUL, and the buffer in the loop has 4; "Count" fails as text by its type, before any
    // size is looked at.
    struct Case {
        const wchar_t* name;
        HRESULT dword, string;
    } cases[] = {
        {L"Missing", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)},
        {L"Count", S_OK, HRESULT_FROM_WIN32(ERROR_INVALID_DATATYPE)},
        {L"Name", HRESULT_FROM_WIN32(ERROR_INVALID_DATATYPE), HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER)},
    };
    for (const Case& c : cases) {
        DWORD number = 7;
        wchar_t small[4] = L"old";
        EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kKey, c.name, &number), c.dword) << c.name;
        EXPECT_EQ(RegistryGetString(HKEY_LOCAL_MACHINE, kKey, c.name, small, 4), c.string) << c.name;
        // Only a failed read must leave the 7 alone; the row of "Count" reads 42 over it.
        if (FAILED(c.dword)) {
            EXPECT_EQ(number, 7u) << c.name;
        }
        EXPECT_STREQ(small, L"old") << c.name;  // a failure leaves the buffer as it was
    }
    // A missing key gives the same error as a missing value.
    EXPECT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NoSuchKey", L"Count", &value),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(RegistryGetDWORD(nullptr, kKey, L"Count", &value), E_INVALIDARG);
    EXPECT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, kKey, L"Name", nullptr), E_INVALIDARG);
}

TEST(StateNotify, ACallbackComesWhenAnotherProcessWritesAValueThatDidNotExist) {
    Recorder r;
    HREGNOTIFY h = nullptr;
    // Neither the key nor the value exists yet. The service takes that as the value's first state
    // and watches all the same; the child's write then creates both.
    ASSERT_EQ(r.Subscribe(L"Signal", &h, L"SOFTWARE\\NotifyTest\\NotYet"), S_OK);
    ASSERT_NE(h, nullptr);

    ASSERT_EQ(RunChild(L"dword SOFTWARE\\NotifyTest\\NotYet Signal 7"), 0u);
    ASSERT_TRUE(r.Wait());
    std::vector<Seen> seen = r.Seen_();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].handle, h);
    EXPECT_EQ(seen[0].userData, reinterpret_cast<DWORD_PTR>(&r));
    EXPECT_EQ(AsDword(seen[0].data), 7u);

    // Text comes as the caller reads it, with its NUL; a deleted value as no data.
    ASSERT_EQ(RunChild(L"text SOFTWARE\\NotifyTest\\NotYet Signal hi"), 0u);
    ASSERT_TRUE(r.Wait());
    // Deleting the key takes the value with it, which reaches the subscriber as a change too.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\NotifyTest\\NotYet"), ERROR_SUCCESS);
    ASSERT_TRUE(r.Wait());
    seen = r.Seen_();
    ASSERT_EQ(seen.size(), 3u);
    // Three characters, h, i and the NUL, each as wide as this platform's wchar_t and not as the
    // registry stores them.
    std::vector<BYTE> hi(3 * sizeof(wchar_t));
    std::memcpy(hi.data(), L"hi", hi.size());
    EXPECT_EQ(seen[1].data, hi);
    EXPECT_FALSE(seen[2].hasData);
    EXPECT_TRUE(seen[2].data.empty());
    EXPECT_EQ(RegistryCloseNotification(h), S_OK);
}

TEST(StateNotify, AClosedSubscriptionGetsNothingAndCanBeMadeAgain) {
    Recorder closed, open;
    HREGNOTIFY first = nullptr, sibling = nullptr;
    // The order matters: subscriptions to one value are delivered in the order they were made, so
    // this one comes before its sibling. The check after the close rests on that.
    ASSERT_EQ(closed.Subscribe(L"Value", &first), S_OK);
    ASSERT_EQ(open.Subscribe(L"Value", &sibling), S_OK);
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKey, L"Value", 1), S_OK);
    ASSERT_TRUE(closed.Wait());
    ASSERT_TRUE(open.Wait());

    EXPECT_EQ(RegistryCloseNotification(first), S_OK);
    EXPECT_EQ(RegistryCloseNotification(first), E_INVALIDARG);  // once closed it names nothing
    ASSERT_EQ(RunChild(L"dword SOFTWARE\\NotifyTest Value 2"), 0u);
    // Both are delivered in one pass of the one thread: the sibling's callback means the closed
    // one's would have come first.
    ASSERT_TRUE(open.Wait());
    EXPECT_EQ(closed.Count(), 1u);

    HREGNOTIFY again = nullptr;
    ASSERT_EQ(closed.Subscribe(L"Value", &again), S_OK);
    // Handles count upwards and are not used twice, so the old one can't close the new
    // subscription by mistake.
    EXPECT_NE(again, first);
    ASSERT_EQ(RunChild(L"dword SOFTWARE\\NotifyTest Value 3"), 0u);
    ASSERT_TRUE(closed.Wait());
    std::vector<Seen> seen = closed.Seen_();
    // The writes of 1 and 3; the 2 fell between the close and the new subscription.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].handle, again);
    EXPECT_EQ(AsDword(seen[1].data), 3u);
    EXPECT_EQ(RegistryCloseNotification(again), S_OK);
    EXPECT_EQ(RegistryCloseNotification(sibling), S_OK);
}

TEST(StateNotify, ACallbackMayCloseItsOwnSubscription) {
    Recorder self, sibling;
    // This close runs on the service's thread, which must not wait for the delivery it is itself
    // in, or it would hang for good.
    self.onCall = [](HREGNOTIFY h) { EXPECT_EQ(RegistryCloseNotification(h), S_OK); };
    HREGNOTIFY h = nullptr, other = nullptr;
    ASSERT_EQ(self.Subscribe(L"Once", &h), S_OK);
    ASSERT_EQ(sibling.Subscribe(L"Once", &other), S_OK);
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKey, L"Once", 1), S_OK);
    ASSERT_TRUE(self.Wait());
    // The sibling's first signal has to be used up here, or the wait after the second write would
    // return at once on the old one.
    ASSERT_TRUE(sibling.Wait());
    ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKey, L"Once", 2), S_OK);
    ASSERT_TRUE(sibling.Wait());
    // Subscribed before its sibling, so a second callback would already have been counted when the
    // sibling's came.
    EXPECT_EQ(self.Count(), 1u);
    EXPECT_EQ(RegistryCloseNotification(h), E_INVALIDARG);
    EXPECT_EQ(RegistryCloseNotification(other), S_OK);
}

TEST(StateNotify, ManyValuesEachFireOnlyTheirOwnSubscribers) {
    // More values than one wait can watch: they share the service's waits.
    constexpr int kValues = 100;
    // Built in place at full size: a recorder holds a mutex and can't be moved, and its address is
    // the user data.
    std::vector<Recorder> recorders(kValues);
    std::vector<HREGNOTIFY> handles(kValues);
    for (int i = 0; i < kValues; ++i) {
        ASSERT_EQ(recorders[i].Subscribe((L"v" + std::to_wstring(i)).c_str(), &handles[i]), S_OK) << i;
    }
    // With 64 handles to a wait, one of them the wake event, v0 to v62 get slots of their own.
    // From v63 on they share, starting again at the first slot: v63 joins v0, v64 joins v1 and v99
    // joins v36. The list covers both members of one shared slot and two values that share with
    // others.
    for (int i : {99, 0, 63, 64}) {
        ASSERT_EQ(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKey, (L"v" + std::to_wstring(i)).c_str(), i + 1),
                  S_OK);
        ASSERT_TRUE(recorders[i].Wait()) << i;
        EXPECT_EQ(AsDword(recorders[i].Seen_().back().data), DWORD(i + 1));
    }
    size_t total = 0;
    for (Recorder& r : recorders) total += r.Count();
    // One callback for each write. A neighbour in a shared slot that fired for a value not its own
    // would raise the sum.
    EXPECT_EQ(total, 4u);
    for (HREGNOTIFY h : handles) EXPECT_EQ(RegistryCloseNotification(h), S_OK);
}

// The test takes the message from the queue itself and never dispatches it, so the window needs no
// handling of its own.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcW(hwnd, msg, wParam, lParam);
}

// The next message for the window, by waiting on this thread's queue.
bool NextMessage(HWND hwnd, MSG* msg) {
    for (;;) {
        // Looks before it waits, since the wait below wakes for new input and may pass over a
        // message that is already queued.
        if (PeekMessageW(msg, hwnd, 0, 0, PM_REMOVE)) return true;
        // With no handles to wait on, WAIT_OBJECT_0 means that input came. It may be for something
        // else, so the loop looks again; a timeout ends it.
        if (MsgWaitForMultipleObjects(0, nullptr, FALSE, kGuardMs, QS_ALLINPUT) != WAIT_OBJECT_0)
            return false;
    }
}

TEST(StateNotify, AWindowGetsTheMessageWithTheDwordAndTheUserData) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = PlainProc;
    wc.lpszClassName = L"NotifyTestWindow";
    ASSERT_TRUE(RegisterClassW(&wc));
    // Created on this thread, so the service's posted message lands in the queue that NextMessage
    // reads.
    HWND hwnd =
        CreateWindowExW(0, wc.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);
    constexpr UINT kMsg = WM_APP + 5;
    HREGNOTIFY h = nullptr;
    ASSERT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, kKey, L"State", hwnd, kMsg, 0x1234, nullptr, &h),
              S_OK);

    // wParam carries the number only for a REG_DWORD of four bytes; the text "busy" still posts a
    // message, with 0.
    struct Step {
        const wchar_t* args;
        WPARAM wParam;
    } steps[] = {{L"dword SOFTWARE\\NotifyTest State 42", 42}, {L"text SOFTWARE\\NotifyTest State busy", 0}};
    for (const Step& s : steps) {
        ASSERT_EQ(RunChild(s.args), 0u);
        MSG msg{};
        ASSERT_TRUE(NextMessage(hwnd, &msg)) << s.args;
        EXPECT_EQ(msg.message, kMsg);
        EXPECT_EQ(msg.wParam, s.wParam) << s.args;
        EXPECT_EQ(msg.lParam, 0x1234);
    }
    // Closed before the window is destroyed, so no later write posts to a window that is gone.
    EXPECT_EQ(RegistryCloseNotification(h), S_OK);
    EXPECT_EQ(RegistryNotifyWindow(HKEY_LOCAL_MACHINE, kKey, L"State", nullptr, kMsg, 0, nullptr, &h),
              E_INVALIDARG);
    DestroyWindow(hwnd);
}

// Only a callback that isn't null is needed; every subscription in the next test is refused, so it
// never runs.
void Ignore(HREGNOTIFY, DWORD_PTR, const BYTE*, const UINT) {}

TEST(StateNotify, BadSubscriptionsAreRefused) {
    HREGNOTIFY h = nullptr;
    // Any pointer that isn't null will do, as a condition is refused without being read.
    auto* condition = reinterpret_cast<NOTIFICATIONCONDITION*>(&h);
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kKey, L"V", Ignore, 0, condition, &h), E_NOTIMPL);
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kKey, L"V", nullptr, 0, nullptr, &h), E_INVALIDARG);
    EXPECT_EQ(RegistryNotifyCallback(nullptr, kKey, L"V", Ignore, 0, nullptr, &h), E_INVALIDARG);
    EXPECT_EQ(RegistryNotifyCallback(HKEY_LOCAL_MACHINE, kKey, L"V", Ignore, 0, nullptr, nullptr),
              E_INVALIDARG);
    // No refused call has written a handle.
    EXPECT_EQ(h, nullptr);
    EXPECT_EQ(RegistryCloseNotification(nullptr), E_INVALIDARG);
    // Handles count up from 1, and the tests here open little more than a hundred, so this number
    // names none.
    EXPECT_EQ(RegistryCloseNotification(reinterpret_cast<HREGNOTIFY>(0x7777)), E_INVALIDARG);
}

// The ordinals are checked with every other table (the modules' tests); by name too:
TEST(StateNotify, AygshellServesTheServicesCallsByName) {
    HMODULE ayg = LoadLibraryW(L"aygshell.dll");
    ASSERT_NE(ayg, nullptr);
    // Comparing addresses shows that the module hands out the very function linked here, not
    // another that behaves alike.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(ayg, L"RegistryGetDWORD")),
              reinterpret_cast<void*>(&RegistryGetDWORD));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(ayg, L"RegistryGetString")),
              reinterpret_cast<void*>(&RegistryGetString));
    EXPECT_TRUE(FreeLibrary(ayg));
}

}  // namespace
