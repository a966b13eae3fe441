// The mail side's switchable step trace of body decoding. It stays silent while the log is
// switched off, which is the default.
#pragma once

void EmailLogWrite(const wchar_t* format, ...);
