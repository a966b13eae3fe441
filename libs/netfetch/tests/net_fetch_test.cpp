/*
 * Drives the NetFetch client against a local HTTP or TLS server and checks three things: the order
 * of the status reports, the files left behind and the requests the server saw. SendRequest
 * returns before the transfer is done, so each test waits for a report before it looks at the
 * results. Files, registry values and certificates live under the host directory that RootPath
 * gives. The plain HTTP tests share a fixture with a fresh server, client and report list for each
 * test; the TLS test builds its own for every case.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "NetFetch.h"
#include "handset/wininet.h"
#include "net_text.h"
#include "handset/host/root.h"
#include "handset/testing/http_server.h"

namespace {

using hs::testing::HttpReply;
using hs::testing::HttpTestServer;

// Collects the client's reports in the order they come. The lock guards the list, so code that
// reads it directly must hold the lock. Codes and WaitFor take it themselves and must not be
// called with it held, as the mutex is not recursive.
struct Statuses {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::pair<DWORD, DWORD>> seen;

    static void Callback(IAsyncNetFetch*, void* context, DWORD status, DWORD value) {
        auto* self = static_cast<Statuses*>(context);
        std::lock_guard guard(self->lock);
        self->seen.emplace_back(status, value);
        self->changed.notify_all();
    }
    // Waits for the count-th report of a status.
    bool WaitFor(DWORD status, size_t count = 1) {
        std::unique_lock guard(lock);
        // The whole history is counted on every wake-up, so reports that came before the call
        // count too. Waiting for the second RECEIVE_COMPLETE therefore works whether or not the
        // first was waited for.
        return changed.wait_for(guard, std::chrono::seconds(20), [&] {
            size_t n = 0;
            for (auto& s : seen) n += s.first == status;
            return n >= count;
        });
    }
    // Progress reports are left out because their number depends on the pieces in which the data
    // arrives; the remaining codes have a fixed order that tests can compare.
    std::vector<DWORD> Codes() {
        std::lock_guard guard(lock);
        std::vector<DWORD> codes;
        for (auto& s : seen)
            if (s.first != NETFETCH_STATUS_PROGRESS) codes.push_back(s.first);
        return codes;
    }
};

// Widens byte by byte, which is right only for ASCII text such as the URLs used here.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The host file behind "\\name".
std::string HostFile(const std::string& name) {
    return hs::RootPath("fs/" + name);
}

// A missing file reads as an empty text, so comparing it with expected content fails without a
// crash. Binary mode keeps the bytes as they were written.
std::string ReadFile(const std::string& name) {
    std::ifstream in(HostFile(name), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Gives each test its own server, client and report list. TearDown releases the client while the
// members still exist, which matters because the client holds a pointer to the report list.
class NetFetch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(CreateAsyncNetFetch(&client_), 0u);
        client_->SetStatusCallback(Statuses::Callback, &statuses_);
    }
    void TearDown() override { EXPECT_EQ(ReleaseAsyncNetFetch(client_), 0u); }
    // By default this is a GET without keep-alive, after which the worker ends by itself; with
    // keep-alive the worker stays, and a test has to wait for RECEIVE_COMPLETE instead. Method 1
    // makes it a POST.
    DWORD Get(const std::string& path, const wchar_t* file, BOOL keepAlive = FALSE, DWORD method = 0) {
        return client_->SendRequest(Wide(server_.Url(path)).c_str(), file, method, L"NetFetch", keepAlive);
    }
    HttpTestServer server_;
    IAsyncNetFetch* client_ = nullptr;
    Statuses statuses_;
};

TEST_F(NetFetch, DownloadsReportingEachStepInOrder) {
    // Longer than the client's 4096-byte read buffer, so the answer takes at least three reads.
    std::string body(10000, 'x');
    server_.Answer("/data.xml", {.headers = {{"X-Ten", "123456789"}}, .body = body, .chunkSize = 3000});
    std::ofstream(HostFile("data.xml")) << "old";  // replaced once the answer is whole
    // Before the first request there is neither a worker to close nor a response to ask about, and
    // each call has its own error code for that.
    EXPECT_EQ(client_->Close(), static_cast<DWORD>(NETFETCH_E_NOT_RUNNING));
    DWORD code = 0;
    EXPECT_EQ(client_->GetStatusCode(&code), static_cast<DWORD>(NETFETCH_E_NO_RESPONSE));
    ASSERT_EQ(Get("/data.xml", L"\\data.xml"), 0u);
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
    EXPECT_EQ(statuses_.Codes(), (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 8, 9, 0}));
    EXPECT_EQ(ReadFile("data.xml"), body);
    EXPECT_FALSE(std::filesystem::exists(HostFile("data.xml.part")));
    {
        std::lock_guard guard(statuses_.lock);
        // Index 5 holds for the unfiltered list as well, since no progress is reported before
        // receiving starts.
        EXPECT_EQ(statuses_.seen[5].second, 10000u);                          // receiving: the content length
        // The list ends with 8, 9 and 0, so the fourth entry from the end is the last progress
        // report, which must have reached the full body length.
        EXPECT_EQ(statuses_.seen[statuses_.seen.size() - 4].second, 10000u);  // the last progress
    }
    EXPECT_EQ(client_->GetStatusCode(&code), 0u);
    EXPECT_EQ(code, 200u);
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("User-Agent"), "NetFetch");
    EXPECT_EQ(requests[0].Header("Accept"), "text/xml, application/xml;q=0.9, */*;q=0");

    wchar_t value[16];
    // The value is nine digits and a carriage return, so with its terminator it needs 11
    // characters. A length of 10 is refused and set to 11, and the next call passes that corrected
    // length on.
    DWORD length = 10;
    EXPECT_EQ(client_->GetResponseHeader(L"X-Ten", value, &length),
              static_cast<DWORD>(NETFETCH_E_OUT_OF_MEMORY));
    EXPECT_EQ(length, 11u);
    EXPECT_EQ(client_->GetResponseHeader(L"X-Ten", value, &length), 0u);
    EXPECT_STREQ(value, L"123456789\r");
    // Header names are matched with their case, unlike HTTP itself, where case does not count.
    EXPECT_EQ(client_->GetResponseHeader(L"x-ten", value, &length),
              static_cast<DWORD>(NETFETCH_E_HEADER_NOT_FOUND));
}

