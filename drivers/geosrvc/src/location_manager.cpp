/*
 * Carries kit answers to listeners: UpdatePass turns a record into a Location and a status bundle,
 * the provider stores them under lock_ and checks each registration's limits under requestsLock_,
 * and a counted thread makes the call. Proximity alerts are judged afterwards on the same stored
 * positions. Listeners run on threads that hold none of these locks, so they may call back into
 * the provider or manager. Teardown ends the update thread first, then waits for the
 * notifications, then deletes the providers.
 */
#include "location_manager.h"

#include <algorithm>
#include <condition_variable>
#include <memory>

#include "location_kit.h"
#include "utf16_field.h"

namespace geosrvc {

// ---------------------------------------------------------------------------------------------
// Notification threads

namespace notifications {
namespace {
std::mutex g_lock;
std::condition_variable_any g_idle;
// Counts calls from before their thread is created until their function object is destroyed;
// guarded by g_lock.
int g_running = 0;

DWORD WINAPI Run(LPVOID parameter) {
    std::unique_ptr<std::function<void()>> call(static_cast<std::function<void()>*>(parameter));
    (*call)();
    // Destroyed before the count drops, so that whatever the call captured is gone by the time
    // WaitIdle returns.
    call.reset();
    std::lock_guard<std::mutex> guard(g_lock);
    if (--g_running == 0) g_idle.notify_all();
    return 0;
}
}  // namespace

void Start(std::function<void()> call) {
    auto* task = new std::function<void()>(std::move(call));
    {
        std::lock_guard<std::mutex> guard(g_lock);
        // Counted before the thread exists: counted later, a quick thread could take the number to
        // -1, and a WaitIdle in between would return too early.
        ++g_running;
    }
    HANDLE thread = CreateThread(nullptr, 0, Run, task, 0, nullptr);
    // Without a thread the call is dropped and its count taken back, or WaitIdle would wait for
    // good.
    if (thread == nullptr) {
        delete task;
        std::lock_guard<std::mutex> guard(g_lock);
        if (--g_running == 0) g_idle.notify_all();
        return;
    }
    CloseHandle(thread);
}

// Waits for the whole process's notifications, whoever started them. A listener must not call it
// from a callback: its own thread is still counted, so the number could never reach 0.
void WaitIdle() {
    std::unique_lock<std::mutex> guard(g_lock);
    g_idle.wait(guard, [] { return g_running == 0; });
}
}  // namespace notifications

namespace {

// FILETIME counts 100 ns units in two 32-bit halves; the high half is widened before the shift.
// High 1 and low 5 give 4294967301.
uint64_t Ticks(const FILETIME& time) {
    return (uint64_t(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

FILETIME Now() {
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    return now;
}

FILETIME FromTicks(uint64_t ticks) {
    FILETIME time;
    time.dwLowDateTime = DWORD(ticks);
    time.dwHighDateTime = DWORD(ticks >> 32);
    return time;
}

void DeliverLocation(LocationListener* listener, const Location& location) {
    notifications::Start([listener, location] { listener->OnLocationChanged(location); });
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// LocationProvider

LocationProvider::LocationProvider(const CllProviderEntry& entry)
    : name_(ReadUtf16(entry.name)),
      accuracy_(entry.accuracy),
      rank2_(entry.rank2),
      cost_(entry.cost),
      flag1_(entry.flag1),
      flag2_(entry.flag2),
      flag3_(entry.flag3),
      capability1_(entry.capability1),
      capability2_(entry.capability2),
      capability3_(entry.capability3),
      requestCode_(entry.requestCode) {}

bool LocationProvider::IsEnabled() const {
    std::lock_guard<std::mutex> guard(lock_);
    return enabled_;
}

// limit2 is a floor for rank2 and limit1 a ceiling for the accuracy number, both inclusive: limit1
// 500 admits accuracy 500, limit1 100 doesn't. A capability counts only where the criteria ask for
// it.
bool LocationProvider::MeetsCriteria(const Criteria& criteria) const {
    if (criteria.limit2 > rank2_) return false;
    if (criteria.capability1 && !capability1_) return false;
    if (criteria.capability2 && !capability2_) return false;
    if (criteria.capability3 && !capability3_) return false;
    return !(criteria.limit1 < accuracy_);
}

bool LocationProvider::NameLess(const LocationProvider& other) const {
    // Ordinal by UTF-16 code units: the names are the kit's short ASCII words.
    return name_ < other.name_;
}

bool LocationProvider::GetLastKnownLocation(Location* out) const {
    std::lock_guard<std::mutex> guard(lock_);
    if (hasLocation_) *out = lastLocation_;
    return hasLocation_;
}

void LocationProvider::SetEnabled(bool enabled) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (enabled_ == enabled) return;
        enabled_ = enabled;
    }
    // Called after lock_ is released: no provider method holds lock_ and requestsLock_ together,
    // so the two need no order.
    NotifyEnabledChange();
}

// Starts one call per registration, so a listener registered twice is told twice. Since each
// thread reads the state when it runs, a quick off and on may be heard as two enabled calls.
void LocationProvider::NotifyEnabledChange() {
    std::lock_guard<std::mutex> guard(requestsLock_);
    for (LocationRequest& request : requests_) {
        request.provider = this;
        LocationListener* listener = request.listener;
        // The thread asks the provider itself; the manager outlives its notification threads.
        notifications::Start([this, listener, name = name_] {
            if (IsEnabled()) {
                listener->OnProviderEnabled(name);
            } else {
                listener->OnProviderDisabled(name);
            }
        });
    }
}

void LocationProvider::SetLocation(const Location& location) {
    Location newest;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (location.latitude == lastLocation_.latitude && location.longitude == lastLocation_.longitude)
            return;
        lastLocation_ = location;
        hasLocation_ = true;
        newest = lastLocation_;
    }
    const FILETIME now = Now();
    std::lock_guard<std::mutex> guard(requestsLock_);
    for (LocationRequest& request : requests_) {
        // Measured from what this registration last heard, not from the previous position, so
        // small steps add up: with minDistance 100, distances of 40 and 80 are skipped and 120 is
        // reported.
        const double moved = Distance(newest.latitude, newest.longitude, request.lastReported.latitude,
                                      request.lastReported.longitude);
        // Milliseconds to 100 ns units: 1000 becomes 10000000. The product is made in 64 bits,
        // since in 32 bits it would overflow above 214748 ms.
        const uint64_t due = Ticks(request.lastReportTime) + uint64_t(int64_t(request.minTime) * 10000);
        if (moved < request.minDistance || Ticks(now) < due) continue;
        request.pending = newest;
        DeliverLocation(request.listener, request.pending);
        request.lastReportTime = now;
        request.lastReported = newest;
    }
}

void LocationProvider::GetStatus(Bundle* out) const {
    std::lock_guard<std::mutex> guard(lock_);
    out->Add(1, status1_);
    out->Add(3, status3_);
    out->Add(4, status4_);
    if (flag2_) out->Add(2, status2_);
}

// Keys missing from the bundle keep their former values, and unknown keys change no status value.
void LocationProvider::SetStatus(const Bundle& bundle) {
    std::lock_guard<std::mutex> guard(lock_);
    for (const auto& [key, value] : bundle.pairs()) {
        switch (key) {
            case 1:
                status1_ = value;
                break;
            case 2:
                if (flag2_) status2_ = value;
                break;
            case 3:
                status3_ = value;
                break;
            case 4:
                status4_ = value;
                break;
            default:
                break;
        }
    }
    // The whole bundle, unknown keys too, replaces the extras of the stored position, including
    // those SetLocation put there earlier in the same pass.
    lastLocation_.extras = bundle;
}

// Drops every registration of the listener and returns how many there were. Calls already started
// still reach it, so its owner needs notifications::WaitIdle() before destroying it.
int LocationProvider::RemoveUpdates(LocationListener* listener) {
    std::lock_guard<std::mutex> guard(requestsLock_);
    const size_t before = requests_.size();
    requests_.remove_if([&](const LocationRequest& request) { return request.listener == listener; });
    const int removed = int(before - requests_.size());
    requestCount_ -= removed;
    return removed;
}

// Adds a registration even if the listener already has one, and returns 1; a negative limit
// registers nothing and returns 0.
int LocationProvider::RequestLocationUpdates(int32_t minTime, float minDistance, LocationListener* listener) {
    const FILETIME now = Now();
    if (minTime < 0 || minDistance < 0) return 0;
    Location last;
    bool hasLocation = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        last = lastLocation_;
        hasLocation = hasLocation_;
    }
    std::lock_guard<std::mutex> guard(requestsLock_);
    LocationRequest& request = requests_.emplace_back();
    request.listener = listener;
    request.minTime = minTime;
    request.minDistance = minDistance;
    request.lastReportTime = now;
    request.lastReported = last;
    ++requestCount_;
    // One zero limit is enough for the last position to be told at once: 1000 ms with distance 0
    // is, 1000 ms with distance 10 waits for SetLocation.
    if (hasLocation && (minTime == 0 || minDistance == 0)) {
        request.pending = last;
        DeliverLocation(listener, request.pending);
    }
    return 1;
}

bool LocationProvider::HasRequests() const {
    std::lock_guard<std::mutex> guard(requestsLock_);
    return !requests_.empty();
}

int32_t LocationProvider::RequestCount() const {
    std::lock_guard<std::mutex> guard(requestsLock_);
    return requestCount_;
}

// ---------------------------------------------------------------------------------------------
// LocationManager

namespace {
constexpr DWORD kUpdatePeriodMs = 5000;

std::mutex g_instanceLock;
LocationManager* g_instance = nullptr;
int g_uses = 0;
}  // namespace

// The constructor runs under the lock, so a second taker waits and gets a manager with its
// providers listed. Each take needs its own release.
LocationManager* LocationManager::Take() {
    std::lock_guard<std::mutex> guard(g_instanceLock);
    if (g_instance == nullptr) g_instance = new LocationManager();
    ++g_uses;
    return g_instance;
}

void LocationManager::Release(LocationManager* manager) {
    LocationManager* doomed = nullptr;
    {
        std::lock_guard<std::mutex> guard(g_instanceLock);
        if (manager == nullptr || manager != g_instance) return;
        if (--g_uses == 0) {
            doomed = g_instance;
            g_instance = nullptr;
        }
    }
    // Outside the lock, because the destructor waits for listener calls and one of them may itself
    // be in Take or Release. The last release can't come from a callback, which would then wait
    // for itself.
    delete doomed;
}

LocationManager::LocationManager()
    : stopEvent_(CreateEventW(nullptr, FALSE, FALSE, nullptr)),
      processId_(GetCurrentProcessId()),
      appName_(ApplicationName()) {
    std::vector<CllProviderEntry> entries;
    RequestProviders(appName_, &entries);
    for (const CllProviderEntry& entry : entries) {
        auto* provider = new LocationProvider(entry);
        provider->SetEnabled(true);
        AddProvider(provider);
    }
    // Started last: the thread walks providers_ without a lock from its first pass.
    updateThread_ = CreateThread(nullptr, 0, UpdateThread, this, 0, nullptr);
}

// The update thread has to end first, since its passes use the providers and start notifications
// that WaitIdle must still see.
LocationManager::~LocationManager() {
    if (updateThread_ != nullptr) {
        SetEvent(stopEvent_);
        WaitForSingleObject(updateThread_, INFINITE);
    }
    // Notification threads ask the providers and call the listeners: none may outlive them.
    notifications::WaitIdle();
    for (LocationProvider* provider : providers_) delete provider;
    providers_.clear();
    {
        std::lock_guard<std::mutex> guard(alertsLock_);
        alerts_.clear();
    }
    if (updateThread_ != nullptr) CloseHandle(updateThread_);
    CloseHandle(stopEvent_);
}

DWORD WINAPI LocationManager::UpdateThread(LPVOID self) {
    auto* manager = static_cast<LocationManager*>(self);
    manager->UpdatePass();
    while (WaitForSingleObject(manager->stopEvent_, kUpdatePeriodMs) == WAIT_TIMEOUT) {
        if (manager->HasWork()) {
            manager->UpdatePass();
            manager->ProximityPass();
        }
    }
    return 0;
}

bool LocationManager::HasWork() const {
    int32_t requests = 0;
    for (LocationProvider* provider : providers_) requests += provider->RequestCount();
    if (requests > 0) return true;
    std::lock_guard<std::mutex> guard(alertsLock_);
    return !alerts_.empty();
}

// Asks the kit once for each provider with registrations. f becomes status key 1 and g key 2: a
// good answer leaves 0 and 2, UNAVAILABLE gives 1 and 3, OFF or DENIED 1 and 2.
void LocationManager::UpdatePass() {
    for (LocationProvider* provider : providers_) {
        if (!provider->HasRequests()) continue;
        CllLocation record;
        const KitAnswer answer = RequestLocation(appName_, provider->GetRequestCode(), &record);
        int32_t f = 0, g = 2;
        Bundle bundle;
        if (answer == KitAnswer::kBadVersion) {
            f = 4;
        } else if (answer == KitAnswer::kAnswered) {
            switch (record.status) {
                case CLL_STATUS_OK: {
                    Location location = LocationOf(record);
                    bundle.Add(6, record.fixFlag ? 10 : 11);
                    const std::wstring name = provider->GetName();
                    if (name == L"network") {
                        bundle.Add(5, 6);
                        bundle.Add(6, 10);
                    } else if (name == L"gps") {
                        bundle.Add(5, 5);
                        bundle.Add(4, record.gpsCount);
                    } else if (name == L"cellid") {
                        bundle.Add(5, 7);
                    } else if (name == L"wifi") {
                        bundle.Add(5, 8);
                    }
                    location.extras = bundle;
                    // Turns a provider back on after an earlier OFF or DENIED answer; for one
                    // already on it changes nothing and tells nobody.
                    provider->SetEnabled(true);
                    provider->SetLocation(location);
                    break;
                }
                case CLL_STATUS_UNAVAILABLE:
                    f = 1;
                    g = 3;
                    break;
                case CLL_STATUS_OFF:
                case CLL_STATUS_DENIED:
                    // The provider is still asked in later passes, because only registrations
                    // decide that, and so can come back.
                    provider->SetEnabled(false);
                    f = 1;
                    break;
                default:
                    f = 1;
                    break;
            }
        }
        bundle.Add(1, f);
        if (provider->GetFlag2()) bundle.Add(2, g);
        // Listeners called from SetLocation got extras without keys 1 and 2, which only the stored
        // position receives here.
        provider->SetStatus(bundle);
    }
}

// One provider close enough suffices, enabled or not, and its accuracy widens the circle: radius
// 50 with accuracy 100 is inside below 150. Without a stored position the answer is outside.
bool LocationManager::Inside(const ProximityAlert& alert) const {
    for (LocationProvider* provider : providers_) {
        Location location;
        if (!provider->GetLastKnownLocation(&location)) continue;
        const double distance =
            Distance(alert.latitude, alert.longitude, location.latitude, location.longitude);
        if (distance < double(float(provider->GetAccuracy()) + alert.radius)) return true;
    }
    return false;
}

// Tells a listener only when an alert changes sides, so it may fire many times until it expires or
// is removed. alertsLock_ is held while Inside takes each provider's lock_; nothing may take them
// the other way round.
void LocationManager::ProximityPass() {
    const uint64_t now = Ticks(Now());
    std::lock_guard<std::mutex> guard(alertsLock_);
    for (ProximityAlert& alert : alerts_) {
        // Expired alerts are only marked here, as erasing would break the running loop, and go
        // without a call.
        if (now > Ticks(alert.expiration)) {
            alert.expired = true;
            continue;
        }
        const bool inside = Inside(alert);
        int32_t changedTo = -1;
        if (inside && alert.state == 1) {
            changedTo = 0;
        } else if (!inside && alert.state == 0) {
            changedTo = 1;
        }
        if (changedTo < 0) continue;
        alert.state = changedTo;
        notifications::Start([listener = alert.listener, id = alert.id, changedTo] {
            listener->OnProximityAlert(id, changedTo);
        });
    }
    alerts_.erase(
        std::remove_if(alerts_.begin(), alerts_.end(), [](const ProximityAlert& a) { return a.expired; }),
        alerts_.end());
}

int32_t LocationManager::AddProximityAlert(double latitude, double longitude, float radius,
                                           int64_t expirationMs, LocationListener* listener) {
    ProximityAlert alert;
    alert.latitude = latitude;
    alert.longitude = longitude;
    alert.radius = radius;
    // An absolute time in milliseconds since 1601, the start of FILETIME, not a duration:
    // 11644473600000 is the beginning of 1970.
    alert.expiration = FromTicks(uint64_t(expirationMs) * 10000);
    alert.listener = listener;
    // Starting on the other side makes the first pass tell the side it is on.
    alert.state = Inside(alert) ? 1 : 0;
    std::lock_guard<std::mutex> guard(alertsLock_);
    alert.id = ++alertCounter_;
    alerts_.push_back(alert);
    return alert.id;
}

void LocationManager::GetAllProviders(std::vector<LocationProvider*>* out) const {
    out->insert(out->end(), providers_.begin(), providers_.end());
}

// Free beats costly whatever the accuracy; among free ones the smaller accuracy number wins, then
// the smaller rank2. Between two costly ones, or on a full tie, the earlier provider stays.
LocationProvider* LocationManager::GetBestProvider(const Criteria& criteria, bool enabledOnly) const {
    LocationProvider* best = nullptr;
    for (LocationProvider* p : providers_) {
        if (!p->MeetsCriteria(criteria) || (enabledOnly && !p->IsEnabled())) continue;
        if (best == nullptr) {
            best = p;
            continue;
        }
        const bool freer = best->HasCost() && !p->HasCost();
        const bool bothFree = !best->HasCost() && !p->HasCost();
        if (freer || (bothFree && p->GetAccuracy() < best->GetAccuracy()) ||
            (bothFree && p->GetAccuracy() == best->GetAccuracy() && p->GetRank2() < best->GetRank2())) {
            best = p;
        }
    }
    return best;
}

bool LocationManager::GetLastKnownLocation(const std::wstring& provider, Location* out) const {
    LocationProvider* p = GetProvider(provider);
    return p != nullptr && p->GetLastKnownLocation(out);
}

LocationProvider* LocationManager::GetProvider(const std::wstring& name) const {
    for (LocationProvider* p : providers_) {
        if (p->GetName() == name) return p;
    }
    return nullptr;
}

void LocationManager::GetProviders(bool enabledOnly, std::vector<LocationProvider*>* out) const {
    for (LocationProvider* p : providers_) {
        if (!enabledOnly || p->IsEnabled()) out->push_back(p);
    }
}

void LocationManager::GetProvidersByCriteria(const Criteria& criteria, bool enabledOnly,
                                             std::vector<LocationProvider*>* out) const {
    for (LocationProvider* p : providers_) {
        if (p->MeetsCriteria(criteria) && (!enabledOnly || p->IsEnabled())) out->push_back(p);
    }
}

void LocationManager::RemoveProximityAlert(LocationListener* listener, int32_t id) {
    std::lock_guard<std::mutex> guard(alertsLock_);
    alerts_.erase(
        std::remove_if(alerts_.begin(), alerts_.end(),
                       [&](const ProximityAlert& a) { return a.listener == listener && a.id == id; }),
        alerts_.end());
}

void LocationManager::RemoveUpdates(LocationListener* listener) {
    for (LocationProvider* p : providers_) p->RemoveUpdates(listener);
}

int LocationManager::RequestLocationUpdates(LocationProvider* provider, int32_t minTime, float minDistance,
                                            LocationListener* listener) {
    return provider ? provider->RequestLocationUpdates(minTime, minDistance, listener) : 0;
}

// Takes ownership: the destructor deletes the provider. It stays disabled until SetEnabled or a
// good kit answer.
void LocationManager::AddProvider(LocationProvider* provider) {
    providers_.push_back(provider);
}

}  // namespace geosrvc
