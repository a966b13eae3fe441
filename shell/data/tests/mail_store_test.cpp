// Mail delivered with the handset tool, read as the mail side reads it: over CE MAPI's stores
// table, the store's Inbox and its contents table, into a MailMessage and its preview.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/mail_message.h"
#include "tool_runner.h"

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

const std::string kCorpus = MAIL_CORPUS;

std::string Ok(const std::vector<std::string>& args) {
    Result r = RunTool(args);
    EXPECT_EQ(r.exit, 0) << r.err;
    return r.out;
}

// Opens the named store's Inbox through a new session.
class Account {
public:
    explicit Account(const wchar_t* name) {
        EXPECT_EQ(MAPILogonEx(0, nullptr, nullptr, 0, &session_), S_OK);
        IMAPITable* stores = nullptr;
        EXPECT_EQ(session_->GetMsgStoresTable(0, &stores), S_OK);
        LPSRowSet rows = nullptr;
        while (stores && SUCCEEDED(stores->QueryRows(1, 0, &rows)) && rows->cRows == 1) {
            const SRow& row = rows->aRow[0];
            if (row.lpProps[0].ulPropTag == PR_DISPLAY_NAME &&
                std::wstring(row.lpProps[0].Value.lpszW) == name)
                session_->OpenMsgStore(0, row.lpProps[1].Value.bin.cb,
                                       reinterpret_cast<LPENTRYID>(row.lpProps[1].Value.bin.lpb), nullptr, 0,
                                       &store_);
            FreeProws(rows);
        }
        FreeProws(rows);
        if (stores) stores->Release();
        EXPECT_NE(store_, nullptr);
        if (!store_) return;
        SizedSPropTagArray(1, tags) = {1, {PR_CE_IPM_INBOX_ENTRYID}};
        ULONG count = 0;
        LPSPropValue inbox = nullptr;
        EXPECT_EQ(store_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &inbox), S_OK);
        ULONG type = 0;
        EXPECT_EQ(store_->OpenEntry(inbox->Value.bin.cb, reinterpret_cast<LPENTRYID>(inbox->Value.bin.lpb),
                                    nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(&inbox_)),
                  S_OK);
        EXPECT_EQ(type, ULONG(MAPI_FOLDER));
        MAPIFreeBuffer(inbox);
    }
    ~Account() {
        if (inbox_) inbox_->Release();
        if (store_) store_->Release();
        if (session_) session_->Release();
    }

    // The entry ids of the Inbox's messages, newest delivery first.
    std::vector<MessageID> Messages() {
        std::vector<MessageID> ids;
        IMAPITable* contents = nullptr;
        if (!inbox_ || FAILED(inbox_->GetContentsTable(0, &contents))) return ids;
        SizedSPropTagArray(2, columns) = {2, {PR_ENTRYID, PR_MESSAGE_DELIVERY_TIME}};
        contents->SetColumns(reinterpret_cast<LPSPropTagArray>(&columns), 0);
        SizedSSortOrderSet(1, order) = {1, 0, 0, {{PR_MESSAGE_DELIVERY_TIME, TABLE_SORT_DESCEND}}};
        contents->SortTable(reinterpret_cast<LPSSortOrderSet>(&order), 0);
        LPSRowSet rows = nullptr;
        while (SUCCEEDED(contents->QueryRows(1, 0, &rows)) && rows->cRows == 1) {
            MessageID id;
            id.Init(rows->aRow[0].lpProps[0].Value.bin.cb, rows->aRow[0].lpProps[0].Value.bin.lpb);
            ids.push_back(id);
            FreeProws(rows);
        }
        FreeProws(rows);
        contents->Release();
        return ids;
    }

    IMsgStore* store() const { return store_; }
    IMAPIFolder* inbox() const { return inbox_; }

private:
    IMAPISession* session_ = nullptr;
    IMsgStore* store_ = nullptr;
    IMAPIFolder* inbox_ = nullptr;
};

