/*
 * Keeps the list of running devices and the table of opens on them, and passes calls by open id to
 * the right device. Loading reads a registry key, settles a device name, starts the driver and
 * then lists it; opening looks a device up by name and records an id tied to a pid. Later calls
 * copy that record under lock_, release the lock and enter the device through Use, so a slow
 * driver call does not block the tables. Stopping unlists a device, then Unload drops its opens,
 * waits for running calls, closes what is left and calls Deinit.
 */
#include "device_manager.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "handset/host/kernel.h"
#include "handset/host/registry.h"
#include "handset/kernel.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "host_trace.h"
#include "stream_driver.h"

namespace hs::devices {

namespace {
constexpr wchar_t kDriversKey[] = L"Drivers\\BuiltIn";
constexpr wchar_t kServicesKey[] = L"Services";

// Leaves *value as it was on failure, so callers set a default first and may ignore the result
// where the value is optional. A value of another type or length counts as missing.
bool ReadDword(const std::wstring& key, const wchar_t* name, DWORD* value) {
    DWORD type = 0;
    std::string data;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, key, name, &type, &data) != ERROR_SUCCESS ||
        type != REG_DWORD || data.size() != sizeof(DWORD)) {
        return false;
    }
    std::memcpy(value, data.data(), sizeof(DWORD));
    return true;
}

// A missing value, a value of another type and an empty text all come back as L"", so callers need
// to test just for empty. REG_EXPAND_SZ text is returned without expanding its variables.
std::wstring ReadText(const std::wstring& key, const wchar_t* name) {
    DWORD type = 0;
    std::string data;
    if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, key, name, &type, &data) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return L"";
    }
    std::wstring text = FromUtf16LeBytes(data);
    // Stored text usually carries its terminator, which would otherwise stay part of the string:
    // "a.dll" read with its NUL has six characters and is cut to five.
    if (size_t nul = text.find(L'\0'); nul != std::wstring::npos) text.resize(nul);
    return text;
}

