// The MAPI monitor's rules: which notifications of the phone's stores become which listener calls,
// with and without the MMS client's custom inbox folders.
#include "data/mapi_monitor.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "data/mms_client.h"
#include "handset/host/mail_store.h"
#include "handset/host/mms_client.h"
#include "handset/host/root.h"
#include "handset/state_notify.h"
#include "registry_value.h"

namespace {

using hs::mail::FolderEntryId;
using hs::mail::MessageEntryId;

// The calls it hears, as "where,what" separated by blanks.
class Recorder : public MapiEventListener {
public:
    // Each call adds one entry to ids and one pair to calls, so the two stay in step until Deliver
    // clears calls. The id is taken with its explicit size, so zero bytes inside a binary entry id
    // do not cut it short.
    void HandleMessage(ListenerArray*, int where, int what, const CEntryID* id) override {
        if (!calls.empty()) calls += L' ';
        calls += std::to_wstring(where) + L',' + std::to_wstring(what);
        ids.emplace_back(reinterpret_cast<const char*>(id->GetID()), id->GetSize());
    }
    std::wstring calls;
    // Deliver does not clear this list; it grows over a whole test, so its last element belongs to
    // the last call heard, whichever batch caused it.
    std::vector<std::string> ids;
};

// The standard folders of a store, by role.
struct Folders {
    std::string inbox, outbox, sent, drafts;
};

// Makes a store and finds its folders by role, not by name or position. A role the store lacks
// leaves its string empty, and Deliver would then pass that folder as a null id of size 0.
Folders AddStore(const wchar_t* name) {
    int64_t store = 0;
    EXPECT_TRUE(hs::mail::AddStore(name, L"", &store));
    std::vector<hs::mail::Folder> folders;
    hs::mail::ListFolders(store, &folders);
    Folders out;
    for (const auto& f : folders) {
        std::string id = FolderEntryId(f.id);
        if (f.role == hs::mail::FolderRole::kInbox) out.inbox = id;
        if (f.role == hs::mail::FolderRole::kOutbox) out.outbox = id;
        if (f.role == hs::mail::FolderRole::kSentItems) out.sent = id;
        if (f.role == hs::mail::FolderRole::kDrafts) out.drafts = id;
    }
    return out;
}

// One notification of a batch; the strings live as long as the batch.
struct Note {
    ULONG event;
    ULONG type;  // MAPI_MESSAGE or MAPI_FOLDER
    // Binary entry ids held as byte strings. An empty one stands for an id the notification does
    // not carry, such as the old parent of a message that was not moved.
    std::string id, parent, oldParent;
};

// Sends the notes as one OnNotify call and returns just the calls that batch caused. The notes are
// taken by value because the batch points into their strings: they must stay alive and unchanged
// until OnNotify returns, and a const case table can still be passed in.
std::wstring Deliver(CmapiMonitor* monitor, Recorder* recorder, std::vector<Note> notes) {
    // The vector value-initialises its elements, so the fields not set below are zero.
    std::vector<NOTIFICATION> batch(notes.size());
    // Fills one size and pointer pair. An empty string becomes size 0 with a null pointer, not a
    // pointer to an empty buffer.
    auto set = [](std::string& s, ULONG* size, LPENTRYID* bytes) {
        *size = ULONG(s.size());
        *bytes = s.empty() ? nullptr : reinterpret_cast<LPENTRYID>(s.data());
    };
    for (size_t i = 0; i < notes.size(); ++i) {
        batch[i].ulEventType = notes[i].event;
        OBJECT_NOTIFICATION& o = batch[i].info.obj;
        o.ulObjType = notes[i].type;
        set(notes[i].id, &o.cbEntryID, &o.lpEntryID);
        set(notes[i].parent, &o.cbParentID, &o.lpParentID);
        set(notes[i].oldParent, &o.cbOldParentID, &o.lpOldParentID);
    }
    // Only the recorder's text is reset here. Whatever the monitor remembers from earlier batches
    // stays, so the order of the cases in a table can matter.
    recorder->calls.clear();
    // The calls are read right after this returns, so the monitor has to reach its listeners from
    // within OnNotify.
    EXPECT_EQ(monitor->OnNotify(ULONG(batch.size()), batch.data()), 0u);
    return recorder->calls;
}

// Builds a message note. Leaving out the old parent gives a note without one, and id 100 is shared
// by the cases that do not name another; the arrivals in further folders use ids of their own.
Note Message(ULONG event, const std::string& parent, const std::string& oldParent = {}, int64_t id = 100) {
    return {event, MAPI_MESSAGE, MessageEntryId(id), parent, oldParent};
}

TEST(MapiMonitor, MessageNotificationsBecomeListenerCalls) {
    Folders sms = AddStore(L"SMS");
    Folders mms = AddStore(L"MMS");
    CmapiMonitor* monitor = CmapiMonitor::GetCmapiMonitor();
    ASSERT_TRUE(monitor->IsInitialized());
    Recorder recorder;
    ASSERT_TRUE(monitor->AddListener(&recorder));
    // The two watched inboxes, and the SMS drafts as the folder that is no inbox.
    const std::string s = sms.inbox, m = mms.inbox, x = sms.drafts;

    struct Case {
        const char* what;
        // Notes delivered together in one OnNotify call.
        std::vector<Note> batch;
        const wchar_t* calls;
    };
    // A move is judged by both parents: from s to x gives 1,2 and from x to s gives 2,0, while
    // outbox to sent items gives 1,0 for either store. The two inboxes differ: a lone change gives
    // 2,0 0,1 in the SMS inbox but only 0,1 in the MMS inbox, and a move or copy into the MMS
    // inbox gives nothing.
    const Case cases[] = {
        // A delivery: created, then modified once written; each notification of the batch counts.
        {"arrives in the SMS inbox", {Message(fnevObjectCreated, s), Message(fnevObjectModified, s)}, L"2,0"},
        {"later change in the SMS inbox", {Message(fnevObjectModified, s)}, L"2,0 0,1"},
        {"arrives in the MMS inbox",
         {Message(fnevObjectCreated, m, {}, 101), Message(fnevObjectModified, m, {}, 101)},
         L"2,0"},
        {"change in the MMS inbox", {Message(fnevObjectModified, m)}, L"0,1"},
        {"change in another folder", {Message(fnevObjectModified, x)}, L""},
        {"made in another folder",
         {Message(fnevObjectCreated, x, {}, 102), Message(fnevObjectModified, x, {}, 102)},
         L""},
        {"moved out of the SMS inbox", {Message(fnevObjectMoved, x, s)}, L"1,2"},
        {"moved into the SMS inbox", {Message(fnevObjectMoved, s, x)}, L"2,0"},
        {"sent SMS", {Message(fnevObjectMoved, sms.sent, sms.outbox)}, L"1,0"},
        {"sent MMS", {Message(fnevObjectMoved, mms.sent, mms.outbox)}, L"1,0"},
        {"moved into the MMS inbox", {Message(fnevObjectMoved, m, x)}, L""},
        {"deleted anywhere", {Message(fnevObjectDeleted, x)}, L"0,2"},
        {"copied into the SMS inbox", {Message(fnevObjectCopied, s, x)}, L"2,3"},
        {"copied into the MMS inbox", {Message(fnevObjectCopied, m, x)}, L""},
        {"a batch in order", {Message(fnevObjectDeleted, x), Message(fnevObjectCopied, s, x)}, L"0,2 2,3"},
        {"others only traced", {Message(fnevNewMail, s), Message(0x100, s), Message(0x80000000, s)}, L""},
        {"folders without the client", {{fnevObjectCreated, MAPI_FOLDER, x, s, {}}}, L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Deliver(monitor, &recorder, c.batch), c.calls) << c.what;
    // The last case with any call is the batch in order, whose copied message has id 100. The
    // listener must therefore be handed the message's entry id, not that of its folder.
    EXPECT_EQ(recorder.ids.back(), MessageEntryId(100));
    recorder.calls.clear();
    // A count of 1 with no array must be answered with 0 and reach no listener.
    EXPECT_EQ(monitor->OnNotify(1, nullptr), 0u);
    EXPECT_EQ(recorder.calls, L"");
}

TEST(MapiMonitor, TheClientsCustomInboxesCountAsInboxes) {
    // A phone with the MMS client managing the messages: its store is the SMS category.
    ASSERT_TRUE(hs::mail::InstallMmsClient());
    AddStore(L"MMS");
    hs::mail::Store client;
    // Installing the client has already made this store, so it is looked up here and not added.
    ASSERT_TRUE(hs::mail::FindStore(L"ARCMSG", &client));
    const int64_t store = client.id;
    Folders arc;
    int64_t personal = 0, business = 0;
    std::vector<hs::mail::Folder> folders;
    hs::mail::ListFolders(store, &folders);
    for (const auto& f : folders) {
        if (f.role == hs::mail::FolderRole::kInbox) arc.inbox = FolderEntryId(f.id);
        if (f.role == hs::mail::FolderRole::kOutbox) arc.outbox = FolderEntryId(f.id);
        if (f.role == hs::mail::FolderRole::kSentItems) arc.sent = FolderEntryId(f.id);
        if (f.role == hs::mail::FolderRole::kDrafts) arc.drafts = FolderEntryId(f.id);
        // The custom folders are told apart by name, since Folders has room only for the four
        // standard roles.
        if (f.name == L"Personal") personal = f.id;
        if (f.name == L"Business") business = f.id;
    }
    // Three indexes asked, the second naming no folder: it is skipped and the loop goes on.
    const wchar_t kFolders[] = L"SOFTWARE\\ArcSoft\\ArcSoft MMS UA\\Config\\Folders";
    DWORD count = 3, second = 0, third = 0;
    // The value of Folder2 must be read before it is overwritten below. It moves to Folder3, 0
    // takes its place, and Folder1 stays as installed, which leaves a gap between two valid
    // folders.
    ASSERT_EQ(RegistryGetDWORD(HKEY_LOCAL_MACHINE, kFolders, L"Folder2", &third), S_OK);
    PutValue(HKEY_LOCAL_MACHINE, kFolders, L"Count", REG_DWORD, &count, 4);
    PutValue(HKEY_LOCAL_MACHINE, kFolders, L"Folder2", REG_DWORD, &second, 4);
    PutValue(HKEY_LOCAL_MACHINE, kFolders, L"Folder3", REG_DWORD, &third, 4);
    const DWORD on = 1;
    // With this value on, the store ARCMSG and not one named SMS is found as the SMS category.
    PutValue(HKEY_LOCAL_MACHINE, L"\\SOFTWARE\\Qor\\QorHome\\SMSMMS", L"IsArcMsgMgr", REG_DWORD, &on, 4);
    ASSERT_TRUE(GetMmsClientLibrary().LoadMessageTool());
    EXPECT_FALSE(GetMmsClientLibrary().LoadMessageTool());  // once per process

    CmapiMonitor* monitor = CmapiMonitor::GetCmapiMonitor();
    ASSERT_TRUE(monitor->IsInitialized());
    CmapiCategory* category = CmapiTree::GetCmapiTree()->FindCategory(enMAPI_CATEGORY_SMS);
    ASSERT_NE(category, nullptr);
    // Six is four standard folders plus two custom ones: the index without a folder adds no child,
    // so Business follows Personal directly at position 5.
    ASSERT_EQ(category->ChildCount(), 6);  // the four standard folders, then the custom ones
    EXPECT_STREQ(category->GetChild(4)->Name(), L"Personal");
    EXPECT_STREQ(category->GetChild(5)->Name(), L"Business");
    // The log has one line for each index asked. A count of 3 gives 1, 2 and 3, and index 3 shows
    // that the empty answer for 2 did not end the loop.
    std::ifstream asked(hs::RootPath("standins/MessageTool.log"));
    std::stringstream log;
    log << asked.rdbuf();
    EXPECT_EQ(log.str(), "folder\t1\nfolder\t2\nfolder\t3\n");  // never index 0
    Recorder recorder;
    monitor->AddListener(&recorder);
    const std::string s = arc.inbox, p = FolderEntryId(personal), b = FolderEntryId(business), x = arc.drafts;
    // The custom inboxes sit directly under the store, so a folder notification carries the
    // store's own entry id as parent.
    const std::string parent = hs::mail::StoreEntryId(store);
    struct Case {
        const char* what;
        std::vector<Note> batch;
        const wchar_t* calls;
    };
    // The order matters: the last case removes Personal, which earlier cases still need as an
    // inbox. In the folder cases the message note comes second in the batch and shows whether the
    // folder now counts: a change in 999, made under the store, gives 2,0 0,1, while one in 998,
    // made under the inbox, gives nothing. A move between two inboxes is silent, and so is outbox
    // to sent items in this store.
    const Case cases[] = {
        {"SMS inbox to a custom inbox", {Message(fnevObjectMoved, p, s)}, L""},
        {"custom inbox to another folder", {Message(fnevObjectMoved, x, p)}, L"1,2"},
        {"another folder to a custom inbox", {Message(fnevObjectMoved, b, x)}, L"2,0"},
        {"outbox to sent items", {Message(fnevObjectMoved, arc.sent, arc.outbox)}, L""},
        {"change in a custom inbox", {Message(fnevObjectModified, p)}, L"2,0 0,1"},
        {"change in the SMS inbox", {Message(fnevObjectModified, s)}, L"2,0 0,1"},
        {"arrives in a custom inbox",
         {Message(fnevObjectCreated, b, {}, 7), Message(fnevObjectModified, b, {}, 7)},
         L"2,0"},
        // A folder made under the custom inboxes' parent joins them; one removed leaves them.
        {"a new custom inbox",
         {{fnevObjectCreated, MAPI_FOLDER, FolderEntryId(999), parent, {}},
          Message(fnevObjectModified, FolderEntryId(999))},
         L"2,0 0,1"},
        {"a folder elsewhere",
         {{fnevObjectCreated, MAPI_FOLDER, FolderEntryId(998), s, {}},
          Message(fnevObjectModified, FolderEntryId(998))},
         L""},
        {"a custom inbox removed",
         {{fnevObjectDeleted, MAPI_FOLDER, p, parent, {}}, Message(fnevObjectModified, p)},
         L""},
    };
    for (const Case& c : cases) EXPECT_EQ(Deliver(monitor, &recorder, c.batch), c.calls) << c.what;
}

TEST(MapiMonitor, FiveListenersAtMost) {
    // A separate array, not the monitor's, so listeners added by other tests take none of its five
    // places.
    ListenerArray listeners;
    Recorder recorders[6];
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(listeners.AddListener(&recorders[i]));
    // Adding a listener again succeeds even when the array is full, but must not store it twice:
    // recorder 2 would then hear "2,0 2,0" below.
    EXPECT_TRUE(listeners.AddListener(&recorders[2]));  // there already
    EXPECT_FALSE(listeners.AddListener(&recorders[5]));
    CEntryID id(4, reinterpret_cast<const BYTE*>("abcd"));
    // The refused sixth recorder has to stay silent, and the five accepted ones hear the call
    // exactly once.
    listeners.NotifyListeners(2, 0, &id);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(recorders[i].calls, L"2,0");
    EXPECT_EQ(recorders[5].calls, L"");
}

}  // namespace
