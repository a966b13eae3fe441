#include "data/email_log.h"

// No log file is open until the switch is read, so every line is dropped.
void EmailLogWrite(const wchar_t*, ...) {}
