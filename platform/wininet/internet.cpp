// WinInet's handles over libcurl. A root handle has one worker thread driving one multi handle for all
// its requests: connections stay open between requests, and the worker receives ahead of the readers
// into each request's buffer, so a read that finds data returns at once and only one that finds none
// waits (or, in asynchronous mode, pends until the worker has data for it).
#include <curl/curl.h>
#include <dirent.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "handset/errors.h"
#include "handset/host/cert_store.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "handset/wininet.h"

namespace {

// What the worker receives ahead of a reader before it holds the transfer back.
constexpr size_t kReceiveAhead = 1u << 20;

struct Request;

struct Root {
    std::string agent;
    std::string proxy;  // empty: direct
    CURLSH* share = nullptr;
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];  // one per kind of shared data, as libcurl asks
    std::atomic<DWORD> connectTimeoutMs{60000};
    bool async = false;  // INTERNET_FLAG_ASYNC: sends and reads that would wait pend instead
    std::atomic<INTERNET_STATUS_CALLBACK> callback{nullptr};
    std::atomic<bool> closed{false};  // set under `lock`
    CURLM* multi = nullptr;           // the worker's; other threads only wake it
    // Guards the transfer state of every request of this root and the worker's queue.
    std::mutex lock;
    std::condition_variable changed;               // a transfer moved on, or the worker let one go
    std::vector<std::shared_ptr<Request>> queued;  // sent, for the worker to start
    std::thread worker;                            // started by the first send
    std::thread::id workerId;
    ~Root() {
        curl_multi_cleanup(multi);
        curl_share_cleanup(share);
    }
    bool Async() const { return async && callback; }
    // A status callback runs on the worker: a call that waits for the worker must not run there.
    bool OnWorker() const { return std::this_thread::get_id() == workerId; }
    void Wake() { curl_multi_wakeup(multi); }
};

enum class Pending { None, Send, Read };

struct Request {
    std::shared_ptr<Root> root;
    DWORD_PTR context = 0;
    CURL* easy = nullptr;
    curl_slist* headersOut = nullptr;       // the request's own headers
    curl_slist* sendHeaders = nullptr;      // those of the last HttpSendRequest
    curl_slist* headersSent = nullptr;      // both, as handed to libcurl
    std::shared_ptr<curl_slist> connectTo;  // the name table's address for the host, if it has one
    // The rest up to the certificate is guarded by the root's lock.
    std::string rawHeaders;  // every header line of the last answer, as received
    long status = 0;         // of the last answer whose headers ended
    std::string body;        // received, not yet read
    size_t bodyRead = 0;     // bytes of `body` handed out
    bool sent = false;
    bool headersDone = false;
    bool done = false;
    DWORD error = ERROR_SUCCESS;  // how the transfer ended, once done
    bool busy = false;            // an operation runs: one at a time
    bool active = false;          // the worker holds it, queued or transferring
    bool paused = false;          // the worker holds curl back until the reader takes some
    bool resumeAsked = false;
    Pending pending = Pending::None;  // an asynchronous operation, completed by the worker
    char* readOut = nullptr;          // the pending read's buffer, filled straight from curl
    DWORD readSize = 0;
    DWORD readFilled = 0;
    LPDWORD readDone = nullptr;
    std::atomic<bool> certAsked{false};  // the server asked for a client certificate
    std::mutex certLock;
    PCCERT_CONTEXT clientCert = nullptr;  // INTERNET_OPTION_CLIENT_CERT_CONTEXT
    std::atomic<bool> closed{false};
    ~Request() {
        curl_easy_cleanup(easy);
        curl_slist_free_all(headersOut);
        curl_slist_free_all(sendHeaders);
        curl_slist_free_all(headersSent);
        CertFreeCertificateContext(clientCert);
    }
    bool Closed() const { return closed || root->closed; }
    size_t Buffered() const { return body.size() - bodyRead; }
};

struct Connection {
    std::shared_ptr<Root> root;
    std::string host;  // as a URL writes it: an IPv6 address in brackets
    INTERNET_PORT port = 0;
    DWORD flags = 0;
    DWORD_PTR context = 0;
    std::shared_ptr<curl_slist> connectTo;  // looked up once for all its requests
};

// Handles given out, and what they stand for. A call in progress holds its own reference, so a handle
// closed from another thread goes away when that call returns.
struct Handles {
    std::mutex lock;
    std::unordered_map<void*, std::shared_ptr<Root>> roots;
    std::unordered_map<void*, std::shared_ptr<Connection>> connections;
    std::unordered_map<void*, std::shared_ptr<Request>> requests;
};
Handles& Table() {
    static Handles* table = new Handles;  // outlives exit handlers that close handles
    return *table;
}

// The handle's object; ERROR_INVALID_HANDLE when it is none of that kind.
std::shared_ptr<Request> FindRequest(HINTERNET handle) {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto found = Table().requests.find(handle);
    if (found != Table().requests.end()) return found->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

int SslIndex() {
    static int index = SSL_CTX_get_ex_new_index(0, nullptr, nullptr, nullptr, nullptr);
    return index;
}

// Presents the request's client certificate, or notes that the server wanted one.
int OnClientCertRequest(SSL* ssl, X509** certificate, EVP_PKEY** key) {
    auto* request = static_cast<Request*>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), SslIndex()));
    if (!request) return 0;
    {
        std::lock_guard guard(request->certLock);
        if (request->clientCert && hs::crypt::ClientIdentity(request->clientCert, certificate, key)) return 1;
    }
    request->certAsked = true;
    return 0;
}

