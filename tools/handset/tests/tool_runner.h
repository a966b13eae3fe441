// Runs the built tool on the test's handset as a person would, with its output piped to the test.
#pragma once

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handset/host/root.h"
#include "handset/testing/child_process.h"

namespace tool_runner {

struct Result {
    int exit = -1;
    std::string out;
    std::string err;
};

// Variables to set, or (nullopt) to remove, in the tool's environment.
using Environment = std::map<std::string, std::optional<std::string>>;

class Tool {
public:
    explicit Tool(const std::vector<std::string>& args, const Environment& env = {})
        : process_(Program(), args, Options(env)) {
        EXPECT_TRUE(process_.started());
        fds_[0] = process_.output();
        fds_[1] = process_.error();
    }
    Tool(const Tool&) = delete;
    Tool& operator=(const Tool&) = delete;

    // Reads the tool's output until stdout holds `text`; false when the tool ends or 30 s pass first.
    bool ReadUntil(const std::string& text) {
        while (text_[0].find(text) == std::string::npos) {
            if (!ReadSome(30000)) return false;
        }
        return true;
    }
    // Waits up to `ms` for the tool to close its output, as it does when it ends.
    bool EndsWithin(int ms) {
        if (fds_[0] < 0) return true;
        pollfd p{fds_[0], POLLIN, 0};
        if (::poll(&p, 1, ms) != 1) return false;
        ReadSome(0);
        return fds_[0] < 0;
    }
    const std::string& out() const { return text_[0]; }
    pid_t pid() const { return process_.pid(); }
    void Signal(int signal) { process_.Kill(signal); }

    Result Wait() {
        while (ReadSome(-1)) {
        }
        Result r;
        r.exit = process_.Wait();
        r.out = text_[0];
        r.err = text_[1];
        return r;
    }

private:
    // Only `init` and `boot` make a handset: the test's own is made before the tool runs.
    static const char* Program() {
        hs::RootDir();
        return HANDSET_TOOL;
    }
    static hs::testing::ChildOptions Options(const Environment& env) {
        hs::testing::ChildOptions options{.out = hs::testing::ChildOptions::Stream::kPipe,
                                          .err = hs::testing::ChildOptions::Stream::kPipe};
        for (auto& [name, value] : env) {
            if (value) {
                options.env.push_back(name + "=" + *value);
            } else {
                options.unset.push_back(name);
            }
        }
        return options;
    }

    // One read from whichever of stdout and stderr has something; false when both are closed
    // or the time-out passed.
    bool ReadSome(int timeoutMs) {
        pollfd p[2] = {{fds_[0], POLLIN, 0}, {fds_[1], POLLIN, 0}};
        if (fds_[0] < 0 && fds_[1] < 0) return false;
        if (::poll(p, 2, timeoutMs) <= 0) return false;
        for (int i = 0; i < 2; ++i) {
            if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[4096];
            ssize_t n = ::read(fds_[i], buffer, sizeof buffer);
            if (n > 0) {
                text_[i].append(buffer, size_t(n));
            } else {
                fds_[i] = -1;  // at its end; the child process closes it
            }
        }
        return true;
    }

    hs::testing::ChildProcess process_;
    int fds_[2] = {-1, -1};
    std::string text_[2];
};

inline Result RunTool(const std::vector<std::string>& args, const Environment& env = {}) {
    return Tool(args, env).Wait();
}

}  // namespace tool_runner
