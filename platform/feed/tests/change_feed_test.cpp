// The change feed: a commit's batch, its order and its readers in other processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "handset/host/change_feed.h"
#include "handset/testing/child_process.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::feed::Batch;
using hs::feed::Change;
using hs::feed::ChangeKind;
using hs::feed::CommittedBatch;
using hs::feed::Subscription;
using hs::store::Database;
using hs::store::Transaction;

constexpr DWORD kGuardMs = 30000;  // a guard against a hang, not a way to wait
constexpr int kWriters = 4;
constexpr int kCommitsPerWriter = 250;
constexpr int kReaders = 3;

// Runs as a migration step, so the journal is added to a store the way an existing one would gain
// it.
bool AddJournal(Database& db, std::string* error) {
    return db.Exec(hs::feed::kJournalSchema, error);
}

// Version 2 brings the journal; the store without one, further down, stops at version 1.
constexpr hs::store::Migration kSchema[] = {
    {1,
     "CREATE TABLE items(id INTEGER PRIMARY KEY, writer INTEGER NOT NULL);"
     "CREATE TABLE tags(id INTEGER PRIMARY KEY, text TEXT);"},
    {2, nullptr, AddJournal},
};

// Each call opens the same path. The tests with child processes rely on this to share one store
// between parent and children.
std::unique_ptr<Database> OpenStore() {
    std::string error;
    auto db = Database::Open(hs::testing::TestRoot() + "/feed.db", "feedtest", kSchema, &error);
    EXPECT_TRUE(db) << error;
    return db;
}

// Inserts a row and records it in the batch, which must belong to the transaction open on this
// database. Returns 0 when the insert fails, and then the batch gets nothing.
int64_t InsertItem(Database& db, int writer, Batch& batch) {
    hs::store::Statement s = db.Cached("INSERT INTO items(writer) VALUES(?)");
    if (s.Bind(1, writer).Step() != SQLITE_DONE) return 0;
    int64_t row = db.LastInsertRow();
    batch.Add("items", row, ChangeKind::kInsert);
    return row;
}

// A failed read fails the test but still returns the batches that came before the failure.
std::vector<CommittedBatch> ReadAll(Subscription& feed, bool* missed = nullptr) {
    std::vector<CommittedBatch> batches;
    std::string error;
    EXPECT_TRUE(feed.Read(&batches, missed, &error)) << error;
    return batches;
}

// Both subscriptions start on an empty journal, so their cursors stand at 0 and every committed
// batch lies ahead of them.
TEST(ChangeFeed, ACommitPublishesItsChangesAsOneBatchAndARollbackNothing) {
    auto db = OpenStore();
    ASSERT_TRUE(db);
    Subscription all(*db);
    Subscription tagsOnly(*db, {"tags"});
    ASSERT_TRUE(all.ok() && tagsOnly.ok());
    {
        Transaction tx(*db, Transaction::Mode::kWrite);
        Batch batch(tx);
        InsertItem(*db, 0, batch);
        batch.Add("tags", 7, ChangeKind::kDelete);
    }  // rolled back
    // A zero timeout only looks at the event: without a commit the hooks did not run and nothing
    // was signalled.
    EXPECT_EQ(WaitForSingleObject(all.event(), 0), WAIT_TIMEOUT);
    EXPECT_TRUE(ReadAll(all).empty());

    int64_t row = 0;
    {
        Transaction tx(*db, Transaction::Mode::kWrite);
        Batch batch(tx);
        row = InsertItem(*db, 0, batch);
        batch.Add("tags", 7, ChangeKind::kDelete);
        ASSERT_TRUE(tx.Commit());
        // The rolled-back transaction wrote no journal row, so the first commit gets number 1.
        EXPECT_EQ(batch.sequence(), 1u);
    }
    {
        Transaction tx(*db, Transaction::Mode::kWrite);
        Batch batch(tx);
        InsertItem(*db, 0, batch);
        ASSERT_TRUE(tx.Commit());
    }
    // Two commits signalled the event, but it is auto-reset and one wait takes both; the single
    // read that follows must therefore return both batches.
    EXPECT_EQ(WaitForSingleObject(all.event(), 0), WAIT_OBJECT_0);
    std::vector<CommittedBatch> batches = ReadAll(all);
    ASSERT_EQ(batches.size(), 2u);
    EXPECT_EQ(batches[0].sequence, 1u);
    EXPECT_EQ(batches[0].changes,
              (std::vector<Change>{{"items", row, ChangeKind::kInsert}, {"tags", 7, ChangeKind::kDelete}}));
    EXPECT_EQ(batches[1].sequence, 2u);
    EXPECT_TRUE(ReadAll(all).empty());  // read once
    // Reading moved the cursor to the newest batch, which is why the second read was empty.
    EXPECT_EQ(all.cursor(), 2u);

    // A subscriber of other tables sees only its own changes, and only the batch that has them.
    batches = ReadAll(tagsOnly);
    ASSERT_EQ(batches.size(), 1u);
    // Batch 2 changed only items, so the filter drops it whole, and batch 1 comes without its
    // items row.
    EXPECT_EQ(batches[0].changes, (std::vector<Change>{{"tags", 7, ChangeKind::kDelete}}));
}

