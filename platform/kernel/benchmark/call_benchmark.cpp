// The round trip of a call to another process against a SendMessage (WM_COPYDATA) of the same
// bytes to a window of that process, the way a program would otherwise ask it. Runs on a handset
// of its own; the server is this program started again with --serve. Prints each size's ratio
// and the goal it is held to.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "handset/host/calls.h"

// Handed to posix_spawn so that the server inherits HANDSET_ROOT.
extern char** environ;

namespace {

constexpr const wchar_t* kEndpoint = L"bench.calls";
constexpr const wchar_t* kWindowClass = L"BenchServer";
constexpr double kGoalRatio = 1.0;
constexpr double kGoalMicroseconds = 20.0;

// What both servers answer: it depends on every byte's place, so a wrong copy shows.
int64_t Digest(const uint8_t* bytes, size_t size) {
    // Mixes in the size, every 61st byte and the last one, which keeps the digest cheap beside the
    // copying that is measured: 65536 bytes take 1075 steps and one more for the end.
    uint64_t h = 1469598103934665603ull ^ size;
    for (size_t i = 0; i < size; i += 61) h = (h ^ bytes[i]) * 1099511628211ull;
    if (size) h = (h ^ bytes[size - 1]) * 1099511628211ull;
    // The top bit is cleared, so the answer is never negative.
    return int64_t(h & 0x7FFFFFFFFFFFFFFFull);
}

LRESULT CALLBACK ServerProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COPYDATA) {
        auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
        // The digest travels back as the message's result, so SendMessageW hands it straight to
        // the caller.
        return LRESULT(Digest(static_cast<const uint8_t*>(cds->lpData), cds->cbData));
    }
    return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Answers calls on a thread of their own and window messages on this one, which made the window
// and so must fetch its messages. The endpoint and the window both exist before the ready event is
// set, so the parent finds them once its wait ends. The return values 10 to 12 tell which step
// failed.
int Serve() {
    hs::kernel::EndpointId id = hs::kernel::OpenEndpoint(kEndpoint);
    if (!id) return 10;
    std::thread([id] {
        hs::kernel::IncomingCall call;
        while (hs::kernel::NextCall(id, &call, INFINITE)) {
            const int64_t digest = Digest(static_cast<const uint8_t*>(call.in()), call.inBytes());
            // Echoes no more than the caller has room for. A caller without an output buffer gets
            // only the digest, and the memcpy is left out.
            const uint32_t n = std::min(call.inBytes(), call.outCapacity());
            if (n) std::memcpy(call.out(), call.in(), n);
            call.Reply(digest, n);
        }
    }).detach();
    WNDCLASSW wc{};
    wc.lpfnWndProc = ServerProc;
    wc.lpszClassName = kWindowClass;
    RegisterClassW(&wc);
    if (!CreateWindowExW(0, kWindowClass, L"", 0, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr)) return 11;
    // Opened, not created: the parent must have made the event before it starts the server, and
    // without it the server gives up with 12.
    HANDLE ready = OpenEventW(EVENT_ALL_ACCESS, FALSE, L"bench.ready");
    if (!ready || !SetEvent(ready)) return 12;
    MSG msg;
    while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
    return 0;
}

std::vector<uint8_t> Bytes(size_t size) {
    std::vector<uint8_t> bytes(size);
    // The first term alone repeats every 256 bytes; adding i >> 8 makes the blocks differ. Byte 0
    // is 0 and byte 256 is 1, so a block copied to the wrong place can be told.
    for (size_t i = 0; i < size; ++i) bytes[i] = uint8_t(i * 31 + (i >> 8));
    return bytes;
}

