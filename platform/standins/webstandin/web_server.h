// The web stand-in's HTTP side: one listening socket on the loopback address, one thread per
// connection, one answer per connection ("Connection: close"). The answer comes from the route
// whose path equals the request's path (routes.h); a route may ask for its answer to come late or
// to be cut off, as a bad network would give it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

namespace standin {

struct WebRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;
    std::map<std::string, std::string> query;  // percent-decoded; a repeated key keeps its first value

    // The value of a query key; false when the request has none.
    bool Query(const std::string& key, std::string* value) const;
};

struct WebReply {
    int status = 200;
    std::string contentType = "text/plain";
    std::string body;
    int delayMs = 0;             // the status line waits this long
    size_t cutAfter = SIZE_MAX;  // the connection closes after this many body bytes
    std::string note;            // added to the log line of the request
    bool drop = false;           // the connection closes without an answer, as a server gone would
};

// A reply with a status and a short text body.
WebReply TextReply(int status, const std::string& text);
// The reason phrase of a status ("OK", "Not Found" ...; "Status" for one it does not know).
const char* ReasonOf(int status);

class WebServer {
public:
    WebServer() = default;
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    // Listens on 127.0.0.1: the preferred port when it is free (and not 0), else one the system
    // picks. False with the reason when neither works.
    bool Listen(uint16_t preferredPort, std::string* error);
    uint16_t Port() const { return port_; }
    // Accepts connections until the process ends.
    void Serve();

private:
    int listenFd_ = -1;
    uint16_t port_ = 0;
};

// The query keys and values of a target's query part.
std::map<std::string, std::string> ParseQuery(const std::string& query);

}  // namespace standin
