// Fuzz target: any bytes as an HTML body re-encoded from the charset its text declares, and as
// text whose code page is detected, must neither crash nor leak; what comes out is valid UTF-8.
#include <cstddef>
#include <cstdint>

#include "data/code_page.h"
#include "data/mail_message.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    const int count = int(size);
    char* utf8 = nullptr;
    int utf8Count = 0;
    if (MailMessage::ConvertHTMLToUtf8(bytes, count, &utf8, &utf8Count) == 1 && utf8 != nullptr &&
        !IsValidUtf8(utf8, utf8Count))
        __builtin_trap();
    delete[] utf8;
    CStr text;
    UTF8ToWideStr(bytes, count, text, FALSE);
    CStr inCodePage;
    CodePageMultiByteToWideChar(65001, bytes, count, inCodePage);
    return 0;
}
