/*
 * Drives the WinINet calls against HTTP servers on the loopback address and compares what the
 * caller gets with what the server recorded. The synchronous tests mostly share a root handle from
 * a fixture and read answers in a loop until a read gives zero bytes. The asynchronous ones pass
 * the address of an AsyncRecord as the context; its callback stores statuses and completions under
 * a lock, and the test takes the completions one by one. Such a record has to outlive the handles
 * that report to it. Answers are registered on a server before the request that wants them.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <vector>
#include <fstream>
#include <string>
#include <thread>

#include "windows.h"
#include "handset/host/root.h"
#include "handset/testing/http_server.h"
#include "handset/wininet.h"

namespace {

using hs::testing::HttpReply;
using hs::testing::HttpTestServer;

// Widens char by char without decoding, so it suits ASCII text such as the test URLs and reason
// phrases.
std::wstring Wide(const std::string& text) {
    return std::wstring(text.begin(), text.end());
}

// The whole answer, read as the forecast service reads it (chunks of at most 512 bytes).
bool ReadAll(HINTERNET url, std::string* body) {
    char chunk[512];
    for (;;) {
        DWORD got = 0;
        // What was read before a failure stays in the body; the "/cut" test counts those bytes.
        if (!InternetReadFile(url, chunk, sizeof chunk, &got)) return false;
        // A read that succeeds with zero bytes marks the end of the answer.
        if (got == 0) return true;
        body->append(chunk, got);
    }
}

// The buffer works both ways: a custom header's name goes in and its value comes out over it. A
// failure comes back as the error number in angle brackets, so a test can compare it like a value.
std::wstring QueryText(HINTERNET url, DWORD level, const wchar_t* name = nullptr) {
    wchar_t buffer[256] = {};
    if (name) wcscpy(buffer, name);
    DWORD size = sizeof buffer;
    if (!HttpQueryInfoW(url, level, buffer, &size, nullptr))
        return L"<" + std::to_wstring(GetLastError()) + L">";
    return buffer;
}

// Gives each test its own server and synchronous root handle, so request and connection counts
// start from zero.
class WinInet : public ::testing::Test {
protected:
    void SetUp() override {
        internet_ = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
        ASSERT_NE(internet_, nullptr);
    }
    void TearDown() override { InternetCloseHandle(internet_); }
    // Returns null when the open fails and leaves the error for GetLastError. The caller closes
    // the handle.
    HINTERNET Open(const std::string& url, DWORD flags = INTERNET_FLAG_NO_CACHE_WRITE) {
        return InternetOpenUrlW(internet_, Wide(url).c_str(), nullptr, 0, flags, 0);
    }
    HttpTestServer server_;
    HINTERNET internet_ = nullptr;
};

TEST_F(WinInet, AnswersArriveWholeWithTheirStatusAndHeaders) {
    std::string big(100000, '\0');
    // The repeating alphabet makes lost or repeated bytes show, which a body of one letter would
    // hide unless its length changed.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
    struct Case {
        const char* path;
        HttpReply reply;
    };
    // Chunks of 777 bytes do not line up with the 512-byte reads, so reads have to cross chunk
    // borders. The 204 case has no body at all.
    const Case cases[] = {
        {"/plain", {.body = "<weather>sunny</weather>"}},
        {"/chunked", {.body = big, .chunked = true, .chunkSize = 777}},
        {"/slow", {.body = big, .chunkSize = 30000, .delayMs = 20}},
        {"/missing", {.status = 404, .reason = "Not Found", .body = "gone"}},
        {"/empty", {.status = 204, .reason = "No Content"}},
    };
    for (const auto& c : cases) server_.Answer(c.path, c.reply);
    for (const auto& c : cases) {
        HINTERNET url = Open(server_.Url(c.path));
        ASSERT_NE(url, nullptr) << c.path << " " << GetLastError();
        DWORD available = 0;
        ASSERT_TRUE(InternetQueryDataAvailable(url, &available, 0, 0));
        // Asking what is available takes nothing from the answer: the whole body is still compared
        // below. Zero is expected just for the empty body.
        EXPECT_EQ(available > 0, !c.reply.body.empty()) << c.path;
        std::string body;
        // HTTP/1.1 can reuse a connection once the previous answer has been taken from it, so
        // reading to the end here supports the connection count checked at the end.
        ASSERT_TRUE(ReadAll(url, &body)) << c.path;
        EXPECT_EQ(body, c.reply.body) << c.path;
        // With HTTP_QUERY_FLAG_NUMBER the status arrives as a DWORD instead of text, so the buffer
        // is that one number.
        DWORD status = 0, size = sizeof status;
        ASSERT_TRUE(
            HttpQueryInfoW(url, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr));
        EXPECT_EQ(status, static_cast<DWORD>(c.reply.status));
        EXPECT_EQ(QueryText(url, HTTP_QUERY_STATUS_TEXT), Wide(c.reply.reason));
        EXPECT_TRUE(InternetCloseHandle(url));
    }
    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), std::size(cases));
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].Header("User-Agent"), "NetFetch");
    // One root handle keeps its connection for the requests that follow.
    EXPECT_EQ(server_.Connections(), 1);
}

TEST_F(WinInet, HeaderQueries) {
    server_.Answer("/h", {.headers = {{"Content-Type", "text/xml"}, {"X-Twice", "one"}, {"X-Twice", "two"}},
                          .body = "x"});
    HINTERNET url = Open(server_.Url("/h"));
    ASSERT_NE(url, nullptr);
    EXPECT_EQ(QueryText(url, HTTP_QUERY_CONTENT_TYPE), L"text/xml");
    // The name is matched without regard to case, and without an index the first of the two values
    // is given.
    EXPECT_EQ(QueryText(url, HTTP_QUERY_CUSTOM, L"x-twice"), L"one");
    EXPECT_EQ(QueryText(url, HTTP_QUERY_VERSION), L"HTTP/1.1");
    // The answer has no Location header, so QueryText gives the error number for a header that was
    // not found.
    EXPECT_EQ(QueryText(url, HTTP_QUERY_LOCATION), L"<12150>");
    wchar_t name[32] = L"X-Twice";
    // The index counts from zero and is moved on by the call: 1 selects "two" and comes back as 2,
    // ready to ask for a third value.
    DWORD index = 1, size = sizeof name;
    ASSERT_TRUE(HttpQueryInfoW(url, HTTP_QUERY_CUSTOM, name, &size, &index));
    EXPECT_STREQ(name, L"two");
    EXPECT_EQ(index, 2u);
    // On success the size is in bytes and leaves out the NUL, unlike the size reported when the
    // buffer is too small: "text/xml" then needs 8 characters plus 1.
    EXPECT_EQ(size, 3 * sizeof(wchar_t));
    // Too small: the size needed, with its NUL.
    wchar_t small[2];
    size = sizeof small;
    EXPECT_FALSE(HttpQueryInfoW(url, HTTP_QUERY_CONTENT_TYPE, small, &size, nullptr));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(size, 9 * sizeof(wchar_t));
    InternetCloseHandle(url);
}

TEST_F(WinInet, FailuresGiveTheirErrors) {
    // The server promises 5000 bytes and breaks off after 1000. Those 1000 must be handed out
    // before the error is reported.
    server_.Answer("/cut", {.body = std::string(5000, 'c'), .cutAfter = 1000});
    server_.Answer("/nothing", {.close = true, .raw = "garbage\r\n\r\n"});
    HINTERNET url = Open(server_.Url("/cut"));
    ASSERT_NE(url, nullptr);
    std::string body;
    EXPECT_FALSE(ReadAll(url, &body));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CONNECTION_ABORTED));
    EXPECT_EQ(body.size(), 1000u);
    InternetCloseHandle(url);

    // The server ends with the inner block, which leaves a port number where nothing should be
    // listening any more.
    uint16_t closedPort;
    {
        HttpTestServer gone;
        closedPort = gone.Port();
    }
    const std::pair<std::string, DWORD> cases[] = {
        {"http://127.0.0.1:" + std::to_string(closedPort) + "/", ERROR_INTERNET_CANNOT_CONNECT},
        {server_.Url("/nothing"), ERROR_HTTP_INVALID_SERVER_RESPONSE},
        {"ftp://127.0.0.1/file", ERROR_INTERNET_UNRECOGNIZED_SCHEME},
        {"not a url", ERROR_INTERNET_INVALID_URL},
    };
    for (const auto& [address, error] : cases) {
        // Clears the error, so that one left by the previous case cannot satisfy the comparison.
        SetLastError(0);
        EXPECT_EQ(Open(address), nullptr) << address;
        EXPECT_EQ(GetLastError(), error) << address;
    }
    DWORD got = 0;
    // The address of a local variable was not handed out as a handle, so both calls have to refuse
    // it.
    EXPECT_FALSE(InternetReadFile(reinterpret_cast<HINTERNET>(&got), &got, 1, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(InternetCloseHandle(reinterpret_cast<HINTERNET>(&got)));
}

TEST_F(WinInet, NameTableAndProxyReachTheLoopbackServer) {
    server_.Answer("/forecast", {.body = "ok"});
    HKEY hosts = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts", 0, nullptr, 0, 0, nullptr,
                              &hosts, nullptr),
              ERROR_SUCCESS);
    // The table maps a host name, as the value's name, to an "address:port" text. The URL below
    // names no port, yet reaches the test server's.
    std::wstring target = L"127.0.0.1:" + std::to_wstring(server_.Port());
    // The size of a REG_SZ value is in bytes and counts the terminator.
    RegSetValueExW(hosts, L"forecast.example.com", 0, REG_SZ, reinterpret_cast<const BYTE*>(target.c_str()),
                   static_cast<DWORD>((target.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(hosts);
    HINTERNET url = Open("http://forecast.example.com/forecast?code=1", INTERNET_FLAG_RELOAD);
    ASSERT_NE(url, nullptr) << GetLastError();
    std::string body;
    EXPECT_TRUE(ReadAll(url, &body));
    EXPECT_EQ(body, "ok");
    InternetCloseHandle(url);

    // This root takes the test server as its proxy. The host asked for next has no entry in the
    // name table, so the request arrives because it goes to the proxy.
    HINTERNET viaProxy =
        InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_PROXY, Wide(server_.Url("")).c_str(), nullptr, 0);
    ASSERT_NE(viaProxy, nullptr);
    url = InternetOpenUrlW(viaProxy, L"http://elsewhere.example.com/forecast", nullptr, 0,
                           INTERNET_FLAG_RELOAD | INTERNET_FLAG_NO_CACHE_WRITE, 0);
    ASSERT_NE(url, nullptr) << GetLastError();
    InternetCloseHandle(url);
    InternetCloseHandle(viaProxy);

    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The table changes where the connection goes, not what is sent: the Host header keeps the
    // name from the URL.
    EXPECT_EQ(requests[0].Header("Host"), "forecast.example.com");
    EXPECT_EQ(requests[0].target, "/forecast?code=1");
    // A proxy gets the absolute URL as the request target, where a direct request carries the path
    // and query alone.
    EXPECT_EQ(requests[1].target, "http://elsewhere.example.com/forecast");
}

TEST_F(WinInet, ClosingEndsABlockedRead) {
    server_.Answer("/held", {.body = std::string(4000, 'h'), .holdAfter = 100});
    HINTERNET url = Open(server_.Url("/held"));
    ASSERT_NE(url, nullptr);
    // Starts as TRUE, so the FALSE expected below must come from the call.
    BOOL read = TRUE;
    DWORD error = 0;
    std::thread reader([&] {
        char buffer[4000];
        DWORD got = 0;
        // The read asks for 4000 bytes while the server holds back after 100, so it cannot be
        // filled and blocks.
        read = InternetReadFile(url, buffer, sizeof buffer, &got);
        // The last error belongs to a thread, so it has to be fetched on the one that made the
        // call.
        error = GetLastError();
    });
    // Waits until the server is holding the answer, so the close cannot come after a complete
    // body.
    ASSERT_TRUE(server_.WaitForHold());
    EXPECT_TRUE(InternetCloseHandle(url));
    // The join must come before read and error are looked at, since the other thread writes them
    // without a lock.
    reader.join();
    EXPECT_FALSE(read);
    // Cancelled inside the call, or refused when the close came first.
    EXPECT_TRUE(error == ERROR_INTERNET_OPERATION_CANCELLED || error == ERROR_INVALID_HANDLE) << error;
}

TEST_F(WinInet, RequestsOnAConnectionSendTheirVerbHeadersAndBody) {
    server_.Answer("/post", {.body = "posted"});
    server_.Answer("/get", {.body = "got"});
    HINTERNET connection = InternetConnectW(internet_, L"127.0.0.1", server_.Port(), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    ASSERT_NE(connection, nullptr);
    DWORD timeout = 30000;
    EXPECT_TRUE(InternetSetOptionW(connection, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, sizeof timeout));
    // Two bytes are not the size of a DWORD, so the option is refused by its length.
    EXPECT_FALSE(InternetSetOptionW(connection, INTERNET_OPTION_CONNECT_TIMEOUT, &timeout, 2));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_BAD_OPTION_LENGTH));

    LPCWSTR accept[] = {L"text/xml", L"*/*", nullptr};
    HINTERNET post = HttpOpenRequestW(connection, L"POST", L"/post", nullptr, nullptr, accept,
                                      INTERNET_FLAG_KEEP_CONNECTION, 0);
    ASSERT_NE(post, nullptr);
    // A length of -1 means that the headers end at their NUL.
    EXPECT_TRUE(HttpAddRequestHeadersW(post, L"X-One: 1\r\nX-Two: 2\r\n", static_cast<DWORD>(-1),
                                       HTTP_ADDREQ_FLAG_ADD));
    char form[] = "a=1&b=%26";
    const wchar_t* type = L"Content-Type: application/x-www-form-urlencoded\r\n";
    // Subtracting 1 keeps the array's NUL out of the body: the form is 9 bytes long. Its "%26"
    // must arrive as it is, not decoded.
    ASSERT_TRUE(HttpSendRequestW(post, type, static_cast<DWORD>(wcslen(type)), form, sizeof form - 1));
    EXPECT_FALSE(HttpSendRequestW(post, nullptr, 0, nullptr, 0));  // sent once
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INCORRECT_HANDLE_STATE));
    std::string body;
    // The refused second send leaves the first one's answer readable.
    EXPECT_TRUE(ReadAll(post, &body));
    EXPECT_EQ(body, "posted");
    InternetCloseHandle(post);

    // The path is given without its slash; the request line must still say "/get".
    HINTERNET get = HttpOpenRequestW(connection, L"GET", L"get", nullptr, nullptr, nullptr, 0, 0);
    ASSERT_TRUE(HttpSendRequestW(get, nullptr, 0, nullptr, 0));
    body.clear();
    EXPECT_TRUE(ReadAll(get, &body));
    EXPECT_EQ(body, "got");
    InternetCloseHandle(get);
    EXPECT_TRUE(InternetCloseHandle(connection));

    auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].body, "a=1&b=%26");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_EQ(requests[0].Header("Accept"), "text/xml, */*");
    EXPECT_EQ(requests[0].Header("X-Two"), "2");
    EXPECT_EQ(requests[1].method, "GET");
    EXPECT_EQ(requests[1].target, "/get");
    // Both requests share one connection, although the second was opened without
    // INTERNET_FLAG_KEEP_CONNECTION.
    EXPECT_EQ(server_.Connections(), 1);
}

