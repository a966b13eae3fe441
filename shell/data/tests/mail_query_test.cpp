// The live list of one account's Inbox: sorted insertion by its worker, and the store's
// notifications (created, moved, read, status) as the query turns them into events.
#include "data/mail_query.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "data/email_manager.h"
#include "data/mail_database.h"
#include "handset/host/mail_store.h"

namespace {

using hs::mail::NumberProperty;
using hs::mail::Property;
using hs::mail::TextProperty;

// In each tag the low word is the MAPI type, 0x001F for a Unicode string and 0x0003 for a 32-bit
// integer, so the first two go with TextProperty and the status with NumberProperty.
constexpr ULONG kTagSubject = 0x0037001F;
constexpr ULONG kTagMessageClass = 0x001A001F;
constexpr ULONG kTagStatus = 0x0E170003;

// Records its events; every event sets the event handle.
class Recorder final : public MailQueryResult {
public:
    void OnNewMailEvent(DWORD kind) override { Note("new", kind); }
    void OnStatusEvent(DWORD kind) override { Note("status", kind); }
    void OnDeleteEvent(DWORD kind) override { Note("delete", kind); }
    void OnWaitingEvent(DWORD kind) override { Note("waiting", kind); }

    // Waits until `count` events named `name` have come; false after 10 s.
    bool WaitFor(const std::string& name, int count) {
        // The count runs over the whole log since the last Forget, so an event that came before
        // the call counts too. Several events may set the handle just once, which is why the log
        // is counted again after each wake. An event that does not complete the count starts a new
        // wait of 10 s.
        for (;;) {
            {
                std::lock_guard<std::mutex> guard(lock_);
                int n = 0;
                for (const std::string& e : events_) n += e.rfind(name, 0) == 0;
                if (n >= count) return true;
            }
            if (WaitForSingleObject(changed_, 10000) != WAIT_OBJECT_0) return false;
        }
    }
    std::vector<std::string> Events() {
        std::lock_guard<std::mutex> guard(lock_);
        return events_;
    }
    // The handle may stay set from an event dropped here. The next WaitFor then wakes once too
    // early, finds the count short and waits again.
    void Forget() {
        std::lock_guard<std::mutex> guard(lock_);
        events_.clear();
    }

private:
    // Name and kind are joined, so OnStatusEvent(1) is logged as "status1". The entry is in the
    // log before the handle is set, so a woken WaitFor finds it.
    void Note(const char* name, DWORD kind) {
        std::lock_guard<std::mutex> guard(lock_);
        events_.push_back(std::string(name) + std::to_string(kind));
        SetEvent(changed_);
    }
    std::mutex lock_;
    std::vector<std::string> events_;
    // Auto-reset: a signal is kept until one wait takes it, so an event that falls between the
    // count and the wait in WaitFor is not lost.
    HANDLE changed_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
};

class MailQuery : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(hs::mail::AddStore(L"Work", L"IMAP4", &store_));
        std::vector<hs::mail::Folder> folders;
        hs::mail::ListFolders(store_, &folders);
        for (const auto& f : folders) {
            if (f.role == hs::mail::FolderRole::kInbox) inbox_ = f.id;
            if (f.role == hs::mail::FolderRole::kSentItems) sent_ = f.id;
        }
        ASSERT_TRUE(hs::mail::AddFolder(store_, L"Archive", &archive_));
        key_.Set(L"DeliveryTime", 1);
    }
    // Select fills the query with what the Inbox holds, so the query gets its condition, key and
    // account before that. The worker starts last and sorts nothing yet: the first test finds both
    // messages waiting until it calls Wake.
    void Open() {
        MailAccountRecord account(L"Work", L"IMAP4", 0, nullptr);
        query_.SetCondition(nullptr, &key_);
        query_.Init(account);
        ASSERT_TRUE(database_.Init(account));
        ASSERT_TRUE(database_.Select(nullptr, &key_, &query_));
        query_.StartWorker();
    }
    int64_t Deliver(int64_t folder, const std::wstring& subject, int64_t time, int64_t flags = 0) {
        hs::mail::Message m;
        m.props = {TextProperty(kTagSubject, subject), NumberProperty(PR_MESSAGE_DELIVERY_TIME, time),
                   TextProperty(kTagMessageClass, L"IPM.Note"), NumberProperty(PR_MESSAGE_FLAGS, flags)};
        int64_t id = 0;
        // The ASSERT macros of gtest need a function that returns void, so a failed delivery is
        // only reported here and the id is returned all the same.
        EXPECT_TRUE(hs::mail::DeliverMessage(folder, m, &id));
        return id;
    }
    std::vector<std::wstring> Subjects() {
        EmailInfo* infos = nullptr;
        int count = 0;
        query_.GetMyEmailInfos(&infos, &count);
        std::vector<std::wstring> subjects;
        for (int i = 0; i < count; ++i) subjects.push_back(infos[i].subject);
        delete[] infos;
        return subjects;
    }

    int64_t store_ = 0, inbox_ = 0, sent_ = 0, archive_ = 0;
    MailSortKey key_;
    // The query goes before the database that holds its store.
    MailDatabase database_;
    // Members are destroyed in reverse order of declaration, so query_ has to stay below
    // database_.
    Recorder query_;
};

