/*
 * Exercises calls to endpoints from both ends. Some tests start child processes that serve or
 * call, while others open an endpoint here and play the server themselves with NextCall and Reply.
 * ServerProcess ties a serving child to a scope: it waits for the child's ready event before
 * looking up the endpoint, and kills and reaps the child at the end unless told to forget it.
 * Between them the tests cover large payloads, many callers at once, a server's death, refused or
 * unanswered calls, a full pool and a caller that is terminated.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>
#include <windows.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "handset/host/calls.h"
#include "handset/host/kernel.h"
#include "kernel_test_support.h"

namespace {

using hs::kernel::Call;
using hs::kernel::CallReply;
using hs::kernel::CallRequest;
using hs::kernel::CallStatus;
using hs::kernel::EndpointId;
using hs::kernel::IncomingCall;

// A server process from the test child, serving `name` on `threads` threads.
class ServerProcess {
public:
    // The ready event ("calls.big.ready" for "calls.big") exists before the child starts, and
    // being auto-reset it keeps a signal that comes before the wait. The endpoint is looked up
    // only after that signal. The name is widened char by char, so it has to be ASCII.
    explicit ServerProcess(const std::string& name, int threads = 1) : name_(name) {
        std::wstring ready(name.begin(), name.end());
        HANDLE e = CreateEventW(nullptr, FALSE, FALSE, (ready + L".ready").c_str());
        pid_ = kernel_test::Spawn({"serve", name, std::to_string(threads)});
        EXPECT_GT(pid_, 0);
        EXPECT_EQ(WaitForSingleObject(e, INFINITE), WAIT_OBJECT_0);
        CloseHandle(e);
        id_ = hs::kernel::FindEndpoint(ready.c_str());
    }
    // Reaping after the kill keeps the dead child from staying behind as a zombie.
    ~ServerProcess() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            kernel_test::Reap(pid_);
        }
    }
    EndpointId id() const { return id_; }
    pid_t pid() const { return pid_; }
    // For a child the test has already reaped: its pid may since belong to another process, which
    // the destructor would otherwise kill.
    void Forget() { pid_ = 0; }

private:
    std::string name_;
    pid_t pid_ = 0;
    EndpointId id_ = 0;
};

TEST(Calls, CarrySixtyFourKiBEachWayBetweenTwoProcesses) {
    ServerProcess server("calls.big");
    ASSERT_NE(server.id(), 0u);
    std::vector<uint8_t> in(64 * 1024), out(64 * 1024, 0);
    // i * 7 alone repeats every 256 bytes; i >> 9 shifts the pattern for each 512-byte block, so a
    // misplaced block shows. Bytes 0 and 256 are 0, but byte 512 is 1.
    for (size_t i = 0; i < in.size(); ++i) in[i] = uint8_t(i * 7 + (i >> 9));
    CallReply reply;
    ASSERT_EQ(Call(server.id(),
                   CallRequest{1, {5}, in.data(), uint32_t(in.size()), out.data(), uint32_t(out.size())},
                   &reply, INFINITE),
              CallStatus::Ok);
    // The server adds its argument to the input size, 65536 + 5 = 65541, and sends each byte back
    // XORed with 0xA5, so 0x07 returns as 0xA2. An untouched or merely echoed buffer would fail.
    EXPECT_EQ(reply.result, int64_t(in.size() + 5));
    ASSERT_EQ(reply.outBytes, out.size());
    for (size_t i = 0; i < in.size(); ++i) ASSERT_EQ(out[i], in[i] ^ 0xA5) << "at " << i;
    // This request makes the child exit by itself with status 0, hence the Reap and Forget that
    // follow.
    EXPECT_EQ(Call(server.id(), CallRequest{3}, &reply, INFINITE), CallStatus::Ok);
    EXPECT_EQ(kernel_test::Reap(server.pid()), 0);
    server.Forget();
}

TEST(Calls, FromThirtyTwoThreadsOfEightProcessesEachGetTheirOwnReply) {
    ServerProcess server("calls.many", 4);
    std::vector<pid_t> clients;
    // All eight clients are started before any is reaped, so they compete for the four serving
    // threads. Their exit status is all this test sees of them.
    for (int i = 0; i < 8; ++i)
        clients.push_back(kernel_test::Spawn({"call", "calls.many", "4", "300", "1000"}));
    for (pid_t pid : clients) EXPECT_EQ(kernel_test::Reap(pid), 0);
}

TEST(Calls, AServerKilledWhileServingFailsTheCallAtOnce) {
    ServerProcess server("calls.killed");
    HANDLE hung = CreateEventW(nullptr, FALSE, FALSE, L"calls.killed.hung");
    // The kill waits for the child's signal that it is inside the request. The call below has no
    // time limit, so only the server's death can end it.
    std::thread killer([&] {
        WaitForSingleObject(hung, INFINITE);
        kill(server.pid(), SIGKILL);
    });
    CallReply reply;
    const DWORD start = GetTickCount();
    EXPECT_EQ(Call(server.id(), CallRequest{2}, &reply, INFINITE), CallStatus::ServerGone);
    EXPECT_LT(GetTickCount() - start, 5000u);
    killer.join();
    // Its endpoint went with it.
    EXPECT_EQ(Call(server.id(), CallRequest{1}, &reply, INFINITE), CallStatus::NoServer);
    EXPECT_EQ(hs::kernel::FindEndpoint(L"calls.killed"), 0u);
    CloseHandle(hung);
}

TEST(Calls, BadCallsGetAClearStatusAndLeaveNothingBehind) {
    EndpointId idle = hs::kernel::OpenEndpoint(L"calls.idle");
    ASSERT_NE(idle, 0u);
    EXPECT_EQ(hs::kernel::OpenEndpoint(L"calls.idle"), 0u);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
    // The id is kept after closing to show that a stale one is refused like an id of 0.
    EndpointId closed = hs::kernel::OpenEndpoint();
    hs::kernel::CloseEndpoint(closed);
    uint8_t byte = 0;
    // The oversized case claims kMaxCallBytes in and 1 out but points at a single byte, so it must
    // be refused on its sizes before any byte is copied.
    struct Case {
        const char* what;
        EndpointId endpoint;
        CallRequest request;
        CallStatus expected;
    } cases[] = {
        {"no endpoint", 0, CallRequest{}, CallStatus::NoServer},
        {"a closed endpoint", closed, CallRequest{}, CallStatus::NoServer},
        {"more than the pool", idle, CallRequest{1, {}, &byte, uint32_t(hs::kernel::kMaxCallBytes), &byte, 1},
         CallStatus::TooLarge},
        {"in bytes without a buffer", idle, CallRequest{1, {}, nullptr, 4}, CallStatus::InvalidArgument},
        {"nobody serving", idle, CallRequest{1, {}, &byte, 1}, CallStatus::TimedOut},
    };
    for (const Case& c : cases) {
        // Filled with 7s so that the check below proves a failed call clears the result. The 20 ms
        // limit matters only to the case that nobody serves.
        CallReply reply{7, 7, 7};
        EXPECT_EQ(Call(c.endpoint, c.request, &reply, 20), c.expected) << c.what;
        EXPECT_EQ(reply.result, 0) << c.what;
    }
    EXPECT_EQ(hs::kernel::PendingCalls(idle), 0u) << "a timed-out call is taken back";
    EXPECT_EQ(CallStatusError(CallStatus::TooLarge), DWORD(ERROR_BUFFER_OVERFLOW));

    // A server that lets a call go without replying.
    hs::kernel::ProcessKey caller = 0;
    std::thread dropper([idle, &caller] {
        IncomingCall call;
        if (!hs::kernel::NextCall(idle, &call, INFINITE)) return;
        caller = call.callerKey();
        // Assigning an empty call lets go of the taken one without a Reply; the client must then
        // get Dropped instead of waiting for ever. The key is read first, while the call is still
        // held.
        call = IncomingCall{};
    });
    CallReply reply;
    EXPECT_EQ(Call(idle, CallRequest{1}, &reply, INFINITE), CallStatus::Dropped);
    dropper.join();
    EXPECT_EQ(caller, hs::kernel::MyProcessKey()) << "the server knows its caller by its entry";
    hs::kernel::CloseEndpoint(idle);
}

TEST(Calls, ACallThatFitsWaitsWhileThePoolIsHeldByOthers) {
    EndpointId id = hs::kernel::OpenEndpoint();
    // One such call fits, but two need kMaxCallBytes + 8192.
    const uint32_t big = uint32_t(hs::kernel::kMaxCallBytes / 2 + 4096);  // two of them do not fit
    std::vector<uint8_t> first(big, 1), second(big, 2);
    CallStatus firstStatus = CallStatus::NoServer;
    std::thread client([&] {
        CallReply reply;
        firstStatus = Call(id, CallRequest{1, {}, first.data(), big}, &reply, INFINITE);
    });
    IncomingCall held;
    // From here until held.Reply the first call keeps its share of the pool, so the second has to
    // wait for room.
    ASSERT_TRUE(hs::kernel::NextCall(id, &held, INFINITE));
    CallReply reply;
    // The request would fit an empty pool, so it ends in TimedOut and not TooLarge.
    EXPECT_EQ(Call(id, CallRequest{2, {}, second.data(), big}, &reply, 30), CallStatus::TimedOut);
    EXPECT_EQ(hs::kernel::PendingCalls(id), 0u);
    held.Reply(1);
    client.join();
    EXPECT_EQ(firstStatus, CallStatus::Ok);
    // The pool is free again: the same call goes through.
    std::thread server([id] {
        IncomingCall call;
        // Replies with the last input byte, which is 2 throughout the second buffer, so the
        // expected result shows the data reached the server.
        if (hs::kernel::NextCall(id, &call, INFINITE))
            call.Reply(static_cast<const uint8_t*>(call.in())[call.inBytes() - 1]);
    });
    EXPECT_EQ(Call(id, CallRequest{2, {}, second.data(), big}, &reply, INFINITE), CallStatus::Ok);
    EXPECT_EQ(reply.result, 2);
    server.join();
    hs::kernel::CloseEndpoint(id);
}

TEST(Calls, ATerminatedThreadWaitingInACallEndsAndLetsTheCallGo) {
    EndpointId idle = hs::kernel::OpenEndpoint();
    HANDLE started = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    struct Args {
        EndpointId id;
        HANDLE started;
    } args{idle, started};
    HANDLE thread = CreateThread(
        nullptr, 0,
        [](LPVOID p) -> DWORD {
            auto* a = static_cast<Args*>(p);
            SetEvent(a->started);
            CallReply reply;
            Call(a->id, CallRequest{1}, &reply, INFINITE);
            // Reached only if the call returns; exit code 9 below therefore shows that the thread
            // was ended inside it.
            return 1;
        },
        &args, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(started, INFINITE), WAIT_OBJECT_0);
    // Taken and let go by a server: the client is asleep in the call by then.
    IncomingCall call;
    ASSERT_TRUE(hs::kernel::NextCall(idle, &call, INFINITE));
    EXPECT_TRUE(TerminateThread(thread, 9));
    EXPECT_EQ(WaitForSingleObject(thread, INFINITE), WAIT_OBJECT_0);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeThread(thread, &code));
    EXPECT_EQ(code, 9u);
    call.Reply(1);  // nobody collects it: the record is freed
    CloseHandle(thread);
    CloseHandle(started);
    hs::kernel::CloseEndpoint(idle);
}

}  // namespace
