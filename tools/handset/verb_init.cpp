// handset init [--size WxH]: a new handset from the default image.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handset/clock.h"
#include "handset/host/calendar_store.h"
#include "handset/host/mail_store.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {

// The default image's appointments (device/phone/appointments.tsv), dated from today's local date.
bool AddDefaultAppointments(std::string* error) {
    std::ifstream file(hs::DeviceImageDir() + "/phone/appointments.tsv");
    if (!file) return true;  // an image without appointments
    SYSTEMTIME today;
    GetLocalTime(&today);
    today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
    FILETIME midnight;
    SystemTimeToFileTime(&today, &midnight);
    const int64_t base = int64_t((uint64_t(midnight.dwHighDateTime) << 32) | midnight.dwLowDateTime);
    constexpr int64_t kMinute = 60LL * 10000000;
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string day, start, minutes, weekly, subject, location;
        std::getline(in, day, '\t');
        std::getline(in, start, '\t');
        std::getline(in, minutes, '\t');
        std::getline(in, weekly, '\t');
        std::getline(in, subject, '\t');
        std::getline(in, location);
        int h = 0, m = 0;
        if (std::sscanf(start.c_str(), "%d:%d", &h, &m) != 2 || subject.empty()) {
            *error = "device/phone/appointments.tsv:" + std::to_string(number) + ": not an appointment";
            return false;
        }
        int64_t localStart = base + (std::stoll(day) * 24 * 60 + h * 60 + m) * kMinute;
        int64_t localEnd = localStart + std::stoll(minutes) * kMinute;
        FILETIME ls = {DWORD(localStart), DWORD(uint64_t(localStart) >> 32)};
        FILETIME le = {DWORD(localEnd), DWORD(uint64_t(localEnd) >> 32)};
        hs::phone::Appointment a;
        LocalFileTimeToFileTime(&ls, &a.start);
        LocalFileTimeToFileTime(&le, &a.end);
        a.subject = hs::FromUtf8(subject);
        a.location = hs::FromUtf8(location);
        a.weekly = std::stoi(weekly);
        if (!hs::phone::AddAppointment(a, nullptr, error)) return false;
    }
    return true;
}

// The mail accounts: "Work" with the image's mail (device/mail/index.txt) as MIME sources, "Home"
// with it as plain and as HTML bodies, one message an hour up to now; "ActiveSync" without a
// partner, so no mail account.
bool AddDefaultMail(std::string* error) {
    if (!hs::mail::AddStore(L"Work", L"IMAP4", nullptr, error) ||
        !hs::mail::AddStore(L"Home", L"POP3", nullptr, error) ||
        !hs::mail::AddStore(L"ActiveSync", L"ActiveSync", nullptr, error))
        return false;
    const std::string folder = hs::DeviceImageDir() + "/mail";
    std::ifstream index(folder + "/index.txt");
    std::vector<std::string> names;
    for (std::string line; std::getline(index, line);) {
        if (!line.empty() && line[0] != '#') names.push_back(line);
    }
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const int64_t last = int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    constexpr int64_t kHour = 3600LL * 10000000;
    for (size_t i = 0; i < names.size(); ++i) {
        const std::string path = folder + "/" + names[i] + ".eml";
        const int64_t at = last - int64_t(names.size() - 1 - i) * kHour;
        if (!DeliverEml(L"Work", path, "mime", at, error) || !DeliverEml(L"Home", path, "plain", at, error) ||
            !DeliverEml(L"Home", path, "html", at, error))
            return false;
    }
    return true;
}

}  // namespace

int RunInit(const Args& args) {
    hs::HandsetSize size;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string text;
        if (args[i] == "--size" && i + 1 < args.size()) {
            text = args[++i];
        } else if (args[i].rfind("--size=", 0) == 0) {
            text = args[i].substr(7);
        } else {
            return UsageError("init", "unexpected argument \"" + args[i] + "\"");
        }
        if (!hs::ParseHandsetSize(text, &size))
            return UsageError("init", "unsupported screen size \"" + text + "\"");
    }
    // Nothing may ask for the root before this: the first RootDir() would make a default handset.
    const std::string root = std::getenv("HANDSET_ROOT");
    std::string error;
    if (!hs::CreateHandset(root, size, &error)) return Failure("init", error);
    if (!AddDefaultAppointments(&error)) return Failure("init", error);
    // The phone's own message stores, empty.
    if (!hs::mail::AddStore(L"SMS", L"SMS", nullptr, &error) ||
        !hs::mail::AddStore(L"MMS", L"MMS", nullptr, &error))
        return Failure("init", error);
    if (!AddDefaultMail(&error)) return Failure("init", error);
    // The defaults are in the WAL until now: a lost or damaged WAL must not take them.
    if (!hs::registry::CheckpointRegistry(&error)) return Failure("init", error);
    std::printf("made a handset at %s (%dx%d)\n", root.c_str(), size.width, size.height);
    return 0;
}

}  // namespace handset_tool
