// The forecast stand-in's file, <root>/standins/forecast.txt: the places it knows, their weather,
// the access code it expects and the way it answers. The stand-in reads it for every request, so
// an edit (by a test, by `handset forecast` or by hand) counts from the next request on.
//
// UTF-8 text, one record a line, fields separated by tabs; "#" starts a comment line:
//   access CODE                        the partner access code the stand-in accepts
//   mode normal | slow SECONDS | error STATUS | cut | badheader
//   place CODE NAME LAT LON TEMP ICON DAY1 .. DAY5
// TEMP is the current temperature (whole degrees Fahrenheit), ICON the condition code, LAT and LON
// the place's position in degrees; each DAY is "ICON/HIGH/LOW" for today and the four days after.
// Day names are not kept: the stand-in names the days from the handset's date when it answers.
#pragma once

#include <array>
#include <string>
#include <vector>

namespace standin {

struct ForecastDay {
    int icon = 1;
    int high = 0;
    int low = 0;
};

struct ForecastPlace {
    std::string code;
    std::string name;
    double latitude = 0;
    double longitude = 0;
    int temp = 0;
    int icon = 1;
    std::array<ForecastDay, 5> days;
};

// How the stand-in answers a forecast request.
struct ForecastMode {
    enum class Kind { Normal, Slow, Error, Cut, BadHeader };
    Kind kind = Kind::Normal;
    int value = 0;  // Slow: seconds before the answer; Error: the HTTP status
};

struct ForecastFile {
    std::string access = "Qm7vXe4L";
    ForecastMode mode;
    std::vector<ForecastPlace> places;

    ForecastPlace* Find(const std::string& code);
    const ForecastPlace* Find(const std::string& code) const;
};

// Limits that keep answers sensible; the verbs refuse values outside them.
constexpr int kMinTemp = -150, kMaxTemp = 150;
constexpr int kMinIcon = 1, kMaxIcon = 99;
constexpr int kMaxSlowSeconds = 3600;

std::string ForecastFilePath();

// A position's degrees as the file and the answers write them, and read back: a plain decimal
// number from -limit to limit.
std::string DegreesText(double degrees);
bool ParseDegrees(const std::string& text, double limit, double* degrees);

// A missing file reads as one without places; a line that does not read is an error naming it.
bool ReadForecastFile(const std::string& path, ForecastFile* file, std::string* error);
// Written whole to a new file that then replaces the old one, so a reader never sees half of it.
bool WriteForecastFile(const std::string& path, const ForecastFile& file, std::string* error);

// "normal", "slow 20", "error 503", "cut", "badheader".
std::string ModeText(const ForecastMode& mode);
// The words after "mode"; false with the reason when they are not a mode.
bool ParseMode(const std::vector<std::string>& words, ForecastMode* mode, std::string* error);

// Holds the file's lock between a read and the write that follows, so that two edits never lose
// one another.
class ForecastFileLock {
public:
    ForecastFileLock();
    ~ForecastFileLock();
    ForecastFileLock(const ForecastFileLock&) = delete;
    ForecastFileLock& operator=(const ForecastFileLock&) = delete;

private:
    int fd_ = -1;
};

}  // namespace standin
