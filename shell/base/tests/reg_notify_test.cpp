// CRegNotify and CJRegistryNotifyContainer over the platform's notification service: starting
// and stopping, what the callbacks get, writes of another process, and closing with the container.
#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <vector>

#include "base/reg_notify.h"
#include "base/registry_notify_container.h"

namespace {

constexpr DWORD kGuardMs = 20000;  // a guard against a hang, not a way to wait
constexpr const wchar_t* kKey = L"SOFTWARE\\Qor\\NotifyTest";

// Counts the callbacks of one subscriber and lets the test wait for the next one.
struct Counter {
    Counter() : arrived(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~Counter() { CloseHandle(arrived); }
    static void Callback(void* context, DWORD parameter) {
        auto* self = static_cast<Counter*>(context);
        self->lastParameter = parameter;
        self->lastContext = context;
        ++self->calls;
        SetEvent(self->arrived);
    }
    bool Wait() { return WaitForSingleObject(arrived, kGuardMs) == WAIT_OBJECT_0; }

    HANDLE arrived;
    std::atomic<int> calls{0};
    std::atomic<DWORD> lastParameter{0};
    std::atomic<void*> lastContext{nullptr};
};

bool Write(const wchar_t* name, DWORD value) {
    return SUCCEEDED(RegistrySetDWORD(HKEY_LOCAL_MACHINE, kKey, name, value));
}

DWORD WriteFromAnotherProcess(const std::wstring& name, DWORD value) {
    std::wstring line = std::wstring(kKey) + L" " + name + L" " + std::to_wstring(value);
    PROCESS_INFORMATION info{};
    if (!CreateProcessW(L"\\Windows\\ShellRegNotifyChild.exe", line.data(), nullptr, nullptr, FALSE, 0,
                        nullptr, nullptr, nullptr, &info)) {
        return 1000 + GetLastError();
    }
    DWORD code = 999;
    if (WaitForSingleObject(info.hProcess, kGuardMs) == WAIT_OBJECT_0)
        GetExitCodeProcess(info.hProcess, &code);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    return code;
}

TEST(RegNotify, MissingPartsAreRefused) {
    CRegNotify notify;
    EXPECT_EQ(notify.Start(), E_INVALIDARG);  // never initialised
    struct Case {
        HKEY root;
        const wchar_t* subkey;
        const wchar_t* name;
    } cases[] = {
        {nullptr, kKey, L"V"}, {HKEY_LOCAL_MACHINE, nullptr, L"V"}, {HKEY_LOCAL_MACHINE, kKey, nullptr}};
    for (const Case& c : cases) {
        EXPECT_EQ(notify.Initialize(c.root, c.subkey, c.name, Counter::Callback, nullptr, 0), E_INVALIDARG);
    }
    // Stored, but an empty name cannot be watched.
    ASSERT_EQ(notify.Initialize(HKEY_LOCAL_MACHINE, kKey, L"", Counter::Callback, nullptr, 0), S_OK);
    EXPECT_EQ(notify.Start(), E_INVALIDARG);
    EXPECT_FALSE(notify.IsStarted());
}

TEST(RegNotify, StartTwiceRegistersOnceAndStopTwiceDoesNothing) {
    Counter counter, fence;
    CRegNotify notify, last;
    ASSERT_EQ(notify.Initialize(HKEY_LOCAL_MACHINE, kKey, L"Twice", Counter::Callback, &counter, 5), S_OK);
    ASSERT_EQ(notify.Start(), S_OK);
    ASSERT_EQ(notify.Start(), S_OK);
    // Subscribed after it, on the same value: its callback comes after every earlier one.
    ASSERT_EQ(last.Initialize(HKEY_LOCAL_MACHINE, kKey, L"Twice", Counter::Callback, &fence, 6), S_OK);
    ASSERT_EQ(last.Start(), S_OK);

    ASSERT_TRUE(Write(L"Twice", 1));
    ASSERT_TRUE(counter.Wait());
    ASSERT_TRUE(fence.Wait());
    EXPECT_EQ(counter.calls, 1);

    notify.Stop();
    notify.Stop();
    EXPECT_FALSE(notify.IsStarted());
    ASSERT_TRUE(Write(L"Twice", 2));
    ASSERT_TRUE(fence.Wait());
    EXPECT_EQ(counter.calls, 1);

    // Stopped, it can start again.
    ASSERT_EQ(notify.Start(), S_OK);
    ASSERT_TRUE(Write(L"Twice", 3));
    ASSERT_TRUE(counter.Wait());
    EXPECT_EQ(counter.calls, 2);
}

TEST(RegNotify, AWriteOfAnotherProcessCallsBackWithTheContextAndParameter) {
    Counter counter;
    CRegNotify notify;
    ASSERT_EQ(notify.Initialize(HKEY_LOCAL_MACHINE, kKey, L"FromChild", Counter::Callback, &counter, 0xC0DE),
              S_OK);
    ASSERT_EQ(notify.Start(), S_OK);
    ASSERT_EQ(WriteFromAnotherProcess(L"FromChild", 9), 0u);
    ASSERT_TRUE(counter.Wait());
    EXPECT_EQ(counter.lastContext, &counter);
    EXPECT_EQ(counter.lastParameter, 0xC0DEu);
}

// Counts the changes it is told of, with the data of the last one.
class CountingListener : public CJRegistryNotifyListener {
public:
    CountingListener() : arrived_(CreateEventW(nullptr, FALSE, FALSE, nullptr)) {}
    ~CountingListener() { CloseHandle(arrived_); }
    void OnRegistryChange(HREGNOTIFY handle, const BYTE* data, UINT size) override {
        lastHandle = handle;
        lastValue = data && size == sizeof(DWORD) ? *reinterpret_cast<const DWORD*>(data) : 0;
        ++calls;
        SetEvent(arrived_);
    }
    bool Wait() { return WaitForSingleObject(arrived_, kGuardMs) == WAIT_OBJECT_0; }

