// The SMS side's MAPI object tree over the handset's message stores: categories by store name,
// standard folders, messages read for the SMS side, read flags and deletion.
#include "data/mapi_tree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mapi_message.h"
#include "handset/host/mail_store.h"
#include "registry_value.h"

namespace {

using hs::mail::Property;

Property Text(ULONG tag, const wchar_t* text) {
    return hs::mail::TextProperty(tag, text);
}

Property Number(ULONG tag, int64_t n) {
    return hs::mail::NumberProperty(tag, n);
}

// Finds the inbox by its role and returns 0 if the store has none.
int64_t Inbox(const wchar_t* store) {
    hs::mail::Store s;
    EXPECT_TRUE(hs::mail::FindStore(store, &s));
    std::vector<hs::mail::Folder> folders;
    hs::mail::ListFolders(s.id, &folders);
    for (const auto& f : folders) {
        if (f.role == hs::mail::FolderRole::kInbox) return f.id;
    }
    return 0;
}

// Puts a message straight into the store's inbox through the host side, without the tree under
// test. Messages delivered one after another are expected as children in that same order.
int64_t Deliver(const wchar_t* store, std::vector<Property> props, std::vector<hs::mail::Recipient> to = {}) {
    hs::mail::Message m;
    m.props = std::move(props);
    m.recipients = std::move(to);
    int64_t id = 0;
    EXPECT_TRUE(hs::mail::DeliverMessage(Inbox(store), m, &id));
    return id;
}

// The value stays set after the call, so a test that turns it on has to set it back before relying
// on the default categories.
void SetArcMsgMgr(DWORD on) {
    PutValue(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\QorHome\\SMSMMS", L"IsArcMsgMgr", REG_DWORD, &on, 4);
}

TEST(MapiTree, CategoriesAreNamedByTheirStores) {
    for (const wchar_t* name : {L"SMS", L"ARCMSG", L"Multimedia Messages", L"MMS", L"ActiveSync", L"Work"})
        ASSERT_TRUE(hs::mail::AddStore(name, L"", nullptr));
    struct Case {
        DWORD arcMsgMgr;
        // Entry i is the expected type of the tree's child i, so the rows must follow the order in
        // which the stores were added.
        std::vector<int> types;  // in the stores' order
    };
    // Only the first two stores change places: with the value 0 the store SMS is the SMS category
    // and ARCMSG has none, with 1 it is the other way round. Both MMS names keep their type in
    // either case.
    const Case cases[] = {
        {0,
         {enMAPI_CATEGORY_SMS, enMAPI_CATEGORY_NONE, enMAPI_CATEGORY_MMS, enMAPI_CATEGORY_MMS,
          enMAPI_CATEGORY_ACTIVESYNC, enMAPI_CATEGORY_NONE}},
        {1,
         {enMAPI_CATEGORY_NONE, enMAPI_CATEGORY_SMS, enMAPI_CATEGORY_MMS, enMAPI_CATEGORY_MMS,
          enMAPI_CATEGORY_ACTIVESYNC, enMAPI_CATEGORY_NONE}},
    };
    CmapiTree* tree = CmapiTree::GetCmapiTree();
    ASSERT_EQ(tree->ChildCount(), 6);
    // The tree is fetched once, before the loop, yet the expected types follow the registry value.
    // A type fixed when the tree was fetched would fail the second row.
    for (const Case& c : cases) {
        SetArcMsgMgr(c.arcMsgMgr);
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(static_cast<CmapiCategory*>(tree->GetChild(i))->GetCategoryType(), c.types[size_t(i)])
                << i;
    }
    // From here on the SMS category has to mean the store named SMS again.
    SetArcMsgMgr(0);
    CmapiCategory* mms = tree->FindCategory(enMAPI_CATEGORY_MMS);
    ASSERT_NE(mms, nullptr);
    EXPECT_STREQ(mms->Name(), L"Multimedia Messages");  // the first of the two
    EXPECT_EQ(tree->FindCategory(99), nullptr);

    // Folders in kind order; nothing past them.
    const wchar_t* names[] = {L"Inbox", L"Drafts", L"Sent Items", L"Outbox"};
    // The kind serves as the argument of GetFolder, as the index into the names and as the value
    // GetKind must return, so all three orders have to agree.
    for (int kind = 0; kind < 4; ++kind) {
        CmapiFolder* folder = tree->GetFolder(enMAPI_CATEGORY_SMS, kind);
        ASSERT_NE(folder, nullptr);
        EXPECT_STREQ(folder->Name(), names[kind]);
        EXPECT_EQ(folder->GetKind(), kind);
    }
    // A kind past the last folder gives null, as an unknown category type does above.
    EXPECT_EQ(tree->GetFolder(enMAPI_CATEGORY_SMS, 9), nullptr);
    CEntryID a, b;
    EXPECT_FALSE(a.Equal(&b));  // two empty ids
    EXPECT_TRUE(
        tree->CompareEntryID(tree->GetFolder(1, 0)->GetEntryID(), tree->GetFolder(1, 0)->GetEntryID()));
    EXPECT_FALSE(
        tree->CompareEntryID(tree->GetFolder(1, 0)->GetEntryID(), tree->GetFolder(1, 1)->GetEntryID()));
}

TEST(MapiTree, MessagesAreReadForTheSmsSide) {
    ASSERT_TRUE(hs::mail::AddStore(L"SMS", L"", nullptr));
    ASSERT_TRUE(hs::mail::AddStore(L"MMS", L"", nullptr));
    // A plain unread message with both a sender name and an address, and one recipient in the
    // recipient table.
    Deliver(L"SMS",
            {Text(0x0C1A001F, L"Ann"), Text(0x0C1F001F, L"+4917012345"), Text(0x0037001F, L"See you"),
             Number(PR_MESSAGE_FLAGS, 0), Text(0x001A001F, L"IPM.SMStext"), Number(0x0E060040, 777)},
            {{MAPI_TO, L"Me", L"+4915100000"}});
    // The opposite of the first message: no address, an empty subject, already read, and a class
    // that ends in .Sim. Its prefix is in small letters and must still be recognised.
    Deliver(L"SMS", {Text(0x0C1A001F, L"Bob"), Text(0x0037001F, L""), Number(PR_MESSAGE_FLAGS, MSGFLAG_READ),
                     Text(0x001A001F, L"ipm.SMStext.Sim")});
    // MMS recipients come from two text properties and not from the recipient table. The lists are
    // split at semicolons and empty pieces dropped, so ";a;;b;" and "c" give a, b and c.
    Deliver(L"MMS", {Text(0x0C1A001F, L"Cleo"), Text(0x0037001F, L"Pictures"), Text(0x001A001F, L"IPM.MMS"),
                     Text(0x800B001F, L"+3312"), Text(0x800C001F, L";a;;b;"), Text(0x800D001F, L"c")});
    // No sender name here, so the number has to appear alone, without quotes or angle brackets.
    Deliver(L"MMS", {Text(0x0037001F, L"Anonymous"), Text(0x001A001F, L"IPM.MMS"), Text(0x800B001F, L"+44")});
    CmapiTree* tree = CmapiTree::GetCmapiTree();
    CmapiFolder* sms = tree->GetFolder(enMAPI_CATEGORY_SMS, kFolderInbox);
    CmapiFolder* mms = tree->GetFolder(enMAPI_CATEGORY_MMS, kFolderInbox);
    ASSERT_TRUE(sms && mms);
    // GetChildCount answers before any message has been loaded, whereas ChildCount below is read
    // only after LoadChild.
    EXPECT_EQ(sms->GetChildCount(), 2);
    ASSERT_TRUE(sms->LoadChild(false));
    ASSERT_EQ(sms->ChildCount(), 2);
    auto* first = static_cast<CmapiMessage*>(sms->GetChild(0));
    EXPECT_STREQ(first->GetSender(), L"+4917012345");  // the address replaces the name
    EXPECT_STREQ(first->GetSubject(), L"See you");
    EXPECT_TRUE(first->IsUnread());
    EXPECT_FALSE(first->IsMmsMessage());
    EXPECT_FALSE(first->IsSimMessage());
    // The delivery time 777 is small enough to lie wholly in the low half of the FILETIME.
    EXPECT_EQ(first->GetDeliveryTime().dwLowDateTime, 777u);
    ASSERT_EQ(first->GetRecipientCount(), 1);
    const wchar_t* recipient = nullptr;
    ASSERT_TRUE(first->GetRecipient(0, &recipient));
    EXPECT_STREQ(recipient, L"+4915100000");
    EXPECT_FALSE(first->GetRecipient(1, &recipient));
    auto* second = static_cast<CmapiMessage*>(sms->GetChild(1));
    EXPECT_STREQ(second->GetSender(), L"Bob");  // no address: the name stays
    // An empty subject must come back as an empty string, not as null.
    ASSERT_NE(second->GetSubject(), nullptr);
    EXPECT_STREQ(second->GetSubject(), L"");
    EXPECT_TRUE(second->IsSimMessage());
    EXPECT_FALSE(second->IsUnread());

    ASSERT_TRUE(mms->LoadChild(false));
    ASSERT_EQ(mms->ChildCount(), 2);
    auto* pictures = static_cast<CmapiMessage*>(mms->GetChild(0));
    EXPECT_TRUE(pictures->IsMmsMessage());
    EXPECT_STREQ(pictures->GetSender(), L"\"Cleo\" <+3312>");
    // The one recipient pointer is reused for each index, so every text is copied before the next
    // call.
    std::vector<std::wstring> to;
    for (int i = 0; i < pictures->GetRecipientCount(); ++i) {
        pictures->GetRecipient(i, &recipient);
        to.push_back(recipient);
    }
    EXPECT_EQ(to, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    EXPECT_STREQ(static_cast<CmapiMessage*>(mms->GetChild(1))->GetSender(), L"+44");

    // Read flags: a change only when needed.
    EXPECT_EQ(second->SetReadStatus(1), E_FAIL);
    // This message was unread, so the change goes through; the one above was already read and gets
    // E_FAIL.
    EXPECT_EQ(first->SetReadStatus(1), S_OK);
    // Read afresh by entry id into a new object, so a flag changed only in the first object would
    // not show here.
    CmapiMessage again;
    ASSERT_TRUE(
        tree->SearchMessageObject(first->GetEntryID().GetSize(), first->GetEntryID().GetID(), &again));
    EXPECT_FALSE(again.IsUnread());
    EXPECT_FALSE(tree->SearchMessageObject(0, nullptr, &again));

    // A message kept on the SIM still goes from the folder when the SIM keeps its copy, which is
    // a failure (this message names no slot).
    CEntryID gone = second->GetEntryID();
    EXPECT_FALSE(sms->DeleteMessage(gone.GetSize(), gone.GetID(), true));
    // The count falls from 2 to 1 although DeleteMessage returned false: the result also covers
    // the SIM's copy, so false does not mean that the folder is unchanged.
    EXPECT_EQ(sms->GetChildCount(), 1);
    // The message is gone by now, so deleting it fails even without asking for the SIM.
    EXPECT_FALSE(sms->DeleteMessage(gone.GetSize(), gone.GetID(), false));
}

// Bytes in memory for the stream form.
class Bytes : public CmapiByteStream {
public:
    // Hands out at most what is left: with 10 bytes held and 8 read, a request for 4 returns 2,
    // and the next one returns 0 as the end of the stream.
    ULONG Read(void* buffer, ULONG bytes) override {
        ULONG n = ULONG(std::min<size_t>(bytes, data.size() - at));
        std::memcpy(buffer, data.data() + at, n);
        at += n;
        return n;
    }
    // Appends without moving the read position, so a record can be written and then read from its
    // start with no rewind.
    ULONG Write(const void* buffer, ULONG bytes) override {
        data.append(static_cast<const char*>(buffer), bytes);
        return bytes;
    }
    std::string data;
    size_t at = 0;
};

TEST(MapiTree, TheStreamFormKeepsTheRecord) {
    CmapiMessage message;
    message.SetSender(L"+49 \u00E9");
    // The emoji lies beyond U+FFFF, so it takes two units where wchar_t has 16 bits and one where
    // it has 32. The text must survive in both.
    message.SetSubject(L"Hi \U0001F600");
    message.AddRecipients(L"x;y");
    Bytes stream;
    ASSERT_TRUE(message.WriteToStream(&stream));
    // A second object does the reading, so nothing can be left over from the one that wrote.
    CmapiMessage read;
    ASSERT_TRUE(read.ReadFromStream(&stream));
    EXPECT_STREQ(read.GetSender(), L"+49 \u00E9");
    EXPECT_STREQ(read.GetSubject(), L"Hi \U0001F600");
    EXPECT_EQ(read.GetRecipientCount(), 2);
    // The first read must have used up the whole record, and an exhausted stream is reported as a
    // failure, not as an empty message.
    EXPECT_FALSE(read.ReadFromStream(&stream));  // nothing more
}

}  // namespace
