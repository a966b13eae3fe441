/*
 * Writes and reads NMEA sentences as plain text, keeping no state between calls. FixEpoch and
 * NoFixEpoch build sentence bodies from a time, a position and a list of satellites, and Sentence
 * frames each body with its checksum. In the other direction ReadLog groups the lines of a
 * recorded log by the time that TimeOf finds in them, and EpochGapMs turns two neighbouring epochs
 * into a delay.
 */
#include "nmea.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sstream>

namespace hs::gps {

namespace {

// The receiver's constellation while it has a fix: PRN, elevation, azimuth, signal to noise.
struct Satellite {
    int prn, elevation, azimuth, snr;
};
constexpr Satellite kFixSky[] = {{2, 67, 45, 44},   {5, 41, 118, 40}, {7, 29, 203, 37},  {9, 55, 287, 42},
                                 {13, 18, 330, 33}, {16, 34, 12, 38}, {21, 12, 160, 30}, {26, 47, 250, 41}};

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text beyond 255 characters is cut off, so longer output has to be joined from several calls.
std::string Format(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

std::tm Utc(int64_t seconds) {
    const time_t t = time_t(seconds);
    std::tm parts{};
    gmtime_r(&t, &parts);
    return parts;
}

std::string Clock(const std::tm& t) {
    return Format("%02d%02d%02d.00", t.tm_hour, t.tm_min, t.tm_sec);
}

std::string Date(const std::tm& t) {
    // tm_mon counts from 0 and tm_year from 1900: the year 2026 is 126, which prints as 26.
    return Format("%02d%02d%02d", t.tm_mday, t.tm_mon + 1, t.tm_year % 100);
}

// ddmm.mmmmm,N or dddmm.mmmmm,E
std::string Angle(double degrees, int degreeDigits, char positive, char negative) {
    const double magnitude = std::fabs(degrees);
    int whole = int(magnitude);
    double minutes = (magnitude - whole) * 60.0;
    // Minutes this close to 60 would print as "60.00000", so they carry into the degrees:
    // 9.9999999999 has 59.999999994 minutes and becomes 10 degrees, 0 minutes.
    if (minutes >= 59.999995) {
        minutes = 0;
        ++whole;
    }
    return Format("%0*d%08.5f,%c", degreeDigits, whole, minutes, degrees < 0 ? negative : positive);
}

std::string Satellites(const std::vector<Satellite>& sky) {
    std::string text;
    // Four satellites fit in a message, rounded up, so 5 need 2. An empty sky still gets one
    // message, which says that 0 are in view.
    const size_t messages = sky.empty() ? 1 : (sky.size() + 3) / 4;
    for (size_t m = 0; m < messages; ++m) {
        std::string body = Format("GPGSV,%zu,%zu,%02zu", messages, m + 1, sky.size());
        for (size_t i = m * 4; i < sky.size() && i < m * 4 + 4; ++i)
            body += Format(",%02d,%02d,%03d,%02d", sky[i].prn, sky[i].elevation, sky[i].azimuth, sky[i].snr);
        text += Sentence(body);
    }
    return text;
}

std::vector<std::string> Fields(const std::string& line) {
    // Takes the text between the leading mark and the '*', or up to the end without one. The line
    // must not be empty.
    std::string body =
        line.substr(1, line.find('*') == std::string::npos ? std::string::npos : line.find('*') - 1);
    std::vector<std::string> fields;
    std::istringstream in(body);
    for (std::string field; std::getline(in, field, ',');) fields.push_back(field);
    // getline drops an empty last field; it is added back so that the fields keep their count.
    if (!body.empty() && body.back() == ',') fields.push_back("");
    return fields;
}

std::optional<double> SecondOfDay(const std::string& hhmmss) {
    if (hhmmss.size() < 6) return std::nullopt;
    for (size_t i = 0; i < 6; ++i)
        if (hhmmss[i] < '0' || hhmmss[i] > '9') return std::nullopt;
    const int h = std::atoi(hhmmss.substr(0, 2).c_str()), m = std::atoi(hhmmss.substr(2, 2).c_str());
    const double s = std::atof(hhmmss.substr(4).c_str());
    if (h > 23 || m > 59 || s >= 61) return std::nullopt;
    return h * 3600.0 + m * 60.0 + s;
}

// The UTC time a sentence carries, by its type (the talker's two letters aside).
std::optional<double> TimeOf(const std::string& line) {
    const std::vector<std::string> f = Fields(line);
    if (f.empty() || f[0].size() != 5) return std::nullopt;
    const std::string type = f[0].substr(2);
    // The index of the time field, where 0 stands for a type that carries none.
    const size_t at = type == "GLL"                                                        ? 5
                      : (type == "GGA" || type == "RMC" || type == "GNS" || type == "ZDA") ? 1
                                                                                           : 0;
    if (at == 0 || at >= f.size()) return std::nullopt;
    return SecondOfDay(f[at]);
}

}  // namespace

std::string Sentence(const std::string& body) {
    // The XOR covers the body alone, without the '$' and the '*'.
    unsigned sum = 0;
    for (unsigned char c : body) sum ^= c;
    return "$" + body + Format("*%02X\r\n", sum);
}

bool ChecksumMatches(const std::string& line) {
    // The star must be third from the end, leaving exactly two characters for the checksum; the
    // test of `end` below then refuses "ZZ".
    const size_t star = line.rfind('*');
    if (line.size() < 4 || (line[0] != '$' && line[0] != '!') || star == std::string::npos ||
        star + 3 != line.size())
        return false;
    unsigned sum = 0;
    for (size_t i = 1; i < star; ++i) sum ^= (unsigned char)line[i];
    char* end = nullptr;
    const std::string given = line.substr(star + 1);
    const unsigned long value = std::strtoul(given.c_str(), &end, 16);
    return end == given.c_str() + 2 && value == sum;
}

std::string FixEpoch(int64_t utcSeconds, double latitude, double longitude, std::optional<double> altitude) {
    const std::tm t = Utc(utcSeconds);
    const std::string lat = Angle(latitude, 2, 'N', 'S'), lon = Angle(longitude, 3, 'E', 'W');
    const std::vector<Satellite> sky(std::begin(kFixSky), std::end(kFixSky));
    std::string used;
    // GSA has twelve places for satellites in use, so the eight here are followed by four empty
    // fields.
    for (size_t i = 0; i < 12; ++i) used += i < sky.size() ? Format(",%02d", sky[i].prn) : ",";
    const std::string height = altitude ? Format("%.1f,M,0.0,M", *altitude) : ",M,,M";
    return Sentence(Format("GPGGA,%s,%s,%s,1,%02zu,0.9,%s,,", Clock(t).c_str(), lat.c_str(), lon.c_str(),
                           sky.size(), height.c_str())) +
           Sentence(std::string("GPGSA,A,") + (altitude ? "3" : "2") + used + ",1.6,0.9,1.3") +
           Satellites(sky) +
           Sentence(Format("GPRMC,%s,A,%s,%s,0.0,0.0,%s,,,A", Clock(t).c_str(), lat.c_str(), lon.c_str(),
                           Date(t).c_str()));
}

std::string NoFixEpoch(int64_t utcSeconds, const std::vector<int>& elevations) {
    const std::tm t = Utc(utcSeconds);
    std::vector<Satellite> sky;
    for (size_t i = 0; i < elevations.size(); ++i) {
        const int e = elevations[i];
        // Made-up but repeatable values: the third satellite, at 50 degrees, gets PRN 8, azimuth 2
        // * 47 + 30 = 124 and signal 20 + 50 / 4 = 32. At 4 degrees or lower the signal is a flat
        // 10.
        sky.push_back({int(2 + 3 * i), e, int((i * 47 + 30) % 360), e > 4 ? 20 + e / 4 : 10});
    }
    return Sentence("GPGGA," + Clock(t) + ",,,,,0,00,,,M,,M,,") + Sentence("GPGSA,A,1,,,,,,,,,,,,,,,") +
           Satellites(sky) + Sentence("GPRMC," + Clock(t) + ",V,,,,,,," + Date(t) + ",,,N");
}

Log ReadLog(const std::string& text) {
    Log log;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || (line[0] != '$' && line[0] != '!')) continue;
        ++log.sentences;
        // A wrong checksum is only counted; the sentence stays in its epoch.
        if (!ChecksumMatches(line)) ++log.badChecksums;
        const std::optional<double> time = TimeOf(line);
        // A new epoch needs two known times that differ, so sentences without a time, such as GSV,
        // join the epoch that is open.
        if (log.epochs.empty() ||
            (time && log.epochs.back().secondOfDay && *log.epochs.back().secondOfDay != *time)) {
            log.epochs.push_back({time, ""});
        } else if (time && !log.epochs.back().secondOfDay) {
            // An epoch opened by a sentence without a time takes the first time that follows.
            log.epochs.back().secondOfDay = time;
        }
        log.epochs.back().sentences += line + "\r\n";
    }
    return log;
}

int64_t EpochGapMs(const LogEpoch& from, const LogEpoch& to) {
    if (!from.secondOfDay || !to.secondOfDay) return 1000;
    double gap = *to.secondOfDay - *from.secondOfDay;
    // Times hold no date, so a step back is read as passing midnight: from 86399.5 to 1 is
    // -86398.5, plus 86400 makes 1.5 seconds.
    if (gap < 0) gap += 86400;
    return int64_t(std::llround(gap * 1000));
}

}  // namespace hs::gps