TEST_F(MailQuery, NewestFirstTheLaterOfEqualTimesFirstAndAMessageWithoutATimeFirst) {
    Deliver(inbox_, L"Monday", 100);
    Deliver(inbox_, L"Friday", 500);
    Open();
    EXPECT_EQ(query_.GetWaitingCount(), 2);  // read from the Inbox, not yet sorted
    ASSERT_TRUE(query_.Wake());
    ASSERT_TRUE(query_.WaitFor("new0", 1));
    EXPECT_EQ(Subjects(), (std::vector<std::wstring>{L"Friday", L"Monday"}));

    Deliver(inbox_, L"Tuesday", 200);
    Deliver(inbox_, L"Tuesday too", 200);
    Deliver(inbox_, L"Draft", 0, MSGFLAG_UNSENT);
    Deliver(sent_, L"Sent", 300);                // no folder of the query
    ASSERT_TRUE(query_.WaitFor("waiting0", 3));  // each written after its creation
    EXPECT_EQ(query_.GetWaitingCount(), 3);
    ASSERT_TRUE(query_.Wake());
    // Nothing was forgotten since the first pass, so its new0 is still in the log and the second
    // pass makes it two.
    ASSERT_TRUE(query_.WaitFor("new0", 2));
    // Time 0 does not sort as the oldest: Draft leads, then come 500, the two at 200 with the
    // later delivery first, and 100.
    EXPECT_EQ(Subjects(),
              (std::vector<std::wstring>{L"Draft", L"Friday", L"Tuesday too", L"Tuesday", L"Monday"}));
    EXPECT_EQ(query_.GetCount(), 5);
}

TEST_F(MailQuery, MovesReadFlagsAndStatusBecomeEvents) {
    int64_t id = Deliver(inbox_, L"Report", 100);
    Open();
    ASSERT_TRUE(query_.Wake());
    ASSERT_TRUE(query_.WaitFor("new0", 1));
    // Drops the first new0, which would otherwise satisfy the wait after the move back at once.
    query_.Forget();

    ASSERT_TRUE(hs::mail::MoveMessage(id, archive_));
    ASSERT_TRUE(query_.WaitFor("delete0", 1));
    EXPECT_EQ(query_.GetCount(), 0);
    ASSERT_TRUE(hs::mail::MoveMessage(id, inbox_));  // back in: waiting, and the worker woken
    ASSERT_TRUE(query_.WaitFor("new0", 1));
    EXPECT_EQ(Subjects(), (std::vector<std::wstring>{L"Report"}));

    struct Case {
        std::vector<Property> change;
        std::vector<std::string> events;
    };
    // The rows run on one message and build on each other: the first sets the read flag, the
    // second the status, the third resets both in one call and raises both events, the flag's
    // first. That leaves the flags at 0, so setting MSGFLAG_READ after the subject change is a
    // real change again.
    const Case cases[] = {
        {{NumberProperty(PR_MESSAGE_FLAGS, MSGFLAG_READ)}, {"status0"}},
        {{NumberProperty(kTagStatus, 0x10000000)}, {"status1"}},
        {{NumberProperty(PR_MESSAGE_FLAGS, 0), NumberProperty(kTagStatus, 0)}, {"status0", "status1"}},
        {{TextProperty(kTagSubject, L"Report, final")}, {}},
    };
    for (const Case& c : cases) {
        query_.Forget();
        ASSERT_TRUE(hs::mail::SetProperties(id, c.change));
        std::vector<std::string> expected = c.events;
        if (expected.empty()) {
            // A read flag change after it: its event shows that the change itself raised none.
            ASSERT_TRUE(hs::mail::SetProperties(id, {NumberProperty(PR_MESSAGE_FLAGS, MSGFLAG_READ)}));
            expected.push_back("status0");
        }
        for (const std::string& e : expected)
            ASSERT_TRUE(query_.WaitFor(e, int(std::count(expected.begin(), expected.end(), e))))
                << testing::PrintToString(query_.Events());
        EXPECT_EQ(query_.Events(), expected);
    }
}

// A worker whose tick does not come back: Stop returns after its 5000 ms, and the query's Close
// stops the worker before it takes the lock the tick holds.
class HangingTick final : public IWorkerCallback {
public:
    HRESULT OnStart() override { return 0; }
    HRESULT OnTimerTT() override {
        SetEvent(entered);
        WaitForSingleObject(release, INFINITE);
        return 0;
    }
    HRESULT OnStop() override { return 0; }
    // Both handles are manual-reset: entered stays set for a wait that starts late, and once
    // release is set no later tick blocks on it.
    HANDLE entered = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
};

TEST(WorkerThread, StopEndsAHangingTickAfterFiveSeconds) {
    HangingTick tick;
    {
        CWorkerThread worker(&tick);
        EXPECT_FALSE(worker.Wake());  // not started
        ASSERT_TRUE(worker.Start());
        ASSERT_TRUE(worker.Wake());
        // Stop must meet a tick that is already inside OnTimerTT; before that it could return at
        // once, as in the next test.
        ASSERT_EQ(WaitForSingleObject(tick.entered, 10000), DWORD(WAIT_OBJECT_0));
        DWORD start = GetTickCount();
        worker.Stop();
        DWORD spent = GetTickCount() - start;
        // 4900 leaves room below the 5000 ms for the coarse steps of GetTickCount, and 8000 leaves
        // room above for a busy machine.
        EXPECT_GE(spent, 4900u);
        EXPECT_LE(spent, 8000u);
        EXPECT_FALSE(worker.IsRunning());
    }
    SetEvent(tick.release);
}

TEST(WorkerThread, AStoppedWorkerEndsAtOnce) {
    HangingTick tick;
    CWorkerThread worker(&tick);
    ASSERT_TRUE(worker.Start());
    EXPECT_TRUE(worker.Start());  // running already
    // No tick hangs here, as Wake was not called. The limit of 1000 ms lies far enough below the
    // 5000 ms to tell a normal end from a wait that ran out.
    DWORD start = GetTickCount();
    worker.Stop();
    EXPECT_LT(GetTickCount() - start, 1000u);
}

}  // namespace
