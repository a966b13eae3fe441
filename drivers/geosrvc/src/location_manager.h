// The location client's providers and their one manager per process: listener registrations, an
// update thread that asks the kit for the positions of the providers that have listeners, and
// short-lived notification threads that call the listeners.
#pragma once

#include <windows.h>

#include <cstdint>
#include <functional>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "handset/location_kit.h"
#include "location.h"

namespace geosrvc {

// Runs each call on a thread of its own. The threads are counted, so that whoever unloads the
// code they run can wait until none runs it any more.
namespace notifications {
void Start(std::function<void()> call);
void WaitIdle();
}  // namespace notifications

struct LocationRequest {
    class LocationProvider* provider = nullptr;
    LocationListener* listener = nullptr;
    int32_t minTime = 0;  // ms
    float minDistance = 0;
    FILETIME lastReportTime{};
    Location lastReported;
    Location pending;
};

class LocationProvider {
public:
    explicit LocationProvider(const CllProviderEntry& entry);
    virtual ~LocationProvider() = default;
    LocationProvider(const LocationProvider&) = delete;
    LocationProvider& operator=(const LocationProvider&) = delete;

    virtual int32_t GetAccuracy() const { return accuracy_; }
    virtual std::wstring GetName() const { return name_; }
    virtual int32_t GetRank2() const { return rank2_; }
    virtual bool HasCost() const { return cost_ > 0; }
    virtual bool IsEnabled() const;
    virtual bool MeetsCriteria(const Criteria& criteria) const;
    virtual bool GetFlag1() const { return flag1_; }
    virtual bool GetFlag2() const { return flag2_; }
    virtual bool GetFlag3() const { return flag3_; }
    virtual bool HasCapability1() const { return capability1_; }
    virtual bool HasCapability2() const { return capability2_; }
    virtual bool HasCapability3() const { return capability3_; }
    virtual bool NameLess(const LocationProvider& other) const;
    virtual bool NameEquals(const LocationProvider& other) const { return name_ == other.name_; }
    virtual bool GetLastKnownLocation(Location* out) const;
    virtual void SetEnabled(bool enabled);
    virtual void SetLocation(const Location& location);
    virtual void GetStatus(Bundle* out) const;
    virtual void SetStatus(const Bundle& bundle);
    virtual uint32_t GetRequestCode() const { return requestCode_; }
    virtual int RemoveUpdates(LocationListener* listener);
    virtual int RequestLocationUpdates(int32_t minTime, float minDistance, LocationListener* listener);
    virtual bool HasRequests() const;

    int32_t RequestCount() const;

private:
    void NotifyEnabledChange();

    const std::wstring name_;
    const int32_t accuracy_, rank2_, cost_;
    const uint8_t flag1_, flag2_, flag3_, capability1_, capability2_, capability3_;
    const uint32_t requestCode_;

    mutable std::mutex lock_;  // hasLocation_, lastLocation_, enabled_ and the status values
    bool enabled_ = false;
    bool hasLocation_ = false;
    Location lastLocation_;
    int32_t status1_ = 0, status2_ = 0, status3_ = 0, status4_ = 0;

    mutable std::mutex requestsLock_;  // requests_ and requestCount_: changed and walked under it
    std::list<LocationRequest> requests_;
    int32_t requestCount_ = 0;
};

struct ProximityAlert {
    int32_t id = 0;
    double latitude = 0;
    double longitude = 0;
    float radius = 0;
    FILETIME expiration{};
    LocationListener* listener = nullptr;
    bool expired = false;
    int32_t state = 0;  // 0 inside, 1 outside
};

class LocationManager {
public:
    // The process's one manager: the first take creates it (providers listed, update thread
    // started), the last release destroys it.
    static LocationManager* Take();
    static void Release(LocationManager* manager);

    virtual int32_t AddProximityAlert(double latitude, double longitude, float radius, int64_t expirationMs,
                                      LocationListener* listener);
    virtual void GetAllProviders(std::vector<LocationProvider*>* out) const;
    virtual LocationProvider* GetBestProvider(const Criteria& criteria, bool enabledOnly) const;
    virtual bool GetLastKnownLocation(const std::wstring& provider, Location* out) const;
    virtual LocationProvider* GetProvider(const std::wstring& name) const;
    virtual void GetProviders(bool enabledOnly, std::vector<LocationProvider*>* out) const;
    virtual void GetProvidersByCriteria(const Criteria& criteria, bool enabledOnly,
                                        std::vector<LocationProvider*>* out) const;
    virtual void RemoveProximityAlert(LocationListener* listener, int32_t id);
    virtual void RemoveUpdates(LocationListener* listener);
    virtual int RequestLocationUpdates(LocationProvider* provider, int32_t minTime, float minDistance,
                                       LocationListener* listener);
    virtual ~LocationManager();
    virtual void AddProvider(LocationProvider* provider);

    // One pass of the update thread, and the proximity pass after it.
    void UpdatePass();
    void ProximityPass();

private:
    LocationManager();
    LocationManager(const LocationManager&) = delete;
    LocationManager& operator=(const LocationManager&) = delete;

    static DWORD WINAPI UpdateThread(LPVOID self);
    bool Inside(const ProximityAlert& alert) const;
    bool HasWork() const;

    HANDLE stopEvent_;
    const DWORD processId_;
    const std::wstring appName_;
    std::vector<LocationProvider*> providers_;  // owned; fixed once the manager is made
    mutable std::mutex alertsLock_;
    std::vector<ProximityAlert> alerts_;
    int32_t alertCounter_ = 0;
    HANDLE updateThread_ = nullptr;
};

}  // namespace geosrvc