// What the status callback saw, and a wait for each completion.
struct AsyncRecord {
    // Guards the two lists and the counter below, since the callback may run on another thread
    // than the test.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<DWORD> statuses;
    std::vector<INTERNET_ASYNC_RESULT> completions;
    // Index of the next completion to hand out. Completions stay in the list after that, so a test
    // can still look at them by position.
    size_t waited = 0;
    // Gives the oldest completion not yet taken, waiting up to ten seconds. The condition is
    // tested before sleeping, so one that came before this call is not missed. After a timeout the
    // expectation fails and a result of 0 with error 0xFFFFFFFF is returned, which callers see as
    // a failed operation.
    INTERNET_ASYNC_RESULT Next() {
        std::unique_lock<std::mutex> guard(lock);
        EXPECT_TRUE(
            changed.wait_for(guard, std::chrono::seconds(10), [&] { return completions.size() > waited; }));
        return completions.size() > waited ? completions[waited++] : INTERNET_ASYNC_RESULT{0, 0xFFFFFFFF};
    }
    // The whole answer in reads of 4 KiB, each taken at once or completed through the callback.
    bool ReadAll(HINTERNET request, std::string* body) {
        char buffer[4096];
        for (;;) {
            // A pending read fills buffer and got later, so both must stay in place until Next has
            // returned its completion.
            DWORD got = 0;
            if (!InternetReadFile(request, buffer, sizeof buffer, &got)) {
                if (GetLastError() != ERROR_IO_PENDING) return false;
                INTERNET_ASYNC_RESULT read = Next();
                if (read.dwResult != 1) return false;
            }
            // Reached by both ways of finishing: got holds the count whether the read succeeded at
            // once or through the callback.
            if (got == 0) return true;
            body->append(buffer, got);
        }
    }
    // Static, because the API takes a plain function pointer; the record is found through the
    // context instead.
    static void Callback(HINTERNET, DWORD_PTR context, DWORD status, LPVOID info, DWORD) {
        auto* self = reinterpret_cast<AsyncRecord*>(context);
        std::lock_guard<std::mutex> guard(self->lock);
        self->statuses.push_back(status);
        if (status == INTERNET_STATUS_REQUEST_COMPLETE) {
            // The result is copied, so nothing depends on info after the callback returns.
            self->completions.push_back(*static_cast<INTERNET_ASYNC_RESULT*>(info));
            self->changed.notify_all();
        }
    }
};

