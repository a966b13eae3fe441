// CompareString: one sort order for every locale, in levels as the platform compares. First the
// letters without accents, case or width (symbols before digits before letters), then the
// accents, then case and width (lower case and narrow first), and last, in the default word
// sort, the hyphens and apostrophes that the earlier levels passed over.
#include <cstdint>
#include <cwchar>

#include "handset/host/text.h"
#include "handset/strings.h"

namespace {

constexpr DWORD kLinguisticIgnoreCase = 0x00000010;
constexpr DWORD kLinguisticIgnoreDiacritic = 0x00000020;
constexpr DWORD kLinguisticCasing = 0x08000000;
constexpr DWORD kKnownFlags = NORM_IGNORECASE | NORM_IGNORENONSPACE | NORM_IGNORESYMBOLS | SORT_STRINGSORT |
                              NORM_IGNOREKANATYPE | NORM_IGNOREWIDTH | kLinguisticIgnoreCase |
                              kLinguisticIgnoreDiacritic | kLinguisticCasing;

// Base letters of U+00E0-U+00FF and U+0100-U+017F (lower case); '*' marks a letter of its own.
constexpr char kLatin1Bases[] = "aaaaaa*ceeeeiiii*nooooo*ouuuuy*y";
constexpr char kLatinExtendedABases[] =
    "AaAaAaCcCcCcCcDdDdEeEeEeEeEeGgGgGgGgHhHhIiIiIiIiIi**JjKk*LlLlLlLlLlNnNnNn***OoOoOo**"
    "RrRrRrSsSsSsSsTtTtTtUuUuUuUuUu"
    "UuWwYyYZzZzZz*";
static_assert(sizeof(kLatin1Bases) == 0x20 + 1 && sizeof(kLatinExtendedABases) == 0x80 + 1);

enum Group : uint8_t { kSymbol, kDigit, kLetter };

struct Weight {
    Group group;
    uint32_t primary;
    uint32_t accent;    // 0: none
    uint32_t tertiary;  // bit 0 upper case, bit 1 full width
};

bool IsSymbol(uint32_t c) {
    if (c < 0x80) return !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'));
    return c < 0xC0 || c == 0xD7 || c == 0xF7 || (c >= 0x2B0 && c <= 0x36F) || (c >= 0x2000 && c <= 0x2BFF) ||
           (c >= 0x3000 && c <= 0x303F) || (c >= 0xFE30 && c <= 0xFE4F);
}

class Weigher {
public:
    explicit Weigher(DWORD flags)
        : ignoreSymbols_(flags & NORM_IGNORESYMBOLS), wordSort_(!(flags & SORT_STRINGSORT)) {}

    // False for a character this level of comparison passes over.
    bool Weigh(wchar_t ch, Weight* w) const {
        auto c = static_cast<uint32_t>(ch);
        w->tertiary = 0;
        if (c >= 0xFF01 && c <= 0xFF5E) {  // full-width forms weigh as their ASCII letters
            c -= 0xFEE0;
            w->tertiary |= 2;
        }
        if (IsSpecial(c) || (ignoreSymbols_ && IsSymbol(c))) return false;
        w->accent = 0;
        if (c >= '0' && c <= '9') {
            w->group = kDigit;
            w->primary = c - '0';
            return true;
        }
        if (IsSymbol(c)) {
            w->group = kSymbol;
            w->primary = c;
            return true;
        }
        auto folded = static_cast<uint32_t>(hs::FoldCase(static_cast<wchar_t>(c)));
        if (folded != c) w->tertiary |= 1;
        w->group = kLetter;
        w->primary = folded;
        char base = '*';
        if (folded >= 0xE0 && folded <= 0xFF) base = kLatin1Bases[folded - 0xE0];
        if (folded >= 0x100 && folded <= 0x17F) base = kLatinExtendedABases[folded - 0x100];
        if (base != '*') {
            w->primary = static_cast<unsigned char>(base) | 0x20;
            w->accent = folded;
        }
        return true;
    }

