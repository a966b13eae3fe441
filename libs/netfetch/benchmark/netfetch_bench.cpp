// NetFetch on the loopback test server against plain libcurl doing the same work: a 16 MiB
// download into a file (a new connection each, as NetFetch makes without keep-alive) and 200
// keep-alive requests on one connection, each answer written to its file (one reused curl
// handle). NetFetch flushes each file to storage before it renames it; the "Flushed" figures are
// libcurl doing that too. Both sides' files must be equal before they are timed. Runs on a
// handset of its own, made by the handset tool.
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>

#include "NetFetch.h"
#include "handset/host/root.h"
#include "handset/testing/http_server.h"

namespace {

using hs::testing::HttpReply;
using hs::testing::HttpTestServer;

// Times NetFetch and libcurl against an HTTP server running in this same process. main settles the
// handset root, starts the server, points g_server at it and then runs the registered benchmarks,
// which reach the server through that pointer. NetFetch works asynchronously: its callback counts
// statuses in Progress and the benchmark waits on those counts, while the libcurl calls block
// until done. Each benchmark first asks SameFiles, which runs both sides once and keeps the
// answer.
constexpr size_t kBigSize = 16u << 20;
// The benchmarks' names carry 16MiB and 200, so these constants and the names have to change
// together.
constexpr int kKeepAliveRequests = 200;

// Not owned: it points at a local of main and is valid only while the benchmarks run.
HttpTestServer* g_server = nullptr;

std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

std::string HostFile(const std::string& name) {
    return hs::RootPath("fs/" + name);
}

// A file that cannot be opened reads as empty, so equal contents alone do not prove that the files
// exist.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// NetFetch's statuses, counted, so a run waits on the one it needs.
struct Progress {
    std::mutex lock;
    std::condition_variable changed;
    // The counts only grow during a client's life, so a wait names the total it expects and not
    // the number still to come.
    int received = 0;
    int ended = 0;
    // Never reset: after one error every later wait on this client fails.
    int errors = 0;

    // Wakes the waiting run only for the statuses it waits for, not for each progress report.
    static void Callback(IAsyncNetFetch*, void* context, DWORD status, DWORD) {
        auto* self = static_cast<Progress*>(context);
        if (status != NETFETCH_STATUS_RECEIVE_COMPLETE && status != NETFETCH_STATUS_WORKER_ENDED &&
            status != NETFETCH_STATUS_ERROR)
            return;
        // The waits test the counts under this same lock, so a change cannot slip in between a
        // waiter's test and its sleep.
        std::lock_guard guard(self->lock);
        if (status == NETFETCH_STATUS_RECEIVE_COMPLETE) ++self->received;
        if (status == NETFETCH_STATUS_WORKER_ENDED) ++self->ended;
        if (status == NETFETCH_STATUS_ERROR) ++self->errors;
        self->changed.notify_all();
    }
    // An error ends the wait at once instead of after 60 seconds, and the check after the wait
    // turns it into false.
    bool WaitReceived(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] {
            return received >= count || errors;
        }) && !errors;
    }
    // Here an error does not end the wait early; it is judged only after the worker has ended or
    // the time is up.
    bool WaitEnded(int count) {
        std::unique_lock guard(lock);
        return changed.wait_for(guard, std::chrono::seconds(60), [&] { return ended >= count; }) && !errors;
    }
};

class Client {
public:
    Client() {
        CreateAsyncNetFetch(&client_);
        client_->SetStatusCallback(Progress::Callback, &progress_);
    }
    // progress_ is destroyed after this body has run, so it still exists for a callback that
    // arrives during the release.
    ~Client() { ReleaseAsyncNetFetch(client_); }
    IAsyncNetFetch* operator->() { return client_; }
    Progress& progress() { return progress_; }

private:
    IAsyncNetFetch* client_ = nullptr;
    Progress progress_;
};

// ended is the caller's running total for this client and starts at 0 with a new one: the first
// download waits for 1, the second for 2. Without keep-alive the worker ends after the file, and
// that end is what is awaited.
bool NetFetchDownload(Client& client, int* ended) {
    const std::wstring url = Wide(g_server->Url("/big.bin"));
    if (client->SendRequest(url.c_str(), L"\\big.bin", 0, L"NetFetch", FALSE) != 0) return false;
    return client.progress().WaitEnded(++*ended);
}

// libcurl takes any result other than the full byte count as a failed write. It passes size as 1,
// so fwrite's item count is the byte count.
size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file));
}

bool CurlGet(CURL* easy, const std::string& url, const std::string& path, bool flush = false) {
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    // Set anew on each call, because a reused handle would otherwise keep the last file's pointer,
    // which is closed by then.
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, WriteToFile);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, file);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "NetFetch");
    bool ok = curl_easy_perform(easy) == CURLE_OK;
    // fflush hands stdio's buffer to the system before fsync sends it to storage. With ok last,
    // the flush runs even after a failed transfer and cannot hide the failure.
    if (flush) ok = std::fflush(file) == 0 && fsync(fileno(file)) == 0 && ok;
    std::fclose(file);
    return ok;
}

bool CurlDownload(bool flush = false) {
    // A new handle has no connection to reuse, so each download opens its own.
    CURL* easy = curl_easy_init();
    const bool ok = CurlGet(easy, g_server->Url("/big.bin"), HostFile("curl-big.bin"), flush);
    curl_easy_cleanup(easy);
    return ok;
}

bool NetFetchKeepAlive(Client& client) {
    const std::wstring url = Wide(g_server->Url("/small.xml"));
    // The total goes on across runs: after 200 earlier answers the first request here waits for
    // 201. Waiting for each answer keeps the requests one at a time.
    const int before = client.progress().received;
    for (int i = 1; i <= kKeepAliveRequests; ++i) {
        if (client->SendRequest(url.c_str(), L"\\small.xml", 0, L"NetFetch", TRUE) != 0) return false;
        if (!client.progress().WaitReceived(before + i)) return false;
    }
    return true;
}

