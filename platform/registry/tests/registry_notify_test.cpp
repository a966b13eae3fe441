// Change notifications within one process: what each kind of watch selects.
#include <gtest/gtest.h>

#include <string>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/host/registry.h"
#include "handset/kernel.h"
#include "handset/registry.h"

namespace {

// Owns a manual-reset event that starts unsignalled. Manual reset keeps a signal set until it is
// read through Take, so a test can write first and look afterwards.
class Event {
public:
    Event() : h_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {}
    ~Event() {
        if (h_) CloseHandle(h_);
    }
    Event(const Event&) = delete;
    Event& operator=(const Event&) = delete;
    HANDLE get() const { return h_; }
    // Whether it was signalled; rearms it.
    bool Take() {
        // The zero timeout polls without waiting. A notification therefore counts only if the
        // event was set by the time of this check, so the tests expect signals to be there when
        // the write returns.
        bool set = WaitForSingleObject(h_, 0) == WAIT_OBJECT_0;
        ResetEvent(h_);
        return set;
    }
    void Close() {
        CloseHandle(h_);
        // Clearing the handle keeps the destructor from closing it a second time.
        h_ = nullptr;
    }

private:
    HANDLE h_;
};

// Writes by path without opening a key first. The key need not exist: several tests set values
// below paths that they did not create.
LONG SetDword(const wchar_t* path, const wchar_t* name, DWORD value) {
    return hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, path, name, REG_DWORD,
                                        std::string(reinterpret_cast<const char*>(&value), 4));
}

// Closes the handle at once, so the creation is the one lasting effect. An existing key also
// counts as success.
LONG MakeKey(const wchar_t* path) {
    HKEY key = nullptr;
    LONG rc = RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, nullptr);
    if (rc == ERROR_SUCCESS) RegCloseKey(key);
    return rc;
}