// A key that cannot be opened gives an empty list, the same as one without subkeys.
std::vector<std::wstring> Subkeys(const std::wstring& path) {
    std::vector<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // RegEnumKeyExW overwrites this with the length of the name, so it has to be set back to
        // the buffer size on each turn.
        DWORD chars = 256;
        if (RegEnumKeyExW(key, i, name, &chars, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.emplace_back(name, chars);
    }
    RegCloseKey(key);
    return names;
}

bool IsPrefix(const std::wstring& prefix) {
    // Plain ASCII ranges, whatever the locale: Load relies on them when it makes capitals by
    // subtracting 32.
    return prefix.size() == 3 && std::all_of(prefix.begin(), prefix.end(), [](wchar_t c) {
               return (c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z');
           });
}
}  // namespace

// Holds a device in use for one call; Unload waits until no call holds it.
class DeviceManager::Use {
public:
    // The test of closing and the count happen under one hold of gate. Unload sets closing under
    // the same gate, so a call is either counted in time and waited for, or refused. Callers must
    // check Entered() before they use device().
    explicit Use(std::shared_ptr<Loaded> loaded) : loaded_(std::move(loaded)) {
        std::lock_guard<std::mutex> guard(loaded_->gate);
        entered_ = !loaded_->closing;
        if (entered_) ++loaded_->calls;
    }
    ~Use() {
        if (!entered_) return;
        // Members are destroyed after the destructor's body, so the guard unlocks gate before
        // loaded_ lets go of the object that contains it, even if this was the last reference.
        std::lock_guard<std::mutex> guard(loaded_->gate);
        if (--loaded_->calls == 0) loaded_->idle.notify_all();
    }
    bool Entered() const { return entered_; }
    Device& device() const { return *loaded_->device; }

private:
    std::shared_ptr<Loaded> loaded_;
    bool entered_ = false;
};

DeviceManager::~DeviceManager() {
    Shutdown();
}

// The caller holds lock_, which protects nextId_. The process id fills the upper 32 bits and the
// counter the lower ones: process 0x12 gives 0x1200000001 first, then 0x1200000002. Activations
// and opens draw from the same counter.
uint64_t DeviceManager::NewId() {
    return (uint64_t(GetCurrentProcessId()) << 32) | ++nextId_;
}

// The device comes ready made, so nothing is read from the registry. Its key stays empty, and as
// Load is given non-empty paths, an activation cannot match a built-in.
void DeviceManager::AddBuiltIn(const std::wstring& name, std::shared_ptr<Device> device) {
    auto loaded = std::make_shared<Loaded>();
    loaded->info.name = name;
    loaded->info.kind = DeviceKind::BuiltIn;
    loaded->device = std::move(device);
    std::lock_guard<std::mutex> guard(lock_);
    loaded->id = NewId();
    loaded_.push_back(std::move(loaded));
}

void DeviceManager::LoadAtStart() {
    struct Candidate {
        DWORD order;
        std::wstring key;
    };
    std::vector<Candidate> drivers;
    for (const std::wstring& name : Subkeys(kDriversKey)) {
        std::wstring key = std::wstring(kDriversKey) + L"\\" + name;
        // The largest DWORD puts a driver without "Order" behind the numbered ones: orders 20,
        // none and 10 load as 10, 20, none.
        DWORD order = 0xFFFFFFFFu;
        ReadDword(key, L"Order", &order);
        drivers.push_back({order, key});
    }
    std::stable_sort(drivers.begin(), drivers.end(), [](const Candidate& a, const Candidate& b) {
        // Equal orders fall back to the key in lower case, so the sequence does not depend on how
        // the registry enumerates the keys.
        return a.order != b.order ? a.order < b.order : LowerCase(a.key) < LowerCase(b.key);
    });
    // Load needs somewhere to put the id, but nothing here uses it. These loads pass pid 0.
    uint64_t id = 0;
    for (const Candidate& driver : drivers) {
        if (ReadText(driver.key, L"Dll").empty()) continue;  // a key of settings, not of a driver
        Load(driver.key, DeviceKind::Driver, 0, &id);
    }
    for (const std::wstring& name : Subkeys(kServicesKey)) {
        std::wstring key = std::wstring(kServicesKey) + L"\\" + name;
        DWORD flags = 0;
        ReadDword(key, L"Flags", &flags);
        // The flag is tested as a bit: flags 0x5 contain 0x4 and skip the service, flags 0x3 do
        // not and it loads now.
        if ((flags & kLoadOnActivate) || ReadText(key, L"Dll").empty()) continue;
        Load(key, DeviceKind::Service, 0, &id);
    }
}

DWORD DeviceManager::ActivateService(const std::wstring& serviceName, DWORD pid, uint64_t* activationId) {
    // The name must be a single key directly below Services; a backslash would let it reach one
    // deeper down.
    if (serviceName.empty() || serviceName.find(L'\\') != std::wstring::npos) return ERROR_INVALID_PARAMETER;
    return Load(std::wstring(kServicesKey) + L"\\" + serviceName, DeviceKind::Service, pid, activationId);
}

DWORD DeviceManager::ActivateDevice(const std::wstring& keyPath, DWORD pid, uint64_t* activationId) {
    // Leading backslashes are stripped so that \Drivers\X and Drivers\X are the same key when Load
    // compares it with those already running.
    std::wstring key = keyPath;
    while (!key.empty() && key.front() == L'\\') key.erase(0, 1);
    if (key.empty()) return ERROR_INVALID_PARAMETER;
    return Load(key, DeviceKind::Driver, pid, activationId);
}

// Start-up, activation and StartByName all end here. activateLock_ is held to the end and lock_
// just for short steps within it, so the two must be taken in that order. Calls on running devices
// can go on while a new driver starts.
DWORD DeviceManager::Load(const std::wstring& keyPath, DeviceKind kind, DWORD pid, uint64_t* activationId) {
    std::lock_guard<std::mutex> one(activateLock_);
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& loaded : loaded_) {
            if (EqualsNoCase(loaded->info.key, keyPath)) {
                *activationId = loaded->id;  // already running: the same activation
                auto& owners = loaded->activatedBy;
                // A pid is listed once however often it activates. There is no count of
                // activations, so a single Deactivate from it unloads the driver.
                if (std::find(owners.begin(), owners.end(), pid) == owners.end()) owners.push_back(pid);
                return ERROR_SUCCESS;
            }
        }
    }
    HKEY probe = nullptr;
    // Opening the key first tells a missing key from one with unusable values, which gives
    // ERROR_INVALID_DATA further down.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyPath.c_str(), 0, KEY_READ, &probe) != ERROR_SUCCESS) {
        Trace(L"%ls: no such key", keyPath.c_str());
        return kind == DeviceKind::Service ? DWORD(ERROR_SERVICE_DOES_NOT_EXIST)
                                           : DWORD(ERROR_FILE_NOT_FOUND);
    }
    RegCloseKey(probe);

    const std::wstring dll = ReadText(keyPath, L"Dll");
    const std::wstring prefix = ReadText(keyPath, L"Prefix");
    if (dll.empty() || !IsPrefix(prefix)) {
        Trace(L"%ls: needs \"Dll\" and a three-letter \"Prefix\"", keyPath.c_str());
        return ERROR_INVALID_DATA;
    }
    DWORD index = 0;
    std::wstring name;
    // The device name is in capitals, so the prefix "com" can give COM1:, while StreamDriver::Load
    // still gets the prefix as the registry spells it.
    const std::wstring upper = [&] {
        std::wstring u = prefix;
        for (auto& c : u) c = (c >= L'a' && c <= L'z') ? wchar_t(c - 32) : c;
        return u;
    }();
    if (ReadDword(keyPath, L"Index", &index)) {
        // The name has room for one digit, made by adding the index to L'0'; 10 would yield a
        // colon instead of a number.
        if (index > 9) {
            Trace(L"%ls: \"Index\" %u is not 0 to 9", keyPath.c_str(), unsigned(index));
            return ERROR_INVALID_DATA;
        }
        name = upper + wchar_t(L'0' + index) + L":";
        if (NameInUse(name)) {
            Trace(L"%ls: %ls is served already", keyPath.c_str(), name.c_str());
            return ERROR_ALREADY_EXISTS;
        }
    } else {
        // Without "Index" the first free number from 1 up is taken: with COM1: and COM2: served,
        // it is COM3:. Number 0 has to be asked for through "Index".
        for (index = 1; index <= 9 && name.empty(); ++index) {
            std::wstring candidate = upper + wchar_t(L'0' + index) + L":";
            if (!NameInUse(candidate)) name = candidate;
        }
        if (name.empty()) return ERROR_ALREADY_EXISTS;
    }

    auto loaded = std::make_shared<Loaded>();
    loaded->info = {name, kind, keyPath, dll, false, 0};
    loaded->keyContext = keyPath;
    loaded->activatedBy.push_back(pid);
    // Points into the Loaded object on the heap, which stays where it is when the shared_ptr is
    // moved into loaded_. keyContext must therefore not change while the driver is loaded.
    DWORD_PTR initContext = reinterpret_cast<DWORD_PTR>(loaded->keyContext.c_str());
    if (kind == DeviceKind::Service) {
        // A service gets the number in "Context" in place of the key path, or 0 when it has none.
        DWORD context = 0;
        ReadDword(keyPath, L"Context", &context);
        initContext = context;
    }
    DWORD error = ERROR_SUCCESS;
    // Runs before the device is listed, so Find cannot hand out one that is still starting. On
    // failure the unlisted object is simply dropped and its name stays free.
    loaded->device = StreamDriver::Load(name, dll, prefix, initContext, &error);
    if (!loaded->device) return error;
    Trace(L"%ls: %ls loaded from %ls", name.c_str(), dll.c_str(), keyPath.c_str());
    std::lock_guard<std::mutex> guard(lock_);
    loaded->id = NewId();
    *activationId = loaded->id;
    loaded_.push_back(std::move(loaded));
    return ERROR_SUCCESS;
}

