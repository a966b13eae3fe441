// The library's exports: the four calls of its client, and the in-process server entry points
// of its COM module, which serves no class of its own.
#include "PageParse.h"
#include "parse_host.h"

PAGEPARSE_API int CreateParseHTML() {
    pageparse::ParseHost::Instance().Create();
    return 0;
}

PAGEPARSE_API int InitParseHTML() {
    pageparse::ParseHost::Instance().Init();
    return 0;
}

PAGEPARSE_API int ParseHTML(const wchar_t* html, int, wchar_t* out, int outChars) {
    pageparse::ParseHost::Instance().Parse(html, out, outChars);
    return 0;
}

PAGEPARSE_API int DestoryParseHTML() {
    pageparse::ParseHost::Instance().Destroy();
    return 0;
}

PAGEPARSE_API HRESULT DllGetClassObject(REFCLSID, REFIID, LPVOID* ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    return CLASS_E_CLASSNOTAVAILABLE;
}

PAGEPARSE_API HRESULT DllCanUnloadNow() {
    return pageparse::ParseHost::Instance().Alive() ? S_FALSE : S_OK;
}

// Nothing to enter in the registry: the module has no classes.
PAGEPARSE_API HRESULT DllRegisterServer() {
    return S_OK;
}

PAGEPARSE_API HRESULT DllUnregisterServer() {
    return S_OK;
}