TEST_F(NetFetch, KeepAliveServesTwoRequestsOnOneConnection) {
    server_.Answer("/one", {.headers = {{"X-One", "1"}}, .body = "first"});
    server_.Answer("/two", {.body = "second"});
    ASSERT_EQ(Get("/one", L"\\one.txt", TRUE), 0u);
    // The worker does not end between kept-alive requests, so the end of the first answer is the
    // point at which the next request can go out.
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_RECEIVE_COMPLETE));
    ASSERT_EQ(Get("/two", L"\\two.txt", TRUE), 0u);
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_RECEIVE_COMPLETE, 2));
    // The second request starts at 4: the steps 1 to 3 are not repeated when the worker and its
    // connection are reused.
    EXPECT_EQ(statuses_.Codes(), (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 8, 4, 5, 6, 8}));
    // A lookup reads the last response only.
    wchar_t value[8];
    DWORD length = 8;
    EXPECT_EQ(client_->GetResponseHeader(L"X-One", value, &length),
              static_cast<DWORD>(NETFETCH_E_HEADER_NOT_FOUND));
    EXPECT_EQ(client_->Close(), 0u);
    // There is no wait before this check, so Close must return only after the worker has made its
    // last reports.
    EXPECT_EQ(statuses_.Codes(), (std::vector<DWORD>{1, 2, 3, 4, 5, 6, 8, 4, 5, 6, 8, 9, 0}));
    EXPECT_EQ(server_.Connections(), 1);
    EXPECT_EQ(ReadFile("one.txt"), "first");
    EXPECT_EQ(ReadFile("two.txt"), "second");
}

TEST_F(NetFetch, AnErrorStatusWritesNoFile) {
    ASSERT_EQ(Get("/missing", L"\\missing.txt"), 0u);
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
    // The error report 10 takes the place of 6 and 8: the body of an error answer is never
    // received into a file.
    EXPECT_EQ(statuses_.Codes(), (std::vector<DWORD>{1, 2, 3, 4, 5, 10, 9, 0}));
    {
        std::lock_guard guard(statuses_.lock);
        EXPECT_EQ(statuses_.seen[5].second, static_cast<DWORD>(NETFETCH_E_SERVER_RESPONSE));
    }
    DWORD code = 0;
    // The HTTP status stays readable after the failure, so a caller can tell a 404 from other
    // refused answers.
    EXPECT_EQ(client_->GetStatusCode(&code), 0u);
    EXPECT_EQ(code, 404u);
    EXPECT_FALSE(std::filesystem::exists(HostFile("missing.txt")));
    EXPECT_FALSE(std::filesystem::exists(HostFile("missing.txt.part")));
}

