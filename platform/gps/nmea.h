// NMEA 0183 as the handset's GPS receiver writes it: the epochs of a fix or of no fix, and the
// epochs of a recorded log with the times that pace them.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace hs::gps {

// "$BODY*CS\r\n" with the checksum of BODY.
std::string Sentence(const std::string& body);
// Whether a line (without its line end) is a sentence whose checksum matches.
bool ChecksumMatches(const std::string& line);

// One second's sentences (GGA, GSA, GSV..., RMC) at UTC time `utcSeconds`: a 3D fix, or a 2D one
// without an altitude.
std::string FixEpoch(int64_t utcSeconds, double latitude, double longitude, std::optional<double> altitude);
// No fix: satellites in view at these elevations (degrees), none used.
std::string NoFixEpoch(int64_t utcSeconds, const std::vector<int>& elevations);

struct LogEpoch {
    std::optional<double> secondOfDay;  // from its GGA, RMC, GLL, GNS or ZDA
    std::string sentences;              // each ending in CR LF
};
struct Log {
    std::vector<LogEpoch> epochs;
    size_t sentences = 0, badChecksums = 0;
};
// Splits a log into epochs where the time of its sentences changes; lines that are no sentence
// are left out.
Log ReadLog(const std::string& text);
// Milliseconds from one epoch to the next by their times: across midnight when the time goes
// back, 1000 when either has no time.
int64_t EpochGapMs(const LogEpoch& from, const LogEpoch& to);

}  // namespace hs::gps
