// Mail delivered with the handset tool, read as the mail side reads it: over CE MAPI's stores
// table, the store's Inbox and its contents table, into a MailMessage and its preview.
#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

#include "data/mail_message.h"
#include "data/mapi_tree.h"
#include "handset/host/com.h"
#include "tool_runner.h"

HS_COM_INTERFACE(IMAPIAdviseSink, IID_IMAPIAdviseSink, IUnknown);

namespace {

using tool_runner::Result;
using tool_runner::RunTool;

const std::string kCorpus = MAIL_CORPUS;

// For tool runs that must succeed: a nonzero exit is reported with the tool's error text, and the
// test goes on. Runs meant to fail call RunTool themselves; they expect 1 when the request cannot
// be carried out, such as for an unknown store, and 2 when the arguments are malformed. For a
// delivery the first line of the output is the message id, which callers cut out at the line end.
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
        // Reads one row per call, as QueryRows moves the table's cursor on. The loop ends on a
        // failure or on a row set without rows; that last set is still allocated and is freed
        // after the loop.
        while (stores && SUCCEEDED(stores->QueryRows(1, 0, &rows)) && rows->cRows == 1) {
            const SRow& row = rows->aRow[0];
            // A column without a value comes back under an error tag, so the tag is checked before
            // lpszW is read. The name is taken from column 0 and the store's entry id from column
            // 1.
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
        // ASSERT macros do not work in a constructor, so a store that was not found is reported
        // and leaves inbox_ null. Messages then returns an empty list, and the destructor skips
        // what was not opened.
        if (!store_) return;
        // The macro declares a struct laid out like SPropTagArray but with room for a fixed number
        // of tags, which is why its address is cast for GetProps. The column and sort sets in
        // Messages work the same way.
        SizedSPropTagArray(1, tags) = {1, {PR_CE_IPM_INBOX_ENTRYID}};
        ULONG count = 0;
        LPSPropValue inbox = nullptr;
        EXPECT_EQ(store_->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &inbox), S_OK);
        ULONG type = 0;
        EXPECT_EQ(store_->OpenEntry(inbox->Value.bin.cb, reinterpret_cast<LPENTRYID>(inbox->Value.bin.lpb),
                                    nullptr, 0, &type, reinterpret_cast<LPUNKNOWN*>(&inbox_)),
                  S_OK);
        EXPECT_EQ(type, ULONG(MAPI_FOLDER));
        // The Inbox's entry id lies in this buffer, so it can be freed only after OpenEntry.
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
        // The order of the tags is the order of the columns, so lpProps[0] below is the entry id.
        // The delivery time is in the set for the sort.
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

    // These getters add no reference: the pointers hold only while the Account lives, and callers
    // do not release them.
    IMsgStore* store() const { return store_; }
    IMAPIFolder* inbox() const { return inbox_; }
    IMAPISession* session() const { return session_; }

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
    // Each pass puts the same mail into the same store, so the Inbox grows. A new Account is
    // opened after the delivery and its first message taken; IsUnread below also tells it from the
    // earlier ones, which were marked read.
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

