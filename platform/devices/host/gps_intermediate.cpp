/*
 * Reads reports from gpsd on a thread of its own and answers position and state queries from the
 * latest ones. Run connects once the feed is up and hands fix and sky reports to Take, which
 * merges them into reading_; BuildPosition turns that into a GPS_POSITION holding the parts young
 * enough for the caller. lock_ guards the reading, the service state and the opens with their
 * events, and has to be released before SignalAll, which takes it again. Stop joins the thread
 * before it closes what the thread waits on.
 */
#include "gps_intermediate.h"

#include <gps.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "handset/host/gps.h"
#include "handset/host/kernel.h"
#include "host_server.h"
#include "host_trace.h"
#include "windows.h"

namespace hs::devices {

namespace {

constexpr char16_t kDriverPrefix[] = u"GPS0:";
constexpr char16_t kMultiplexPrefix[] = u"GPD0:";
constexpr char16_t kFriendlyName[] = u"Handset GPS (gpsd)";
constexpr double kKnotsPerMetrePerSecond = 1.943844;
constexpr DWORD kRetryMs = 1000;  // after gpsd refused or went away

// A steady clock, so that setting the system time does not make a reading look older or newer than
// it is.
uint64_t NowMs() {
    return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now().time_since_epoch())
                        .count());
}

template <size_t N>
void PutText(char16_t (&field)[N], const char16_t* text) {
    // Copies at most N - 1 characters and ends the text in any case: a field of 4 given "GPS0:"
    // holds "GPS".
    size_t i = 0;
    for (; text[i] && i + 1 < N; ++i) field[i] = text[i];
    field[i] = 0;
}

// A tick of 0 means that nothing has arrived yet. The limit is inclusive: with a maximum age of
// 1000, a reading from 5000 is fresh at 6000 and stale at 6001.
bool Fresh(uint64_t tick, uint64_t now, DWORD maximumAge) {
    return tick != 0 && now >= tick && now - tick <= maximumAge;
}

// Rounds to the nearest whole number, 41.6 to 42. Negative values and NaN become 0, as a DWORD can
// hold neither.
DWORD Whole(double value) {
    return std::isfinite(value) && value > 0 ? DWORD(std::lround(value)) : 0;
}

SYSTEMTIME UtcTime(int64_t seconds, int milliseconds) {
    const time_t t = time_t(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    SYSTEMTIME st{};
    // tm counts years from 1900 and months from 0, SYSTEMTIME from year 0 and month 1; the weekday
    // starts with Sunday as 0 in both.
    st.wYear = WORD(parts.tm_year + 1900);
    st.wMonth = WORD(parts.tm_mon + 1);
    st.wDayOfWeek = WORD(parts.tm_wday);
    st.wDay = WORD(parts.tm_mday);
    st.wHour = WORD(parts.tm_hour);
    st.wMinute = WORD(parts.tm_min);
    st.wSecond = WORD(parts.tm_sec);
    st.wMilliseconds = WORD(milliseconds);
    return st;
}

void FileTimeNow(FILETIME* out) {
    SYSTEMTIME now;
    GetSystemTime(&now);
    SystemTimeToFileTime(&now, out);
}

// The parts of libgps's accumulated data that the report just read brought.
GpsReading FromGpsd(const gps_data_t& data) {
    // The two ticks are not set here; Take stamps them when it stores the reading.
    GpsReading r;
    r.mode = data.fix.mode;
    r.status = data.fix.status;
    // Without a time from gpsd utcSeconds keeps its default, and BuildPosition marks UTC as valid
    // just for values above 0.
    if (data.fix.time.tv_sec > 0) {
        r.utcSeconds = data.fix.time.tv_sec;
        r.milliseconds = int(data.fix.time.tv_nsec / 1000000);
    }
    r.latitude = data.fix.latitude;
    r.longitude = data.fix.longitude;
    r.altitudeMsl = data.fix.altMSL;
    r.altitudeEllipsoid = data.fix.altHAE;
    r.speedMetresPerSecond = data.fix.speed;
    r.heading = data.fix.track;
    r.magneticVariation = data.fix.magnetic_var;
    r.pdop = data.dop.pdop;
    r.hdop = data.dop.hdop;
    r.vdop = data.dop.vdop;
    for (int i = 0; i < data.satellites_visible && i < MAXCHANNELS; ++i) {
        const satellite_t& s = data.skyview[i];
        r.satellites.push_back({s.PRN, s.elevation, s.azimuth, s.ss, s.used});
        if (s.used) ++r.satellitesUsed;
    }
    return r;
}

}  // namespace

