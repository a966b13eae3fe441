// Calendar arithmetic shared by the clock's files.
#pragma once

#include <cstdint>

namespace hs::clock {

unsigned DaysInMonth(unsigned year, unsigned month);
int64_t DaysSince1601(unsigned year, unsigned month, unsigned day);
unsigned DayOfWeek(int64_t daysSince1601);  // 0 Sunday

}  // namespace hs::clock
