// A line a built-in device records where tests and people read it: appended in one write below
// <root>/devices/, then the device's named event is set.
#pragma once

#include <string>

namespace hs::devices {

void RecordDeviceLine(const std::string& path, const std::string& line, const wchar_t* recordedEvent,
                      const wchar_t* device);

}  // namespace hs::devices
