// What the operator editions change on the home tab: the cell-broadcast line (10), the home-zone
// mark (3), the missed-call, launch and feed buttons (4, 6, 11), and nothing of theirs in edition 0.
#include "handset/host/phone_state.h"
#include "home_fixture.h"

namespace {

using namespace home_test;

constexpr wchar_t kHomeKey[] = L"\\SOFTWARE\\Qor\\Pelara2D\\Home";

std::wstring Shown(const Text& text) {
    const wchar_t* chars = text.GetText().GetBuffer();
    return chars != nullptr ? chars : L"";
}

TEST_F(HomeWidgetTest, EditionTenShowsACellBroadcastWithoutItsTrailingBlanks) {
    SetDword(HKEY_LOCAL_MACHINE, kHomeKey, L"OPERATOR", 10);
    HomeWidget& home = Build();
    LogWatch log;
    ASSERT_TRUE(hs::phone::SendCellBroadcast(L"Storm warning   "));
    ASSERT_TRUE(log.Wait("QorHome HomeWidget::RILResultProc(80000004)"));
    {
        std::lock_guard<std::recursive_mutex> guard(home.StateLock());
        EXPECT_EQ(Shown(home.GetBroadcastText()), L"Storm warning");
    }
    // The radio's buffer is read within its size and never written; blanks only stay.
    struct Case {
        DWORD code;
        const wchar_t* data;
        DWORD chars;
        const wchar_t* shown;
    } cases[] = {
        {RIL_NOTIFY_CELLBROADCAST, L"   ", 4, L"   "},
        {RIL_NOTIFY_CELLBROADCAST, L"abcdef", 3, L"abc"},
        {RIL_NOTIFY_CELLBROADCAST, nullptr, 0, L"abc"},
        {RIL_NOTIFY_GPRSCONNECTIONSTATUS, L"x", 2, L"abc"},
    };
    for (const Case& c : cases) {
        std::wstring before = c.data != nullptr ? c.data : L"";
        HomeWidget::RILResultProc(c.code, c.data, c.chars * sizeof(wchar_t), DWORD_PTR(&home));
        EXPECT_EQ(Shown(home.GetBroadcastText()), c.shown);
        if (c.data != nullptr) EXPECT_EQ(std::wstring(c.data), before);
    }
}

}  // namespace
