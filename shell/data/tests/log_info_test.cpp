// The message cache's records: the number taken from a sender text, the fields' limits, and a
// record following its stored message.
#include "data/log_info.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "data/mapi_message.h"
#include "handset/host/mail_store.h"

namespace {

TEST(LogInfo, TheNumberIsWhatTheAngleBracketsHold) {
    struct Case {
        const wchar_t* sender;
        const wchar_t* number;
    };
    const Case cases[] = {
        {L"+4917012345", L"+4917012345"},
        {L"\"Cleo\" <+3312>", L"+3312"},
        {L"Cleo <+3312", L"Cleo <+3312"},  // no ">" after the "<"
        {L"a>b<c", L"a>b<c"},              // ">" only before the "<"
        {L"<>", L""},
        {L"x <1> <2>", L"1"},
        {L"", L""},
    };
    for (const Case& c : cases) {
        wchar_t out[95];
        ASSERT_TRUE(CActivityLogToolCat::ClearNationCode(c.sender, out, 95));
        EXPECT_STREQ(out, c.number) << c.sender;
    }
    wchar_t out[4];
    EXPECT_FALSE(CActivityLogToolCat::ClearNationCode(nullptr, out, 4));
    ASSERT_TRUE(CActivityLogToolCat::ClearNationCode(L"<+123456>", out, 4));
    EXPECT_STREQ(out, L"+12");  // cut to the capacity
}

TEST(LogInfo, LongSendersAndTextsKeepTheirLimits) {
    std::wstring sender(300, L'7');
    sender[280] = L'<';  // beyond the 258 characters the number is taken from
    sender[285] = L'>';
    CLogInfo record;
    record.SetSender(sender.c_str());
    ASSERT_TRUE(record.SetPhoneNumber(sender.c_str()));
    EXPECT_EQ(std::wstring(record.Sender()), sender.substr(0, 254));
    EXPECT_EQ(std::wstring(record.PhoneNumber()), sender.substr(0, 94));
    EXPECT_FALSE(record.SetLogType(kLogUnknown));
    EXPECT_TRUE(record.SetLogType(kLogMms));
    EXPECT_EQ(record.GetLogType(), kLogMms);

    // The text has no limit; growing it keeps what it held, inside and outside its inner room.
    std::wstring text(5000, L'x');
    record.SetText(text.c_str());
    CLogInfo copy = record;
    record.SetText(L"short");
    EXPECT_EQ(std::wstring(copy.Text()), text);
    EXPECT_STREQ(record.Text(), L"short");
    InlineString grown(L"0123456789abcdef");
    ASSERT_TRUE(grown.Append(grown.c_str()));
    EXPECT_STREQ(grown.c_str(), L"0123456789abcdef0123456789abcdef");
    record.SetText(nullptr);
    EXPECT_STREQ(record.Text(), L"");
}

TEST(LogInfo, ARecordFollowsItsMessageAndKeepsItsGuid) {
    int64_t store = 0;
    ASSERT_TRUE(hs::mail::AddStore(L"SMS", L"", &store));
    std::vector<hs::mail::Folder> folders;
    ASSERT_TRUE(hs::mail::ListFolders(store, &folders));
    hs::mail::Message m;
    m.props = {hs::mail::TextProperty(0x0C1F001F, L"+4917012345"), hs::mail::TextProperty(0x0037001F, L"Hi"),
               hs::mail::TextProperty(0x001A001F, L"IPM.SMStext"),
               hs::mail::NumberProperty(PR_MESSAGE_FLAGS, 0),
               hs::mail::NumberProperty(PR_MESSAGE_DELIVERY_TIME, 1000)};
    int64_t id = 0;
    ASSERT_TRUE(hs::mail::DeliverMessage(folders[0].id, m, &id));
    CmapiTree* tree = CmapiTree::GetCmapiTree();
    const std::string entry = hs::mail::MessageEntryId(id);

    CmapiMessage message;
    ASSERT_TRUE(tree->SearchMessageObject(ULONG(entry.size()), reinterpret_cast<const BYTE*>(entry.data()),
                                          &message));
    CLogInfo record;
    ASSERT_TRUE(CActivityLogToolCat::MessageToLog(&message, &record));
    EXPECT_EQ(record.GetLogType(), kLogSms);
    EXPECT_STREQ(record.PhoneNumber(), L"+4917012345");
    EXPECT_FALSE(record.IsRead());
    const GUID guid = record.GetGuid();
    EXPECT_NE(std::memcmp(&guid, &GUID_NULL, sizeof guid), 0);

    // Read now, at the same time: the record follows, `changed` stays as the caller set it.
    ASSERT_TRUE(hs::mail::SetProperties(id, {hs::mail::NumberProperty(PR_MESSAGE_FLAGS, MSGFLAG_READ)}));
    CmapiMessage again;
    ASSERT_TRUE(
        tree->SearchMessageObject(ULONG(entry.size()), reinterpret_cast<const BYTE*>(entry.data()), &again));
    int changed = 0;
    ASSERT_TRUE(record.Refresh(&again, &changed));
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(record.IsRead());
    // A new delivery time is a change; the GUID stays through every refresh.
    ASSERT_TRUE(hs::mail::SetProperties(id, {hs::mail::NumberProperty(PR_MESSAGE_DELIVERY_TIME, 2000)}));
    CmapiMessage later;
    ASSERT_TRUE(
        tree->SearchMessageObject(ULONG(entry.size()), reinterpret_cast<const BYTE*>(entry.data()), &later));
    ASSERT_TRUE(record.Refresh(&later, &changed));
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(record.GetTime().dwLowDateTime, 2000u);
    EXPECT_EQ(std::memcmp(&record.GetGuid(), &guid, sizeof guid), 0);
    EXPECT_FALSE(record.Refresh(nullptr, &changed));
}

}  // namespace