TEST(WinInetAsync, SendsAndReadsCompleteThroughTheCallback) {
    HttpTestServer server;
    std::string big(200000, 'z');
    server.Answer("/slow", {.body = big, .chunkSize = 50000, .delayMs = 10});
    HINTERNET internet =
        InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    ASSERT_NE(internet, nullptr);
    // A null return means that no callback was set before. It is set ahead of the connection and
    // the request, so that their creation is reported too.
    EXPECT_EQ(InternetSetStatusCallbackW(internet, AsyncRecord::Callback), nullptr);
    AsyncRecord record;
    auto context = reinterpret_cast<DWORD_PTR>(&record);
    HINTERNET connection = InternetConnectW(internet, L"127.0.0.1", server.Port(), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, context);
    HINTERNET request = HttpOpenRequestW(connection, L"GET", L"/slow", nullptr, nullptr, nullptr, 0, context);
    ASSERT_NE(request, nullptr);
    // An asynchronous send returns FALSE with ERROR_IO_PENDING even when all goes well; its real
    // outcome is the completion taken next.
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    INTERNET_ASYNC_RESULT sent = record.Next();
    EXPECT_EQ(sent.dwResult, 1u);
    EXPECT_EQ(sent.dwError, 0u);

    std::string body;
    EXPECT_TRUE(record.ReadAll(request, &body));
    EXPECT_EQ(body, big);
    // The handles are closed from the request up to the root while the record still exists,
    // because closing reports to it as well.
    InternetCloseHandle(request);
    InternetCloseHandle(connection);
    InternetCloseHandle(internet);
    std::lock_guard<std::mutex> guard(record.lock);
    ASSERT_GE(record.statuses.size(), 3u);
    // The connection and the request report their creation first, in that order, before anything
    // about the send.
    EXPECT_EQ(record.statuses[0], static_cast<DWORD>(INTERNET_STATUS_HANDLE_CREATED));
    EXPECT_EQ(record.statuses[1], static_cast<DWORD>(INTERNET_STATUS_HANDLE_CREATED));
    EXPECT_EQ(record.statuses.back(), static_cast<DWORD>(INTERNET_STATUS_HANDLE_CLOSING));
}

