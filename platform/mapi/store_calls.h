// The calls of CE MAPI's sessions and stores that are answered outside the objects themselves:
// a store's receive folder and a session's advise over every store.
#pragma once

#include <cstdint>

#include "handset/mapi.h"

namespace hs::mapi {

// Every message class is received into the store's Inbox; the explicit class is "" (the default).
HRESULT ReceiveFolder(int64_t store, LPCWSTR messageClass, ULONG flags, ULONG* size, LPENTRYID* id,
                      LPWSTR* explicitClass);
// A session's advise: without an entry id every store's changes and the stores' own; with one,
// the changes of that object wherever it lies.
HRESULT AdviseSession(ULONG size, LPENTRYID id, ULONG mask, LPMAPIADVISESINK sink, ULONG* connection);
HRESULT UnadviseSession(ULONG connection);

}  // namespace hs::mapi
