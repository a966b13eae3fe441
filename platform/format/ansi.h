// The system code page, Windows-1252: every byte has a character; 0x80-0x9F are the code page's
// own, the rest is Latin-1.
#pragma once

namespace hs::format {

inline constexpr unsigned kAnsiCodePage = 1252;

wchar_t AnsiToWide(unsigned char byte);
// The byte for a character, or -1 when the code page has none.
int WideToAnsi(wchar_t c);

}  // namespace hs::format
