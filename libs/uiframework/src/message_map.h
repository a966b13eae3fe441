// The framework's message maps: fixed arrays of {message, member handler}, searched in order,
// first match wins, never chained to a base class's map.
#pragma once

#include <windows.h>

namespace qfw {

template <typename Class>
struct MessageMapEntry {
    UINT message;
    LRESULT (Class::*handler)(WPARAM, LPARAM);
};

// Runs the handler of the message; false when the map has none.
template <typename Class, size_t N>
bool RunMessageMap(const MessageMapEntry<Class> (&map)[N], Class* object, UINT message, WPARAM wParam,
                   LPARAM lParam, LRESULT* result) {
    for (const MessageMapEntry<Class>& entry : map)
        if (entry.message == message) {
            *result = (object->*entry.handler)(wParam, lParam);
            return true;
        }
    return false;
}

}  // namespace qfw
