// Fuzz target: any bytes, tokenized as HTML and turned into text by the extractor, must neither
// crash nor leak.
#include <cstddef>
#include <cstdint>

#include "data/html_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CStr text;
    HtmlTextExtractor extractor(&text);
    extractor.Convert(reinterpret_cast<const char*>(data), int(size));
    return 0;
}