TEST_F(NetFetch, PostsFormEncodedArguments) {
    server_.Answer("/form", {.body = "ok"});
    EXPECT_EQ(client_->AddPostArgument(L"a", L"1&b=2"), 0u);
    EXPECT_EQ(client_->AddPostArgument(L"c", L"3"), 0u);
    // A refused argument must leave no trace: the body checked below holds just the two pairs
    // added before.
    EXPECT_EQ(client_->AddPostArgument(nullptr, L"3"), static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    ASSERT_EQ(Get("/form", L"\\form.txt", FALSE, 1), 0u);
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    // "&" becomes %26 and "=" becomes %3D inside the value, so the server sees one argument a, not
    // a second one named b.
    EXPECT_EQ(requests[0].body, "a=1%26b%3D2&c=3");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
}

TEST_F(NetFetch, ArgumentsOverTheBodyLimitSendNothing) {
    server_.Answer("/form", {.body = "ok"});
    client_->AddPostArgument(L"big", std::wstring(511996, L'v').c_str());  // "big=" and the end make 512001
    ASSERT_EQ(Get("/form", L"\\big.txt", FALSE, 1), 0u);
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
    // The worker stops after 4 without a sent report or an error report 10; the reports 9 and 0
    // still come, so a caller waiting for the end is not left hanging.
    EXPECT_EQ(statuses_.Codes(), (std::vector<DWORD>{1, 2, 3, 4, 9, 0}));
    EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(NetFetch, PicturesAreAskedForAsJpeg) {
    server_.Answer("/map.jpg", {.body = "jpeg"});
    // The same kind of GET as the XML download, but with .jpg names, which changes the Accept
    // header the client sends.
    ASSERT_EQ(Get("/map.jpg", L"\\map.jpg"), 0u);
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].Header("Accept"), "image/jpeg");
    EXPECT_EQ(ReadFile("map.jpg"), "jpeg");
}

TEST_F(NetFetch, CancelMidAnswerKeepsTheOldFile) {
    std::ofstream(HostFile("kept.txt")) << "old";
    // The server stops after 5000 of 20000 bytes, so the answer cannot complete before the cancel.
    server_.Answer("/held", {.body = std::string(20000, 'n'), .chunkSize = 1000, .holdAfter = 5000});
    ASSERT_EQ(Get("/held", L"\\kept.txt"), 0u);
    ASSERT_TRUE(server_.WaitForHold());
    // A progress report shows that part of the body has already arrived, so the cancel really hits
    // a half-finished download.
    ASSERT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_PROGRESS));
    EXPECT_EQ(client_->Cancel(), 0u);
    // Released only after Cancel: the other way round, the rest could arrive and replace the old
    // file.
    server_.Release();
    EXPECT_TRUE(statuses_.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
    EXPECT_EQ(ReadFile("kept.txt"), "old");
    EXPECT_FALSE(std::filesystem::exists(HostFile("kept.txt.part")));
}

