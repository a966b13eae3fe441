// The system's message texts, as FormatMessage(FORMAT_MESSAGE_FROM_SYSTEM) gives them.
#pragma once

#include "handset/base.h"

namespace hs::modules {

// The English text of a system error code (or of an HRESULT), ending in "\r\n"; NULL when the
// system has none.
const wchar_t* SystemMessageText(DWORD id);

}  // namespace hs::modules
