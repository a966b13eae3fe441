// Runs the built tool on the test's handset as a person would, with its output piped to the test.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "handset/host/root.h"

extern char** environ;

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
    explicit Tool(const std::vector<std::string>& args, const Environment& env = {}) {
        hs::RootDir();  // only `init` and `boot` make a handset: the test's own is made here
        std::map<std::string, std::string> all;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            size_t eq = entry.find('=');
            if (eq != std::string::npos) all[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        for (auto& [k, v] : env) {
            if (v) {
                all[k] = *v;
            } else {
                all.erase(k);
            }
        }
        std::vector<std::string> envStrings, argStrings = {HANDSET_TOOL};
        for (auto& [k, v] : all) envStrings.push_back(k + "=" + v);
        argStrings.insert(argStrings.end(), args.begin(), args.end());
        std::vector<char*> argv, envp;
        for (auto& s : argStrings) argv.push_back(s.data());
        for (auto& s : envStrings) envp.push_back(s.data());
        argv.push_back(nullptr);
        envp.push_back(nullptr);

        int out[2], err[2];
        EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
        EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
        EXPECT_EQ(posix_spawn(&pid_, HANDSET_TOOL, &actions, nullptr, argv.data(), envp.data()), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(err[1]);
        fds_[0] = out[0];
        fds_[1] = err[0];
    }
    ~Tool() {
        if (pid_ > 0 && !waited_) {
            ::kill(pid_, SIGKILL);
            Wait();
        }
        for (int fd : fds_) {
            if (fd >= 0) ::close(fd);
        }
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
    pid_t pid() const { return pid_; }
    void Signal(int signal) { ::kill(pid_, signal); }

    Result Wait() {
        while (ReadSome(-1)) {
        }
        Result r;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        waited_ = true;
        r.exit = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        r.out = text_[0];
        r.err = text_[1];
        return r;
    }

private:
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
                ::close(fds_[i]);
                fds_[i] = -1;
            }
        }
        return true;
    }

    pid_t pid_ = -1;
    bool waited_ = false;
    int fds_[2] = {-1, -1};
    std::string text_[2];
};

inline Result RunTool(const std::vector<std::string>& args, const Environment& env = {}) {
    return Tool(args, env).Wait();
}

}  // namespace tool_runner
