// A second process of the test's handset: a built program, or this test program running one of
// its own cases. The child inherits HANDSET_ROOT and gets HANDSET_TEST_CHILD=1, so that it joins
// the parent's handset instead of making one.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace hs::testing {

struct ChildOptions {
    // Each of the child's standard streams: the parent's, a pipe to the parent (stdin: WriteLine;
    // stdout: ReadLine, ReadAll, output(); stderr: error()), /dev/null, or a file made anew.
    enum class Stream { kInherit, kPipe, kNull, kFile };
    Stream in = Stream::kInherit;
    Stream out = Stream::kInherit;
    Stream err = Stream::kInherit;
    std::string outFile;  // with kFile
    std::string errFile;
    // "NAME=VALUE" lines added to (or replacing in) the inherited environment, and names taken
    // out of it.
    std::vector<std::string> env;
    std::vector<std::string> unset;
    // The first argument the child sees (default: the program's path).
    std::string argv0;
};

class ChildProcess {
public:
    using Options = ChildOptions;

    // Starts `program` (a host path) with `args`. started() is false when it cannot be started.
    ChildProcess(const std::string& program, const std::vector<std::string>& args, Options options);
    ChildProcess(const std::string& program, const std::vector<std::string>& args = {})
        : ChildProcess(program, args, Options{}) {}
    // This test program, running only the case `suite.name` (DISABLED_ cases too, which is how a
    // case that only makes sense as a child stays out of the parent's run).
    static ChildProcess TestCase(std::string_view testCase, Options options);
    static ChildProcess TestCase(std::string_view testCase) { return TestCase(testCase, Options{}); }

    // Kills a child still running and reaps it.
    ~ChildProcess();
    ChildProcess(ChildProcess&& other) noexcept;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }

    // With piped streams: a line to the child's stdin; one line (without '\n') of its stdout,
    // empty at its end; all it writes until it closes stdout.
    bool WriteLine(std::string_view line);
    std::string ReadLine();
    std::string ReadAll();
    void CloseInput();
    // The read ends of piped stdout and stderr (-1 when not piped), for a parent that polls them.
    int output() const { return out_; }
    int error() const { return err_; }

    // The exit code; 128 + the signal when a signal ended it; -1 when it never started.
    int Wait();
    void Kill(int signal);
    // The pid, now the caller's to reap (WaitForChild); the pipes are closed.
    pid_t Release();

private:
    pid_t pid_ = -1;
    bool waited_ = false;
    int status_ = -1;
    int in_ = -1;
    int out_ = -1;
    int err_ = -1;
};

// For tests that keep a child by its pid: StartChild is ChildProcess(...).Release(), and
// WaitForChild reaps it with ChildProcess::Wait's answer.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args, ChildOptions options = {});
int WaitForChild(pid_t pid);

}  // namespace hs::testing
