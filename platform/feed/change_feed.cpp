/*
 * Keeps a journal of row changes inside a store and lets readers follow it from a cursor. A Batch
 * gathers the changes of one transaction; its commit hooks write them as a single journal row and
 * wake the subscribers whose tables may be concerned. The wake carries no data: a Subscription
 * reads the journal itself, from its cursor on, and filters by table name. A spare wake therefore
 * costs an empty read, and several commits can share one wake.
 */
#include "handset/host/change_feed.h"

#include <cstdio>
#include <cstring>

#include "handset/handles.h"
#include "handset/host/kernel.h"
#include "handset/kernel.h"
#include "subscribers.h"

namespace hs::feed {

// AUTOINCREMENT matters twice: numbers are not reused after rows are pruned, and SQLite keeps the
// last one in sqlite_sequence, where LastSequence finds it.
const char* const kJournalSchema = R"(
CREATE TABLE IF NOT EXISTS feed_journal(
  seq INTEGER PRIMARY KEY AUTOINCREMENT,
  changes BLOB NOT NULL);
)";

namespace {
// Old batches go in steps, not on every commit.
constexpr uint64_t kPruneEvery = 256;

// A batch as the journal holds it: per change its kind (1 byte), row id (8 bytes, little-endian),
// the table name's length (1 byte) and the name.
std::string Encode(const std::vector<Change>& changes) {
    std::string out;
    for (const Change& c : changes) {
        out.push_back(static_cast<char>(c.kind));
        uint64_t row = static_cast<uint64_t>(c.row);
        for (int i = 0; i < 8; ++i) out.push_back(static_cast<char>(row >> (8 * i)));
        // One byte holds the length, so a name must stay below 256 bytes. A delete of row 7 in
        // "tags" takes 1 + 8 + 1 + 4 = 14 bytes.
        out.push_back(static_cast<char>(c.table.size()));
        out += c.table;
    }
    return out;
}

// Reads records until the bytes run out; empty input is a valid batch of no changes. On false, the
// changes decoded before the damage remain in the output.
bool Decode(std::string_view in, std::vector<Change>* changes) {
    while (!in.empty()) {
        // The fixed part: kind 1, row id 8, name length 1.
        if (in.size() < 10) return false;
        Change c;
        uint8_t kind = static_cast<uint8_t>(in[0]);
        if (kind < 1 || kind > 3) return false;
        c.kind = static_cast<ChangeKind>(kind);
        uint64_t row = 0;
        for (int i = 0; i < 8; ++i) row |= uint64_t(static_cast<uint8_t>(in[1 + i])) << (8 * i);
        c.row = static_cast<int64_t>(row);
        size_t len = static_cast<uint8_t>(in[9]);
        if (in.size() < 10 + len) return false;
        c.table.assign(in.substr(10, len));
        in.remove_prefix(10 + len);
        changes->push_back(std::move(c));
    }
    return true;
}

// Gives 0 for a journal that has had no insert yet, since SQLite adds the sqlite_sequence row with
// the first one. Without that table the statement cannot be prepared, which is reported as a store
// without a journal.
bool LastSequence(store::Database& db, uint64_t* sequence, std::string* error) {
    store::Statement s = db.Cached("SELECT seq FROM sqlite_sequence WHERE name='feed_journal'");
    if (!s) {
        if (error) *error = db.name() + " store: it keeps no change journal";
        return false;
    }
    int rc = s.Step();
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (error) *error = db.Error();
        return false;
    }
    *sequence = rc == SQLITE_ROW ? static_cast<uint64_t>(s.Int(0)) : 0;
    return true;
}
}  // namespace

// ---- Batch

namespace {
// The batches of this thread's open transactions, newest last.
thread_local std::vector<Batch*> t_openBatches;
}  // namespace

// Looks among this thread's open batches for the one on the directly enclosing transaction. If
// there is one, this batch only forwards to it and registers no hooks, so nested work ends up in
// one journal row. The hooks hold `this`, so the batch must still exist when its transaction
// commits.
Batch::Batch(store::Transaction& tx) : tx_(tx) {
    for (Batch* open : t_openBatches) {
        if (tx_.outer() != nullptr && &open->tx_ == tx_.outer()) enclosing_ = open;
    }
    t_openBatches.push_back(this);
    if (enclosing_ == nullptr)
        tx_.OnCommit([this](std::string* error) { return Write(error); }, [this] { Publish(); });
}

Batch::~Batch() {
    for (size_t i = t_openBatches.size(); i-- > 0;) {
        if (t_openBatches[i] == this) {
            t_openBatches.erase(t_openBatches.begin() + long(i));
            break;
        }
    }
}

void Batch::Add(std::string_view table, int64_t row, ChangeKind kind) {
    if (enclosing_ != nullptr) {
        enclosing_->Add(table, row, kind);
        return;
    }
    // The cut keeps the name within what Encode can describe.
    changes_.push_back({std::string(table.substr(0, kMaxTableName)), row, kind});
}

