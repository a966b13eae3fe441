// The default image's text and multimedia messages.
#include <fstream>
#include <sstream>

#include "handset/clock.h"
#include "handset/host/mail_store.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "verbs.h"

namespace handset_tool {

namespace {

// FILETIME ticks are 100 ns long, so one minute is 60 * 10,000,000 = 600,000,000 of them.
constexpr int64_t kMinute = 60LL * 10000000;

}  // namespace

// Rows are delivered as they are read, so a false return can follow rows already handed to
// DeliverShortMessage.
bool AddDefaultMessages(std::string* error) {
    std::ifstream file(hs::DeviceImageDir() + "/phone/messages.tsv");
    if (!file) return true;  // an image without messages
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    // Taken once for the whole file, so the gaps between messages are exactly those the rows give.
    const int64_t base = int64_t((uint64_t(now.dwHighDateTime) << 32) | now.dwLowDateTime);
    std::string line;
    int number = 0;
    while (std::getline(file, line)) {
        ++number;
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::string store, ago, read, slot;
        ShortMessage m;
        std::getline(in, store, '\t');
        std::getline(in, m.from, '\t');
        std::getline(in, m.name, '\t');
        std::getline(in, ago, '\t');
        std::getline(in, read, '\t');
        std::getline(in, slot, '\t');
        // The last field runs to the end of the line, not to a tab, so a text may itself hold
        // tabs. A row cut short leaves its later fields empty, and ParseInteger refuses an empty
        // number.
        std::getline(in, m.text);
        int minutes = 0, readFlag = 0;
        if ((store != "SMS" && store != "MMS") || m.from.empty() ||
            !ParseInteger(ago, 0, 1 << 20, &minutes) || !ParseInteger(read, 0, 1, &readFlag) ||
            !ParseInteger(slot, 0, 255, &m.simSlot)) {
            *error = "device/phone/messages.tsv:" + std::to_string(number) + ": not a message";
            return false;
        }
        m.mms = store == "MMS";
        m.read = readFlag != 0;
        // An age of 90 minutes gives base - 54,000,000,000 ticks.
        m.ticks = base - minutes * kMinute;
        if (!DeliverShortMessage(hs::FromUtf8(store).c_str(), m, nullptr, error)) return false;
    }
    return true;
}

}  // namespace handset_tool
