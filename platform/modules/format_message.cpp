// FormatMessageW: system texts and caller strings with their %1 .. %99 inserts.
#include <cstdio>
#include <cstring>
#include <string>

#include "handset/host/not_supported.h"
#include "handset/host/format.h"
#include "handset/host/text.h"
#include "handset/modules.h"
#include "system_messages.h"

namespace hs::modules {

namespace {
// The languages the system's texts are in: the neutral and default choices and English.
bool SystemLanguage(DWORD language) {
    // MAKELANGID puts the sublanguage above the low ten bits, so the two choices are 0x0400 and
    // 0x0800. PRIMARYLANGID drops the sublanguage: 0x0409 and 0x0809 both pass as English, while
    // 0x0407 is refused.
    return language == 0 || language == MAKELANGID(0, 1) || language == MAKELANGID(0, 2) ||
           PRIMARYLANGID(language) == 0x09;
}

// Argument `index` (from 1): a DWORD_PTR slot of the array or of the va_list.
DWORD_PTR Argument(DWORD flags, va_list* args, unsigned index) {
    // With this flag the caller's pointer is the array itself, not a va_list; %1 reads slot 0.
    if (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) return reinterpret_cast<const DWORD_PTR*>(args)[index - 1];
    // Walks a copy from the first argument for each insert, so inserts may come in any order or
    // repeat: %3 reads three slots, a later %1 reads one. The caller's list stays where it was.
    va_list copy;
    va_copy(copy, *args);
    DWORD_PTR value = 0;
    for (unsigned i = 0; i < index; ++i) value = va_arg(copy, DWORD_PTR);
    va_end(copy);
    return value;
}

// One insert with its printf spec (without the %), "s" when the text gave none.
std::wstring Insert(const std::wstring& spec, DWORD_PTR value) {
    // The spec must not be empty, since back() needs a character; Expand passes "s" or at least
    // one character found between the exclamation marks.
    wchar_t conversion = spec.back();
    bool narrow = spec == L"S" || spec == L"hs";
    if (conversion == L's' || conversion == L'S') {
        if (narrow) return value ? FromUtf8(reinterpret_cast<const char*>(value)) : L"(null)";
        if (spec == L"s" || spec == L"ls" || spec == L"ws") {
            return value ? std::wstring(reinterpret_cast<const wchar_t*>(value)) : L"(null)";
        }
        // A spec with a width or precision, such as "-10s", needs the formatter; the bare forms
        // above copy the string whole.
        return format::Format((L"%" + spec).c_str(), reinterpret_cast<const void*>(value));
    }
    std::wstring f = L"%" + spec;
    // Without a 64-bit prefix the slot is cut to 32 bits, so 0xFFFFFFFF prints as -1 under "d" and
    // as 4294967295 under "u".
    bool wide = spec.find(L"I64") != std::wstring::npos || spec.find(L"ll") != std::wstring::npos;
    switch (conversion) {
        case L'd':
        case L'i':
            return wide ? format::Format(f.c_str(), static_cast<long long>(value))
                        : format::Format(f.c_str(), static_cast<int>(value));
        case L'u':
        case L'x':
        case L'X':
        case L'o':
            return wide ? format::Format(f.c_str(), static_cast<unsigned long long>(value))
                        : format::Format(f.c_str(), static_cast<unsigned>(value));
        case L'c':
        case L'C':
            return format::Format(f.c_str(), static_cast<int>(value));
        case L'p':
            return format::Format(f.c_str(), reinterpret_cast<void*>(value));
        // A conversion not listed above, such as "f", expands to nothing and the message still
        // succeeds.
        default:
            return {};
    }
}

// Greedy wrapping of each hard line (ending in "\r\n") into lines of at most `width` characters.
std::wstring Wrap(const std::wstring& text, size_t width) {
    std::wstring out;
    // Both marks are offsets into `out`, not `text`, because the inserted breaks make the two
    // drift apart.
    size_t lineStart = 0;
    size_t lastSpace = std::wstring::npos;
    for (size_t i = 0; i < text.size(); ++i) {
        wchar_t c = text[i];
        out += c;
        if (c == L'\n') {
            lineStart = out.size();
            lastSpace = std::wstring::npos;
            continue;
        }
        if (c == L' ') lastSpace = out.size() - 1;
        // The "\r" of a hard break does not count as overflow: at width 5, "abcde\r\n" stays one
        // line.
        if (out.size() - lineStart > width && c != L'\r') {
            if (lastSpace != std::wstring::npos && lastSpace > lineStart) {
                // The break takes the place of the space: at width 5, "ab cdef" overflows at "e"
                // and becomes "ab\r\ncde", with lineStart moving from 0 to 4.
                out.replace(lastSpace, 1, L"\r\n");
                lineStart = lastSpace + 2;
            } else {
                // No usable space, so the word is split before the character that overflowed:
                // "abcdef" at width 5 gives "abcde\r\nf".
                out.insert(out.size() - 1, L"\r\n");
                lineStart = out.size() - 1;
            }
            lastSpace = std::wstring::npos;
        }
    }
    return out;
}

// Expands the text; false (with the error) when an insert has no argument.
bool Expand(const wchar_t* text, DWORD flags, va_list* args, std::wstring* out, DWORD* error) {
    // 0 keeps the text's breaks, 255 (the whole mask) turns them into spaces without wrapping, and
    // 1 to 254 does that and then wraps.
    DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
    for (const wchar_t* p = text; *p;) {
        wchar_t c = *p;
        if (c == L'\r' || c == L'\n') {
            // The text's own line breaks; a width makes them soft: one space per break.
            bool pair = c == L'\r' && p[1] == L'\n';
            if (width == 0) {
                out->append(p, pair ? 2 : 1);
            } else {
                *out += L' ';
            }
            p += pair ? 2 : 1;
            continue;
        }
        if (c != L'%') {
            *out += c;
            ++p;
            continue;
        }
        wchar_t next = p[1];
        if (next == L'\0') {
            *out += L'%';
            ++p;
        } else if (next == L'0') {
            return true;  // ends the message without a line break
        } else if (next >= L'1' && next <= L'9') {
            const wchar_t* start = p;
            unsigned index = static_cast<unsigned>(next - L'0');
            p += 2;
            // At most two digits are taken: "%12" is insert 12, "%123" is insert 12 followed by a
            // plain "3".
            if (*p >= L'0' && *p <= L'9') index = index * 10 + static_cast<unsigned>(*p++ - L'0');
            std::wstring spec = L"s";
            if (*p == L'!') {
                const wchar_t* end = std::wcschr(p + 1, L'!');
                // "%1!08x!" gives the spec "08x". When the spec is empty or unclosed, p stays on
                // the "!", so the marks come out as ordinary text and the insert is formatted as
                // "s".
                if (end && end > p + 1) {
                    spec.assign(p + 1, end);
                    p = end + 1;
                }
            }
            // The insert is copied as written, spec included; %n and the other escapes still
            // expand.
            if (ignoreInserts) {
                out->append(start, p);
                continue;
            }
            // Only a missing list is noticed. The length of a list is unknown here, so the caller
            // must supply a slot for the highest insert number used.
            if (!args) {
                *error = ERROR_INVALID_PARAMETER;
                return false;
            }
            *out += Insert(spec, Argument(flags, args, index));
        } else {
            p += 2;
            switch (next) {
                case L'n':
                    *out += L"\r\n";  // a hard break, kept whatever the width
                    break;
                case L'r':
                    *out += L'\r';
                    break;
                case L't':
                    *out += L'\t';
                    break;
                case L'b':
                    *out += L' ';
                    break;
                default:
                    *out += next;  // %% %. %! and "% " stand for their character
                    break;
            }
        }
    }
    // Wrapping comes last, so that line lengths include the argument text.
    if (width != 0 && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) *out = Wrap(*out, width);
    return true;
}
}  // namespace

}  // namespace hs::modules

