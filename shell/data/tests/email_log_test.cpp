/*
 * Checks when EmailLog is switched on by the registry and what it writes to its file. Each test
 * prepares the registry before it builds an EmailLog, then looks at the object, the key or the
 * file read back from disk.
 */
#include "data/email_log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "data/reg_access.h"
#include "registry_value.h"

namespace {

constexpr wchar_t kKey[] = L"\\SOFTWARE\\Qor\\QorHome";

void SetSwitch(DWORD type, const void* data, DWORD size) {
    // Null data with size 0 stands for a missing value; the last test uses it to leave the switch
    // unset.
    PutValue(HKEY_LOCAL_MACHINE, kKey, L"EmailLog", type, data, size);
}

std::string ReadLog() {
    FILE* file = _wfopen(L"\\Temp\\QorP2D_Email3.log", L"r");
    // A missing file gives a text of its own, so it cannot be mistaken for the empty file that a
    // fresh log leaves.
    if (file == nullptr) return "<none>";
    std::string text;
    char buffer[256];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, n);
    fclose(file);
    return text;
}

TEST(EmailLogTest, OnlyTheDwordOneSwitchesItOn) {
    const DWORD zero = 0, one = 1, two = 2;
    const wchar_t text[] = L"1";
    struct Case {
        const char* what;
        DWORD type;
        const void* data;
        DWORD size;
        bool on;
    };
    // The number 2 and the string "1" must both leave the log off: type and value have to match.
    const Case cases[] = {
        {"missing", REG_DWORD, nullptr, 0, false}, {"0", REG_DWORD, &zero, 4, false},
        {"2", REG_DWORD, &two, 4, false},          {"the string 1", REG_SZ, text, sizeof text, false},
        {"1", REG_DWORD, &one, 4, true},
    };
    for (const Case& c : cases) {
        SetSwitch(c.type, c.data, c.size);
        EmailLog log;
        EXPECT_EQ(log.IsEnabled(), c.on) << c.what;
    }
}

TEST(EmailLogTest, AMissingKeyIsMade) {
    // The key is deleted first, so that opening it below shows that building the log made it.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kKey);
    { EmailLog log; }
    RegKeyAccess key;
    EXPECT_TRUE(key.Open(HKEY_LOCAL_MACHINE, kKey));
    key.Close();
}

TEST(EmailLogTest, LinesCarryTheTimeAndEachStartEmptiesTheFile) {
    const DWORD one = 1;
    SetSwitch(REG_DWORD, &one, 4);
    {
        EmailLog log;
        log.Write(L"first %d %s", 7, L"run");
        // The line is on disk before the log is closed.
        std::string text = ReadLog();
        ASSERT_EQ(text.find('\n'), text.size() - 1) << text;  // one whole line
        unsigned h, m, s, ms;
        char rest[64] = {};
        // Five fields must be read. The limit of 63 leaves room for the terminator in rest.
        ASSERT_EQ(std::sscanf(text.c_str(), "%2u:%2u.%2u %u\t%63[^\n]", &h, &m, &s, &ms, rest), 5) << text;
        EXPECT_LT(h, 24u);
        EXPECT_LT(ms, 1000u);
        EXPECT_STREQ(rest, "first 7 run");
    }
    {
        EmailLog log;
        // The file is empty before anything is written, so it is building the log that clears it,
        // not the first line.
        EXPECT_EQ(ReadLog(), "");
        log.Write(L"second");
        std::string text = ReadLog();
        EXPECT_EQ(text.find("first"), std::string::npos);
        EXPECT_NE(text.find("\tsecond\n"), std::string::npos);
    }
    SetSwitch(REG_DWORD, nullptr, 0);
}

}  // namespace
