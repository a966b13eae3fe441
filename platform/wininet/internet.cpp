// WinInet's handles over libcurl: a root handle shares one connection cache among its requests; a
// request runs on a multi handle of its own, driven by the thread that reads it.
#include <curl/curl.h>
#include <dirent.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>

#include "handset/errors.h"
#include "handset/host/cert_store.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/registry.h"
#include "handset/wininet.h"

namespace {

struct Root {
    std::string agent;
    std::string proxy;  // empty: direct
    CURLSH* share = nullptr;
    std::mutex shareLocks[CURL_LOCK_DATA_LAST];  // one per kind of shared data, as libcurl asks
    std::atomic<DWORD> connectTimeoutMs{60000};
    bool async = false;  // INTERNET_FLAG_ASYNC: sends and reads that would wait complete on a worker
    std::atomic<INTERNET_STATUS_CALLBACK> callback{nullptr};
    std::atomic<bool> closed{false};
    ~Root() { curl_share_cleanup(share); }
};

struct Request {
    std::shared_ptr<Root> root;
    DWORD_PTR context = 0;
    std::mutex busy;  // one operation at a time: the caller's or a worker's
    CURL* easy = nullptr;
    CURLM* multi = nullptr;
    curl_slist* headersOut = nullptr;   // the request's own headers
    curl_slist* sendHeaders = nullptr;  // those of the last HttpSendRequest
    curl_slist* headersSent = nullptr;  // both, as handed to libcurl
    curl_slist* connectTo = nullptr;
    std::string rawHeaders;  // every header line of the last answer, as received
    std::string body;        // received, not yet read
    size_t bodyRead = 0;     // bytes of `body` handed out
    bool sent = false;
    bool headersDone = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    bool certAsked = false;  // the server asked for a client certificate
    std::mutex certLock;
    PCCERT_CONTEXT clientCert = nullptr;  // INTERNET_OPTION_CLIENT_CERT_CONTEXT
    std::atomic<bool> closed{false};
    ~Request() {
        if (multi && easy) curl_multi_remove_handle(multi, easy);
        curl_easy_cleanup(easy);
        curl_multi_cleanup(multi);
        curl_slist_free_all(headersOut);
        curl_slist_free_all(sendHeaders);
        curl_slist_free_all(headersSent);
        CertFreeCertificateContext(clientCert);
        curl_slist_free_all(connectTo);
    }
    bool Closed() const { return closed || root->closed; }
};

struct Connection {
    std::shared_ptr<Root> root;
    std::string host;
    INTERNET_PORT port = 0;
    DWORD flags = 0;
    DWORD_PTR context = 0;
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

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    if (request->Closed()) return 0;
    request->headersDone = true;
    if (request->bodyRead == request->body.size()) {
        request->body.clear();
        request->bodyRead = 0;
    }
    request->body.append(data, size * count);
    return size * count;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* request = static_cast<Request*>(user);
    std::string line(data, size * count);
    // A new status line starts the headers of a later answer (after a redirect or a 100).
    if (line.rfind("HTTP/", 0) == 0) request->rawHeaders.clear();
    request->rawHeaders += line;
    if (line == "\r\n" || line == "\n") {
        long code = 0;
        curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 200) request->headersDone = true;
    }
    return size * count;
}

DWORD ErrorOf(const Request& request) {
    CURLcode code = request.result;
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

// Drives the transfer until `ready` holds or it ends. False when it ended with an error.
template <typename Ready>
bool Pump(Request& request, Ready ready) {
    while (!ready() && !request.done) {
        if (request.Closed()) {
            request.done = true;
            request.result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        int running = 0;
        if (curl_multi_perform(request.multi, &running) != CURLM_OK) {
            request.done = true;
            request.result = CURLE_OUT_OF_MEMORY;
            break;
        }
        int queued = 0;
        while (CURLMsg* message = curl_multi_info_read(request.multi, &queued)) {
            if (message->msg == CURLMSG_DONE) {
                request.done = true;
                request.result = message->data.result;
            }
        }
        if (ready() || request.done) break;
        curl_multi_poll(request.multi, nullptr, 0, 1000, nullptr);
    }
    return request.result == CURLE_OK;
}

void ShareLock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Root*>(user)->shareLocks[data].lock();
}
void ShareUnlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Root*>(user)->shareLocks[data].unlock();
}