// Adds the handset's own roots to those of the system and notes a server's certificate request.
CURLcode OnSslContext(CURL*, void* context, void* user) {
    auto* ctx = static_cast<SSL_CTX*>(context);
    SSL_CTX_set_ex_data(ctx, SslIndex(), user);
    SSL_CTX_set_client_cert_cb(ctx, OnClientCertRequest);
    std::string dir = hs::RootPath("certs/Root");
    if (DIR* folder = ::opendir(dir.c_str())) {
        X509_STORE* store = SSL_CTX_get_cert_store(ctx);
        while (dirent* entry = ::readdir(folder)) {
            std::string name = entry->d_name;
            if (name.size() < 4 || name.compare(name.size() - 4, 4, ".pem") != 0) continue;
            if (FILE* file = std::fopen((dir + "/" + name).c_str(), "r")) {
                while (X509* cert = PEM_read_X509(file, nullptr, nullptr, nullptr)) {
                    X509_STORE_add_cert(store, cert);
                    X509_free(cert);
                }
                std::fclose(file);
            }
        }
        ::closedir(folder);
    }
    return CURLE_OK;
}

// On the worker, inside curl: a pending read takes the bytes first, the buffer the rest.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    const size_t bytes = size * count;
    if (request->Closed()) return 0;
    std::lock_guard<std::mutex> guard(request->root->lock);
    request->headersDone = true;
    size_t used = 0;
    if (request->pending == Pending::Read && request->Buffered() == 0) {
        used = std::min<size_t>(bytes, request->readSize - request->readFilled);
        std::memcpy(request->readOut + request->readFilled, data, used);
        request->readFilled += static_cast<DWORD>(used);
    }
    if (used == 0 && request->Buffered() >= kReceiveAhead) {
        request->paused = true;  // curl keeps these bytes and gives them again when resumed
        return CURL_WRITEFUNC_PAUSE;
    }
    request->body.append(data + used, bytes - used);
    return bytes;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    std::string line(data, size * count);
    long code = 0;
    const bool end = line == "\r\n" || line == "\n";
    if (end) curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
    std::lock_guard<std::mutex> guard(request->root->lock);
    // A new status line starts the headers of a later answer (after a redirect or a 100).
    if (line.rfind("HTTP/", 0) == 0) request->rawHeaders.clear();
    request->rawHeaders += line;
    if (end) {
        request->status = code;
        if (code >= 200) request->headersDone = true;
    }
    return size * count;
}

// How the transfer ended, as WinInet tells it; on the worker, the easy handle out of the multi.
DWORD ErrorOf(const Request& request, CURLcode code) {
    if (request.Closed() || code == CURLE_ABORTED_BY_CALLBACK || code == CURLE_WRITE_ERROR) {
        return ERROR_INTERNET_OPERATION_CANCELLED;
    }
    if (request.certAsked && code != CURLE_OK && code != CURLE_PEER_FAILED_VERIFICATION) {
        return ERROR_INTERNET_CLIENT_AUTH_CERT_NEEDED;
    }
    switch (code) {
        case CURLE_OK:
            return ERROR_SUCCESS;
        case CURLE_URL_MALFORMAT:
            return ERROR_INTERNET_INVALID_URL;
        case CURLE_COULDNT_RESOLVE_PROXY:
        case CURLE_COULDNT_RESOLVE_HOST:
            return ERROR_INTERNET_NAME_NOT_RESOLVED;
        case CURLE_COULDNT_CONNECT:
            return ERROR_INTERNET_CANNOT_CONNECT;
        case CURLE_OPERATION_TIMEDOUT:
            return ERROR_INTERNET_TIMEOUT;
        case CURLE_PARTIAL_FILE:
            return ERROR_INTERNET_CONNECTION_ABORTED;
        case CURLE_SEND_ERROR:
        case CURLE_RECV_ERROR:
            return ERROR_INTERNET_CONNECTION_RESET;
        case CURLE_UNSUPPORTED_PROTOCOL:  // the scheme was checked: a headerless answer
        case CURLE_GOT_NOTHING:
        case CURLE_WEIRD_SERVER_REPLY:
        case CURLE_BAD_CONTENT_ENCODING:
            return ERROR_HTTP_INVALID_SERVER_RESPONSE;
        case CURLE_TOO_MANY_REDIRECTS:
            return ERROR_HTTP_REDIRECT_FAILED;
        case CURLE_SSL_CONNECT_ERROR:
            return ERROR_INTERNET_SECURITY_CHANNEL_ERROR;
        case CURLE_SSL_CERTPROBLEM:
            return ERROR_INTERNET_SEC_INVALID_CERT;
        case CURLE_PEER_FAILED_VERIFICATION: {
            long verify = 0;
            curl_easy_getinfo(request.easy, CURLINFO_SSL_VERIFYRESULT, &verify);
            switch (verify) {
                case X509_V_ERR_CERT_HAS_EXPIRED:
                case X509_V_ERR_CERT_NOT_YET_VALID:
                    return ERROR_INTERNET_SEC_CERT_DATE_INVALID;
                case X509_V_ERR_HOSTNAME_MISMATCH:
                case X509_V_OK:  // the name check is curl's own and leaves the chain's result at OK
                    return ERROR_INTERNET_SEC_CERT_CN_INVALID;
                case X509_V_ERR_CERT_REVOKED:
                    return ERROR_INTERNET_SEC_CERT_REVOKED;
                default:
                    return ERROR_INTERNET_INVALID_CA;
            }
        }
        case CURLE_OUT_OF_MEMORY:
            return ERROR_NOT_ENOUGH_MEMORY;
        default:
            return ERROR_INTERNET_INTERNAL_ERROR;
    }
}

