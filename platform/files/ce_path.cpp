/*
 * Converts paths written with either separator into the '/'-joined UTF-8 spelling the host uses,
 * by two routes. The full route is ParseCePath, which splits, checks and trims the text into a
 * CePath, followed by HostRelativePath, which joins the parts. PlainHostPath does both jobs in one
 * pass over the text and gives up on whatever it would have to alter or report, so its false means
 * "take the full route", not "bad path". Both routes judge characters by IsValidNameChar and share
 * the length limits, and these must stay in step or the same text could be accepted by one and
 * refused by the other.
 */
#include "ce_path.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cwchar>
#include <string_view>

#include "handset/errors.h"
#include "handset/host/files.h"
#include "handset/host/text.h"

namespace hs::files {

namespace {
// Longest single part, counted in wide characters and not in UTF-8 bytes.
constexpr size_t kMaxName = 255;

bool IsSeparator(wchar_t c) {
    return c == L'\\' || c == L'/';
}

// Separators count as valid here because both callers split on them first. Surrogates and values
// above 0x10FFFF are refused since they have no UTF-8 form; the unsigned cast makes a negative
// wchar_t land in that upper range too.
constexpr bool IsValidNameChar(wchar_t c, bool wildcardsAllowed) {
    auto u = static_cast<uint32_t>(c);
    if (u < 0x20 || u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) return false;
    switch (c) {
        case L'<':
        case L'>':
        case L'"':
        case L'|':
        case L':':
            return false;
        case L'*':
        case L'?':
            return wildcardsAllowed;
        default:
            return true;
    }
}

// The ASCII characters a name may hold, looked up for every character of a plain path.
constexpr auto kValidAscii = [] {
    std::array<bool, 128> valid{};
    for (size_t c = 0; c < valid.size(); ++c) valid[c] = IsValidNameChar(static_cast<wchar_t>(c), false);
    return valid;
}();

// True for an empty part as well, so ParseCePath skips empty parts and "." before asking.
bool AllDots(std::wstring_view part) {
    return part.find_first_not_of(L'.') == std::wstring_view::npos;
}
}  // namespace

// The capacity must be at least 1, since the root has no parts and still writes its NUL.
bool HostRelativePath(const CePath& path, char* out, size_t capacity) {
    size_t at = 0;
    auto put = [&](std::string_view bytes) {
        // The >= keeps one byte back for the NUL: with capacity 4 and nothing written, "abc" fits
        // and "abcd" does not.
        if (bytes.size() >= capacity - at) return false;
        std::memcpy(out + at, bytes.data(), bytes.size());
        at += bytes.size();
        return true;
    };
    for (const auto& part : path.parts) {
        if (at > 0 && !put("/")) return false;
        bool ascii = std::all_of(part.begin(), part.end(), [](wchar_t c) { return c < 0x80; });
        if (ascii) {
            if (part.size() >= capacity - at) return false;
            for (wchar_t c : part) out[at++] = static_cast<char>(c);
        } else if (!put(ToUtf8(part))) {
            return false;
        }
    }
    out[at] = '\0';
    return true;
}

bool PlainHostPath(const wchar_t* path, char* out, size_t capacity) {
    if (!path) return false;
    size_t at = 0;
    size_t partStart = 0;
    // The loop has no end condition because the NUL is handled like a separator: it closes the
    // last part, then breaks out.
    for (size_t i = 0;; ++i) {
        wchar_t c = path[i];
        if (c == L'\0' || IsSeparator(c)) {
            size_t length = at - partStart;
            if (length == 0) {
                // Only a leading separator may open an empty part.
                if (i != 0 || c == L'\0') return false;
                continue;
            }
            // The part is not empty here, so at is at least 1. The last character alone rules out
            // ".", ".." and names that ParseCePath would trim.
            char lastChar = out[at - 1];
            if (length > kMaxName || lastChar == '.' || lastChar == ' ') return false;
            if (c == L'\0') break;
            if (path[i + 1] == L'\0') return false;  // a trailing separator
            // Needs no capacity check: the character before it was stored only with at + 1 <
            // capacity, so this index is still inside. The next character is checked again before
            // it is stored.
            out[at++] = '/';
            partStart = at;
            continue;
        }
        auto u = static_cast<uint32_t>(c);
        // The table refuses ':', which sends device names and drive letters to ParseCePath for
        // their proper errors. The test on i allows at most MAX_PATH - 1 characters, the same
        // limit as there.
        if (u >= kValidAscii.size() || !kValidAscii[u] || i + 1 >= MAX_PATH || at + 1 >= capacity)
            return false;
        out[at++] = static_cast<char>(c);
    }
    out[at] = '\0';
    return true;
}

bool HasWildcards(const std::wstring& name) {
    return name.find_first_of(L"*?") != std::wstring::npos;
}

// On an error *out may hold the parts accepted before the bad one, so callers must not use it
// then.
DWORD ParseCePath(const wchar_t* path, Wildcards wildcards, CePath* out) {
    *out = CePath{};
    if (!path) return ERROR_INVALID_PARAMETER;
    std::wstring_view text(path);
    if (text.empty()) return ERROR_PATH_NOT_FOUND;
    if (text.size() >= MAX_PATH) return ERROR_FILENAME_EXCED_RANGE;
    if (IsDeviceName(text, nullptr)) return ERROR_FILE_NOT_FOUND;
    // Network and "\\.\" or "\\?\" paths, and drive letters: none of these exist on the phone.
    if (text.size() >= 2 && IsSeparator(text[0]) && IsSeparator(text[1])) return ERROR_PATH_NOT_FOUND;
    if (text.size() >= 2 && text[1] == L':') return ERROR_PATH_NOT_FOUND;

    out->parts.reserve(8);  // deeper than most paths, so that one allocation holds them
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = pos;
        while (end < text.size() && !IsSeparator(text[end])) ++end;
        std::wstring_view part = text.substr(pos, end - pos);
        // With a trailing separator no part is last: in "\a*\" the part "a*" ends before the text
        // does, so its wildcard is refused.
        bool last = end == text.size();
        pos = end + 1;
        if (part.empty() || part == L".") continue;
        // ".." and its kin (".. ", "...") would climb; no path here may.
        if (AllDots(part)) return ERROR_ACCESS_DENIED;
        bool wild = last && wildcards == Wildcards::kInLastPart;
        std::wstring name(part);
        if (!(wild && HasWildcards(name))) {
            size_t keep = name.find_last_not_of(L". ");
            // Only dots and spaces are left here. ".. " is refused as a climb, ". " is skipped,
            // and a part of spaces alone is no name.
            if (keep == std::wstring::npos) {
                if (part.find(L"..") != std::wstring_view::npos) return ERROR_ACCESS_DENIED;
                if (part.find(L'.') != std::wstring_view::npos) continue;  // ". " is "."
                return ERROR_INVALID_NAME;
            }
            name.resize(keep + 1);
        }
        for (wchar_t c : name) {
            if (!IsValidNameChar(c, wild)) return ERROR_INVALID_NAME;
        }
        if (name.size() > kMaxName) return ERROR_FILENAME_EXCED_RANGE;
        out->parts.push_back(std::move(name));
    }
    // "\a\" sets this, but "\" and "\.\" do not, because they leave no parts.
    out->trailingSeparator = IsSeparator(text.back()) && !out->parts.empty();
    return ERROR_SUCCESS;
}

}  // namespace hs::files
