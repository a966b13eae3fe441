// What the control's IDispatch implementations share: names to dispatch identifiers, the checks
// of a property call and the strings that cross as BSTR.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "handset/com.h"

namespace hs::htmldoc {

struct DispatchMember {
    const wchar_t* name;
    DISPID id;
};

// GetIDsOfNames over a member table (names match without case). Only the first name can be
// known: these members take no named arguments.
HRESULT LookUpNames(std::span<const DispatchMember> members, REFIID riid, LPOLESTR* names, UINT count,
                    DISPID* ids);

enum class PropertyAccess { Get, Put };

// The checks of an Invoke on a property: the interface identity, the kind of call, the count of
// arguments (none to get, one to put) and the result variant (emptied) for a get.
HRESULT CheckPropertyCall(REFIID riid, WORD flags, const DISPPARAMS* params, VARIANT* result,
                          PropertyAccess* access);

// The one argument of a property put as text: a BSTR (also by reference); empty or null is the
// empty text.
HRESULT StringArgument(const DISPPARAMS* params, std::wstring* text);
HRESULT BoolArgument(const DISPPARAMS* params, VARIANT_BOOL* value);

// A string handed to a caller: up to its first zero (callers pass literals as often as BSTRs).
std::wstring_view TextOf(const OLECHAR* text);
// A new BSTR for the caller to free: E_OUTOFMEMORY when it cannot be made.
HRESULT NewBstr(std::wstring_view text, BSTR* out);
HRESULT ReturnString(std::wstring_view text, VARIANT* result);

}  // namespace hs::htmldoc
