/*
 * Starts child processes for tests with posix_spawn, passing on the parent's environment with
 * changes and redirecting the three standard streams as asked. The parent's pipe ends and the pid
 * belong to one movable object, through which a test writes lines, reads output, signals and
 * waits. Destroying the object closes the pipes and kills and reaps a child that was not waited
 * for, unless the pid was released first.
 */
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
// "A=b=c" gives "A"; a string without '=' is returned whole.
std::string NameOf(const std::string& assignment) {
    return assignment.substr(0, assignment.find('='));
}
}  // namespace

namespace {
// Sets up one standard stream of the child; the parent's end of a pipe goes to `parentEnd`.
bool Redirect(posix_spawn_file_actions_t* actions, ChildOptions::Stream how, int fd, const std::string& file,
              int* parentEnd, std::vector<int>* childEnds) {
    using Stream = ChildOptions::Stream;
    switch (how) {
        // With no action added, the child keeps the parent's stream.
        case Stream::kInherit:
            return true;
        case Stream::kNull:
            posix_spawn_file_actions_addopen(actions, fd, "/dev/null",
                                             fd == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0);
            return true;
        case Stream::kFile:
            posix_spawn_file_actions_addopen(actions, fd, file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
            return true;
        case Stream::kPipe: {
            int ends[2];
            // Both ends close on exec, while the dup2 copy stays open as the child's stream.
            // Otherwise the child would hold the write end of its own input and never see it end.
            if (::pipe2(ends, O_CLOEXEC) != 0) return false;
            const bool input = fd == STDIN_FILENO;
            posix_spawn_file_actions_adddup2(actions, ends[input ? 0 : 1], fd);
            *parentEnd = ends[input ? 1 : 0];
            childEnds->push_back(ends[input ? 0 : 1]);
            return true;
        }
    }
    return false;
}
}  // namespace

// The program must be a path, since posix_spawn does not search PATH. A failed start leaves pid_
// at -1, for which Wait returns -1.
ChildProcess::ChildProcess(const std::string& program, const std::vector<std::string>& args,
                           Options options) {
    std::vector<std::string> env = std::move(options.env);
    env.emplace_back("HANDSET_TEST_CHILD=1");
    // Inherited variables come last and only under names not yet in the list: with "A=1" in the
    // options, the parent's "A=2" is dropped. The unset names filter only what is inherited.
    for (char** e = environ; *e; ++e) {
        std::string name = NameOf(*e);
        bool replaced = false;
        for (const std::string& mine : env) replaced = replaced || NameOf(mine) == name;
        for (const std::string& gone : options.unset) replaced = replaced || gone == name;
        if (!replaced) env.emplace_back(*e);
    }
    // These pointers lead into the strings of env, so env must not change from here until the
    // spawn.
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
    std::vector<int> childEnds;
    bool ready = Redirect(&actions, options.in, STDIN_FILENO, {}, &in_, &childEnds) &&
                 Redirect(&actions, options.out, STDOUT_FILENO, options.outFile, &out_, &childEnds) &&
                 Redirect(&actions, options.err, STDERR_FILENO, options.errFile, &err_, &childEnds);
    if (!ready || ::posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
    // Closed after a failed start too. If the parent kept the write end of the child's output,
    // ReadAll would never reach the end.
    for (int fd : childEnds) ::close(fd);
}

// Runs this same test binary again with a filter for one case, disabled ones included, so a case
// meant only for a child can be disabled in the normal run.
ChildProcess ChildProcess::TestCase(std::string_view testCase, Options options) {
    std::error_code ec;
    std::string self = std::filesystem::read_symlink("/proc/self/exe", ec).string();
    return ChildProcess(
        self,
        {"--gtest_also_run_disabled_tests", "--gtest_filter=" + std::string(testCase), "--gtest_brief=1"},
        std::move(options));
}

ChildProcess::ChildProcess(ChildProcess&& other) noexcept
    : pid_(other.pid_),
      waited_(other.waited_),
      status_(other.status_),
      in_(other.in_),
      out_(other.out_),
      err_(other.err_) {
    // The moved-from object must neither kill the child nor close the pipes when it is destroyed.
    other.pid_ = -1;
    other.in_ = other.out_ = other.err_ = -1;
}

ChildProcess::~ChildProcess() {
    CloseInput();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    if (pid_ > 0 && !waited_) {
        Kill(SIGKILL);
        Wait();
    }
}

bool ChildProcess::WriteLine(std::string_view line) {
    std::string text(line);
    text += '\n';
    size_t done = 0;
    // A pipe may take only part of the text, so the loop goes on from what was written.
    while (in_ >= 0 && done < text.size()) {
        ssize_t n = ::write(in_, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return in_ >= 0;
}

// Reads byte by byte so that nothing after the newline is taken from later reads. An empty line
// and the end of the output both return an empty string.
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

// Returns once no process holds the write end any more; for a child that reads its input to the
// end, call CloseInput first.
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

int WaitForChild(pid_t pid) {
    if (pid <= 0) return -1;
    int status = 0;
    pid_t r;
    do {
        r = ::waitpid(pid, &status, 0);
    } while (r < 0 && errno == EINTR);
    if (r != pid) return -1;
    // A child killed by SIGKILL (9) gives 128 + 9 = 137, as a shell would report it.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// The caller has to reap the returned pid, for example with WaitForChild. Release closes the
// parent's pipe ends, so piped streams are of no use here.
pid_t StartChild(const std::string& program, const std::vector<std::string>& args, ChildOptions options) {
    return ChildProcess(program, args, std::move(options)).Release();
}

// The result is kept because a pid can be reaped only once; later calls return the same status.
int ChildProcess::Wait() {
    if (pid_ <= 0) return -1;
    if (!waited_) {
        status_ = WaitForChild(pid_);
        waited_ = true;
    }
    return status_;
}

pid_t ChildProcess::Release() {
    CloseInput();
    if (out_ >= 0) ::close(out_);
    if (err_ >= 0) ::close(err_);
    out_ = err_ = -1;
    // A reaped pid may already belong to another process, so it is not handed out.
    pid_t pid = waited_ ? -1 : pid_;
    pid_ = -1;
    return pid;
}

// Does nothing after a wait, for the same reason, and does not reap: Wait is still needed.
void ChildProcess::Kill(int signal) {
    if (pid_ > 0 && !waited_) ::kill(pid_, signal);
}

}  // namespace hs::testing
