// Closing any handle the layer gives out.
#pragma once

#include "handset/base.h"

extern "C" {
BOOL CloseHandle(HANDLE hObject);
}
