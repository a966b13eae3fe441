// The GPS intermediate driver "GPD0:" built into the host: it reads the handset's gpsd with libgps
// (the port the GPS feed reports) and serves the GPSAPI calls of every process: the device state,
// positions no older than the caller's maximum age, the callers' new-location and state events,
// and the service state the handset tool turns on and off.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "device.h"
#include "handset/gpsapi.h"

namespace hs::devices {

// What the receiver last said, each part with the tick it came at (0: never).
struct GpsReading {
    struct Satellite {
        int prn = 0;
        double elevation = 0, azimuth = 0, snr = 0;
        bool used = false;
    };
    uint64_t fixTick = 0;
    int mode = 0;            // 1 no fix, 2 2D, 3 3D
    int status = 0;          // 1 GPS, 2 DGPS
    int64_t utcSeconds = 0;  // 0: no time
    int milliseconds = 0;
    double latitude = 0, longitude = 0, altitudeMsl = 0, altitudeEllipsoid = 0;  // NaN: unknown
    double speedMetresPerSecond = 0, heading = 0, magneticVariation = 0;
    uint64_t skyTick = 0;
    double pdop = 0, hdop = 0, vdop = 0;
    int satellitesUsed = 0;
    std::vector<Satellite> satellites;
};

// The position a caller asking at `now` for data at most `maximumAge` ms old gets.
GPS_POSITION BuildPosition(const GpsReading& reading, uint64_t now, DWORD maximumAge);

class GpsIntermediateDriver : public Device {
public:
    // connect: read gpsd (false in tests that give readings themselves).
    explicit GpsIntermediateDriver(bool connect = true);
    ~GpsIntermediateDriver() override;

    DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext) override;
    void Close(DWORD_PTR openContext) override;
    DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                    DWORD* actual) override;
    void Deinit() override;

    // A report of the receiver; sets the callers' new-location events.
    void Take(const GpsReading& reading, bool fix, bool sky);
    void SetConnected(bool connected);

private:
    struct Watchers {
        uint64_t newLocation = 0, stateChange = 0;
    };
    void Run();
    void Stop();
    void SignalAll(uint64_t Watchers::*which);
    GPS_DEVICE State();

    std::mutex lock_;
    GpsReading reading_;
    bool connected_ = false;
    FILETIME lastData_{};
    DWORD service_ = SERVICE_STATE_ON;
    std::map<DWORD_PTR, Watchers> opens_;
    DWORD_PTR nextOpen_ = 0;

    HANDLE stopEvent_ = nullptr;  // ends the waits for gpsd
    int wakeFd_ = -1;             // ends the wait on gpsd's socket
    std::thread reader_;
    std::atomic<bool> stopping_{false};
};

}  // namespace hs::devices
