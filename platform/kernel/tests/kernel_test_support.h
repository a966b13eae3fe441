// Starting the test child and waiting for it without the platform, so that tests can compare.
#pragma once

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "handset/host/root.h"

extern char** environ;

namespace kernel_test {

inline std::string ChildPath() {
    return hs::BinDir() + "/kernel_test_child";
}
constexpr const wchar_t* kChildCeName = L"\\Windows\\HandsetKernelTestChild.exe";

// A child of this handset (HANDSET_ROOT is in the environment) started by the host.
inline pid_t Spawn(std::vector<std::string> args) {
    args.insert(args.begin(), ChildPath());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    setenv("HANDSET_TEST_CHILD", "1", 1);
    pid_t pid = 0;
    if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
    return pid;
}

// The child's exit status, or -1 when it did not exit normally.
inline int Reap(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace kernel_test
