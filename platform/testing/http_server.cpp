/*
 * Runs a scripted HTTP/1.1 server inside the test process, with OpenSSL for TLS and for making
 * throwaway certificates. The constructor opens the listening socket and starts an acceptor
 * thread, which gives each accepted connection a worker of its own. A worker reads a request,
 * picks the reply under the shared lock, records the request, then sends the reply outside the
 * lock and loops while the connection stays open. Two pipes serve as signals next to the sockets
 * in poll: one stops the waiting threads, the other lets held replies go on. The destructor raises
 * the stop signal, joins the acceptor before the workers, and only then closes the descriptors.
 */
#include "handset/testing/http_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace hs::testing {

namespace {

std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

// The data pointer refers to memory the BIO owns, so the text is copied into the string before
// BIO_free.
std::string PemOf(X509* cert) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(bio, cert);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

// The key is written without a passphrase (no cipher is given), which is why KeyFromPem can read
// it back without a callback.
std::string PemOf(EVP_PKEY* key) {
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long size = BIO_get_mem_data(bio, &data);
    std::string pem(data, static_cast<size_t>(size));
    BIO_free(bio);
    return pem;
}

// The caller owns the returned certificate and frees it with X509_free; it is null when the text
// does not parse.
X509* CertFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    X509* cert = PEM_read_bio_X509(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return cert;
}

EVP_PKEY* KeyFromPem(const std::string& pem) {
    BIO* bio = BIO_new_mem_buf(pem.data(), static_cast<int>(pem.size()));
    EVP_PKEY* key = PEM_read_bio_PrivateKey(bio, nullptr, nullptr, nullptr);
    BIO_free(bio);
    return key;
}

// The context carries issuer and subject for extension values that depend on them. X509_add_ext
// stores a copy, so the extension made here is freed afterwards.
void AddExtension(X509* cert, X509* issuer, int nid, const char* value) {
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// Builds a fresh P-256 key and a certificate for it. A null issuer means self-signed: the
// certificate then acts as its own issuer, signs with its own key and is marked as a CA, while one
// with an issuer is marked CA:FALSE.
TestCertificate MakeCertificate(const std::string& commonName, const TestCertificate* issuer,
                                const std::string& organizationalUnit = "") {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // The field counts from zero: 2 means X.509 version 3, the version that allows the extensions
    // added below.
    X509_set_version(cert, 2);
    // Shared by all calls in the process, so that two certificates from the same issuer never
    // carry the same serial; atomic because tests may call from several threads.
    static std::atomic<long> serial{1};
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
    // Valid from an hour ago until a day from now, in seconds; the hour back tolerates a small
    // clock difference.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
    if (!organizationalUnit.empty())
        X509_NAME_add_entry_by_txt(name, "OU", MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(organizationalUnit.c_str()), -1, -1,
                                   0);
    // Without an issuer these are aliases of cert and key, not new objects, which is why only the
    // issuer case frees them separately below.
    X509* issuerCert = issuer ? CertFromPem(issuer->certPem) : cert;
    EVP_PKEY* issuerKey = issuer ? KeyFromPem(issuer->keyPem) : key;
    // Copies the issuer's subject name; for a self-signed certificate that is its own, so the CN
    // and OU entries must already be in place.
    X509_set_issuer_name(cert, X509_get_subject_name(issuerCert));
    AddExtension(cert, issuerCert, NID_basic_constraints, issuer ? "CA:FALSE" : "critical,CA:TRUE");
    AddExtension(cert, issuerCert, NID_subject_alt_name, "DNS:localhost,IP:127.0.0.1");
    // The signature covers all the fields and extensions, so signing has to be the last change to
    // the certificate.
    X509_sign(cert, issuerKey, EVP_sha256());
    TestCertificate made{PemOf(cert), PemOf(key)};
    if (issuer) {
        X509_free(issuerCert);
        EVP_PKEY_free(issuerKey);
    }
    X509_free(cert);
    EVP_PKEY_free(key);
    return made;
}

// One accepted connection, plain or TLS.
class Channel {
public:
    Channel(int fd, SSL* ssl) : fd_(fd), ssl_(ssl) {}
    // Ends TLS before the socket goes, since SSL_shutdown still sends its closing alert over it.
    // SSL_free leaves a descriptor set with SSL_set_fd open, so the close is needed in both modes.
    ~Channel() {
        if (ssl_) {
            SSL_shutdown(ssl_);
            SSL_free(ssl_);
        }
        ::close(fd_);
    }
    int fd() const { return fd_; }
    // Bytes read, 0 at the end of the stream or on an error.
    size_t Read(char* buffer, size_t size) {
        if (ssl_) {
            int got = SSL_read(ssl_, buffer, static_cast<int>(size));
            return got > 0 ? static_cast<size_t>(got) : 0;
        }
        ssize_t got = ::recv(fd_, buffer, size, 0);
        return got > 0 ? static_cast<size_t>(got) : 0;
    }
    // Loops because one call may take only part of the bytes; false means the connection can no
    // longer be used.
    bool Write(const std::string& bytes) {
        size_t done = 0;
        while (done < bytes.size()) {
            if (ssl_) {
                int put = SSL_write(ssl_, bytes.data() + done, static_cast<int>(bytes.size() - done));
                if (put <= 0) return false;
                done += static_cast<size_t>(put);
            } else {
                // MSG_NOSIGNAL turns a write to a closed connection into an error; otherwise
                // SIGPIPE could end the whole test process.
                ssize_t put = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
                if (put <= 0) return false;
                done += static_cast<size_t>(put);
            }
        }
        return true;
    }
    // Bytes that OpenSSL has already decrypted no longer show up in poll on the socket. Readers
    // ask here first, or they could wait for data they already have.
    bool Pending() const { return ssl_ && SSL_pending(ssl_) > 0; }

private:
    int fd_;
    SSL* ssl_;
};

}  // namespace

TestCertificate MakeSelfSignedCertificate(const std::string& commonName) {
    return MakeCertificate(commonName, nullptr);
}

TestCertificate MakeSignedCertificate(const std::string& commonName, const TestCertificate& issuer,
                                      const std::string& organizationalUnit) {
    return MakeCertificate(commonName, &issuer, organizationalUnit);
}

std::string HttpRequestSeen::Header(const std::string& name) const {
    std::string wanted = Lower(name);
    // With a repeated header, the first one sent wins.
    for (const auto& [key, value] : headers) {
        if (Lower(key) == wanted) return value;
    }
    return "";
}

struct HttpTestServer::State {
    HttpServerOptions options;
    int listenFd = -1;
    int wakeFds[2] = {-1, -1};     // written at shutdown: every waiting thread wakes
    int releaseFds[2] = {-1, -1};  // written by Release(): held answers go on
    uint16_t port = 0;
    SSL_CTX* tls = nullptr;
    std::thread acceptor;