// Takes lock_ through Find, so the caller must not hold it.
bool DeviceManager::NameInUse(const std::wstring& name) const {
    return Find(name) != nullptr;
}

// The first match in load order wins. The returned pointer keeps the object alive after it leaves
// the list, but not the driver running: callers still have to enter a Use before they call it.
std::shared_ptr<DeviceManager::Loaded> DeviceManager::Find(const std::wstring& name) const {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& loaded : loaded_) {
        if (EqualsNoCase(loaded->info.name, name)) return loaded;
    }
    return nullptr;
}

// One owner is enough to unload the driver for everybody; the other owners' calls with the same id
// then get ERROR_INVALID_HANDLE.
DWORD DeviceManager::Deactivate(uint64_t activationId, DWORD pid) {
    std::shared_ptr<Loaded> doomed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        auto it =
            std::find_if(loaded_.begin(), loaded_.end(), [&](auto& l) { return l->id == activationId; });
        if (it == loaded_.end()) return ERROR_INVALID_HANDLE;
        const std::vector<DWORD>& owners = (*it)->activatedBy;
        if ((*it)->info.kind == DeviceKind::BuiltIn ||
            std::find(owners.begin(), owners.end(), pid) == owners.end()) {
            return ERROR_ACCESS_DENIED;
        }
        doomed = *it;
        // Unlisting under the lock decides which of two simultaneous stops gets the device, so
        // Unload runs once for it. Unload itself takes lock_ and has to wait until this block
        // ends.
        loaded_.erase(it);
    }
    Unload(doomed);
    return ERROR_SUCCESS;
}

