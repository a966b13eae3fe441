// The printf family: one engine, each function with its own contract for size, cut and zero.
#include <climits>

#include "formatter.h"
#include "handset/host/format.h"
#include "handset/strings.h"

namespace hs::format {

namespace {
// wsprintf's fixed limit on the platform, terminating zero included.
constexpr size_t kWsprintfLimit = 1024;

// Runs the whole format against an output that has no room, so nothing is stored and only the
// length is counted. The pass uses up args, so a caller that wants to measure and then write needs
// a va_copy made beforehand.
template <class CharT>
size_t Measure(const CharT* format, va_list args) {
    Output<CharT> out(nullptr, 0);
    FormatTo(out, format, args);
    return out.length();
}

// Returns the full length of the text, without the zero, even when the buffer holds less of it.
// With capacity 4, "abcdef" leaves "abc" plus the zero and returns 6, so a result of capacity or
// more means the text was cut.
template <class CharT>
size_t FormatInto(CharT* buffer, size_t capacity, const CharT* format, va_list args) {
    // Without room even for the zero nothing may be written, so this case only measures.
    if (!buffer || capacity == 0) return format ? Measure(format, args) : 0;
    if (!format) {
        buffer[0] = 0;
        return 0;
    }
    // One place is held back from the output because FormatTo does not write the zero.
    Output<CharT> out(buffer, capacity - 1);
    FormatTo(out, format, args);
    size_t length = out.length();
    // The length can run past the buffer, so the zero goes right after the text if it fit and into
    // the last place otherwise.
    buffer[length < capacity ? length : capacity - 1] = 0;
    return length;
}

// wsprintf: cut to the limit, always terminated, the characters stored.
template <class CharT>
int FixedLimit(CharT* buffer, const CharT* format, va_list args) {
    if (!buffer || !format) return 0;
    size_t length = FormatInto(buffer, kWsprintfLimit, format, args);
    // FormatInto reports the uncut length, while this contract wants what was stored: a text of
    // 2000 characters returns 1023.
    return static_cast<int>(length < kWsprintfLimit ? length : kWsprintfLimit - 1);
}

// _snwprintf: no zero when the text fills the buffer exactly, -1 when it is cut.
template <class CharT>
int CountedNoTerminator(CharT* buffer, size_t count, const CharT* format, va_list args) {
    if (!format) return -1;
    // A NULL buffer is accepted only with count 0, which asks for the length; any other count is
    // an error.
    if (!buffer) {
        if (count != 0) return -1;
        size_t length = Measure(format, args);
        return length > INT_MAX ? -1 : static_cast<int>(length);
    }
    // The output gets the full count with no place kept for a zero. With count 4, "abc" is
    // terminated and returns 3, "abcd" fills the buffer without a zero and returns 4, and "abcde"
    // stores "abcd" without a zero and returns -1.
    Output<CharT> out(buffer, count);
    FormatTo(out, format, args);
    size_t length = out.length();
    if (length > count || length > INT_MAX) return -1;
    if (length < count) buffer[length] = 0;
    return static_cast<int>(length);
}

// The C form with a count: the text cut and terminated, -1 when it did not fit.
template <class CharT>
int CountedTerminated(CharT* buffer, size_t count, const CharT* format, va_list args) {
    if (!buffer || !format || count == 0) return -1;
    size_t length = FormatInto(buffer, count, format, args);
    // A length equal to count is already a failure, since the zero needs a place too: with count
    // 4, "abcd" leaves "abc" and returns -1.
    return length >= count || length > INT_MAX ? -1 : static_cast<int>(length);
}

// The platform's sprintf and swprintf without a count: the caller's buffer is taken as large enough.
template <class CharT>
int Unbounded(CharT* buffer, const CharT* format, va_list args) {
    if (!buffer || !format) return -1;
    // SIZE_MAX keeps the room test in Output from cutting the text, so the buffer must hold all of
    // it plus the zero written below.
    Output<CharT> out(buffer, SIZE_MAX);
    FormatTo(out, format, args);
    buffer[out.length()] = 0;
    return out.length() > INT_MAX ? -1 : static_cast<int>(out.length());
}

// The length without the zero, so a buffer sized from it needs one more place. A NULL format, or a
// length an int can't hold, gives -1.
template <class CharT>
int Count(const CharT* format, va_list args) {
    if (!format) return -1;
    size_t length = Measure(format, args);
    return length > INT_MAX ? -1 : static_cast<int>(length);
}
}  // namespace

// The output appends to the string, which grows as needed, so nothing is cut here. A NULL format
// gives an empty string.
std::wstring VFormat(const wchar_t* format, va_list args) {
    std::wstring text;
    if (!format) return text;
    Output<wchar_t> out(&text);
    FormatTo(out, format, args);
    return text;
}

std::wstring Format(const wchar_t* format, ...) {
    va_list args;
    va_start(args, format);
    std::wstring text = VFormat(format, args);
    va_end(args);
    return text;
}

std::string VFormatNarrow(const char* format, va_list args) {
    std::string text;
    if (!format) return text;
    Output<char> out(&text);
    FormatTo(out, format, args);
    return text;
}

std::string FormatNarrow(const char* format, ...) {
    va_list args;
    va_start(args, format);
    std::string text = VFormatNarrow(format, args);
    va_end(args);
    return text;
}

// Follows FormatInto: the result is the full length, to be compared with capacity to notice a cut.
size_t VFormatInto(wchar_t* buffer, size_t capacity, const wchar_t* format, va_list args) {
    return FormatInto(buffer, capacity, format, args);
}

size_t VFormatNarrowInto(char* buffer, size_t capacity, const char* format, va_list args) {
    return FormatInto(buffer, capacity, format, args);
}

}  // namespace hs::format

