// The program's traces: zone 65, severity 3, with the source file and line.
#pragma once

#include "DebLog.h"

#define ZUZU_LOG(...) DEBLOG_MSG_AT(DEBLOG_ZONE_DEFAULT, DEBLOG_ERROR, __VA_ARGS__)
