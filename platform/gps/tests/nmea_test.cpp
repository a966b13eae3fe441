/*
 * Checks the sentences built for epochs with and without a fix, then checksum matching and the
 * splitting of logs. Expected texts are mostly compared as prefixes, which leaves the checksums to
 * ChecksumMatches.
 */
#include "nmea.h"

#include <gtest/gtest.h>

#include <sstream>

namespace hs::gps {
namespace {

// getline removes only the '\n', so the '\r' left on each line proves the CR LF ending before it
// is dropped.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        EXPECT_EQ(line.back(), '\r') << line;
        line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The latitude works out as 0.8688 * 60 = 52.128 minutes after 33 degrees, and the longitude as
// 0.2093 * 60 = 12.558 after 151.
TEST(Nmea, AFixEpochIsGgaGsaGsvRmcWithTheAnglesInDegreesAndMinutes) {
    // 2026-12-27 07:40:05 UTC
    const std::vector<std::string> lines = Lines(FixEpoch(1798357205, -33.8688, 151.2093, 58));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].substr(0, 60), "$GPGGA,074005.00,3352.12800,S,15112.55800,E,1,08,0.9,58.0,M,");
    EXPECT_EQ(lines[1].substr(0, 10), "$GPGSA,A,3");
    EXPECT_EQ(lines[2].substr(0, 16), "$GPGSV,2,1,08,02");
    EXPECT_EQ(lines[3].substr(0, 13), "$GPGSV,2,2,08");
    EXPECT_EQ(lines[4].substr(0, 64), "$GPRMC,074005.00,A,3352.12800,S,15112.55800,E,0.0,0.0,271226,,,A");
    for (const std::string& line : lines) EXPECT_TRUE(ChecksumMatches(line)) << line;
}

TEST(Nmea, AnglesRoundUpToTheNextDegreeAndAFixWithoutAltitudeIsTwoDimensional) {
    // The longitude is 0.000006 minutes, which rounds up to 0.00001 and stays west because the
    // letter follows the sign of the input.
    const std::string epoch = FixEpoch(0, 9.9999999999, -0.0000001, std::nullopt);
    EXPECT_NE(epoch.find(",1000.00000,N,00000.00001,W,1,08,0.9,,M,,M,,*"), std::string::npos) << epoch;
    EXPECT_NE(epoch.find("$GPGSA,A,2,02,"), std::string::npos) << epoch;
}

// In the last case the fifth satellite opens the second message: PRN 2 + 3 * 4 = 14, azimuth 4 *
// 47 + 30 = 218, signal 20 + 5 / 4 = 21.
TEST(Nmea, NoFixListsTheSatellitesAtTheirElevationsInGroupsOfFour) {
    struct Case {
        std::vector<int> elevations;
        std::vector<std::string> gsv;
    } cases[] = {
        {{}, {"$GPGSV,1,1,00"}},
        {{10, 3, 50}, {"$GPGSV,1,1,03,02,10,030,22,05,03,077,10,08,50,124,32"}},
        {{1, 2, 3, 4, 5}, {"$GPGSV,2,1,05,02,01", "$GPGSV,2,2,05,14,05,218,21"}},
    };
    for (const Case& c : cases) {
        // 86399 is the last second of 1 January 1970, hence 235959 and 010170 below.
        const std::vector<std::string> lines = Lines(NoFixEpoch(86399, c.elevations));
        // The three others are GGA, GSA and RMC.
        ASSERT_EQ(lines.size(), 3 + c.gsv.size());
        EXPECT_EQ(lines[0].substr(0, 27), "$GPGGA,235959.00,,,,,0,00,,");
        for (size_t i = 0; i < c.gsv.size(); ++i)
            EXPECT_EQ(lines[2 + i].substr(0, c.gsv[i].size()), c.gsv[i]);
        EXPECT_EQ(lines.back().substr(0, 35), "$GPRMC,235959.00,V,,,,,,,010170,,,N");
    }
}

TEST(Nmea, ChecksumsAreCheckedWhole) {
    EXPECT_TRUE(ChecksumMatches("$GPGSA,A,1,,,,,,,,,,,,,,,*1E"));
    // In turn: a wrong value, one digit, no checksum, no leading mark, too short, and digits that
    // are not hexadecimal.
    for (const char* bad : {"$GPGSA,A,1,,,,,,,,,,,,,,,*1F", "$GPGSA,A,1,,,,,,,,,,,,,,,*1",
                            "$GPGSA,A,1,,,,,,,,,,,,,,,", "GPGSA,A,1*1E", "$*", "$GPGSA*ZZ"})
        EXPECT_FALSE(ChecksumMatches(bad)) << bad;
}

// The log opens with a sentence that has no time, mixes line ends and holds lines to skip. The
// four sentences ending in *00 have wrong checksums and must still count and set the epochs.
TEST(Nmea, ALogSplitsWhereItsTimeChangesAndIsPacedByIt) {
    const std::string log =
        "junk before\r\n"
        "$GPGSV,1,1,00*79\r\n"
        "$GPGGA,235958.50,,,,,0,00,,,M,,M,,*00\r\n"
        "$GPRMC,235958.50,V,,,,,,,010170,,,N*00\n"
        "$GPGGA,235959.50,,,,,0,00,,,M,,M,,*00\n"
        "$GPGSA,A,1,,,,,,,,,,,,,,,*1E\n"
        "\n"
        "$GPGLL,,,,,000001.00,V,N*00\n";
    const Log read = ReadLog(log);
    EXPECT_EQ(read.sentences, 6u);
    EXPECT_EQ(read.badChecksums, 4u);
    ASSERT_EQ(read.epochs.size(), 3u);
    // The GSV sentence came before any time was known and shares the epoch of the 235958.50
    // sentences after it.
    EXPECT_EQ(read.epochs[0].sentences.substr(0, 8), "$GPGSV,1");
    EXPECT_NE(read.epochs[0].sentences.find("$GPRMC"), std::string::npos);
    EXPECT_NE(read.epochs[1].sentences.find("$GPGSA"), std::string::npos);
    EXPECT_EQ(EpochGapMs(read.epochs[0], read.epochs[1]), 1000);
    EXPECT_EQ(EpochGapMs(read.epochs[1], read.epochs[2]), 1500);  // across midnight
    EXPECT_EQ(EpochGapMs(LogEpoch{}, read.epochs[2]), 1000);
}

}  // namespace
}  // namespace hs::gps