        // The flag is changed by the tool and not through this MailMessage, which has to fetch
        // again to see it.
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
        // Starts as neither true nor false, so the 0 expected below must have been written by
        // CompareEntryIDs. Both messages come from the same file and yet have entry ids of their
        // own.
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

// Records what reaches it, reading each message's subject through MAPI from inside the call.
class Sink final : public hs::com::Object<IMAPIAdviseSink> {
public:
    // Keeps the pointer without a reference, so the Account it comes from must stay alive as long
    // as notifications can arrive.
    explicit Sink(IMsgStore* store) : store_(store) {}
    // One call becomes one batch, and each notification in it one part ended by a semicolon: a
    // change to a message with the subject X gives "modified message X;". Two notifications in one
    // call show as two parts of one batch, not as two batches.
    ULONG STDMETHODCALLTYPE OnNotify(ULONG count, LPNOTIFICATION notes) override {
        std::wstring batch;
        for (ULONG i = 0; i < count; ++i) {
            const OBJECT_NOTIFICATION& o = notes[i].info.obj;
            switch (notes[i].ulEventType) {
                case fnevObjectCreated:
                    batch += L"created";
                    break;
                case fnevObjectModified:
                    batch += L"modified";
                    break;
                case fnevObjectMoved:
                    batch += L"moved";
                    break;
                case fnevObjectCopied:
                    batch += L"copied";
                    break;
                // The tests ask for created, modified, deleted, moved and copied only, so what is
                // left for this branch is a deletion.
                default:
                    batch += L"deleted";
                    break;
            }
            // These are raw id bytes, overwritten by each notification, so after a batch of
            // several they describe the last one. They are stored before the batch is signalled; a
            // test reads them after Next has returned that batch.
            oldParent.assign(reinterpret_cast<char*>(o.lpOldParentID), o.cbOldParentID);
            oldId.assign(reinterpret_cast<char*>(o.lpOldID), o.cbOldID);
            batch += o.ulObjType == MAPI_MESSAGE ? L" message" : L" folder";
            IMessage* message = nullptr;
            ULONG type = 0;
            // A created message may be written already when the call comes: only a change is read.
            if (o.ulObjType == MAPI_MESSAGE && notes[i].ulEventType == fnevObjectModified &&
                SUCCEEDED(store_->OpenEntry(o.cbEntryID, o.lpEntryID, nullptr, 0, &type,
                                            reinterpret_cast<LPUNKNOWN*>(&message)))) {
                SizedSPropTagArray(1, tags) = {1, {0x0037001F}};
                ULONG n = 0;
                LPSPropValue subject = nullptr;
                // Compared with S_OK because a missing subject gives a warning that SUCCEEDED
                // would let through, with an error code in place of the string.
                if (message->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), MAPI_UNICODE, &n, &subject) ==
                    S_OK)
                    batch += std::wstring(L" ") + subject->Value.lpszW;
                MAPIFreeBuffer(subject);
                message->Release();
            }
            parent.assign(reinterpret_cast<char*>(o.lpParentID), o.cbParentID);
            batch += L";";
        }
        std::lock_guard<std::mutex> guard(lock_);
        batches.push_back(batch);
        SetEvent(event);
        return 0;
    }
    std::wstring Next() {
        if (WaitForSingleObject(event, 10000) != WAIT_OBJECT_0) return L"<none>";
        std::lock_guard<std::mutex> guard(lock_);
        std::wstring first = batches.front();
        batches.erase(batches.begin());
        // Two batches may have set the auto-reset event just once. Setting it again while batches
        // remain keeps the next call from waiting for a signal already used up, and front above
        // finds a batch whenever the wait succeeds.
        if (!batches.empty()) SetEvent(event);
        return first;
    }

    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    std::vector<std::wstring> batches;
    std::string parent;  // of the last notification
    std::string oldParent;
    std::string oldId;

private:
    // Private, so a sink cannot live on the stack or be deleted by a test; it goes with its last
    // Release.
    ~Sink() override { CloseHandle(event); }
    IMsgStore* store_;
    std::mutex lock_;
};

TEST(MailStore, ChangesByAnotherProcessReachTheSinksOneCommitAtATime) {
    Ok({"store", "add", "Work"});
    Ok({"store", "add", "Other"});
    Account work(L"Work");
    auto* sink = new Sink(work.store());
    auto* witness = new Sink(work.store());
    ULONG connection = 0, witnessConnection = 0;
    // Without an entry id the sink covers the whole store. The witness differs only in its mask:
    // it hears deletions, so its first batch is the deletion although a creation and a change come
    // before it.
    ASSERT_EQ(work.store()->Advise(0, nullptr, fnevObjectCreated | fnevObjectModified | fnevObjectDeleted,
                                   sink, &connection),
              S_OK);
    ASSERT_EQ(work.store()->Advise(0, nullptr, fnevObjectDeleted, witness, &witnessConnection), S_OK);

    std::string id = Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml"});
    EXPECT_EQ(sink->Next(), L"created message;");  // written in the next commit
    EXPECT_EQ(sink->Next(), L"modified message Caf\u00E9 tonight;");
    Ok({"mail", "deliver", "Other", kCorpus + "/alternative.eml"});  // another store: not told
    Ok({"msg", "delete", id.substr(0, id.find('\n'))});
    // Next returns batches in order of arrival, so a notification about the mail in Other would
    // have come out here instead.
    EXPECT_EQ(sink->Next(), L"deleted message;");
    EXPECT_EQ(witness->Next(), L"deleted message;");
    SizedSPropTagArray(1, tags) = {1, {PR_ENTRYID}};
    ULONG count = 0;
    LPSPropValue inbox = nullptr;
    ASSERT_EQ(work.inbox()->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &inbox), S_OK);
    EXPECT_EQ(sink->parent, std::string(reinterpret_cast<char*>(inbox->Value.bin.lpb), inbox->Value.bin.cb));
    MAPIFreeBuffer(inbox);

    // The first Unadvise uses up the connection number, so the second finds nothing. The witness
    // stays connected and marks the point by which the sink would have heard of the second mail.
    ASSERT_EQ(work.store()->Unadvise(connection), S_OK);
    EXPECT_EQ(work.store()->Unadvise(connection), MAPI_E_NOT_FOUND);
    std::string second = Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml"});
    Ok({"msg", "delete", second.substr(0, second.find('\n'))});
    EXPECT_EQ(witness->Next(), L"deleted message;");
    EXPECT_TRUE(sink->batches.empty());  // gone before the witness heard of it
    work.store()->Unadvise(witnessConnection);
    sink->Release();
    witness->Release();
}

