// The clock's record lives twice in the shared region's "clock" section. A writer (one at a
// time, under the lock file run/clock.lock) fills the slot readers are not using and then bumps
// the generation; a reader copies the slot of the generation it saw and retries only when a
// write finished meanwhile. Readers never wait on a writer, and a writer that dies half-way
// leaves the published slot intact. <root>/clock.ini keeps the record for a region made anew.
#include "clock_state.h"

#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>

#include "handset/errors.h"
#include "handset/handles.h"
#include "handset/host/clock.h"
#include "handset/host/filetime.h"
#include "handset/kernel.h"
#include "handset/host/region.h"
#include "handset/host/root.h"
#include "handset/host/text.h"

namespace hs::clock {

namespace {
// The record travels through shared memory as 32-bit words, so its size has to divide evenly.
static_assert(sizeof(ClockRecord) % 4 == 0);
constexpr size_t kWords = sizeof(ClockRecord) / 4;

// The low bit of the generation names the published slot; the other slot is the next writer's.
// LoadInto fills slot 0 and leaves the generation alone, so a new region has to start at an even
// count.
struct ClockShared {
    uint64_t generation;
    uint32_t slots[2][kWords];
};

// ---- The state file ----

std::string EscapeName(const WCHAR (&name)[32]) {
    // A name that fills all 32 elements has no terminator; the search then ends at the array's
    // end.
    std::wstring text(name, std::find(name, name + 32, L'\0'));
    std::string out;
    // Control characters would break the file's one-line entries and a bare % would read as an
    // escape, so both become %XX: "100%" is stored as "100%25" and a newline as "%0A". The bytes
    // are unsigned so that UTF-8 bytes from 0x80 up pass through unchanged.
    for (unsigned char c : ToUtf8(text)) {
        if (c < 0x20 || c == '%' || c == 0x7F) {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

void UnescapeName(const std::string& text, WCHAR (&name)[32]) {
    std::string bytes;
    for (size_t i = 0; i < text.size(); ++i) {
        // A % without two hex digits after it is kept as an ordinary character.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            bytes += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            bytes += text[i];
        }
    }
    std::wstring wide = FromUtf8(bytes);
    std::memset(name, 0, sizeof name);
    // Stops at 31 so that the last element stays null.
    for (size_t i = 0; i < wide.size() && i < 31; ++i) name[i] = wide[i];
}

// Writes the fields in the order ParseRule reads them; the last Sunday of March at 02:00 is
// "0,3,0,5,2,0,0,0".
std::string RuleText(const SYSTEMTIME& r) {
    char text[96];
    std::snprintf(text, sizeof text, "%u,%u,%u,%u,%u,%u,%u,%u", r.wYear, r.wMonth, r.wDayOfWeek, r.wDay,
                  r.wHour, r.wMinute, r.wSecond, r.wMilliseconds);
    return text;
}

bool ParseRule(const std::string& text, SYSTEMTIME* r) {
    unsigned v[8];
    char rest;
    // The final %c catches anything after the eighth number: it would raise the count to 9, and
    // the rule is refused.
    if (std::sscanf(text.c_str(), "%u,%u,%u,%u,%u,%u,%u,%u%c", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5],
                    &v[6], &v[7], &rest) != 8) {
        return false;
    }
    // Checked before narrowing, since 65537 would otherwise pass as 1. *r is written only when all
    // eight fit.
    for (unsigned x : v) {
        if (x > 0xFFFF) return false;
    }
    *r = SYSTEMTIME{WORD(v[0]), WORD(v[1]), WORD(v[2]), WORD(v[3]),
                    WORD(v[4]), WORD(v[5]), WORD(v[6]), WORD(v[7])};
    return true;
}

// Text after the number makes the count 2 and fails the parse. *value may be written even then
// ("60x" stores 60), so it counts only when the result is true.
bool ParseLong(const std::string& text, long long* value) {
    char rest;
    return std::sscanf(text.c_str(), "%lld%c", value, &rest) == 1;
}

// Fields that are missing or malformed keep their defaults; a zone that is not valid as a whole
// becomes UTC.
ClockRecord LoadStateFile() {
    // Also the result when there is no state file, as the loop then reads no line.
    ClockRecord record{0, DefaultTimeZone()};
    std::ifstream in(StatePath());
    std::string line;
    TIME_ZONE_INFORMATION& tz = record.tz;
    while (std::getline(in, line)) {
        size_t eq = line.find('=');
        // An empty line has no '=', so line[0] is looked at only where there is a character.
        if (eq == std::string::npos || line[0] == '#') continue;
        // Splits at the first '=', so a zone name may contain more of them.
        std::string key = line.substr(0, eq), value = line.substr(eq + 1);
        long long number;
        if (key == "offset" && ParseLong(value, &number)) {
            record.offset = number;
        } else if (key == "bias" && ParseLong(value, &number)) {
            tz.Bias = static_cast<LONG>(number);
        } else if (key == "standard_bias" && ParseLong(value, &number)) {
            tz.StandardBias = static_cast<LONG>(number);
        } else if (key == "daylight_bias" && ParseLong(value, &number)) {
            tz.DaylightBias = static_cast<LONG>(number);
        } else if (key == "standard_name") {
            UnescapeName(value, tz.StandardName);
        } else if (key == "daylight_name") {
            UnescapeName(value, tz.DaylightName);
        } else if (key == "standard_date") {
            ParseRule(value, &tz.StandardDate);
        } else if (key == "daylight_date") {
            ParseRule(value, &tz.DaylightDate);
        }
    }
    // Only the zone is replaced; the offset read from the file stays.
    if (!ValidTimeZone(tz)) tz = DefaultTimeZone();
    return record;
}

// Writes a temporary file and renames it over the old one, so clock.ini is replaced in one step.
// The temporary name is fixed, so callers must hold the clock's lock.
bool SaveStateFile(const ClockRecord& r) {
    std::string path = StatePath();
    std::string tmp = path + ".tmp";
    {
        std::ofstream out(tmp, std::ios::trunc);
        out << "# The handset's clock: its UTC minus the host's (100 ns units) and its time zone.\n"
            << "offset=" << r.offset << "\n"
            << "bias=" << r.tz.Bias << "\n"
            << "standard_name=" << EscapeName(r.tz.StandardName) << "\n"
            << "standard_date=" << RuleText(r.tz.StandardDate) << "\n"
            << "standard_bias=" << r.tz.StandardBias << "\n"
            << "daylight_name=" << EscapeName(r.tz.DaylightName) << "\n"
            << "daylight_date=" << RuleText(r.tz.DaylightDate) << "\n"
            << "daylight_bias=" << r.tz.DaylightBias << "\n";
        // Brings out a write error while the old file is still in place.
        out.flush();
        if (!out) return false;
    }
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

// ---- The shared record ----

void LoadInto(void* memory) {
    ClockRecord record = LoadStateFile();
    std::memcpy(static_cast<ClockShared*>(memory)->slots[0], &record, sizeof record);
}

ClockShared* Shared() {
    // Mapped once per process; later calls return the same pointer.
    static ClockShared* shared = [] {
        RootDir();  // the handset must exist before the region is first mapped: making it uses the region
        return static_cast<ClockShared*>(RegionSection("clock", sizeof(ClockShared), LoadInto));
    }();
    return shared;
}

// Copies word by word with atomic loads because a writer may be storing into the same slot. The
// copy may then mix two records, and ReadState has to check the generation before using it.
ClockRecord CopySlot(const uint32_t* slot) {
    uint32_t words[kWords];
    for (size_t i = 0; i < kWords; ++i) {
        words[i] = std::atomic_ref<uint32_t>(const_cast<uint32_t&>(slot[i])).load(std::memory_order_relaxed);
    }
    ClockRecord record;
    std::memcpy(&record, words, sizeof record);
    return record;
}

// Holds the clock's lock for its lifetime. Each instance opens the file itself, and flock belongs
// to the open file, so threads of one process exclude each other just as processes do.
class ClockLock {
public:
    ClockLock() {
        fd_ = ::open(RootPath("run/clock.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    }
    ~ClockLock() {
        // Closing the descriptor releases the lock, as does the death of the process.
        if (fd_ >= 0) ::close(fd_);
    }
    ClockLock(const ClockLock&) = delete;
    ClockLock& operator=(const ClockLock&) = delete;
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};
}  // namespace

int64_t HostUtc() {
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    // Half a microsecond past the first second of 1970 is 10000000 + 5 ticks on top of the Unix
    // epoch's own count.
    return static_cast<int64_t>(ts.tv_sec) * kTicksPerSecond + ts.tv_nsec / 100 + kFileTimeUnixEpoch;
}

ClockRecord ReadState() {
    ClockShared* shared = Shared();
    std::atomic_ref<uint64_t> generation(shared->generation);
    for (;;) {
        uint64_t seen = generation.load(std::memory_order_acquire);
        // At generation 6 this is slot 0. The writer of 7 fills slot 1, so only the write after
        // that can disturb the copy.
        ClockRecord record = CopySlot(shared->slots[seen & 1]);
        // Keeps the slot's loads ahead of the second look at the generation; without it the check
        // could pass on a torn copy.
        std::atomic_thread_fence(std::memory_order_acquire);
        if (generation.load(std::memory_order_relaxed) == seen) return record;
    }
}

bool UpdateState(const std::function<bool(ClockRecord&)>& change) {
    ClockShared* shared = Shared();  // before the lock: a first use may load the state file
    ClockLock lock;
    if (!lock.held()) {
        SetLastError(ERROR_ACCESS_DENIED);
        return false;
    }
    // Read under the lock, so it is the latest record, and fields the callback leaves alone keep
    // their values.
    ClockRecord record = ReadState();
    // No last error is set here; a callback that refuses has to set its own.
    if (!change(record)) return false;
    // The file comes first because it can fail and publishing cannot; on failure readers keep the
    // old record.
    if (!SaveStateFile(record)) {
        SetLastError(ERROR_WRITE_FAULT);
        return false;
    }
    std::atomic_ref<uint64_t> generation(shared->generation);
    uint64_t current = generation.load(std::memory_order_acquire);
    // Pairs with the fence in ReadState: a reader that picked up any word stored below also sees
    // that the generation has moved past the one it started from.
    std::atomic_thread_fence(std::memory_order_release);
    uint32_t words[kWords];
    std::memcpy(words, &record, sizeof record);
    uint32_t* slot = shared->slots[(current + 1) & 1];
    for (size_t i = 0; i < kWords; ++i)
        std::atomic_ref<uint32_t>(slot[i]).store(words[i], std::memory_order_relaxed);
    // Publishes the slot; release order makes its words visible to whoever reads the new
    // generation.
    generation.store(current + 1, std::memory_order_release);
    // Who follows the clock (the calendar's publisher) waits on this event.
    if (HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, kClockChangedEvent)) {
        // Set after publishing, so whoever wakes reads the new record. The event resets itself on
        // releasing one waiter.
        SetEvent(changed);
        CloseHandle(changed);
    }
    return true;
}

std::string StatePath() {
    return RootPath("clock.ini");
}

}  // namespace hs::clock
