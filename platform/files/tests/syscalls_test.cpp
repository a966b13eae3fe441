// How many system calls one open, size, read and close of a small file costs, counted for real in a
// traced child process of the handset.
#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "files_fixture.h"
#include "syscall_count.h"

namespace files_test {
namespace {

class Syscalls : public FilesTest {};

// Hosts without openat2, or whose filters refuse it, open every file the long way.
bool HostOpensInOneWalk() {
    open_how how{};
    how.flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC;
    long fd = ::syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (fd >= 0) ::close(static_cast<int>(fd));
    return fd >= 0 || (errno != ENOSYS && errno != EPERM);
}

TEST_F(Syscalls, OpenSizeReadCloseOfASmallFile) {
    if (!HostOpensInOneWalk()) GTEST_SKIP() << "the host refuses openat2";
    WriteHost("Windows/skin.xml", std::string(10 * 1024, 'x'));
    // The host's open, fstat, read and close, and two for the sharing marks; a handle that lets
    // others write asks the host for the size. A stream of a small file reads once more to find
    // its end, as the host's does.
    struct Case {
        std::string how;  // the share mode, or "rb" for _wfopen
        size_t most;
    };
    for (const Case& c : {Case{std::to_string(FILE_SHARE_READ), 6},
                          Case{std::to_string(FILE_SHARE_READ | FILE_SHARE_WRITE), 7}, Case{"rb", 7}}) {
        SCOPED_TRACE(c.how);
        TracedRun run;
        std::string why;
        if (!TraceSyscalls(SYSCALLS_CHILD, {"\\Windows\\skin.xml", c.how}, &run, &why)) {
            GTEST_SKIP() << "cannot trace a child here: " << why;
        }
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.output, "10240 10240\n");
        EXPECT_LE(run.calls.size(), c.most) << SyscallNames(run.calls);
    }
}

}  // namespace
}  // namespace files_test
