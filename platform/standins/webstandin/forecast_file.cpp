/*
 * Turns the forecast file's text into a ForecastFile and back, and checks each value on the way
 * in. Reading splits a line at its tabs, picks the record by the first field and hands the rest to
 * the mode or place parser; one bad line fails the whole read. Writing builds the full text in
 * memory and swaps it in by rename. Neither takes the lock, so a caller that edits holds a
 * ForecastFileLock from before the read until after the write.
 */
#include "forecast_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "handset/host/root.h"

namespace standin {

namespace {

// Empty fields are kept, so positions stay fixed: "a\t\tb" gives "a", "" and "b". The result has
// at least one field, which lets callers read f[0] unchecked.
std::vector<std::string> SplitTabs(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

// The whole text must be the number: from_chars takes no leading space or "+", and the end check
// refuses "12x". *value is set only on success.
bool ReadInt(const std::string& text, int min, int max, int* value) {
    int number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || number < min ||
        number > max) {
        return false;
    }
    *value = number;
    return true;
}

// "3/75/-10" has slashes at 1 and 4, giving icon 3, high 75 and low -10. An extra slash lands in
// the last part, where ReadInt refuses it. Nothing compares high with low.
bool ReadDay(const std::string& text, ForecastDay* day) {
    size_t first = text.find('/');
    size_t second = first == std::string::npos ? first : text.find('/', first + 1);
    if (second == std::string::npos) return false;
    return ReadInt(text.substr(0, first), kMinIcon, kMaxIcon, &day->icon) &&
           ReadInt(text.substr(first + 1, second - first - 1), kMinTemp, kMaxTemp, &day->high) &&
           ReadInt(text.substr(second + 1), kMinTemp, kMaxTemp, &day->low);
}

bool ReadPlace(const std::vector<std::string>& f, ForecastPlace* place) {
    // Twelve fields: the word "place", six values, then five days from f[7] to f[11]. A failure
    // further down leaves *place partly filled, so callers drop it.
    if (f.size() != 12 || f[1].empty() || f[2].empty()) return false;
    place->code = f[1];
    place->name = f[2];
    if (!ParseDegrees(f[3], 90, &place->latitude) || !ParseDegrees(f[4], 180, &place->longitude) ||
        !ReadInt(f[5], kMinTemp, kMaxTemp, &place->temp) ||
        !ReadInt(f[6], kMinIcon, kMaxIcon, &place->icon)) {
        return false;
    }
    for (size_t d = 0; d < place->days.size(); ++d) {
        if (!ReadDay(f[7 + d], &place->days[d])) return false;
    }
    return true;
}

}  // namespace

// The pointer aims into `places`, so adding or removing a place can leave it dangling.
ForecastPlace* ForecastFile::Find(const std::string& code) {
    for (ForecastPlace& place : places) {
        if (place.code == code) return &place;
    }
    return nullptr;
}

// Casting const away is sound here because the other overload changes nothing, and the result is
// const again.
const ForecastPlace* ForecastFile::Find(const std::string& code) const {
    return const_cast<ForecastFile*>(this)->Find(code);
}

// Four decimals, so a position is rounded when written: 47.60621 becomes "47.6062".
std::string DegreesText(double degrees) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4f", degrees);
    return text;
}

bool ParseDegrees(const std::string& text, double limit, double* degrees) {
    double number = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    // from_chars also reads "nan" and "inf"; NaN would pass the limit test, since comparing it is
    // false, hence isfinite.
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || !std::isfinite(number) ||
        std::fabs(number) > limit) {
        return false;
    }
    *degrees = number;
    return true;
}

std::string ForecastFilePath() {
    return hs::RootPath("standins/forecast.txt");
}

bool ReadForecastFile(const std::string& path, ForecastFile* file, std::string* error) {
    *file = ForecastFile();
    std::ifstream in(path);
    if (!in) return true;
    std::string line;
    int number = 0;
    while (std::getline(in, line)) {
        // Counted before blank and comment lines are skipped, so the number in an error matches
        // the one an editor shows.
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> f = SplitTabs(line);
        bool ok = false;
        if (f[0] == "access") {
            ok = f.size() == 2 && !f[1].empty();
            if (ok) file->access = f[1];
        } else if (f[0] == "mode") {
            std::string why;
            // A bare "mode" passes no words, which ParseMode refuses. Its reason is dropped for
            // the general message below.
            ok = ParseMode(std::vector<std::string>(f.begin() + 1, f.end()), &file->mode, &why);
        } else if (f[0] == "place") {
            ForecastPlace place;
            // A second place with the same code is an error, while a repeated access or mode line
            // replaces the earlier one.
            ok = ReadPlace(f, &place) && !file->Find(place.code);
            if (ok) file->places.push_back(std::move(place));
        }
        if (!ok) {
            *error = path + ":" + std::to_string(number) + ": not a record of the forecast file";
            return false;
        }
    }
    return true;
}

