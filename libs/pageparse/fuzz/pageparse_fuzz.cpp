// Fuzz target: any bytes given to ParseHTML as a page give text within the output's capacity; the
// host is made and destroyed around each page, as the mail code does around a body.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "PageParse.h"
#include "handset/host/text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (CreateParseHTML() < 0) return 0;
    InitParseHTML();
    std::wstring html = hs::FromUtf8(std::string_view(reinterpret_cast<const char*>(data), size));
    // A small output so that the bound is met often; the guard after it must stay untouched.
    wchar_t out[33];
    out[0] = 0;
    out[32] = L'#';
    ParseHTML(html.c_str(), 0, out, 32);
    if (out[32] != L'#') std::abort();
    DestoryParseHTML();
    return 0;
}
