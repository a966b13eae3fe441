/*
 * Maps ring types to scripts, text ids and chooser buttons by linear searches of one table, so a
 * new type needs only a new row there. Type 0 has no row: it is the answer for an unknown script,
 * and looking it up gives an empty script or id 0.
 */
#include "ring_type.h"

#include <windows.h>

namespace soundsettings {

namespace {

struct RingType {
    int type;
    const wchar_t* script;
    int textId;
    int button;  // the chooser's radio button, 0 for none
};

constexpr RingType kRingTypes[] = {
    {1, L"a", 1004, 0},           {2, L"apw3r", 5000, 101},   {3, L"av3w3r", 5003, 104},
    {4, L"v3w3apw3r", 5004, 105}, {5, L"av0pw3r", 5005, 106}, {6, L"c50apw3c150r", 5002, 103},
    {7, L"p", 5001, 102},
};

}  // namespace

int RingTypeFromScript(const wchar_t* script) {
    if (script == nullptr) return 0;
    for (const RingType& r : kRingTypes) {
        if (wcscmp(r.script, script) == 0) return r.type;
    }
    return 0;
}

const wchar_t* ScriptOfRingType(int type) {
    for (const RingType& r : kRingTypes) {
        if (r.type == type) return r.script;
    }
    return L"";
}

int EffectiveRingType(int scriptType, SoundKind current) {
    // A phone that vibrates shows type 3 even if its script is "p" (type 7); the script counts
    // only while sound is on.
    if (current == SoundKind::Vibrate) return 3;
    if (current == SoundKind::None) return 1;
    return scriptType;
}

int RingTypeTextId(int type) {
    for (const RingType& r : kRingTypes) {
        if (r.type == type) return r.textId;
    }
    return 0;
}

int RingTypeButton(int type) {
    for (const RingType& r : kRingTypes) {
        if (r.type == type) return r.button;
    }
    return 0;
}

int RingTypeOfButton(int button) {
    for (const RingType& r : kRingTypes) {
        // Silent's row holds button 0, so without the first test button 0 would answer type 1.
        if (r.button != 0 && r.button == button) return r.type;
    }
    return 0;
}

int SoundModeOf(const wchar_t* sound) {
    if (sound != nullptr && _wcsicmp(sound, L"*vibrate*") == 0) return 3;
    if (sound != nullptr && _wcsicmp(sound, L"*none*") == 0) return 2;
    return 1;
}

}  // namespace soundsettings
