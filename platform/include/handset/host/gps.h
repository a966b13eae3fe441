// The handset's GPS: a receiver stand-in, \Windows\gpsfeed.exe, writes NMEA 0183 into a
// pseudo-terminal read by the handset's own gpsd; the device host's intermediate driver "GPD0:"
// reads gpsd and serves the GPSAPI (handset/gpsapi.h). The feed follows the order the handset tool
// writes below <root>/gps/ and reports what it does beside it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::gps {

// "GPD0:"'s own controls. The GPSAPI calls use the first four; the handset tool the last.
constexpr unsigned kDeviceStateControl = 0x01076E00u;       // out: GPS_DEVICE
constexpr unsigned kPositionControl = 0x01076E04u;          // in: DWORD maximum age; out: GPS_POSITION
constexpr unsigned kNewLocationEventControl = 0x01076E08u;  // in: a 4-byte event handle
constexpr unsigned kStateEventControl = 0x01076E0Cu;        // in: a 4-byte event handle
constexpr unsigned kServiceControl = 0x01076E10u;           // in: DWORD, 1 on or 0 off

// Set by the tool after each new order; the feed takes it at its next epoch.
constexpr wchar_t kFeedChangedEvent[] = L"Handset.Gps.Feed.Changed";
// Manual reset: set while the feed's gpsd takes clients, reset when it ends.
constexpr wchar_t kFeedUpEvent[] = L"Handset.Gps.Feed.Up";
// Auto reset: set after each epoch the feed wrote (and when a replay ends).
constexpr wchar_t kFeedWroteEvent[] = L"Handset.Gps.Feed.Wrote";
constexpr wchar_t kFeedProgram[] = L"\\Windows\\gpsfeed.exe";

// Altitudes an order may give, in metres.
constexpr double kLowestAltitude = -1000, kHighestAltitude = 100000;

// What the receiver sends from now on.
struct FeedOrder {
    enum class Mode { None, Fix, NoFix, Replay };
    Mode mode = Mode::None;
    double latitude = 0, longitude = 0;  // degrees
    std::optional<double> altitude;      // metres above sea level; none: a 2D fix
    std::vector<int> elevations;         // no fix: the satellites in view
    std::string replayName;              // the file as the tool was given it
    bool loop = false;
    bool operator==(const FeedOrder&) const = default;
};

// One line: "none", "fix LAT LON [ALT]", "nofix E1,E2,...", "replay once|loop NAME".
std::string FeedOrderText(const FeedOrder& order);
std::optional<FeedOrder> ParseFeedOrder(const std::string& text);

// <root>/gps/order; a replay's log is copied to ReplayCopyPath() first.
std::string OrderPath();
std::string ReplayCopyPath();
FeedOrder ReadFeedOrder();
bool WriteFeedOrder(const FeedOrder& order, std::string* error);
bool WriteReplayCopy(const std::string& log, std::string* error);

// What the feed reports in <root>/gps/status, rewritten whole at each change.
struct FeedStatus {
    enum class Daemon { Unknown, Running, Missing, Ended };
    Daemon daemon = Daemon::Unknown;
    std::string detail;  // why it is missing, or how it ended
    int port = 0;        // gpsd's on 127.0.0.1 while it runs
    std::string pty;
    uint64_t epochs = 0;  // written since the feed started
    std::string order;    // FeedOrderText of what it follows
    bool replayDone = false;
};
std::string StatusPath();
std::optional<FeedStatus> ReadFeedStatus();
bool WriteFeedStatus(const FeedStatus& status);

}  // namespace hs::gps
