// The class table's lookups that the other files of this module use.
#pragma once

#include "handset/com.h"

namespace hs::com {

// The class registered with this program identifier (no case).
bool FindProgId(LPCWSTR progId, CLSID* clsid);

}  // namespace hs::com
