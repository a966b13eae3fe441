// A driver's entry point that faults (a bad pointer, a division by zero) ends that call, not the
// host: the calling thread returns to the guard and the driver is marked failed. A fault outside a
// guarded call, or in a thread of the driver's own, still ends the process.
#pragma once

#include <csetjmp>
#include <functional>

namespace hs::devices {

// Installs the fault handlers; once per process, before the first guarded call.
void InstallFaultGuard();

// Runs `call`; false with the signal when it faulted. `call` must only call into the driver: what
// it holds is not unwound when the fault comes.
bool RunGuarded(const std::function<void()>& call, int* signal);

}  // namespace hs::devices
