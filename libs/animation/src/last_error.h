// The library's one last-error value and its trace.
#pragma once

#include <cstdint>

namespace qor_animation {

void SetLastError16(uint16_t error);
void ClearLastError16();
void TraceAnimation(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qor_animation
