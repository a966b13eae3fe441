// The entries a feed stand-in serves, from a UTF-8 file of the handset read anew at each call:
//
//   speed<TAB>N                                  the ticker's speed (Zumeldcddll's ordinal 2)
//   entry<TAB>TITLE<TAB>LINE<TAB>PICTURE<TAB>FLAG   one entry; FLAG is 0 or 1 (highlight or read)
//
// Other lines are left out. The entries are served in turn, from the first again after the last.
// A text longer than its record field fills the field without a terminator, as a careless library
// would.
#pragma once

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "handset/host/text.h"
#include "standin_log.h"

namespace feed_standin {

struct Entry {
    std::string title, line, picture;
    unsigned flag = 0;
};

struct Feed {
    std::vector<Entry> entries;
    int speed = -1;  // -1: none given
};

inline std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab - at));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

inline Feed Read(const wchar_t* path) {
    Feed feed;
    FILE* file = _wfopen(path, L"r");
    if (file == nullptr) return feed;
    char buffer[8192];
    while (std::fgets(buffer, sizeof buffer, file) != nullptr) {
        std::string line(buffer);
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string> f = Split(line);
        if (f[0] == "speed" && f.size() == 2) feed.speed = std::atoi(f[1].c_str());
        if (f[0] == "entry" && f.size() == 5)
            feed.entries.push_back({f[1], f[2], f[3], unsigned(std::atoi(f[4].c_str()))});
    }
    std::fclose(file);
    return feed;
}

// Bytes into a field; a text that does not fit fills it whole.
inline void Fill(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), text.size() < size ? text.size() : size);
}

inline void FillUtf16(uint16_t* field, size_t count, const std::string& text) {
    std::memset(field, 0, count * 2);
    std::wstring wide = hs::FromUtf8(text);
    size_t at = 0;
    for (wchar_t c : wide) {
        if (at == count) break;
        field[at++] = uint16_t(c > 0xFFFF ? 0xFFFD : c);
    }
}

}  // namespace feed_standin
