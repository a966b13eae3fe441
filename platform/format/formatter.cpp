// The printf engine. Arguments are read with the platform's sizes: plain and l integers are 32 bits
// (LONG, DWORD), I64/ll/j/z/t/I are 64 bits. Floating point goes through std::to_chars, so the
// host's locale never changes a decimal point.
#include "formatter.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>
#include <type_traits>

#include "ansi.h"

namespace hs::format {

namespace {

// The size prefix of a conversion. kLong and kWide also mark text as wide, while for integers both
// read 32 bits.
enum class Size { kDefault, kChar, kShort, kLong, kInt64, kWide };

// One parsed conversion. ParseSpec fills it, and the conversion methods read it without changing
// it.
struct Spec {
    bool left = false;
    bool plus = false;
    bool space = false;
    bool alt = false;
    bool zero = false;
    size_t width = 0;
    int precision = -1;  // -1: none given
    Size size = Size::kDefault;
};

// Widths and precisions beyond any buffer the platform formats into are cut to this.
constexpr size_t kMaxWidth = 1u << 20;

// With a precision the scan stops after that many characters, so the text then needs no
// terminator.
template <class CharT>
size_t TextLength(const CharT* s, int precision) {
    if constexpr (sizeof(CharT) == sizeof(wchar_t)) {
        return precision < 0 ? std::wcslen(s) : wcsnlen(s, static_cast<size_t>(precision));
    } else {
        return precision < 0 ? std::strlen(s) : strnlen(s, static_cast<size_t>(precision));
    }
}

// The next '%' or the end of the format (wcschr and wcslen are the vectorised ones).
inline const wchar_t* NextPercent(const wchar_t* p) {
    const wchar_t* percent = std::wcschr(p, L'%');
    // Without another '%', the end of the string is returned, so Run copies the tail and stops.
    return percent ? percent : p + std::wcslen(p);
}
inline const char* NextPercent(const char* p) {
    // Unlike strchr, this returns the terminator instead of null when nothing is found.
    return strchrnul(p, '%');
}

// Digits of value from the end of buffer backwards; the divisions by a constant stay cheap.
template <unsigned kBase>
char* Digits(uint64_t value, char* end, const char* set) {
    // The body runs at least once, so zero still gives "0". The result points at the first digit
    // and is not terminated; the caller takes the length from the end pointer.
    do {
        *--end = set[value % kBase];
        value /= kBase;
    } while (value);
    return end;
}

// Walks the format once, copying plain runs and handing each conversion to a method that reads its
// argument. Arguments can only be read in order, so each conversion must consume exactly what the
// caller passed, even if nothing is printed.
template <class CharT>
class Formatter {
public:
    Formatter(Output<CharT>& out, va_list& args) : out_(out), args_(args) {}

