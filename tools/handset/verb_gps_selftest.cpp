// handset gps selftest pass|fail [--after MS] [--no-event] | gps selftest refuse | gps calls: how the
// GPS driver's self-test answers, and every code "GPS0:" received.
#include <cstdio>
#include <cstring>
#include <fstream>

#include "handset/host/gps_selftest.h"
#include "handset/host/registry.h"
#include "verbs.h"
#include "windows.h"

namespace handset_tool {

namespace {

// Stores how the self-test is to answer as three DWORD values of one key, and prints the log of
// received codes. The entry point returns whether the words were its own and sets the exit code
// only in that case, so the caller can go on with other words. Options are all read before the
// first value is written, so a usage error changes nothing.
bool SetDword(const wchar_t* name, DWORD value, std::string* error) {
    char bytes[4];
    std::memcpy(bytes, &value, 4);
    const LONG rc = hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, hs::devices::kGpsSelfTestKey, name,
                                                 REG_DWORD, std::string_view(bytes, 4));
    if (rc != ERROR_SUCCESS)
        *error = "the self-test setting cannot be written (error " + std::to_string(rc) + ")";
    return rc == ERROR_SUCCESS;
}

int SelfTest(const Args& args) {
    std::string error;
    if (args.size() == 2 && args[1] == "refuse") {
        // Only Refuse is written; Result and After stay as they are.
        return SetDword(L"Refuse", 1, &error) ? 0 : Failure("gps", error);
    }
    if (args.size() < 2 || (args[1] != "pass" && args[1] != "fail"))
        return UsageError("gps", "expected selftest pass|fail [--after MS] [--no-event] or selftest refuse");
    DWORD after = hs::devices::kGpsSelfTestDefaultAfter;
    // The last option given decides, so --no-event after --after 500 wins.
    for (size_t i = 2; i < args.size(); ++i) {
        int ms = 0;
        if (args[i] == "--no-event") {
            after = hs::devices::kGpsSelfTestNever;
        } else if (args[i] == "--after" && i + 1 < args.size() && ParseInteger(args[i + 1], 0, 600000, &ms)) {
            after = DWORD(ms);
            ++i;
        } else {
            return UsageError("gps", "unknown or incomplete option " + args[i] + " (--after 0 to 600000)");
        }
    }
    // Refuse is cleared last, after the new answer is stored, and the first write that fails ends
    // the chain with its text in error.
    if (!SetDword(L"Result", args[1] == "pass" ? 1 : 0, &error) || !SetDword(L"After", after, &error) ||
        !SetDword(L"Refuse", 0, &error))
        return Failure("gps", error);
    return 0;
}

int Calls() {
    std::ifstream in(hs::devices::GpsCallLogPath());
    for (std::string line; std::getline(in, line);) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace

// The self-test forms of `handset gps`; false when `args` is none of them.
bool RunGpsSelfTest(const Args& args, int* exitCode) {
    if (!args.empty() && args[0] == "selftest") {
        *exitCode = SelfTest(args);
        return true;
    }
    if (args.size() == 1 && args[0] == "calls") {
        *exitCode = Calls();
        return true;
    }
    return false;
}

}  // namespace handset_tool