DWORD UnreadCount(const wchar_t* key) {
    // A value that no test expects: if nothing is read into count, the comparison fails.
    DWORD count = 0xDEADBEEF;
    RegistryGetDWORD(HKEY_CURRENT_USER, key, L"Count", &count);
    return count;
}

TEST(MailStore, TextMessagesAndTheUnreadCountsTheShellWatches) {
    constexpr wchar_t kSms[] = L"System\\State\\Messages\\SMS\\Unread";
    constexpr wchar_t kMail[] = L"System\\State\\Messages\\TotalEmail\\Unread";
    Ok({"store", "add", "SMS"});
    Ok({"store", "add", "MMS"});
    Ok({"store", "add", "Work"});
    std::string text = Ok({"sms", "deliver", "+4917012345", "Running late", "--name", "Ann"});
    Ok({"sms", "deliver", "+4917099999", "On the SIM", "--sim", "2"});
    Ok({"mms", "deliver", "+3312", "Pictures", "--name", "Cleo"});
    Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml"});
    EXPECT_EQ(UnreadCount(kSms), 2u);
    EXPECT_EQ(UnreadCount(kMail), 1u);  // MMS counts in neither
    Ok({"msg", "read", text.substr(0, text.find('\n'))});
    EXPECT_EQ(UnreadCount(kSms), 1u);
    Result list = RunTool({"msg", "list", "SMS"});
    EXPECT_NE(list.out.find(" SMS Inbox read Running late\n"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" SMS Inbox unread On the SIM\n"), std::string::npos) << list.out;
    EXPECT_EQ(RunTool({"sms", "deliver", "+49", "x", "--sim", "0"}).exit, 2);
    EXPECT_EQ(RunTool({"mms", "deliver", "+49", "x", "--sim", "1"}).exit, 2);
    Ok({"store", "remove", "SMS"});
    // One text was still unread, so removing the store itself has to bring the count from 1 to 0.
    EXPECT_EQ(UnreadCount(kSms), 0u);
    EXPECT_EQ(RunTool({"sms", "deliver", "+49", "x"}).exit, 1);  // no SMS store
}

TEST(MailStore, ABusyBodyAnswersBusyAsOftenAsAsked) {
    Ok({"store", "add", "Work"});
    Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml", "--busy", "2", "--body", "html"});
    Account work(L"Work");
    std::vector<MessageID> ids = work.Messages();
    ASSERT_EQ(ids.size(), 1u);
    MailMessage message;
    message.Init(ids.front(), work.store());
    ASSERT_EQ(message.FetchDataFromStore(1), 1);
    wchar_t preview[64] = L"<untouched>";
    // 0x80070020 is the HRESULT of Win32 error 32, a sharing violation. With --busy 2 the first
    // two reads of the body fail and the third succeeds; the fetch before them used up neither.
    EXPECT_EQ(message.GetBody(preview, 64), HRESULT(0x80070020));
    EXPECT_EQ(message.GetBody(preview, 64), HRESULT(0x80070020));
    EXPECT_STREQ(preview, L"<untouched>");
    EXPECT_EQ(message.GetBody(preview, 64), S_OK);
    EXPECT_STREQ(preview, L"Meet at the caf\u00E9 at eight.\n");
    EXPECT_EQ(RunTool({"mail", "deliver", "Work", kCorpus + "/alternative.eml", "--busy", "x"}).exit, 2);
}

