// URL and header splitting over any bytes: the first byte chooses which, the rest is the text (as
// wide characters from UTF-8-ish bytes, every byte one character). The parts must be pieces of
// the input within their limits, and the headers' names and values pieces of their lines.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "net_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::wstring text;
    for (size_t i = 1; i < size; ++i) text += static_cast<wchar_t>(data[i]);
    if (data[0] & 1) {
        netfetch::UrlParts parts;
        if (netfetch::SplitUrl(text, &parts)) {
            if (parts.protocol.size() > 255 || parts.host.size() > 255 || parts.path.size() > 1023 ||
                parts.port > 65535)
                std::abort();
            if (text.find(parts.host) == std::wstring::npos || text.find(parts.path) == std::wstring::npos)
                std::abort();
        }
    } else {
        std::vector<std::pair<std::wstring, std::wstring>> headers;
        netfetch::SplitHeaders(text, &headers);
        for (const auto& [name, value] : headers) {
            if (name.empty() || text.find(name) == std::wstring::npos ||
                text.find(value) == std::wstring::npos)
                std::abort();
        }
    }
    return 0;
}
