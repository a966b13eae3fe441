// What a scroll object is tuned with: defaults by the screen's longer side, then the DWORD values
// under HKEY_LOCAL_MACHINE\Software\Qor\QorScroll, read once when the object is created.
#pragma once

#include <windows.h>

#include <optional>

namespace qorscroll {

struct ScrollSettings {
    DWORD init_time_period = 100;  // hold time in ms before a press is reported
    float max_velocity = 3.0f;
    float min_velocity = 1.0f;
    float velocity_factor = 2.0f;
    int dist_to_pan = 42;       // pixels beyond which a press becomes a pan
    int flick_span = 100;       // a full history spanning no more than this is no flick
    int reverse_distance = 80;  // a last run up to this long is a wobble at lift-off
    double flickup_threshold = 0.4;
    double flickdown_threshold = 0.4;
    std::optional<double> friction;  // for the physics object; its own default when absent
};

// Defaults for a screen of cx by cy pixels: a longer side of exactly 320 gets the small set.
ScrollSettings DefaultSettings(int cx, int cy);
// Overrides the values the registry holds; a value that cannot be read keeps its default.
void ApplyRegistryTuning(ScrollSettings* settings);
// DefaultSettings of this handset's screen with the registry's tuning applied.
ScrollSettings LoadSettings();

}  // namespace qorscroll
