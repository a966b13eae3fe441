#include "phone_store.h"

#include <cstdio>

#include "handset/host/change_feed.h"
#include "handset/host/root.h"

namespace hs::phone {

namespace {
// The first layout, as the first release wrote it (without a version): a file it made passes
// through unchanged.
constexpr const char* kVersion1 = R"(
CREATE TABLE IF NOT EXISTS data_links(
  kind TEXT PRIMARY KEY,
  up INTEGER NOT NULL,
  ups INTEGER NOT NULL DEFAULT 0) WITHOUT ROWID;
CREATE TABLE IF NOT EXISTS data_proxy(
  id INTEGER PRIMARY KEY CHECK(id = 1),
  text TEXT NOT NULL);
)";

// Rows get ids, which the change feed names.
constexpr const char* kVersion2 = R"(
CREATE TABLE data_links_v2(
  id INTEGER PRIMARY KEY,
  kind TEXT NOT NULL UNIQUE,
  up INTEGER NOT NULL,
  ups INTEGER NOT NULL DEFAULT 0);
INSERT INTO data_links_v2(kind, up, ups) SELECT kind, up, ups FROM data_links ORDER BY kind;
DROP TABLE data_links;
ALTER TABLE data_links_v2 RENAME TO data_links;
)";

// The radio and call state (one row per name) and the calendar's appointments.
constexpr const char* kVersion3 = R"(
CREATE TABLE phone_state(
  name TEXT PRIMARY KEY,
  value) WITHOUT ROWID;
CREATE TABLE appointments(
  id INTEGER PRIMARY KEY,
  start INTEGER NOT NULL,
  finish INTEGER NOT NULL,
  subject TEXT NOT NULL,
  location TEXT NOT NULL);
)";

// Weekly series (the number of weekly occurrences, 0 for a single appointment), and ids that are
// never given again: a notification of a deleted appointment must not name a newer one.
constexpr const char* kVersion4 = R"(
CREATE TABLE appointments_v4(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  start INTEGER NOT NULL,
  finish INTEGER NOT NULL,
  subject TEXT NOT NULL,
  location TEXT NOT NULL,
  weekly INTEGER NOT NULL DEFAULT 0);
INSERT INTO appointments_v4(id, start, finish, subject, location)
  SELECT id, start, finish, subject, location FROM appointments ORDER BY id;
DROP TABLE appointments;
ALTER TABLE appointments_v4 RENAME TO appointments;
)";

// The message stores of CE MAPI: stores, their folders, messages with their properties (typed by
// the tag: text, number or bytes) and recipients.
constexpr const char* kVersion5 = R"(
CREATE TABLE msg_stores(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  name TEXT NOT NULL UNIQUE,
  provider TEXT NOT NULL);
CREATE TABLE msg_folders(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  store INTEGER NOT NULL REFERENCES msg_stores(id) ON DELETE CASCADE,
  name TEXT NOT NULL,
  role INTEGER NOT NULL);
CREATE TABLE messages(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  folder INTEGER NOT NULL REFERENCES msg_folders(id) ON DELETE CASCADE);
CREATE TABLE message_props(
  message INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  tag INTEGER NOT NULL,
  value,
  PRIMARY KEY(message, tag)) WITHOUT ROWID;
CREATE TABLE recipients(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  message INTEGER NOT NULL REFERENCES messages(id) ON DELETE CASCADE,
  type INTEGER NOT NULL,
  name TEXT NOT NULL,
  address TEXT NOT NULL);
CREATE INDEX messages_by_folder ON messages(folder);
CREATE INDEX recipients_by_message ON recipients(message);
)";

// A message store's own properties (its signature settings and the like), typed by the tag.
constexpr const char* kVersion6 = R"(
CREATE TABLE msg_store_props(
  store INTEGER NOT NULL REFERENCES msg_stores(id) ON DELETE CASCADE,
  tag INTEGER NOT NULL,
  value,
  PRIMARY KEY(store, tag)) WITHOUT ROWID;
)";

// The connection manager's destination networks of the operator and the connections to them
// (identifiers as braced upper-case text).
constexpr const char* kVersion7 = R"(
CREATE TABLE connmgr_destinations(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  guid TEXT NOT NULL UNIQUE,
  description TEXT NOT NULL);
CREATE TABLE connmgr_connections(
  id INTEGER PRIMARY KEY AUTOINCREMENT,
  destination TEXT NOT NULL,
  description TEXT NOT NULL);
)";

// The SIM's own message store: one message per slot.
constexpr const char* kVersion8 = R"(
CREATE TABLE sim_slots(
  slot INTEGER PRIMARY KEY,
  address TEXT NOT NULL,
  text TEXT NOT NULL);
)";

bool AddJournal(store::Database& db, std::string* error) {
    return db.Exec(feed::kJournalSchema, error);
}

constexpr store::Migration kSteps[] = {
    {1, kVersion1}, {2, kVersion2, AddJournal},
    {3, kVersion3}, {4, kVersion4},
    {5, kVersion5}, {6, kVersion6},
    {7, kVersion7}, {8, kVersion8},
};

store::PerProcess<store::Database> g_store;
}  // namespace

std::span<const store::Migration> PhoneSchema() {
    return kSteps;
}

store::Database* PhoneDatabase() {
    if (store::Database* db = g_store.Loaded()) return db;
    std::string path = RootPath("phone.db");  // may create the handset first
    return g_store.Get([&] {
        std::string error;
        auto db = store::Database::Open(path, "phone", kSteps, &error);
        if (!db) std::fprintf(stderr, "handset: %s\n", error.c_str());
        return db.release();
    });
}

}  // namespace hs::phone
