/*
 * Creates and opens kernel objects by name. Both entry points check the name, then look it up and
 * take a reference under one hold of the kernel lock, so no other process can create or free the
 * object in between. The handle is made after the lock is released.
 */
#include "named_objects.h"

#include <cwchar>

#include "handset/errors.h"
#include "kernel_handle.h"
#include "objects.h"
#include "process_table.h"

namespace hs::kernel {

namespace {
// The named object, unless every process that held it has ended (it goes with them).
uint32_t FindLive(KernelLock& lock, uint8_t kind, LPCWSTR name, size_t length) {
    uint32_t object = FindNamed(Kind(kind), name, length);
    if (!object) return 0;
    ReapHoldersIfDead(lock, object, kAnyHolder);
    // Looked up again because reaping may have freed the object, and the first number would then
    // name an empty slot.
    return FindNamed(Kind(kind), name, length);
}

bool CheckName(LPCWSTR name, size_t* length) {
    *length = name ? std::wcslen(name) : 0;
    // SetName stores a terminator after the text, so the longest name has kNameChars - 1
    // characters.
    if (*length >= kNameChars) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return false;
    }
    return true;
}
}  // namespace

HANDLE CreateOrOpen(uint8_t kind, LPCWSTR name, uint8_t mode, const std::function<bool(Object&)>& init) {
    size_t length;
    if (!CheckName(name, &length)) return nullptr;
    const uint32_t proc = MyProc();
    uint32_t object = 0, gen = 0, ref = 0;
    bool existed = false, refused = false;
    {
        KernelLock lock;
        if (name) object = FindLive(lock, kind, name, length);
        if (object) {
            existed = true;
            ref = AddRef(object, proc, Mode(mode));
        } else {
            object = AllocObject(Kind(kind));
            // Runs before the object has a name or a reference, so a refusal only has to give the
            // slot back.
            if (object && !init(Obj(object))) {
                DiscardObject(object);
                refused = true;
            } else if (object) {
                if (name) SetName(object, name, length);
                ref = AddRef(object, proc, Mode(mode));
                // An object without a reference would never be freed, as DropRef is what ends it.
                // Discarding also unlinks the name just set.
                if (!ref) DiscardObject(object);
            }
        }
        if (ref) gen = Obj(object).gen;
    }
    // The last error is the one init set, so it is left alone.
    if (refused) return nullptr;
    if (!ref) {
        SetLastError(TableFullError());
        return nullptr;
    }
    HANDLE h = MakeHandle(object, gen, ref, kind, mode);
    // Set after MakeHandle, so that nothing in there can replace it.
    SetLastError(existed ? ERROR_ALREADY_EXISTS : ERROR_SUCCESS);
    return h;
}

HANDLE OpenExisting(uint8_t kind, LPCWSTR name, uint8_t mode) {
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    size_t length;
    if (!CheckName(name, &length)) return nullptr;
    const uint32_t proc = MyProc();
    uint32_t object, gen = 0, ref = 0;
    {
        KernelLock lock;
        object = FindLive(lock, kind, name, length);
        if (object) {
            ref = AddRef(object, proc, Mode(mode));
            gen = Obj(object).gen;
        }
    }
    // A zero object means the name was not found; a zero ref with an object means the reference
    // was refused.
    if (!object) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!ref) {
        SetLastError(TableFullError());
        return nullptr;
    }
    return MakeHandle(object, gen, ref, kind, mode);
}

}  // namespace hs::kernel
