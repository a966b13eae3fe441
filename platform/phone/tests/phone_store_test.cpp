// The phone store's schema and its change feed.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <windows.h>

#include "../phone_store.h"
#include "handset/host/change_feed.h"
#include "handset/host/phone.h"
#include "handset/testing/handset_test.h"

namespace {

using hs::feed::Change;
using hs::feed::ChangeKind;

// The file as the first release of the phone store wrote it: its tables, no version.
void WriteFirstLayout(const std::string& path) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // The tables are spelled out here and not taken from PhoneSchema, so later changes to the
    // schema cannot alter the old file this test starts from. The links are inserted out of
    // alphabetical order on purpose for the check of the new ids.
    ASSERT_EQ(sqlite3_exec(db, R"(
        PRAGMA journal_mode=WAL;
        CREATE TABLE data_links(kind TEXT PRIMARY KEY, up INTEGER NOT NULL, ups INTEGER NOT NULL DEFAULT 0)
          WITHOUT ROWID;
        CREATE TABLE data_proxy(id INTEGER PRIMARY KEY CHECK(id = 1), text TEXT NOT NULL);
        INSERT INTO data_links VALUES('wifi', 0, 0), ('cellular', 1, 3), ('desktop', 1, 0);
        INSERT INTO data_proxy VALUES(1, 'proxy.operator.example:8080');)",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    // The file has to be closed before the test opens it again through Database.
    sqlite3_close(db);
}

TEST(PhoneStore, TheFirstLayoutMigratesToTheLastVersionWithEveryRow) {
    const std::string path = hs::testing::TestRoot() + "/first-layout.db";
    WriteFirstLayout(path);
    std::string error;
    // Opening runs the migrations: the file has no version, so it passes through the whole schema
    // up to the last entry.
    auto db = hs::store::Database::Open(path, "phone", hs::phone::PhoneSchema(), &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->version(), hs::phone::PhoneSchema().back().version);
    std::string rows;
    hs::store::Statement s = db->Prepare("SELECT id, kind, up, ups FROM data_links ORDER BY id");
    while (s.Step() == SQLITE_ROW) {
        rows += std::to_string(s.Int(0)) + ":" + std::string(s.Text(1)) + "," + std::to_string(s.Int(2)) +
                "," + std::to_string(s.Int(3)) + " ";
    }
    // A table without rowid is walked in the order of its primary key, so the ids follow the kinds
    // by alphabet: cellular 1, desktop 2, wifi 3. The numbers behind them are the old up and ups
    // values.
    EXPECT_EQ(rows, "1:cellular,1,3 2:desktop,1,0 3:wifi,0,0 ");
    s = db->Prepare("SELECT text FROM data_proxy WHERE id = 1");
    ASSERT_EQ(s.Step(), SQLITE_ROW);
    EXPECT_EQ(s.Text(0), "proxy.operator.example:8080");
    // It now keeps a change journal, and reopening changes nothing more.
    EXPECT_TRUE(hs::feed::Subscription(*db).ok());
    // SQLite does not close a connection that still has a live statement, so the statement goes
    // before the database.
    s = hs::store::Statement();
    db.reset();
    db = hs::store::Database::Open(path, "phone", hs::phone::PhoneSchema(), &error);
    ASSERT_TRUE(db) << error;
    s = db->Prepare("SELECT count(*) FROM data_links");
    ASSERT_EQ(s.Step(), SQLITE_ROW);
    // Still three rows, so the second opening did not copy the links again.
    EXPECT_EQ(s.Int(0), 3);
}

TEST(PhoneStore, AppointmentsKeepTheirIdsAndIdsAreNeverGivenAgain) {
    const std::string path = hs::testing::TestRoot() + "/version-3.db";
    std::string error;
    // Taking the first three entries of the schema makes a file as it stood at version 3.
    auto db = hs::store::Database::Open(path, "phone", hs::phone::PhoneSchema().first(3), &error);
    ASSERT_TRUE(db) << error;
    // The values go in by position, five for the columns of that version; weekly is not among
    // them. The id is given outright so that it can be recognised after the migration.
    ASSERT_TRUE(db->Exec("INSERT INTO appointments VALUES(7, 1, 2, 'Kept', '')", &error)) << error;
    db.reset();
    db = hs::store::Database::Open(path, "phone", hs::phone::PhoneSchema(), &error);
    ASSERT_TRUE(db) << error;
    hs::store::Statement s = db->Prepare("SELECT id, subject, weekly FROM appointments");
    ASSERT_EQ(s.Step(), SQLITE_ROW);
    EXPECT_EQ(s.Int(0), 7);
    EXPECT_EQ(s.Text(1), "Kept");
    // A row from before the weekly column reads as 0.
    EXPECT_EQ(s.Int(2), 0);
    s = hs::store::Statement();
    ASSERT_TRUE(
        db->Exec("DELETE FROM appointments WHERE id = 7; INSERT INTO appointments(start, finish, subject, "
                 "location) VALUES(1, 2, 'New', '')",
                 &error))
        << error;
    s = db->Prepare("SELECT id FROM appointments");
    ASSERT_EQ(s.Step(), SQLITE_ROW);
    // The table was empty before the insert, so a plain integer key would start again at 1.
    // Getting 8 shows that the highest id used, 7, is remembered through both the migration and
    // the delete.
    EXPECT_EQ(s.Int(0), 8);
}

TEST(PhoneStore, LinkAndProxyChangesGoOutOnThePhoneFeed) {
    hs::store::Database* db = hs::phone::PhoneDatabase();
    ASSERT_TRUE(db);
    // This makes sure that the Wi-Fi row exists before the feed starts, so that turning it on
    // below is an update. Desktop is left alone, and its first row has to arrive as an insert.
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::WiFi, false));
    // The subscription starts after the call above, which therefore does not appear among the
    // changes.
    hs::feed::Subscription feed(*db);
    ASSERT_TRUE(feed.ok());
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::WiFi, true));
    ASSERT_TRUE(hs::phone::SetDataLink(hs::phone::DataLink::Desktop, true));
    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(L"p:1")));
    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(L"p:2")));
    ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));
    ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));  // nothing to remove: no batch
    // The wait is 0 because the commits are already done: the event must be set by now.
    EXPECT_EQ(WaitForSingleObject(feed.event(), 0), WAIT_OBJECT_0);

    std::vector<hs::feed::CommittedBatch> batches;
    ASSERT_TRUE(feed.Read(&batches));
    std::vector<Change> changes;
    for (const auto& b : batches) {
        // One call makes one batch with one change, so the six calls since subscribing give five
        // batches.
        ASSERT_EQ(b.changes.size(), 1u);
        changes.push_back(b.changes[0]);
    }
    hs::store::Statement id = db->Prepare("SELECT id FROM data_links WHERE kind = 'wifi'");
    ASSERT_EQ(id.Step(), SQLITE_ROW);
    const int64_t wifi = id.Int(0);
    // The id of the new Desktop row is not known beforehand, so it is taken from the change itself
    // and then just compared with the Wi-Fi row. The proxy keeps the single row 1, which is
    // inserted, updated and deleted in turn.
    EXPECT_EQ(changes, (std::vector<Change>{{"data_links", wifi, ChangeKind::kUpdate},
                                            {"data_links", changes[1].row, ChangeKind::kInsert},
                                            {"data_proxy", 1, ChangeKind::kInsert},
                                            {"data_proxy", 1, ChangeKind::kUpdate},
                                            {"data_proxy", 1, ChangeKind::kDelete}}));
    EXPECT_NE(changes[1].row, wifi);
}

}  // namespace
