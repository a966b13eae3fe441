// Window texts. The shared record holds what every process reads (up to kTitleChars - 1
// characters); the owner process keeps a longer text whole for its own WM_GETTEXT.
#pragma once

#include <cstdint>
#include <string>

namespace hs::user {

void StoreTitle(uint32_t hwnd, const wchar_t* text);
// The whole text as the owner keeps it (the shared copy for other processes' windows).
std::wstring TitleOf(uint32_t hwnd);
void ForgetTitle(uint32_t hwnd);

}  // namespace hs::user
