// qorFrame: what every public header of the framework shares.
#pragma once

#include <windows.h>

#define QFW_API __attribute__((visibility("default")))

// Every exported class keeps its state in one private record; copying one would free that record
// twice, so the classes forbid it.
#define QFW_NO_COPY(Class)        \
    Class(const Class&) = delete; \
    Class& operator=(const Class&) = delete