    void Run(const CharT* p) {
        while (*p) {
            const CharT* run = p;
            p = NextPercent(p);
            // Text between conversions goes out in one piece, not character by character.
            if (p != run) out_.Append(run, static_cast<size_t>(p - run));
            if (!*p) break;
            ++p;
            // Only a directly doubled '%' is caught here; "%5%" goes through ParseSpec and ends in
            // Convert's default case, which prints the '%'.
            if (*p == '%') {
                out_.Put('%');
                ++p;
                continue;
            }
            Spec spec;
            p = ParseSpec(p, &spec);
            CharT conv = *p;
            if (!conv) break;  // the format ends inside a conversion
            ++p;
            Convert(spec, conv);
        }
    }

private:
    // Reads flags, width, precision and size in that fixed order and returns the position of the
    // conversion character, which may be the terminator. A '*' consumes an argument here, before
    // the value itself is read.
    const CharT* ParseSpec(const CharT* p, Spec* spec) {
        // Flags may come in any order and repeat. A leading 0 is taken here, so "%08d" means the
        // zero flag and width 8.
        for (;; ++p) {
            if (*p == '-') {
                spec->left = true;
            } else if (*p == '+') {
                spec->plus = true;
            } else if (*p == ' ') {
                spec->space = true;
            } else if (*p == '#') {
                spec->alt = true;
            } else if (*p == '0') {
                spec->zero = true;
            } else {
                break;
            }
        }
        if (*p == '*') {
            int w = va_arg(args_, int);
            if (w < 0) {
                spec->left = true;
                // Widened before negating, because -INT_MIN does not fit in an int.
                spec->width = static_cast<size_t>(-static_cast<int64_t>(w));
            } else {
                spec->width = static_cast<size_t>(w);
            }
            ++p;
        } else {
            while (*p >= '0' && *p <= '9') {
                // Digits past the limit are still consumed but no longer added, so the number
                // cannot overflow however long it is.
                if (spec->width < kMaxWidth) spec->width = spec->width * 10 + static_cast<size_t>(*p - '0');
                ++p;
            }
        }
        if (spec->width > kMaxWidth) spec->width = kMaxWidth;
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                int prec = va_arg(args_, int);
                // A negative precision argument counts as none given.
                spec->precision = prec < 0 ? -1 : prec;
                if (spec->precision > static_cast<int>(kMaxWidth))
                    spec->precision = static_cast<int>(kMaxWidth);
                ++p;
            } else {
                // A point without digits means precision 0, so "%.f" prints no decimals.
                int prec = 0;
                while (*p >= '0' && *p <= '9') {
                    if (prec < static_cast<int>(kMaxWidth)) prec = prec * 10 + static_cast<int>(*p - '0');
                    ++p;
                }
                spec->precision = prec > static_cast<int>(kMaxWidth) ? static_cast<int>(kMaxWidth) : prec;
            }
        }
        switch (*p) {
            case 'h':
                ++p;
                spec->size = Size::kShort;
                if (*p == 'h') {
                    spec->size = Size::kChar;
                    ++p;
                }
                break;
            case 'l':
                ++p;
                spec->size = Size::kLong;
                if (*p == 'l') {
                    spec->size = Size::kInt64;
                    ++p;
                }
                break;
            case 'I':
                ++p;
                // The second character is read only if the first matched, so the test never looks
                // past the terminator.
                if (p[0] == '6' && p[1] == '4') {
                    spec->size = Size::kInt64;
                    p += 2;
                } else if (p[0] == '3' && p[1] == '2') {
                    spec->size = Size::kLong;
                    p += 2;
                } else {
                    spec->size = sizeof(void*) == 8 ? Size::kInt64 : Size::kLong;  // size_t, ptrdiff_t
                }
                break;
            case 'j':
            case 'z':
            case 't':
            case 'q':
                ++p;
                spec->size = Size::kInt64;
                break;
            case 'w':
                ++p;
                spec->size = Size::kWide;
                break;
            case 'L':  // long double is double on the platform; nothing to change
                ++p;
                break;
            default:
                break;
        }
        return p;
    }

    // The lower-case and upper-case forms share a method; for text the case chooses the argument's
    // width instead of the letters printed.
    void Convert(const Spec& spec, CharT conv) {
        switch (conv) {
            case 'd':
            case 'i':
                Signed(spec);
                break;
            case 'u':
                Unsigned(spec, 10, false);
                break;
            case 'o':
                Unsigned(spec, 8, false);
                break;
            case 'x':
                Unsigned(spec, 16, false);
                break;
            case 'X':
                Unsigned(spec, 16, true);
                break;
            case 'p':
                Pointer(spec);
                break;
            case 'c':
            case 'C':
                Char(spec, conv == 'C');
                break;
            case 's':
            case 'S':
                String(spec, conv == 'S');
                break;
            case 'e':
            case 'E':
            case 'f':
            case 'F':
            case 'g':
            case 'G':
            case 'a':
            case 'A':
                Float(spec, static_cast<char>(conv));
                break;
            case 'n':
                // Writing through %n is switched off, as on the platform; its argument is skipped.
                (void)va_arg(args_, void*);
                break;
            default:
                // No argument is read here, so the conversions that follow still get theirs.
                out_.Put(conv);  // not a conversion: the character stands for itself
                break;
        }
    }

    // ---- Integers ----

    void Signed(const Spec& spec) {
        int64_t v;
        switch (spec.size) {
            case Size::kChar:
                // Small types arrive promoted to int, so an int is read and then cut down: 300
                // with %hhd prints 44.
                v = static_cast<signed char>(va_arg(args_, int));
                break;
            case Size::kShort:
                v = static_cast<int16_t>(va_arg(args_, int));
                break;
            case Size::kInt64:
                v = va_arg(args_, long long);
                break;
            default:
                // Plain, l and w all end here, so %ld reads an int even where the host's long has
                // 64 bits.
                v = va_arg(args_, int);
                break;
        }
        bool negative = v < 0;
        // Negating in unsigned arithmetic also works for the smallest int64_t, whose magnitude
        // does not fit in a signed value.
        uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        char sign = negative ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
        Integer(spec, magnitude, 10, false, sign);
    }

