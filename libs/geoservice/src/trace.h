// The library's log lines, in its zone of its own DebLog copy.
#pragma once

#include "DebLog.h"

#define GEO_INFO(...) DEBLOG_MSG(DEBLOG_ZONE_QORGEOSERVICE, DEBLOG_INFO, __VA_ARGS__)
#define GEO_ERROR(...) DEBLOG_MSG_AT(DEBLOG_ZONE_QORGEOSERVICE, DEBLOG_ERROR, __VA_ARGS__)
