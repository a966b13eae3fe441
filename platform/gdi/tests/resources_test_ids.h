// Resource identifiers of the drawing tests.
#pragma once

#define IDB_PALETTE8 101
#define IDB_RGB565 102
#define IDB_MONO 103
#define IDI_ICONS 201
#define IDB_MISSING 999
