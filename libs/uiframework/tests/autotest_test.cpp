// The automation channel with an engine of the test's own: what reaches the engine, records cut at
// 1024 characters, and the answers commands give before anything is queued.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "qfwAutoTest.h"

namespace {
// Stands in for the script engine and keeps what the channel sends it in three vectors, so a test
// can compare records, traces and results after the calls. The other methods just return fixed
// numbers. An engine lives on the test's stack while the channel is a shared instance, so it has
// to be detached before the test returns.
class FakeEngine : public IMaScriptEngine {
public:
    int RegisterCommand(const wchar_t*, MaCommandHandler, void*) override { return 1; }
    int Heartbeat() override { return 1; }
    int Reserved() override { return 0; }
    int Record(const wchar_t* name, const wchar_t* format, ...) override {
        va_list args;
        va_start(args, format);
        wchar_t text[2048] = {};
        // Writing at most 2047 characters into a zeroed buffer keeps the terminator. The room is
        // well above 1024, so a cut seen by the test comes from the channel and not from this
        // fake.
        _vsnwprintf(text, 2047, format, args);
        va_end(args);
        // Name and text are joined by a bar so that one string comparison covers both.
        records.push_back(std::wstring(name) + L"|" + text);
        return 1;
    }
    int Trace(const wchar_t* text) override {
        traces.push_back(text);
        return 1;
    }
    int Operation5(void*, void*) override { return 5; }
    int SetResultValue(const wchar_t*, int) override { return 1; }
    int SetResult(const wchar_t* text) override {
        results.push_back(text);
        return 1;
    }
    int Operation8(void*, void*) override { return 1; }
    std::vector<std::wstring> records, traces, results;
};
}  // namespace

// Holds only while no engine is attached to the shared instance: recording and tracing still
// answer 1, while the calls that need an engine's answer give 0.
TEST(CqAutoTest, WithoutAnEngineReportsNothing) {
    CqAutoTest* automation = GetAutoTestInstance();
    EXPECT_EQ(automation, CqAutoTest::Instance());
    EXPECT_EQ(automation->Record(L"qfwClickButton", L"{CtrlID=%d}", 1), 1);
    EXPECT_EQ(automation->Trace(L"x"), 1);
    EXPECT_EQ(automation->SetResult(L"ok"), 0);
    EXPECT_EQ(automation->PassToEngine5(nullptr, nullptr), 0);
    EXPECT_EQ(automation->DumpScene(0x30000), 1);
}

TEST(CqAutoTest, RecordsAreCutAndCommandsCheckTheirArguments) {
    FakeEngine engine;
    CqAutoTest* automation = CqAutoTest::Instance();
    automation->AttachEngine(&engine);
    const std::wstring longText(1500, L'x');
    automation->Record(L"qfwChangeEdit", L"{CtrlID=%d} {%s}", 7, longText.c_str());
    automation->Record(L"qfwClickButton", L"{%s}", L"100%s");  // a text is never read as a format
    ASSERT_EQ(engine.records.size(), 2u);
    // The formatted text would be 12 characters of prefix, 1500 of x and a closing brace, 1513 in
    // all. The cut keeps 1024, so the brace is lost, and the name with its bar adds 14 for a total
    // of 1038.
    EXPECT_EQ(engine.records[0].size(), std::wstring(L"qfwChangeEdit|").size() + 1024);
    EXPECT_EQ(engine.records[1], L"qfwClickButton|{100%s}");
    struct Case {
        int command;
        std::vector<const wchar_t*> argv;
        const wchar_t* result;
    } cases[] = {
        {0, {L"qfwLaunchDialog"}, L"BadCmd"},
        {0, {L"qfwLaunchDialog", L"Main", L"ByClickButton"}, L"ok"},
        {1, {L"qfwEndDialog"}, L"BadCmd"},
        {2, {L"qfwSetActiveScene", L"SceneID=3"}, L"BadCmd"},
        {4, {L"qfwChangeEdit", L"CtrlID=4"}, L"CmdFail"},
        {12, {L"qfwNoSuchCommand"}, L"BadCmd"},
        // Not initialised: nothing runs the queue, so a queued command fails.
        {3, {L"qfwClickButton", L"CtrlID= 12"}, L"CmdFail"},
    };
    for (const Case& c : cases) {
        engine.results.clear();
        const int answer = automation->CommandHandler(c.command, static_cast<int>(c.argv.size()),
                                                      const_cast<const wchar_t**>(c.argv.data()));
        // Each command must report exactly one result, and the results are cleared before every
        // case so that earlier ones do not count.
        ASSERT_EQ(engine.results.size(), 1u) << c.command;
        EXPECT_EQ(engine.results[0], c.result) << c.command;
        // The return value mirrors the result text: 0 goes with "ok" and 1 with either failure.
        EXPECT_EQ(answer, std::wstring(c.result) == L"ok" ? 0 : 1) << c.command;
    }
    automation->AttachEngine(nullptr);
}
