/*
 * Turns a fault in a guarded call into a false return: RunGuarded leaves its jump point in the
 * thread's t_guard, and the signal handler jumps back to it with the signal number.
 */
#include "fault_guard.h"

#include <signal.h>

#include <cstring>
#include <mutex>

namespace hs::devices {

namespace {
thread_local sigjmp_buf* t_guard = nullptr;

constexpr int kFaults[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void OnFault(int signal, siginfo_t*, void*) {
    if (sigjmp_buf* guard = t_guard) {
        t_guard = nullptr;
        siglongjmp(*guard, signal);
    }
    // Not inside a driver's call: the fault is the host's own and ends it as it would have.
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigaction(signal, &fallback, nullptr);
    raise(signal);
}
}  // namespace

void InstallFaultGuard() {
    static std::once_flag once;
    std::call_once(once, [] {
        struct sigaction action {};
        action.sa_sigaction = OnFault;
        // Without SA_NODEFER the signal would be blocked in its own handler, and the raise in
        // OnFault would stay pending until that returned.
        action.sa_flags = SA_SIGINFO | SA_NODEFER;
        sigemptyset(&action.sa_mask);
        for (int signal : kFaults) sigaction(signal, &action, nullptr);
    });
}

bool RunGuarded(const std::function<void()>& call, int* signal) {
    sigjmp_buf guard;
    // Kept so that a nested guarded call gives the outer one its jump point back.
    sigjmp_buf* outer = t_guard;
    const int caught = sigsetjmp(guard, 1);
    if (caught == 0) {
        t_guard = &guard;
        call();
        t_guard = outer;
        return true;
    }
    t_guard = outer;
    if (signal) *signal = caught;
    return false;
}

}  // namespace hs::devices
