// The phone's state store: <root>/phone.db, one connection per process through the store helper,
// with the change feed "phone".
//
// Schema (user_version 7):
//   data_links(id INTEGER PRIMARY KEY, kind TEXT UNIQUE, up, ups)   -- one row per link ever set
//   data_proxy(id INTEGER PRIMARY KEY CHECK(id = 1), text)          -- the operator's proxy
//   feed_journal                                                    -- see change_feed.h
//   phone_state(name TEXT PRIMARY KEY, value)                       -- phone_state.h
//   appointments(id, start, finish, subject, location, weekly)      -- calendar_store.h, FILETIMEs
//   msg_stores, msg_store_props, msg_folders, messages, message_props, recipients -- mail_store.h
//   connmgr_destinations, connmgr_connections                      -- connmgr_store.h
//   sim_slots(slot INTEGER PRIMARY KEY, address, text)              -- host/sim.h
// Version 1 is the first layout (data_links keyed by kind, no journal); files of that layout carry
// user_version 0 or 1 and are brought to 2 on first open with every row kept.
#pragma once

#include <span>

#include "handset/host/sqlite_store.h"

namespace hs::phone {

std::span<const store::Migration> PhoneSchema();

// The process's phone store; null when it cannot be opened (the reason went to stderr).
store::Database* PhoneDatabase();

}  // namespace hs::phone