// An asynchronous root with one connection to the server, and what its callback saw.
class WinInetAsyncRequest : public ::testing::Test {
protected:
    void SetUp() override {
        internet_ =
            InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
        ASSERT_NE(internet_, nullptr);
        // Set before the connection is made, so that handles opened under this root report to the
        // record.
        InternetSetStatusCallbackW(internet_, AsyncRecord::Callback);
        connection_ = InternetConnectW(internet_, L"127.0.0.1", server_.Port(), nullptr, nullptr,
                                       INTERNET_SERVICE_HTTP, 0, Context());
    }
    // Runs before the members are destroyed, so record_ can still take what closing reports. The
    // connection has no close of its own and is left to go with its root.
    void TearDown() override { InternetCloseHandle(internet_); }
    DWORD_PTR Context() { return reinterpret_cast<DWORD_PTR>(&record_); }
    // A GET whose headers have come.
    HINTERNET Sent(const wchar_t* path) {
        HINTERNET request = HttpOpenRequestW(connection_, L"GET", path, nullptr, nullptr, nullptr,
                                             INTERNET_FLAG_KEEP_CONNECTION, Context());
        EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
        // Takes the send's completion, so the next call to Next waits for the first read that was
        // left pending. The caller closes the returned handle.
        EXPECT_EQ(record_.Next().dwResult, 1u);
        return request;
    }
    HttpTestServer server_;
    AsyncRecord record_;
    HINTERNET internet_ = nullptr;
    HINTERNET connection_ = nullptr;
};

