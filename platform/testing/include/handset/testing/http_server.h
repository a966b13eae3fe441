// A local HTTP server for tests: listens on the loopback address, answers each request path with
// the reply the test scripted, counts connections and keeps the requests it saw. Plain or TLS; in
// TLS mode it can ask the client for a certificate signed by a CA of the test's choosing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hs::testing {

struct HttpRequestSeen {
    std::string method;
    std::string target;  // path and query as sent
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    int connection = 0;  // 1 for the first connection accepted, 2 for the next ...
    std::string Header(const std::string& name) const;  // "" when absent; names match in any case
};

struct HttpReply {
    int status = 200;
    std::string reason = "OK";
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    bool chunked = false;         // Transfer-Encoding: chunked instead of Content-Length
    size_t chunkSize = 4096;      // body bytes per write (and per chunk when chunked)
    int delayMs = 0;              // slow: pause before the status line and between writes
    size_t cutAfter = SIZE_MAX;   // cut: close the connection after this many body bytes
    size_t holdAfter = SIZE_MAX;  // hold: stop after this many body bytes until Release()
    bool close = false;           // Connection: close after this answer
    std::string raw;              // when set, sent as it stands instead of a built answer
};

// A certificate and its private key, PEM-encoded, made for one test run.
struct TestCertificate {
    std::string certPem;
    std::string keyPem;
};
// A self-signed certificate (usable as a CA) for `commonName` with "localhost" and 127.0.0.1.
TestCertificate MakeSelfSignedCertificate(const std::string& commonName);
// A certificate for `commonName` (and an organisational unit when given) signed by `issuer`.
TestCertificate MakeSignedCertificate(const std::string& commonName, const TestCertificate& issuer,
                                      const std::string& organizationalUnit = "");

struct HttpServerOptions {
    bool tls = false;
    TestCertificate serverCert;  // TLS: made at start when empty
    std::string clientCaPem;     // TLS: when set, a client certificate signed by it is required
};

class HttpTestServer {
public:
    explicit HttpTestServer(HttpServerOptions options = {});
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    uint16_t Port() const;
    // "http://127.0.0.1:PORT/path" (https in TLS mode), or with another host name.
    std::string Url(const std::string& path, const std::string& host = "127.0.0.1") const;
    const TestCertificate& ServerCertificate() const;

    // The reply for a path (without query); unknown paths answer 404.
    void Answer(const std::string& path, HttpReply reply);
    // A reply computed per request; takes over from the path table.
    void SetHandler(std::function<HttpReply(const HttpRequestSeen&)> handler);
    // Lets answers held by holdAfter go on.
    void Release();

    int Connections() const;
    std::vector<HttpRequestSeen> Requests() const;
    // Blocks until `count` requests have arrived (true) or `timeoutMs` passed (false).
    bool WaitForRequests(size_t count, int timeoutMs = 10000) const;
    // Blocks until an answer reached its hold point.
    bool WaitForHold(int timeoutMs = 10000) const;

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace hs::testing
