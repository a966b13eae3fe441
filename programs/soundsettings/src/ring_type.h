// Ring types and the ring scripts of the first ring line (HKCU ControlPanel\Sounds\RingTone0 "Script").
#pragma once

namespace soundsettings {

// The sound of all events, as the sound API gives its type.
enum class SoundKind { On = 0, Vibrate = 2, None = 3 };

// 1 silent "a", 2 ring, 3 vibrate only, 4 vibrate then ring, 5 vibrate and ring, 6 increasing ring,
// 7 ring once; 0 for any other script.
int RingTypeFromScript(const wchar_t* script);
// The script of a ring type; type 0 and unknown types write an empty script.
const wchar_t* ScriptOfRingType(int type);
// The ring type shown: a vibrating or silent phone overrides what the script says.
int EffectiveRingType(int scriptType, SoundKind current);
// The id of the ring type's text (1004, 5000 ... 5005), 0 for none.
int RingTypeTextId(int type);
// The chooser's radio button of a ring type (101 to 106), 0 for silent and unknown types; and back
// (0 for any other id).
int RingTypeButton(int type);
int RingTypeOfButton(int button);
// The profile state a RingTone0 "Sound" gives: "*vibrate*" 3, "*none*" 2, anything else 1.
int SoundModeOf(const wchar_t* sound);

}  // namespace soundsettings
