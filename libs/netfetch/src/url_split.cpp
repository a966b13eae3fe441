/*
 * Splits a URL into protocol, host, path and port, and fills the result only after all checks
 * pass, so a refused URL leaves the caller's parts unchanged.
 */
#include "net_text.h"

namespace netfetch {

bool SplitUrl(const std::wstring& url, UrlParts* parts) {
    size_t hostStart = 0;
    std::wstring protocol = L"http";
    size_t colon = url.find(L':');
    // In "localhost:8080/x" no slash follows the colon, so the protocol stays http and the colon
    // is left for the port.
    if (colon != std::wstring::npos && colon + 1 < url.size() && url[colon + 1] == L'/') {
        protocol = url.substr(0, colon);
        hostStart = colon + 3;
    }
    // "http:/" gives a start of 7 in a text of 6 characters, where substr would throw.
    if (hostStart > url.size()) hostStart = url.size();
    size_t slash = url.find(L'/', hostStart);
    std::wstring host =
        url.substr(hostStart, slash == std::wstring::npos ? std::wstring::npos : slash - hostStart);
    std::wstring path = slash == std::wstring::npos ? std::wstring() : url.substr(slash);
    unsigned port = _wcsicmp(protocol.c_str(), L"https") == 0 ? 443 : 80;
    size_t portColon = host.find(L':');
    if (portColon != std::wstring::npos) {
        std::wstring digits = host.substr(portColon + 1);
        // Five digits reach 99999 at most, so the sum below cannot overflow.
        if (digits.empty() || digits.size() > 5) return false;
        port = 0;
        for (wchar_t c : digits) {
            if (c < L'0' || c > L'9') return false;
            port = port * 10 + (c - L'0');
        }
        if (port > 65535) return false;
        host.resize(portColon);
    }
    if (protocol.size() > 255 || host.size() > 255 || path.size() > 1023) return false;
    *parts = {protocol, host, path, port};
    return true;
}

}  // namespace netfetch
