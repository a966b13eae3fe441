// One thread per process waits on the registry's cross-process watches of every subscription.
//
// A wait takes at most MAXIMUM_WAIT_OBJECTS handles, so subscriptions share watch events
// ("slots"): those of the same value share one slot, every other value gets a slot of its own
// while there are slots left, and after that values share the least loaded slot. A slot of one
// value fires all its subscriptions at every write; in a shared slot each subscription reads its
// value and fires when it differs from what it last saw.
#include "notify_service.h"

#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "handset/debug.h"
#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/kernel.h"
#include "handset/registry.h"
#include "handset/user.h"

namespace hs::notify {

namespace {
constexpr size_t kMaxSlots = MAXIMUM_WAIT_OBJECTS - 1;  // the first wait is the service's wake event

// The value's name as the registry compares it: roots and key handles apart, case folded, empty
// and doubled separators dropped.
std::wstring Identity(HKEY root, const std::wstring& path, const std::wstring& name) {
    std::wstring id = std::to_wstring(reinterpret_cast<uintptr_t>(root));
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find(L'\\', start);
        if (end == std::wstring::npos) end = path.size();
        if (end > start) id += L'\\' + LowerCase(std::wstring_view(path).substr(start, end - start));
        start = end + 1;
    }
    return id + L'\n' + LowerCase(name);
}

bool SameValue(const ValueData& a, const ValueData& b) {
    return a.exists == b.exists && a.type == b.type && a.bytes == b.bytes;
}

struct Subscription {
    HREGNOTIFY handle = nullptr;
    HKEY root = nullptr;
    std::wstring path, name, identity;
    Delivery delivery;
    size_t slot = 0;
    bool closed = false;  // under the service's lock
    ValueData last;       // the service's thread only, once the subscription is published
};

// One registry watch per value of a slot, whatever the number of its subscribers: two watches
// of one value would signal the slot twice for one write.
struct Watch {
    registry::WatchId id = 0;
    int users = 0;
};

struct Slot {
    HANDLE event = nullptr;  // auto-reset; kept for the process's life, reused when the slot empties
    std::vector<std::shared_ptr<Subscription>> subs;
    std::map<std::wstring, Watch> watches;  // by identity

    bool OneValue() const {
        return std::all_of(subs.begin(), subs.end(),
                           [this](const auto& s) { return s->identity == subs.front()->identity; });
    }
};

class Service {
public:
    // One per process; a forked child starts its own.
    static Service& Get() {
        static std::mutex guard;
        static Service* service = nullptr;
        std::lock_guard<std::mutex> hold(guard);
        if (!service || service->pid_ != ::getpid()) service = new Service;  // never destroyed
        return *service;
    }

    HRESULT Subscribe(HKEY root, const std::wstring& path, const std::wstring& name, const Delivery& delivery,
                      HREGNOTIFY* handle);
    HRESULT Unsubscribe(HREGNOTIFY handle);

private:
    Service() = default;
    bool StartLocked();
    size_t ChooseSlotLocked(const std::wstring& identity, bool* fresh);
    static DWORD WINAPI ThreadMain(LPVOID self);
    void Run();
    void Dispatch(size_t slot);
    void Deliver(const std::shared_ptr<Subscription>& sub, const ValueData& value);