    void Unsigned(const Spec& spec, unsigned base, bool upper) {
        uint64_t v;
        switch (spec.size) {
            case Size::kChar:
                v = static_cast<unsigned char>(va_arg(args_, unsigned));
                break;
            case Size::kShort:
                v = static_cast<uint16_t>(va_arg(args_, unsigned));
                break;
            case Size::kInt64:
                v = va_arg(args_, unsigned long long);
                break;
            default:
                v = va_arg(args_, unsigned);
                break;
        }
        // No sign is passed, so the '+' and space flags have no effect on unsigned conversions.
        Integer(spec, v, base, upper, 0);
    }

    // Prints upper-case hex digits at the full width of a pointer, without "0x": on a 64-bit build
    // 0x1234 prints as 0000000000001234. The precision does this, which also turns the zero flag
    // off.
    void Pointer(const Spec& spec) {
        auto v = reinterpret_cast<uintptr_t>(va_arg(args_, void*));
        Spec digits = spec;
        digits.precision = static_cast<int>(2 * sizeof(void*));
        digits.alt = false;
        Integer(digits, v, 16, true, 0);
    }

    // Common end of all integer conversions. The output order is spaces, sign or base prefix,
    // zeros, digits, then spaces for left alignment.
    void Integer(const Spec& spec, uint64_t value, unsigned base, bool upper, char sign) {
        // The longest case is octal, where 64 bits take 22 digits.
        char digits[24];
        char* end = digits + sizeof(digits);
        char* first = end;
        const char* set = upper ? "0123456789ABCDEF" : "0123456789abcdef";
        // Zero with an explicit precision of 0 prints no digits at all, as C requires.
        if (!(value == 0 && spec.precision == 0)) {
            first = base == 10   ? Digits<10>(value, end, set)
                    : base == 16 ? Digits<16>(value, end, set)
                                 : Digits<8>(value, end, set);
        }
        size_t count = static_cast<size_t>(end - first);
        // Precision is the least number of digits, so "%.5d" of 42 adds three zeros.
        size_t zeros = spec.precision > 0 && static_cast<size_t>(spec.precision) > count
                           ? static_cast<size_t>(spec.precision) - count
                           : 0;
        char prefix[3] = {};
        size_t prefixLength = 0;
        if (sign) prefix[prefixLength++] = sign;
        // A zero value gets no "0x", even with '#'.
        if (spec.alt && base == 16 && count && !(count == 1 && *first == '0')) {
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = upper ? 'X' : 'x';
        }
        // For octal, '#' only promises a leading zero, so none is added when the precision already
        // gave one. It also restores the single "0" for zero with precision 0.
        if (spec.alt && base == 8 && zeros == 0 && (count == 0 || *first != '0')) zeros = 1;
        size_t content = prefixLength + zeros + count;
        // Zero padding is counted as digits, so it lands behind the sign: "%06d" of -42 prints
        // -00042. A precision or '-' turns it off.
        if (!spec.left && spec.zero && spec.precision < 0 && spec.width > content) {
            zeros += spec.width - content;
            content = spec.width;
        }
        if (!spec.left && spec.width > content) out_.Fill(' ', spec.width - content);
        PutAscii(prefix, prefixLength);
        out_.Fill('0', zeros);
        PutAscii(first, count);
        if (spec.left && spec.width > content) out_.Fill(' ', spec.width - content);
    }

    // ---- Characters and strings ----

    // Whether the argument of %c/%s/%C/%S is wide: l and w say wide, h narrow; otherwise the
    // lower-case conversion has the format's own width and the upper-case one the other.
    bool ArgumentIsWide(const Spec& spec, bool upper) const {
        if (spec.size == Size::kLong || spec.size == Size::kWide) return true;
        // hh and the 64-bit sizes say nothing about text and fall through to the default below.
        if (spec.size == Size::kShort) return false;
        constexpr bool kWideFormat = sizeof(CharT) == sizeof(wchar_t);
        // In a wide format %s takes wide text and %S narrow; in a narrow format it is the other
        // way round.
        return upper ? !kWideFormat : kWideFormat;
    }

    static CharT FromWide(wchar_t c) {
        if constexpr (sizeof(CharT) == sizeof(wchar_t)) {
            return c;
        } else {
            int b = WideToAnsi(c);
            // A character that the code page lacks prints as '?', still one for one, so padding
            // computed beforehand stays right.
            return static_cast<CharT>(b < 0 ? '?' : b);
        }
    }
    static CharT FromNarrow(char c) {
        if constexpr (sizeof(CharT) == sizeof(wchar_t)) {
            return AnsiToWide(static_cast<unsigned char>(c));
        } else {
            return c;
        }
    }