    bool IsSpecial(uint32_t c) const { return wordSort_ && (c == '-' || c == '\''); }
    bool ignoresSymbols() const { return ignoreSymbols_; }

private:
    bool ignoreSymbols_;
    bool wordSort_;
};

struct Text {
    const wchar_t* s;
    size_t n;
};

int Order(uint64_t a, uint64_t b) {
    return a < b ? CSTR_LESS_THAN : a > b ? CSTR_GREATER_THAN : CSTR_EQUAL;
}

// Walks both texts' weighted characters side by side and compares the key each level picks.
template <class Key>
int CompareLevel(const Text& a, const Text& b, const Weigher& weigher, Key key) {
    size_t i = 0, j = 0;
    for (;;) {
        Weight wa{}, wb{};
        while (i < a.n && !weigher.Weigh(a.s[i], &wa)) ++i;
        while (j < b.n && !weigher.Weigh(b.s[j], &wb)) ++j;
        bool endA = i == a.n, endB = j == b.n;
        if (endA || endB) return endA && endB ? CSTR_EQUAL : endA ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
        int order = Order(key(wa), key(wb));
        if (order != CSTR_EQUAL) return order;
        ++i;
        ++j;
    }
}

// The word sort's last level: the hyphens and apostrophes, by character and then by place.
int CompareSpecials(const Text& a, const Text& b, const Weigher& weigher) {
    size_t i = 0, j = 0;
    for (;;) {
        while (i < a.n && !weigher.IsSpecial(static_cast<uint32_t>(a.s[i]))) ++i;
        while (j < b.n && !weigher.IsSpecial(static_cast<uint32_t>(b.s[j]))) ++j;
        bool endA = i == a.n, endB = j == b.n;
        if (endA || endB) return endA && endB ? CSTR_EQUAL : endA ? CSTR_LESS_THAN : CSTR_GREATER_THAN;
        int order = Order(static_cast<uint32_t>(a.s[i]), static_cast<uint32_t>(b.s[j]));
        if (order == CSTR_EQUAL) order = Order(j, i);  // the earlier hyphen weighs more
        if (order != CSTR_EQUAL) return order;
        ++i;
        ++j;
    }
}

}  // namespace

extern "C" int CompareStringW(LCID Locale, DWORD dwCmpFlags, LPCWSTR lpString1, int cchCount1,
                              LPCWSTR lpString2, int cchCount2) {
    if (!lpString1 || !lpString2) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    if (dwCmpFlags & ~kKnownFlags) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    if (dwCmpFlags & kLinguisticIgnoreCase) dwCmpFlags |= NORM_IGNORECASE;
    if (dwCmpFlags & kLinguisticIgnoreDiacritic) dwCmpFlags |= NORM_IGNORENONSPACE;
    Text a{lpString1, cchCount1 < 0 ? std::wcslen(lpString1) : static_cast<size_t>(cchCount1)};
    Text b{lpString2, cchCount2 < 0 ? std::wcslen(lpString2) : static_cast<size_t>(cchCount2)};
    Weigher weigher(dwCmpFlags);

    int order = CompareLevel(
        a, b, weigher, [](const Weight& w) { return (static_cast<uint64_t>(w.group) << 32) | w.primary; });
    if (order == CSTR_EQUAL && !(dwCmpFlags & NORM_IGNORENONSPACE)) {
        order = CompareLevel(a, b, weigher, [](const Weight& w) { return uint64_t{w.accent}; });
    }
    uint32_t tertiaryMask =
        ((dwCmpFlags & NORM_IGNORECASE) ? 0u : 1u) | ((dwCmpFlags & NORM_IGNOREWIDTH) ? 0u : 2u);
    if (order == CSTR_EQUAL && tertiaryMask) {
        order = CompareLevel(a, b, weigher,
                             [tertiaryMask](const Weight& w) { return uint64_t{w.tertiary & tertiaryMask}; });
    }
    if (order == CSTR_EQUAL && !weigher.ignoresSymbols()) order = CompareSpecials(a, b, weigher);
    return order;
}
