// The task allocator: the heap, as every module of a process shares it.
#include <cstdlib>

#include "handset/com.h"

extern "C" LPVOID CoTaskMemAlloc(SIZE_T cb) {
    return std::malloc(cb ? cb : 1);
}

extern "C" LPVOID CoTaskMemRealloc(LPVOID pv, SIZE_T cb) {
    if (cb == 0) {
        std::free(pv);
        return nullptr;
    }
    return std::realloc(pv, cb);
}

extern "C" void CoTaskMemFree(LPVOID pv) {
    std::free(pv);
}