// "host::address:port" for curl when the name table has the URL's host.
curl_slist* ConnectToFor(const std::string& url) {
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
    return list;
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
std::shared_ptr<Request> Prepare(const std::shared_ptr<Root>& root, const std::string& url, DWORD flags) {
    auto request = std::make_shared<Request>();
    request->root = root;
    request->easy = curl_easy_init();
    request->multi = curl_multi_init();
    if (!request->easy || !request->multi) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    CURL* easy = request->easy;
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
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
    request->connectTo = ConnectToFor(url);
    if (request->connectTo) curl_easy_setopt(easy, CURLOPT_CONNECT_TO, request->connectTo);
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

// Sends the request and waits for its answer's headers. An answer whose body fails later still
// counts as sent: its reads give what came, then the error.
void ForgetAnswer(Request& request) {
    curl_multi_remove_handle(request.multi, request.easy);
    request.rawHeaders.clear();
    request.body.clear();
    request.bodyRead = 0;
    request.sent = request.headersDone = request.done = request.certAsked = false;
    request.result = CURLE_OK;
}

bool Send(Request& request) {
    if (request.sent) {
        SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
        return false;
    }
    request.sent = true;
    curl_slist_free_all(request.headersSent);
    request.headersSent = nullptr;
    for (curl_slist* list : {request.headersOut, request.sendHeaders})
        for (; list; list = list->next)
            request.headersSent = curl_slist_append(request.headersSent, list->data);
    curl_easy_setopt(request.easy, CURLOPT_HTTPHEADER, request.headersSent);
    curl_multi_add_handle(request.multi, request.easy);
    if (!Pump(request, [&] { return request.headersDone; }) && !request.headersDone) {
        SetLastError(ErrorOf(request));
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

// Fills the whole buffer unless the answer ends first, as the synchronous call does.
BOOL ReadInto(Request& request, char* out, DWORD size, LPDWORD done) {
    DWORD total = 0;
    while (total < size) {
        bool ok = Pump(request, [&] { return request.body.size() > request.bodyRead; });
        size_t have = request.body.size() - request.bodyRead;
        if (have == 0) {
            if (!ok && total == 0) {  // bytes that came before an error are read first
                SetLastError(ErrorOf(request));
                return FALSE;
            }
            break;
        }
        size_t take = std::min<size_t>(have, size - total);
        std::memcpy(out + total, request.body.data() + request.bodyRead, take);
        request.bodyRead += take;
        total += static_cast<DWORD>(take);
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

// In asynchronous mode runs `operation` on a worker and reports its end as INTERNET_STATUS_REQUEST_COMPLETE
// (ERROR_IO_PENDING for now); else runs it here. The caller's buffers must live until the report.
BOOL RunOrPend(const std::shared_ptr<Request>& request, std::function<BOOL()> operation) {
    if (!request->root->async || !request->root->callback) {
        std::lock_guard<std::mutex> guard(request->busy);
        return operation();
    }
    std::thread([request, operation = std::move(operation)] {
        BOOL ok;
        DWORD error = 0;
        {
            std::lock_guard<std::mutex> guard(request->busy);
            ok = operation();
            if (!ok) error = GetLastError();
        }
        Notify(*request->root, request.get(), request->context, INTERNET_STATUS_REQUEST_COMPLETE,
               static_cast<DWORD_PTR>(ok), error);
    }).detach();
    SetLastError(ERROR_IO_PENDING);
    return FALSE;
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
    if (!root->share) {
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
    auto request = Prepare(root, url, dwFlags);
    if (!request) return nullptr;
    request->context = dwContext;
    AddHeaders(&request->sendHeaders, lpszHeaders, dwHeadersLength);
    if (!Send(*request)) return nullptr;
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
    connection->port = nServerPort ? nServerPort : INTERNET_DEFAULT_HTTP_PORT;
    connection->flags = dwFlags;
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
    std::string host =
        connection->host.find(':') != std::string::npos ? "[" + connection->host + "]" : connection->host;
    std::string path = lpszObjectName && *lpszObjectName ? hs::ToUtf8(lpszObjectName) : "/";
    if (path[0] != '/') path = "/" + path;
    std::string url =
        std::string(secure ? "https://" : "http://") + host + ":" + std::to_string(connection->port) + path;
    auto request = Prepare(connection->root, url, dwFlags | connection->flags);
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
        std::unique_lock<std::mutex> guard(request->busy, std::try_to_lock);
        // A send that failed without an answer may be repeated (after a client certificate was set).
        if (!guard.owns_lock() || (request->sent && (request->headersDone || !request->done))) {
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
    return RunOrPend(request, [request] { return Send(*request) ? TRUE : FALSE; });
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
        if (dwOption == INTERNET_OPTION_CONNECT_TIMEOUT) {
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
    std::lock_guard<std::mutex> guard(request->busy);
    bool ok = Pump(*request, [&] { return request->body.size() > request->bodyRead; });
    if (!ok && request->body.size() == request->bodyRead) {
        SetLastError(ErrorOf(*request));
        return FALSE;
    }
    *lpdwNumberOfBytesAvailable = static_cast<DWORD>(request->body.size() - request->bodyRead);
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
    if (request->root->async && request->root->callback) {
        // What has arrived is read at once; only a read that would wait completes later.
        std::unique_lock<std::mutex> guard(request->busy, std::try_to_lock);
        if (!guard.owns_lock()) {
            SetLastError(ERROR_INTERNET_INCORRECT_HANDLE_STATE);
            return FALSE;
        }
        size_t have = request->body.size() - request->bodyRead;
        if (have > 0 || request->done) {
            if (have == 0 && request->result != CURLE_OK) {
                SetLastError(ErrorOf(*request));
                return FALSE;
            }
            DWORD take = static_cast<DWORD>(std::min<size_t>(have, dwNumberOfBytesToRead));
            std::memcpy(lpBuffer, request->body.data() + request->bodyRead, take);
            request->bodyRead += take;
            *lpdwNumberOfBytesRead = take;
            return TRUE;
        }
    }
    return RunOrPend(request, [request, lpBuffer, dwNumberOfBytesToRead, lpdwNumberOfBytesRead] {
        return ReadInto(*request, static_cast<char*>(lpBuffer), dwNumberOfBytesToRead, lpdwNumberOfBytesRead);
    });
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
                    curl_multi_wakeup(it->second->multi);
                    it = Table().requests.erase(it);
                } else {
                    ++it;
                }
            }
            std::erase_if(Table().connections, [&](const auto& entry) { return entry.second->root == root; });
        }
    }
    if (request) {
        request->closed = true;
        curl_multi_wakeup(request->multi);
        Notify(*request->root, hInternet, request->context, INTERNET_STATUS_HANDLE_CLOSING, 0, 0);
        return TRUE;
    }
    if (root) {
        root->closed = true;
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
    std::lock_guard<std::mutex> busy(request->busy);
    const std::string& raw = request->rawHeaders;
    DWORD level = dwInfoLevel & 0xFFFF;
    std::string statusLine = raw.substr(0, raw.find("\r\n"));
    std::string value;
    bool found = true;
    switch (level) {
        case HTTP_QUERY_STATUS_CODE: {
            long code = 0;
            curl_easy_getinfo(request->easy, CURLINFO_RESPONSE_CODE, &code);
            value = std::to_string(code);
            break;
        }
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
