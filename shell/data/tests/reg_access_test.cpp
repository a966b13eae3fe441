/*
 * Checks typed registry reads, the opening and creating of keys, and watches that call back when a
 * value is written. RegKeyAccess is opened on a key, asked for values by name and type, and
 * closed, after which its reads fail. RegValueWatch needs Set before Start, then reports each
 * write to a callback until Stop. The tests write through PutValue in the current user's hive, and
 * the watch tests wait on events that the callback sets.
 */
#include "data/reg_access.h"

#include <gtest/gtest.h>

#include <string>

#include "registry_value.h"

namespace {

constexpr wchar_t kKey[] = L"Software\\Test\\RegAccess";

void SetValue(const wchar_t* name, DWORD type, const void* data, DWORD size) {
    PutValue(HKEY_CURRENT_USER, kKey, name, type, data, size);
}

TEST(RegKeyAccessTest, TypedReadsRefuseOtherTypesAndShortBuffers) {
    const DWORD five = 5;
    const wchar_t one[] = L"1";
    const std::wstring thirty(30, L'x');
    SetValue(L"Dword", REG_DWORD, &five, 4);
    // One character and its terminator take four bytes, the size of a DWORD, so only the type can
    // make QueryDword refuse it. The binary value below tests the same with the very bytes of the
    // number 5.
    SetValue(L"Four", REG_SZ, one, 4);  // a text of exactly 4 bytes
    SetValue(L"Long", REG_SZ, thirty.c_str(), DWORD((thirty.size() + 1) * sizeof(wchar_t)));
    SetValue(L"Binary", REG_BINARY, &five, 4);

    RegKeyAccess key;
    ASSERT_TRUE(key.Open(HKEY_CURRENT_USER, kKey));
    DWORD value = 77;
    EXPECT_TRUE(key.QueryDword(L"Dword", &value));
    EXPECT_EQ(value, 5u);
    struct Case {
        const wchar_t* name;
        BOOL dword;
        BOOL string10;
        BOOL string40;
    };
    // Buffer sizes count characters, not bytes: "Long" needs 31 with its terminator, so 10 fail
    // and 40 are enough. A text that does not fit makes the read fail.
    const Case cases[] = {
        {L"Dword", TRUE, FALSE, FALSE},   {L"Four", FALSE, TRUE, TRUE},
        {L"Long", FALSE, FALSE, TRUE},  // 10 characters cannot hold 30
        {L"Binary", FALSE, FALSE, FALSE}, {L"Missing", FALSE, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        DWORD d = 0;
        wchar_t small[10] = {};
        wchar_t large[40] = {};
        EXPECT_EQ(key.QueryDword(c.name, &d), c.dword) << c.name;
        EXPECT_EQ(key.QueryString(c.name, small, 10), c.string10) << c.name;
        EXPECT_EQ(key.QueryString(c.name, large, 40), c.string40) << c.name;
    }
    wchar_t text[40] = {};
    ASSERT_TRUE(key.QueryString(L"Long", text, 40));
    EXPECT_EQ(std::wstring(text), thirty);
    EXPECT_FALSE(key.QueryDword(nullptr, &value));
    // Close resets the handle to null, and a read on the closed object returns FALSE for a value
    // that was found before.
    key.Close();
    EXPECT_EQ(key.GetKey(), nullptr);
    EXPECT_FALSE(key.QueryDword(L"Dword", &value));
}

TEST(RegKeyAccessTest, OpenOrCreateMakesTheKeyThatOpenDoesNot) {
    // Two levels below the test key are missing, so one OpenOrCreate call has to make both.
    constexpr wchar_t kNew[] = L"Software\\Test\\RegAccess\\New\\Deeper";
    RegKeyAccess key;
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, kNew));
    EXPECT_FALSE(key.Open(HKEY_CURRENT_USER, nullptr));
    EXPECT_FALSE(key.OpenOrCreate(nullptr, kNew, 0));
    EXPECT_FALSE(key.OpenOrCreate(HKEY_CURRENT_USER, nullptr, 0));
    ASSERT_TRUE(key.OpenOrCreate(HKEY_CURRENT_USER, kNew, 0));
    // Closing first makes the next Open look the key up in the registry again, which shows that it
    // was really stored.
    key.Close();
    EXPECT_TRUE(key.Open(HKEY_CURRENT_USER, kNew));
    key.Close();
}

