#include "handset/testing/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

extern char** environ;

namespace hs::testing {

namespace {
std::string NameOf(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}
}  // namespace

ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           Options options) {
    std::vector<std::string> env = std::move(options.env);
    env.emplace_back("HANDSET_TEST_CHILD=1");
    for (char** e = environ; *e; ++e) {
        std::string name = NameOf(*e);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || NameOf(mine) == name;
        if (!replaced) env.emplace_back(*e);
    }
    std::vector<char*> envp;
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::string> argStore{options.argv0.empty() ? program : options.argv0};
    argStore.insert(argStore.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argStore) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    int toChild[2] = {-1, -1}, fromChild[2] = {-1, -1};
    if (options.stdio == Options::Stdio::kPipes) {
        if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
        posix_spawn_file_actions_adddup2(&actions, toChild[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fromChild[1], STDOUT_FILENO);
    } else if (options.stdio == Options::Stdio::kQuiet) {
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    }
    if (::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    if (toChild[0] >= 0) {
        ::close(toChild[0]);
        ::close(fromChild[1]);
        in_ = toChild[1];
        out_ = fromChild[0];
    }
}

ChildProcess ChildProcess::TestCase(std::string_view testCase, Options options) {
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return ChildProcess(
        self,
        {"--gtest_also_run_disabled_tests", "--gtest_filter=" + std::string(testCase), "--gtest_brief=1"},
        std::move(options));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_), waited_(other.waited_), status_(other.status_), in_(other.in_), out_(other.out_) {
    other.pid_ = -1;
    other.in_ = other.out_ = -1;
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (out_ >= 0) ::close(out_);
    if (pid_ > 0 && !waited_) {
        Kill(SIGKILL);
        Wait();
    }
}

bool ChildProcess::WriteLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    size_t done = 0;
    while (in_ >= 0 && done < text.size()) {
        ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return in_ >= 0;
}

std::string ChildProcess::ReadLine() {
    std::string line;
    char c;
    while (out_ >= 0) {
        ssize_t n = ::read(out_, &c, 1);
        if (n < 0 && errno == EINTR) continue;
        if (n != 1 || c == '\n') break;
        line += c;
    }
    return line;
}

std::string ChildProcess::ReadAll() {
    std::string all;
    char buffer[4096];
    while (out_ >= 0) {
        ssize_t n = ::read(out_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        all.append(buffer, static_cast<size_t>(n));
    }
    return all;
}

void ChildProcess::CloseInput() {
    if (in_ >= 0) ::close(in_);
    in_ = -1;
}

int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    if (!waited_) {
        int status = 0;
        pid_t r;
        do {
            r = ::waitpid(pid_, &status, 0);
        } while (r < 0 && errno == EINTR);
        waited_ = true;
        if (r != pid_) {
            status_ = -1;
        } else {
            status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    return status_;
}

void ChildProcess::Kill(int signal) {
    if (pid_ > 0 && !waited_) ::kill(pid_, signal);
}

}  // namespace hs::testing