using namespace hs::format;

// Forms the whole body of a variadic function. The call must name its list args, which the macro
// declares, and its result is kept in a variable so that va_end runs before the return. The last
// parameter must be the final named one, as va_start requires.
#define HS_VARARGS(last, call) \
    va_list args;              \
    va_start(args, last);      \
    auto result = call;        \
    va_end(args);              \
    return result

extern "C" {

int wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
    return FixedLimit(lpOut, lpFmt, arglist);
}
int wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    HS_VARARGS(lpFmt, FixedLimit(lpOut, lpFmt, args));
}
int wvsprintfA(LPSTR lpOut, LPCSTR lpFmt, va_list arglist) {
    return FixedLimit(lpOut, lpFmt, arglist);
}
int wsprintfA(LPSTR lpOut, LPCSTR lpFmt, ...) {
    HS_VARARGS(lpFmt, FixedLimit(lpOut, lpFmt, args));
}

int _vsnwprintf(wchar_t* buffer, size_t count, const wchar_t* format, va_list argptr) {
    return CountedNoTerminator(buffer, count, format, argptr);
}
int _snwprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    HS_VARARGS(format, CountedNoTerminator(buffer, count, format, args));
}
int _vsnprintf(char* buffer, size_t count, const char* format, va_list argptr) {
    return CountedNoTerminator(buffer, count, format, argptr);
}
int _snprintf(char* buffer, size_t count, const char* format, ...) {
    HS_VARARGS(format, CountedNoTerminator(buffer, count, format, args));
}

int _vscwprintf(const wchar_t* format, va_list argptr) {
    return Count(format, argptr);
}
int _scwprintf(const wchar_t* format, ...) {
    HS_VARARGS(format, Count(format, args));
}
int _vscprintf(const char* format, va_list argptr) {
    return Count(format, argptr);
}
int _scprintf(const char* format, ...) {
    HS_VARARGS(format, Count(format, args));
}

int hs_platform_vsprintf(char* buffer, const char* format, va_list argptr) {
    return Unbounded(buffer, format, argptr);
}
int hs_platform_sprintf(char* buffer, const char* format, ...) {
    HS_VARARGS(format, Unbounded(buffer, format, args));
}

}  // extern "C"

// The two overloads share a name, which C linkage does not allow, so they stand outside the extern
// "C" block. The second argument picks between them: a format here, a count below.
int hs_platform_swprintf(wchar_t* buffer, const wchar_t* format, ...) {
    HS_VARARGS(format, Unbounded(buffer, format, args));
}

int hs_platform_swprintf(wchar_t* buffer, size_t count, const wchar_t* format, ...) {
    HS_VARARGS(format, CountedTerminated(buffer, count, format, args));
}

// Takes no count, which sets it apart from the standard four-parameter vswprintf as a C++
// overload.
int vswprintf(wchar_t* buffer, const wchar_t* format, va_list argptr) {
    return Unbounded(buffer, format, argptr);
}