    std::atomic<int> calls{0};
    std::atomic<HREGNOTIFY> lastHandle{nullptr};
    std::atomic<DWORD> lastValue{0};

private:
    HANDLE arrived_;
};

TEST(RegistryNotifyContainer, DeliversToTheListenerAndClosesEveryHandleWhenDestroyed) {
    const wchar_t* names[] = {L"One", L"Two", L"Three"};
    CountingListener listener;
    std::vector<HREGNOTIFY> handles;
    {
        CJRegistryNotifyContainer container;
        EXPECT_EQ(container.AddCallbackNotify(HKEY_LOCAL_MACHINE, kKey, L"One", nullptr), nullptr);
        EXPECT_FALSE(container.AddWindowNotify(HKEY_LOCAL_MACHINE, kKey, L"One", nullptr, WM_APP, 0));
        for (const wchar_t* name : names) {
            HREGNOTIFY h = container.AddCallbackNotify(HKEY_LOCAL_MACHINE, kKey, name, &listener);
            ASSERT_NE(h, nullptr) << name;
            handles.push_back(h);
        }
        DWORD value = 10;
        for (size_t i = 0; i < handles.size(); ++i) {
            ASSERT_TRUE(Write(names[i], ++value));
            ASSERT_TRUE(listener.Wait()) << names[i];
            EXPECT_EQ(listener.lastHandle, handles[i]);
            EXPECT_EQ(listener.lastValue, value);
        }
    }
    EXPECT_EQ(listener.calls, 3);
    // Closed by the container: the service no longer knows them.
    for (HREGNOTIFY h : handles) EXPECT_EQ(RegistryCloseNotification(h), E_INVALIDARG);

    // A subscriber made after them on the last value is called after any of them would have been.
    Counter fence;
    CRegNotify last;
    ASSERT_EQ(last.Initialize(HKEY_LOCAL_MACHINE, kKey, L"Three", Counter::Callback, &fence, 0), S_OK);
    ASSERT_EQ(last.Start(), S_OK);
    for (const wchar_t* name : names) ASSERT_TRUE(Write(name, 99));
    ASSERT_TRUE(fence.Wait());
    EXPECT_EQ(listener.calls, 3);
}

}  // namespace
