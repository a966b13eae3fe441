// The multi-language service's charset lookup (CLSID_CMultiLanguage): the charset names of the
// code pages this handset converts, with their usual aliases. A name of a code page the handset
// cannot convert is not known.
#include <cwchar>

#include "handset/host/com.h"
#include "handset/mlang.h"
#include "handset/strings.h"

HS_COM_INTERFACE(IMultiLanguage, IID_IMultiLanguage, IUnknown);

namespace {

// One accepted spelling of a charset. Aliases are separate rows that share a code page and a
// canonical name: both "gbk" and "gb2312" give 936 and report "gb2312".
struct Charset {
    const wchar_t* name;
    UINT codePage;             // the one that reads the charset's bytes, as both fields report it
    const wchar_t* canonical;  // the name the service reports
};

// GetCharsetInfo walks the rows in order and stops at the first equal name, so a second row with
// the same name would never be reached. Case is ignored in the comparison. "iso-2022-jp" and
// "csiso2022jp" are not aliases: they carry different code pages, 50220 and 50221, and each
// reports its own name.
constexpr Charset kCharsets[] = {
    {L"us-ascii", 20127, L"us-ascii"},
    {L"ascii", 20127, L"us-ascii"},
    {L"iso-8859-1", 28591, L"iso-8859-1"},
    {L"latin1", 28591, L"iso-8859-1"},
    {L"iso_8859-1", 28591, L"iso-8859-1"},
    {L"iso-8859-2", 28592, L"iso-8859-2"},
    {L"iso-8859-3", 28593, L"iso-8859-3"},
    {L"iso-8859-4", 28594, L"iso-8859-4"},
    {L"iso-8859-5", 28595, L"iso-8859-5"},
    {L"iso-8859-6", 28596, L"iso-8859-6"},
    {L"iso-8859-7", 28597, L"iso-8859-7"},
    {L"iso-8859-8", 28598, L"iso-8859-8"},
    {L"iso-8859-9", 28599, L"iso-8859-9"},
    {L"iso-8859-13", 28603, L"iso-8859-13"},
    {L"iso-8859-15", 28605, L"iso-8859-15"},
    {L"latin-9", 28605, L"iso-8859-15"},
    {L"utf-8", 65001, L"utf-8"},
    {L"utf8", 65001, L"utf-8"},
    {L"utf-7", 65000, L"utf-7"},
    {L"utf-16", 1200, L"utf-16"},
    {L"unicodefffe", 1201, L"unicodeFFFE"},
    {L"windows-1250", 1250, L"windows-1250"},
    {L"windows-1251", 1251, L"windows-1251"},
    {L"windows-1252", 1252, L"Windows-1252"},
    {L"cp1252", 1252, L"Windows-1252"},
    {L"windows-1253", 1253, L"windows-1253"},
    {L"windows-1254", 1254, L"windows-1254"},
    {L"windows-1255", 1255, L"windows-1255"},
    {L"windows-1256", 1256, L"windows-1256"},
    {L"windows-1257", 1257, L"windows-1257"},
    {L"windows-1258", 1258, L"windows-1258"},
    {L"windows-874", 874, L"windows-874"},
    {L"koi8-r", 20866, L"koi8-r"},
    {L"koi8-u", 21866, L"koi8-u"},
    {L"cp866", 866, L"cp866"},
    {L"ibm866", 866, L"cp866"},
    {L"shift_jis", 932, L"shift_jis"},
    {L"shift-jis", 932, L"shift_jis"},
    {L"x-sjis", 932, L"shift_jis"},
    {L"sjis", 932, L"shift_jis"},
    {L"iso-2022-jp", 50220, L"iso-2022-jp"},
    {L"csiso2022jp", 50221, L"csISO2022JP"},
    {L"euc-jp", 51932, L"euc-jp"},
    {L"iso-2022-kr", 50225, L"iso-2022-kr"},
    {L"euc-kr", 51949, L"euc-kr"},
    {L"ks_c_5601-1987", 949, L"ks_c_5601-1987"},
    {L"gb2312", 936, L"gb2312"},
    {L"gbk", 936, L"gb2312"},
    {L"gb18030", 54936, L"GB18030"},
    {L"big5", 950, L"big5"},
    {L"macintosh", 10000, L"macintosh"},
};

// Only the lookup by charset name does any work. The other four methods of the interface return
// E_NOTIMPL and leave their output arguments untouched, so a caller must check the result before
// reading them.
class MultiLanguage final : public hs::com::Object<IMultiLanguage> {
public:
    // The entry point given to the class registration below; it hands the outer object, the
    // interface id and the result pointer on to CreateInstance unchanged.
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
        return hs::com::CreateInstance<MultiLanguage>(outer, riid, object);
    }

    HRESULT STDMETHODCALLTYPE GetNumberOfCodePageInfo(UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCodePageInfo(UINT, void*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetFamilyCodePage(UINT, UINT*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumCodePages(DWORD, void**) override { return E_NOTIMPL; }

    // E_FAIL for a name this handset does not convert.
    HRESULT STDMETHODCALLTYPE GetCharsetInfo(BSTR charset, PMIMECSETINFO info) override {
        if (charset == nullptr || info == nullptr) return E_INVALIDARG;
        for (const Charset& c : kCharsets) {
            if (_wcsicmp(charset, c.name) != 0) continue;
            // The table alone does not decide: a name whose code page the system reports as not
            // valid fails here, before info is written, and no later row is tried.
            if (!IsValidCodePage(c.codePage)) return E_FAIL;
            info->uiCodePage = c.codePage;
            info->uiInternetEncoding = c.codePage;
            // The caller gets the canonical name, not its own spelling: "SJIS" matches the row
            // "sjis" and comes back as "shift_jis" with code page 932. The copy is bounded by the
            // size of the field.
            StringCchCopyW(info->wszCharset, MAX_MIMECSET_NAME, c.canonical);
            return S_OK;
        }
        return E_FAIL;
    }
};

// The constructor of this namespace-scope object ties the class id to Create, so no function in
// the file has to be called for it.
const hs::com::ClassRegistration kMultiLanguageClass(CLSID_CMultiLanguage, nullptr, &MultiLanguage::Create);

}  // namespace
