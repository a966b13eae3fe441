/*
 * Turns POST arguments into a form body, and raw response headers into name and value pairs. Both
 * functions work on their arguments alone and share no state.
 */
#include "net_text.h"

namespace netfetch {
namespace {

// Escapes the bytes of the ANSI code page, not the characters, so one character may become several
// escapes. A space is 0x20 and gives %20.
void AppendEncoded(const std::wstring& text, std::string* out) {
    std::string bytes;
    if (!text.empty()) {
        int size = WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
        bytes.resize(size > 0 ? size : 0);
        if (size > 0)
            WideCharToMultiByte(CP_ACP, 0, text.c_str(), static_cast<int>(text.size()), bytes.data(), size,
                                nullptr, nullptr);
    }
    static const char kHex[] = "0123456789ABCDEF";
    for (unsigned char c : bytes) {
        bool kept = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                    c == '.' || c == '_' || c == '~';
        if (kept) {
            *out += static_cast<char>(c);
        } else {
            *out += '%';
            *out += kHex[c >> 4];
            *out += kHex[c & 15];
        }
    }
}

}  // namespace

std::string FormBody(const std::vector<std::pair<std::wstring, std::wstring>>& arguments) {
    std::string body;
    for (const auto& [name, value] : arguments) {
        // Even an empty pair leaves its '=', so body is empty only before the first pair.
        if (!body.empty()) body += '&';
        AppendEncoded(name, &body);
        body += '=';
        AppendEncoded(value, &body);
    }
    return body;
}

void SplitHeaders(const std::wstring& raw, std::vector<std::pair<std::wstring, std::wstring>>* headers) {
    size_t start = 0;
    while (start < raw.size()) {
        size_t end = raw.find(L'\n', start);
        std::wstring line = raw.substr(start, end == std::wstring::npos ? std::wstring::npos : end - start);
        start = end == std::wstring::npos ? raw.size() : end + 1;
        // Searching from 1 keeps a name from being empty. A status line such as "HTTP/1.1 200 OK"
        // has no colon and is skipped.
        size_t colon = line.find(L':', 1);
        if (colon == std::wstring::npos || line.size() <= 2) continue;
        // For "Ab:" the colon is at 2 and the size is 3, so the value is empty; substr(4) would
        // throw.
        std::wstring value = colon + 2 <= line.size() ? line.substr(colon + 2) : std::wstring();
        headers->emplace_back(line.substr(0, colon), value);
    }
}

}  // namespace netfetch
