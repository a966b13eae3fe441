// The framework's traces: DebLog zone 10 ("qorFrame").
#pragma once

#include "DebLog.h"

#define QFW_INFO(...) DEBLOG_MSG(DEBLOG_ZONE_QORFRAME, DEBLOG_INFO, __VA_ARGS__)
#define QFW_ERROR(...) DEBLOG_MSG_AT(DEBLOG_ZONE_QORFRAME, DEBLOG_ERROR, __VA_ARGS__)
// Severity 0 lines go out without asking the zone first.
#define QFW_REGRESSION(...) DEBLOG_TRACE(DEBLOG_ZONE_QORFRAME, __VA_ARGS__)