    void PadBefore(const Spec& spec, size_t content) {
        // The zero flag applies to text as well: "%05s" of "ab" prints 000ab.
        if (!spec.left && spec.width > content) out_.Fill(spec.zero ? '0' : ' ', spec.width - content);
    }
    void PadAfter(const Spec& spec, size_t content) {
        if (spec.left && spec.width > content) out_.Fill(' ', spec.width - content);
    }

    void Char(const Spec& spec, bool upper) {
        // Both widths are read as int. The precision is ignored, and a zero value still puts one
        // character out.
        int value = va_arg(args_, int);
        CharT c = ArgumentIsWide(spec, upper) ? FromWide(static_cast<wchar_t>(value))
                                              : FromNarrow(static_cast<char>(value));
        PadBefore(spec, 1);
        out_.Put(c);
        PadAfter(spec, 1);
    }

    void String(const Spec& spec, bool upper) {
        if (ArgumentIsWide(spec, upper)) {
            const wchar_t* s = va_arg(args_, const wchar_t*);
            PutText(spec, s ? s : L"(null)");
        } else {
            const char* s = va_arg(args_, const char*);
            PutText(spec, s ? s : "(null)");
        }
    }

    // One character of the code page per character of the text, so lengths carry over.
    template <class ArgT>
    void PutText(const Spec& spec, const ArgT* s) {
        size_t n = TextLength(s, spec.precision);
        PadBefore(spec, n);
        // Text already in the output's type is appended whole; other text is converted in pieces
        // of 64 on the stack, without allocating.
        if constexpr (std::is_same_v<ArgT, CharT>) {
            out_.Append(s, n);
        } else {
            CharT chunk[64];
            for (size_t done = 0; done < n;) {
                size_t k = n - done < 64 ? n - done : 64;
                for (size_t i = 0; i < k; ++i) {
                    if constexpr (sizeof(ArgT) == sizeof(wchar_t)) {
                        chunk[i] = FromWide(s[done + i]);
                    } else {
                        chunk[i] = FromNarrow(s[done + i]);
                    }
                }
                out_.Append(chunk, k);
                done += k;
            }
        }
        PadAfter(spec, n);
    }

    // ---- Floating point ----

