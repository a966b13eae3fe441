// MAPI's memory: a block from MAPIAllocateBuffer heads a chain of the blocks MAPIAllocateMore
// links to it, and MAPIFreeBuffer frees the chain.
#include <cstddef>
#include <cstdlib>
#include <mutex>

#include "handset/mapi.h"

namespace {

struct alignas(std::max_align_t) Head {
    Head* more;   // the next block of the chain
    bool linked;  // a block of another's chain: freed only with it
};

std::mutex g_chains;

Head* HeadOf(void* block) {
    return reinterpret_cast<Head*>(static_cast<BYTE*>(block) - sizeof(Head));
}

void* Make(ULONG size, bool linked) {
    auto* head = static_cast<Head*>(std::calloc(1, sizeof(Head) + size));
    if (head == nullptr) return nullptr;
    head->linked = linked;
    return reinterpret_cast<BYTE*>(head) + sizeof(Head);
}

}  // namespace

extern "C" SCODE MAPIAllocateBuffer(ULONG cbSize, LPVOID* lppBuffer) {
    if (lppBuffer == nullptr) return MAPI_E_INVALID_PARAMETER;
    *lppBuffer = Make(cbSize, false);
    return *lppBuffer ? S_OK : MAPI_E_NOT_ENOUGH_MEMORY;
}

extern "C" SCODE MAPIAllocateMore(ULONG cbSize, LPVOID lpObject, LPVOID* lppBuffer) {
    if (lppBuffer == nullptr || lpObject == nullptr) return MAPI_E_INVALID_PARAMETER;
    void* block = Make(cbSize, true);
    *lppBuffer = block;
    if (block == nullptr) return MAPI_E_NOT_ENOUGH_MEMORY;
    Head* parent = HeadOf(lpObject);
    std::lock_guard<std::mutex> guard(g_chains);
    HeadOf(block)->more = parent->more;
    parent->more = HeadOf(block);
    return S_OK;
}

extern "C" ULONG MAPIFreeBuffer(LPVOID lpBuffer) {
    if (lpBuffer == nullptr) return 0;
    Head* head = HeadOf(lpBuffer);
    if (head->linked) return 0;  // goes with the block it was linked to
    Head* more = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_chains);
        more = head->more;
    }
    std::free(head);
    while (more != nullptr) {
        Head* next = more->more;
        std::free(more);
        more = next;
    }
    return 0;
}

extern "C" void FreeProws(LPSRowSet lpRows) {
    if (lpRows == nullptr) return;
    for (ULONG i = 0; i < lpRows->cRows; ++i) MAPIFreeBuffer(lpRows->aRow[i].lpProps);
    MAPIFreeBuffer(lpRows);
}
