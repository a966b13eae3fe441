// URL escaping as "urlmon.dll" serves it.
#include <string>

#include "handset/errors.h"
#include "handset/host/text.h"
#include "handset/wininet.h"

namespace {

// Bytes up to 0x20 and from 0x7F on are escaped whatever the flags say, so multi-byte UTF-8 is
// too. A '%' passes unless URL_ESCAPE_PERCENT is set, which keeps text that is already escaped
// from being escaped twice.
bool Unsafe(unsigned char c, DWORD flags) {
    if (c <= 0x20 || c >= 0x7F) return true;
    switch (c) {
        case '"':
        case '#':
        case '<':
        case '>':
        case '{':
        case '}':
        case '|':
        case '\\':
        case '^':
        case '[':
        case ']':
        case '`':
            return true;
        case '%':
            return (flags & URL_ESCAPE_PERCENT) != 0;
        case '/':
        case '?':
            return (flags & URL_ESCAPE_SEGMENT_ONLY) != 0;
        default:
            return false;
    }
}

}  // namespace

extern "C" HRESULT CoInternetParseUrl(LPCWSTR pwzUrl, PARSEACTION ParseAction, DWORD dwFlags,
                                      LPWSTR pszResult, DWORD cchResult, DWORD* pcchResult, DWORD) {
    if (ParseAction != PARSE_ESCAPE) return E_NOTIMPL;
    if (!pwzUrl || !pcchResult) return E_INVALIDARG;
    // Escaping works on UTF-8 bytes, not on wide characters: U+00FC becomes C3 BC and leaves as
    // "%C3%BC".
    std::string bytes = hs::ToUtf8(pwzUrl);
    std::wstring escaped;
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    for (unsigned char c : bytes) {
        if (Unsafe(c, dwFlags)) {
            escaped += L'%';
            escaped += kHex[c >> 4];
            escaped += kHex[c & 15];
        } else {
            escaped += static_cast<wchar_t>(c);
        }
    }
    *pcchResult = static_cast<DWORD>(escaped.size());
    // The length, without its NUL, is already stored, so a caller learns it on failure too: "a b"
    // reports 5 and needs room for 6.
    if (!pszResult || escaped.size() + 1 > cchResult) return E_POINTER;
    escaped.copy(pszResult, escaped.size());
    // copy() writes no terminator.
    pszResult[escaped.size()] = L'\0';
    return S_OK;
}
