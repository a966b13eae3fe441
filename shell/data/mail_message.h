// A mail message as the mail side reads it.
#pragma once

#include <windows.h>

class MailMessage {
public:
    // Re-encodes an HTML document as UTF-8 from the charset its own text declares. Answers 1
    // with *utf8 null when the declared code page cannot convert it (the caller keeps its bytes).
    static int ConvertHTMLToUtf8(const char* html, int count, char** utf8, int* utf8Count);
};