    // Guards the fields below it; changed is notified when connections, seen or holding grow. The
    // fields above are set before the acceptor starts and need no lock.
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::map<std::string, HttpReply> replies;
    std::function<HttpReply(const HttpRequestSeen&)> handler;
    std::vector<HttpRequestSeen> seen;
    std::vector<std::thread> workers;
    int connections = 0;
    // Counts arrivals at a hold point and is never lowered, so it does not tell how many replies
    // are held right now.
    int holding = 0;
    bool stopping = false;

    // Waits for the fd to be readable; false when the server stops first.
    bool WaitReadable(int fd, int timeoutMs = -1) const {
        // The stop byte is never read out of the pipe, so it stays readable and wakes every thread
        // that polls it, now or later. A stop wins even when the fd has data too.
        pollfd fds[2] = {{fd, POLLIN, 0}, {wakeFds[0], POLLIN, 0}};
        int ready = ::poll(fds, 2, timeoutMs);
        return ready > 0 && !(fds[1].revents & POLLIN) && (fds[0].revents & (POLLIN | POLLHUP | POLLERR));
    }
    // A pause that ends early when the server stops.
    void Pause(int ms) const {
        if (ms <= 0) return;
        pollfd wake{wakeFds[0], POLLIN, 0};
        ::poll(&wake, 1, ms);
    }