// Picks the text, expands it into a local string and only then delivers it, so a failed call
// leaves the caller's buffer untouched. Failure is a return of 0 with the last error set.
extern "C" DWORD FormatMessageW(DWORD dwFlags, LPCVOID lpSource, DWORD dwMessageId, DWORD dwLanguageId,
                                LPWSTR lpBuffer, DWORD nSize, va_list* Arguments) {
    const wchar_t* text = nullptr;
    // Tested first, so a caller's string wins when the system flag is set too.
    if (dwFlags & FORMAT_MESSAGE_FROM_STRING) {
        text = static_cast<const wchar_t*>(lpSource);
        if (!text) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
    } else if (dwFlags & FORMAT_MESSAGE_FROM_SYSTEM) {
        if (!hs::modules::SystemLanguage(dwLanguageId)) {
            SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
            return 0;
        }
        text = hs::modules::SystemMessageText(dwMessageId);
        if (!text) {
            SetLastError(ERROR_MR_MID_NOT_FOUND);
            return 0;
        }
    } else {
        if (dwFlags & FORMAT_MESSAGE_FROM_HMODULE)
            hs::NotSupported("FormatMessageW from a module's message table");
        SetLastError((dwFlags & FORMAT_MESSAGE_FROM_HMODULE) ? ERROR_MR_MID_NOT_FOUND
                                                             : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Needed in both modes: with ALLOCATE_BUFFER this is the address of the pointer that receives
    // the block.
    if (!lpBuffer) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }

    std::wstring message;
    DWORD error = ERROR_SUCCESS;
    if (!hs::modules::Expand(text, dwFlags, Arguments, &message, &error)) {
        SetLastError(error);
        return 0;
    }
    size_t needed = message.size() + 1;
    if (dwFlags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
        size_t chars = needed > nSize ? needed : nSize;  // nSize is the least to allocate
        // A fixed block's handle is its address, so the caller can read the text through it
        // directly and later release it with LocalFree.
        auto* block = static_cast<wchar_t*>(LocalAlloc(LMEM_FIXED, chars * sizeof(wchar_t)));
        if (!block) {
            SetLastError(ERROR_NOT_ENOUGH_MEMORY);
            return 0;
        }
        std::wmemcpy(block, message.c_str(), needed);
        *reinterpret_cast<wchar_t**>(lpBuffer) = block;
        return static_cast<DWORD>(message.size());
    }
    // nSize counts characters and must cover the terminator: a five-character message needs 6. A
    // message that does not fit is refused, not cut, and the returned length leaves the terminator
    // out.
    if (needed > nSize) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::wmemcpy(lpBuffer, message.c_str(), needed);
    return static_cast<DWORD>(message.size());
}