TEST_F(WinInetAsyncRequest, ReadsTakeWhatHasArrivedAtOnceAndLargeAnswersComeWholeInOrder) {
    std::string big(6u << 20, '\0');
    // The added i / 4096 shifts the pattern from block to block: block 0 starts with 'a', and at
    // 4096 the sum is 28673, which leaves 21 and gives 'v'. Swapped 4 KiB blocks therefore show.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + (i * 7 + i / 4096) % 26);
    server_.Answer("/big", {.body = big, .chunkSize = 64 * 1024});
    server_.Answer("/small", {.body = "small"});

    // Arrived data is read without pending.
    HINTERNET small = Sent(L"/small");
    DWORD available = 0;
    ASSERT_TRUE(InternetQueryDataAvailable(small, &available, 0, 0));
    EXPECT_EQ(available, 5u);
    char buffer[4096];
    DWORD got = 0;
    // A read that returns TRUE has its bytes at once, so there is no completion to wait for.
    ASSERT_TRUE(InternetReadFile(small, buffer, sizeof buffer, &got));
    EXPECT_EQ(std::string(buffer, got), "small");
    InternetCloseHandle(small);

    // An answer far larger than what is received ahead of the reader, read 4 KiB at a time.
    HINTERNET request = Sent(L"/big");
    std::string body;
    EXPECT_TRUE(record_.ReadAll(request, &body));
    // Compared with == inside EXPECT_TRUE, so a failure prints the size and not 6 MiB of text.
    EXPECT_TRUE(body == big) << body.size();
    InternetCloseHandle(request);
    // The small answer was closed after its five bytes, without a read that returned zero, and the
    // connection still serves the large one.
    EXPECT_EQ(server_.Connections(), 1);
}