DWORD DeviceManager::StartByName(const std::wstring& keyName, uint64_t* activationId) {
    if (keyName.empty() || keyName.find(L'\\') != std::wstring::npos) return ERROR_INVALID_PARAMETER;
    const std::wstring service = std::wstring(kServicesKey) + L"\\" + keyName;
    HKEY probe = nullptr;
    // The service key decides by existing: if its load then fails, the driver of the same name is
    // not tried.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, service.c_str(), 0, KEY_READ, &probe) == ERROR_SUCCESS) {
        RegCloseKey(probe);
        return Load(service, DeviceKind::Service, 0, activationId);
    }
    return Load(std::wstring(kDriversKey) + L"\\" + keyName, DeviceKind::Driver, 0, activationId);
}

// Matches the last part of the key or the device name, so a driver at Drivers\BuiltIn\Serial
// served as COM1: stops by "Serial" or "COM1:". The owners are not consulted, but built-ins are
// passed over.
DWORD DeviceManager::StopByName(const std::wstring& name) {
    std::shared_ptr<Loaded> doomed;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = loaded_.begin(); it != loaded_.end(); ++it) {
            const std::wstring& key = (*it)->info.key;
            const size_t slash = key.rfind(L'\\');
            const std::wstring keyName = slash == std::wstring::npos ? key : key.substr(slash + 1);
            if ((*it)->info.kind != DeviceKind::BuiltIn &&
                (EqualsNoCase(keyName, name) || EqualsNoCase((*it)->info.name, name))) {
                doomed = *it;
                loaded_.erase(it);
                break;
            }
        }
    }
    if (!doomed) return ERROR_FILE_NOT_FOUND;
    Unload(doomed);
    return ERROR_SUCCESS;
}

