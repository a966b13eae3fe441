// The row each interface language gets, and the text each state shows.
#include <gtest/gtest.h>

#include "plugin_texts.h"

namespace today {
namespace {

TEST(TodayTextsTest, LanguageChoosesTheRow) {
    struct Case {
        LANGID language;
        int row;
        const wchar_t* tapText;
    };
    const Case cases[] = {
        {0x0C0C, 10, L"Appuyez ici pour lancer Lumetra™"},  // French (Canada): its primary language
        {0x0816, 26, L"Toque aqui para abrir o Lumetra™"},  // exact row, not Brazil's
        {0x0439, 0, L"Tap here to launch Lumetra™"},        // no row of its language
        {1033, 0, L"Tap here to launch Lumetra™"},         {2052, 24, L"轻击此处启动 Lumetra™"},
        {0x0401, 1, L"اضغط هنا لتشغيل Lumetra™"},  // Arabic (Egypt) finds Saudi Arabia's row
    };
    for (const Case& c : cases) {
        CPluginLocalization texts(c.language);
        EXPECT_EQ(texts.Row(), c.row) << std::hex << c.language;
        EXPECT_STREQ(texts.GetText(0), c.tapText) << std::hex << c.language;
        EXPECT_EQ(texts.GetText(4), nullptr);
        EXPECT_EQ(texts.GetText(-1), nullptr);
    }
}

TEST(TodayTextsTest, EachStateShowsItsText) {
    CPluginLocalization english(1033);
    CPluginLocalization chinese(0x0804);
    EXPECT_EQ(TextForState(english, kWaiting), nullptr);
    EXPECT_STREQ(TextForState(chinese, kWaiting), L"请稍候...");
    EXPECT_STREQ(TextForState(english, kStartSkipped), L"Tap here to launch Lumetra™");
    EXPECT_STREQ(TextForState(english, kShellEnded), L"Tap here to launch Lumetra™");
    EXPECT_STREQ(TextForState(english, kLaunching), L"Launching Lumetra™...");
    EXPECT_STREQ(TextForState(english, kRunning), L"Launching Lumetra™...");
    EXPECT_STREQ(TextForState(english, kStartFailed), L"Unable to start Lumetra™, tap here to try again.");
    EXPECT_EQ(TextForState(english, 6), nullptr);
    EXPECT_EQ(TextForState(english, -1), nullptr);
}

}  // namespace
}  // namespace today
