// The terms library's log lines, in its zone of its own DebLog copy.
#pragma once

#include "DebLog.h"

#define TOS_INFO(...) DEBLOG_MSG(DEBLOG_ZONE_QORGEOTOS, DEBLOG_INFO, __VA_ARGS__)
#define TOS_ERROR(...) DEBLOG_MSG_AT(DEBLOG_ZONE_QORGEOTOS, DEBLOG_ERROR, __VA_ARGS__)
