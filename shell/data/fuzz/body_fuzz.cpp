// Fuzz target: any bytes, read as a message's MIME source by the preview's sink (the MIME decoder
// with the body decoder's part selection and charset conversion), must neither crash nor leak.
#include <cstddef>
#include <cstdint>

#include "data/mail_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    CStr recipients;
    CStr text;
    MailBodyDecoder decoder(&recipients, &text);
    decoder.feed(reinterpret_cast<const char*>(data), int(size));
    decoder.finish();
    return 0;
}
