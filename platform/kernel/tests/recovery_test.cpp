// The kernel's state outlives any one process: a process that dies inside the kernel lock, and a
// region left by an earlier boot of the host, must not take the handset down with them.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <thread>

#include "handset/host/root.h"
#include "kernel_test_support.h"
#include "section.h"

namespace {

TEST(Recovery, ADeathInsideTheKernelLockLeavesEveryObjectWorking) {
    HANDLE named = CreateEventW(nullptr, FALSE, FALSE, L"kernel.repair");
    HANDLE wake = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    MSGQUEUEOPTIONS options{sizeof options, 0, 4, 16, TRUE};
    HANDLE reader = CreateMsgQueue(L"kernel.repair.q", &options);
    options.bReadAccess = FALSE;
    HANDLE writer = CreateMsgQueue(L"kernel.repair.q", &options);
    ASSERT_TRUE(WriteMsgQueue(writer, const_cast<char*>("kept"), 4, 0, 0));
    HANDLE started = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    DWORD woken = 0;
    std::thread waiter([&] {
        SetEvent(started);
        woken = WaitForSingleObject(wake, INFINITE);
    });
    WaitForSingleObject(started, INFINITE);

    pid_t child = kernel_test::Spawn({"die-in-lock"});
    EXPECT_EQ(kernel_test::Reap(child), -1);

    SetEvent(wake);  // the first to take the lock rebuilds the tables
    waiter.join();
    EXPECT_EQ(woken, WAIT_OBJECT_0);
    HANDLE again = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"kernel.repair");
    ASSERT_NE(again, nullptr);
    SetEvent(again);
    EXPECT_EQ(WaitForSingleObject(named, 0), WAIT_OBJECT_0);
    char buf[16];
    DWORD read = 0, flags = 0;
    ASSERT_TRUE(ReadMsgQueue(reader, buf, sizeof buf, &read, 0, &flags));
    EXPECT_EQ(std::string(buf, read), "kept");
    HANDLE fresh = CreateSemaphoreW(nullptr, 1, 1, nullptr);
    EXPECT_EQ(WaitForSingleObject(fresh, 0), WAIT_OBJECT_0);
    for (HANDLE h : {named, wake, reader, writer, started, again, fresh}) EXPECT_TRUE(CloseHandle(h));
}

// A lock word that names a thread of an earlier boot is never freed by the host: without the
// region's reset every process of the handset would block on it for good.
TEST(Recovery, ARegionOfAnEarlierBootIsStartedAnew) {
    hs::kernel::Section& s = hs::kernel::Shared();  // mapped, but this process does not join
    pid_t first = kernel_test::Spawn({"fresh-event", "kernel.boot"});
    ASSERT_EQ(kernel_test::Reap(first), 0);
    std::memcpy(reinterpret_cast<int*>(&s.lock), &first, sizeof first);  // held by a thread long gone
    // The region's header: its magic, then the id of the host boot that made it.
    int fd = ::open(hs::RootPath("run/handset.shm").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    const char earlier[64] = "an earlier boot";
    ASSERT_EQ(::pwrite(fd, earlier, sizeof earlier, 8), ssize_t(sizeof earlier));
    ::close(fd);
    pid_t second = kernel_test::Spawn({"fresh-event", "kernel.boot"});
    EXPECT_EQ(kernel_test::Reap(second), 0);
}

}  // namespace