TEST(MailStore, EveryBodyFormGivesItsPreview) {
    struct Case {
        const char* form;
        const wchar_t* preview;
        const wchar_t* to;
    };
    const Case cases[] = {
        {"mime", L"Meet at the caf\u00E9 at eight.\r\n", L"BobBob <bob@example.org>"},  // the header appended
        {"plain", L"Meet at the caf\u00E9 at eight.", L"Bob"},  // GMime's part ends before its line end
        {"html", L"Meet at the caf\u00E9 at eight.\n", L"Bob"},
    };
    Ok({"store", "add", "Work", "--provider", "POP3"});
    for (const Case& c : cases) {
        std::string id = Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml", "--body", c.form});
        ASSERT_FALSE(id.empty());
        Account work(L"Work");
        std::vector<MessageID> ids = work.Messages();
        ASSERT_FALSE(ids.empty()) << c.form;
        MailMessage message;
        message.Init(ids.front(), work.store());
        EXPECT_EQ(message.FetchDataFromStore(1), 1) << c.form;
        int once = 0;
        EXPECT_STREQ(message.GetSubject(&once), L"Caf\u00E9 tonight") << c.form;
        EXPECT_STREQ(message.GetSenderName(&once), L"Ann Sender") << c.form;
        EXPECT_STREQ(message.GetSenderAddress(&once), L"ann@example.org") << c.form;
        EXPECT_TRUE(message.IsUnread());
        wchar_t preview[255] = L"";
        EXPECT_EQ(message.GetBody(preview, 255), S_OK) << c.form;
        EXPECT_STREQ(preview, c.preview) << c.form;
        EXPECT_STREQ(message.GetTo(0), c.to) << c.form;

        Ok({"msg", "read", id.substr(0, id.find('\n'))});
        EXPECT_EQ(message.FetchDataFromStore(1), 1);
        EXPECT_FALSE(message.IsUnread()) << c.form;
    }
    Result list = RunTool({"msg", "list", "Work"});
    EXPECT_NE(list.out.find(" Work Inbox read Caf\u00E9 tonight\n"), std::string::npos) << list.out;
}

TEST(MailStore, StoresFoldersAndCounts) {
    Ok({"store", "add", "Home"});
    EXPECT_EQ(RunTool({"store", "add", "Home"}).exit, 1);  // taken
    Ok({"store", "folder", "add", "Home", "Receipts"});
    Ok({"mail", "deliver", "Home", kCorpus + "/alternative.eml", kCorpus + "/alternative.eml"});
    {
        Account home(L"Home");
        SizedSPropTagArray(3, tags) = {3, {PR_DISPLAY_NAME, PR_CONTENT_COUNT, PR_CONTENT_UNREAD}};
        ULONG count = 0;
        LPSPropValue values = nullptr;
        ASSERT_EQ(
            home.inbox()->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &count, &values),
            S_OK);
        EXPECT_STREQ(values[0].Value.lpszW, L"Inbox");
        EXPECT_EQ(values[1].Value.l, 2);
        EXPECT_EQ(values[2].Value.l, 2);
        MAPIFreeBuffer(values);
        std::vector<MessageID> ids = home.Messages();
        ASSERT_EQ(ids.size(), 2u);
        ULONG same = 2;
        EXPECT_EQ(home.store()->CompareEntryIDs(
                      ids[0].GetLength(), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(ids[0].GetBytes())),
                      ids[1].GetLength(), reinterpret_cast<LPENTRYID>(const_cast<BYTE*>(ids[1].GetBytes())),
                      0, &same),
                  S_OK);
        EXPECT_EQ(same, 0u);
    }
    Ok({"store", "rename", "Home", "Family"});
    Ok({"store", "remove", "Family"});
    EXPECT_EQ(RunTool({"store", "remove", "Family"}).exit, 1);
    EXPECT_EQ(RunTool({"mail", "deliver", "Nowhere", kCorpus + "/alternative.eml"}).exit, 1);
    EXPECT_EQ(RunTool({"mail", "deliver", "Work"}).exit, 2);
}

}  // namespace
