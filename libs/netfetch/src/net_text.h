// The texts NetFetch builds and splits: URLs, the form body of a POST, response headers, and the
// client codes WinInet's errors map to.
#pragma once

#include <windows.h>

#include <string>
#include <utility>
#include <vector>

namespace netfetch {

struct UrlParts {
    std::wstring protocol;
    std::wstring host;
    std::wstring path;
    unsigned port = 80;
};

// False when a part is longer than its buffer holds (protocol and host 255, path 1023) or the
// port is not a number from 0 to 65535.
bool SplitUrl(const std::wstring& url, UrlParts* parts);

// name=value pairs joined with "&"; letters, digits and "-._~" stay, every other byte of the
// system code page's text is sent as %XX, so a value holding "&" or "=" arrives as one.
std::string FormBody(const std::vector<std::pair<std::wstring, std::wstring>>& arguments);

// Header lines of a raw header text ("Name: value\r\n"): the value keeps its carriage return.
void SplitHeaders(const std::wstring& raw, std::vector<std::pair<std::wstring, std::wstring>>* headers);

DWORD MapWinInetError(DWORD error);

}  // namespace netfetch