// Inserts through the transaction's own database. Without changes it writes no row and uses up no
// sequence number.
bool Batch::Write(std::string* error) {
    if (changes_.empty()) return true;
    store::Database& db = tx_.db();
    store::Statement insert = db.Cached("INSERT INTO feed_journal(changes) VALUES(?)");
    if (!insert || insert.BindBlob(1, Encode(changes_)).Step() != SQLITE_DONE) {
        if (error) *error = db.Error();
        return false;
    }
    sequence_ = static_cast<uint64_t>(db.LastInsertRow());
    // The first test keeps the unsigned subtraction below from wrapping. Between two prunings the
    // journal can grow to kRetainedBatches + 255 rows.
    if (sequence_ > kRetainedBatches && sequence_ % kPruneEvery == 0) {
        store::Statement prune = db.Cached("DELETE FROM feed_journal WHERE seq <= ?");
        if (!prune ||
            prune.Bind(1, static_cast<int64_t>(sequence_ - kRetainedBatches)).Step() != SQLITE_DONE) {
            if (error) *error = db.Error();
            return false;
        }
    }
    return true;
}

// Merges the tables into one mask, so a commit of many changes notifies once.
void Batch::Publish() {
    if (changes_.empty()) return;
    uint64_t mask = 0;
    for (const Change& c : changes_) mask |= TableBit(c.table);
    NotifySubscribers(tx_.db().name(), mask);
}

// ---- Subscription

Subscription::Subscription(store::Database& db, std::vector<std::string> tables, HANDLE event)
    : db_(db), tables_(std::move(tables)), event_(event) {
    if (!event_) {
        // Auto-reset: one wait consumes the signal, however many commits raised it. Only an event
        // made here is closed by the destructor.
        event_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        ownsEvent_ = event_ != nullptr;
    }
    // No tables gives mask 0, which the subscriber table takes as every table, just as Selects
    // does.
    uint64_t mask = 0;
    for (const std::string& t : tables_) mask |= TableBit(t);
    id_ = event_ ? AddSubscriber(db_.name(), mask, kernel::GlobalObjectId(event_)) : 0;
    if (!id_) return;
    // Subscribed first: whatever commits after the cursor is read signals the event.
    std::string error;
    store::Transaction tx(db_, store::Transaction::Mode::kRead, &error);
    if (!tx.ok() || !LastSequence(db_, &cursor_, &error)) {
        std::fprintf(stderr, "handset: change feed: %s\n", error.c_str());
        RemoveSubscriber(id_);
        // An id of 0 makes Read refuse and keeps the destructor from unsubscribing again.
        id_ = 0;
    }
}

Subscription::~Subscription() {
    if (id_) RemoveSubscriber(id_);
    if (ownsEvent_) CloseHandle(event_);
}

// Compares real names, because different tables can share a bit of the mask and wake this reader
// for nothing.
bool Subscription::Selects(std::string_view table) const {
    if (tables_.empty()) return true;
    for (const std::string& t : tables_) {
        if (t == table) return true;
    }
    return false;
}

// Returns the batches after the cursor that hold a selected change. On a failure midway, the
// batches already collected stay in the output and the cursor has passed them, so a later call
// does not repeat them.
bool Subscription::Read(std::vector<CommittedBatch>* batches, bool* missed, std::string* error) {
    batches->clear();
    if (missed) *missed = false;
    if (!id_) {
        if (error) *error = "change feed: not subscribed";
        return false;
    }
    store::Transaction tx(db_, store::Transaction::Mode::kRead, error);
    if (!tx.ok()) return false;
    store::Statement s = db_.Cached("SELECT seq, changes FROM feed_journal WHERE seq > ? ORDER BY seq");
    if (!s) {
        if (error) *error = db_.Error();
        return false;
    }
    s.Bind(1, static_cast<int64_t>(cursor_));
    uint64_t expected = cursor_ + 1;
    int rc;
    while ((rc = s.Step()) == SQLITE_ROW) {
        CommittedBatch batch;
        batch.sequence = static_cast<uint64_t>(s.Int(0));
        // Sequences have no holes (a rolled-back insert gives its number back), so a jump means
        // the journal dropped batches this reader never saw.
        if (batch.sequence != expected && missed) *missed = true;
        // With cursor 0 and a journal that starts at 3, the jump from 1 to 3 sets missed, and
        // counting goes on from 4.
        expected = batch.sequence + 1;
        std::vector<Change> all;
        if (!Decode(s.Blob(1), &all)) {
            if (error)
                *error =
                    db_.name() + " store: change batch " + std::to_string(batch.sequence) + " is damaged";
            return false;
        }
        for (Change& c : all) {
            if (Selects(c.table)) batch.changes.push_back(std::move(c));
        }
        // Moves even when the filter left nothing, so batches of other tables are neither read
        // again nor taken for a gap.
        cursor_ = batch.sequence;
        if (!batch.changes.empty()) batches->push_back(std::move(batch));
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = db_.Error();
        return false;
    }
    return true;
}

}  // namespace hs::feed
