/*
 * Keeps the feed's order, its replay log and its status as files in the gps directory of the root,
 * with nothing cached in memory. An order goes from FeedOrder through FeedOrderText to a single
 * line of text, and ParseFeedOrder brings it back under strict checks. The status is a list of
 * key, tab and value lines. All three are written through WriteWhole, which replaces the file in
 * one step, so a reader needs no lock.
 */
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "handset/host/gps.h"
#include "handset/host/root.h"

namespace hs::gps {

namespace {

// The number must fill the whole text: from_chars skips no leading blanks, and `at == end` refuses
// a tail such as "1x". It does accept "nan" and "inf", hence the isfinite test. `*value` may
// already be overwritten when the answer is false, so callers drop it then.
bool ReadNumber(const std::string& text, double min, double max, double* value) {
    const char* end = text.data() + text.size();
    auto [at, error] = std::from_chars(text.data(), end, *value);
    return !text.empty() && error == std::errc() && at == end && std::isfinite(*value) && *value >= min &&
           *value <= max;
}

// Seven decimals with the idle zeros cut: 52.52 prints as "52.5200000" and becomes "52.52". The
// point is always there to stop the loop, so -90 goes from "-90.0000000" to "-90." to "-90" and
// keeps its own zero.
std::string Number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", value);
    std::string s = text;
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
    return s;
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Written beside and renamed over the file, so that a reader sees the old text or the new one.
bool WriteWhole(const std::string& path, const std::string& text) {
    // The result is ignored because the directory usually exists already; if it could not be made,
    // the open below fails instead.
    mkdir(RootPath("gps").c_str(), 0755);
    // The temporary file sits in the same directory so that rename stays within one file system,
    // and the process id keeps two writing processes off each other's file.
    const std::string temporary = path + ".new." + std::to_string(getpid());
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    // A short write counts as a failure, so a truncated text never gets renamed into place.
    const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
    close(fd);
    if (!written || rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

}  // namespace

// Gives the line without its line end, which WriteFeedOrder adds. A missing altitude is left out
// rather than written as 0, so it reads back as missing.
std::string FeedOrderText(const FeedOrder& order) {
    switch (order.mode) {
        case FeedOrder::Mode::Fix:
            return "fix " + Number(order.latitude) + " " + Number(order.longitude) +
                   (order.altitude ? " " + Number(*order.altitude) : "");
        case FeedOrder::Mode::NoFix: {
            // The space stays even when no elevations follow, since ParseFeedOrder refuses a bare
            // "nofix".
            std::string text = "nofix ";
            for (size_t i = 0; i < order.elevations.size(); ++i)
                text += (i ? "," : "") + std::to_string(order.elevations[i]);
            return text;
        }
        case FeedOrder::Mode::Replay:
            // The name goes last because it may hold spaces itself.
            return std::string("replay ") + (order.loop ? "loop " : "once ") + order.replayName;
        case FeedOrder::Mode::None:
            break;
    }
    return "none";
}

// Reads what FeedOrderText writes, with or without line ends after it. Anything malformed or out
// of range gives nullopt, never a partly filled order.
std::optional<FeedOrder> ParseFeedOrder(const std::string& given) {
    std::string text = given;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    FeedOrder order;
    if (text == "none") return order;
    const size_t space = text.find(' ');
    // Without a space the position is npos, and substr then takes the whole text as the verb.
    const std::string verb = text.substr(0, space);
    const std::string rest = space == std::string::npos ? "" : text.substr(space + 1);
    if (verb == "fix") {
        // Words that are absent stay empty, so "fix 0" fails at the longitude, while a fourth word
        // lands in `more` and is refused.
        std::istringstream in(rest);
        std::string lat, lon, alt, more;
        in >> lat >> lon >> alt >> more;
        double altitude = 0;
        if (!more.empty() || !ReadNumber(lat, -90, 90, &order.latitude) ||
            !ReadNumber(lon, -180, 180, &order.longitude) ||
            (!alt.empty() && !ReadNumber(alt, kLowestAltitude, kHighestAltitude, &altitude)))
            return std::nullopt;
        if (!alt.empty()) order.altitude = altitude;
        order.mode = FeedOrder::Mode::Fix;
        return order;
    }
    if (verb == "nofix" && space != std::string::npos) {
        order.mode = FeedOrder::Mode::NoFix;
        std::istringstream in(rest);
        // An empty `rest` yields no items and so a valid order with no satellites; "10,,3" yields
        // an empty item, which is refused.
        for (std::string item; std::getline(in, item, ',');) {
            int elevation = 0;
            auto [at, error] = std::from_chars(item.data(), item.data() + item.size(), elevation);
            if (item.empty() || error != std::errc() || at != item.data() + item.size() || elevation < 0 ||
                elevation > 90)
                return std::nullopt;
            order.elevations.push_back(elevation);
        }
        // getline gives no empty item after a final comma, so "10," would otherwise pass as "10".
        if (!rest.empty() && rest.back() == ',') return std::nullopt;
        return order;
    }
    if (verb == "replay") {
        // Only the first space splits: "loop /tmp/a walk.nmea" gives "loop" and the name "/tmp/a
        // walk.nmea". A missing or empty name is refused.
        const size_t at = rest.find(' ');
        const std::string how = rest.substr(0, at);
        if ((how != "once" && how != "loop") || at == std::string::npos || at + 1 == rest.size())
            return std::nullopt;
        order.mode = FeedOrder::Mode::Replay;
        order.loop = how == "loop";
        order.replayName = rest.substr(at + 1);
        return order;
    }
    return std::nullopt;
}

std::string OrderPath() {
    return RootPath("gps/order");
}

std::string ReplayCopyPath() {
    return RootPath("gps/replay.nmea");
}

// A missing, empty or malformed file reads as a default order, so callers cannot tell these cases
// apart.
FeedOrder ReadFeedOrder() {
    return ParseFeedOrder(ReadWhole(OrderPath())).value_or(FeedOrder{});
}

// `error` must point to a string; it is set only on failure.
bool WriteFeedOrder(const FeedOrder& order, std::string* error) {
    if (WriteWhole(OrderPath(), FeedOrderText(order) + "\n")) return true;
    *error = "cannot write " + OrderPath();
    return false;
}

bool WriteReplayCopy(const std::string& log, std::string* error) {
    if (WriteWhole(ReplayCopyPath(), log)) return true;
    *error = "cannot write " + ReplayCopyPath();
    return false;
}

std::string StatusPath() {
    return RootPath("gps/status");
}

namespace {
// Indexed by FeedStatus::Daemon in both directions, so the words must keep the order of that enum,
// and the loop bound in ReadFeedStatus must match their number.
constexpr const char* kDaemonWords[] = {"unknown", "running", "missing", "ended"};
}  // namespace

// Gives nullopt only if the file cannot be opened. Lines without a tab and unknown keys are passed
// over, and fields not named keep their defaults.
std::optional<FeedStatus> ReadFeedStatus() {
    std::ifstream in(StatusPath());
    if (!in) return std::nullopt;
    FeedStatus status;
    for (std::string line; std::getline(in, line);) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        const std::string key = line.substr(0, tab), value = line.substr(tab + 1);
        if (key == "gpsd") {
            for (int i = 0; i < 4; ++i)
                if (value == kDaemonWords[i]) status.daemon = FeedStatus::Daemon(i);
        } else if (key == "detail") {
            status.detail = value;
        } else if (key == "port") {
            status.port = std::atoi(value.c_str());
        } else if (key == "pty") {
            status.pty = value;
        } else if (key == "epochs") {
            status.epochs = std::strtoull(value.c_str(), nullptr, 10);
        } else if (key == "order") {
            status.order = value;
        } else if (key == "replay") {
            status.replayDone = value == "done";
        }
    }
    return status;
}

// Empty texts and a port of 0 are left out, as the reader's defaults stand in for them. Values
// must hold no line end, because ReadFeedStatus takes each line as an entry of its own.
bool WriteFeedStatus(const FeedStatus& status) {
    std::string text = std::string("gpsd\t") + kDaemonWords[int(status.daemon)] + "\n";
    if (!status.detail.empty()) text += "detail\t" + status.detail + "\n";
    if (status.port) text += "port\t" + std::to_string(status.port) + "\n";
    if (!status.pty.empty()) text += "pty\t" + status.pty + "\n";
    text += "epochs\t" + std::to_string(status.epochs) + "\n";
    text += "order\t" + status.order + "\n";
    if (status.replayDone) text += "replay\tdone\n";
    return WriteWhole(StatusPath(), text);
}

}  // namespace hs::gps