void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Root*>(user)->shareLocks[data].lock();
}
void ShareUnlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Root*>(user)->shareLocks[data].unlock();
}

// "host::address:port" for curl when the name table has the URL's host.
std::shared_ptr<curl_slist> ConnectToFor(const std::string& url) {
    CURLU* parts = curl_url();
    char* host = nullptr;
    curl_slist* list = nullptr;
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK) {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Hosts", 0, 0, &key) == ERROR_SUCCESS) {
            wchar_t target[256] = {};
            DWORD size = sizeof target - sizeof(wchar_t);
            DWORD type = 0;
            std::wstring name = hs::FromUtf8(host);
            if (RegQueryValueExW(key, name.c_str(), nullptr, &type, reinterpret_cast<BYTE*>(target), &size) ==
                    ERROR_SUCCESS &&
                type == REG_SZ) {
                std::string to = hs::ToUtf8(target);
                if (to.find(':') == std::string::npos) to += ":";
                list = curl_slist_append(nullptr, (std::string(host) + "::" + to).c_str());
            }
            RegCloseKey(key);
        }
    }
    curl_free(host);
    curl_url_cleanup(parts);
    return std::shared_ptr<curl_slist>(list, curl_slist_free_all);
}

// The value of header `name` in the last answer (index counts repeats), trimmed of the line's end.
bool FindHeader(const std::string& raw, const std::string& name, DWORD index, std::string* value) {
    size_t at = raw.find("\r\n");  // past the status line
    DWORD seen = 0;
    while (at != std::string::npos && at + 2 < raw.size()) {
        at += 2;
        size_t end = raw.find("\r\n", at);
        std::string line = raw.substr(at, end == std::string::npos ? std::string::npos : end - at);
        size_t colon = line.find(':');
        if (colon != std::string::npos && colon == name.size() &&
            strncasecmp(line.c_str(), name.c_str(), name.size()) == 0 && seen++ == index) {
            size_t start = line.find_first_not_of(" \t", colon + 1);
            *value = start == std::string::npos ? "" : line.substr(start);
            return true;
        }
        at = end;
    }
    return false;
}

// Copies text out as HttpQueryInfoW does: the length in bytes without the NUL, or the size needed.
BOOL CopyWide(const std::wstring& wide, LPVOID buffer, LPDWORD length) {
    DWORD needed = static_cast<DWORD>((wide.size() + 1) * sizeof(wchar_t));
    if (!buffer || *length < needed) {
        *length = needed;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return FALSE;
    }
    std::memcpy(buffer, wide.c_str(), needed);
    *length = needed - sizeof(wchar_t);
    return TRUE;
}

BOOL CopyOut(const std::string& text, DWORD infoLevel, LPVOID buffer, LPDWORD length) {
    if (infoLevel & HTTP_QUERY_FLAG_NUMBER) {
        if (*length < sizeof(DWORD) || !buffer) {
            *length = sizeof(DWORD);
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        *static_cast<DWORD*>(buffer) = static_cast<DWORD>(std::strtoul(text.c_str(), nullptr, 10));
        *length = sizeof(DWORD);
        return TRUE;
    }
    return CopyWide(hs::FromUtf8(text), buffer, length);
}

const char* HeaderName(DWORD level) {
    switch (level) {
        case HTTP_QUERY_CONTENT_TYPE:
            return "Content-Type";
        case HTTP_QUERY_CONTENT_LENGTH:
            return "Content-Length";
        case HTTP_QUERY_DATE:
            return "Date";
        case HTTP_QUERY_LAST_MODIFIED:
            return "Last-Modified";
        case HTTP_QUERY_CONNECTION:
            return "Connection";
        case HTTP_QUERY_LOCATION:
            return "Location";
        case HTTP_QUERY_SERVER:
            return "Server";
        case HTTP_QUERY_TRANSFER_ENCODING:
            return "Transfer-Encoding";
        default:
            return nullptr;
    }
}

// A request made ready to send: curl's options from the URL, the root's settings and the flags.
std::shared_ptr<Request> Prepare(const std::shared_ptr<Root>& root, const std::string& url, DWORD flags,
                                 std::shared_ptr<curl_slist> connectTo) {
    auto request = std::make_shared<Request>();
    request->root = root;
    request->easy = curl_easy_init();
    if (!request->easy) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_PRIVATE, reinterpret_cast<char*>(request.get()));
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_SHARE, root->share);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, root->agent.c_str());
    curl_easy_setopt(easy, CURLOPT_PROXY, root->proxy.c_str());  // "" keeps the environment's proxy off
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, (flags & INTERNET_FLAG_NO_AUTO_REDIRECT) ? 0L : 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(root->connectTimeoutMs));
    if (flags & INTERNET_FLAG_IGNORE_CERT_CN_INVALID) curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 0L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, OnSslContext);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, request.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, request.get());
    if (flags & (INTERNET_FLAG_RELOAD | INTERNET_FLAG_PRAGMA_NOCACHE)) {
        request->headersOut = curl_slist_append(request->headersOut, "Pragma: no-cache");
    }
    request->connectTo = std::move(connectTo);
    if (request->connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, request->connectTo.get());
    return request;
}