TEST(ChangeFeed, AReaderThatFellBehindThePrunedJournalIsTold) {
    auto db = OpenStore();
    ASSERT_TRUE(db);
    Subscription feed(*db);
    for (int i = 0; i < 3; ++i) {
        Transaction tx(*db, Transaction::Mode::kWrite);
        Batch batch(tx);
        InsertItem(*db, 0, batch);
        ASSERT_TRUE(tx.Commit());
    }
    // The reader's cursor is still 0, so it expects batch 1 and finds 3 as the oldest.
    ASSERT_TRUE(db->Exec("DELETE FROM feed_journal WHERE seq <= 2"));  // as pruning leaves it
    bool missed = false;
    std::vector<CommittedBatch> batches = ReadAll(feed, &missed);
    EXPECT_TRUE(missed);
    ASSERT_EQ(batches.size(), 1u);
    EXPECT_EQ(batches[0].sequence, 3u);
}

// No table here uses AUTOINCREMENT, so sqlite_sequence does not exist; the cursor cannot be read
// and the constructor takes its subscription back.
TEST(ChangeFeed, AStoreWithoutAJournalCannotBeFollowed) {
    constexpr hs::store::Migration kPlain[] = {{1, "CREATE TABLE items(id INTEGER PRIMARY KEY);"}};
    auto db = Database::Open(hs::testing::TestRoot() + "/plain.db", "plain", kPlain, nullptr);
    ASSERT_TRUE(db);
    Subscription feed(*db);
    EXPECT_FALSE(feed.ok());
}

// ---- three readers in their own processes, four writers in theirs

std::wstring ReadyEventName(int reader) {
    return L"FeedTestReady" + std::to_wstring(reader);
}
constexpr const wchar_t* kGoEvent = L"FeedTestGo";

// gtest leaves DISABLED_ tests out of an ordinary run; the parent test below starts this one by
// name in a child process and passes the writer's number in the environment.
TEST(ChangeFeedChild, DISABLED_Writer) {
    int writer = std::atoi(std::getenv("FEED_TEST_WRITER"));
    auto db = OpenStore();
    ASSERT_TRUE(db);
    // Whichever process comes first creates the named event and the others open it. It is
    // manual-reset, so one SetEvent releases all the writers, including one that arrives late.
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoEvent);
    ASSERT_EQ(WaitForSingleObject(go, kGuardMs), WAIT_OBJECT_0);
    for (int i = 0; i < kCommitsPerWriter; ++i) {
        Transaction tx(*db, Transaction::Mode::kWrite);
        ASSERT_TRUE(tx.ok());
        Batch batch(tx);
        ASSERT_GT(InsertItem(*db, writer, batch), 0);
        ASSERT_TRUE(tx.Commit());
    }
    CloseHandle(go);
}

