// handset gps [fix|nofix|replay|service ...] | gps request ... | gps answers | bubbles | bubble
// press ID COMMAND: the phone's GPS (its state through the GPSAPI as programs read it, the orders
// the handset's receiver follows, the intermediate driver's service), the network's privacy
// requests to "GPS0:", the privacy driver's answers, and the bubbles that ask the user.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "handset/gps_privacy.h"
#include "handset/gpsapi.h"
#include "handset/host/bubbles.h"
#include "handset/host/devices.h"
#include "handset/host/gps.h"
#include "handset/host/kernel.h"
#include "handset/host/text.h"
#include "nmea.h"
#include "verbs.h"
#include "windows.h"

namespace handset_tool {

namespace {

// Turns command words into calls on the GPS drivers, the receiver and the shown bubbles, and
// returns an exit code. Fix, nofix and replay each build an order and share one path: check that
// the receiver can take it, store it, then signal an event. Privacy requests are laid out by byte
// offsets in a fixed-size record, and the driver's reply is an ID that is printed. With no words
// the state is shown from both sides, as GPSAPI reports it and as the receiver's own status has
// it.
constexpr uint32_t kCodingGsm = 27;
constexpr uint32_t kCodingUcs2 = 29;
constexpr uint32_t kCodingCodePage = 0;

// GSM 03.38 septets of the characters the default alphabet shares with ASCII; "~" is escaped.
std::vector<uint8_t> GsmSeptets(const std::wstring& text) {
    // Each character gives one septet, except "~", which takes two; what has no mapping here
    // becomes "?", so text is never shortened.
    std::vector<uint8_t> septets;
    for (wchar_t c : text) {
        if (c == L'@') {
            // @, $ and _ have other positions in the GSM alphabet than in ASCII, 0x24 being a
            // currency sign there, so they are mapped before the ranges that pass codes through
            // unchanged.
            septets.push_back(0x00);
        } else if (c == L'$') {
            septets.push_back(0x02);
        } else if (c == L'_') {
            septets.push_back(0x11);
        } else if (c == L'~') {
            septets.push_back(0x1B);
            septets.push_back(0x3D);
        } else if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                   (c >= L' ' && c <= L'?' && c != L'$')) {
            septets.push_back(uint8_t(c));
        } else {
            septets.push_back(uint8_t('?'));
        }
    }
    return septets;
}

std::vector<uint8_t> PackSeptets(const std::vector<uint8_t>& septets) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t s : septets) {
        // Septets fill bytes from the lowest bit up. "AB" is 0x41, 0x42: after the second, bits is
        // 0x2141 with 14 bits counted, 0x41 goes out, and the remaining 6 bits go out last as
        // 0x21.
        bits |= uint32_t(s & 0x7F) << count;
        count += 7;
        // At most 7 bits wait when a septet comes in, so bits holds 14 at the most and cannot
        // overflow.
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) bytes.push_back(uint8_t(bits));
    return bytes;
}

std::vector<uint8_t> Encode(const std::string& utf8, uint32_t coding) {
    const std::wstring text = hs::FromUtf8(utf8);
    // GSM and UCS2 have their own encoders; every other coding number, a freely typed one
    // included, falls through to the code page conversion at the end.
    if (coding == kCodingGsm) return PackSeptets(GsmSeptets(text));
    if (coding == kCodingUcs2) {
        // Big-endian with a byte order mark, so "A" becomes FE FF 00 41. The mark counts against
        // the field: 63 bytes hold 30 units.
        std::vector<uint8_t> bytes = {0xFE, 0xFF};
        for (char16_t unit : hs::ToUtf16(text)) {
            bytes.push_back(uint8_t(unit >> 8));
            bytes.push_back(uint8_t(unit));
        }
        return bytes;
    }
    // The first call only measures. The length passed is the text's own, so no terminator is
    // counted, and 0, for empty text or a failure, gives an empty vector.
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), reinterpret_cast<char*>(bytes.data()),
                            size, nullptr, nullptr);
    return bytes;
}

