// Fuzz target: any bytes, read as a message's MIME source by the preview's sink, as an HTML body
// turned into text, and as an HTML document re-encoded from its declared charset, must neither
// crash nor leak.
#include <cstddef>
#include <cstdint>

#include "data/html_text.h"
#include "data/mail_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int count = int(size);
    {
        CStr recipients;
        CStr text;
        MailBodyDecoder decoder(&recipients, &text);
        decoder.feed(bytes, count);
        decoder.finish();
    }
    {
        CStr text;
        HtmlTextExtractor extractor(&text);
        extractor.Convert(bytes, count);
    }
    char* utf8 = nullptr;
    int utf8Count = 0;
    if (MailMessage::ConvertHTMLToUtf8(bytes, count, &utf8, &utf8Count) == 1 && utf8 != nullptr) {
        CStr text;
        HtmlTextExtractor extractor(&text);
        extractor.Convert(utf8, utf8Count);
    }
    delete[] utf8;
    return 0;
}