// Header lines ("Name: value", separated by CR LF) added to those the request sends.
void AddHeaders(curl_slist** list, LPCWSTR headers, DWORD length) {
    if (!headers) return;
    std::string text =
        hs::ToUtf8(length == static_cast<DWORD>(-1) ? std::wstring(headers) : std::wstring(headers, length));
    size_t at = 0;
    while (at < text.size()) {
        size_t end = text.find_first_of("\r\n", at);
        if (end == std::string::npos) end = text.size();
        if (end > at) *list = curl_slist_append(*list, text.substr(at, end - at).c_str());
        at = end + 1;
    }
}

// Makes a request that failed before its answer ready to be sent again. The root's lock held, the
// worker done with it.
void ForgetAnswer(Request& request) {
    request.rawHeaders.clear();
    request.status = 0;
    request.body.clear();
    request.bodyRead = 0;
    request.sent = request.headersDone = request.done = request.certAsked = false;
    request.error = ERROR_SUCCESS;
}

// Hands the request to the worker (the root's lock held). False when the root is closing.
bool Queue(const std::shared_ptr<Request>& request);

// Sends the request; `wait` waits for its answer's headers. An answer whose body fails later still
// counts as sent: its reads give what came, then the error.
bool Send(const std::shared_ptr<Request>& request, bool wait) {
    std::unique_lock<std::mutex> guard(request->root->lock);
    if (request->sent || request->busy || (wait && request->root->OnWorker())) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return false;
    }
    request->sent = true;
    curl_slist_free_all(request->headersSent);
    request->headersSent = nullptr;
    for (curl_slist* list : {request->headersOut, request->sendHeaders})
        for (; list; list = list->next)
            request->headersSent = curl_slist_append(request->headersSent, list->data);
    curl_easy_setopt(request->easy, CURLOPT_HTTPHEADER, request->headersSent);
    if (!Queue(request)) {
        request->done = true;
        request->error = ERROR_INTERNET_OPERATION_CANCELLED;
    } else if (!wait) {
        request->busy = true;
        request->pending = Pending::Send;
        guard.unlock();
        request->root->Wake();
        SetLastError(ERROR_IO_PENDING);
        return false;
    }
    request->busy = true;
    guard.unlock();
    request->root->Wake();
    guard.lock();
    request->root->changed.wait(guard, [&] { return request->headersDone || request->done; });
    request->busy = false;
    if (!request->headersDone) {
        SetLastError(request->error);
        return false;
    }
    return true;
}

HINTERNET Register(const std::shared_ptr<Request>& request) {
    std::lock_guard<std::mutex> guard(Table().lock);
    Table().requests[request.get()] = request;
    return request.get();
}