TEST(MailStore, TheStoresSignatureSettings) {
    Ok({"store", "add", "SMS"});
    // The last four hex digits of a tag are its type, 000B for a boolean and 001F for a Unicode
    // string. Below, "zz" is refused as a tag and "yes" as the value of a boolean.
    Ok({"store", "prop", "SMS", "811A000B", "1"});
    Ok({"store", "prop", "SMS", "811B000B", "0"});
    Ok({"store", "prop", "SMS", "8119001F", "Sent from my phone"});
    EXPECT_EQ(RunTool({"store", "prop", "SMS", "zz", "1"}).exit, 2);
    EXPECT_EQ(RunTool({"store", "prop", "SMS", "811A000B", "yes"}).exit, 2);
    EXPECT_EQ(RunTool({"store", "prop", "Nowhere", "811A000B", "1"}).exit, 1);
    CmapiFolder* inbox = CmapiTree::GetCmapiTree()->GetFolder(enMAPI_CATEGORY_SMS, kFolderInbox);
    ASSERT_NE(inbox, nullptr);
    wchar_t signature[64] = L"";
    // Starts TRUE, so the FALSE expected below can only come from GetSignature.
    BOOL forReplies = TRUE;
    EXPECT_EQ(inbox->GetSignature(signature, 64, &forReplies), 1);
    EXPECT_FALSE(forReplies);
    // The text was stored without line breaks; GetSignature puts two in front of it.
    EXPECT_STREQ(signature, L"\n\nSent from my phone");
}

TEST(MailStore, MovesAndCopiesNameWhereTheMessageCameFrom) {
    Ok({"store", "add", "Work"});
    std::string archive = Ok({"store", "folder", "add", "Work", "Archive"});
    std::string id = Ok({"mail", "deliver", "Work", kCorpus + "/alternative.eml"});
    id = id.substr(0, id.find('\n'));
    Account work(L"Work");
    SizedSPropTagArray(1, tags) = {1, {PR_ENTRYID}};
    ULONG count = 0;
    LPSPropValue inbox = nullptr;
    ASSERT_EQ(work.inbox()->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &inbox), S_OK);
    // Copied into a string before the buffer is freed, as both the copy and the move are checked
    // against it.
    const std::string inboxId(reinterpret_cast<char*>(inbox->Value.bin.lpb), inbox->Value.bin.cb);
    MAPIFreeBuffer(inbox);
    auto* sink = new Sink(work.store());
    ULONG connection = 0;
    ASSERT_EQ(work.store()->Advise(0, nullptr, fnevObjectMoved | fnevObjectCopied, sink, &connection), S_OK);

    // The target is named here as store and folder; the move below names the same folder by the id
    // that adding it printed.
    std::string copy = Ok({"msg", "copy", id, "Work/Archive"});
    EXPECT_EQ(sink->Next(), L"copied message;");
    EXPECT_EQ(sink->oldParent, inboxId);
    EXPECT_FALSE(sink->oldId.empty());
    Ok({"msg", "move", id, archive.substr(0, archive.find('\n'))});
    EXPECT_EQ(sink->Next(), L"moved message;");
    EXPECT_EQ(sink->oldParent, inboxId);
    EXPECT_EQ(work.Messages().size(), 0u);  // the Inbox is empty now
    Result list = RunTool({"msg", "list", "Work"});
    // One search checks two things: the moved message is listed in Archive, and the line right
    // after it starts with the id of the copy.
    EXPECT_NE(list.out.find(" Work Archive unread Caf\u00E9 tonight\n" + copy.substr(0, copy.find('\n'))),
              std::string::npos)
        << list.out;
    EXPECT_EQ(RunTool({"msg", "move", id, "Work/Archive"}).exit, 1);  // there already
    EXPECT_EQ(RunTool({"msg", "copy", id, "Work/Nowhere"}).exit, 1);
    EXPECT_EQ(RunTool({"msg", "copy", "999", "Work/Archive"}).exit, 1);
    work.store()->Unadvise(connection);
    sink->Release();
}

