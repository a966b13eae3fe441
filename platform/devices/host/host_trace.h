// The host's one trace routine: a line to the handset's debug log, "device host: " first.
#pragma once

namespace hs::devices {

void Trace(const wchar_t* format, ...);

}  // namespace hs::devices
