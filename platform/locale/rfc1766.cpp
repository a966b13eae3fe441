// "mlang"'s language tags: the languages of the handset's locales and their neighbours.
#include <cstring>

#include "handset/locale.h"
#include "handset/mlang_tags.h"

namespace {
struct Tag {
    LANGID language;
    const wchar_t* tag;
};
// Ids are compared whole, with no fallback from a regional id to its language: 0x0009 gives "en",
// but 0x1409 has no row and fails. The ids are unique, so the order of rows does not matter.
constexpr Tag kTags[] = {
    {0x0409, L"en-us"}, {0x0809, L"en-gb"}, {0x0C09, L"en-au"}, {0x1009, L"en-ca"}, {0x0407, L"de-de"},
    {0x0807, L"de-ch"}, {0x0C07, L"de-at"}, {0x040C, L"fr-fr"}, {0x080C, L"fr-be"}, {0x0C0C, L"fr-ca"},
    {0x0410, L"it-it"}, {0x0C0A, L"es-es"}, {0x080A, L"es-mx"}, {0x0416, L"pt-br"}, {0x0816, L"pt-pt"},
    {0x0413, L"nl-nl"}, {0x0419, L"ru-ru"}, {0x0415, L"pl-pl"}, {0x041F, L"tr-tr"}, {0x0411, L"ja-jp"},
    {0x0412, L"ko-kr"}, {0x0404, L"zh-tw"}, {0x0804, L"zh-cn"}, {0x0C04, L"zh-hk"}, {0x1004, L"zh-sg"},
    {0x0009, L"en"},    {0x0007, L"de"},    {0x000C, L"fr"},    {0x0011, L"ja"},    {0x0004, L"zh"},
};
}  // namespace

extern "C" HRESULT LcidToRfc1766W(LCID Locale, LPWSTR pszRfc1766, int nChar) {
    // Drops the sort bits, so a locale with another sort order gets the same tag.
    const LANGID language = LANGIDFROMLCID(Locale);
    for (const Tag& t : kTags) {
        if (t.language != language) continue;
        const size_t length = std::wcslen(t.tag);
        // nChar must count the terminator: "en-us" needs 6. The cast keeps the comparison signed,
        // so a negative size fails too.
        if (pszRfc1766 == nullptr || nChar < int(length + 1)) return E_INVALIDARG;
        std::wmemcpy(pszRfc1766, t.tag, length + 1);
        return S_OK;
    }
    return E_INVALIDARG;
}