TEST_F(WinInetAsyncRequest, ClosingEndsAPendingReadBeforeTheHandleGoes) {
    // Holding after 0 bytes lets the headers through, so Sent succeeds, but leaves the read below
    // without data.
    server_.Answer("/held", {.body = std::string(4000, 'h'), .holdAfter = 0});
    HINTERNET request = Sent(L"/held");
    ASSERT_TRUE(server_.WaitForHold());
    char buffer[4096];
    DWORD got = 0;
    EXPECT_FALSE(InternetReadFile(request, buffer, sizeof buffer, &got));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    EXPECT_TRUE(InternetCloseHandle(request));
    // Nothing of the request is reported once the close returned: its read ended first.
    std::lock_guard<std::mutex> guard(record_.lock);
    // The first completion is the send's, the second that of the cancelled read.
    ASSERT_EQ(record_.completions.size(), 2u);
    EXPECT_EQ(record_.completions[1].dwResult, 0u);
    EXPECT_EQ(record_.completions[1].dwError, static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED));
    // The closing status comes after the read's completion, so it is the last thing the record
    // hears of the request.
    EXPECT_EQ(record_.statuses.back(), static_cast<DWORD>(INTERNET_STATUS_HANDLE_CLOSING));
}

TEST(WinInetCache, KeepsNoEntries) {
    // Nothing is stored for this URL, so there is no entry to unlock or delete.
    EXPECT_FALSE(UnlockUrlCacheEntryFileW(L"http://example.com/", 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(DeleteUrlCacheEntryW(L"http://example.com/"));
}

TEST(WinInetTls, ServerCertificatesAndClientCertificateRequests) {
    auto clientCa = hs::testing::MakeSelfSignedCertificate("client CA");
    HttpTestServer plain({.tls = true});
    // Given a CA for clients, this server asks for a client certificate during the handshake.
    HttpTestServer asking({.tls = true, .clientCaPem = clientCa.certPem});
    plain.Answer("/", {.body = "secret"});
    HINTERNET internet = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);

    // Not trusted yet.
    EXPECT_EQ(InternetOpenUrlW(internet, Wide(plain.Url("/")).c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_INVALID_CA));

    std::filesystem::create_directories(hs::RootPath("certs/Root"));
    // Placing the server's own certificate under certs/Root makes it trusted. The temporary stream
    // closes at the end of the statement, so the file is complete before the next request. The
    // root handle opened earlier must notice the new file.
    std::ofstream(hs::RootPath("certs/Root/plain.pem")) << plain.ServerCertificate().certPem;
    std::ofstream(hs::RootPath("certs/Root/asking.pem")) << asking.ServerCertificate().certPem;
    HINTERNET url = InternetOpenUrlW(internet, Wide(plain.Url("/", "localhost")).c_str(), nullptr, 0, 0, 0);
    ASSERT_NE(url, nullptr) << GetLastError();
    std::string body;
    EXPECT_TRUE(ReadAll(url, &body));
    EXPECT_EQ(body, "secret");
    InternetCloseHandle(url);

    // This server's certificate is trusted by now, so the missing client certificate is what
    // remains to fail.
    EXPECT_EQ(InternetOpenUrlW(internet, Wide(asking.Url("/")).c_str(), nullptr, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED));
    InternetCloseHandle(internet);

    // Asynchronous mode reports it as the send's error.
    internet = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, INTERNET_FLAG_ASYNC);
    InternetSetStatusCallbackW(internet, AsyncRecord::Callback);
    AsyncRecord record;
    auto context = reinterpret_cast<DWORD_PTR>(&record);
    HINTERNET connection = InternetConnectW(internet, L"localhost", asking.Port(), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, context);
    // InternetConnectW was given no scheme, so INTERNET_FLAG_SECURE is what asks for TLS.
    HINTERNET request =
        HttpOpenRequestW(connection, L"GET", L"/", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, context);
    EXPECT_FALSE(HttpSendRequestW(request, nullptr, 0, nullptr, 0));
    INTERNET_ASYNC_RESULT sent = record.Next();
    EXPECT_EQ(sent.dwResult, 0u);
    EXPECT_EQ(sent.dwError, static_cast<DWORD>(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED));
    // Closing the root here, before record goes out of scope, keeps later reports from reaching a
    // dead object.
    InternetCloseHandle(internet);
}

