/*
 * Builds the tuning of a scroll object in two layers: defaults picked by the screen size, then
 * whatever the registry key supplies on top. LoadSettings runs them in that order, because
 * ApplyRegistryTuning only overwrites fields whose value could be read. The key stays open just
 * for that one pass.
 */
#include "scroll_settings.h"

#include <climits>

namespace qorscroll {

namespace {
constexpr const wchar_t* kTuningKey = L"\\Software\\Qor\\QorScroll";
constexpr double kTuningScale = 0.0001;  // fractions are stored as ten-thousandths

// One key, opened once for all its values: the platform has no RegistryGetDWORD.
class TuningKey {
public:
    TuningKey() {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kTuningKey, 0, KEY_QUERY_VALUE, &key_) != ERROR_SUCCESS) {
            // Read and the destructor take null as no key, so a device without it runs on the
            // defaults.
            key_ = nullptr;
        }
    }
    ~TuningKey() {
        if (key_) RegCloseKey(key_);
    }
    TuningKey(const TuningKey&) = delete;
    TuningKey& operator=(const TuningKey&) = delete;

    std::optional<DWORD> Read(const wchar_t* name) const {
        if (!key_) return std::nullopt;
        DWORD type = REG_NONE, value = 0, size = sizeof(value);
        // The size goes in as the buffer's capacity and comes back as the stored length, so a
        // value of another type or length is turned down like a missing one.
        if (RegQueryValueExW(key_, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
                ERROR_SUCCESS ||
            type != REG_DWORD || size != sizeof(value)) {
            return std::nullopt;
        }
        return value;
    }

private:
    HKEY key_ = nullptr;
};
}  // namespace

ScrollSettings DefaultSettings(int cx, int cy) {
    ScrollSettings s;
    const int longer = cx > cy ? cx : cy;
    if (longer == 320) {
        s.max_velocity = 1.6f;
        s.min_velocity = 0.8f;
        s.velocity_factor = 1.0f;
        s.dist_to_pan = 17;
        s.flick_span = 40;
        s.reverse_distance = 30;
    }
    return s;
}

void ApplyRegistryTuning(ScrollSettings* s) {
    TuningKey key;
    // A stored 20 becomes 20 * 0.0001 = 0.002; without the value the optional stays empty and the
    // tracker takes the physics' default.
    if (auto v = key.Read(L"friction")) s->friction = *v * kTuningScale;
    if (auto v = key.Read(L"velocity_factor")) s->velocity_factor = float(*v * kTuningScale);
    if (auto v = key.Read(L"flickup_threshold")) s->flickup_threshold = float(*v * kTuningScale);
    if (auto v = key.Read(L"flickdown_threshold")) s->flickdown_threshold = float(*v * kTuningScale);
    if (auto v = key.Read(L"init_time_period")) s->init_time_period = *v;
    // A distance beyond the signed range would turn every move into a pan.
    if (auto v = key.Read(L"dist_to_pan"); v && *v <= DWORD(INT_MAX)) s->dist_to_pan = int(*v);
}

ScrollSettings LoadSettings() {
    ScrollSettings s = DefaultSettings(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    ApplyRegistryTuning(&s);
    return s;
}

}  // namespace qorscroll
