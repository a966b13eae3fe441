/*
 * Reports an unsupported feature once per process for each distinct text, to the debug output and,
 * without NDEBUG, to stderr too.
 */
#include "handset/host/not_supported.h"

#include <cstdio>
#include <mutex>
#include <set>
#include <string>

#include "handset/debug.h"
#include "handset/host/text.h"

namespace hs {

void NotSupported(std::string_view what) {
    static std::mutex lock;
    static auto* said = new std::set<std::string, std::less<>>;  // kept to the process's end
    {
        // Guards the set alone and is released before the slower output.
        std::lock_guard<std::mutex> guard(lock);
        if (!said->emplace(what).second) return;
    }
    std::string line = "handset: " + std::string(what) + " is not supported";
    OutputDebugStringW((FromUtf8(line) + L"\r\n").c_str());
#ifndef NDEBUG
    std::fprintf(stderr, "%s\n", line.c_str());
#endif
}

}  // namespace hs