// A field counts for the reader only if its bit is in dwValidFields, so a value and its bit are
// set together. Fix and sky data age separately: with a stale fix and a fresh sky, the result has
// satellites but no position.
GPS_POSITION BuildPosition(const GpsReading& r, uint64_t now, DWORD maximumAge) {
    GPS_POSITION p{};
    p.dwVersion = GPS_VERSION_1;
    p.dwSize = sizeof p;
    if (Fresh(r.fixTick, now, maximumAge)) {
        // The time does not need a fix; a receiver can know it before it knows where it is.
        if (r.utcSeconds > 0) {
            p.stUTCTime = UtcTime(r.utcSeconds, r.milliseconds);
            p.dwValidFields |= GPS_VALID_UTC_TIME;
        }
        const bool fix = r.mode >= 2;
        if (fix && std::isfinite(r.latitude) && std::isfinite(r.longitude)) {
            p.dblLatitude = r.latitude;
            p.dblLongitude = r.longitude;
            p.dwValidFields |= GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
            p.FixType = r.mode == 3 ? GPS_FIX_3D : GPS_FIX_2D;
            p.FixQuality = r.status == 2 ? GPS_FIX_QUALITY_DGPS : GPS_FIX_QUALITY_GPS;
            p.SelectionType = GPS_FIX_SELECTION_AUTO;
        }
        // Decides the bits first; the fields are then filled by testing them. An altitude from a
        // fix that is not 3D is replaced by NAN, so the finite test leaves its bit unset.
        const struct {
            double value;
            DWORD flag;
            bool needsFix;
        } values[] = {
            {r.speedMetresPerSecond, GPS_VALID_SPEED, true},
            {r.heading, GPS_VALID_HEADING, true},
            {r.magneticVariation, GPS_VALID_MAGNETIC_VARIATION, true},
            {r.mode == 3 ? r.altitudeMsl : NAN, GPS_VALID_ALTITUDE_WRT_SEA_LEVEL, true},
            {r.mode == 3 ? r.altitudeEllipsoid : NAN, GPS_VALID_ALTITUDE_WRT_ELLIPSOID, true},
        };
        for (const auto& v : values) {
            if (std::isfinite(v.value) && (fix || !v.needsFix)) p.dwValidFields |= v.flag;
        }
        // gpsd gives metres per second and the field is in knots: 10 m/s becomes about 19.44.
        if (p.dwValidFields & GPS_VALID_SPEED)
            p.flSpeed = float(r.speedMetresPerSecond * kKnotsPerMetrePerSecond);
        if (p.dwValidFields & GPS_VALID_HEADING) p.flHeading = float(r.heading);
        if (p.dwValidFields & GPS_VALID_MAGNETIC_VARIATION) p.dblMagneticVariation = r.magneticVariation;
        if (p.dwValidFields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL)
            p.flAltitudeWRTSeaLevel = float(r.altitudeMsl);
        if (p.dwValidFields & GPS_VALID_ALTITUDE_WRT_ELLIPSOID)
            p.flAltitudeWRTEllipsoid = float(r.altitudeEllipsoid);
    }
    if (Fresh(r.skyTick, now, maximumAge)) {
        const struct {
            double value;
            DWORD flag;
            float* field;
        } dops[] = {
            {r.pdop, GPS_VALID_POSITION_DILUTION_OF_PRECISION, &p.flPositionDilutionOfPrecision},
            {r.hdop, GPS_VALID_HORIZONTAL_DILUTION_OF_PRECISION, &p.flHorizontalDilutionOfPrecision},
            {r.vdop, GPS_VALID_VERTICAL_DILUTION_OF_PRECISION, &p.flVerticalDilutionOfPrecision},
        };
        for (const auto& d : dops) {
            // A dilution that is unknown or not positive leaves both its field and its bit at 0.
            if (!std::isfinite(d.value) || d.value <= 0) continue;
            *d.field = float(d.value);
            p.dwValidFields |= d.flag;
        }
        p.dwSatellitesInView = DWORD(r.satellites.size());
        // The two indices advance on their own: in a list of one unused and two used satellites,
        // the used PRNs go to slots 0 and 1, while the same two sit in slots 1 and 2 of the
        // in-view arrays. The checks keep both within GPS_MAX_SATELLITES.
        size_t used = 0, shown = 0;
        for (const GpsReading::Satellite& s : r.satellites) {
            if (s.used && used < GPS_MAX_SATELLITES) p.rgdwSatellitesUsedPRNs[used++] = DWORD(s.prn);
            if (shown < GPS_MAX_SATELLITES) {
                p.rgdwSatellitesInViewPRNs[shown] = DWORD(s.prn);
                p.rgdwSatellitesInViewElevation[shown] = Whole(s.elevation);
                p.rgdwSatellitesInViewAzimuth[shown] = Whole(s.azimuth);
                p.rgdwSatellitesInViewSignalToNoiseRatio[shown] = Whole(s.snr);
                ++shown;
            }
        }
        p.dwSatelliteCount = DWORD(r.satellitesUsed > 0 ? r.satellitesUsed : 0);
        p.dwValidFields |= GPS_VALID_SATELLITE_COUNT | GPS_VALID_SATELLITES_USED_PRNS |
                           GPS_VALID_SATELLITES_IN_VIEW | GPS_VALID_SATELLITES_IN_VIEW_PRNS |
                           GPS_VALID_SATELLITES_IN_VIEW_ELEVATION | GPS_VALID_SATELLITES_IN_VIEW_AZIMUTH |
                           GPS_VALID_SATELLITES_IN_VIEW_SIGNAL_TO_NOISE_RATIO;
    }
    return p;
}