    const pid_t pid_ = ::getpid();
    std::mutex lock_;
    std::condition_variable idle_;  // a delivery ended
    std::map<uintptr_t, std::shared_ptr<Subscription>> subs_;
    std::vector<Slot> slots_;
    HANDLE wake_ = nullptr;  // the slots changed: the thread waits on the new set
    DWORD threadId_ = 0;
    const Subscription* delivering_ = nullptr;
    uintptr_t nextHandle_ = 1;  // never reused, so a stale handle names nothing
};

bool Service::StartLocked() {
    if (threadId_) return true;
    if (!wake_) wake_ = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (!wake_) return false;
    HANDLE thread = CreateThread(nullptr, 0, ThreadMain, this, 0, &threadId_);
    if (!thread) return false;
    CloseHandle(thread);
    return true;
}

size_t Service::ChooseSlotLocked(const std::wstring& identity, bool* fresh) {
    *fresh = false;
    size_t empty = slots_.size();
    for (size_t i = 0; i < slots_.size(); ++i) {
        const Slot& s = slots_[i];
        if (s.subs.empty()) {
            empty = std::min(empty, i);
        } else if (s.OneValue() && s.subs.front()->identity == identity) {
            return i;
        }
    }
    if (empty < slots_.size()) {
        ResetEvent(slots_[empty].event);  // a late signal of the slot's last watch is nobody's
        return empty;
    }
    if (slots_.size() < kMaxSlots) {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        if (!event) return SIZE_MAX;
        slots_.push_back(Slot{event, {}});
        *fresh = true;
        return slots_.size() - 1;
    }
    auto least = std::min_element(slots_.begin(), slots_.end(),
                                  [](const Slot& a, const Slot& b) { return a.subs.size() < b.subs.size(); });
    return static_cast<size_t>(least - slots_.begin());
}

HRESULT Service::Subscribe(HKEY root, const std::wstring& path, const std::wstring& name,
                           const Delivery& delivery, HREGNOTIFY* handle) {
    auto sub = std::make_shared<Subscription>();
    sub->root = root;
    sub->path = path;
    sub->name = name;
    sub->identity = Identity(root, path, name);
    sub->delivery = delivery;
    ReadValue(root, path, name, &sub->last);

    std::lock_guard<std::mutex> hold(lock_);
    if (!StartLocked()) return HRESULT_FROM_WIN32(GetLastError());
    bool fresh = false;
    size_t slot = ChooseSlotLocked(sub->identity, &fresh);
    if (slot == SIZE_MAX) return HRESULT_FROM_WIN32(GetLastError());
    Watch& watch = slots_[slot].watches[sub->identity];
    if (!watch.id) {
        watch.id = registry::WatchValue(root, path, name, slots_[slot].event);
        if (!watch.id) {
            DWORD error = GetLastError();
            slots_[slot].watches.erase(sub->identity);
            return HRESULT_FROM_WIN32(error ? error : ERROR_NOT_ENOUGH_MEMORY);
        }
    }
    ++watch.users;
    sub->slot = slot;
    sub->handle = reinterpret_cast<HREGNOTIFY>(nextHandle_++);
    slots_[slot].subs.push_back(sub);
    subs_[reinterpret_cast<uintptr_t>(sub->handle)] = sub;
    if (fresh) SetEvent(wake_);
    *handle = sub->handle;
    return S_OK;
}

HRESULT Service::Unsubscribe(HREGNOTIFY handle) {
    std::shared_ptr<Subscription> sub;
    registry::WatchId unwatch = 0;
    {
        std::unique_lock<std::mutex> hold(lock_);
        auto found = subs_.find(reinterpret_cast<uintptr_t>(handle));
        if (found == subs_.end()) return E_INVALIDARG;
        sub = found->second;
        subs_.erase(found);
        sub->closed = true;
        Slot& slot = slots_[sub->slot];
        slot.subs.erase(std::find(slot.subs.begin(), slot.subs.end(), sub));
        auto watch = slot.watches.find(sub->identity);
        if (--watch->second.users == 0) {
            unwatch = watch->second.id;
            slot.watches.erase(watch);
        }
        // A callback that closes its own handle must not wait for itself.
        if (GetCurrentThreadId() != threadId_) {
            idle_.wait(hold, [&] { return delivering_ != sub.get(); });
        }
    }
    if (unwatch) registry::Unwatch(unwatch);
    return S_OK;
}

DWORD WINAPI Service::ThreadMain(LPVOID self) {
    static_cast<Service*>(self)->Run();
    return 0;
}

void Service::Run() {
    std::vector<HANDLE> waits;
    for (;;) {
        {
            std::lock_guard<std::mutex> hold(lock_);
            waits.assign(1, wake_);
            for (const Slot& s : slots_) waits.push_back(s.event);
        }
        DWORD rc = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
        if (rc >= WAIT_OBJECT_0 + waits.size()) {
            OutputDebugStringW(L"state notifications: the service's wait failed; no more notifications\r\n");
            return;
        }
        size_t woke = rc - WAIT_OBJECT_0;
        if (woke == 0) continue;
        // The slot that woke the thread, then every other one signalled meanwhile, so that a slot
        // written all the time does not keep the others waiting.
        for (size_t i = 1; i < waits.size(); ++i) {
            if (i == woke || WaitForSingleObject(waits[i], 0) == WAIT_OBJECT_0) Dispatch(i - 1);
        }
    }
}

void Service::Dispatch(size_t slot) {
    std::vector<std::shared_ptr<Subscription>> subs;
    bool oneValue = true;
    {
        std::lock_guard<std::mutex> hold(lock_);
        subs = slots_[slot].subs;
        oneValue = slots_[slot].OneValue();
    }
    if (subs.empty()) return;
    ValueData value;
    if (oneValue) ReadValue(subs.front()->root, subs.front()->path, subs.front()->name, &value);
    for (const auto& sub : subs) {
        if (!oneValue) {
            ReadValue(sub->root, sub->path, sub->name, &value);
            if (SameValue(value, sub->last)) continue;  // another value of the slot changed
        }
        sub->last = value;
        Deliver(sub, value);
    }
}

void Service::Deliver(const std::shared_ptr<Subscription>& sub, const ValueData& value) {
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (sub->closed) return;
        delivering_ = sub.get();
    }
    const Delivery& d = sub->delivery;
    if (d.callback) {
        const BYTE* data = value.exists ? reinterpret_cast<const BYTE*>(value.bytes.data()) : nullptr;
        d.callback(sub->handle, d.userData, data, value.exists ? static_cast<UINT>(value.bytes.size()) : 0);
    } else {
        DWORD number = 0;
        if (value.exists && value.type == REG_DWORD && value.bytes.size() == sizeof number) {
            std::copy(value.bytes.begin(), value.bytes.end(), reinterpret_cast<char*>(&number));
        }
        // A window that is gone takes nothing; the subscription stays until it is closed.
        PostMessageW(d.window, d.message, number, static_cast<LPARAM>(d.userData));
    }
    {
        std::lock_guard<std::mutex> hold(lock_);
        delivering_ = nullptr;
    }
    idle_.notify_all();
}
}  // namespace

LONG ReadValue(HKEY root, const std::wstring& path, const std::wstring& name, ValueData* value) {
    std::string stored;
    DWORD type = 0;
    LONG rc = registry::QueryStoredValue(root, path, name, &type, &stored);
    *value = ValueData{};
    if (rc != ERROR_SUCCESS) return rc;
    value->exists = true;
    value->type = type;
    value->bytes = registry::CallerForm(type, stored);
    return ERROR_SUCCESS;
}

HRESULT Subscribe(HKEY root, const std::wstring& path, const std::wstring& name, const Delivery& delivery,
                  HREGNOTIFY* handle) {
    return Service::Get().Subscribe(root, path, name, delivery, handle);
}

HRESULT Unsubscribe(HREGNOTIFY handle) {
    return Service::Get().Unsubscribe(handle);
}

}  // namespace hs::notify
