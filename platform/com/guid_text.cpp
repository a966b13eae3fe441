// Class identities as text: the braced form and program identifiers.
#include "class_table.h"
#include "handset/com.h"

namespace {

// 32 hex digits, four dashes and two braces.
constexpr int kGuidChars = 38;  // without the terminator

// The digit's value, or -1 for any other character, the terminator included; that is what stops
// ReadHex at the end of a short string.
int HexValue(wchar_t c) {
    if (c >= L'0' && c <= L'9') return c - L'0';
    if (c >= L'a' && c <= L'f') return c - L'a' + 10;
    if (c >= L'A' && c <= L'F') return c - L'A' + 10;
    return -1;
}

// Reads `digits` hex digits at text[*at], advancing; false on anything else.
bool ReadHex(LPCOLESTR text, int* at, int digits, uint32_t* value) {
    uint32_t v = 0;
    // On a bad character neither *at nor *value has changed. For "1D3B" v grows 0x1, 0x1D, 0x1D3,
    // 0x1D3B.
    for (int i = 0; i < digits; ++i) {
        int d = HexValue(text[*at + i]);
        if (d < 0) return false;
        v = (v << 4) | uint32_t(d);
    }
    *at += digits;
    *value = v;
    return true;
}

bool Expect(LPCOLESTR text, int* at, wchar_t c) {
    if (text[*at] != c) return false;
    ++*at;
    return true;
}

// Works on a local copy and stores it only after the closing brace and the terminator matched, so
// malformed text leaves *guid as it was.
bool ParseBraced(LPCOLESTR text, GUID* guid) {
    int at = 0;
    uint32_t v = 0;
    GUID g{};
    if (!Expect(text, &at, L'{') || !ReadHex(text, &at, 8, &v)) return false;
    g.Data1 = v;
    if (!Expect(text, &at, L'-') || !ReadHex(text, &at, 4, &v)) return false;
    g.Data2 = uint16_t(v);
    if (!Expect(text, &at, L'-') || !ReadHex(text, &at, 4, &v)) return false;
    g.Data3 = uint16_t(v);
    if (!Expect(text, &at, L'-')) return false;
    for (int i = 0; i < 8; ++i) {
        // The dash of the last group falls after the second of the eight bytes, as in
        // 9E0F-2B7D5A8C4E10.
        if (i == 2 && !Expect(text, &at, L'-')) return false;
        if (!ReadHex(text, &at, 2, &v)) return false;
        g.Data4[i] = uint8_t(v);
    }
    if (!Expect(text, &at, L'}') || text[at] != 0) return false;
    *guid = g;
    return true;
}

}  // namespace

// Returns the characters written including the terminator, 39, or 0 with the buffer untouched when
// it is too small.
extern "C" int StringFromGUID2(REFGUID rguid, LPOLESTR lpsz, int cchMax) {
    if (!lpsz || cchMax < kGuidChars + 1) return 0;
    static const wchar_t kHex[] = L"0123456789ABCDEF";
    int at = 0;
    // Writes the highest digit first, so leading zeros are kept: 0x0F with two digits gives "0F".
    auto put = [&](uint32_t value, int digits) {
        for (int i = digits - 1; i >= 0; --i) lpsz[at++] = kHex[(value >> (4 * i)) & 0xF];
    };
    lpsz[at++] = L'{';
    put(rguid.Data1, 8);
    lpsz[at++] = L'-';
    put(rguid.Data2, 4);
    lpsz[at++] = L'-';
    put(rguid.Data3, 4);
    lpsz[at++] = L'-';
    for (int i = 0; i < 8; ++i) {
        if (i == 2) lpsz[at++] = L'-';
        put(rguid.Data4[i], 2);
    }
    lpsz[at++] = L'}';
    lpsz[at++] = 0;
    return at;
}

extern "C" HRESULT CLSIDFromString(LPCOLESTR lpsz, LPCLSID pclsid) {
    if (!pclsid) return E_INVALIDARG;
    if (!lpsz || !ParseBraced(lpsz, pclsid)) return CO_E_CLASSSTRING;
    return S_OK;
}

// Text that opens with a brace goes to the parser and never reaches the class table, so an
// identity parses even when no class is registered under it.
extern "C" HRESULT CLSIDFromProgID(LPCOLESTR lpszProgID, LPCLSID lpclsid) {
    if (!lpszProgID || !lpclsid) return E_INVALIDARG;
    if (lpszProgID[0] == L'{') return CLSIDFromString(lpszProgID, lpclsid);
    return hs::com::FindProgId(lpszProgID, lpclsid) ? S_OK : CO_E_CLASSSTRING;
}