// The caller has already unlisted the device and does not hold lock_. It must not be inside a Use
// of the same device either, because calls would then not reach 0 and the wait would not end.
void DeviceManager::Unload(const std::shared_ptr<Loaded>& loaded) {
    std::vector<OpenRecord> left;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (auto it = opens_.begin(); it != opens_.end();) {
            if (it->second.loaded == loaded) {
                left.push_back(it->second);
                // From here on these ids give ERROR_DEV_NOT_EXIST, while the copies in left keep
                // the contexts for closing below.
                it = opens_.erase(it);
            } else {
                ++it;
            }
        }
    }
    {
        std::unique_lock<std::mutex> gate(loaded->gate);
        // Set before the wait, so that new calls are refused and the count can fall to 0.
        loaded->closing = true;
        loaded->idle.wait(gate, [&] { return loaded->calls == 0; });
    }
    // No counted call is running now, so the driver's Close does not overlap with a read or write
    // on the same context. Deinit comes after, while the contexts are already closed.
    for (const OpenRecord& open : left) {
        if (!open.service) loaded->device->Close(open.context);
    }
    loaded->device->Deinit();
    Trace(L"%ls: unloaded", loaded->info.name.c_str());
}

// Run at the start of Open and OpenService, so what a dead process left open is closed before the
// device sees the next open. Pids are gathered once each under lock_ and closed after it is
// released, since CloseOpensOf locks it again.
void DeviceManager::SweepEndedProcesses() {
    // The handset's process table is the judge of which processes live (a pid the host reused
    // for a process of no handset does not fool it).
    std::set<DWORD> live;
    for (const kernel::ProcessEntry& p : kernel::ListProcesses()) live.insert(p.pid);
    std::vector<DWORD> ended;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [id, open] : opens_) {
            if (std::find(ended.begin(), ended.end(), open.pid) == ended.end() && !live.count(open.pid)) {
                ended.push_back(open.pid);
            }
        }
    }
    for (DWORD pid : ended) CloseOpensOf(pid);
}

DWORD DeviceManager::Open(const std::wstring& name, DWORD access, DWORD share, DWORD pid, uint64_t* openId) {
    SweepEndedProcesses();
    std::shared_ptr<Loaded> loaded = Find(name);
    if (!loaded) return ERROR_FILE_NOT_FOUND;
    OpenRecord record{loaded, 0, pid, false};
    {
        // The scope ends the Use before lock_ is taken, so gate and lock_ are not held together.
        // If the device refuses the open, no record is made and there is nothing to close.
        Use use(loaded);
        if (!use.Entered()) return ERROR_FILE_NOT_FOUND;
        if (DWORD error = use.device().Open(access, share, &record.context); error != ERROR_SUCCESS)
            return error;
    }
    std::lock_guard<std::mutex> guard(lock_);
    *openId = NewId();
    opens_.emplace(*openId, std::move(record));
    return ERROR_SUCCESS;
}

// Does not call the driver's Open: the record carries the device's own context and is marked as a
// service, which keeps Close and Unload from closing that context.
DWORD DeviceManager::OpenService(const std::wstring& name, DWORD pid, uint64_t* openId, std::wstring* dll) {
    SweepEndedProcesses();
    std::shared_ptr<Loaded> loaded = Find(name);
    if (!loaded || loaded->info.kind != DeviceKind::Service) return ERROR_SERVICE_DOES_NOT_EXIST;
    *dll = loaded->info.dll;
    std::lock_guard<std::mutex> guard(lock_);
    *openId = NewId();
    opens_.emplace(*openId, OpenRecord{loaded, loaded->device->DeviceContext(), pid, true});
    return ERROR_SUCCESS;
}

// Hands out a copy, whose shared_ptr keeps the device object valid after lock_ is released, even
// if another thread removes the open meanwhile.
DWORD DeviceManager::FindOpen(uint64_t openId, DWORD pid, OpenRecord* record) const {
    std::lock_guard<std::mutex> guard(lock_);
    auto it = opens_.find(openId);
    // Another process's open is not this caller's to use; an unknown id names a device gone away.
    if (it == opens_.end()) return ERROR_DEV_NOT_EXIST;
    if (it->second.pid != pid) return ERROR_INVALID_HANDLE;
    *record = it->second;
    return ERROR_SUCCESS;
}

