/*
 * A small HTTP server on the loopback address that answers one request per connection and then
 * closes it. Listen must succeed before Serve, which accepts connections and gives each to a
 * detached thread running ServeConnection. That thread reads the head, splits the request line,
 * gets a WebReply from Answer by way of the route table, and then carries out what the reply asks
 * for: a delay, a drop without answer or a cut body. Connection threads share no data in this
 * code, but handlers run at the same time and must protect any state of their own.
 */
#include "web_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "routes.h"
#include "standin_log.h"

namespace standin {

namespace {

// Checked before each read, so the buffer can exceed it by up to one chunk of 4096 bytes.
constexpr size_t kMaxRequestHead = 16 * 1024;
constexpr int kRequestWaitMs = 10'000;  // a client that sends nothing for this long is dropped

// The value of a hex digit in either case, or -1, which Decode uses to recognise a broken escape.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Undoes the encoding of a query part: "EUR%7CSE+1" becomes "EUR|SE 1", where %7C is 7 * 16 + 12 =
// 124. A percent sign without two hex digits after it is kept as it stands.
std::string Decode(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '+') {
            out += ' ';
        } else if (text[i] == '%' && i + 2 < text.size() && HexDigit(text[i + 1]) >= 0 &&
                   HexDigit(text[i + 2]) >= 0) {
            out += static_cast<char>(HexDigit(text[i + 1]) * 16 + HexDigit(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

// A log line shows the target as it came; control bytes are escaped so one request is one line.
std::string Printable(const std::string& text) {
    std::string out;
    // Unsigned, so bytes from 0x80 up are not taken for control characters and UTF-8 passes
    // unchanged.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        // One call may take only part of the data, hence the loop. MSG_NOSIGNAL turns a closed
        // peer into an error return instead of a SIGPIPE, which would end the process.
        ssize_t put = ::send(fd, data, size, MSG_NOSIGNAL);
        if (put <= 0) return false;
        data += put;
        size -= static_cast<size_t>(put);
    }
    return true;
}

// Waits out a slow answer; returns early when the client hangs up.
void Delay(int fd, int ms) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
        // Worked out anew in each round, as poll can return before the time is up.
        auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        if (left.count() <= 0) return;
        // POLLIN is not asked for, so further bytes from the client do not end the wait.
        pollfd watch{fd, POLLRDHUP, 0};
        // Waiting in slices of at most a minute keeps the value within poll's int, however long
        // the delay.
        int ready = ::poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 60'000)));
        if (ready > 0 && (watch.revents & (POLLRDHUP | POLLHUP | POLLERR))) return;
    }
}

// The request's head (request line and headers); false when the client sent none in time.
bool ReadHead(int fd, std::string* head) {
    char chunk[4096];
    std::string buffer;
    for (;;) {
        // Looked for before the size check, so a head completed by the last chunk is still
        // accepted. Anything received after the blank line is dropped.
        size_t end = buffer.find("\r\n\r\n");
        if (end != std::string::npos) {
            *head = buffer.substr(0, end);
            return true;
        }
        if (buffer.size() > kMaxRequestHead) return false;
        pollfd watch{fd, POLLIN, 0};
        if (::poll(&watch, 1, kRequestWaitMs) <= 0) return false;
        ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
        if (got <= 0) return false;
        buffer.append(chunk, static_cast<size_t>(got));
    }
}

WebReply Answer(const WebRequest& request) {
    // The method is tested before the path, so a POST to an unknown path gets 405 and not 404.
    // HEAD runs the same handler as GET, and ServeConnection leaves out the body.
    if (request.method != "GET" && request.method != "HEAD") return TextReply(405, "only GET is served");
    const Route* route = FindRoute(request.path);
    if (!route) return TextReply(404, "no such page");
    return route->handle(request);
}

// Owns fd and closes it on every way out.
void ServeConnection(int fd) {
    std::string head;
    if (!ReadHead(fd, &head)) {
        ::close(fd);
        return;
    }
    std::string line = head.substr(0, head.find("\r\n"));
    size_t first = line.find(' ');
    // Stays npos when there is no first space, so one test below catches a line with fewer than
    // two spaces, such as "GET /x" without a version.
    size_t second = first == std::string::npos ? first : line.find(' ', first + 1);
    WebRequest request;
    WebReply reply;
    if (second == std::string::npos) {
        reply = TextReply(400, "not an HTTP request");
    } else {
        request.method = line.substr(0, first);
        request.target = line.substr(first + 1, second - first - 1);
        size_t mark = request.target.find('?');
        // With no question mark, mark is npos and the whole target is the path. The path is not
        // decoded, so an escaped character in it will not match a route.
        request.path = request.target.substr(0, mark);
        if (mark != std::string::npos) request.query = ParseQuery(request.target.substr(mark + 1));
        reply = Answer(request);
    }
    // Comes before the drop and the sending, so a reply can be both late and dropped.
    if (reply.delayMs > 0) Delay(fd, reply.delayMs);
    if (reply.drop) {
        ::close(fd);
        Record("webstandin", Printable(request.target) + " dropped " + reply.note);
        return;
    }
    // Content-Length is the size of the whole body even when less is sent: with 1000 bytes cut
    // after 500, the client is promised 1000 and sees the connection end early.
    std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " " + ReasonOf(reply.status) +
                      "\r\nContent-Type: " + reply.contentType +
                      "\r\nContent-Length: " + std::to_string(reply.body.size()) +
                      "\r\nConnection: close\r\n\r\n";
    if (request.method != "HEAD") out.append(reply.body, 0, std::min(reply.cutAfter, reply.body.size()));
    WriteAll(fd, out.data(), out.size());
    ::shutdown(fd, SHUT_WR);
    ::close(fd);
    // The method is empty when the request line could not be split, and is logged as a dash.
    Record("webstandin", (request.method.empty() ? "-" : request.method) + " " + Printable(request.target) +
                             " " + std::to_string(reply.status) +
                             (reply.note.empty() ? "" : " " + reply.note));
}

}  // namespace

// When the key is absent, *value keeps what the caller had in it.
bool WebRequest::Query(const std::string& key, std::string* value) const {
    auto found = query.find(key);
    if (found == query.end()) return false;
    *value = found->second;
    return true;
}

WebReply TextReply(int status, const std::string& text) {
    WebReply reply;
    reply.status = status;
    reply.body = text + "\n";
    return reply;
}

// The error mode can ask for any status, so numbers not listed here get a neutral word and the
// status line stays complete.
const char* ReasonOf(int status) {
    switch (status) {
        case 200:
            return "OK";
        case 400:
            return "Bad Request";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 405:
            return "Method Not Allowed";
        case 500:
            return "Internal Server Error";
        case 502:
            return "Bad Gateway";
        case 503:
            return "Service Unavailable";
        case 504:
            return "Gateway Timeout";
        default:
            return "Status";
    }
}

// Pairs are split before decoding, so an escaped & or = stays part of its value.
std::map<std::string, std::string> ParseQuery(const std::string& query) {
    std::map<std::string, std::string> pairs;
    size_t at = 0;
    // The last pair sets end to the size and at to one beyond it, which ends the loop; an empty
    // query passes through once and adds nothing.
    while (at <= query.size()) {
        size_t end = query.find('&', at);
        if (end == std::string::npos) end = query.size();
        std::string pair = query.substr(at, end - at);
        if (!pair.empty()) {
            size_t equals = pair.find('=');
            std::string key = Decode(pair.substr(0, equals));
            // Only the first = separates, so "a=b=c" gives a the value "b=c". A key without = gets
            // an empty value.
            std::string value = equals == std::string::npos ? "" : Decode(pair.substr(equals + 1));
            // emplace does not replace an existing entry, so the first of several equal keys
            // counts.
            pairs.emplace(std::move(key), std::move(value));
        }
        at = end + 1;
    }
    return pairs;
}

WebServer::~WebServer() {
    if (listenFd_ >= 0) ::close(listenFd_);
}

// Tries the preferred port, if there is one, and then port 0, for which the system picks a free
// port. A taken port therefore costs the preferred number but not the service, and callers must
// ask Port() for the real one.
bool WebServer::Listen(uint16_t preferredPort, std::string* error) {
    std::vector<uint16_t> ports;
    if (preferredPort != 0) ports.push_back(preferredPort);
    ports.push_back(0);
    for (uint16_t port : ports) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        // SO_REUSEADDR lets a restarted server bind its former port while old connections are
        // still in TIME_WAIT.
        int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        socklen_t size = sizeof address;
        if (::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 && ::listen(fd, 64) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            listenFd_ = fd;
            // Read back through getsockname, since port 0 in the request says nothing about the
            // port assigned.
            port_ = ntohs(address.sin_port);
            return true;
        }
        ::close(fd);
    }
    *error = std::string("cannot listen on the loopback address: ") + std::strerror(errno);
    return false;
}

// Runs until accept fails for a reason not handled below. An interrupted call, or a client that
// left before being accepted, is no reason to stop.
void WebServer::Serve() {
    for (;;) {
        int fd = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED) continue;
            if (errno == EMFILE || errno == ENFILE) {
                ::poll(nullptr, 0, 100);  // out of descriptors: let connections in progress end first
                continue;
            }
            return;
        }
        int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        // The thread takes over fd, and because it is detached nobody waits for it to finish.
        std::thread(ServeConnection, fd).detach();
    }
}

}  // namespace standin