// The connection is kept in the handle, so all requests have to go through the same one.
bool CurlKeepAlive(CURL* easy, bool flush = false) {
    for (int i = 0; i < kKeepAliveRequests; ++i)
        if (!CurlGet(easy, g_server->Url("/small.xml"), HostFile("curl-small.xml"), flush)) return false;
    return true;
}

// Both sides give the same files before either is timed.
bool SameFiles() {
    // A static is initialised once, so the comparison runs in the first benchmark, before its
    // timed loop, and a failure is remembered for the others too.
    static const bool same = [] {
        Client client;
        int ended = 0;
        CURL* easy = curl_easy_init();
        const bool done = NetFetchDownload(client, &ended) && CurlDownload() && NetFetchKeepAlive(client) &&
                          CurlKeepAlive(easy);
        curl_easy_cleanup(easy);
        client->Close();
        return done && Contents(HostFile("big.bin")).size() == kBigSize &&
               Contents(HostFile("big.bin")) == Contents(HostFile("curl-big.bin")) &&
               Contents(HostFile("small.xml")) == Contents(HostFile("curl-small.xml"));
    }();
    return same;
}

void NetFetchDownload16MiB(benchmark::State& state) {
    if (!SameFiles()) return state.SkipWithError("NetFetch and libcurl disagree");
    Client client;
    // Lives as long as the client, outside the loop, since the client's counts carry on from one
    // iteration to the next.
    int ended = 0;
    for (auto _ : state)
        if (!NetFetchDownload(client, &ended)) return state.SkipWithError("the download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void CurlDownload16MiB(benchmark::State& state) {
    if (!SameFiles()) return state.SkipWithError("NetFetch and libcurl disagree");
    for (auto _ : state)
        if (!CurlDownload()) return state.SkipWithError("the download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void CurlDownload16MiBFlushed(benchmark::State& state) {
    if (!SameFiles()) return state.SkipWithError("NetFetch and libcurl disagree");
    for (auto _ : state)
        if (!CurlDownload(true)) return state.SkipWithError("the download failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBigSize));
}

void NetFetchKeepAlive200(benchmark::State& state) {
    if (!SameFiles()) return state.SkipWithError("NetFetch and libcurl disagree");
    Client client;
    for (auto _ : state) {
        if (!NetFetchKeepAlive(client)) return state.SkipWithError("a request failed");
        // Closing is timed, just as the curl side makes and cleans up its handle inside its loop.
        client->Close();
    }
}

void CurlReusedHandle(benchmark::State& state, bool flush) {
    if (!SameFiles()) return state.SkipWithError("NetFetch and libcurl disagree");
    for (auto _ : state) {
        CURL* easy = curl_easy_init();
        const bool ok = CurlKeepAlive(easy, flush);
        // Comes before the check, so the early return leaves no handle open.
        curl_easy_cleanup(easy);
        if (!ok) return state.SkipWithError("a request failed");
    }
}
void CurlReusedHandle200(benchmark::State& state) {
    CurlReusedHandle(state, false);
}
void CurlReusedHandle200Flushed(benchmark::State& state) {
    CurlReusedHandle(state, true);
}

// Real time, because much of the work is done by other threads or spent waiting, which this
// thread's CPU time would not show.
BENCHMARK(NetFetchDownload16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlDownload16MiB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(NetFetchKeepAlive200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlReusedHandle200)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlDownload16MiBFlushed)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(CurlReusedHandle200Flushed)->Unit(benchmark::kMillisecond)->UseRealTime();

// Returns the status from std::system, where 0 means success; other values are not plain exit
// codes.
int Tool(const std::string& arguments) {
    const std::string command = std::string(HANDSET_TOOL) + " " + arguments + " >/dev/null 2>&1";
    return std::system(command.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    // The handset library settles on its root as the process starts: a run without one of its
    // own starts again on a new one.
    const char* owned = std::getenv("NETFETCH_BENCH_ROOT");
    if (!std::getenv("HANDSET_ROOT")) {
        std::string root = (std::filesystem::temp_directory_path() / "netfetch-bench-XXXXXX").string();
        // mkdtemp replaces the X's in place, so root holds the real directory name afterwards.
        if (!mkdtemp(root.data())) return 2;
        setenv("HANDSET_ROOT", root.c_str(), 1);
        // Marks the root as made here: the restarted process finds it in owned and removes it at
        // the end, while a root given by the caller is left alone.
        setenv("NETFETCH_BENCH_ROOT", root.c_str(), 1);
        // Returns only on failure. On success main starts over with HANDSET_ROOT set and skips
        // this block.
        execv("/proc/self/exe", argv);
        return 2;
    }
    // The library may have made the handset already as this process started.
    const bool made = Tool("init") == 0 || std::filesystem::exists(hs::RootPath("fs"));
    if (made) {
        curl_global_init(CURL_GLOBAL_DEFAULT);
        HttpTestServer server;
        server.Answer("/big.bin", HttpReply{.body = std::string(kBigSize, 'n'), .chunkSize = 64 * 1024});
        server.Answer("/small.xml", HttpReply{.body = "<forecast city=\"Berlin\" temperature=\"21\"/>"});
        g_server = &server;
        benchmark::Initialize(&argc, argv);
        benchmark::RunSpecifiedBenchmarks();
        benchmark::Shutdown();
        // Cleared while the server still exists; it is destroyed at the end of this block.
        g_server = nullptr;
        curl_global_cleanup();
    }
    if (owned) std::filesystem::remove_all(owned);
    return made ? 0 : 1;
}