DWORD DeviceManager::Close(uint64_t openId, DWORD pid) {
    OpenRecord record;
    if (DWORD error = FindOpen(openId, pid, &record); error != ERROR_SUCCESS) return error;
    {
        std::lock_guard<std::mutex> guard(lock_);
        // The id is dropped before the driver is called, so a later use of it fails with
        // ERROR_DEV_NOT_EXIST although the driver may still be closing.
        opens_.erase(openId);
    }
    Use use(record.loaded);
    if (use.Entered() && !record.service) use.device().Close(record.context);
    return ERROR_SUCCESS;
}

// The ids are collected first because Close takes lock_ itself and erases from the map being
// walked here.
void DeviceManager::CloseOpensOf(DWORD pid) {
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [id, open] : opens_) {
            if (open.pid == pid) ids.push_back(id);
        }
    }
    for (uint64_t id : ids) Close(id, pid);
}

// The pattern of the data calls: zero the count so that an early failure reports nothing moved,
// copy the record, then stay in a Use for the whole driver call. Unload waits for that Use, so a
// blocked read holds up the unloading.
DWORD DeviceManager::Read(uint64_t openId, DWORD pid, void* buffer, DWORD bytes, DWORD* done) {
    *done = 0;
    OpenRecord record;
    if (DWORD error = FindOpen(openId, pid, &record); error != ERROR_SUCCESS) return error;
    Use use(record.loaded);
    if (!use.Entered()) return ERROR_DEV_NOT_EXIST;
    return use.device().Read(record.context, buffer, bytes, done);
}

DWORD DeviceManager::Write(uint64_t openId, DWORD pid, const void* data, DWORD bytes, DWORD* done) {
    *done = 0;
    OpenRecord record;
    if (DWORD error = FindOpen(openId, pid, &record); error != ERROR_SUCCESS) return error;
    Use use(record.loaded);
    if (!use.Entered()) return ERROR_DEV_NOT_EXIST;
    return use.device().Write(record.context, data, bytes, done);
}

// Unlike the count in Read and Write, *position is left untouched when the open or the device is
// gone.
DWORD DeviceManager::Seek(uint64_t openId, DWORD pid, LONG amount, DWORD method, DWORD* position) {
    OpenRecord record;
    if (DWORD error = FindOpen(openId, pid, &record); error != ERROR_SUCCESS) return error;
    Use use(record.loaded);
    if (!use.Entered()) return ERROR_DEV_NOT_EXIST;
    return use.device().Seek(record.context, amount, method, position);
}

DWORD DeviceManager::IoControl(uint64_t openId, DWORD pid, DWORD code, uint8_t* in, DWORD inBytes,
                               uint8_t* out, DWORD outBytes, DWORD* actual) {
    *actual = 0;
    OpenRecord record;
    if (DWORD error = FindOpen(openId, pid, &record); error != ERROR_SUCCESS) return error;
    Use use(record.loaded);
    if (!use.Entered()) return ERROR_DEV_NOT_EXIST;
    return use.device().IoControl(record.context, code, in, inBytes, out, outBytes, actual);
}

std::vector<Listing> DeviceManager::List() const {
    std::lock_guard<std::mutex> guard(lock_);
    std::vector<Listing> list;
    for (const auto& loaded : loaded_) {
        // The stored info keeps its defaults for failed and opens; both are worked out on this
        // copy, under one hold of lock_, so the counts match the list.
        Listing item = loaded->info;
        // A device that is not a StreamDriver has no such state and stays at false.
        if (auto* driver = dynamic_cast<StreamDriver*>(loaded->device.get())) item.failed = driver->Failed();
        item.opens = size_t(std::count_if(opens_.begin(), opens_.end(),
                                          [&](const auto& open) { return open.second.loaded == loaded; }));
        list.push_back(std::move(item));
    }
    return list;
}

// Takes one device at a time and looks at the list again after each, so with A, B and C loaded the
// order is C, B, A. Unload needs lock_, which is why the pop has its own scope. A second run finds
// the list empty and returns.
void DeviceManager::Shutdown() {
    for (;;) {
        std::shared_ptr<Loaded> last;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (loaded_.empty()) return;
            last = loaded_.back();
            loaded_.pop_back();
        }
        Unload(last);
    }
}

}  // namespace hs::devices
