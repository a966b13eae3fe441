// The location client's value types and its listener interface.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace geosrvc {

// Ordered (key, value) pairs; a key may repeat.
class Bundle {
public:
    void Add(int32_t key, int32_t value) { pairs_.emplace_back(key, value); }
    const std::vector<std::pair<int32_t, int32_t>>& pairs() const { return pairs_; }

private:
    std::vector<std::pair<int32_t, int32_t>> pairs_;
};

// Offset of a kit time (milliseconds) in the location's time.
constexpr int64_t kKitTimeOffset = 11644473600000LL;

class Location {
public:
    Location() = default;
    // A copy says it has valueB exactly when valueB is not negative.
    Location(const Location& other);
    Location& operator=(const Location& other) = default;
    virtual ~Location() = default;

    float valueC = -1.0f;
    double valueA = 0;
    double latitude = 0;
    double longitude = 0;
    bool hasValueC = false;
    bool hasValueA = false;
    bool hasThird = false;
    bool hasValueB = false;
    std::wstring provider;
    float valueB = 0;
    int64_t time = 0;
    Bundle extras;
};

class Criteria {
public:
    virtual ~Criteria() = default;
    int32_t limit1 = 0;
    int32_t limit2 = 0;
    uint8_t capability1 = 0;
    uint8_t capability2 = 0;
    uint8_t capability3 = 0;
};

// Called on the client's notification threads, several at once; arguments are the callee's.
class LocationListener {
public:
    virtual void OnLocationChanged(Location) {}
    virtual void OnProviderDisabled(std::wstring) {}
    virtual void OnProviderEnabled(std::wstring) {}
    virtual void OnProximityAlert(int32_t, int32_t) {}
    virtual void OnStatusChanged(std::wstring, int32_t, Bundle) {}

protected:
    ~LocationListener() = default;
};

// Metres between two points in degrees. The constant 0.01745 (not pi/180) is the one the
// accuracy rule and the proximity test have always used.
double Distance(double latitude1, double longitude1, double latitude2, double longitude2);
void DistanceBetween(double latitude1, double longitude1, double latitude2, double longitude2,
                     std::vector<float>* out);

}  // namespace geosrvc
