/*
 * Tests message queues through their public functions, first within one process and then against
 * child processes. Small helpers open an end, write, read and query; Read turns a failure into
 * text holding the error code, so one comparison covers both a message and an error. The tests
 * follow a queue from opening through filling, blocking and draining to the loss of its other
 * side. Each uses its own queue names, so that nothing carries over from one to the next.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <chrono>
#include <string>
#include <thread>

#include "kernel_test_support.h"

namespace {

// By default a queue holds two messages of at most 16 bytes, small enough to fill in a test. A
// maxMessages of 0 sets no limit.
MSGQUEUEOPTIONS Options(BOOL read, DWORD maxMessages = 2, DWORD flags = 0, DWORD cbMax = 16) {
    return MSGQUEUEOPTIONS{sizeof(MSGQUEUEOPTIONS), flags, maxMessages, cbMax, read};
}

HANDLE Queue(const wchar_t* name, BOOL read, DWORD maxMessages = 2, DWORD flags = 0, DWORD cbMax = 16) {
    MSGQUEUEOPTIONS o = Options(read, maxMessages, flags, cbMax);
    return CreateMsgQueue(name, &o);
}

// The length comes from the string, so embedded zeros are sent too. With the default time-out of 0
// a full queue fails at once.
bool Write(HANDLE q, const std::string& text, DWORD timeout = 0, DWORD flags = 0) {
    return WriteMsgQueue(q, const_cast<char*>(text.data()), DWORD(text.size()), timeout, flags);
}

// A failure comes back as the error number in angle brackets, and *flags is then left as it was.
std::string Read(HANDLE q, DWORD timeout = 0, DWORD* flags = nullptr) {
    char buf[64];
    DWORD read = 0, f = 0;
    if (!ReadMsgQueue(q, buf, sizeof buf, &read, timeout, &f))
        return "<" + std::to_string(GetLastError()) + ">";
    if (flags) *flags = f;
    return std::string(buf, read);
}

MSGQUEUEINFO Info(HANDLE q) {
    MSGQUEUEINFO info{};
    info.dwSize = sizeof info;
    EXPECT_TRUE(GetMsgQueueInfo(q, &info));
    return info;
}

TEST(MsgQueues, CarryMessagesInOrderAndWaitWhenFull) {
    HANDLE reader = Queue(L"kernel.q", TRUE);
    ASSERT_NE(reader, nullptr);
    // The last error tells a new queue from an existing one, so it is checked right after each
    // open.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
    HANDLE writer = Queue(L"kernel.q", FALSE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));

    // Waiting on a handle asks a different question at each end: a reader is signalled when a
    // message is queued, a writer when there is room.
    EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_TIMEOUT);   // nothing queued
    EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_OBJECT_0);  // room
    EXPECT_TRUE(Write(writer, "one"));
    EXPECT_TRUE(Write(writer, "two"));
    EXPECT_EQ(WaitForSingleObject(reader, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(writer, 0), WAIT_TIMEOUT);  // full
    EXPECT_FALSE(Write(writer, "three"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(Write(writer, "three", 40));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_TIMEOUT));
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(40));

    MSGQUEUEINFO info = Info(writer);
    EXPECT_EQ(info.dwCurrentMessages, 2u);
    EXPECT_EQ(info.dwMaxMessages, 2u);
    EXPECT_EQ(info.cbMaxMessage, 16u);
    EXPECT_EQ(info.wNumReaders, 1);
    EXPECT_EQ(info.wNumWriters, 1);

    // Blocks until "one" is read. The join below makes sure "three" is queued before it is read,
    // since those reads don't wait.
    std::thread late([&] { EXPECT_TRUE(Write(writer, "three", INFINITE)); });  // goes when there is room
    EXPECT_EQ(Read(reader), "one");
    late.join();
    EXPECT_EQ(Read(reader), "two");
    EXPECT_EQ(Read(reader), "three");
    EXPECT_EQ(Read(reader), "<" + std::to_string(ERROR_TIMEOUT) + ">");
    // This is the highest count the queue has reached, not the current one: three messages passed
    // through, but never more than two at a time, and the queue is now empty.
    EXPECT_EQ(Info(reader).dwMaxQueueMessages, 2u);
    EXPECT_TRUE(CloseMsgQueue(writer));
    EXPECT_TRUE(CloseMsgQueue(reader));
}

TEST(MsgQueues, OpenGivesTheOtherEndOfAnUnnamedQueue) {
    HANDLE reader = Queue(nullptr, TRUE, 0);
    MSGQUEUEOPTIONS w = Options(FALSE);
    // An unnamed queue can't be found by name, so the second end is made from the first handle;
    // the options choose the writing end.
    HANDLE writer = OpenMsgQueue(GetCurrentProcess(), reader, &w);
    ASSERT_NE(writer, nullptr);
    // No limit: the queue grows as it fills.
    for (int i = 0; i < 100; ++i) ASSERT_TRUE(Write(writer, "m" + std::to_string(i))) << i;
    for (int i = 0; i < 100; ++i) ASSERT_EQ(Read(reader), "m" + std::to_string(i));
    char buf[4];
    DWORD read;
    // Each end refuses the other's operation with access denied, whatever the queue holds, while a
    // handle to another kind of object is an invalid handle.
    EXPECT_FALSE(ReadMsgQueue(writer, buf, sizeof buf, &read, 0, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(Write(reader, "x"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_EQ(OpenMsgQueue(GetCurrentProcess(), event, &w), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    for (HANDLE h : {reader, writer, event}) CloseHandle(h);
}

TEST(MsgQueues, SizesAlertsAndFlags) {
    HANDLE reader = Queue(L"kernel.sizes", TRUE, 4, 0, 8);
    HANDLE writer = Queue(L"kernel.sizes", FALSE, 4, 0, 8);
    // Nine bytes against a limit of eight: refused at the writer, and nothing is queued.
    EXPECT_FALSE(Write(writer, "123456789"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(Write(writer, "plain"));
    EXPECT_TRUE(Write(writer, "alert", 0, MSGQUEUE_MSGALERT));
    EXPECT_TRUE(Write(writer, "second", 0, MSGQUEUE_MSGALERT));  // one alert at a time: a plain one
    DWORD flags = 0;
    // The alert overtakes "plain", which was written before it.
    EXPECT_EQ(Read(reader, 0, &flags), "alert");
    EXPECT_EQ(flags, DWORD(MSGQUEUE_MSGALERT));
    EXPECT_EQ(Read(reader, 0, &flags), "plain");
    EXPECT_EQ(flags, 0u);
    char small[3];
    DWORD read = 0;
    // The three-byte buffer gets the start of "second" and read is set to 3, although the call
    // fails.
    EXPECT_FALSE(ReadMsgQueue(reader, small, sizeof small, &read, 0, &flags));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(small, read), "sec");
    EXPECT_EQ(Info(reader).dwCurrentMessages, 0u);  // taken all the same
    EXPECT_FALSE(Write(writer, "x", 0, 0x80));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(reader);
    CloseHandle(writer);
}

TEST(MsgQueues, AreBrokenWhenTheOtherSideIsGone) {
    HANDLE writer = Queue(L"kernel.broken", FALSE, 1);
    // Without a reader the error is a missing connection, not a time-out, even though the queue
    // has room.
    EXPECT_FALSE(Write(writer, "x"));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_PIPE_NOT_CONNECTED));
    HANDLE reader = Queue(L"kernel.broken", TRUE, 1);
    // Fills the only slot, so the next write has to block.
    EXPECT_TRUE(Write(writer, "x"));
    DWORD result = 0, error = 0;
    std::thread blocked([&] {
        result = Write(writer, "y", INFINITE);
        error = GetLastError();
    });
    CloseHandle(reader);  // the blocked writer fails, before or after it blocked
    blocked.join();
    EXPECT_FALSE(result);
    EXPECT_EQ(error, DWORD(ERROR_PIPE_NOT_CONNECTED));
    CloseHandle(writer);

    HANDLE lonely = Queue(L"kernel.broken2", TRUE, 1);
    // Must return at once in spite of the infinite time-out, because there is no writer that could
    // end the wait.
    EXPECT_EQ(Read(lonely, INFINITE), "<" + std::to_string(ERROR_PIPE_NOT_CONNECTED) + ">");
    CloseHandle(lonely);

    // With this flag a write succeeds before any reader exists, and the message stays for the one
    // that opens later.
    HANDLE tolerant = Queue(L"kernel.tolerant", FALSE, 1, MSGQUEUE_ALLOW_BROKEN);
    EXPECT_TRUE(Write(tolerant, "kept"));
    HANDLE late = Queue(L"kernel.tolerant", TRUE, 1);
    EXPECT_EQ(Read(late), "kept");
    CloseHandle(tolerant);
    CloseHandle(late);
}

TEST(MsgQueues, RefuseBadOptions) {
    MSGQUEUEOPTIONS good = Options(TRUE);
    // Each bad variant is a copy of the good options with one field spoiled, so a wrong result
    // points at that field.
    MSGQUEUEOPTIONS small = good;
    small.dwSize = sizeof(MSGQUEUEOPTIONS) - 1;
    MSGQUEUEOPTIONS empty = good;
    empty.cbMaxMessage = 0;
    MSGQUEUEOPTIONS flags = good;
    flags.dwFlags = 0x100;
    MSGQUEUEOPTIONS huge = good;
    // 64 MiB for one message is more than the whole 16 MiB queue pool, so this fails for lack of
    // memory and not as a bad parameter.
    huge.cbMaxMessage = 64u << 20;
    struct Case {
        MSGQUEUEOPTIONS* options;
        DWORD error;
    };
    for (Case c : {Case{nullptr, ERROR_INVALID_PARAMETER}, Case{&small, ERROR_INVALID_PARAMETER},
                   Case{&empty, ERROR_INVALID_PARAMETER}, Case{&flags, ERROR_INVALID_PARAMETER},
                   Case{&huge, ERROR_OUTOFMEMORY}}) {
        // Cleared so that the previous case's error can't pass for this one's.
        SetLastError(0);
        EXPECT_EQ(CreateMsgQueue(L"kernel.bad", c.options), nullptr);
        EXPECT_EQ(GetLastError(), c.error);
    }
    // dwSize stays 0 here, which is why the query below is refused even on a good queue.
    MSGQUEUEINFO info{};
    HANDLE q = CreateMsgQueue(L"kernel.bad", &good);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));  // the refused ones left nothing behind
    EXPECT_FALSE(GetMsgQueueInfo(q, &info));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    CloseHandle(q);
}

TEST(MsgQueues, CarryMessagesBetweenProcesses) {
    HANDLE reader = Queue(L"kernel.cross", TRUE);
    pid_t child = kernel_test::Spawn({"queue-fill", "kernel.cross"});
    ASSERT_GT(child, 0);
    EXPECT_EQ(kernel_test::Reap(child), 0);
    // The child has already exited, yet its messages are still delivered; the lost connection is
    // reported only once the queue is empty. The explicit length of 3 keeps the trailing zero in
    // the comparison.
    EXPECT_EQ(Read(reader), std::string("m0\0", 3));
    EXPECT_EQ(Read(reader), std::string("m1\0", 3));
    EXPECT_EQ(Read(reader), "<" + std::to_string(ERROR_PIPE_NOT_CONNECTED) + ">");  // its writer is gone

    // No limit and the broken flag together let all three writes succeed whether or not the child
    // has opened its end yet.
    HANDLE writer = Queue(L"kernel.back", FALSE, 0, MSGQUEUE_ALLOW_BROKEN);
    child = kernel_test::Spawn({"queue-drain", "kernel.back", "3"});
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(Write(writer, "p" + std::to_string(i) + std::string(1, '\0')));
    EXPECT_EQ(kernel_test::Reap(child), 0);
    CloseHandle(reader);
    CloseHandle(writer);
}

}  // namespace
