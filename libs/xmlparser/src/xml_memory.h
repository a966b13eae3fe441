// The library's heap: every block goes through the non-throwing new, so that running out of
// memory is an answer and never an exception that crosses the module's C interface.
#pragma once

#include <cstddef>
#include <new>

namespace qorxml {

inline void* Allocate(size_t bytes) noexcept {
    return ::operator new(bytes, std::nothrow);
}
inline void Free(void* block) noexcept {
    ::operator delete(block);
}

}  // namespace qorxml
