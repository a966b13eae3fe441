// The XML HTTP request object: one synchronous request over the layer's WinInet (so the host name
// table applies), the answer kept whole for the status, header and response members.
#include <curl/curl.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include <windows.h>

#include "dom_tree.h"
#include "handset/host/com.h"
#include "handset/host/not_supported.h"
#include "handset/host/text.h"
#include "handset/msxml.h"
#include "handset/msxml_http.h"
#include "handset/wininet.h"

// Runs one HTTP exchange and keeps its outcome for later calls. open checks and splits the address
// and forgets the previous answer, setRequestHeader gathers header lines, and send goes through
// the WinInet calls and stores status, headers and body. The answer's getters work from those
// copies and give E_PENDING until a send has succeeded. One mutex guards the shared fields, but
// send lets go of it during the transfer so that abort can close the handles from another thread.
// state_ is 1 after open, 4 after a successful send, and 0 after a failed transfer or an abort.
HS_COM_INTERFACE(IXMLHTTPRequest, IID_IXMLHTTPRequest, IDispatch);

namespace hs::msxml {

namespace {

constexpr wchar_t kUserAgent[] = L"Mozilla/4.0 (compatible; MSIE 6.0; Windows CE)";

// Goes by the string's stored length and not by a terminator, so embedded nulls survive. A null
// BSTR is an empty string in COM and gives one here.
std::string Utf8(BSTR text) {
    return text ? ToUtf8(std::wstring_view(text, SysStringLen(text))) : std::string();
}

// Empty text is handed out as a null BSTR with S_OK. That leaves a null from the allocation with
// one meaning, out of memory. The caller frees the string.
HRESULT GiveText(const std::string& utf8, BSTR* out) {
    std::wstring wide = FromUtf8(utf8);
    if (wide.empty()) {
        *out = nullptr;
        return S_OK;
    }
    *out = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

// Follows one level of reference. A by-reference variant with a null pointer comes back as it is,
// and its type then falls into the callers' default: asynchronous for open, E_INVALIDARG for send.
// The result refers into the argument and lives no longer than it does.
const VARIANT& Deref(const VARIANT& v) {
    return v.vt == (VT_BYREF | VT_VARIANT) && v.pvarVal ? *v.pvarVal : v;
}

// The asynchronous flag of open; a missing one means asynchronous, as it does for the real object.
bool IsAsynchronous(const VARIANT& given) {
    const VARIANT& v = Deref(given);
    switch (v.vt) {
        case VT_BOOL:
            // VARIANT_TRUE is -1, so the test is against VARIANT_FALSE and not against 1.
            return v.boolVal != VARIANT_FALSE;
        case VT_I2:
            return v.iVal != 0;
        case VT_I4:
        case VT_INT:
            return v.lVal != 0;
        case VT_UI4:
        case VT_UINT:
            return v.ulVal != 0;
        default:
            // Covers an empty or missing argument and the types not listed above; open then
            // refuses the request.
            return true;
    }
}

// An address split for InternetConnect and HttpOpenRequest; false when it is not http or https.
struct Address {
    bool secure = false;
    std::wstring host;
    INTERNET_PORT port = 0;
    std::wstring object;  // path and query
};

bool SplitAddress(const std::string& url, Address* out) {
    CURLU* parts = curl_url();
    if (!parts) return false;
    bool ok = false;
    // All start as null because curl_free accepts null, so the one cleanup below serves however
    // far the chain of calls got.
    char *scheme = nullptr, *host = nullptr, *port = nullptr, *path = nullptr, *query = nullptr;
    // The chain stops at the first part that fails. CURLU_DEFAULT_PORT fills in 80 or 443 when the
    // address names no port, so the port text is set whenever the chain succeeds for these
    // schemes.
    if (curl_url_set(parts, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK &&
        curl_url_get(parts, CURLUPART_PATH, &path, 0) == CURLUE_OK) {
        std::string s = scheme;
        if (s == "http" || s == "https") {
            // A query is optional, so a failure here is not an error: the pointer stays null and
            // no "?" is added. A fragment is not asked for, so "/a?b=1#c" becomes "/a?b=1".
            curl_url_get(parts, CURLUPART_QUERY, &query, 0);
            out->secure = s == "https";
            std::string name = host;
            // An IPv6 address comes with its brackets, which InternetConnect adds itself.
            if (name.size() > 2 && name.front() == '[') name = name.substr(1, name.size() - 2);
            out->host = FromUtf8(name);
            out->port = static_cast<INTERNET_PORT>(std::strtoul(port, nullptr, 10));
            out->object = FromUtf8(std::string(path) + (query ? std::string("?") + query : ""));
            ok = true;
        }
    }
    // The strings from curl_url_get belong to the caller, and each needs its own curl_free.
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    curl_free(path);
    curl_free(query);
    curl_url_cleanup(parts);
    return ok;
}

// The three handles of one request, closed together.
struct Handles {
    // A request is made from a connection and a connection from the root. Copying this struct
    // copies the handle values, not their ownership; the member handles_ is the one that gets
    // closed.
    HINTERNET root = nullptr;
    HINTERNET connection = nullptr;
    HINTERNET request = nullptr;
    // Closes the inner handles before the ones they came from. Setting them to null makes a second
    // call harmless, which matters because abort and the end of send both come here.
    void Close() {
        if (request) InternetCloseHandle(request);
        if (connection) InternetCloseHandle(connection);
        if (root) InternetCloseHandle(root);
        request = connection = root = nullptr;
    }
};

// Must be called right after the failing call, before another one replaces the thread's last
// error. Cancellation becomes E_ABORT.
HRESULT LastInternetError() {
    DWORD error = GetLastError();
    if (error == ERROR_INTERNET_OPERATION_CANCELLED) return E_ABORT;
    // HRESULT_FROM_WIN32(0) would be S_OK, so a failure that left no code is given an internal
    // error instead.
    return HRESULT_FROM_WIN32(error ? error : ERROR_INTERNET_INTERNAL_ERROR);
}

// Asks twice: first without a buffer to learn the size in bytes, then for the text itself. An
// absent item gives empty text, the same as an empty one.
std::wstring QueryText(HINTERNET request, DWORD level) {
    DWORD size = 0;
    HttpQueryInfoW(request, level, nullptr, &size, nullptr);
    if (size == 0) return {};
    std::vector<wchar_t> buffer(size / sizeof(wchar_t) + 1, L'\0');
    if (!HttpQueryInfoW(request, level, buffer.data(), &size, nullptr)) return {};
    // After a successful call the size no longer includes the terminator, so it gives the length
    // of the text exactly.
    return std::wstring(buffer.data(), size / sizeof(wchar_t));
}

class XmlHttpRequest final : public com::Object<com::WithoutTypeInfo<IXMLHTTPRequest>> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
        return com::CreateInstance<XmlHttpRequest>(outer, riid, object);
    }

    ~XmlHttpRequest() override { CloseHandles(); }

    // Calls by name are not offered; callers have to use the interface's own methods.
    HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override {
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                     UINT*) override {
        return E_NOTIMPL;
    }

    HRESULT STDMETHODCALLTYPE open(BSTR bstrMethod, BSTR bstrUrl, VARIANT varAsync, VARIANT,
                                   VARIANT) override {
        std::string method = Utf8(bstrMethod);
        Address address;
        // The arguments are checked before any member changes, so a refused open leaves the
        // earlier request and its answer as they were.
        if (method.empty() || !SplitAddress(Utf8(bstrUrl), &address)) return E_INVALIDARG;
        if (IsAsynchronous(varAsync)) {
            NotSupported("an asynchronous XML HTTP request");
            return E_NOTIMPL;
        }
        std::lock_guard<std::mutex> guard(lock_);
        // A running send will write its result into these members, so they must not be reset under
        // it.
        if (sending_) return E_UNEXPECTED;
        CloseHandlesLocked();
        method_ = FromUtf8(method);
        address_ = std::move(address);
        headers_.clear();
        // From here the getters give E_PENDING again, so an old answer cannot be taken for the new
        // request's.
        answered_ = false;
        status_ = 0;
        statusText_.clear();
        responseHeaders_.clear();
        body_.clear();
        state_ = 1;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE setRequestHeader(BSTR bstrHeader, BSTR bstrValue) override {
        std::string name = Utf8(bstrHeader), value = Utf8(bstrValue);
        // A line break would let a value add headers of its own.
        if (name.empty() || name.find_first_of(":\r\n") != std::string::npos ||
            value.find_first_of("\r\n") != std::string::npos) {
            return E_INVALIDARG;
        }
        std::lock_guard<std::mutex> guard(lock_);
        // Headers belong between open and send: before that there is no request, and after it they
        // could no longer go out.
        if (state_ != 1 || sending_) return E_UNEXPECTED;
        // The lines are collected in the form HttpSendRequest takes, for example "X-Place:
        // Stockholm" and a line end. A name given twice adds a second line and does not replace
        // the first.
        headers_ += FromUtf8(name + ": " + value + "\r\n");
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE getResponseHeader(BSTR bstrHeader, BSTR* pbstrValue) override {
        if (!pbstrValue) return E_POINTER;
        *pbstrValue = nullptr;
        std::string wanted = Utf8(bstrHeader);
        std::lock_guard<std::mutex> guard(lock_);
        if (!answered_) return E_PENDING;
        // The stored block begins with the status line, so the search starts at the first line
        // end.
        size_t at = responseHeaders_.find("\r\n");
        // Here at points to the line end before the next header. The size check stops the loop
        // once nothing follows it.
        while (at != std::string::npos && at + 2 < responseHeaders_.size()) {
            at += 2;
            size_t end = responseHeaders_.find("\r\n", at);
            std::string line = responseHeaders_.substr(at, end == std::string::npos ? end : end - at);
            size_t colon = line.find(':');
            // Comparing lengths first keeps a prefix from matching. For "Content-Type: text/xml"
            // and the wanted "content-type", the colon is at 12, which is the wanted length; the
            // value then starts at 14, past the blank. The first match wins.
            if (colon == wanted.size() && strncasecmp(line.c_str(), wanted.c_str(), colon) == 0) {
                size_t start = line.find_first_not_of(" \t", colon + 1);
                return GiveText(start == std::string::npos ? "" : line.substr(start), pbstrValue);
            }
            at = end;
        }
        // Not found is S_FALSE with a null string, while a header that is there but empty gives
        // S_OK.
        return S_FALSE;
    }

    HRESULT STDMETHODCALLTYPE getAllResponseHeaders(BSTR* pbstrHeaders) override {
        if (!pbstrHeaders) return E_POINTER;
        *pbstrHeaders = nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        if (!answered_) return E_PENDING;
        size_t first = responseHeaders_.find("\r\n");  // the status line is not a header
        return GiveText(first == std::string::npos ? "" : responseHeaders_.substr(first + 2), pbstrHeaders);
    }

    // Works in three steps: copy the request under the lock, transfer without it, and take the
    // lock again to store the outcome. What has been received stays in locals until the transfer
    // has succeeded.
    HRESULT STDMETHODCALLTYPE send(VARIANT varBody) override {
        std::string body;
        const VARIANT& v = Deref(varBody);
        if (v.vt == VT_BSTR) {
            body = Utf8(v.bstrVal);
        } else if (v.vt != VT_EMPTY && v.vt != VT_NULL && v.vt != VT_ERROR) {
            // Refused before the state is touched, so the request stays open for another send.
            // Empty, null and error variants, the last being how COM marks a missing argument,
            // mean no body.
            return E_INVALIDARG;
        }
        Handles handles;
        std::wstring method, headers;
        Address address;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (state_ != 1 || sending_ || answered_) return E_UNEXPECTED;
            // Opened under the lock and kept in the member, so that abort has a handle to close
            // from the moment sending_ is set.
            handles_.root = InternetOpenW(kUserAgent, INTERNET_OPEN_TYPE_DIRECT, nullptr, nullptr, 0);
            if (!handles_.root) return LastInternetError();
            // Keeps open, setRequestHeader and a second send out until this one has stored its
            // outcome.
            sending_ = true;
            // Clears the mark of an earlier abort, which would otherwise end this request too.
            aborted_ = false;
            // The transfer uses copies, because abort sets the member's handles to null while it
            // runs.
            handles = handles_;
            method = method_;
            headers = headers_;
            address = address_;
        }
        // The transfer runs without the lock, so that abort can close the handles under it.
        std::string received, rawHeaders;
        std::wstring statusText;
        DWORD status = 0;
        HRESULT hr = S_OK;
        HINTERNET connection = InternetConnectW(handles.root, address.host.c_str(), address.port, nullptr,
                                                nullptr, INTERNET_SERVICE_HTTP, 0, 0);
        HINTERNET request = nullptr;
        if (connection) {
            request = HttpOpenRequestW(
                connection, method.c_str(), address.object.c_str(), nullptr, nullptr, nullptr,
                INTERNET_FLAG_NO_CACHE_WRITE | (address.secure ? INTERNET_FLAG_SECURE : 0), 0);
        }
        {
            // Makes the new handles visible to abort, which could close just the root until now.
            std::lock_guard<std::mutex> guard(lock_);
            handles_.connection = connection;
            handles_.request = request;
        }
        // An abort that came before the handles were stored could not close them, so the flag is
        // checked here before anything is sent. A null connection also ends up here, since no
        // request was made from it.
        if (!request || aborted_) {
            hr = aborted_ ? E_ABORT : LastInternetError();
        } else if (!HttpSendRequestW(request, headers.empty() ? nullptr : headers.c_str(),
                                     static_cast<DWORD>(headers.size()), body.empty() ? nullptr : body.data(),
                                     static_cast<DWORD>(body.size()))) {
            hr = LastInternetError();
        } else {
            DWORD size = sizeof status;
            // The number flag makes WinInet write a DWORD instead of text, so the size passed is
            // that of the variable.
            HttpQueryInfoW(request, HTTP_QUERY_STATUS_CODE | HTTP_QUERY_FLAG_NUMBER, &status, &size, nullptr);
            statusText = QueryText(request, HTTP_QUERY_STATUS_TEXT);
            rawHeaders = ToUtf8(QueryText(request, HTTP_QUERY_RAW_HEADERS_CRLF));
            char chunk[4096];
            for (;;) {
                DWORD got = 0;
                if (!InternetReadFile(request, chunk, sizeof chunk, &got)) {
                    hr = LastInternetError();
                    break;
                }
                // A successful read of zero bytes marks the end of the body; a broken transfer
                // fails the call above instead.
                if (got == 0) break;
                // Appended by count, so null bytes in the body are kept.
                received.append(chunk, got);
            }
        }
        std::lock_guard<std::mutex> guard(lock_);
        sending_ = false;
        // Closes whatever abort has not closed already, on success and on failure alike.
        CloseHandlesLocked();
        // Handles closed under a call can produce various errors, or the transfer may just have
        // finished. The flag decides, so an aborted send answers E_ABORT in either case.
        if (aborted_) hr = E_ABORT;
        if (FAILED(hr)) {
            state_ = 0;  // open comes next, as after abort
            return hr;
        }
        // The answer is stored in one go under the lock, so a getter on another thread sees no
        // answer or the whole one, not a part.
        answered_ = true;
        status_ = static_cast<LONG>(status);
        statusText_ = ToUtf8(statusText);
        responseHeaders_ = std::move(rawHeaders);
        body_ = std::move(received);
        state_ = 4;
        return S_OK;
    }

    // Can be called from another thread while send is blocked, because send does not hold the lock
    // during the transfer.
    HRESULT STDMETHODCALLTYPE abort() override {
        std::lock_guard<std::mutex> guard(lock_);
        aborted_ = true;
        CloseHandlesLocked();  // a send blocked on them ends
        // A running send sets the state itself on its way out. With none running it is done here,
        // which also drops an answer already received; the next step is open.
        if (!sending_) {
            answered_ = false;
            state_ = 0;
        }
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_status(LONG* plStatus) override {
        if (!plStatus) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *plStatus = 0;
        if (!answered_) return E_PENDING;
        *plStatus = status_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_statusText(BSTR* pbstrStatus) override {
        if (!pbstrStatus) return E_POINTER;
        *pbstrStatus = nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        if (!answered_) return E_PENDING;
        return GiveText(statusText_, pbstrStatus);
    }

    HRESULT STDMETHODCALLTYPE get_responseXML(IDispatch** ppBody) override {
        if (!ppBody) return E_POINTER;
        *ppBody = nullptr;
        std::string bytes;
        {
            std::lock_guard<std::mutex> guard(lock_);
            if (!answered_) return E_PENDING;
            // Copied so that parsing runs without the lock and does not hold up other calls. A
            // later call parses again and gives another document.
            bytes = body_;
        }
        StartLibrary();
        IXMLDOMDocument* document = nullptr;
        // Gets the raw bytes, so the encoding the document declares can be followed. A body that
        // does not parse still gives a document, one without content.
        HRESULT hr = NewDocumentFromBytes(bytes, &document);
        if (FAILED(hr)) return hr;
        *ppBody = document;  // a document is an IDispatch
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE get_responseText(BSTR* pbstrBody) override {
        if (!pbstrBody) return E_POINTER;
        *pbstrBody = nullptr;
        std::lock_guard<std::mutex> guard(lock_);
        if (!answered_) return E_PENDING;
        // The body is decoded as UTF-8 here, whatever encoding an XML declaration in it names.
        return GiveText(body_, pbstrBody);
    }

    HRESULT STDMETHODCALLTYPE get_responseBody(VARIANT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE get_responseStream(VARIANT*) override { return E_NOTIMPL; }

    // Unlike the answer's getters this works at any time; during a send it still reports 1.
    HRESULT STDMETHODCALLTYPE get_readyState(LONG* plState) override {
        if (!plState) return E_POINTER;
        std::lock_guard<std::mutex> guard(lock_);
        *plState = state_;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE put_onreadystatechange(IDispatch*) override { return E_NOTIMPL; }

private:
    // The mutex is not recursive, so code that already holds it must call CloseHandlesLocked
    // instead.
    void CloseHandles() {
        std::lock_guard<std::mutex> guard(lock_);
        CloseHandlesLocked();
    }
    void CloseHandlesLocked() { handles_.Close(); }

    std::mutex lock_;
    // Takes three values: 0 with no request open, 1 after open, 4 with an answer.
    LONG state_ = 0;
    bool sending_ = false;
    // Atomic because send reads it between its locked sections, while abort may be setting it.
    std::atomic<bool> aborted_{false};
    // True from a successful send until the next open, or an abort while nothing is being sent;
    // the members below hold an answer just during that time.
    bool answered_ = false;
    std::wstring method_;
    Address address_;
    // Finished header lines, each closed with its line end, passed to HttpSendRequest as one
    // block.
    std::wstring headers_;
    Handles handles_;
    LONG status_ = 0;
    std::string statusText_;
    // The raw block as UTF-8, status line first; the header getters skip that line.
    std::string responseHeaders_;
    std::string body_;
};

// Constructed when the program loads, this ties the class id and program id to Create, the
// function that makes the object.
const com::ClassRegistration kXmlHttpRequestClass(CLSID_XMLHTTPRequest, XMLHTTPREQUEST_PROGID,
                                                  &XmlHttpRequest::Create);

}  // namespace

}  // namespace hs::msxml
