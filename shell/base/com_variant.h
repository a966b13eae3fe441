// CComVariant: a VARIANT that clears itself; holds a copy of a text.
#pragma once

#include <windows.h>

class CComVariant : public tagVARIANT {
public:
    CComVariant() { VariantInit(this); }
    // A null text leaves the variant empty; a copy that cannot be made too.
    explicit CComVariant(const wchar_t* text) {
        VariantInit(this);
        if (!text) return;
        bstrVal = SysAllocString(text);
        if (bstrVal) vt = VT_BSTR;
    }
    CComVariant(const CComVariant&) = delete;
    CComVariant& operator=(const CComVariant&) = delete;
    ~CComVariant() { Clear(); }

    HRESULT Clear() { return VariantClear(this); }
};
