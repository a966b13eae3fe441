// Small helpers of the API functions: running a step on a locked DC, brush arguments, and the
// loud failure of a call the layer does not support.
#pragma once

#include <cstdio>
#include <memory>
#include <utility>

#include "device_context.h"
#include "handset/host/not_supported.h"
#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "object_table.h"
#include "objects.h"

namespace hs::gdi {

// Runs fn(dc) with the DC locked; `failure` (and ERROR_INVALID_HANDLE) when hdc names no DC.
template <class Result, class Fn>
Result WithDc(HDC hdc, Result failure, Fn&& fn) {
    hs::kernel::CheckTerminated();
    DcLock lock(hdc);
    if (!lock.object()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return failure;
    }
    return fn(*static_cast<DeviceContext*>(lock.object()));
}

// A brush argument: a handle, or a system colour index + 1 as window classes give them.
inline std::shared_ptr<Brush> BrushArgument(HBRUSH hbr) {
    uintptr_t value = reinterpret_cast<uintptr_t>(hbr);
    if (value >= 1 && value <= COLOR_STATICTEXT + 1) return Brush::Solid(SystemColor(int(value - 1)));
    auto brush = LookupObjectAs<Brush>(hbr);
    if (!brush) SetLastError(ERROR_INVALID_HANDLE);
    return brush;
}

// A request the layer does not serve: said once, ERROR_NOT_SUPPORTED always.
inline void Unsupported(const char* what) {
    NotSupported(what);
    SetLastError(ERROR_NOT_SUPPORTED);
}

}  // namespace hs::gdi
