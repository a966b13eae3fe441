/*
 * Reads from the registry which numbered programs are to be started and which numbers each depends
 * on, and lets a started program report itself ready. One pass over the Init key collects the
 * Launch and Depend values separately; the entries are then sorted by number and the dependencies
 * attached, since the two kinds can be enumerated in any order. A value that is refused adds a
 * line to the caller's problems and the reading goes on. Readiness is a named event, whose name is
 * built in one place for both the signalling program and whoever waits.
 */
#include <algorithm>

#include "handset/host/init.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/init.h"
#include "handset/kernel.h"
#include "handset/registry.h"

namespace hs::init {

namespace {
constexpr wchar_t kInitKey[] = L"Init";

// The NN of a value named prefix + digits; false for anything else.
bool NumberOf(const std::wstring& name, std::wstring_view prefix, DWORD* number) {
    // One to four digits must follow the prefix, so the number stays at or below 9999 and cannot
    // overflow. "Launch50" gives 50; "Launch", "LaunchX" and "Launch12345" are refused.
    if (name.size() <= prefix.size() || name.size() > prefix.size() + 4 ||
        !EqualsNoCase(std::wstring_view(name).substr(0, prefix.size()), prefix)) {
        return false;
    }
    DWORD n = 0;
    for (size_t i = prefix.size(); i < name.size(); ++i) {
        if (name[i] < L'0' || name[i] > L'9') return false;
        n = n * 10 + DWORD(name[i] - L'0');
    }
    *number = n;
    return true;
}
}  // namespace

// The number is written without leading zeros: 20 gives "Handset.Init.Started.20".
std::wstring StartedEventName(DWORD number) {
    return L"Handset.Init.Started." + std::to_wstring(number);
}

// Without an Init key the list is empty and no problem is noted. The problems pointer must not be
// null, as it is written to unchecked.
std::vector<StartEntry> ReadStartList(std::vector<std::string>* problems) {
    std::vector<StartEntry> entries;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kInitKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return entries;
    struct Depend {
        DWORD number;
        std::vector<DWORD> on;
    };
    std::vector<Depend> depends;
    for (DWORD i = 0;; ++i) {
        wchar_t name[64];
        // Goes in as the room in the buffer and comes back as the name's length without its NUL,
        // so it has to be set again for each value.
        DWORD chars = 64;
        DWORD type = 0;
        if (RegEnumValueW(key, i, name, &chars, nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS) break;
        const std::wstring valueName(name, chars);
        DWORD stored = 0;
        std::string data;
        DWORD number = 0;
        if (NumberOf(valueName, L"Launch", &number)) {
            if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kInitKey, valueName, &stored, &data) !=
                    ERROR_SUCCESS ||
                stored != REG_SZ) {
                problems->push_back(ToUtf8(valueName) + " is not text");
                continue;
            }
            std::wstring program = FromUtf16LeBytes(data);
            // Stored text can carry its terminating NUL; cutting there keeps it out of the program
            // name and lets a lone NUL count as empty.
            if (size_t nul = program.find(L'\0'); nul != std::wstring::npos) program.resize(nul);
            if (program.empty()) {
                problems->push_back(ToUtf8(valueName) + " names no program");
                continue;
            }
            entries.push_back({number, program, {}});
        } else if (NumberOf(valueName, L"Depend", &number)) {
            if (registry::QueryStoredValue(HKEY_LOCAL_MACHINE, kInitKey, valueName, &stored, &data) !=
                    ERROR_SUCCESS ||
                stored != REG_BINARY || data.size() % 2 != 0) {
                problems->push_back(ToUtf8(valueName) + " is not a list of 16-bit numbers");
                continue;
            }
            Depend depend{number, {}};
            for (size_t at = 0; at < data.size(); at += 2) {
                // Low byte first: 14 00 1E 00 gives 20 and 30. The uint8_t casts keep bytes from
                // 0x80 up from being sign-extended.
                depend.on.push_back(DWORD(uint8_t(data[at])) | DWORD(uint8_t(data[at + 1])) << 8);
            }
            depends.push_back(std::move(depend));
        }
    }
    RegCloseKey(key);
    std::sort(entries.begin(), entries.end(), [](auto& a, auto& b) { return a.number < b.number; });
    for (Depend& depend : depends) {
        auto it =
            std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.number == depend.number; });
        if (it == entries.end()) {
            problems->push_back("Depend" + std::to_string(depend.number) + " belongs to no Launch" +
                                std::to_string(depend.number));
            continue;
        }
        // A second list for the same number, say Depend020 after Depend20, replaces the first.
        // Whether the numbers in it have a Launch of their own is not checked.
        it->depends = std::move(depend.on);
    }
    return entries;
}

}  // namespace hs::init

extern "C" void SignalStarted(DWORD dw) {
    // Held for the life of the process: the boot, or a later one, sees it set while this runs.
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(dw).c_str());
    if (started) SetEvent(started);
}