std::shared_ptr<Root> FindRoot(HINTERNET handle) {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto found = Table().roots.find(handle);
    if (found != Table().roots.end()) return found->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

std::shared_ptr<Connection> FindConnection(HINTERNET handle) {
    std::lock_guard<std::mutex> guard(Table().lock);
    auto found = Table().connections.find(handle);
    if (found != Table().connections.end()) return found->second;
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
}

// Hands out up to `size` bytes of what has arrived (the root's lock held); asks the worker to go on
// once a held-back transfer has room again.
DWORD Take(Request& request, char* out, DWORD size) {
    DWORD take = static_cast<DWORD>(std::min<size_t>(request.Buffered(), size));
    std::memcpy(out, request.body.data() + request.bodyRead, take);
    request.bodyRead += take;
    if (request.bodyRead == request.body.size()) {
        request.body.clear();
        request.bodyRead = 0;
    } else if (request.bodyRead * 2 >= request.body.size()) {
        request.body.erase(0, request.bodyRead);  // moves no more than was read
        request.bodyRead = 0;
    }
    if (request.paused && !request.resumeAsked && request.Buffered() < kReceiveAhead / 2) {
        request.resumeAsked = true;
        request.root->Wake();
    }
    return take;
}

// Fills the whole buffer unless the answer ends first, as the synchronous call does; the root's lock
// held by `guard`. A handle closed meanwhile fails the read.
BOOL ReadInto(Request& request, std::unique_lock<std::mutex>& guard, char* out, DWORD size, LPDWORD done) {
    DWORD total = 0;
    while (total < size) {
        request.root->changed.wait(guard, [&] { return request.Buffered() > 0 || request.done; });
        if (request.Closed()) {
            SetLastError(ERROR_INTERNET_OPERATION_CANCELLED);
            return FALSE;
        }
        if (request.Buffered() == 0) {
            // Bytes that came before an error are read first.
            if (request.error != ERROR_SUCCESS && total == 0) {
                SetLastError(request.error);
                return FALSE;
            }
            break;
        }
        total += Take(request, out + total, size - total);
    }
    *done = total;
    return TRUE;
}

void Notify(const Root& root, HINTERNET handle, DWORD_PTR context, DWORD status, DWORD_PTR result,
            DWORD error) {
    INTERNET_STATUS_CALLBACK callback = root.callback;
    if (!root.async || !callback) return;
    INTERNET_ASYNC_RESULT record{result, error};
    callback(handle, context, status, &record, sizeof record);
}

struct Completion {
    std::shared_ptr<Request> request;
    BOOL ok;
    DWORD error;
};

// The end of a pending operation, once the transfer allows it (the root's lock held).
bool Complete(Request& request, Completion* completion) {
    if (request.pending == Pending::Send && (request.headersDone || request.done)) {
        *completion = {nullptr, request.headersDone ? TRUE : FALSE, request.headersDone ? 0 : request.error};
    } else if (request.pending == Pending::Read && (request.readFilled > 0 || request.done)) {
        if (request.Closed() || (request.readFilled == 0 && request.error != ERROR_SUCCESS)) {
            *completion = {
                nullptr, FALSE,
                request.Closed() ? static_cast<DWORD>(ERROR_INTERNET_OPERATION_CANCELLED) : request.error};
        } else {
            *request.readDone = request.readFilled;
            *completion = {nullptr, TRUE, 0};
        }
    } else {
        return false;
    }
    request.pending = Pending::None;
    request.busy = false;
    return true;
}

// Takes the request out of the multi with its result.
void End(Root& root, Request& request, CURLcode code) {
    curl_multi_remove_handle(root.multi, request.easy);
    DWORD error = ErrorOf(request, code);
    std::lock_guard<std::mutex> guard(root.lock);
    request.done = true;
    request.paused = false;
    request.error = error;
}

// The root's worker: starts what was sent, drives every transfer, completes pending operations and
// lets go of the requests that ended, until the root is closed.
void Drive(const std::shared_ptr<Root>& root) {
    std::vector<std::shared_ptr<Request>> active;
    for (;;) {
        std::vector<std::shared_ptr<Request>> starting;
        std::vector<Request*> resuming;
        bool closing;
        {
            std::lock_guard<std::mutex> guard(root->lock);
            starting.swap(root->queued);
            closing = root->closed;
            for (auto& request : active) {
                if (request->paused && request->resumeAsked) {
                    request->paused = request->resumeAsked = false;
                    resuming.push_back(request.get());
                }
            }
        }
        for (auto& request : starting) {
            // Sent again after a failure before the worker let go of it: it is still here.
            if (std::find(active.begin(), active.end(), request) != active.end()) {
                curl_multi_add_handle(root->multi, request->easy);
                continue;
            }
            if (curl_multi_add_handle(root->multi, request->easy) != CURLM_OK) {
                std::lock_guard<std::mutex> guard(root->lock);
                request->done = true;
                request->error = ERROR_NOT_ENOUGH_MEMORY;
            }
            active.push_back(std::move(request));
        }
        for (Request* request : resuming) curl_easy_pause(request->easy, CURLPAUSE_CONT);
        for (auto& request : active) {
            bool ended;
            {
                std::lock_guard<std::mutex> guard(root->lock);
                ended = request->done;
            }
            if (!ended && (closing || request->Closed())) End(*root, *request, CURLE_ABORTED_BY_CALLBACK);
        }
        int running = 0;
        if (curl_multi_perform(root->multi, &running) == CURLM_OK) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(root->multi, &left)) {
                if (message->msg != CURLMSG_DONE) continue;
                CURL* easy = message->easy_handle;
                CURLcode result = message->data.result;
                char* owner = nullptr;
                curl_easy_getinfo(easy, CURLINFO_PRIVATE, &owner);
                if (owner) End(*root, *reinterpret_cast<Request*>(owner), result);
            }
        }
        std::vector<Completion> completions;
        {
            std::lock_guard<std::mutex> guard(root->lock);
            for (auto& request : active) {
                Completion completion;
                if (Complete(*request, &completion)) {
                    completion.request = request;
                    completions.push_back(std::move(completion));
                }
            }
        }
        root->changed.notify_all();
        for (const Completion& completion : completions) {
            Notify(*root, completion.request.get(), completion.request->context,
                   INTERNET_STATUS_REQUEST_COMPLETE, static_cast<DWORD_PTR>(completion.ok), completion.error);
        }
        completions.clear();
        std::vector<std::shared_ptr<Request>> ended;  // let go of outside the lock
        {
            std::lock_guard<std::mutex> guard(root->lock);
            for (auto it = active.begin(); it != active.end();) {
                if ((*it)->done && (*it)->pending == Pending::None) {
                    (*it)->active = false;
                    ended.push_back(std::move(*it));
                    it = active.erase(it);
                } else {
                    ++it;
                }
            }
            if (closing && active.empty() && root->queued.empty()) break;
        }
        if (!ended.empty()) root->changed.notify_all();
        ended.clear();
        curl_multi_poll(root->multi, nullptr, 0, INT_MAX, nullptr);
    }
    root->changed.notify_all();
}

bool Queue(const std::shared_ptr<Request>& request) {
    Root& root = *request->root;
    if (root.closed) return false;
    if (!root.worker.joinable()) {
        root.worker = std::thread(Drive, request->root);
        root.workerId = root.worker.get_id();
    }
    request->active = true;
    root.queued.push_back(request);
    return true;
}

}  // namespace

