// The stores' change feed: every commit of a store publishes what it changed (table, row id, kind)
// as one batch, and every process of the handset can wait for the batches of a store.
//
// Writing: a store carries the journal (kJournalSchema, added by one of its migrations). A write
// transaction makes a Batch, adds its changes, and commits: the batch is written to the journal
// inside the transaction, so a batch exists exactly when its changes were committed, and its
// sequence number is the commit order of the store. After the commit the subscribers are woken.
//
//   hs::store::Transaction tx(db, hs::store::Transaction::Mode::kWrite, &error);
//   hs::feed::Batch batch(tx);
//   ... change rows ...
//   batch.Add("contacts", row, hs::feed::ChangeKind::kInsert);
//   tx.Commit(&error);
//
// Reading: a Subscription signals an event of this process after every commit of the store (from
// any process) that touches its tables, and Read gives the batches committed since the last Read,
// oldest first. Subscribe first, then read the store's state, then wait: no commit falls between.
//
//   hs::feed::Subscription feed(db, {"contacts"});
//   ... read the store ...
//   WaitForSingleObject(feed.event(), INFINITE);
//   feed.Read(&batches, &missed);
//
// The journal keeps the last kRetainedBatches batches. A reader that fell further behind is told
// (`missed`) and reads the store's tables anew instead of trusting a partial history.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "handset/base.h"
#include "handset/host/sqlite_store.h"

namespace hs::feed {

enum class ChangeKind : uint8_t { kInsert = 1, kUpdate = 2, kDelete = 3 };

struct Change {
    std::string table;
    int64_t row = 0;
    ChangeKind kind = ChangeKind::kUpdate;
    bool operator==(const Change&) const = default;
};

struct CommittedBatch {
    uint64_t sequence = 0;  // 1, 2, 3 ... in the store's commit order, never reused
    std::vector<Change> changes;
};

// The journal's table; a store with a feed runs it in one of its migrations.
extern const char* const kJournalSchema;
constexpr uint64_t kRetainedBatches = 8192;
// Table names of a change are at most this long.
constexpr size_t kMaxTableName = 64;

// The changes of one write transaction, published when it commits (nothing when it rolls back or
// adds no change). Lives no longer than its transaction.
class Batch {
public:
    // The batch of a transaction that joined an enclosing one adds its changes to the enclosing
    // transaction's batch: one batch for the one commit.
    explicit Batch(store::Transaction& tx);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void Add(std::string_view table, int64_t row, ChangeKind kind);
    bool empty() const { return changes_.empty(); }
    // The sequence number the commit gave the batch (0 before it committed).
    uint64_t sequence() const { return sequence_; }

private:
    bool Write(std::string* error);
    void Publish();

    store::Transaction& tx_;
    Batch* enclosing_ = nullptr;
    std::vector<Change> changes_;
    uint64_t sequence_ = 0;
};

class Subscription {
public:
    // Subscribes to the feed of `db`'s store: `event` (an event handle of this process; null makes
    // an auto-reset event the subscription owns) is signalled after each commit that changes one
    // of `tables` (every table when empty). Check ok(): the handset has room for 1024 subscriptions.
    explicit Subscription(store::Database& db, std::vector<std::string> tables = {}, HANDLE event = nullptr);
    ~Subscription();
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    bool ok() const { return id_ != 0; }
    HANDLE event() const { return event_; }
    // The sequence of the last batch read (at first, the store's last commit before subscribing).
    uint64_t cursor() const { return cursor_; }

    // Batches committed after the cursor, oldest first, only with the changes of this
    // subscription's tables (batches without any are left out). `missed` is set when some were
    // dropped from the journal before they were read. False with the reason when the store fails.
    bool Read(std::vector<CommittedBatch>* batches, bool* missed = nullptr, std::string* error = nullptr);

private:
    bool Selects(std::string_view table) const;

    store::Database& db_;
    std::vector<std::string> tables_;
    HANDLE event_ = nullptr;
    bool ownsEvent_ = false;
    uint64_t id_ = 0;
    uint64_t cursor_ = 0;
};

}  // namespace hs::feed
