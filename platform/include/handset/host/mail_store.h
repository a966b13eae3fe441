// The phone's message stores, kept in the phone store: what CE MAPI serves and the handset tool
// changes. A store has its standard folders (one per FolderRole, made with it) and any folders
// added to it; a message has typed properties (by MAPI tag: PT_UNICODE as text, PT_LONG, PT_I8,
// PT_BOOLEAN and PT_SYSTIME as numbers, PT_BINARY and PT_STRING8 as bytes) and recipients.
//
// Every change goes out on the phone store's change feed as table kStoresTable, kFoldersTable or
// kMessagesTable with the row's id; a message's property changes are changes of its row.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "handset/base.h"

namespace hs::mail {

inline constexpr char kStoresTable[] = "msg_stores";
inline constexpr char kFoldersTable[] = "msg_folders";
inline constexpr char kMessagesTable[] = "messages";

enum class FolderRole : int {
    kOther = 0,
    kInbox = 1,
    kOutbox = 2,
    kSentItems = 3,
    kDeletedItems = 4,
    kDrafts = 5
};

struct Store {
    int64_t id = 0;
    std::wstring name;
    std::wstring provider;
};

struct Folder {
    int64_t id = 0;
    int64_t store = 0;
    std::wstring name;
    FolderRole role = FolderRole::kOther;
};

struct Property {
    ULONG tag = 0;
    int64_t number = 0;  // numbers and times (FILETIME ticks)
    std::string bytes;   // PT_BINARY, PT_STRING8
    std::wstring text;   // PT_UNICODE
};

inline Property TextProperty(ULONG tag, std::wstring text) {
    Property p;
    p.tag = tag;
    p.text = std::move(text);
    return p;
}

inline Property NumberProperty(ULONG tag, int64_t number) {
    Property p;
    p.tag = tag;
    p.number = number;
    return p;
}

inline Property BytesProperty(ULONG tag, std::string bytes) {
    Property p;
    p.tag = tag;
    p.bytes = std::move(bytes);
    return p;
}

struct Recipient {
    ULONG type = 1;  // MAPI_TO
    std::wstring name;
    std::wstring address;
};

struct Message {
    int64_t id = 0;
    int64_t folder = 0;
    std::vector<Property> props;  // by tag, without duplicates
    std::vector<Recipient> recipients;
};

bool ListStores(std::vector<Store>* stores, std::string* error = nullptr);
// False when no store has the name (exact, as the system compares store names).
bool FindStore(const std::wstring& name, Store* store, std::string* error = nullptr);
// A store with its standard folders. False for an empty name or one that is taken.
bool AddStore(const std::wstring& name, const std::wstring& provider, int64_t* id,
              std::string* error = nullptr);
// With its folders and messages.
bool RemoveStore(const std::wstring& name, std::string* error = nullptr);
bool RenameStore(const std::wstring& from, const std::wstring& to, std::string* error = nullptr);
// A store's own properties; setting one replaces it (a change of the store).
bool ListStoreProperties(int64_t store, std::vector<Property>* props, std::string* error = nullptr);
bool SetStoreProperty(int64_t store, const Property& property, std::string* error = nullptr);
bool ListFolders(int64_t store, std::vector<Folder>* folders, std::string* error = nullptr);
bool FindFolder(int64_t id, Folder* folder, std::string* error = nullptr);
bool AddFolder(int64_t store, const std::wstring& name, int64_t* id, std::string* error = nullptr);

// The messages of a folder, oldest first, without their properties.
bool ListMessages(int64_t folder, std::vector<int64_t>* ids, std::string* error = nullptr);
// A message with every property but those whose tags are in `skip` (bodies read on demand).
bool ReadMessage(int64_t id, Message* message, const std::vector<ULONG>& skip = {},
                 std::string* error = nullptr);
// One property; false when the message lacks it.
bool ReadProperty(int64_t message, ULONG tag, Property* property, std::string* error = nullptr);
// Delivers as a person would see it: the message is created in one commit and written in the
// next (a "created", then a "modified" change).
bool DeliverMessage(int64_t folder, const Message& message, int64_t* id, std::string* error = nullptr);
// Sets (replacing) the given properties of a message, in one commit.
bool SetProperties(int64_t message, const std::vector<Property>& props, std::string* error = nullptr);
bool DeleteMessage(int64_t id, std::string* error = nullptr);
// An empty message in the folder, in one commit (a "created" change).
bool CreateMessage(int64_t folder, int64_t* id, std::string* error = nullptr);
// The entry ids by which CE MAPI names a store, a folder and a message.
std::string StoreEntryId(int64_t store);
std::string FolderEntryId(int64_t folder);
std::string MessageEntryId(int64_t message);
// Into another folder (of any store): a "moved" change. False when the message or the folder is
// missing, or the message is in that folder already.
bool MoveMessage(int64_t id, int64_t folder, std::string* error = nullptr);
// A new message with the same properties and recipients, in one commit: a "copied" change.
inline constexpr ULONG kCopiedFromTag = 0x7FF10014;  // PT_I8: the message it was copied from
bool CopyMessage(int64_t id, int64_t folder, int64_t* copy, std::string* error = nullptr);

// Reads of a message's bodies that answer "busy" (the message is still being written), counted
// down by TakeBusyRead without a change on the feed: a read is no change of the message.
inline constexpr ULONG kBusyReadsTag = 0x7FF00003;
// True when a busy read was left (and is now used).
bool TakeBusyRead(int64_t message);

}  // namespace hs::mail