// A server that asks for a client certificate: the user's "Qor Agent" certificate of the "MY" store
// answers it and the request is sent again; without one the request fails with the client
// authentication code.
TEST(NetFetchTls, TheAgentsCertificateSignsIn) {
    // The same authority signs the agent's certificate below and is the one the server accepts.
    auto clientCa = hs::testing::MakeSelfSignedCertificate("client CA");
    HttpTestServer asking({.tls = true, .clientCaPem = clientCa.certPem});
    asking.Answer("/agent.xml", {.body = "<agent/>"});
    std::filesystem::create_directories(hs::RootPath("certs/Root"));
    // The server's certificate signs itself, so the client can trust it only when it is in the
    // Root store.
    std::ofstream(hs::RootPath("certs/Root/asking.pem")) << asking.ServerCertificate().certPem;
    // https on its default port, which the name table sends to the server's.
    HKEY hosts = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts", 0, nullptr, 0, 0, nullptr,
                              &hosts, nullptr),
              ERROR_SUCCESS);
    const std::wstring target = L"127.0.0.1:" + std::to_wstring(asking.Port());
    // The size is in bytes and includes the terminator, as REG_SZ data should.
    RegSetValueExW(hosts, L"localhost", 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                   static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(hosts);

    struct Case {
        const char* unit;  // the certificate's organisational unit; null: none in the store
        std::vector<DWORD> statuses;
    };
    // The unit has to match exactly: "Qor Agents" contains the right name and still fails like an
    // empty store. A failure goes from 4 straight to the error report 10.
    const Case cases[] = {
        {nullptr, {1, 2, 3, 4, 10, 9, 0}},
        {"Qor Agents", {1, 2, 3, 4, 10, 9, 0}},
        {"Qor Agent", {1, 2, 3, 4, 5, 6, 8, 9, 0}},
    };
    for (const Case& c : cases) {
        // Empties the store in every round, so that a certificate from the round before cannot
        // answer for this one.
        std::filesystem::remove_all(hs::RootPath("certs/MY"));
        if (c.unit) {
            auto agent = hs::testing::MakeSignedCertificate("handset", clientCa, c.unit);
            std::filesystem::create_directories(hs::RootPath("certs/MY"));
            std::ofstream(hs::RootPath("certs/MY/agent.pem")) << agent.certPem << agent.keyPem;
        }
        IAsyncNetFetch* client = nullptr;
        ASSERT_EQ(CreateAsyncNetFetch(&client), 0u);
        Statuses statuses;
        client->SetStatusCallback(Statuses::Callback, &statuses);
        ASSERT_EQ(client->SendRequest(L"https://localhost/agent.xml", L"\\agent.xml", 0, L"NetFetch", FALSE),
                  0u);
        ASSERT_TRUE(statuses.WaitFor(NETFETCH_STATUS_WORKER_ENDED));
        // The successful row equals that of a plain download: sending again with the certificate
        // adds no second report 4.
        EXPECT_EQ(statuses.Codes(), c.statuses) << (c.unit ? c.unit : "no certificate");
        // The fifth code tells the rows apart, and it has the same index in the unfiltered list
        // because no progress comes before it.
        if (c.statuses[4] == NETFETCH_STATUS_ERROR) {
            std::lock_guard guard(statuses.lock);
            EXPECT_EQ(statuses.seen[4].second,
                      netfetch::MapWinInetError(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED));
        } else {
            EXPECT_EQ(ReadFile("agent.xml"), "<agent/>");
        }
        // Released inside the loop, before the report list that the client points to goes out of
        // scope.
        EXPECT_EQ(ReleaseAsyncNetFetch(client), 0u);
    }
}

TEST_F(NetFetch, RefusesBadArguments) {
    EXPECT_EQ(CreateAsyncNetFetch(nullptr), static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    EXPECT_EQ(ReleaseAsyncNetFetch(nullptr), static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    EXPECT_EQ(qorSetCiqInfo(nullptr, 22, 0), static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    EXPECT_EQ(client_->SendRequest(nullptr, L"\\f", 0, L"a", FALSE),
              static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    // With the backslash this is 261 characters, more than a MAX_PATH buffer of 260 can hold.
    std::wstring longFile = L"\\" + std::wstring(260, L'f');
    EXPECT_EQ(client_->SendRequest(L"http://h/", longFile.c_str(), 0, L"a", FALSE),
              static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    // A null pointer with a length of 4 claims data that is not there.
    EXPECT_EQ(client_->SetHttpOptions(2, nullptr, 4), static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    EXPECT_EQ(client_->AddRequestHeader(L"X: y\r\n", 0, 0), static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    EXPECT_EQ(client_->SetProxy(std::wstring(256, L'p').c_str()),
              static_cast<DWORD>(NETFETCH_E_BAD_ARGUMENT));
    DWORD length = 4;
    // The missing response is reported even though the buffer is null, so that check comes first.
    EXPECT_EQ(client_->GetResponseHeader(L"X", nullptr, &length), static_cast<DWORD>(NETFETCH_E_NO_RESPONSE));
}

}  // namespace
