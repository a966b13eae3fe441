// The debug log followed by a test of the shell: Wait blocks until a line with the text was written.
#pragma once

#include <windows.h>

#include <initializer_list>
#include <string>

#include "handset/host/debuglog.h"

namespace shell_test {

// The debug log from its start; Wait blocks until a line containing the text was written.
class LogWatch {
public:
    LogWatch() : reader_(hs::debuglog::Follow::Yes) {}
    bool Wait(const std::string& text, int timeoutMs = 20000) {
        DWORD start = GetTickCount();
        for (;;) {
            reader_.ReadNew(&seen_);
            if (seen_.find(text) != std::string::npos) return true;
            int left = timeoutMs - int(GetTickCount() - start);
            if (left <= 0 || !reader_.WaitForChange(left)) return seen_.find(text) != std::string::npos;
        }
    }
    const std::string& Seen() {
        reader_.ReadNew(&seen_);
        return seen_;
    }
    // The position of each text in the log, in the order given; false when one is missing or out
    // of order.
    bool InOrder(std::initializer_list<const char*> texts, std::string* why) {
        size_t at = 0;
        const std::string& log = Seen();
        for (const char* text : texts) {
            size_t found = log.find(text, at);
            if (found == std::string::npos) {
                *why = std::string("missing after the previous one: ") + text;
                return false;
            }
            at = found + 1;
        }
        return true;
    }

private:
    hs::debuglog::Reader reader_;
    std::string seen_;
};

}  // namespace shell_test