// Counts the calls of one watch and wakes the test at each.
struct Calls {
    // The event resets itself, so each successful wait uses up one signal and the next wait needs
    // a new call.
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    LONG count = 0;
    ~Calls() { CloseHandle(event); }
    static void Callback(DWORD_PTR context, DWORD_PTR parameter, RegValueWatch* watch) {
        auto* calls = reinterpret_cast<Calls*>(context);
        EXPECT_EQ(parameter, 42u);
        EXPECT_NE(watch, nullptr);
        // The count goes up before the event is set, so a test that wakes from its wait already
        // sees the new number.
        InterlockedIncrement(&calls->count);
        SetEvent(calls->event);
    }
};

TEST(RegValueWatchTest, EveryWriteCallsBackAlsoTheSameValueAgain) {
    // Declared before the watch and therefore destroyed after it; the watch holds its address as
    // the callback's context.
    Calls calls;
    RegValueWatch watch;
    ASSERT_EQ(watch.Set(HKEY_CURRENT_USER, kKey, L"DeleteTime", Calls::Callback, DWORD_PTR(&calls), 42),
              S_OK);
    ASSERT_EQ(watch.Start(), S_OK);
    const DWORD value = 9;
    for (int i = 1; i <= 3; ++i) {
        // The same 9 is written each time, so the callback answers to writing and not to a
        // difference. Waiting after each write keeps two writes from merging into one signal.
        SetValue(L"DeleteTime", REG_DWORD, &value, 4);
        ASSERT_EQ(WaitForSingleObject(calls.event, 5000), WAIT_OBJECT_0) << "write " << i;
        EXPECT_EQ(calls.count, i);
    }
}

TEST(RegValueWatchTest, StartsOnceAndStopsForGood) {
    Calls calls;
    Calls witness;  // subscribed after the tested watch: its call comes after any of that one's
    RegValueWatch watch;
    RegValueWatch later;
    watch.Stop();  // never started: nothing happens
    EXPECT_EQ(watch.Start(), E_INVALIDARG);
    EXPECT_EQ(watch.Set(nullptr, kKey, L"V", Calls::Callback, 0, 0), E_INVALIDARG);
    EXPECT_EQ(watch.Set(HKEY_CURRENT_USER, nullptr, L"V", Calls::Callback, 0, 0), E_INVALIDARG);
    EXPECT_EQ(watch.Set(HKEY_CURRENT_USER, kKey, nullptr, Calls::Callback, 0, 0), E_INVALIDARG);
    ASSERT_EQ(watch.Set(HKEY_CURRENT_USER, kKey, L"V", Calls::Callback, DWORD_PTR(&calls), 42), S_OK);
    ASSERT_EQ(watch.Start(), S_OK);
    // A second Start succeeds without subscribing again; the single call counted after the first
    // write shows it.
    ASSERT_EQ(watch.Start(), S_OK);
    ASSERT_EQ(later.Set(HKEY_CURRENT_USER, kKey, L"V", Calls::Callback, DWORD_PTR(&witness), 42), S_OK);
    ASSERT_EQ(later.Start(), S_OK);

    const DWORD value = 1;
    SetValue(L"V", REG_DWORD, &value, 4);
    ASSERT_EQ(WaitForSingleObject(witness.event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(calls.count, 1);
    watch.Stop();
    EXPECT_FALSE(watch.IsStarted());
    SetValue(L"V", REG_DWORD, &value, 4);
    // That no call came cannot be waited for directly. The later watch's call marks the moment by
    // which the stopped one would have had its own, so the count can be read without a fixed
    // delay.
    ASSERT_EQ(WaitForSingleObject(witness.event, 5000), WAIT_OBJECT_0);
    EXPECT_EQ(calls.count, 1);  // one subscription, and it is gone
}

}  // namespace
