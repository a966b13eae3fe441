/*
 * Answers which folder of a store receives mail, and starts and ends a session's change notices.
 * The receive folder is found by its role in the store's folder list and handed out as an entry id
 * in MAPI memory. The advise calls turn an entry id into the store and object numbers that
 * AdviseStore takes.
 */
#include "store_calls.h"

#include <cstring>
#include <string>
#include <vector>

#include "advise_hub.h"
#include "entry_ids.h"
#include "handset/host/mail_store.h"

namespace hs::mapi {

HRESULT ReceiveFolder(int64_t store, LPCWSTR, ULONG flags, ULONG* size, LPENTRYID* id,
                      LPWSTR* explicitClass) {
    if (size == nullptr || id == nullptr) return MAPI_E_INVALID_PARAMETER;
    *size = 0;
    *id = nullptr;
    if (explicitClass != nullptr) *explicitClass = nullptr;
    std::vector<mail::Folder> folders;
    if (!mail::ListFolders(store, &folders)) return MAPI_E_CALL_FAILED;
    const mail::Folder* inbox = nullptr;
    for (const mail::Folder& f : folders) {
        // The loop does not stop at a match, so the last Inbox would win. The pointer looks into
        // folders, which must stay unchanged until the id is built.
        if (f.role == mail::FolderRole::kInbox) inbox = &f;
    }
    if (inbox == nullptr) return MAPI_E_NOT_FOUND;
    std::string bytes = EntryId(Kind::kFolder, inbox->id);
    void* block = nullptr;
    if (FAILED(MAPIAllocateBuffer(ULONG(bytes.size()), &block))) return MAPI_E_NOT_ENOUGH_MEMORY;
    std::memcpy(block, bytes.data(), bytes.size());
    if (explicitClass != nullptr) {
        // The default class: an empty text of the asked width, chained to the id.
        void* text = nullptr;
        // Memory from MAPIAllocateMore is released with its parent block, so the caller frees the
        // id alone.
        if (FAILED(MAPIAllocateMore((flags & MAPI_UNICODE) ? sizeof(wchar_t) : 1, block, &text))) {
            MAPIFreeBuffer(block);
            return MAPI_E_NOT_ENOUGH_MEMORY;
        }
        std::memset(text, 0, (flags & MAPI_UNICODE) ? sizeof(wchar_t) : 1);
        *explicitClass = static_cast<LPWSTR>(text);
    }
    *size = ULONG(bytes.size());
    *id = static_cast<LPENTRYID>(block);
    return S_OK;
}

HRESULT AdviseSession(ULONG size, LPENTRYID id, ULONG mask, LPMAPIADVISESINK sink, ULONG* connection) {
    if (sink == nullptr || connection == nullptr) return MAPI_E_INVALID_PARAMETER;
    *connection = 0;
    int64_t object = 0;
    int64_t store = kEveryStore;
    if (id != nullptr) {
        Kind kind;
        if (!ParseEntryId(size, id, &kind, &object)) return MAPI_E_INVALID_ENTRYID;
        // Store 7 becomes AdviseStore(7, 0), the whole store; an object 12 of another kind becomes
        // AdviseStore(kEveryStore, 12).
        if (kind == Kind::kStore) {
            store = object;
            object = 0;
        }
    }
    *connection = AdviseStore(store, object, mask, sink);
    return *connection ? S_OK : MAPI_E_CALL_FAILED;
}

HRESULT UnadviseSession(ULONG connection) {
    return UnadviseStore(connection) ? S_OK : MAPI_E_NOT_FOUND;
}

}  // namespace hs::mapi