    void Float(const Spec& spec, char conv) {
        double v = va_arg(args_, double);
        bool upper = conv >= 'A' && conv <= 'Z';
        char lower = static_cast<char>(upper ? conv + ('a' - 'A') : conv);
        // signbit also sees the sign of negative zero, which a comparison with 0 would miss, so
        // -0.0 prints as -0.000000.
        char sign = std::signbit(v) ? '-' : spec.plus ? '+' : spec.space ? ' ' : 0;
        double magnitude = std::fabs(v);

        std::string text;
        bool finite = std::isfinite(magnitude);
        if (!finite) {
            text = std::isnan(magnitude) ? "nan" : "inf";
        } else if (lower == 'f') {
            text = ToChars(magnitude, std::chars_format::fixed, spec.precision < 0 ? 6 : spec.precision);
            if (spec.alt && text.find('.') == std::string::npos) text += '.';
        } else if (lower == 'e') {
            text = ToChars(magnitude, std::chars_format::scientific, spec.precision < 0 ? 6 : spec.precision);
            if (spec.alt && text.find('.') == std::string::npos) text.insert(text.find('e'), 1, '.');
        } else if (lower == 'g') {
            text = General(magnitude, spec.precision, spec.alt);
        } else {
            // Without a precision, hex gives the shortest exact form. to_chars writes no "0x", so
            // the prefix is added further down.
            text = spec.precision < 0 ? ToChars(magnitude, std::chars_format::hex)
                                      : ToChars(magnitude, std::chars_format::hex, spec.precision);
            if (spec.alt && text.find('.') == std::string::npos) text.insert(text.find('p'), 1, '.');
        }
        if (upper) {
            // Covers the exponent letter and hex digits as well as "INF" and "NAN".
            for (auto& c : text) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - ('a' - 'A'));
            }
        }
        char prefix[3] = {};
        size_t prefixLength = 0;
        if (sign) prefix[prefixLength++] = sign;
        if (finite && lower == 'a') {
            prefix[prefixLength++] = '0';
            prefix[prefixLength++] = upper ? 'X' : 'x';
        }
        size_t content = prefixLength + text.size();
        size_t zeros = 0;
        // "%08.2f" of -3.14159 has five characters, so three zeros follow the sign: -0003.14.
        // Infinity and NaN are padded with spaces instead.
        if (!spec.left && spec.zero && finite && spec.width > content) {
            zeros = spec.width - content;
            content = spec.width;
        }
        if (!spec.left && spec.width > content) out_.Fill(' ', spec.width - content);
        PutAscii(prefix, prefixLength);
        out_.Fill('0', zeros);
        PutAscii(text.data(), text.size());
        if (spec.left && spec.width > content) out_.Fill(' ', spec.width - content);
    }

    template <class... Options>
    static std::string ToChars(double v, Options... options) {
        // Enough for usual values without a large buffer; to_chars reports an error instead of
        // writing past the end.
        char local[128];
        auto [end, ec] = std::to_chars(local, local + sizeof(local), v, options...);
        if (ec == std::errc()) return std::string(local, end);
        // Long fixed notation: up to 309 digits before the point and the precision after it.
        std::string buffer(330 + kMaxWidth, '\0');
        auto [bigEnd, bigEc] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), v, options...);
        // Should the second try fail too, the result is an empty string.
        buffer.resize(bigEc == std::errc() ? static_cast<size_t>(bigEnd - buffer.data()) : 0);
        return buffer;
    }

    // %g: the style of %e or %f by the exponent, as C describes it; trailing zeros go unless '#'.
    static std::string General(double v, int precision, bool alt) {
        int p = precision < 0 ? 6 : precision == 0 ? 1 : precision;
        // The exponent must be taken after rounding. With six digits 999999.7 becomes 1.00000e+06,
        // so it stays in exponent style, though its own exponent is 5.
        std::string text = ToChars(v, std::chars_format::scientific, p - 1);
        size_t e = text.find('e');
        int exponent = std::atoi(text.c_str() + e + 1);
        // The decimals are chosen to keep p significant digits: 0.0001 has exponent -4, so it is
        // printed with 9 decimals and then trimmed to "0.0001".
        if (exponent < p && exponent >= -4) text = ToChars(v, std::chars_format::fixed, p - 1 - exponent);
        if (!alt) {
            // Only zeros before the exponent may go, so "1.00000e+06" becomes "1e+06" and the
            // exponent keeps its own zero.
            size_t mantissaEnd = text.find('e');
            if (mantissaEnd == std::string::npos) mantissaEnd = text.size();
            size_t dot = text.find('.');
            if (dot != std::string::npos && dot < mantissaEnd) {
                size_t last = mantissaEnd;
                while (last > dot + 1 && text[last - 1] == '0') --last;
                // When no decimals are left, the point goes too.
                if (last == dot + 1) last = dot;
                text.erase(last, mantissaEnd - last);
            }
        } else if (text.find('.') == std::string::npos) {
            // '#' promises a point even without decimals, so "1e+06" becomes "1.e+06".
            size_t at = text.find('e');
            text.insert(at == std::string::npos ? text.size() : at, 1, '.');
        }
        return text;
    }

    void PutAscii(const char* s, size_t n) {
        if constexpr (sizeof(CharT) == 1) {
            out_.Append(s, n);
        } else {
            CharT chunk[64];
            for (size_t done = 0; done < n;) {
                size_t k = n - done < 64 ? n - done : 64;
                // Signs, digits and letters here are plain ASCII, so a cast widens them without
                // the code page.
                for (size_t i = 0; i < k; ++i) chunk[i] = static_cast<CharT>(s[done + i]);
                out_.Append(chunk, k);
                done += k;
            }
        }
    }

    Output<CharT>& out_;
    // A reference, so the reads in all methods advance one and the same list.
    va_list& args_;
};

}  // namespace

// Works on a copy, so the caller's list is not advanced. The copy also provides a real va_list
// object for Formatter to refer to; where va_list is an array type, the parameter is only a
// pointer.
template <class CharT>
void FormatTo(Output<CharT>& out, const CharT* format, va_list args) {
    va_list copy;
    va_copy(copy, args);
    Formatter<CharT>(out, copy).Run(format);
    va_end(copy);
}

// The template's body is visible only in this source file, so callers link against these two
// instantiations; another character type would need its own line here.
template void FormatTo<wchar_t>(Output<wchar_t>&, const wchar_t*, va_list);
template void FormatTo<char>(Output<char>&, const char*, va_list);

}  // namespace hs::format
