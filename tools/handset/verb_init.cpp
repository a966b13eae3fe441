// handset init [--size WxH] [--mms-client]: a new handset from the default image (with the MMS
// client installed).
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "handset/clock.h"
#include "handset/host/calendar_store.h"
#include "handset/host/connmgr_store.h"
#include "handset/host/mail_store.h"
#include "handset/host/mms_client.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "verbs.h"

namespace handset_tool {

namespace {

// Each tab-separated line of device/phone/<name> that is neither empty nor a comment, split into
// its fields; `add` false with *error stops the reading (the line's place goes before the error).
// A missing table adds nothing.
template <class Add>
bool ForEachTableLine(const char* name, Add add, std::string* error) {
    std::ifstream file(hs::DeviceImageDir() + "/phone/" + name);
    std::string line;
    int number = 0;
    while (file && std::getline(file, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream in(line);
        for (std::string field; std::getline(in, field, '\t');) fields.push_back(field);
        if (!add(fields)) {
            *error = std::string("device/phone/") + name + ":" + std::to_string(number) + ": " + *error;
            return false;
        }
    }
    return true;
}

// The default image's appointments (device/phone/appointments.tsv), dated from today's local date.
bool AddDefaultAppointments(std::string* error) {
    SYSTEMTIME today;
    GetLocalTime(&today);
    today.wHour = today.wMinute = today.wSecond = today.wMilliseconds = 0;
    FILETIME midnight;
    SystemTimeToFileTime(&today, &midnight);
    const int64_t base = int64_t((uint64_t(midnight.dwHighDateTime) << 32) | midnight.dwLowDateTime);
    constexpr int64_t kMinute = 60LL * 10000000;
    return ForEachTableLine(
        "appointments.tsv",
        [&](const std::vector<std::string>& f) {
            int h = 0, m = 0;
            if (f.size() < 5 || std::sscanf(f[1].c_str(), "%d:%d", &h, &m) != 2 || f[4].empty()) {
                *error = "not an appointment";
                return false;
            }
            int64_t localStart = base + (std::stoll(f[0]) * 24 * 60 + h * 60 + m) * kMinute;
            int64_t localEnd = localStart + std::stoll(f[2]) * kMinute;
            FILETIME ls = {DWORD(localStart), DWORD(uint64_t(localStart) >> 32)};
            FILETIME le = {DWORD(localEnd), DWORD(uint64_t(localEnd) >> 32)};
            hs::phone::Appointment a;
            LocalFileTimeToFileTime(&ls, &a.start);
            LocalFileTimeToFileTime(&le, &a.end);
            a.subject = hs::FromUtf8(f[4]);
            a.location = f.size() > 5 ? hs::FromUtf8(f[5]) : std::wstring();
            a.weekly = std::stoi(f[3]);
            return hs::phone::AddAppointment(a, nullptr, error);
        },
        error);
}

// The default image's destination networks and connections (device/phone/connmgr.tsv).
bool AddDefaultConnections(std::string* error) {
    return ForEachTableLine(
        "connmgr.tsv",
        [&](const std::vector<std::string>& f) {
            GUID id;
            if (f.size() != 3 || !hs::phone::ParseGuidText(f[1], &id) || (f[0] != "dest" && f[0] != "conn")) {
                *error = "not a destination or connection";
                return false;
            }
            return f[0] == "dest" ? hs::phone::AddConnMgrDestination(id, hs::FromUtf8(f[2]), error)
                                  : hs::phone::AddConnMgrConnection(id, hs::FromUtf8(f[2]), error);
        },
        error);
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
    if (!AddDefaultConnections(&error)) return Failure("init", error);
    // The phone's own message stores with the image's messages.
    if (!hs::mail::AddStore(L"SMS", L"SMS", nullptr, &error) ||
        !hs::mail::AddStore(L"MMS", L"MMS", nullptr, &error) || !AddDefaultMessages(&error))
        return Failure("init", error);
    if (mmsClient && !hs::mail::InstallMmsClient(&error)) return Failure("init", error);
    if (!AddDefaultMail(&error)) return Failure("init", error);
    // The defaults are in the WAL until now: a lost or damaged WAL must not take them.
    if (!hs::registry::CheckpointRegistry(&error)) return Failure("init", error);
    std::printf("made a handset at %s (%dx%d)\n", root.c_str(), size.width, size.height);
    return 0;
}

}  // namespace handset_tool