void BM_CallRoundTrip(benchmark::State& state) {
    const auto in = Bytes(size_t(state.range(0)));
    const hs::kernel::EndpointId id = hs::kernel::FindEndpoint(kEndpoint);
    const hs::kernel::CallRequest request{1, {}, in.data(), uint32_t(in.size())};
    hs::kernel::CallReply reply;
    // One checked call before the timed loop: a missing server or a wrong answer ends the run with
    // an error instead of a figure, and the check itself is not timed.
    if (hs::kernel::Call(id, request, &reply, INFINITE) != hs::kernel::CallStatus::Ok ||
        reply.result != Digest(in.data(), in.size())) {
        state.SkipWithError("the call's server answered wrongly");
        return;
    }
    for (auto _ : state) {
        hs::kernel::Call(id, request, &reply, INFINITE);
        benchmark::DoNotOptimize(reply.result);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
// The sizes must be the same here, at BM_SendMessageRoundTrip and in RatioReporter::Finalize,
// which pairs the two benchmarks by name and size.
BENCHMARK(BM_CallRoundTrip)->Arg(0)->Arg(64)->Arg(4096)->Arg(65536);

void BM_SendMessageRoundTrip(benchmark::State& state) {
    auto in = Bytes(size_t(state.range(0)));
    HWND server = FindWindowW(kWindowClass, nullptr);
    COPYDATASTRUCT cds{1, DWORD(in.size()), in.empty() ? nullptr : in.data()};
    // The window is tested first, so nothing is sent when it was not found. The digest compared is
    // the one the call benchmark expects, which holds both ways to the same work.
    if (!server ||
        SendMessageW(server, WM_COPYDATA, 0, LPARAM(&cds)) != LRESULT(Digest(in.data(), in.size()))) {
        state.SkipWithError("the window answered wrongly");
        return;
    }
    for (auto _ : state) benchmark::DoNotOptimize(SendMessageW(server, WM_COPYDATA, 0, LPARAM(&cds)));
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}
BENCHMARK(BM_SendMessageRoundTrip)->Arg(0)->Arg(64)->Arg(4096)->Arg(65536);

// 64 KiB each way: the figure the device host's largest I/O controls will see.
void BM_CallRoundTripBothWays(benchmark::State& state) {
    const auto in = Bytes(size_t(state.range(0)));
    std::vector<uint8_t> out(in.size());
    const hs::kernel::EndpointId id = hs::kernel::FindEndpoint(kEndpoint);
    const hs::kernel::CallRequest request{
        1, {}, in.data(), uint32_t(in.size()), out.data(), uint32_t(out.size())};
    hs::kernel::CallReply reply;
    // The server echoes its input, so equal buffers show that the bytes came through both ways.
    if (hs::kernel::Call(id, request, &reply, INFINITE) != hs::kernel::CallStatus::Ok || out != in) {
        state.SkipWithError("the call's server answered wrongly");
        return;
    }
    for (auto _ : state) hs::kernel::Call(id, request, &reply, INFINITE);
    // Doubled because each call carries the bytes there and back.
    state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0) * 2);
}
BENCHMARK(BM_CallRoundTripBothWays)->Arg(65536);

// Prints the console's lines, then each size's call against its SendMessage.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred) continue;
            // With repetitions, the median stands for the size.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            // Iteration and aggregate runs share one run name, so the last one written stands. The
            // library reports aggregates after the single runs, which lets the median replace
            // them.
            if (run.run_type == Run::RT_Iteration || median)
                times_[run.run_name.str()] = run.GetAdjustedRealTime() / 1000.0;  // ns to µs
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf(
            "\ncall round trip against SendMessage of the same bytes (goal: ratio <= %.1f, call < %.0f us)\n",
            kGoalRatio, kGoalMicroseconds);
        for (const char* bytes : {"0", "64", "4096", "65536"}) {
            auto call = times_.find(std::string("BM_CallRoundTrip/") + bytes);
            auto send = times_.find(std::string("BM_SendMessageRoundTrip/") + bytes);
            // A size lacks its partner when a filter left one benchmark out or its run failed; it
            // then gets no line.
            if (call == times_.end() || send == times_.end()) continue;
            // Both goals must be met. A call of 12 us against 15 us has ratio 0.80 and is ok; 24
            // us against 30 us has the same ratio but is MISSED, being over 20 us.
            const double ratio = call->second / send->second;
            std::printf("  %6s bytes: call %7.2f us, SendMessage %7.2f us, ratio %.2f %s\n", bytes,
                        call->second, send->second, ratio,
                        ratio <= kGoalRatio && call->second < kGoalMicroseconds ? "ok" : "MISSED");
        }
    }

private:
    std::map<std::string, double> times_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "--serve") == 0) return Serve();
    std::string root = (std::filesystem::temp_directory_path() / "handset-bench-XXXXXX").string();
    // mkdtemp fills in the X's in place, so root holds the real directory name from here on.
    if (!mkdtemp(root.data())) return 2;
    // Comes before the first handset call and before the spawn, so that this process and the
    // server share the new root.
    setenv("HANDSET_ROOT", root.c_str(), 1);
    HANDLE ready = CreateEventW(nullptr, FALSE, FALSE, L"bench.ready");
    std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    char serve[] = "--serve";
    char* serverArgv[] = {self.data(), serve, nullptr};
    pid_t server = 0;
    if (posix_spawn(&server, self.c_str(), nullptr, nullptr, serverArgv, environ) != 0) return 3;
    // Nothing may be measured before the server has its endpoint and window. A server that failed
    // to start shows here as a time-out after 10 seconds.
    if (WaitForSingleObject(ready, 10000) != WAIT_OBJECT_0) return 4;
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    // The server's message loop does not end by itself, so it is killed, and waited for so that it
    // is gone before its root is removed.
    kill(server, SIGKILL);
    waitpid(server, nullptr, 0);
    std::error_code ec;
    // With the error code given, a directory that cannot be removed raises no exception and does
    // not change the exit code.
    std::filesystem::remove_all(root, ec);
    return 0;
}