TEST(RegistryWatches, WhatEachWatchSelects) {
    // Four watches with different scopes and filters observe the same writes. They are set before
    // the test creates W, so a watch has to work for a key that does not exist yet.
    Event value, key, subtree, names;
    ASSERT_NE(hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\W", L"V", value.get()), 0u);
    ASSERT_NE(hs::registry::WatchKey(HKEY_LOCAL_MACHINE, L"\\software\\test\\w", false,
                                     REG_NOTIFY_CHANGE_LAST_SET, key.get()),
              0u);
    ASSERT_NE(hs::registry::WatchKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test", true,
                                     REG_NOTIFY_CHANGE_LAST_SET | REG_NOTIFY_CHANGE_NAME, subtree.get()),
              0u);
    ASSERT_NE(hs::registry::WatchKey(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\W", false, REG_NOTIFY_CHANGE_NAME,
                                     names.get()),
              0u);
    struct Step {
        const char* what;
        std::function<LONG()> write;
        bool value, key, subtree, names;
    };
    // The steps build on one another, so their order matters. Writing V again with the same data
    // still signals. Creating a subkey reaches the name watch on W but not the last-set one. W2
    // lies under SOFTWARE\Test, so just the subtree watch sees it. Deleting the key signals the
    // value watch even though V went in the step before.
    const Step steps[] = {
        {"create the key", [] { return MakeKey(L"SOFTWARE\\Test\\W"); }, false, true, true, true},
        {"set V", [] { return SetDword(L"SOFTWARE\\Test\\W", L"v", 1); }, true, true, true, false},
        {"set V unchanged", [] { return SetDword(L"SOFTWARE\\Test\\W", L"V", 1); }, true, true, true, false},
        {"set another value", [] { return SetDword(L"SOFTWARE\\Test\\W", L"Other", 1); }, false, true, true,
         false},
        {"create a subkey", [] { return MakeKey(L"SOFTWARE\\Test\\W\\Sub"); }, false, false, true, true},
        {"set in the subkey", [] { return SetDword(L"SOFTWARE\\Test\\W\\Sub", L"V", 1); }, false, false, true,
         false},
        {"a key beside", [] { return SetDword(L"SOFTWARE\\Test\\W2", L"V", 1); }, false, false, true, false},
        {"outside", [] { return SetDword(L"SOFTWARE\\Elsewhere", L"V", 1); }, false, false, false, false},
        {"delete V",
         [] {
             // Deleting a value needs an open key, so this step opens W for the one call. The open
             // and the close are not expected to signal by themselves.
             HKEY k = nullptr;
             RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\W", 0, 0, &k);
             LONG rc = RegDeleteValueW(k, L"V");
             RegCloseKey(k);
             return rc;
         },
         true, true, true, false},
        {"delete the key", [] { return RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\W"); }, true, true,
         true, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        ASSERT_EQ(s.write(), ERROR_SUCCESS);
        // Take also resets, and all four events are read after each step, so a signal cannot carry
        // over into the next row.
        EXPECT_EQ(value.Take(), s.value);
        EXPECT_EQ(key.Take(), s.key);
        EXPECT_EQ(subtree.Take(), s.subtree);
        EXPECT_EQ(names.Take(), s.names);
    }
}

TEST(RegistryWatches, UnwatchAndGoneEventsEndAWatch) {
    Event kept, closed;
    auto keptId = hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\End", L"V", kept.get());
    auto closedId = hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\End", L"V", closed.get());
    ASSERT_NE(keptId, 0u);
    ASSERT_NE(closedId, 0u);
    // Closes the event while its watch is still registered. The next write must cope with that and
    // still signal the other watch on the same value.
    closed.Close();
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\End", L"V", 1), ERROR_SUCCESS);
    EXPECT_TRUE(kept.Take());
    EXPECT_FALSE(hs::registry::Unwatch(closedId));  // dropped by the write that found its event gone
    EXPECT_TRUE(hs::registry::Unwatch(keptId));
    EXPECT_FALSE(hs::registry::Unwatch(keptId));
    // The write itself succeeds, but with the watch removed the live event must stay unset.
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\End", L"V", 2), ERROR_SUCCESS);
    EXPECT_FALSE(kept.Take());

    // Bad requests.
    EXPECT_EQ(hs::registry::WatchValue(HKEY_LOCAL_MACHINE, L"SOFTWARE", L"V", nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    // A filter of 0 selects no kind of change, so it is refused. These calls report failure as id
    // 0, with the reason in GetLastError.
    EXPECT_EQ(hs::registry::WatchKey(HKEY_LOCAL_MACHINE, L"SOFTWARE", false, 0, kept.get()), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(hs::registry::WatchValue(reinterpret_cast<HKEY>(uintptr_t(8)), L"SOFTWARE", L"V", kept.get()),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(RegistryWatches, CeFindRegChangeRearmsAndCloses) {
    ASSERT_EQ(MakeKey(L"SOFTWARE\\Test\\Ce"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Ce", 0, 0, &key), ERROR_SUCCESS);
    // TRUE includes the subtree, which the first write relies on: it lands two levels below the
    // watched key.
    HANDLE change = CeFindFirstRegChange(key, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET);
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    EXPECT_EQ(WaitForSingleObject(change, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\Ce\\Deep\\Er", L"x", 1), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);  // stays set until rearmed
    // Rearming clears the signal and keeps the watch, so the write to "y" is reported through the
    // same handle.
    EXPECT_TRUE(CeFindNextRegChange(change));
    EXPECT_EQ(WaitForSingleObject(change, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\Ce", L"y", 1), ERROR_SUCCESS);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(CeFindCloseRegChange(change));
    // Once closed, the handle is dead both for rearming and for a second close.
    EXPECT_FALSE(CeFindNextRegChange(change));
    EXPECT_FALSE(CeFindCloseRegChange(change));
    EXPECT_EQ(CeFindFirstRegChange(nullptr, FALSE, REG_NOTIFY_CHANGE_NAME), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    RegCloseKey(key);
}

TEST(RegistryWatches, RegNotifyChangeKeyValueFiresOnce) {
    ASSERT_EQ(MakeKey(L"SOFTWARE\\Test\\Once"), ERROR_SUCCESS);
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Once", 0, 0, &key), ERROR_SUCCESS);
    Event event;
    // The last TRUE asks for asynchronous notice: the call returns at once and the event is set
    // later. With FALSE it would block until a change came.
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE),
              ERROR_SUCCESS);
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\Once", L"a", 1), ERROR_SUCCESS);
    EXPECT_TRUE(event.Take());
    // The first write used up the request, so a second one goes unreported until the caller
    // registers again.
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\Once", L"a", 2), ERROR_SUCCESS);
    EXPECT_FALSE(event.Take());
    // A watch left when its key handle closes ends with it.
    ASSERT_EQ(RegNotifyChangeKeyValue(key, FALSE, REG_NOTIFY_CHANGE_LAST_SET, event.get(), TRUE),
              ERROR_SUCCESS);
    // The key is closed with the new request still pending. The write that follows would have
    // signalled it, so an unset event shows that the request ended with the handle.
    RegCloseKey(key);
    ASSERT_EQ(SetDword(L"SOFTWARE\\Test\\Once", L"a", 3), ERROR_SUCCESS);
    EXPECT_FALSE(event.Take());
}

}  // namespace
