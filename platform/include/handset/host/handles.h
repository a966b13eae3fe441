// The process's handle table: every HANDLE the layer gives out (files, finds, kernel objects)
// names one entry here, and CloseHandle removes it.
#pragma once

#include <memory>
#include <type_traits>

#include "handset/base.h"

namespace hs {

// Families of handle objects that are looked up often enough to be told apart by a tag rather
// than by dynamic_cast. The class that roots a family passes its tag to HandleObject, names it as
// kFamily and names itself as FamilyRoot; lookups as that class then check the tag.
enum class HandleFamily : unsigned char { kOther, kFile };

class HandleObject {
public:
    virtual ~HandleObject() = default;
    virtual const char* Kind() const = 0;
    HandleFamily family() const { return family_; }

protected:
    HandleObject() = default;
    explicit HandleObject(HandleFamily family) : family_(family) {}

private:
    HandleFamily family_ = HandleFamily::kOther;
};

HANDLE AddHandle(std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);
// Removes the entry; false (and ERROR_INVALID_HANDLE) when the handle names nothing.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    std::shared_ptr<HandleObject> object = LookupHandle(handle);
    if constexpr (requires { typename T::FamilyRoot; }) {
        if constexpr (std::is_same_v<typename T::FamilyRoot, T>) {
            if (!object || object->family() != T::kFamily) return nullptr;
            return std::static_pointer_cast<T>(std::move(object));
        }
    }
    return std::dynamic_pointer_cast<T>(std::move(object));
}

}  // namespace hs
