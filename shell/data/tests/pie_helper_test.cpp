/*
 * Checks the page-parsing helper's life: the registry switch that can keep it from loading, its
 * start on a thread of its own, parsing and exit. InitInstance starts the work, the thread from
 * InitThread has to end before IsReady holds, and messages posted to the calling thread must then
 * be dispatched before Parse gives text. Before that point and after ExitInstance, Parse leaves
 * the caller's buffer as it was. The tests share one registry value in the machine's hive, so
 * those that write it delete it again at their end.
 */
#include "data/pie_helper.h"

#include <gtest/gtest.h>

#include <string>

#include "frame/thread_join.h"
#include "registry_value.h"

namespace {

constexpr wchar_t kKey[] = L"software\\Qor\\Pelara2D";

void SetSwitch(DWORD type, const void* data, DWORD size) {
    PutValue(HKEY_LOCAL_MACHINE, kKey, L"LoadPieHelpDll", type, data, size);
}

// Dispatches what was posted to this thread so far.
void RunPostedMessages() {
    // Posted messages come out in the order they went in, so meeting the marker means that
    // everything posted earlier has been dispatched. The null window check keeps a window's own
    // message with the same number from ending the loop early.
    constexpr UINT kMarker = WM_APP + 0x52;
    ASSERT_TRUE(PostThreadMessageW(GetCurrentThreadId(), kMarker, 0, 0));
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        if (msg.hwnd == nullptr && msg.message == kMarker) return;
        DispatchMessageW(&msg);
    }
}

TEST(PieHelperTest, OnlyADwordZeroSwitchesTheHelperOff) {
    const DWORD zero = 0, five = 5;
    const wchar_t text[] = L"0";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
        bool allowed;
    };
    // The binary case has the same four zero bytes as the last one, so the type decides as well as
    // the value. Null data deletes the value, which makes the first case "missing".
    const Case cases[] = {
        {"missing", REG_DWORD, nullptr, 0, true},    {"the string 0", REG_SZ, text, sizeof text, true},
        {"binary zero", REG_BINARY, &zero, 4, true}, {"5", REG_DWORD, &five, 4, true},
        {"0", REG_DWORD, &zero, 4, false},
    };
    for (const Case& c : cases) {
        SetSwitch(c.type, c.data, c.size);
        EXPECT_EQ(CMyPieHelperMgr::IsAllowedByRegistry(), c.allowed) << c.what;
    }
    // Leaves no switch behind, since the value outlives this test and a zero would keep the helper
    // from loading in a later one.
    SetSwitch(REG_DWORD, nullptr, 0);
}

TEST(PieHelperTest, SwitchedOffItLoadsNothing) {
    const DWORD zero = 0;
    SetSwitch(REG_DWORD, &zero, 4);
    CMyPieHelperMgr helper;
    EXPECT_FALSE(helper.InitInstance(nullptr));
    EXPECT_EQ(helper.IsEnabled(), 0);
    EXPECT_EQ(helper.IsReady(), 0);
    EXPECT_EQ(GetModuleHandleW(L"PageParse.dll"), nullptr);
    EXPECT_FALSE(helper.ExitInstance());  // nothing loaded
    EXPECT_EQ(helper.IsEnabled(), 0);
    SetSwitch(REG_DWORD, nullptr, 0);
}

TEST(PieHelperTest, AParseBeforeTheHelperIsReadyLeavesTheOutput) {
    CMyPieHelperMgr helper;
    wchar_t out[16] = L"mine";
    EXPECT_EQ(helper.Parse(L"<b>x</b>", 510, out, 16), 1);
    EXPECT_STREQ(out, L"mine");
}

TEST(PieHelperTest, LoadedItParsesUntilItExits) {
    CMyPieHelperMgr helper;
    ASSERT_TRUE(helper.InitInstance(nullptr));
    EXPECT_EQ(helper.IsEnabled(), 1);
    ASSERT_NE(helper.InitThread(), nullptr);
    // Readiness is asked only after the start thread has ended; a wait longer than ten seconds
    // fails the test here.
    ASSERT_EQ(JoinAnsweringSends(helper.InitThread(), 10000), WAIT_OBJECT_0);
    EXPECT_EQ(helper.IsReady(), 1);
    RunPostedMessages();  // the empty page loads on this thread
    wchar_t out[64] = L"untouched";
    EXPECT_EQ(helper.Parse(L"<p>Hello <b>mail</b></p>", 510, out, 64), 1);
    // Position 0 asks only that the output starts with the plain text, so whatever follows it is
    // left open.
    EXPECT_EQ(std::wstring(out).find(L"Hello mail"), 0u) << std::wstring(out);
    EXPECT_TRUE(helper.ExitInstance());
    EXPECT_EQ(helper.IsReady(), 0);
    EXPECT_EQ(helper.IsEnabled(), 0);
    wchar_t after[16] = L"kept";
    helper.Parse(L"<b>x</b>", 510, after, 16);
    EXPECT_STREQ(after, L"kept");
}

}  // namespace
