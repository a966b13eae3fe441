/*
 * Resolves a driver module's prefixed entry points once and forwards device requests to them under
 * the fault guard. Load hands out a driver only after Init has answered a nonzero device context,
 * which Open and Deinit pass back to the module; Close, Read, Write and Seek pass the context that
 * Open returned instead. Results become Win32 error codes, taken from the module's last error or
 * from a fallback when it set none. The methods share failed_: after a guarded call has faulted,
 * later requests are turned away before they enter the module.
 */
#include "stream_driver.h"

#include <cstring>

#include "fault_guard.h"
#include "handset/debug.h"
#include "handset/devices.h"
#include "handset/host/text.h"
#include "handset/modules.h"
#include "host_trace.h"

namespace hs::devices {

namespace {
// The export name is prefix, underscore, suffix: TST and Init look up TST_Init. A missing export
// gives null, so a caller has to test the pointer before using it, and Fn has to match the
// export's real signature.
template <class Fn>
Fn Entry(HMODULE module, const std::wstring& prefix, const wchar_t* suffix) {
    return reinterpret_cast<Fn>(GetProcAddressW(module, (prefix + L"_" + suffix).c_str()));
}

// Read, Write and Seek entry points report failure with this all-ones value, so it can't be a byte
// count or a position.
constexpr DWORD kFailedCall = 0xFFFFFFFFu;
}  // namespace

std::shared_ptr<StreamDriver> StreamDriver::Load(const std::wstring& name, const std::wstring& dll,
                                                 const std::wstring& prefix, DWORD_PTR initContext,
                                                 DWORD* error) {
    HMODULE module = LoadLibraryW(dll.c_str());
    // The fallback code keeps a null result from being paired with ERROR_SUCCESS when the loader
    // left no error.
    if (!module) {
        *error = GetLastError() ? GetLastError() : DWORD(ERROR_MOD_NOT_FOUND);
        Trace(L"%ls: the module %ls cannot be loaded (error %u)", name.c_str(), dll.c_str(),
              unsigned(*error));
        return nullptr;
    }
    Entries entries;
    entries.init = Entry<PFN_DEVICE_INIT>(module, prefix, L"Init");
    entries.deinit = Entry<PFN_DEVICE_DEINIT>(module, prefix, L"Deinit");
    entries.open = Entry<PFN_DEVICE_OPEN>(module, prefix, L"Open");
    entries.close = Entry<PFN_DEVICE_CLOSE>(module, prefix, L"Close");
    entries.read = Entry<PFN_DEVICE_READ>(module, prefix, L"Read");
    entries.write = Entry<PFN_DEVICE_WRITE>(module, prefix, L"Write");
    entries.seek = Entry<PFN_DEVICE_SEEK>(module, prefix, L"Seek");
    entries.ioControl = Entry<PFN_DEVICE_IOCONTROL>(module, prefix, L"IOControl");
    // Init is the one required entry. The others may stay null: their requests then answer
    // ERROR_NOT_SUPPORTED, or do nothing in Close and Deinit. No driver object owns the module
    // yet, so it is freed by hand.
    if (!entries.init) {
        Trace(L"%ls: %ls has no %ls_Init", name.c_str(), dll.c_str(), prefix.c_str());
        FreeLibrary(module);
        *error = ERROR_PROC_NOT_FOUND;
        return nullptr;
    }
    // From here the object owns the module, and the early returns below drop its only reference,
    // which runs the destructor.
    std::shared_ptr<StreamDriver> driver(new StreamDriver(name, module, entries));
    DWORD_PTR context = 0;
    // A fault has already set failed_ inside Guarded, so the destructor run by this return leaves
    // the module loaded.
    if (!driver->Guarded("Init", [&] { context = entries.init(initContext, nullptr); })) {
        *error = ERROR_GEN_FAILURE;
        return nullptr;
    }
    if (context == 0) {
        Trace(L"%ls: %ls_Init failed", name.c_str(), prefix.c_str());
        *error = ERROR_DLL_INIT_FAILED;
        return nullptr;  // the destructor unloads the module
    }
    driver->deviceContext_ = context;
    return driver;
}

StreamDriver::StreamDriver(std::wstring name, HMODULE module, Entries entries)
    : name_(std::move(name)), module_(module), entries_(entries) {}

// Deinit is not called from here. The owner has to call it first if the module is to be told
// before it is unloaded.
StreamDriver::~StreamDriver() {
    if (module_ && !failed_) FreeLibrary(module_);
}

// False means only that the call faulted. What the module itself answered, failure included,
// travels through the variables the lambda captures.
bool StreamDriver::Guarded(const char* entry, const std::function<void()>& call) {
    int signal = 0;
    if (RunGuarded(call, &signal)) return true;
    failed_ = true;
    Trace(L"%ls: %hs faulted (signal %d); the driver is failed from now on", name_.c_str(), entry, signal);
    return false;
}

DWORD StreamDriver::Open(DWORD access, DWORD share, DWORD_PTR* openContext) {
    if (failed_) return ERROR_GEN_FAILURE;
    if (!entries_.open) return ERROR_NOT_SUPPORTED;
    DWORD_PTR context = 0;
    if (!Guarded("Open", [&] { context = entries_.open(deviceContext_, access, share); }))
        return ERROR_GEN_FAILURE;
    // A zero context is the module's refusal; *openContext is then left as it was.
    if (context == 0) return GetLastError() ? GetLastError() : DWORD(ERROR_OPEN_FAILED);
    *openContext = context;
    return ERROR_SUCCESS;
}

void StreamDriver::Close(DWORD_PTR openContext) {
    if (failed_ || !entries_.close) return;
    Guarded("Close", [&] { entries_.close(openContext); });
}

DWORD StreamDriver::Read(DWORD_PTR openContext, void* buffer, DWORD bytes, DWORD* done) {
    *done = 0;
    if (failed_) return ERROR_GEN_FAILURE;
    if (!entries_.read) return ERROR_NOT_SUPPORTED;
    DWORD moved = kFailedCall;
    // Clearing the last error first means that a code found after the call is not left over from
    // earlier work.
    SetLastError(ERROR_SUCCESS);
    if (!Guarded("Read", [&] { moved = entries_.read(openContext, buffer, bytes); }))
        return ERROR_GEN_FAILURE;
    // A count above the request is cut to it: if 100 bytes were asked for and the module answers
    // 120, *done is 100.
    if (moved == kFailedCall) return GetLastError() ? GetLastError() : DWORD(ERROR_READ_FAULT);
    *done = moved > bytes ? bytes : moved;
    return ERROR_SUCCESS;
}

DWORD StreamDriver::Write(DWORD_PTR openContext, const void* data, DWORD bytes, DWORD* done) {
    *done = 0;
    if (failed_) return ERROR_GEN_FAILURE;
    if (!entries_.write) return ERROR_NOT_SUPPORTED;
    DWORD moved = kFailedCall;
    SetLastError(ERROR_SUCCESS);
    if (!Guarded("Write", [&] { moved = entries_.write(openContext, data, bytes); }))
        return ERROR_GEN_FAILURE;
    if (moved == kFailedCall) return GetLastError() ? GetLastError() : DWORD(ERROR_WRITE_FAULT);
    *done = moved > bytes ? bytes : moved;
    return ERROR_SUCCESS;
}

DWORD StreamDriver::Seek(DWORD_PTR openContext, LONG amount, DWORD method, DWORD* position) {
    if (failed_) return ERROR_GEN_FAILURE;
    if (!entries_.seek) return ERROR_NOT_SUPPORTED;
    DWORD at = kFailedCall;
    SetLastError(ERROR_SUCCESS);
    // The entry point takes the method as a WORD, so only its low 16 bits reach the module.
    if (!Guarded("Seek", [&] { at = entries_.seek(openContext, amount, WORD(method)); }))
        return ERROR_GEN_FAILURE;
    if (at == kFailedCall) return GetLastError() ? GetLastError() : DWORD(ERROR_NEGATIVE_SEEK);
    *position = at;
    return ERROR_SUCCESS;
}

DWORD StreamDriver::IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out,
                              DWORD outBytes, DWORD* actual) {
    if (failed_) return ERROR_GEN_FAILURE;
    if (!entries_.ioControl) return ERROR_NOT_SUPPORTED;
    BOOL ok = FALSE;
    DWORD returned = 0;
    SetLastError(ERROR_SUCCESS);
    if (!Guarded("IOControl",
                 [&] { ok = entries_.ioControl(context, code, in, inBytes, out, outBytes, &returned); }))
        return ERROR_GEN_FAILURE;
    *actual = returned;
    // The byte count was stored before this test, so a module that answers FALSE can still report
    // one. Only a fault or an early refusal leaves *actual untouched.
    if (ok) return ERROR_SUCCESS;
    return GetLastError() ? GetLastError() : DWORD(ERROR_GEN_FAILURE);
}

void StreamDriver::Deinit() {
    if (failed_ || !entries_.deinit) return;
    Guarded("Deinit", [&] { entries_.deinit(deviceContext_); });
}

}  // namespace hs::devices
