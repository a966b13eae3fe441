// VARIANT: what a variant owns (a BSTR, an interface reference) and how it is freed and copied.
// Arrays and records are not supported: nothing in the system passes them.
#include <cstdio>
#include <cstring>

#include "handset/host/not_supported.h"
#include "handset/com.h"

namespace {

// What VariantClear has to give back and VariantCopy has to duplicate. Both work from this answer,
// so a type listed here is handled the same way by each.
enum class Owns { Nothing, String, Interface, Unsupported };

// VT_BYREF and VT_ARRAY are flag bits joined to the base type, so they are tested before the
// switch, which compares whole values. VT_BYREF | VT_I4 owns nothing; VT_ARRAY | VT_I4 is
// unsupported, and so is an array by reference.
Owns Ownership(VARTYPE vt) {
    if (vt & VT_BYREF) {
        return (vt & VT_ARRAY) ? Owns::Unsupported : Owns::Nothing;
    }
    if (vt & VT_ARRAY) return Owns::Unsupported;
    switch (vt) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_I1:
        case VT_I2:
        case VT_I4:
        case VT_I8:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
        case VT_R4:
        case VT_R8:
        case VT_DATE:
        case VT_BOOL:
        case VT_ERROR:
        case VT_HRESULT:
            return Owns::Nothing;
        case VT_BSTR:
            return Owns::String;
        case VT_DISPATCH:
        case VT_UNKNOWN:
            return Owns::Interface;
        default:
            return Owns::Unsupported;
    }
}

HRESULT BadType(VARTYPE vt) {
    char what[40];
    std::snprintf(what, sizeof what, "VARIANT type 0x%04x", unsigned(vt));
    hs::NotSupported(what);
    return DISP_E_BADVARTYPE;
}

}  // namespace

// Overwrites without freeing, so it is for a fresh variant or one whose contents were already
// given up.
extern "C" void VariantInit(VARIANTARG* pvarg) {
    if (!pvarg) return;
    std::memset(pvarg, 0, sizeof *pvarg);
    pvarg->vt = VT_EMPTY;
}

// An unsupported type is reported and left as it was. Otherwise the content is given back and the
// variant zeroed, so a second clear finds VT_EMPTY and frees nothing twice.
extern "C" HRESULT VariantClear(VARIANTARG* pvarg) {
    if (!pvarg) return E_INVALIDARG;
    switch (Ownership(pvarg->vt)) {
        case Owns::Unsupported:
            return BadType(pvarg->vt);
        case Owns::String:
            SysFreeString(pvarg->bstrVal);
            break;
        case Owns::Interface:
            if (pvarg->punkVal) pvarg->punkVal->Release();
            break;
        case Owns::Nothing:
            break;
    }
    VariantInit(pvarg);
    return S_OK;
}

extern "C" HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) {
    if (!pvargDest || !pvargSrc) return E_INVALIDARG;
    if (pvargDest == pvargSrc) return S_OK;
    Owns owns = Ownership(pvargSrc->vt);
    if (owns == Owns::Unsupported) return BadType(pvargSrc->vt);
    // Built apart first: the source may be something the destination owns.
    VARIANT copy = *pvargSrc;
    if (owns == Owns::String && pvargSrc->bstrVal) {
        // Copied by bytes, not characters, so zeros inside the text and an odd length survive: a
        // string of 5 bytes stays 5.
        copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                             SysStringByteLen(pvargSrc->bstrVal));
        if (!copy.bstrVal) return E_OUTOFMEMORY;
    } else if (owns == Owns::Interface && pvargSrc->punkVal) {
        copy.punkVal->AddRef();
    }
    // Clearing may free the source's last owner, which is why the copy is complete by now. If the
    // destination's type cannot be cleared, the copy's own string or reference is given back and
    // the destination stays unchanged.
    HRESULT hr = VariantClear(pvargDest);
    if (FAILED(hr)) {
        VariantClear(&copy);
        return hr;
    }
    *pvargDest = copy;
    return S_OK;
}