TEST(WinInetTls, AClientCertificateOfTheStoreAnswersTheServersRequest) {
    auto clientCa = hs::testing::MakeSelfSignedCertificate("client CA");
    auto agent = hs::testing::MakeSignedCertificate("handset", clientCa, "Qor Agent");
    HttpTestServer asking({.tls = true, .clientCaPem = clientCa.certPem});
    asking.Answer("/", {.body = "signed in"});
    std::filesystem::create_directories(hs::RootPath("certs/Root"));
    std::ofstream(hs::RootPath("certs/Root/asking.pem")) << asking.ServerCertificate().certPem;
    std::filesystem::create_directories(hs::RootPath("certs/MY"));
    // The certificate and its private key go into one PEM file, as the client needs the key to
    // prove that the certificate is its own.
    std::ofstream(hs::RootPath("certs/MY/agent.pem")) << agent.certPem << agent.keyPem;

    HINTERNET internet = InternetOpenW(L"NetFetch", INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
    HINTERNET connection = InternetConnectW(internet, L"localhost", asking.Port(), nullptr, nullptr,
                                            INTERNET_SERVICE_HTTP, 0, 0);
    HINTERNET request =
        HttpOpenRequestW(connection, L"GET", L"/", nullptr, nullptr, nullptr, INTERNET_FLAG_SECURE, 0);
    // A certificate in the store is not used by itself: the send fails until the program picks
    // one, and the request handle stays usable for another try.
    EXPECT_FALSE(HttpSendRequestW(request, L"X-Try: 1\r\n", static_cast<DWORD>(-1), nullptr, 0));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED));

    HCERTSTORE store = CertOpenSystemStoreW(0, L"MY");
    PCCERT_CONTEXT certificate = CertEnumCertificatesInStore(store, nullptr);
    ASSERT_NE(certificate, nullptr);
    // A null certificate of length 0 is refused here, so it cannot be used to go on without one.
    EXPECT_FALSE(InternetSetOptionW(request, INTERNET_OPTION_CLIENT_CERT_CONTEXT, nullptr, 0));
    EXPECT_TRUE(InternetSetOptionW(request, INTERNET_OPTION_CLIENT_CERT_CONTEXT,
                                   const_cast<CERT_CONTEXT*>(certificate), sizeof(CERT_CONTEXT)));
    // The context and the store are released before the second send, so the request must not
    // depend on the caller keeping them.
    CertFreeCertificateContext(certificate);
    CertCloseStore(store, 0);

    // Sent again, with the certificate: the server lets it in, and the send's own headers go once.
    ASSERT_TRUE(HttpSendRequestW(request, L"X-Try: 2\r\n", static_cast<DWORD>(-1), nullptr, 0))
        << GetLastError();
    std::string body;
    EXPECT_TRUE(ReadAll(request, &body));
    EXPECT_EQ(body, "signed in");
    // The failed first try ended before an HTTP request was recorded, so one request is seen and
    // it carries the second X-Try value.
    ASSERT_EQ(asking.Requests().size(), 1u);
    EXPECT_EQ(asking.Requests()[0].Header("X-Try"), "2");
    InternetCloseHandle(internet);
}

}  // namespace