extern "C" {

HINTERNET InternetOpenW(LPCWSTR lpszAgent, DWORD dwAccessType, LPCWSTR lpszProxy, LPCWSTR, DWORD dwFlags) {
    static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
    if (!initialised) {
        SetLastError(ERROR_INTERNET_INTERNAL_ERROR);
        return nullptr;
    }
    if (dwAccessType == INTERNET_OPEN_TYPE_PROXY && (!lpszProxy || !*lpszProxy)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto root = std::make_shared<Root>();
    root->agent = lpszAgent ? hs::ToUtf8(lpszAgent) : "";
    root->async = (dwFlags & INTERNET_FLAG_ASYNC) != 0;
    if (dwAccessType == INTERNET_OPEN_TYPE_PROXY) root->proxy = hs::ToUtf8(lpszProxy);
    root->share = curl_share_init();
    root->multi = curl_multi_init();
    if (!root->share || !root->multi) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    curl_share_setopt(root->share, CURLSHOPT_LOCKFUNC, ShareLock);
    curl_share_setopt(root->share, CURLSHOPT_UNLOCKFUNC, ShareUnlock);
    curl_share_setopt(root->share, CURLSHOPT_USERDATA, root.get());
    curl_share_setopt(root->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(root->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(root->share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    std::lock_guard<std::mutex> guard(Table().lock);
    Table().roots[root.get()] = root;
    return root.get();
}

HINTERNET InternetOpenUrlW(HINTERNET hInternet, LPCWSTR lpszUrl, LPCWSTR lpszHeaders, DWORD dwHeadersLength,
                           DWORD dwFlags, DWORD_PTR dwContext) {
    std::shared_ptr<Root> root = FindRoot(hInternet);
    if (!root) return nullptr;
    if (!lpszUrl || !*lpszUrl) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    std::string url = hs::ToUtf8(lpszUrl);
    if (strncasecmp(url.c_str(), "http://", 7) != 0 && strncasecmp(url.c_str(), "https://", 8) != 0) {
        SetLastError(url.find("://") == std::string::npos ? ERROR_INTERNET_INVALID_URL
                                                          : ERROR_INTERNET_UNRECOGNIZED_SCHEME);
        return nullptr;
    }
    auto request = Prepare(root, url, dwFlags, ConnectToFor(url));
    if (!request) return nullptr;
    request->context = dwContext;
    AddHeaders(&request->sendHeaders, lpszHeaders, dwHeadersLength);
    if (!Send(request, true)) return nullptr;
    return Register(request);
}

HINTERNET InternetConnectW(HINTERNET hInternet, LPCWSTR lpszServerName, INTERNET_PORT nServerPort, LPCWSTR,
                           LPCWSTR, DWORD dwService, DWORD dwFlags, DWORD_PTR dwContext) {
    std::shared_ptr<Root> root = FindRoot(hInternet);
    if (!root) return nullptr;
    if (dwService != INTERNET_SERVICE_HTTP) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return nullptr;
    }
    if (!lpszServerName || !*lpszServerName) {
        SetLastError(ERROR_INTERNET_INVALID_URL);
        return nullptr;
    }
    auto connection = std::make_shared<Connection>();
    connection->root = root;
    connection->host = hs::ToUtf8(lpszServerName);
    if (connection->host.find(':') != std::string::npos) connection->host = "[" + connection->host + "]";
    connection->port = nServerPort ? nServerPort : INTERNET_DEFAULT_HTTP_PORT;
    connection->flags = dwFlags;
    connection->connectTo = ConnectToFor("http://" + connection->host + "/");
    connection->context = dwContext;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        Table().connections[connection.get()] = connection;
    }
    Notify(*root, connection.get(), dwContext, INTERNET_STATUS_HANDLE_CREATED,
           reinterpret_cast<DWORD_PTR>(connection.get()), 0);
    return connection.get();
}

HINTERNET HttpOpenRequestW(HINTERNET hConnect, LPCWSTR lpszVerb, LPCWSTR lpszObjectName, LPCWSTR,
                           LPCWSTR lpszReferrer, LPCWSTR* lplpszAcceptTypes, DWORD dwFlags,
                           DWORD_PTR dwContext) {
    std::shared_ptr<Connection> connection = FindConnection(hConnect);
    if (!connection) return nullptr;
    bool secure = (dwFlags & INTERNET_FLAG_SECURE) != 0;
    const std::string& host = connection->host;
    std::string path = lpszObjectName && *lpszObjectName ? hs::ToUtf8(lpszObjectName) : "/";
    if (path[0] != '/') path = "/" + path;
    std::string url =
        std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(connection->port) + path;
    auto request = Prepare(connection->root, url, dwFlags | connection->flags, connection->connectTo);
    if (!request) return nullptr;
    std::string verb = lpszVerb && *lpszVerb ? hs::ToUtf8(lpszVerb) : "GET";
    if (verb == "POST") {
        curl_easy_setopt(request->easy, CURLOPT_POST, 1L);
        curl_easy_setopt(request->easy, CURLOPT_POSTFIELDSIZE, 0L);
    } else if (verb == "HEAD") {
        curl_easy_setopt(request->easy, CURLOPT_NOBODY, 1L);
    } else if (verb != "GET") {
        curl_easy_setopt(request->easy, CURLOPT_CUSTOMREQUEST, verb.c_str());
    }
    if (lpszReferrer && *lpszReferrer)
        curl_easy_setopt(request->easy, CURLOPT_REFERER, hs::ToUtf8(lpszReferrer).c_str());
    if (lplpszAcceptTypes && *lplpszAcceptTypes) {
        std::string accept = "Accept: ";
        for (LPCWSTR* type = lplpszAcceptTypes; *type; ++type) {
            if (type != lplpszAcceptTypes) accept += ", ";
            accept += hs::ToUtf8(*type);
        }
        request->headersOut = curl_slist_append(request->headersOut, accept.c_str());
    }
    request->context = dwContext;
    HINTERNET handle = Register(request);
    Notify(*request->root, handle, dwContext, INTERNET_STATUS_HANDLE_CREATED,
           reinterpret_cast<DWORD_PTR>(handle), 0);
    return handle;
}

BOOL HttpAddRequestHeadersW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, DWORD) {
    auto request = FindRequest(hRequest);
    if (!request) return FALSE;
    std::lock_guard<std::mutex> guard(request->root->lock);
    if (!lpszHeaders || request->sent) {
        SetLastError(lpszHeaders ? ERROR_INTERNET_INCORRECT_HANDLE_STATE : ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    AddHeaders(&request->headersOut, lpszHeaders, dwHeadersLength);
    return TRUE;
}

BOOL HttpSendRequestW(HINTERNET hRequest, LPCWSTR lpszHeaders, DWORD dwHeadersLength, LPVOID lpOptional,
                      DWORD dwOptionalLength) {
    auto request = FindRequest(hRequest);
    if (!request) return FALSE;
    {
        std::lock_guard<std::mutex> guard(request->root->lock);
        // A send that failed without an answer may be repeated (after a client certificate was set).
        if (request->busy || (request->sent && (request->headersDone || !request->done))) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        if (request->sent) ForgetAnswer(*request);
        curl_slist_free_all(request->sendHeaders);
        request->sendHeaders = nullptr;
        AddHeaders(&request->sendHeaders, lpszHeaders, dwHeadersLength);
        if (lpOptional && dwOptionalLength) {
            curl_easy_setopt(request->easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(dwOptionalLength));
            curl_easy_setopt(request->easy, CURLOPT_COPYPOSTFIELDS, lpOptional);
        }
    }
    return Send(request, !request->root->Async()) ? TRUE : FALSE;
}

BOOL InternetSetOptionW(HINTERNET hInternet, DWORD dwOption, LPVOID lpBuffer, DWORD dwBufferLength) {
    if (dwOption == INTERNET_OPTION_CLIENT_CERT_CONTEXT) {
        auto request = FindRequest(hInternet);
        if (!request) return FALSE;
        auto certificate = static_cast<PCCERT_CONTEXT>(lpBuffer);
        X509* x509 = nullptr;
        EVP_PKEY* key = nullptr;
        if (!certificate || dwBufferLength < sizeof(CERT_CONTEXT) ||
            !hs::crypt::ClientIdentity(certificate, &x509, &key)) {
            SetLastError(ERROR_INVALID_PARAMETER);  // not a certificate of a store, or one without its key
            return FALSE;
        }
        X509_free(x509);
        EVP_PKEY_free(key);
        std::lock_guard guard(request->certLock);
        CertFreeCertificateContext(request->clientCert);
        request->clientCert = CertDuplicateCertificateContext(certificate);
        return TRUE;
    }
    if (dwOption != INTERNET_OPTION_CONNECT_TIMEOUT && dwOption != INTERNET_OPTION_SEND_TIMEOUT &&
        dwOption != INTERNET_OPTION_RECEIVE_TIMEOUT) {
        SetLastError(ERROR_INTERNET_INVALID_OPTION);
        return FALSE;
    }
    if (!lpBuffer || dwBufferLength < sizeof(DWORD)) {
        SetLastError(ERROR_INTERNET_BAD_OPTION_LENGTH);
        return FALSE;
    }
    DWORD value = *static_cast<const DWORD*>(lpBuffer);
    std::shared_ptr<Root> root = FindRoot(hInternet);
    if (auto connection = FindConnection(hInternet)) root = connection->root;
    if (root) {
        if (dwOption == INTERNET_OPTION_CONNECT_TIMEOUT) root->connectTimeoutMs = value;
        return TRUE;  // send and receive time-outs are taken, not applied
    }
    if (auto request = FindRequest(hInternet)) {
        std::lock_guard<std::mutex> guard(request->root->lock);
        if (dwOption == INTERNET_OPTION_CONNECT_TIMEOUT && !request->active) {
            curl_easy_setopt(request->easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(value));
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

BOOL InternetQueryDataAvailable(HINTERNET hFile, LPDWORD lpdwNumberOfBytesAvailable, DWORD, DWORD_PTR) {
    auto request = FindRequest(hFile);
    if (!request) return FALSE;
    if (!lpdwNumberOfBytesAvailable) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::unique_lock<std::mutex> guard(request->root->lock);
    if (request->busy || !request->sent || request->root->OnWorker()) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    request->root->changed.wait(guard, [&] { return request->Buffered() > 0 || request->done; });
    if (request->Buffered() == 0 && request->error != ERROR_SUCCESS) {
        SetLastError(request->error);
        return FALSE;
    }
    *lpdwNumberOfBytesAvailable = static_cast<DWORD>(request->Buffered());
    return TRUE;
}

BOOL InternetReadFile(HINTERNET hFile, LPVOID lpBuffer, DWORD dwNumberOfBytesToRead,
                      LPDWORD lpdwNumberOfBytesRead) {
    auto request = FindRequest(hFile);
    if (!request) return FALSE;
    if (!lpdwNumberOfBytesRead || (!lpBuffer && dwNumberOfBytesToRead)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpdwNumberOfBytesRead = 0;
    std::unique_lock<std::mutex> guard(request->root->lock);
    if (request->busy || !request->sent) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return FALSE;
    }
    char* out = static_cast<char*>(lpBuffer);
    if (!request->root->Async()) {
        request->busy = true;
        BOOL ok = ReadInto(*request, guard, out, dwNumberOfBytesToRead, lpdwNumberOfBytesRead);
        request->busy = false;
        return ok;
    }
    // What has arrived is read at once; only a read that finds nothing pends, filled by the worker.
    if (request->Buffered() > 0 || request->done || dwNumberOfBytesToRead == 0) {
        if (request->Buffered() == 0 && request->error != ERROR_SUCCESS) {
            SetLastError(request->error);
            return FALSE;
        }
        *lpdwNumberOfBytesRead = Take(*request, out, dwNumberOfBytesToRead);
        return TRUE;
    }
    request->busy = true;
    request->pending = Pending::Read;
    request->readOut = out;
    request->readSize = dwNumberOfBytesToRead;
    request->readFilled = 0;
    request->readDone = lpdwNumberOfBytesRead;
    if (request->paused && !request->resumeAsked) {
        request->resumeAsked = true;
        request->root->Wake();
    }
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
}

BOOL InternetCloseHandle(HINTERNET hInternet) {
    std::shared_ptr<Root> root;
    std::shared_ptr<Request> request;
    {
        std::lock_guard<std::mutex> guard(Table().lock);
        if (auto found = Table().requests.find(hInternet); found != Table().requests.end()) {
            request = found->second;
            Table().requests.erase(found);
        } else if (Table().connections.erase(hInternet)) {
            return TRUE;  // its requests stay open until they are closed, or their root is
        } else if (auto foundRoot = Table().roots.find(hInternet); foundRoot != Table().roots.end()) {
            root = foundRoot->second;
            Table().roots.erase(foundRoot);
            for (auto it = Table().requests.begin(); it != Table().requests.end();) {
                if (it->second->root == root) {
                    it->second->closed = true;
                    it = Table().requests.erase(it);
                } else {
                    ++it;
                }
            }
            std::erase_if(Table().connections, [&](const auto& entry) { return entry.second->root == root; });
        }
    }
    if (request) {
        // Its pending operation ends, cancelled, before the handle is gone: no report follows the closing.
        Root& owner = *request->root;
        std::unique_lock<std::mutex> guard(owner.lock);
        request->closed = true;
        if (request->active) {
            owner.Wake();
            if (!owner.OnWorker()) owner.changed.wait(guard, [&] { return !request->active; });
        }
        guard.unlock();
        Notify(owner, hInternet, request->context, INTERNET_STATUS_HANDLE_CLOSING, 0, 0);
        return TRUE;
    }
    if (root) {
        std::thread worker;
        {
            std::lock_guard<std::mutex> guard(root->lock);
            root->closed = true;
            worker = std::move(root->worker);
        }
        root->Wake();
        if (worker.joinable()) {
            if (worker.get_id() == std::this_thread::get_id())
                worker.detach();  // closed from a status callback: the worker ends after it
            else
                worker.join();
        }
        return TRUE;
    }
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
}

INTERNET_STATUS_CALLBACK InternetSetStatusCallbackW(HINTERNET hInternet,
                                                    INTERNET_STATUS_CALLBACK lpfnInternetCallback) {
    std::shared_ptr<Root> root = FindRoot(hInternet);
    if (!root) {
        if (auto connection = FindConnection(hInternet)) root = connection->root;
    }
    if (!root) {
        if (auto request = FindRequest(hInternet)) root = request->root;
    }
    if (!root) return INTERNET_INVALID_STATUS_CALLBACK;
    return root->callback.exchange(lpfnInternetCallback);
}

BOOL HttpQueryInfoW(HINTERNET hRequest, DWORD dwInfoLevel, LPVOID lpBuffer, LPDWORD lpdwBufferLength,
                    LPDWORD lpdwIndex) {
    auto request = FindRequest(hRequest);
    if (!request) return FALSE;
    if (!lpdwBufferLength) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard<std::mutex> guard(request->root->lock);
    const std::string& raw = request->rawHeaders;
    DWORD level = dwInfoLevel & 0xFFFF;
    std::string statusLine = raw.substr(0, raw.find("\r\n"));
    std::string value;
    bool found = true;
    switch (level) {
        case HTTP_QUERY_STATUS_CODE:
            value = std::to_string(request->status);
            break;
        case HTTP_QUERY_VERSION:
            value = statusLine.substr(0, statusLine.find(' '));
            break;
        case HTTP_QUERY_STATUS_TEXT: {
            size_t first = statusLine.find(' ');
            size_t second = first == std::string::npos ? first : statusLine.find(' ', first + 1);
            value = second == std::string::npos ? "" : statusLine.substr(second + 1);
            break;
        }
        case HTTP_QUERY_RAW_HEADERS_CRLF:
            value = raw;
            break;
        case HTTP_QUERY_RAW_HEADERS: {
            // Lines separated by NULs, ending with two; copied out whole.
            std::string lines = raw;
            while (lines.size() >= 2 && lines.compare(lines.size() - 2, 2, "\r\n") == 0)
                lines.resize(lines.size() - 2);
            std::wstring wide;
            size_t at = 0;
            while (at <= lines.size()) {
                size_t end = lines.find("\r\n", at);
                if (end == std::string::npos) end = lines.size();
                wide += hs::FromUtf8(lines.substr(at, end - at));
                wide.push_back(L'\0');
                at = end + 2;
            }
            return CopyWide(wide, lpBuffer, lpdwBufferLength);
        }
        case HTTP_QUERY_CUSTOM: {
            if (!lpBuffer) {
                SetLastError(ERROR_INVALID_PARAMETER);
                return FALSE;
            }
            std::string name = hs::ToUtf8(static_cast<const wchar_t*>(lpBuffer));
            found = FindHeader(raw, name, lpdwIndex ? *lpdwIndex : 0, &value);
            break;
        }
        default: {
            const char* name = HeaderName(level);
            if (!name) {
                SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
                return FALSE;
            }
            found = FindHeader(raw, name, lpdwIndex ? *lpdwIndex : 0, &value);
        }
    }
    if (!found) {
        SetLastError(ERROR_HTTP_HEADER_NOT_FOUND);
        return FALSE;
    }
    if (!CopyOut(value, dwInfoLevel, lpBuffer, lpdwBufferLength)) return FALSE;
    if (lpdwIndex) ++*lpdwIndex;
    return TRUE;
}

BOOL UnlockUrlCacheEntryFileW(LPCWSTR, DWORD) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

BOOL DeleteUrlCacheEntryW(LPCWSTR) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return FALSE;
}

}  // extern "C"