std::string EntryIdOf(IMAPIProp* object, ULONG tag = PR_ENTRYID) {
    SizedSPropTagArray(1, tags) = {1, {tag}};
    ULONG count = 0;
    LPSPropValue value = nullptr;
    std::string id;
    // For a missing property GetProps can return a warning, which counts as success, and a value
    // under an error tag. The tag is therefore compared before the binary value is read, and the
    // result stays empty if it differs.
    if (SUCCEEDED(object->GetProps(reinterpret_cast<LPSPropTagArray>(&tags), 0, &count, &value)) &&
        value->ulPropTag == tag)
        id.assign(reinterpret_cast<char*>(value->Value.bin.lpb), value->Value.bin.cb);
    MAPIFreeBuffer(value);
    return id;
}

TEST(MailStore, ASessionHearsEveryStoreAndFoldersCopyMoveAndCreate) {
    Ok({"store", "add", "Work"});
    Ok({"store", "add", "Home"});
    Ok({"store", "folder", "add", "Home", "Archive"});
    Account work(L"Work");
    Account home(L"Home");
    auto* sink = new Sink(work.store());
    ULONG connection = 0;
    // Advise on the session without an entry id is not tied to one store: the copy into Home
    // further down is heard here as well.
    ASSERT_EQ(work.session()->Advise(0, nullptr, fnevObjectCreated | fnevObjectMoved | fnevObjectCopied, sink,
                                     &connection),
              S_OK);

    // The receive folder of every class is the Inbox; every folder hangs from its store.
    ULONG size = 0;
    LPENTRYID received = nullptr;
    LPWSTR explicitClass = nullptr;
    ASSERT_EQ(home.store()->GetReceiveFolder(nullptr, MAPI_UNICODE, &size, &received, &explicitClass), S_OK);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(received), size), EntryIdOf(home.inbox()));
    EXPECT_STREQ(explicitClass, L"");
    MAPIFreeBuffer(received);
    MAPIFreeBuffer(explicitClass);
    EXPECT_EQ(EntryIdOf(home.inbox(), PR_PARENT_ENTRYID), EntryIdOf(home.store()));

    // A message made in one store is heard through the session; copied and moved to the other.
    IMessage* made = nullptr;
    ASSERT_EQ(work.inbox()->CreateMessage(nullptr, 0, &made), S_OK);
    // Heard before the subject is set; the message is neither filled nor saved by an explicit call
    // at this point.
    EXPECT_EQ(sink->Next(), L"created message;");
    SPropValue subject = {};
    subject.ulPropTag = 0x0037001F;
    subject.Value.lpszW = const_cast<wchar_t*>(L"Made here");
    ASSERT_EQ(made->SetProps(1, &subject, nullptr), S_OK);
    std::string id = EntryIdOf(made);
    made->Release();
    // The list points to entry and entry into the bytes of id, so id must stay alive and unchanged
    // through the CopyMessages calls below, which share the list.
    SBinary entry = {ULONG(id.size()), reinterpret_cast<BYTE*>(id.data())};
    ENTRYLIST list = {1, &entry};
    ASSERT_EQ(work.inbox()->CopyMessages(&list, nullptr, home.inbox(), 0, nullptr, 0), S_OK);
    EXPECT_EQ(sink->Next(), L"copied message;");
    EXPECT_EQ(sink->parent, EntryIdOf(home.inbox()));
    // Only the flag tells this move from the copy above. After both, Home holds two messages, the
    // copy and the moved one, and Work none.
    ASSERT_EQ(work.inbox()->CopyMessages(&list, nullptr, home.inbox(), 0, nullptr, MESSAGE_MOVE), S_OK);
    EXPECT_EQ(sink->Next(), L"moved message;");
    EXPECT_EQ(sink->oldParent, EntryIdOf(work.inbox()));
    EXPECT_EQ(home.Messages().size(), 2u);
    EXPECT_EQ(work.Messages().size(), 0u);
    // Only messages of the folder itself move.
    EXPECT_EQ(work.inbox()->CopyMessages(&list, nullptr, home.inbox(), 0, nullptr, MESSAGE_MOVE),
              MAPI_W_PARTIAL_COMPLETION);
    EXPECT_EQ(work.inbox()->CopyMessages(&list, nullptr, nullptr, 0, nullptr, 0), MAPI_E_INVALID_PARAMETER);
    ASSERT_EQ(work.session()->Unadvise(connection), S_OK);
    sink->Release();
}

}  // namespace
