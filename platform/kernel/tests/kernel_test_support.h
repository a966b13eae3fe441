// Starting the test child and waiting for it without the platform, so that tests can compare.
#pragma once

#include <signal.h>
#include <sys/types.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "handset/host/root.h"
#include "handset/testing/child_process.h"

namespace kernel_test {

inline std::string ChildPath() {
    return hs::BinDir() + "/kernel_test_child";
}
constexpr const wchar_t* kChildCeName = L"\\Windows\\HandsetKernelTestChild.exe";

// A child of this handset (HANDSET_ROOT is in the environment) started by the host.
inline pid_t Spawn(const std::vector<std::string>& args) {
    return hs::testing::StartChild(ChildPath(), args);
}

// The child's exit status, or -1 when it did not exit normally.
inline int Reap(pid_t pid) {
    int rc = hs::testing::WaitForChild(pid);
    return rc >= 128 ? -1 : rc;
}

}  // namespace kernel_test
