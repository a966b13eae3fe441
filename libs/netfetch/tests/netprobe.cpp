// netprobe URL FILE [--post NAME=VALUE]... [--keep-alive URL2 FILE2]: requests through NetFetch.dll
// as an outside caller makes them, printing "status S VALUE" for each status, then "http CODE" and
// "error CODE" of the last request.
#include <windows.h>

#include <cstdio>
#include <mutex>
#include <condition_variable>
#include <sstream>
#include <string>
#include <vector>

#include "NetFetch.h"

namespace {

// Guards g_completed and g_done, which the callback writes and main waits on.
std::mutex g_lock;
std::condition_variable g_changed;
// Counts requests that ended either way, by completion or by error.
int g_completed = 0;
int g_requests = 1;
bool g_done = false;  // the worker ended after the last request completed

void Status(IAsyncNetFetch*, void*, DWORD status, DWORD value) {
    std::printf("status %u %u\n", static_cast<unsigned>(status), static_cast<unsigned>(value));
    std::fflush(stdout);
    std::lock_guard guard(g_lock);
    if (status == NETFETCH_STATUS_RECEIVE_COMPLETE || status == NETFETCH_STATUS_ERROR) ++g_completed;
    // With two requests, a worker that ends after the first finds g_completed at 1, below 2, so
    // main goes on waiting.
    if (status == NETFETCH_STATUS_WORKER_ENDED && g_completed >= g_requests) g_done = true;
    g_changed.notify_all();
}

// Splits at white space only. Quotes have no meaning here, so a file name with a space becomes two
// words.
std::vector<std::wstring> Words(const wchar_t* line) {
    std::wistringstream in(line);
    std::vector<std::wstring> words;
    for (std::wstring word; in >> word;) words.push_back(word);
    return words;
}

}  // namespace

int main() {
    std::vector<std::wstring> args = Words(GetCommandLineW());
    // The command line may come with or without the program's name in front; it is dropped only
    // when found, so that args[0] is the URL.
    if (!args.empty() && args[0].find(L"netprobe") != std::wstring::npos) args.erase(args.begin());
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: netprobe URL FILE [--post NAME=VALUE]... [--keep-alive URL2 FILE2]\n");
        return 2;
    }
    HMODULE library = LoadLibraryW(L"NetFetch.dll");
    auto create =
        reinterpret_cast<DWORD (*)(IAsyncNetFetch**)>(GetProcAddress(library, "CreateAsyncNetFetch"));
    auto release =
        reinterpret_cast<DWORD (*)(IAsyncNetFetch*)>(GetProcAddress(library, "ReleaseAsyncNetFetch"));
    IAsyncNetFetch* client = nullptr;
    // The order matters: create is called only after both pointers are known to be set.
    if (!create || !release || create(&client) != NETFETCH_OK) {
        std::fprintf(stderr, "netprobe: NetFetch.dll is not there\n");
        return 1;
    }
    client->SetStatusCallback(Status, nullptr);
    DWORD method = 0;
    std::wstring second, secondFile;
    for (size_t i = 2; i < args.size(); ++i) {
        if (args[i] == L"--post" && i + 1 < args.size()) {
            const std::wstring& pair = args[++i];
            // Only the first equals sign divides: "a=b=c" gives the name "a" and the value "b=c".
            // Without one, the whole word is the name and the value is empty.
            size_t equals = pair.find(L'=');
            client->AddPostArgument(pair.substr(0, equals).c_str(),
                                    equals == std::wstring::npos ? L"" : pair.substr(equals + 1).c_str());
            method = 1;
        } else if (args[i] == L"--keep-alive" && i + 2 < args.size()) {
            second = args[i + 1];
            secondFile = args[i + 2];
            i += 2;
        }
    }
    const BOOL keepAlive = second.empty() ? FALSE : TRUE;
    // Set before the first SendRequest, because the callback compares g_completed with it.
    g_requests = keepAlive ? 2 : 1;
    DWORD sent = client->SendRequest(args[0].c_str(), args[1].c_str(), method, L"netprobe", keepAlive);
    if (sent != NETFETCH_OK) {
        std::printf("refused %u\n", static_cast<unsigned>(sent));
        release(client);
        return 1;
    }
    if (keepAlive) {
        {
            std::unique_lock guard(g_lock);
            // The condition is tested before sleeping, so a request that completed before this
            // line is not missed. The wait lasts 60 seconds at most.
            g_changed.wait_for(guard, std::chrono::seconds(60), [] { return g_completed >= 1; });
        }
        client->SendRequest(second.c_str(), secondFile.c_str(), 0, L"netprobe", FALSE);
    }
    {
        std::unique_lock guard(g_lock);
        // g_done is set after the worker's last status line has been printed and flushed, so the
        // result lines below follow it.
        g_changed.wait_for(guard, std::chrono::seconds(60), [] { return g_done; });
    }
    DWORD code = 0;
    client->GetStatusCode(&code);
    std::printf("http %u\nerror %u\n", static_cast<unsigned>(code),
                static_cast<unsigned>(client->GetErrorCode()));
    release(client);
    return 0;
}
