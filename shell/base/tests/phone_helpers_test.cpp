// The dialer hand-over, seen from the phone program's stand-in (its record in
// <root>/standins/cprog.log), and the e-mail setup program's path.
#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "base/phone_helpers.h"
#include "handset/host/root.h"
#include "handset/host/text.h"

namespace {

constexpr DWORD kWait = 20000;

class Dialer : public ::testing::Test {
protected:
    void SetUp() override {
        // Made before the stand-in runs, so it signals this very event after each record.
        recorded_ = CreateEventW(nullptr, FALSE, FALSE, L"StandIn.cprog.Recorded");
        ASSERT_NE(recorded_, nullptr);
    }
    void TearDown() override {
        CloseRunningPhoneProgram();
        CloseHandle(recorded_);
    }

    // Waits for the stand-in's next record line.
    bool WaitRecorded() { return WaitForSingleObject(recorded_, kWait) == WAIT_OBJECT_0; }

    static std::vector<std::string> Records() {
        std::ifstream in(hs::RootPath("standins/cprog.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    static HWND DialerWindow() { return FindWindowW(L"PhoneCanvasWorkerCls", L"PhoneCanvasWorker"); }

    // Closes the stand-in by WM_CLOSE and waits for its process to end.
    void CloseRunningPhoneProgram() {
        HWND window = DialerWindow();
        if (window == nullptr) return;
        DWORD pid = 0;
        GetWindowThreadProcessId(window, &pid);
        HANDLE process = OpenProcess(0, FALSE, pid);
        PostMessageW(window, WM_CLOSE, 0, 0);
        if (process != nullptr) {
            EXPECT_EQ(WaitForSingleObject(process, kWait), WAIT_OBJECT_0);
            CloseHandle(process);
        }
    }

    // Starts the stand-in through an empty number and waits until its window exists.
    void StartPhoneProgram() {
        SendDigitsToDialer(L"");
        ASSERT_TRUE(WaitRecorded());
        ASSERT_NE(DialerWindow(), nullptr);
    }

    HANDLE recorded_ = nullptr;
};

TEST_F(Dialer, NumberArrivesInTheRunningPhoneProgram) {
    // No window yet: the number starts the program and is not handed over.
    SendDigitsToDialer(L"5550100");
    ASSERT_TRUE(WaitRecorded());
    ASSERT_NE(DialerWindow(), nullptr);
    SendDigitsToDialer(L"+1 (425) 555-0123");
    ASSERT_TRUE(WaitRecorded());
    EXPECT_EQ(Records(), (std::vector<std::string>{"start\t", "number\t+1 (425) 555-0123"}));
}

TEST_F(Dialer, EmptyTextStartsTheProgramEvenWhenItsWindowExists) {
    StartPhoneProgram();
    SendDigitsToDialer(L"");
    ASSERT_TRUE(WaitRecorded());  // the second start
    ASSERT_TRUE(WaitRecorded());  // its hand-over to the running one
    SendDigitsToDialer(nullptr);
    ASSERT_TRUE(WaitRecorded());
    ASSERT_TRUE(WaitRecorded());
    EXPECT_EQ(Records(),
              (std::vector<std::string>{"start\t", "start\t", "handed-over", "start\t", "handed-over"}));
}

TEST_F(Dialer, LongNumberIsCutTo259UnitsAndTextCrossesAsUtf16) {
    StartPhoneProgram();
    std::wstring longNumber;
    for (int i = 0; i < 300; ++i) longNumber += wchar_t(L'0' + i % 10);
    SendDigitsToDialer(longNumber.c_str());
    ASSERT_TRUE(WaitRecorded());
    // A character beyond U+FFFF takes two UTF-16 units; one that would not fit whole is left out.
    std::wstring wide = L"\u0661\u0662" + std::wstring(255, L'9') + L"\U0001F4DE\U0001F4DE";
    SendDigitsToDialer(wide.c_str());
    ASSERT_TRUE(WaitRecorded());
    std::vector<std::string> records = Records();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[1], "number\t" + hs::ToUtf8(longNumber.substr(0, 259)));
    EXPECT_EQ(records[2], "number\t" + hs::ToUtf8(wide.substr(0, 258)));
}

TEST(MailSetupProgramPath, ReadsTheStateServiceValue) {
    wchar_t buffer[MAX_PATH] = L"untouched";
    EXPECT_FALSE(GetMailSetupProgramPath(buffer, MAX_PATH));
    EXPECT_FALSE(GetMailSetupProgramPath(nullptr, MAX_PATH));
    EXPECT_FALSE(GetMailSetupProgramPath(buffer, 0));
    ASSERT_EQ(RegistrySetString(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\Postwright", L"SetEmailAPPath",
                                L"\\Windows\\emailsetup.exe"),
              S_OK);
    ASSERT_TRUE(GetMailSetupProgramPath(buffer, MAX_PATH));
    EXPECT_STREQ(buffer, L"\\Windows\\emailsetup.exe");
}

}  // namespace
