// Resource identifiers of the qorImage tests.
#pragma once

#define IDB_PATTERN 101
#define IDI_BADGE 102
#define IDB_MISSING 199
