// The store helper: migrations by user_version, refusals that change nothing, the fork rule.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "handset/host/sqlite_store.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::store::Database;
using hs::store::Migration;
using hs::store::Statement;
using hs::store::Transaction;

// The tests share this one file name and count rows from an empty store, so they rely on the
// directory not holding a file from an earlier test.
std::string StorePath() {
    return hs::testing::TestRoot() + "/test.db";
}

// Returns the first column of the first row, or -1 when the SQL does not compile or gives no row.
// The tests compare it with counts, which are never negative.
int64_t Scalar(Database& db, const char* sql) {
    Statement s = db.Prepare(sql);
    return s && s.Step() == SQLITE_ROW ? s.Int(0) : -1;
}

// A migration's run function that refuses; its text must come out of Open unchanged.
bool Fails(Database&, std::string* error) {
    *error = "step refused";
    return false;
}

constexpr Migration kV1[] = {{1, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"}};
constexpr Migration kV2[] = {{1, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"},
                             {2, "ALTER TABLE notes ADD COLUMN pinned INTEGER NOT NULL DEFAULT 0;"}};
// A step that fails after its statements ran: none of them may stay.
constexpr Migration kV2Failing[] = {{1, "CREATE TABLE notes(id INTEGER PRIMARY KEY, text TEXT);"},
                                    {2, "ALTER TABLE notes ADD COLUMN pinned INTEGER;", Fails}};

// One file goes through five opens, and the order matters: each block closes its connection at its
// end, and the next one meets the state that block left behind.
TEST(StoreMigrations, EachStepRunsOnceAndAFailedOrTooNewStoreIsLeftAsItWas) {
    std::string error;
    {
        auto db = Database::Open(StorePath(), "test", kV1, &error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->version(), 1);
        ASSERT_TRUE(db->Exec("INSERT INTO notes(text) VALUES('a'),('b')", &error)) << error;
    }
    {
        // The file is at version 1, so only step 2 runs: its ALTER succeeds, then Fails returns
        // false and the transaction is destroyed without a commit.
        auto db = Database::Open(StorePath(), "test", kV2Failing, &error);
        EXPECT_FALSE(db);
        EXPECT_NE(error.find("step refused"), std::string::npos) << error;
    }
    {
        auto db = Database::Open(StorePath(), "test", kV1, &error);  // still version 1, no new column
        ASSERT_TRUE(db) << error;
        // The query does not compile, which shows that the added column went away with the
        // rollback.
        EXPECT_FALSE(db->Prepare("SELECT pinned FROM notes"));
    }
    {
        auto db = Database::Open(StorePath(), "test", kV2, &error);
        ASSERT_TRUE(db) << error;
        EXPECT_EQ(db->version(), 2);
        // Both rows were written under version 1, so they get the new column's default of 0.
        EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM notes WHERE pinned = 0"), 2);
    }
    // An older build meets the newer file: refused by name, with its rows kept.
    error.clear();
    // The file's version 2 is above this list's target of 1, so Open refuses before any step runs.
    EXPECT_FALSE(Database::Open(StorePath(), "test", kV1, &error));
    EXPECT_NE(error.find("schema version 2"), std::string::npos) << error;
    auto db = Database::Open(StorePath(), "test", kV2, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(Scalar(*db, "SELECT count(*) FROM notes"), 2);
}

// SQLite does not look at the content when it opens a file; the refusal comes from a later
// statement that has to read the header. The file must not be overwritten on the way.
TEST(StoreMigrations, AFileThatIsNoStoreIsRefusedAndKept) {
    {
        FILE* f = std::fopen(StorePath().c_str(), "wb");
        ASSERT_TRUE(f);
        std::fputs("not a database, but somebody's file", f);
        std::fclose(f);
    }
    std::string error;
    EXPECT_FALSE(Database::Open(StorePath(), "test", kV1, &error));
    EXPECT_NE(error.find("test store"), std::string::npos) << error;
    FILE* f = std::fopen(StorePath().c_str(), "rb");
    ASSERT_TRUE(f);
    // The array is zeroed and at most 63 bytes are read into it, so the text stays terminated for
    // the string comparison.
    char text[64] = {};
    EXPECT_GT(std::fread(text, 1, sizeof text - 1, f), 0u);
    std::fclose(f);
    EXPECT_STREQ(text, "not a database, but somebody's file");
}

// Three transactions in turn: one never committed, one committed, one refused by its own hook.
// Each is in its own scope because a transaction holds the connection's lock until it is
// destroyed.
TEST(StoreTransactions, OnlyACommitKeepsWritesAndItsHooksRunAroundIt) {
    std::string error;
    auto db = Database::Open(StorePath(), "test", kV1, &error);
    ASSERT_TRUE(db) << error;
    {
        Transaction tx(*db, Transaction::Mode::kWrite, &error);
        ASSERT_TRUE(tx.ok()) << error;
        ASSERT_TRUE(db->Exec("INSERT INTO notes(text) VALUES('dropped')"));
    }  // no commit
    std::vector<std::string> order;
    {
        Transaction tx(*db, Transaction::Mode::kWrite, &error);
        ASSERT_TRUE(db->Exec("INSERT INTO notes(text) VALUES('kept')"));
        tx.OnCommit(
            [&](std::string*) {
                order.push_back("before");
                return true;
            },
            [&] { order.push_back("after"); });
        ASSERT_TRUE(tx.Commit(&error)) << error;
    }
    {
        Transaction tx(*db, Transaction::Mode::kWrite, &error);
        ASSERT_TRUE(db->Exec("INSERT INTO notes(text) VALUES('refused')"));
        tx.OnCommit(
            [](std::string* e) {
                *e = "refused";
                return false;
            },
            [&] { order.push_back("after a refused commit"); });
        EXPECT_FALSE(tx.Commit(&error));
    }
    // A third entry here would mean that the refused commit had still run its second hook.
    EXPECT_EQ(order, (std::vector<std::string>{"before", "after"}));
    // The rows are joined into one text, so a surviving 'dropped' or 'refused' would show up next
    // to 'kept'.
    Statement s = db->Cached("SELECT group_concat(text) FROM notes");
    ASSERT_EQ(s.Step(), SQLITE_ROW);
    EXPECT_EQ(s.Text(0), "kept");
}

TEST(StoreProcesses, AForkedChildOpensItsOwnConnection) {
    static hs::store::PerProcess<Database> holder;
    // Counts the opens in this process; the child starts with a copy of the parent's count.
    static int opened = 0;
    auto get = [&] {
        return holder.Get([&] {
            ++opened;
            return Database::Open(StorePath(), "test", kV1, nullptr).release();
        });
    };
    Database* parent = get();
    ASSERT_TRUE(parent);
    // The second call must return the same connection without opening another, which leaves the
    // count at 1.
    ASSERT_EQ(get(), parent);
    pid_t child = ::fork();
    // The child reports through its exit code and leaves with _exit, so it neither goes on with
    // the parent's test run nor runs its exit handlers.
    if (child == 0) {
        Database* own = get();
        // The count is 2 when the child opened once more on top of the inherited 1. The addresses
        // differ because the parent's object is still allocated in the child's memory.
        bool ok = own && own != parent && opened == 2 && own->Exec("INSERT INTO notes(text) VALUES('child')");
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    // Waiting first makes sure that the child's insert is committed before the parent counts it.
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The parent's connection still works and sees the child's commit.
    EXPECT_EQ(Scalar(*parent, "SELECT count(*) FROM notes WHERE text = 'child'"), 1);
}

// A store's log as a crash leaves it: three committed transactions still in the WAL.
struct CrashedLog {
    std::string db, wal;
    // A frame is its header plus one page; the count leaves out the header of the log itself.
    size_t frameSize = 0, frames = 0;
};

// A missing file and an empty one both give an empty string.
std::string ReadAll(const std::string& path) {
    FILE* f = std::fopen(path.c_str(), "rb");
    std::string bytes;
    if (!f) return bytes;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, f)) > 0;) bytes.append(buffer, n);
    std::fclose(f);
    return bytes;
}

// A failed ASSERT leaves only this function; the calling test goes on.
void WriteAll(const std::string& path, const std::string& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

CrashedLog MakeCrashedLog(const std::string& path) {
    CrashedLog log;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The page size has to be set before the first table is created. With automatic checkpoints
    // off, the frames stay in the log until the connection closes.
    sqlite3_exec(db,
                 "PRAGMA page_size=1024; PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0;"
                 "CREATE TABLE t(x)",
                 nullptr, nullptr, nullptr);
    // No transaction is open, so each insert commits on its own.
    for (int i = 0; i < 3; ++i)
        sqlite3_exec(db, "INSERT INTO t VALUES(randomblob(800))", nullptr, nullptr, nullptr);
    log.db = ReadAll(path);
    log.wal = ReadAll(path + "-wal");
    sqlite3_close(db);  // checkpoints and removes the log; the copies are what a crash leaves
    log.frameSize = 24 + 1024;
    // A log of 4224 bytes, for example, holds (4224 - 32) / 1048 = 4 frames.
    log.frames = (log.wal.size() - 32) / log.frameSize;
    return log;
}

TEST(Wal, ACommittedFrameThatDoesNotCheckIsFoundATornLastFrameIsNot) {
    const std::string path = hs::testing::TestRoot() + "/wal.db";
    CrashedLog log = MakeCrashedLog(path);
    ASSERT_GE(log.frames, 4u);
    struct Case {
        const char* what;
        size_t offset;  // byte flipped in the log; 0 leaves it whole
        bool damaged;
    };
    // With 4 frames this is 32 + 3 * 1048 = 3176, the start of the fourth frame's header.
    const size_t lastFrame = 32 + (log.frames - 1) * log.frameSize;
    // Byte 156 lies in the first frame's page, and frames of the same generation follow it, so
    // commits are lost. Byte 20 is covered by the header's checksum. Nothing follows the last
    // frame, so a break there counts as a torn write and passes.
    const Case cases[] = {
        {"whole", 0, false},
        {"first frame's page", 32 + 24 + 100, true},
        {"header", 20, true},
        {"last frame's page (a torn write)", lastFrame + 24 + 10, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string wal = log.wal;
        // XOR with a value other than zero always changes the byte, whatever the random data put
        // there.
        if (c.offset) wal[c.offset] = char(wal[c.offset] ^ 0x5A);
        WriteAll(path, log.db);
        WriteAll(path + "-wal", wal);
        std::string problem;
        EXPECT_EQ(hs::store::CheckWal(path, &problem), !c.damaged) << problem;
        if (c.damaged) {
            EXPECT_NE(problem.find("wal.db-wal is damaged"), std::string::npos) << problem;
        }
    }
    // An empty log and, after the remove, a missing one both count as undamaged.
    WriteAll(path + "-wal", "");
    std::string problem;
    EXPECT_TRUE(hs::store::CheckWal(path, &problem));
    std::remove((path + "-wal").c_str());
    EXPECT_TRUE(hs::store::CheckWal(path, &problem));
}

}  // namespace
