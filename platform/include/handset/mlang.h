// The multi-language service's charset lookup: the one operation of IMultiLanguage that the
// shell calls, with the slots before it kept so that the table lines up.
#pragma once

#include "handset/com.h"

#define MAX_MIMECSET_NAME 50

typedef struct tagMIMECSETINFO {
    UINT uiCodePage;
    UINT uiInternetEncoding;
    WCHAR wszCharset[MAX_MIMECSET_NAME];
} MIMECSETINFO, *PMIMECSETINFO;

DEFINE_GUID(CLSID_CMultiLanguage, 0x275C23E2, 0x3747, 0x11D0, 0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46);
DEFINE_GUID(IID_IMultiLanguage, 0x275C23E1, 0x3747, 0x11D0, 0x9F, 0xEA, 0x00, 0xAA, 0x00, 0x3F, 0x86, 0x46);

struct IMultiLanguage : public IUnknown {
    // Slots the shell never calls; their arguments are not declared.
    virtual HRESULT STDMETHODCALLTYPE GetNumberOfCodePageInfo(UINT* count) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCodePageInfo(UINT codePage, void* info) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetFamilyCodePage(UINT codePage, UINT* family) = 0;
    virtual HRESULT STDMETHODCALLTYPE EnumCodePages(DWORD flags, void** enumerator) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetCharsetInfo(BSTR charset, PMIMECSETINFO info) = 0;
};
