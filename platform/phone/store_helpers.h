// What the phone store's tables share: a prepared statement that finalizes itself, and the check
// of the texts the phone's state keeps.
#pragma once

#include <sqlite3.h>

#include <string>
#include <string_view>

namespace hs::phone {

struct Statement {
    explicit Statement(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Statement() { sqlite3_finalize(s); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* s = nullptr;
};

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