std::vector<uint8_t> SemiOctets(const std::string& digits) {
    std::vector<uint8_t> bytes;
    // The first digit of a pair takes the low half, and an odd count is filled with F: "12345"
    // gives 21 43 F5. The caller must pass digits only, since '0' is subtracted without a check.
    for (size_t i = 0; i < digits.size(); i += 2) {
        const uint8_t low = uint8_t(digits[i] - '0');
        const uint8_t high = i + 1 < digits.size() ? uint8_t(digits[i + 1] - '0') : 0x0F;
        bytes.push_back(uint8_t(low | (high << 4)));
    }
    return bytes;
}

int Send(const GPS_READ_NOTIFY_VERIFY& request) {
    HANDLE gps = CreateFileW(L"GPS0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (gps == INVALID_HANDLE_VALUE)
        return Failure("gps", "GPS0: does not open (handset boot starts the device host)");
    DWORD id = 0;
    const BOOL sent = DeviceIoControl(gps, hs::devices::kGpsPrivacyRequestControl,
                                      const_cast<GPS_READ_NOTIFY_VERIFY*>(&request), sizeof request, &id,
                                      sizeof id, nullptr, nullptr);
    CloseHandle(gps);
    if (!sent) return Failure("gps", "GPS0: refused the request");
    std::printf("%u\n", unsigned(id));
    return 0;
}

int Request(const Args& args) {
    if (args.size() == 3 && args[1] == "--raw") {
        std::ifstream in(args[2], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The iterators read from the stream's buffer and leave its state alone, so a bad state
        // here means the file did not open; an empty file is caught by the size check.
        if (!in.good() && !in.eof()) return Failure("gps", args[2] + " cannot be read");
        // A raw record goes out as read, so only its size is checked; its fields may hold values
        // that the options below refuse.
        if (bytes.size() != sizeof(GPS_READ_NOTIFY_VERIFY))
            return UsageError(
                "gps", "a raw request is 692 bytes, " + args[2] + " has " + std::to_string(bytes.size()));
        GPS_READ_NOTIFY_VERIFY request;
        std::memcpy(&request, bytes.data(), sizeof request);
        return Send(request);
    }
    int type = 0;
    if (args.size() < 3 || (args[1] != "supl" && args[1] != "umts") || !ParseInteger(args[2], 0, 255, &type))
        return UsageError("gps", "expected request supl|umts TYPE [options] or request --raw FILE");
    const bool supl = args[1] == "supl";
    std::string requestor, client, ext;
    bool hasRequestor = false, hasClient = false;
    uint32_t coding = kCodingCodePage;
    for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return UsageError("gps", args[i] + " needs a value");
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        int number = 0;
        if (option == "--requestor") {
            requestor = value;
            hasRequestor = true;
        } else if (option == "--client") {
            client = value;
            hasClient = true;
        } else if (option == "--coding") {
            if (value == "gsm") {
                coding = kCodingGsm;
            } else if (value == "ucs2") {
                coding = kCodingUcs2;
            } else if (value == "cp") {
                coding = kCodingCodePage;
            } else if (ParseInteger(value, 0, 0x7FFFFFFF, &number)) {
                coding = uint32_t(number);
            } else {
                return UsageError("gps", "--coding is gsm, ucs2, cp or a number");
            }
        } else if (option == "--ext" && !supl) {
            if (value.empty() || value.size() > 40 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return UsageError("gps", "--ext is 1 to 40 digits");
            ext = value;
        } else {
            return UsageError("gps", "unknown option " + option);
        }
    }
    // Zeroed, so a name or address that was not given keeps length 0.
    GPS_READ_NOTIFY_VERIFY request{};
    request.Event = supl ? GPS_NOTIFY_VERIFY_EVENT_SUPL_REQ : GPS_NOTIFY_VERIFY_EVENT_UMTS_CP_REQ;
    auto* record = reinterpret_cast<uint8_t*>(&request);
    const uint32_t notificationType = uint32_t(type);
    // The type sits at offset 4 for both events, while the offsets of the coding and the names
    // depend on the event.
    std::memcpy(record + 4, &notificationType, 4);
    std::memcpy(record + (supl ? kSuplDataCodingSchema : kUmtsDataCodingSchema), &coding, 4);
    // One row per name: where its bytes and its length byte go and how many bytes fit. The rows
    // refer to the strings above, which outlive them.
    struct Name {
        bool given;
        const std::string& text;
        size_t offset, lengthOffset, field;
    } names[] = {
        {hasRequestor, requestor, supl ? kSuplRequestorId : kUmtsRequestorId,
         supl ? kSuplRequestorIdLength : kUmtsRequestorIdLength, 63},
        {hasClient, client, supl ? kSuplClientName : kUmtsClientName,
         supl ? kSuplClientNameLength : kUmtsClientNameLength, size_t(supl ? 63 : 256)},
    };
    for (const Name& name : names) {
        if (!name.given) continue;
        const std::vector<uint8_t> bytes = Encode(name.text, coding);
        // The encoded size counts, not the characters: in a field of 63 bytes, 72 GSM characters
        // pack into 63 and fit, 73 need 64 and do not. Without this test the copy would run past
        // the field.
        if (bytes.size() > name.field)
            return UsageError("gps", "a name of " + std::to_string(bytes.size()) +
                                         " bytes does not fit its " + std::to_string(name.field) +
                                         " (--raw sends any bytes)");
        std::memcpy(record + name.offset, bytes.data(), bytes.size());
        record[name.lengthOffset] = uint8_t(bytes.size());
    }
    if (!ext.empty()) {
        const std::vector<uint8_t> bytes = SemiOctets(ext);
        std::memcpy(record + kUmtsExtClientAddress, bytes.data(), bytes.size());
        record[kUmtsExtClientAddressLength] = uint8_t(bytes.size());
    }
    return Send(request);
}

int Answers() {
    std::ifstream in(hs::devices::GpsAnswerLogPath());
    for (std::string line; std::getline(in, line);) {
        // Other kinds of line in the log are skipped, and the seven characters of the tag are cut
        // off. A missing log prints nothing and still succeeds.
        if (line.rfind("answer\t", 0) == 0) std::printf("%s\n", line.c_str() + 7);
    }
    return 0;
}

bool FeedRuns() {
    for (const hs::kernel::ProcessEntry& p : hs::kernel::ListProcesses())
        if (hs::EqualsNoCase(p.program, hs::gps::kFeedProgram)) return true;
    return false;
}

// Why the receiver cannot take an order, or "" when it can.
std::string FeedProblem() {
    const std::optional<hs::gps::FeedStatus> status = hs::gps::ReadFeedStatus();
    using Daemon = hs::gps::FeedStatus::Daemon;
    // Tested before the process list, so a missing gpsd is reported with its detail even if the
    // receiver has stopped.
    if (status && status->daemon == Daemon::Missing) return "no GPS: " + status->detail;
    if (!status || !FeedRuns()) return "the GPS receiver does not run (handset boot starts it)";
    // Looked at only once the receiver is known to run; for one that is gone the message above
    // applies instead.
    if (status->daemon == Daemon::Ended) return "no GPS: " + status->detail;
    if (status->daemon != Daemon::Running) return "the GPS receiver has not started gpsd";
    return "";
}

int Order(const hs::gps::FeedOrder& order) {
    // An order that the receiver could not act on is refused before it is stored.
    if (const std::string problem = FeedProblem(); !problem.empty()) return Failure("gps", problem);
    std::string error;
    // Stored before the event is set: a receiver woken first could still read the old order.
    if (!hs::gps::WriteFeedOrder(order, &error)) return Failure("gps", error);
    // CreateEventW opens the named event if it exists and makes it otherwise. It is asked for as
    // auto-reset, so one signal releases one waiter and then clears itself.
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, hs::gps::kFeedChangedEvent);
    if (!changed) return Failure("gps", "cannot reach the GPS receiver");
    SetEvent(changed);
    CloseHandle(changed);
    return 0;
}

int Fix(const Args& args) {
    hs::gps::FeedOrder order{.mode = hs::gps::FeedOrder::Mode::Fix};
    double altitude = 0;
    if ((args.size() != 3 && args.size() != 4) || !ParseNumber(args[1], -90, 90, &order.latitude) ||
        !ParseNumber(args[2], -180, 180, &order.longitude) ||
        (args.size() == 4 &&
         !ParseNumber(args[3], hs::gps::kLowestAltitude, hs::gps::kHighestAltitude, &altitude)))
        return UsageError("gps", "expected fix LAT LON [ALT] (degrees -90..90, -180..180; metres)");
    // Without ALT the order keeps FeedOrder's own default.
    if (args.size() == 4) order.altitude = altitude;
    return Order(order);
}

int NoFix(const Args& args) {
    hs::gps::FeedOrder order{.mode = hs::gps::FeedOrder::Mode::NoFix};
    if (args.size() > 2) return UsageError("gps", "expected nofix [ELEV,...]");
    if (args.size() == 2) {
        std::istringstream in(args[1]);
        for (std::string item; std::getline(in, item, ',');) {
            int elevation = 0;
            if (!ParseInteger(item, 0, 90, &elevation))
                return UsageError("gps",
                                  "an elevation is a whole number of degrees 0..90, not \"" + item + "\"");
            order.elevations.push_back(elevation);
        }
        // std::getline gives no item after a trailing comma, so "10," would pass as "10" without
        // the test of the last character. Empty text yields no elevations, and that is tested
        // first because back() needs a character.
        if (order.elevations.empty() || args[1].back() == ',')
            return UsageError("gps", "expected nofix [ELEV,...]");
    }
    return Order(order);
}

int Replay(const Args& args) {
    const bool loop = args.size() == 3 && args[2] == "--loop";
    if (args.size() != 2 && !loop) return UsageError("gps", "expected replay FILE [--loop]");
    std::ifstream in(args[1], std::ios::binary);
    if (!in) return Failure("gps", args[1] + " cannot be read");
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const hs::gps::Log log = hs::gps::ReadLog(text);
    if (log.sentences == 0) return Failure("gps", args[1] + " holds no NMEA sentences");
    // Order asks this again; asking here as well keeps a stopped receiver from leaving a new copy
    // and printed counts behind.
    if (const std::string problem = FeedProblem(); !problem.empty()) return Failure("gps", problem);
    std::string error;
    if (!hs::gps::WriteReplayCopy(text, &error)) return Failure("gps", error);
    std::error_code ignored;
    const std::filesystem::path name = std::filesystem::absolute(args[1], ignored);
    // A warning only, on stderr, so that stdout holds just the counts and the replay goes on.
    if (log.badChecksums)
        std::fprintf(stderr, "handset: gps: %zu of the sentences have a wrong checksum (gpsd drops them)\n",
                     log.badChecksums);
    std::printf("%zu epochs, %zu sentences\n", log.epochs.size(), log.sentences);
    return Order({.mode = hs::gps::FeedOrder::Mode::Replay, .replayName = name.string(), .loop = loop});
}

int Service(const Args& args) {
    if (args.size() != 2 || (args[1] != "on" && args[1] != "off"))
        return UsageError("gps", "expected service on|off");
    HANDLE gps = CreateFileW(L"GPD0:", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (gps == INVALID_HANDLE_VALUE)
        return Failure("gps", "GPD0: does not open (handset boot starts the device host)");
    DWORD on = args[1] == "on" ? 1 : 0;
    const BOOL set =
        DeviceIoControl(gps, hs::gps::kServiceControl, &on, sizeof on, nullptr, 0, nullptr, nullptr);
    CloseHandle(gps);
    return set ? 0 : Failure("gps", "GPD0: refused the service state");
}

std::string Degrees(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.7f", value);
    return text;
}

// The GPS as a program reads it: the driver's state, the position of the last 5 s, the receiver.
int PrintState() {
    // GPSAPI goes by the version and size of the structures it fills, so both are set before the
    // call, here and for the position.
    GPS_DEVICE device{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_DEVICE)};
    const DWORD stateError = GPSGetDeviceState(&device);
    const std::optional<hs::gps::FeedStatus> feed = hs::gps::ReadFeedStatus();
    std::string daemon = "unknown";
    // "no receiver" gives way to a status of Missing, whose detail says more. States not handled
    // below leave "unknown".
    if (!FeedRuns() && !(feed && feed->daemon == hs::gps::FeedStatus::Daemon::Missing)) {
        daemon = "no receiver";
    } else if (feed) {
        using Daemon = hs::gps::FeedStatus::Daemon;
        if (feed->daemon == Daemon::Running) daemon = "127.0.0.1:" + std::to_string(feed->port);
        if (feed->daemon == Daemon::Missing || feed->daemon == Daemon::Ended)
            daemon = "none: " + feed->detail;
    }
    if (stateError != ERROR_SUCCESS) {
        std::printf("state\tno driver (error %u)\tgpsd %s\n", unsigned(stateError), daemon.c_str());
    } else {
        std::printf("state\tservice %s\tdevice %s\tgpsd %s\t%s\n",
                    device.dwServiceState == SERVICE_STATE_ON ? "on" : "off",
                    device.dwDeviceState == SERVICE_STATE_ON ? "on" : "off", daemon.c_str(),
                    hs::ToUtf8(hs::FromUtf16(device.szGPSMultiplexPrefix)).c_str());
    }
    GPS_POSITION p{.dwVersion = GPS_VERSION_1, .dwSize = sizeof(GPS_POSITION)};
    // The device is opened only if the driver answered and its service is on. A null handle makes
    // read false, and the position and satellites then print as none.
    HANDLE gps = stateError == ERROR_SUCCESS && device.dwServiceState == SERVICE_STATE_ON
                     ? GPSOpenDevice(nullptr, nullptr, nullptr, 0)
                     : nullptr;
    const bool read = gps && GPSGetPosition(gps, &p, 5000, 0) == ERROR_SUCCESS;
    if (gps) GPSCloseDevice(gps);
    constexpr DWORD kPlace = GPS_VALID_LATITUDE | GPS_VALID_LONGITUDE;
    // dwValidFields tells which members hold data. Both bits have to be set, so a latitude without
    // a longitude counts as no fix.
    if (read && (p.dwValidFields & kPlace) == kPlace) {
        std::string line = std::string("fix\t") + (p.FixType == GPS_FIX_3D ? "3d" : "2d") + "\t" +
                           Degrees(p.dblLatitude) + "\t" + Degrees(p.dblLongitude);
        // Altitude and time are added only when valid, so the line has four to six fields; the
        // ending " m" or "Z" tells which one it is.
        if (p.dwValidFields & GPS_VALID_ALTITUDE_WRT_SEA_LEVEL) {
            char altitude[32];
            std::snprintf(altitude, sizeof altitude, "\t%.1f m", double(p.flAltitudeWRTSeaLevel));
            line += altitude;
        }
        if (p.dwValidFields & GPS_VALID_UTC_TIME) {
            char time[40];
            std::snprintf(time, sizeof time, "\t%04u-%02u-%02uT%02u:%02u:%02uZ", p.stUTCTime.wYear,
                          p.stUTCTime.wMonth, p.stUTCTime.wDay, p.stUTCTime.wHour, p.stUTCTime.wMinute,
                          p.stUTCTime.wSecond);
            line += time;
        }
        std::printf("%s\n", line.c_str());
    } else {
        std::printf("fix\tnone\n");
    }
    if (read && (p.dwValidFields & GPS_VALID_SATELLITES_IN_VIEW)) {
        std::string sky;
        // The second bound keeps the index inside the arrays, whatever count was reported. Each
        // entry is number, elevation, azimuth and signal, as in 5:40:120:33.
        for (DWORD i = 0; i < p.dwSatellitesInView && i < GPS_MAX_SATELLITES; ++i)
            sky += " " + std::to_string(p.rgdwSatellitesInViewPRNs[i]) + ":" +
                   std::to_string(p.rgdwSatellitesInViewElevation[i]) + ":" +
                   std::to_string(p.rgdwSatellitesInViewAzimuth[i]) + ":" +
                   std::to_string(p.rgdwSatellitesInViewSignalToNoiseRatio[i]);
        std::printf("satellites\t%u in view\t%u used\t%s\n", unsigned(p.dwSatellitesInView),
                    unsigned(p.dwSatelliteCount), sky.empty() ? "-" : sky.c_str() + 1);
    } else {
        std::printf("satellites\tnone\n");
    }
    if (feed) {
        std::printf("feed\t%s%s\t%llu epochs\n", feed->order.c_str(), feed->replayDone ? " (done)" : "",
                    static_cast<unsigned long long>(feed->epochs));
    } else {
        std::printf("feed\tnone\n");
    }
    return 0;
}

}  // namespace