TEST(ChangeFeedChild, DISABLED_Reader) {
    int reader = std::atoi(std::getenv("FEED_TEST_READER"));
    auto db = OpenStore();
    ASSERT_TRUE(db);
    Subscription feed(*db, {"items"});
    ASSERT_TRUE(feed.ok());
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(reader).c_str());
    // Set only once the subscription stands. The parent holds the writers back until then, so the
    // first batch this reader sees must be number 1.
    SetEvent(ready);
    std::vector<int64_t> rows;
    uint64_t last = 0;
    // Counts rows, not wakes: 4 writers with 250 commits each make 1000 rows, and one wake may
    // bring many batches.
    while (rows.size() < size_t(kWriters * kCommitsPerWriter)) {
        ASSERT_EQ(WaitForSingleObject(feed.event(), kGuardMs), WAIT_OBJECT_0) << rows.size() << " rows came";
        bool missed = false;
        for (const CommittedBatch& b : ReadAll(feed, &missed)) {
            ASSERT_EQ(b.sequence, last + 1);  // every batch, each once, in order
            last = b.sequence;
            // Each writer's transaction inserts exactly one item.
            ASSERT_EQ(b.changes.size(), 1u);
            rows.push_back(b.changes[0].row);
        }
        ASSERT_FALSE(missed);
    }
    // Rows were numbered as they were committed: the batches came in the store's own order.
    std::vector<int64_t> stored;
    // Write transactions run one at a time and each takes the next id, so ordering by id gives the
    // order of the commits.
    hs::store::Statement s = db->Prepare("SELECT id FROM items ORDER BY id");
    while (s.Step() == SQLITE_ROW) stored.push_back(s.Int(0));
    EXPECT_EQ(rows, stored);
    CloseHandle(ready);
}

// Starts the readers, waits until each has subscribed, then starts the writers and releases them
// together. The checks on order and completeness are made in the readers; here their exit codes
// are collected.
TEST(ChangeFeed, EveryBatchOfFourWritersReachesReadersInThreeProcessesInCommitOrder) {
    using Child = hs::testing::ChildProcess;
    auto db = OpenStore();  // the schema exists before the children race to open it
    ASSERT_TRUE(db);
    HANDLE go = CreateEventW(nullptr, TRUE, FALSE, kGoEvent);
    std::vector<Child> readers;
    std::vector<HANDLE> ready;
    for (int i = 0; i < kReaders; ++i) {
        // Created before the child starts and kept open to the end, so a reader's signal is not
        // lost when its own handle closes.
        ready.push_back(CreateEventW(nullptr, TRUE, FALSE, ReadyEventName(i).c_str()));
        readers.push_back(Child::TestCase("ChangeFeedChild.DISABLED_Reader",
                                          {.env = {"FEED_TEST_READER=" + std::to_string(i)}}));
        ASSERT_TRUE(readers.back().started());
    }
    for (HANDLE h : ready) ASSERT_EQ(WaitForSingleObject(h, kGuardMs), WAIT_OBJECT_0);
    std::vector<Child> writers;
    for (int i = 0; i < kWriters; ++i) {
        writers.push_back(Child::TestCase("ChangeFeedChild.DISABLED_Writer",
                                          {.env = {"FEED_TEST_WRITER=" + std::to_string(i)}}));
        ASSERT_TRUE(writers.back().started());
    }
    SetEvent(go);
    // An exit code of 0 means that the child's test passed.
    for (Child& w : writers) EXPECT_EQ(w.Wait(), 0);
    for (Child& r : readers) EXPECT_EQ(r.Wait(), 0);
    hs::store::Statement count = db->Prepare("SELECT count(*) FROM items");
    ASSERT_EQ(count.Step(), SQLITE_ROW);
    // Confirms from the store itself that all 1000 inserts were committed.
    EXPECT_EQ(count.Int(0), kWriters * kCommitsPerWriter);
    for (HANDLE h : ready) CloseHandle(h);
    CloseHandle(go);
}

}  // namespace
