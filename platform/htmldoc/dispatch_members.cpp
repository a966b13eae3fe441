/*
 * Turns late-bound IDispatch calls into typed ones for the document control, its document and its
 * body element. A name becomes an identifier in LookUpNames, and an Invoke with that identifier
 * goes through CheckPropertyCall. That check has to come first: the argument readers use rgvarg[0]
 * untested, and ReturnString writes to a result it takes to be present and emptied. No state is
 * kept between calls.
 */
#include "dispatch_members.h"

#include <cwchar>

#include "handset/host/text.h"

namespace hs::htmldoc {

HRESULT LookUpNames(std::span<const DispatchMember> members, REFIID riid, LPOLESTR* names, UINT count,
                    DISPID* ids) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    if (count == 0) return S_OK;
    if (!names || !ids) return E_INVALIDARG;
    HRESULT hr = S_OK;
    for (UINT i = 0; i < count; ++i) {
        ids[i] = DISPID_UNKNOWN;
        // The loop goes on after a miss so that each slot is written: for "title" and "x" the
        // first gets its identifier, the second DISPID_UNKNOWN, and the call returns
        // DISP_E_UNKNOWNNAME.
        if (i > 0 || !names[i]) {
            hr = DISP_E_UNKNOWNNAME;
            continue;
        }
        for (const DispatchMember& m : members) {
            if (EqualsNoCase(m.name, names[i])) ids[i] = m.id;
        }
        if (ids[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
    }
    return hr;
}

HRESULT CheckPropertyCall(REFIID riid, WORD flags, const DISPPARAMS* params, VARIANT* result,
                          PropertyAccess* access) {
    if (!IsEqualIID(riid, IID_NULL)) return DISP_E_UNKNOWNINTERFACE;
    UINT args = params ? params->cArgs : 0;
    UINT named = params ? params->cNamedArgs : 0;
    if (args > 0 && !params->rgvarg) return E_INVALIDARG;
    if (named > 0 && !params->rgdispidNamedArgs) return E_INVALIDARG;
    // Tested before the put, so flags that join DISPATCH_METHOD with DISPATCH_PROPERTYGET count as
    // a get.
    if (flags & DISPATCH_PROPERTYGET) {
        if (args != 0) return DISP_E_BADPARAMCOUNT;
        if (named != 0) return DISP_E_NONAMEDARGS;
        if (!result) return E_INVALIDARG;
        VariantInit(result);
        *access = PropertyAccess::Get;
        return S_OK;
    }
    if (flags & DISPATCH_PROPERTYPUT) {
        if (args != 1) return DISP_E_BADPARAMCOUNT;
        // The value of a put may come unnamed or under the name DISPID_PROPERTYPUT, and under no
        // other.
        if (named > 1 || (named == 1 && params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT)) {
            return DISP_E_PARAMNOTFOUND;
        }
        *access = PropertyAccess::Put;
        return S_OK;
    }
    return DISP_E_MEMBERNOTFOUND;
}

namespace {
// Follows variants held by reference down to the value. A null pvarVal ends the walk with the
// reference type still in place, which both readers reject as a type mismatch.
const VARIANT* Argument(const DISPPARAMS* params) {
    const VARIANT* v = &params->rgvarg[0];
    while (v->vt == (VT_VARIANT | VT_BYREF) && v->pvarVal) v = v->pvarVal;
    return v;
}
}  // namespace

HRESULT StringArgument(const DISPPARAMS* params, std::wstring* text) {
    const VARIANT* v = Argument(params);
    switch (v->vt) {
        case VT_EMPTY:
        case VT_NULL:
            text->clear();
            return S_OK;
        case VT_BSTR:
            *text = TextOf(v->bstrVal);
            return S_OK;
        case VT_BSTR | VT_BYREF:
            if (!v->pbstrVal) return DISP_E_TYPEMISMATCH;
            *text = TextOf(*v->pbstrVal);
            return S_OK;
        default:
            return DISP_E_TYPEMISMATCH;
    }
}

// Brings a nonzero value to VARIANT_TRUE, so 1 comes out as -1. Numbers in other variant types are
// refused, not converted.
HRESULT BoolArgument(const DISPPARAMS* params, VARIANT_BOOL* value) {
    const VARIANT* v = Argument(params);
    if (v->vt == VT_BOOL) {
        *value = v->boolVal ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    if (v->vt == (VT_BOOL | VT_BYREF) && v->pboolVal) {
        *value = *v->pboolVal ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    }
    return DISP_E_TYPEMISMATCH;
}

std::wstring_view TextOf(const OLECHAR* text) {
    return text ? std::wstring_view(text, std::wcslen(text)) : L"";
}

HRESULT NewBstr(std::wstring_view text, BSTR* out) {
    if (!out) return E_POINTER;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT ReturnString(std::wstring_view text, VARIANT* result) {
    BSTR value = nullptr;
    HRESULT hr = NewBstr(text, &value);
    if (FAILED(hr)) return hr;
    // The type is set only once the string exists; on failure the result stays empty.
    result->vt = VT_BSTR;
    result->bstrVal = value;
    return S_OK;
}

}  // namespace hs::htmldoc