bool WriteForecastFile(const std::string& path, const ForecastFile& file, std::string* error) {
    std::ostringstream out;
    out << "# The forecast stand-in's places (see `handset help`): place CODE NAME LAT LON TEMP ICON and\n"
           "# ICON/HIGH/LOW for five days, fields separated by tabs; temperatures in Fahrenheit.\n";
    out << "access\t" << file.access << "\n";
    std::string mode = ModeText(file.mode);
    // ModeText puts a space before the value, but the file needs a tab: "slow 20" becomes
    // "slow\t20", which reads back as two words.
    if (size_t space = mode.find(' '); space != std::string::npos) mode[space] = '\t';
    out << "mode\t" << mode << "\n";
    for (const ForecastPlace& p : file.places) {
        out << "place\t" << p.code << "\t" << p.name << "\t" << DegreesText(p.latitude) << "\t"
            << DegreesText(p.longitude) << "\t" << p.temp << "\t" << p.icon;
        for (const ForecastDay& d : p.days) out << "\t" << d.icon << "/" << d.high << "/" << d.low;
        out << "\n";
    }
    // The result of mkdir is ignored because the directory usually exists; if it cannot be made,
    // opening the new file fails below.
    std::string dir = path.substr(0, path.rfind('/'));
    ::mkdir(dir.c_str(), 0755);
    std::string tmp = path + ".new";
    {
        std::ofstream write(tmp, std::ios::trunc);
        write << out.str();
        // Closed before the test, so that an error in flushing the last buffered bytes is caught
        // before the rename.
        write.close();
        if (!write) {
            *error = "cannot write " + tmp;
            return false;
        }
    }
    if (std::rename(tmp.c_str(), path.c_str()) != 0) {
        *error = "cannot replace " + path;
        return false;
    }
    return true;
}

// ParseMode reads this back once it is split at the space.
std::string ModeText(const ForecastMode& mode) {
    switch (mode.kind) {
        case ForecastMode::Kind::Slow:
            return "slow " + std::to_string(mode.value);
        case ForecastMode::Kind::Error:
            return "error " + std::to_string(mode.value);
        case ForecastMode::Kind::Cut:
            return "cut";
        case ForecastMode::Kind::BadHeader:
            return "badheader";
        case ForecastMode::Kind::Normal:
            break;
    }
    return "normal";
}

// *mode changes only on success and *error only on failure, so a refused mode leaves the current
// one in place.
bool ParseMode(const std::vector<std::string>& words, ForecastMode* mode, std::string* error) {
    if (words.empty()) {
        *error = "expected normal, slow SECONDS, error STATUS, cut or badheader";
        return false;
    }
    const std::string& kind = words[0];
    if (kind == "normal" || kind == "cut" || kind == "badheader") {
        if (words.size() != 1) {
            *error = "\"" + kind + "\" takes no argument";
            return false;
        }
        *mode = {kind == "normal" ? ForecastMode::Kind::Normal
                 : kind == "cut"  ? ForecastMode::Kind::Cut
                                  : ForecastMode::Kind::BadHeader,
                 0};
        return true;
    }
    if (kind == "slow" || kind == "error") {
        bool slow = kind == "slow";
        int value = 0;
        if (words.size() != 2 ||
            !(slow ? ReadInt(words[1], 1, kMaxSlowSeconds, &value) : ReadInt(words[1], 100, 599, &value))) {
            *error = slow ? "slow takes SECONDS, 1 to " + std::to_string(kMaxSlowSeconds)
                          : "error takes an HTTP STATUS, 100 to 599";
            return false;
        }
        *mode = {slow ? ForecastMode::Kind::Slow : ForecastMode::Kind::Error, value};
        return true;
    }
    *error = "unknown mode \"" + kind + "\" (normal, slow SECONDS, error STATUS, cut or badheader)";
    return false;
}

ForecastFileLock::ForecastFileLock() {
    std::string dir = hs::RootPath("standins");
    ::mkdir(dir.c_str(), 0755);
    // The lock has its own file because WriteForecastFile replaces forecast.txt, and a lock on the
    // replaced file would not hold back those who open the new one. flock waits for the holder,
    // even one in the same process, so a thread must not nest two of these.
    fd_ = ::open((dir + "/forecast.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
}

ForecastFileLock::~ForecastFileLock() {
    // Closing the descriptor releases the lock; the lock file itself stays for the next user.
    if (fd_ >= 0) ::close(fd_);
}

}  // namespace standin
