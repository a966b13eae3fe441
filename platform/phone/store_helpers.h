// The check of the texts the phone's state keeps.
#pragma once

#include <string>
#include <string_view>

namespace hs::phone {

// 1 to maxChars printable characters; `what` names the text in the error ("a proxy text").
inline bool ValidStateText(std::wstring_view text, size_t maxChars, const char* what, std::string* error) {
    if (text.empty() || text.size() > maxChars) {
        if (error) *error = std::string(what) + " has 1 to " + std::to_string(maxChars) + " characters";
        return false;
    }
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F || (c >= 0x80 && c < 0xA0) || c > 0x10FFFF || (c >= 0xD800 && c < 0xE000)) {
            if (error) *error = std::string(what) + " holds no control characters";
            return false;
        }
    }
    return true;
}

}  // namespace hs::phone