    void AcceptLoop() {
        for (;;) {
            if (!WaitReadable(listenFd)) return;
            int fd = ::accept(listenFd, nullptr, nullptr);
            if (fd < 0) continue;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // The stopping check and the new worker share one lock hold, so no worker is added
            // once the destructor has set the flag.
            std::lock_guard<std::mutex> guard(lock);
            if (stopping) {
                ::close(fd);
                return;
            }
            // Counted before the TLS handshake, so a client whose handshake fails still shows up
            // in Connections().
            int number = ++connections;
            workers.emplace_back([this, fd, number] { Serve(fd, number); });
            changed.notify_all();
        }
    }

    // Runs on the connection's own worker thread and owns fd: closed by hand if the handshake
    // fails, by the Channel from then on. Every return below therefore closes the connection.
    void Serve(int fd, int number) {
        SSL* ssl = nullptr;
        if (tls) {
            ssl = SSL_new(tls);
            SSL_set_fd(ssl, fd);
            if (SSL_accept(ssl) <= 0) {
                SSL_free(ssl);
                ::close(fd);
                return;
            }
        }
        Channel channel(fd, ssl);
        // Lives across requests: bytes read beyond one request stay here and begin the next.
        std::string buffer;
        char chunk[16384];
        for (;;) {
            size_t headerEnd;
            while ((headerEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
                if (!channel.Pending() && !WaitReadable(fd)) return;
                size_t got = channel.Read(chunk, sizeof chunk);
                if (got == 0) return;
                buffer.append(chunk, got);
            }
            HttpRequestSeen request;
            request.connection = number;
            std::string head = buffer.substr(0, headerEnd);
            buffer.erase(0, headerEnd + 4);
            size_t lineEnd = head.find("\r\n");
            std::string requestLine = head.substr(0, lineEnd);
            size_t space1 = requestLine.find(' ');
            size_t space2 = requestLine.find(' ', space1 + 1);
            // For "GET /a?x=1 HTTP/1.1" the spaces are at 3 and 10, giving the target "/a?x=1". A
            // line without two spaces ends the connection without a reply.
            if (space1 == std::string::npos || space2 == std::string::npos) return;
            request.method = requestLine.substr(0, space1);
            request.target = requestLine.substr(space1 + 1, space2 - space1 - 1);
            size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
            while (at < head.size()) {
                size_t end = head.find("\r\n", at);
                if (end == std::string::npos) end = head.size();
                std::string line = head.substr(at, end - at);
                size_t colon = line.find(':');
                if (colon != std::string::npos) {
                    size_t valueStart = line.find_first_not_of(' ', colon + 1);
                    request.headers.emplace_back(line.substr(0, colon), valueStart == std::string::npos
                                                                            ? ""
                                                                            : line.substr(valueStart));
                }
                at = end + 2;
            }
            // A missing header gives "", which strtoul reads as 0: the request then has no body.
            // Only Content-Length is used to find the body's end.
            size_t length = std::strtoul(request.Header("Content-Length").c_str(), nullptr, 10);
            while (buffer.size() < length) {
                if (!channel.Pending() && !WaitReadable(fd)) return;
                size_t got = channel.Read(chunk, sizeof chunk);
                if (got == 0) return;
                buffer.append(chunk, got);
            }
            request.body = buffer.substr(0, length);
            buffer.erase(0, length);

            HttpReply reply;
            {
                // The handler runs with the lock held, so it must not call methods of this server
                // that take the lock, such as Answer or Requests; that would deadlock. The reply
                // is copied out, so a later Answer affects only later requests.
                std::lock_guard<std::mutex> guard(lock);
                std::string path = request.target.substr(0, request.target.find('?'));
                if (handler) {
                    reply = handler(request);
                } else if (auto found = replies.find(path); found != replies.end()) {
                    reply = found->second;
                } else {
                    reply.status = 404;
                    reply.reason = "Not Found";
                    reply.body = "not found";
                }
                // Recorded before the reply is sent: WaitForRequests can return while the client
                // is still waiting for its answer.
                seen.push_back(request);
                changed.notify_all();
            }
            if (!SendReply(channel, request, reply)) return;
        }
    }

    // Returns whether the connection may serve another request; false makes the worker drop it.
    bool SendReply(Channel& channel, const HttpRequestSeen& request, const HttpReply& reply) {
        Pause(reply.delayMs);
        // A raw reply skips everything below: no headers are added, and chunking, cut and hold do
        // not apply.
        if (!reply.raw.empty()) return channel.Write(reply.raw) && !reply.close;
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " " + reply.reason + "\r\n";
        for (const auto& [name, value] : reply.headers) head += name + ": " + value + "\r\n";
        if (reply.chunked) {
            head += "Transfer-Encoding: chunked\r\n";
        } else {
            // Announces the full body even when cutAfter will stop sooner, so the client can tell
            // that the body was cut short.
            head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        }
        if (reply.close) head += "Connection: close\r\n";
        head += "\r\n";
        if (!channel.Write(head)) return false;
        // HEAD gets the same headers as GET would, including the body's length, but no body.
        if (request.method == "HEAD") return !reply.close;

        size_t sent = 0;
        const size_t limit = std::min(reply.cutAfter, reply.body.size());
        while (sent < limit) {
            if (sent >= reply.holdAfter && !WaitForRelease(channel.fd())) return false;
            // A piece never crosses the hold point. With 10000 body bytes, chunkSize 4096 and
            // holdAfter 5000, the pieces are 4096, 904, then after the hold 4096 and 904.
            // chunkSize must be at least 1, or sent would never advance.
            size_t piece = std::min(
                {reply.chunkSize, limit - sent, sent < reply.holdAfter ? reply.holdAfter - sent : SIZE_MAX});
            std::string bytes = reply.body.substr(sent, piece);
            if (reply.chunked) {
                char size[32];
                std::snprintf(size, sizeof size, "%zx\r\n", piece);
                bytes = size + bytes + "\r\n";
            }
            if (!channel.Write(bytes)) return false;
            sent += piece;
            // No pause after the last piece: three pieces with a delay of 100 ms pause three
            // times, once before the head and twice in between.
            if (sent < limit) Pause(reply.delayMs);
        }
        // Covers a hold point exactly at the end of what is sent, which the loop never reaches,
        // such as holdAfter 0 with an empty body. A chunked reply then holds before its final
        // chunk.
        if (sent == reply.holdAfter && !WaitForRelease(channel.fd())) return false;
        if (sent < reply.body.size()) return false;  // cut: the connection closes here
        if (reply.chunked && !channel.Write("0\r\n\r\n")) return false;
        return !reply.close;
    }

    // Waits for Release(), or for the client to go away (false).
    bool WaitForRelease(int fd) {
        {
            std::lock_guard<std::mutex> guard(lock);
            ++holding;
            changed.notify_all();
        }
        // Release() and shutdown write their pipes; the client closing its end makes the socket readable.
        pollfd fds[3] = {{fd, POLLIN | POLLRDHUP, 0}, {wakeFds[0], POLLIN, 0}, {releaseFds[0], POLLIN, 0}};
        for (;;) {
            if (::poll(fds, 3, -1) < 0) return false;
            // Checked before the release pipe, so a stopping server drops held replies instead of
            // finishing them.
            if (fds[1].revents) return false;
            if (fds[2].revents) return true;
            char probe;
            // Peeking leaves the byte in the socket for the next request; 0 means the client
            // closed its end.
            if (::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT) <= 0) return false;
            fds[0].events = POLLRDHUP;  // data from the client waits for the next request
        }
    }
};

HttpTestServer::HttpTestServer(HttpServerOptions options) : state_(std::make_unique<State>()) {
    State& s = *state_;
    s.options = std::move(options);
    if (::pipe(s.wakeFds) != 0 || ::pipe(s.releaseFds) != 0) throw std::runtime_error("test server: pipe");
    s.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // The port is left at 0, so the system picks a free one and getsockname reads it back; servers
    // in parallel tests do not collide.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(s.listenFd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::listen(s.listenFd, 64) != 0 ||
        ::getsockname(s.listenFd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        throw std::runtime_error("test server: cannot listen on the loopback address");
    }
    s.port = ntohs(address.sin_port);
    if (s.options.tls) {
        // The generated certificate is kept in the options, so that ServerCertificate() can hand
        // it to the client under test to trust.
        if (s.options.serverCert.certPem.empty())
            s.options.serverCert = MakeSelfSignedCertificate("localhost");
        s.tls = SSL_CTX_new(TLS_server_method());
        X509* cert = CertFromPem(s.options.serverCert.certPem);
        EVP_PKEY* key = KeyFromPem(s.options.serverCert.keyPem);
        SSL_CTX_use_certificate(s.tls, cert);
        SSL_CTX_use_PrivateKey(s.tls, key);
        // The TLS context holds its own references to both, so these can be released.
        X509_free(cert);
        EVP_PKEY_free(key);
        if (!s.options.clientCaPem.empty()) {
            X509* ca = CertFromPem(s.options.clientCaPem);
            X509_STORE_add_cert(SSL_CTX_get_cert_store(s.tls), ca);
            STACK_OF(X509_NAME)* names = sk_X509_NAME_new_null();
            sk_X509_NAME_push(names, X509_NAME_dup(X509_get_subject_name(ca)));
            // The context takes over the name list, so it is not freed here, unlike ca, for which
            // the store keeps its own reference.
            SSL_CTX_set_client_CA_list(s.tls, names);
            X509_free(ca);
            // The second flag is what makes the certificate mandatory: with SSL_VERIFY_PEER alone,
            // a client that sends none would still get through.
            SSL_CTX_set_verify(s.tls, SSL_VERIFY_PEER | SSL_VERIFY_FAIL_IF_NO_PEER_CERT, nullptr);
        }
    }
    // Started last, because the thread reads the socket, pipes and TLS context without a lock.
    s.acceptor = std::thread([&s] { s.AcceptLoop(); });
}

HttpTestServer::~HttpTestServer() {
    State& s = *state_;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        s.stopping = true;
    }
    char wake = 1;
    (void)!::write(s.wakeFds[1], &wake, 1);
    // Joined first: once the acceptor is gone, the worker list can no longer grow.
    s.acceptor.join();
    std::vector<std::thread> workers;
    {
        std::lock_guard<std::mutex> guard(s.lock);
        // The workers are joined outside the lock, since one of them may still need it to finish
        // its request.
        workers.swap(s.workers);
    }
    for (auto& worker : workers) worker.join();
    ::close(s.listenFd);
    ::close(s.wakeFds[0]);
    ::close(s.wakeFds[1]);
    ::close(s.releaseFds[0]);
    ::close(s.releaseFds[1]);
    if (s.tls) SSL_CTX_free(s.tls);
}

