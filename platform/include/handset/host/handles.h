// The process's handle table: every HANDLE the layer gives out (files, finds, kernel objects)
// names one entry here, and CloseHandle removes it.
#pragma once

#include <memory>

#include "handset/base.h"

namespace hs {

class HandleObject {
public:
    virtual ~HandleObject() = default;
    virtual const char* Kind() const = 0;
};

HANDLE AddHandle(std::shared_ptr<HandleObject> object);
std::shared_ptr<HandleObject> LookupHandle(HANDLE handle);
// Removes the entry; false (and ERROR_INVALID_HANDLE) when the handle names nothing.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupHandleAs(HANDLE handle) {
    return std::dynamic_pointer_cast<T>(LookupHandle(handle));
}

}  // namespace hs
