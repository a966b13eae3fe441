// Registered window messages: one table for the handset, so a name gives the same number in
// every process, from 0xC000 on.
#include <cwchar>

#include "handset/host/text.h"
#include "handset/user.h"
#include "user_state.h"

namespace {
constexpr UINT kFirstRegistered = 0xC000;
}

extern "C" UINT RegisterWindowMessageW(LPCWSTR lpString) {
    using namespace hs::user;
    if (!lpString || !*lpString || std::wcslen(lpString) >= kAtomChars) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    Lock lock;
    Section& s = State();
    AtomRecord* free = nullptr;
    for (uint32_t i = 0; i < kMaxAtoms; ++i) {
        AtomRecord& a = s.atoms[i];
        if (!a.used) {
            if (!free) free = &a;
            continue;
        }
        if (hs::EqualsNoCase(a.name, lpString)) return kFirstRegistered + i;
    }
    if (!free) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return 0;
    }
    std::wcscpy(free->name, lpString);
    free->used = 1;
    return kFirstRegistered + UINT(free - s.atoms);
}