uint16_t HttpTestServer::Port() const {
    return state_->port;
}

std::string HttpTestServer::Url(const std::string& path, const std::string& host) const {
    return std::string(state_->tls ? "https://" : "http://") + host + ":" + std::to_string(state_->port) +
           path;
}

const TestCertificate& HttpTestServer::ServerCertificate() const {
    return state_->options.serverCert;
}

void HttpTestServer::Answer(const std::string& path, HttpReply reply) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->replies[path] = std::move(reply);
}

// An empty function hands control back to the path table.
void HttpTestServer::SetHandler(std::function<HttpReply(const HttpRequestSeen&)> handler) {
    std::lock_guard<std::mutex> guard(state_->lock);
    state_->handler = std::move(handler);
}

// The byte stays in the pipe, so one call releases all held replies and also lets later hold
// points pass without waiting.
void HttpTestServer::Release() {
    char go = 1;
    (void)!::write(state_->releaseFds[1], &go, 1);
}

int HttpTestServer::Connections() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->connections;
}

std::vector<HttpRequestSeen> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> guard(state_->lock);
    return state_->seen;
}

bool HttpTestServer::WaitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> guard(state_->lock);
    return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->seen.size() >= count; });
}

// Stays true after the first hold, even once that reply has been released.
bool HttpTestServer::WaitForHold(int timeoutMs) const {
    std::unique_lock<std::mutex> guard(state_->lock);
    return state_->changed.wait_for(guard, std::chrono::milliseconds(timeoutMs),
                                    [&] { return state_->holding > 0; });
}

}  // namespace hs::testing
