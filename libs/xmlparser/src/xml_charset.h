// The characters the reader reads: decoded wide characters, or the bytes of a file in the system
// code page read as they stand, each byte standing for the character the code page gives it.
#pragma once

#include <cstdint>
#include <cwchar>

#include "xml_internal.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace qorxml {

class WideCharset {
public:
    using Char = wchar_t;
    unsigned Class(wchar_t c) const {
        if (static_cast<unsigned>(c) < 128) return kChars.ascii[c];
        return IsSpace(c) ? kSpace | kEndsName : 0;
    }
    wchar_t Widen(wchar_t c) const { return c; }
    void Widen(const wchar_t* text, size_t count, wchar_t* out) const { std::wmemcpy(out, text, count); }
    // The first character from position on that ends a value (a quote, "<" or ">") or a name
    // (those, white space, "/", "=" or "?"); length when none does.
    size_t FindValueEnd(const wchar_t* text, size_t position, size_t length) const {
        while (position < length && !EndsValue(text[position])) ++position;
        return position;
    }
    size_t FindNameEnd(const wchar_t* text, size_t position, size_t length) const {
        while (position < length && !(Class(text[position]) & kEndsName)) ++position;
        return position;
    }
    bool Same(const wchar_t* a, const wchar_t* b, size_t length) const {
        return std::wmemcmp(a, b, length) == 0;
    }
    // The first character from position on that is no white space, or length.
    size_t SkipSpace(const wchar_t* text, size_t position, size_t length) const {
        while (position < length && (Class(text[position]) & kSpace)) ++position;
        return position;
    }
};

// The reader's bytes in the system code page are followed by this many zero bytes, so that the scans
// below read 16 or 32 bytes at a time up to the end and stop at the NUL there; and each copy widened from
// them may write this many characters past its end (the terminating zero included).
constexpr size_t kTextPadding = 32;
constexpr size_t kWidenSlack = 16;

// A single-byte system code page whose bytes below 0x80 are ASCII (Windows-1252 here).
class AnsiCharset {
public:
    using Char = unsigned char;
    unsigned Class(unsigned char b) const { return m_classes[b]; }
    wchar_t Widen(unsigned char b) const { return b < 0x80 ? static_cast<wchar_t>(b) : m_characters[b]; }
    // The characters of count padded bytes into out, which holds count + kWidenSlack; runs of ASCII
    // go 16 at a time.
    void Widen(const unsigned char* bytes, size_t count, wchar_t* out) const {
#if defined(__SSE2__) && __WCHAR_MAX__ > 0xFFFF
        const __m128i zero = _mm_setzero_si128();
        for (size_t i = 0; i < count; i += 16) {
            __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
            if (unsigned high = static_cast<unsigned>(_mm_movemask_epi8(chunk))) {
                size_t n = count - i < 16 ? count - i : 16;
                if (high & ((1u << n) - 1)) {
                    for (size_t j = i; j < i + n; ++j) out[j] = Widen(bytes[j]);
                    continue;
                }
            }
            __m128i low = _mm_unpacklo_epi8(chunk, zero), high = _mm_unpackhi_epi8(chunk, zero);
            auto* to = reinterpret_cast<__m128i*>(out + i);
            _mm_storeu_si128(to, _mm_unpacklo_epi16(low, zero));
            _mm_storeu_si128(to + 1, _mm_unpackhi_epi16(low, zero));
            _mm_storeu_si128(to + 2, _mm_unpacklo_epi16(high, zero));
            _mm_storeu_si128(to + 3, _mm_unpackhi_epi16(high, zero));
        }
#else
        for (size_t i = 0; i < count; ++i) out[i] = Widen(bytes[i]);
#endif
    }
    // Whether length bytes of two padded texts are equal; up to 16 in one step.
    bool Same(const unsigned char* a, const unsigned char* b, size_t length) const {
#if defined(__SSE2__)
        if (length <= 16) {
            __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a));
            __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b));
            unsigned same = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(x, y)));
            unsigned wanted = (1u << length) - 1;
            return (same & wanted) == wanted;
        }
#endif
        return std::memcmp(a, b, length) == 0;
    }
    // As WideCharset's, on padded bytes (position at most length). Most values end within 16 bytes;
    // paths run to 32 and more.
    size_t FindValueEnd(const unsigned char* text, size_t position, size_t) const {
#if defined(__SSE2__)
        if (unsigned mask = EndsValueMask(text + position)) return position + __builtin_ctz(mask);
        for (position += 16;; position += 32) {
            unsigned low = EndsValueMask(text + position), high = EndsValueMask(text + position + 16);
            if (unsigned mask = low | (high << 16)) return position + __builtin_ctz(mask);
        }
#else
        while (!(m_classes[text[position]] & kEndsValue)) ++position;
        return position;
#endif
    }
    size_t SkipSpace(const unsigned char* text, size_t position, size_t) const {
        // Mostly no blank or one between attributes, a line end and an indent between elements.
        if (!(m_classes[text[position]] & kSpace)) return position;
        if (!(m_classes[text[++position]] & kSpace)) return position;
#if defined(__SSE2__)
        const __m128i blank = _mm_set1_epi8(' '), tab = _mm_set1_epi8(9), four = _mm_set1_epi8(4),
                      zero = _mm_setzero_si128();
        while (!m_highSpaces) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position));
            __m128i controls = _mm_cmpeq_epi8(_mm_subs_epu8(_mm_sub_epi8(bytes, tab), four), zero);  // 09-0D
            __m128i spaces = _mm_or_si128(_mm_cmpeq_epi8(bytes, blank), controls);
            unsigned others = ~static_cast<unsigned>(_mm_movemask_epi8(spaces)) & 0xFFFF;
            if (others) return position + __builtin_ctz(others);
            position += 16;
        }
