// The mail accounts read from the phone's stores table, and the record rules that tell accounts
// apart.
#include "data/mail_account_db.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tool_runner.h"

namespace {

using tool_runner::RunTool;

// Copies the names in the order the database holds them, so a comparison with a list checks the
// sorting as well as the content.
std::vector<std::wstring> Names(const std::vector<MailAccountRecord>& records) {
    std::vector<std::wstring> names;
    for (const MailAccountRecord& r : records) names.push_back(r.name);
    return names;
}

// Creates the key if it is missing and opens it otherwise, so tests can write a value without
// building the path first.
void SetDword(HKEY root, const wchar_t* path, const wchar_t* name, DWORD value) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// REG_SZ data is sized in bytes and includes the terminator: "9" is stored as two wchar_t.
void SetText(HKEY root, const wchar_t* path, const wchar_t* name, const std::wstring& text) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, path, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                             DWORD((text.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// The leading backslash lets this be appended to an engine's Providers key and to a partner's key
// alike.
constexpr wchar_t kMail[] = L"\\{C6D47067-6E92-480E-B0FC-4BA82182FAC7}";

TEST(MailAccountDatabase, ActiveSyncIsListedOnlyWhileAPartnerSynchronisesMail) {
    // The SMS store is added to show that it is left out: no expected list below names it.
    for (const char* name : {"SMS", "ActiveSync", "Work Mail"})
        ASSERT_EQ(RunTool({"store", "add", name}).exit, 0);
    struct Case {
        const char* partner;
        std::vector<std::wstring> accounts;
    };
    // Each case adds its registry to the ones before.
    const Case cases[] = {
        {"none", {L"Work Mail"}},
        {"engine without a partner", {L"Work Mail"}},
        {"engine and a partner", {L"ActiveSync", L"Work Mail"}},
    };
    // The registry grows from case to case, so the order of the table matters. The second case has
    // only the engine value, and ActiveSync is still missing; the third adds partner 77 and
    // ActiveSync appears.
    for (const Case& c : cases) {
        if (std::string(c.partner) == "engine without a partner")
            SetDword(HKEY_LOCAL_MACHINE,
                     (std::wstring(L"System\\ActiveSync\\Engines\\E1\\Providers") + kMail).c_str(),
                     L"Enabled", 1);
        if (std::string(c.partner) == "engine and a partner")
            SetDword(HKEY_CURRENT_USER,
                     (std::wstring(L"Software\\Microsoft\\ActiveSync\\Partners\\77") + kMail).c_str(),
                     L"Enabled", 1);
        // A new database for each case, so the list comes from the present registry and not from
        // an earlier read.
        MailAccountDatabase accounts;
        ASSERT_TRUE(accounts.PopulateAccount());
        EXPECT_EQ(Names(accounts.Populated()), c.accounts) << c.partner;
        for (const MailAccountRecord& r : accounts.Populated())  // only ActiveSync keeps its store's id
            EXPECT_EQ(r.idLength != 0, std::wstring(r.name) == L"ActiveSync") << c.partner;
    }
}

TEST(MailAccountDatabase, TheDesktopPartnersMailIsEnoughWithoutAnEngine) {
    ASSERT_EQ(RunTool({"store", "add", "ActiveSync"}).exit, 0);
    // DataSourceID holds the name of the partner's key: "9" leads to Partners\9, where the mail
    // value is written below. Without that value the answer is still no.
    SetText(HKEY_LOCAL_MACHINE, L"Software\\Microsoft\\Windows CE Services\\Partners\\P2", L"DataSourceID",
            L"9");
    EXPECT_FALSE(IsActiveSyncMailEnabled());
    SetDword(HKEY_CURRENT_USER,
             (std::wstring(L"Software\\Microsoft\\ActiveSync\\Partners\\9") + kMail).c_str(), L"Enabled",
             2);  // only 1 is on
    EXPECT_FALSE(IsActiveSyncMailEnabled());
    SetDword(HKEY_CURRENT_USER,
             (std::wstring(L"Software\\Microsoft\\ActiveSync\\Partners\\9") + kMail).c_str(), L"Enabled", 1);
    EXPECT_TRUE(IsActiveSyncMailEnabled());
    // Bind alone fills this database; no PopulateAccount call is needed before GetCount.
    MyMailAccountDatabase accounts;
    EXPECT_TRUE(accounts.Bind(nullptr));
    EXPECT_EQ(accounts.GetCount(), 1);
}

TEST(MailAccountRecord, EqualityAndTheKeptId) {
    const BYTE a[4] = {1, 2, 3, 4};
    const BYTE b[4] = {1, 2, 3, 5};
    const BYTE long60[60] = {7};
    struct Case {
        MailAccountRecord x, y;
        bool equal;
    };
    // Provider and id don't count for ordinary names, so "Work" with IMAP4 equals "WORK" with
    // POP3. For ActiveSync the id bytes decide as well, and one differing byte makes two accounts.
    const Case cases[] = {
        {{L"Work", L"IMAP4", 4, a}, {L"WORK", L"POP3", 4, b}, true},  // by name alone, ignoring case
        {{L"Work", L"", 0, nullptr}, {L"Home", L"", 0, nullptr}, false},
        {{L"ActiveSync", L"", 4, a}, {L"activesync", L"", 4, a}, true},
        {{L"ActiveSync", L"", 4, a}, {L"ActiveSync", L"", 4, b}, false},  // two stores of that name
    };
    for (const Case& c : cases) EXPECT_EQ(c.x == c.y, c.equal) << std::wstring(c.x.name) << " " << c.y.name;
    // An id of 60 bytes is dropped whole, leaving length 0, since a shortened id would name no
    // store. 59 bytes is the longest that is kept.
    EXPECT_EQ(MailAccountRecord(L"X", L"", 60, long60).idLength, 0);
    EXPECT_EQ(MailAccountRecord(L"X", L"", 59, long60).idLength, 59);
    // Names and providers, unlike ids, are cut to their limit: 200 characters become 126, and the
    // provider keeps its first 14.
    std::wstring longName(200, L'n');
    MailAccountRecord cut(longName.c_str(), L"a provider name longer than fourteen", 0, nullptr);
    EXPECT_EQ(std::wstring(cut.name).size(), 126u);
    EXPECT_EQ(std::wstring(cut.provider).size(), 14u);
    EXPECT_TRUE(
        MailAccountRecord(L"Home", L"", 0, nullptr).IsBefore(MailAccountRecord(L"Work", L"", 0, nullptr)));
}

// RefreshFrom takes over a fresh database's accounts: gone ones leave, new ones are added sorted.
TEST(MailAccountDatabase, RefreshFromFollowsTheFreshSet) {
    for (const char* name : {"Work", "Home"}) ASSERT_EQ(RunTool({"store", "add", name}).exit, 0);
    MyMailAccountDatabase current;
    current.Bind(nullptr);
    EXPECT_EQ(Names(current.Populated()), (std::vector<std::wstring>{L"Work", L"Home"}));  // table order
    // Work disappears under its old name and comes back as Club, so the refresh has one account to
    // remove and two to add.
    ASSERT_EQ(RunTool({"store", "rename", "Work", "Club"}).exit, 0);
    ASSERT_EQ(RunTool({"store", "add", "Alpha"}).exit, 0);
    MyMailAccountDatabase fresh;
    fresh.Bind(nullptr);
    // Home is the only account in both sets. Work leaves, then Alpha and Club take their sorted
    // places around it.
    current.RefreshFrom(fresh);
    EXPECT_EQ(Names(current.Populated()), (std::vector<std::wstring>{L"Alpha", L"Club", L"Home"}));
    ASSERT_NE(current.Selected(), nullptr);
    EXPECT_EQ(current.GetCount(), 3);
    // Populated and Selected hold the same three accounts in different orders: Home, which was
    // there before the refresh, is first in the selection although it sorts last. An index from
    // one list can't be used in the other.
    EXPECT_STREQ(current.Selected()->GetAt(0)->name, L"Home");  // the selection keeps its order
    // An index equal to the count answers null.
    EXPECT_EQ(current.Selected()->GetAt(3), nullptr);
}

}  // namespace
