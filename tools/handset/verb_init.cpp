// handset init [--size WxH] [--mms-client]: a new handset from the default image (with the MMS
// client installed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "handset/clock.h"
#include "handset/host/calendar_store.h"
#include "handset/host/mail_store.h"
#include "handset/host/mms_client.h"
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

}  // namespace

int RunInit(const Args& args) {
    hs::HandsetSize size;
    bool mmsClient = false;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string text;
        if (args[i] == "--mms-client") {
            mmsClient = true;
            continue;
        }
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
    // The phone's own message stores with the image's messages.
    if (!hs::mail::AddStore(L"SMS", L"SMS", nullptr, &error) ||
        !hs::mail::AddStore(L"MMS", L"MMS", nullptr, &error) || !AddDefaultMessages(&error))
        return Failure("init", error);
    if (mmsClient && !hs::mail::InstallMmsClient(&error)) return Failure("init", error);
    // The defaults are in the WAL until now: a lost or damaged WAL must not take them.
    if (!hs::registry::CheckpointRegistry(&error)) return Failure("init", error);
    std::printf("made a handset at %s (%dx%d)\n", root.c_str(), size.width, size.height);
    return 0;
}

}  // namespace handset_tool