int RunGps(const Args& args) {
    if (args.empty()) return PrintState();
    // code has no value until the call returns true, so it is read only then. This comes before
    // the other words because "selftest" and "calls" would otherwise end in the usage error.
    if (int code; RunGpsSelfTest(args, &code)) return code;
    const std::string& verb = args[0];
    if (verb == "fix") return Fix(args);
    if (verb == "nofix") return NoFix(args);
    if (verb == "replay") return Replay(args);
    if (verb == "service") return Service(args);
    if (verb == "request") return Request(args);
    if (args.size() == 1 && verb == "answers") return Answers();
    return UsageError("gps", "expected fix, nofix, replay, service, selftest, calls, request or answers");
}

int RunBubbles(const Args& args) {
    if (!args.empty()) return UsageError("bubbles", "expected no arguments");
    for (const hs::shell::ShownBubble& bubble : hs::shell::ShownBubbles()) {
        std::string buttons;
        // Label and command pairs with a space between, such as "Yes=1 No=2". The ID and these
        // commands are what `bubble press` takes.
        for (const auto& [label, command] : bubble.buttons)
            buttons += (buttons.empty() ? "" : " ") + hs::ToUtf8(label) + "=" + std::to_string(command);
        std::printf("%u\t%s\t%s\t%s\t%s\n", unsigned(bubble.id), hs::ToUtf8(bubble.clsid).c_str(),
                    hs::ToUtf8(bubble.title).c_str(), hs::ToUtf8(bubble.body).c_str(), buttons.c_str());
    }
    return 0;
}

int RunBubble(const Args& args) {
    int id = 0, command = 0;
    if (args.size() != 3 || args[0] != "press" || !ParseInteger(args[1], 0, 0x7FFFFFFF, &id) ||
        !ParseInteger(args[2], 0, 0xFFFF, &command))
        return UsageError("bubble", "expected press ID COMMAND");
    switch (hs::shell::PressBubble(DWORD(id), DWORD(command))) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_NOT_FOUND:
            return Failure("bubble", "no bubble " + args[1] + " is shown");
        default:
            return Failure("bubble", "bubble " + args[1] + " has no button of command " + args[2]);
    }
}

}  // namespace handset_tool
