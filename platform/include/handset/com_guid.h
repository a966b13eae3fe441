// New identities: CoCreateGuid gives a random (version 4) GUID.
#pragma once

#include "handset/com.h"

extern "C" HRESULT CoCreateGuid(GUID* pguid);