// With connect false no thread starts and gpsd is not contacted. Otherwise the event and the
// descriptor come before the thread, because Run uses both from its beginning.
GpsIntermediateDriver::GpsIntermediateDriver(bool connect) {
    if (!connect) return;
    stopEvent_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    wakeFd_ = eventfd(0, EFD_CLOEXEC);
    reader_ = std::thread([this] { Run(); });
}

GpsIntermediateDriver::~GpsIntermediateDriver() {
    Stop();
}

void GpsIntermediateDriver::Deinit() {
    Stop();
}

// Can be called again, as from Deinit and then the destructor: the thread is no longer joinable
// and the handles are already reset.
void GpsIntermediateDriver::Stop() {
    if (reader_.joinable()) {
        stopping_ = true;
        // The thread may sit in a wait on this event or in poll, which cannot watch it, so both
        // the event and the eventfd are raised. stopping_ is set before them so that the woken
        // loop sees it.
        SetEvent(stopEvent_);
        const uint64_t one = 1;
        if (write(wakeFd_, &one, sizeof one) < 0) Trace(L"GPD0: cannot wake the reader");
        reader_.join();
    }
    if (stopEvent_) CloseHandle(stopEvent_);
    stopEvent_ = nullptr;
    if (wakeFd_ >= 0) close(wakeFd_);
    wakeFd_ = -1;
}

DWORD GpsIntermediateDriver::Open(DWORD access, DWORD, DWORD_PTR* openContext) {
    std::lock_guard<std::mutex> guard(lock_);
    // A state query (no access) is answered whatever the service does.
    if (access != 0 && service_ != SERVICE_STATE_ON) return ERROR_NOT_READY;
    *openContext = ++nextOpen_;
    // Starts without events to signal. The number is also the key by which IoControl and Close
    // find this entry.
    opens_[*openContext] = {};
    return ERROR_SUCCESS;
}

void GpsIntermediateDriver::Close(DWORD_PTR openContext) {
    std::lock_guard<std::mutex> guard(lock_);
    // Takes the open's event ids along, so later reports no longer signal them.
    opens_.erase(openContext);
}