#endif
        while (m_classes[text[position]] & kSpace) ++position;
        return position;
    }
    size_t FindNameEnd(const unsigned char* text, size_t position, size_t) const {
#if defined(__SSE2__)
        // Every ASCII character that ends a name lies below 0x40, and most of a name above: the table
        // decides for the few below (digits, "-", "."), and for bytes above 0x7F in a code page that
        // has white space there.
        const __m128i below = _mm_set1_epi8(0x3F);
        for (;; position += 16) {
            __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + position));
            unsigned mask =
                static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, below), bytes)));
            if (m_highSpaces) mask |= static_cast<unsigned>(_mm_movemask_epi8(bytes));
            for (; mask; mask &= mask - 1) {
                size_t at = position + __builtin_ctz(mask);
                if (m_classes[text[at]] & kEndsName) return at;
            }
        }
#else
        while (!(m_classes[text[position]] & kEndsName)) ++position;
        return position;
#endif
    }

    // An attribute written the common way, name="value", read from the bytes of its name on: the
    // name (shorter than 16 bytes) ends at "=" and a quote follows. True with the places where the
    // name ends, the value begins and the value ends (at a quote, "<", ">" or NUL; looked for in the
    // same 16 bytes, then in 32, then further on); false when it is written otherwise, for the careful
    // reading to decide (so is a name that holds a digit, "-" or "."). The value's end comes from the
    // same bytes as the name's, so that neither waits on the other.
    [[gnu::always_inline]] bool FindPlainAttribute(const unsigned char* text, size_t name, size_t* nameEnd,
                                                   size_t* value, size_t* valueEnd) const {
#if defined(__SSE2__)
        const unsigned char* t = text + name;
        __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(t));
        // Every byte that ends a name is below 0x40: when the first such is "=", it ends the name.
        unsigned below = static_cast<unsigned>(
            _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(0x3F)), bytes)));
        if (m_highSpaces || !below) return false;
        size_t equals = static_cast<size_t>(__builtin_ctz(below));
        if (equals == 0 || t[equals] != '=' || (t[equals + 1] != '"' && t[equals + 1] != '\'')) return false;
        // The opening quote is the first end of a value from the name on, the closing one the second.
        // The padding's NUL lies within 32 bytes when the text ends there, so a value that runs past
        // them runs past them in the text.
        unsigned ends = EndsValueMask(t);
        unsigned closing = ends & (ends - 1);
        if (!closing) {
            ends |= EndsValueMask(t + 16) << 16;
            closing = ends & (ends - 1);
        }
        *nameEnd = name + equals;
        *value = name + equals + 2;
        *valueEnd =
            closing ? name + static_cast<size_t>(__builtin_ctz(closing)) : FindValueEnd(text, name + 32, 0);
        return true;
#else
        (void)text, (void)name, (void)nameEnd, (void)value, (void)valueEnd;
        return false;
#endif
    }

    // The system code page's table (each byte converted by the platform once), or NULL when the
    // code page is not one that maps byte by byte.
    static const AnsiCharset* System();

private:
#if defined(__SSE2__)
    // Bit i set when bytes[i] ends a value: a quote, "<", ">" or NUL.
    static unsigned EndsValueMask(const unsigned char* bytes) {
        // "<" (3C) and ">" (3E) are the only bytes that read 3E with bit 1 set.
        const __m128i quote = _mm_set1_epi8('"'), apostrophe = _mm_set1_epi8('\''),
                      angle = _mm_set1_epi8('>'), bit1 = _mm_set1_epi8(2), zero = _mm_setzero_si128();
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
        __m128i hits = _mm_or_si128(
            _mm_or_si128(_mm_cmpeq_epi8(chunk, quote), _mm_cmpeq_epi8(chunk, apostrophe)),
            _mm_or_si128(_mm_cmpeq_epi8(_mm_or_si128(chunk, bit1), angle), _mm_cmpeq_epi8(chunk, zero)));
        return static_cast<unsigned>(_mm_movemask_epi8(hits));
    }
#endif

    unsigned char m_classes[256] = {};
    wchar_t m_characters[256] = {};
    bool m_highSpaces = false;  // some byte above 0x7F stands for white space
};

}  // namespace qorxml
