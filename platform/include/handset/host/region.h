// The handset's shared region: one mapping per handset that holds what its processes share
// (named objects, clock, window table, frame buffer). Each module claims a named section.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hs {

// Returns the section with this name, creating it on first use. `init` runs exactly once per
// handset, on zero-filled memory, while no other process can claim sections. The memory is
// 64-byte aligned and stays mapped for the life of the process. A section carries its size and
// `layout`, a version to bump whenever the meaning of its bytes changes: a handset whose
// section differs (its processes are of another build) is refused, naming the section and how
// to start the handset anew, and the process ends.
void* RegionSection(const char* name, size_t size, const std::function<void(void*)>& init = {},
                    uint32_t layout = 1);

}  // namespace hs