// The caller holds lock_. The device counts as on just while gpsd is connected and the service is
// on; turning the service off makes it read as off though the connection stays.
GPS_DEVICE GpsIntermediateDriver::State() {
    GPS_DEVICE state{};
    state.dwVersion = GPS_VERSION_1;
    state.dwSize = sizeof state;
    state.dwServiceState = service_;
    state.dwDeviceState = connected_ && service_ == SERVICE_STATE_ON ? SERVICE_STATE_ON : SERVICE_STATE_OFF;
    state.ftLastDataReceived = lastData_;
    PutText(state.szGPSDriverPrefix, kDriverPrefix);
    PutText(state.szGPSMultiplexPrefix, kMultiplexPrefix);
    PutText(state.szGPSFriendlyName, kFriendlyName);
    return state;
}

DWORD GpsIntermediateDriver::IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes,
                                       uint8_t* out, DWORD outBytes, DWORD* actual) {
    switch (code) {
        case hs::gps::kDeviceStateControl: {
            if (!out || outBytes < sizeof(GPS_DEVICE)) return ERROR_INSUFFICIENT_BUFFER;
            std::lock_guard<std::mutex> guard(lock_);
            const GPS_DEVICE state = State();
            std::memcpy(out, &state, sizeof state);
            *actual = sizeof state;
            return ERROR_SUCCESS;
        }
        case hs::gps::kPositionControl: {
            if (!in || inBytes != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
            if (!out || outBytes < sizeof(GPS_POSITION)) return ERROR_INSUFFICIENT_BUFFER;
            DWORD maximumAge;
            std::memcpy(&maximumAge, in, sizeof maximumAge);
            std::lock_guard<std::mutex> guard(lock_);
            // Both descriptors are watched without a timeout, so the wake descriptor is what lets
            // Stop end a quiet connection.
            if (service_ != SERVICE_STATE_ON) return ERROR_NOT_READY;
            const GPS_POSITION position = BuildPosition(reading_, NowMs(), maximumAge);
            std::memcpy(out, &position, sizeof position);
            *actual = sizeof position;
            return ERROR_SUCCESS;
        }
        case hs::gps::kNewLocationEventControl:
        case hs::gps::kStateEventControl: {
            // The caller's event is kept with the open, one per kind; registering again replaces
            // the previous id.
            const uint64_t event = CallerEventId();
            if (event == 0) return ERROR_INVALID_HANDLE;
            std::lock_guard<std::mutex> guard(lock_);
            auto it = opens_.find(context);
            if (it == opens_.end()) return ERROR_INVALID_HANDLE;
            (code == hs::gps::kStateEventControl ? it->second.stateChange : it->second.newLocation) = event;
            return ERROR_SUCCESS;
        }
        case hs::gps::kServiceControl: {
            if (!in || inBytes != sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
            DWORD on;
            std::memcpy(&on, in, sizeof on);
            if (on > 1) return ERROR_INVALID_PARAMETER;
            {
                // The scope releases lock_ before SignalAll takes it. Setting the state that
                // already holds returns early and signals nobody.
                std::lock_guard<std::mutex> guard(lock_);
                const DWORD state = on ? SERVICE_STATE_ON : SERVICE_STATE_OFF;
                if (service_ == state) return ERROR_SUCCESS;
                service_ = state;
            }
            Trace(L"GPD0: service %ls", on ? L"on" : L"off");
            SignalAll(&Watchers::stateChange);
            return ERROR_SUCCESS;
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

// The ids are copied under lock_ and signalled after it is released, so that signalling does not
// hold up the queries. Opens without an event of this kind have 0 and are passed over.
void GpsIntermediateDriver::SignalAll(uint64_t Watchers::*which) {
    std::vector<uint64_t> events;
    {
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [context, watchers] : opens_)
            if (watchers.*which) events.push_back(watchers.*which);
    }
    for (uint64_t event : events) kernel::SignalEventById(event);
}

void GpsIntermediateDriver::Take(const GpsReading& reading, bool fix, bool sky) {
    const uint64_t now = NowMs();
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (fix) {
            // Starts from the new report and puts the stored sky part back, so that a fix report
            // does not wipe satellites that came earlier. The fix tick is stamped last, because
            // the assignment brings in the report's own.
            GpsReading kept = reading;
            kept.skyTick = reading_.skyTick;
            kept.pdop = reading_.pdop;
            kept.hdop = reading_.hdop;
            kept.vdop = reading_.vdop;
            kept.satellitesUsed = reading_.satellitesUsed;
            kept.satellites = reading_.satellites;
            reading_ = kept;
            reading_.fixTick = now;
        }
        // Just the sky fields are replaced and the position with its tick stays. A report with
        // both parts runs through both blocks and gets the same time in each.
        if (sky) {
            reading_.pdop = reading.pdop;
            reading_.hdop = reading.hdop;
            reading_.vdop = reading.vdop;
            reading_.satellitesUsed = reading.satellitesUsed;
            reading_.satellites = reading.satellites;
            reading_.skyTick = now;
        }
        FileTimeNow(&lastData_);
    }
    SignalAll(&Watchers::newLocation);
}

void GpsIntermediateDriver::SetConnected(bool connected) {
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Watchers hear of changes alone; repeating the present state neither traces nor signals.
        if (connected_ == connected) return;
        connected_ = connected;
    }
    Trace(connected ? L"GPD0: reading gpsd" : L"GPD0: gpsd is gone");
    SignalAll(&Watchers::stateChange);
}

// The outer loop makes one connection per turn and the inner one reads it until gpsd goes away or
// Stop wakes it.
void GpsIntermediateDriver::Run() {
    HANDLE up = CreateEventW(nullptr, TRUE, FALSE, hs::gps::kFeedUpEvent);
    HANDLE waits[] = {stopEvent_, up};
    while (!stopping_) {
        // When both are set the lower index is reported, so stopping wins over the feed. If the
        // feed event could not be created, just the stop event is waited on, and its result ends
        // the loop.
        if (WaitForMultipleObjects(up ? 2 : 1, waits, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
        const std::optional<hs::gps::FeedStatus> feed = hs::gps::ReadFeedStatus();
        gps_data_t data{};
        if (!feed || feed->daemon != hs::gps::FeedStatus::Daemon::Running || feed->port <= 0 ||
            gps_open("127.0.0.1", std::to_string(feed->port).c_str(), &data) != 0) {
            // Waits on the stop event instead of sleeping, so a pause between attempts does not
            // delay Stop.
            WaitForSingleObject(stopEvent_, kRetryMs);
            continue;
        }
        gps_stream(&data, WATCH_ENABLE | WATCH_JSON, nullptr);
        SetConnected(true);
        bool open = true;
        while (open && !stopping_) {
            pollfd fds[] = {{data.gps_fd, POLLIN, 0}, {wakeFd_, POLLIN, 0}};
            // An interrupted poll is not an error: no descriptor is marked ready and the loop
            // polls again.
            if (poll(fds, 2, -1) < 0 && errno != EINTR) break;
            if (fds[1].revents) break;
            if (!fds[0].revents) continue;
            // One arrival can bring several reports into libgps's own buffer, where poll does not
            // see them. Reading goes on until gps_waiting finds none, or they would lie there
            // until the next data came.
            do {
                const int read = gps_read(&data, nullptr, 0);
                if (read < 0) {
                    open = false;
                    break;
                }
                // A report may carry either part or both; those with neither are dropped and
                // signal nobody.
                const bool fix = (data.set & MODE_SET) != 0;
                const bool sky = (data.set & SATELLITE_SET) != 0;
                if (fix || sky) Take(FromGpsd(data), fix, sky);
            } while (gps_waiting(&data, 0));
        }
        gps_close(&data);
        SetConnected(false);
        // Pauses when a read failed, so that a gpsd that keeps hanging up is not retried without a
        // break. After a wake from Stop, open is still true and the thread leaves at once.
        if (!open) WaitForSingleObject(stopEvent_, kRetryMs);
    }
    if (up) CloseHandle(up);
}

}  // namespace hs::devices
