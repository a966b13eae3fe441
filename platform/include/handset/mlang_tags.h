// The multi-language library's language tags ("mlang", loaded by name): a Windows language
// identifier as its RFC 1766 tag, lower case ("en-us", "zh-hk", "de").
#pragma once

#include "handset/base.h"

extern "C" {
// S_OK with the tag and its terminator; E_INVALIDARG for a language the library does not know, a
// NULL buffer or one shorter than the tag and its terminator.
HRESULT LcidToRfc1766W(LCID Locale, LPWSTR pszRfc1766, int nChar);
}
