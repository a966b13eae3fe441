/*
 * Shows and changes the phone's profile, system and ring volumes, ringtone and ring type.
 * OnInitDialog loads and lays out the scene, then posts itself a message; FinishInit answers it by
 * reading the settings and registering for registry changes. User actions mostly write to the
 * registry or the sound API, and the change comes back as a window message that refreshes the
 * page, so edits made elsewhere take the same path. The members m_state and m_singleVolume steer
 * this: a muted state shows volumes as zero, and the single volume keeps both sliders together.
 * Layout moves controls relative to where they are and needs a freshly loaded scene.
 */
#include "sound_dialog.h"

#include <algorithm>
#include <cwchar>

#include "ringtone_dialog.h"
#include "settings_store.h"
#include "volume.h"

namespace soundsettings {

namespace {

// Profile state of each radio button and the sound kind it sets.
struct ProfileButton {
    int id;
    DWORD state;
    SoundKind kind;
};
// Button 104 is not listed: it writes its state without setting a sound, so OnBnClicked handles it
// separately.
constexpr ProfileButton kProfileButtons[] = {
    {101, 1, SoundKind::On}, {102, 3, SoundKind::Vibrate}, {103, 2, SoundKind::None}};

// State and button numbers do not run in parallel: state 3 belongs to button 102 and state 2 to
// button 103. An unknown state falls back to 101, so one button is marked in all cases.
int ButtonOfState(DWORD state) {
    switch (state) {
        case 3:
            return 102;
        case 2:
            return 103;
        case 4:
            return 104;
        default:
            return 101;
    }
}

// These are the states that kProfileButtons pairs with no sound and with vibration. State 4 does
// not count as muted.
bool Muted(DWORD state) {
    return state == 2 || state == 3;
}

int Height(const RECT& r) {
    return r.bottom - r.top;
}

}  // namespace

// The number of pixels by which Layout raises captions and labels: 3 for the four languages
// listed, 0 for the rest.
int LanguageOffset(LANGID language) {
    return language == 1028 || language == 2052 || language == 1041 || language == 1042 ? 3 : 0;
}

CSoundSceneDialog::CSoundSceneDialog(HINSTANCE instance, HWND parent, int languageOffset)
    : CPressSceneDialog(instance, parent), m_languageOffset(languageOffset) {}

CSoundSceneDialog::~CSoundSceneDialog() {
    CloseNotifications();
}

void CSoundSceneDialog::CloseNotifications() {
    for (HREGNOTIFY& notify : m_notify) {
        // Clearing each handle lets this run twice, as it does when WM_DESTROY is followed by the
        // destructor.
        if (notify) RegistryCloseNotification(notify);
        notify = nullptr;
    }
}

BOOL CSoundSceneDialog::OnInitDialog() {
    SetMenuBarData(8, 1);
    SetSkinFilename(kSkinFile);
    SetSceneName(IsLandscape() ? L"SoundDialog_L" : L"SoundDialog_P");
    const BOOL result = CqSceneDialog::OnInitDialog();
    Layout();
    // Posted and not called, so that reading the settings and starting a program happen after this
    // method has returned.
    PostMessageW(GetSafeHwnd(), kFinishInit, 0, 0);
    return result;
}

// Collects two growths, d1 for the automatic button and d2 for the single-volume button, and
// shifts what lies below by them. The shifts add to the present positions, so a second run on the
// same scene would move everything twice; the turn handling reloads the scene before calling this.
void CSoundSceneDialog::Layout() {
    const int o = m_languageOffset;
    int d1 = 0, d2 = 0;
    CqButton* automatic = Button(104);
    CqStatic* label2 = Label(2);
    // 1. The automatic button's caption and label; a label that needs more room grows the button.
    if (automatic && label2) {
        if (o) {
            RECT caption{};
            automatic->GetTextPos(&caption);
            OffsetRect(&caption, 0, -o);
            automatic->SetTextPos(caption, false);
            label2->MoveOffsetY(-o, false);
        }
        RECT needed{};
        label2->GetTextRequiredRect(&needed);
        RECT pos = label2->GetPos();
        if (Height(needed) > Height(pos)) {
            // Five pixels of air are added to the missing height. A label 30 high whose text needs
            // 42 gives d1 = 17; the label becomes 47 high and the button grows by the same 17.
            d1 = Height(needed) + 5 - Height(pos);
            pos.bottom = pos.top + Height(needed) + 5;
            label2->SetPos(pos, false, true);
            RECT button = automatic->GetPos();
            button.bottom += d1;
            automatic->SetPos(button, false, true);
        }
    }
    // 2. Its icon, centred on the button's height; the caption stays where it is.
    if (automatic) {
        RECT caption{};
        automatic->GetTextPos(&caption);
        const int h = Height(automatic->GetPos());
        ST_PIC_INFO info{1, TRANS_ALPHA, 0, nullptr, 0, nullptr, nullptr};
        // The icon is 30 by 30: on a button 60 high it lies from 15 to 45.
        SetButtonIcon(automatic, RECT{8, (h - 30) / 2, 38, (h - 30) / 2 + 30}, info,
                      L"\\Windows\\icon_Automatic.png");
        automatic->SetTextPos(caption, false);
    }
    // 3, 4. What lies under it moves down; the single-volume label may grow too.
    if (d1) {
        for (int id : {25, 3})
            if (CqControl* c = GetControl(id)) c->MoveOffsetY(d1, false);
    }
    CqButton* single = Button(105);
    CqStatic* label4 = Label(4);
    if (single) single->MoveOffsetY(d1, false);
    if (label4) label4->MoveOffsetY(d1, false);
    if (single && label4) {
        RECT needed{};
        label4->GetTextRequiredRect(&needed);
        RECT pos = label4->GetPos();
        if (Height(needed) > Height(pos)) {
            // Same rule as for d1: a label 20 high whose text needs 32 gives d2 = 17.
            d2 = Height(needed) - Height(pos) + 5;
            pos.bottom += d2;
            label4->SetPos(pos, false, true);
            UINT l, t, r, b;
            label4->GetMargin(&l, &t, &r, &b);
            // Only the left margin changes; the other three are read first and handed back.
            label4->SetMargin(8, t, r, b, false);
            RECT button = single->GetPos();
            button.bottom += d1 + d2;
            single->SetPos(button, false, true);
        }
        if (o) {
            RECT caption{};
            single->GetTextPos(&caption);
            OffsetRect(&caption, 0, -o);
            single->SetTextPos(caption, false);
            label4->MoveOffsetY(-o, false);
        }
    }
    // 5. The rest of the page follows.
    if (d1 || d2 || o) {
        // Controls below both buttons move by the sum, those beside the single-volume button by a
        // part of it.
        const int d = d1 + d2;
        for (int id = 106; id <= 108; ++id) {
            CqButton* button = Button(id);
            if (!button) continue;
            button->MoveOffsetY(d, false);
            RECT caption{};
            button->GetTextPos(&caption);
            OffsetRect(&caption, 0, -o);
            button->SetTextPos(caption, false);
        }
        // These labels move by d1 and half of d2, so they stay near the middle of the grown
        // button. The half is cut to a whole number: 17 gives 8.
        for (int id : {5, 6})
            if (CqControl* c = GetControl(id)) c->MoveOffsetY(d1 + d2 / 2, false);
        for (int id = 7; id <= 14; ++id) {
            CqControl* c = GetControl(id);
            if (!c) continue;
            c->MoveOffsetY(d, false);
            // For 12 to 14 only the top edge goes up, so these labels grow taller by the offset
            // while their bottom edge stays.
            if (id >= 12 && o) {
                RECT pos = c->GetPos();
                pos.top -= o;
                c->SetPos(pos, false, true);
            }
        }
        for (int id = 27; id <= 33; ++id)
            if (CqControl* c = GetControl(id)) c->MoveOffsetY(d, false);
        // The scene grows by the same amount, so that the controls moved down at its end remain
        // within it.
        InflateSceneSize(0, d);
    }
    // 6. The sliders over the percent texts, in QVGA pixels doubled on larger screens (the track's
    // picture needs the room).
    const int q = std::min(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)) >= 480 ? 2 : 1;
    const struct { int id, text; } sliders[] = {{kRingSlider, 8}, {kSystemSlider, 10}};
    for (const auto& s : sliders) {
        CqControl* text = GetControl(s.text);
        if (!text) continue;
        const RECT at = text->GetPos();
        // The rectangle hangs on the percent text's upper left corner. For a text at 100, 50 it is
        // 100, 48 to 262, 64 with q = 1, and 100, 46 to 424, 78 with q = 2.
        const RECT rect{at.left, at.top - 2 * q, at.left + 162 * q, at.top + 14 * q};
        // After a turn a slider may already exist; moving it avoids a second control with the same
        // id.
        if (CqControl* existing = GetControl(s.id))
            existing->SetPos(rect, false, true);
        else
            CreateSliderCtrl(rect, s.id);
    }
}

// Marks the button of m_state, not the one last clicked. After a click the mark therefore moves
// only once the new state has arrived as a message.
void CSoundSceneDialog::CheckProfileButton() {
    CheckRadioButton(101, 104, ButtonOfState(m_state), true);
}

void CSoundSceneDialog::FinishInit() {
    // 1. The profile: STATE, else what RingTone0 shows.
    DWORD state = 0;
    // GetSoundMode uses the same numbers as STATE for sound, vibration and silence, so its result
    // can stand in for a missing value.
    m_state = ReadDword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE", &state) ? state : DWORD(GetSoundMode());
    CheckProfileButton();
    // 2. Changes made elsewhere come as messages.
    const struct {
        HKEY root;
        const wchar_t* key;
        const wchar_t* name;
        UINT message;
    } watches[] = {
        {HKEY_LOCAL_MACHINE, kProfileKey, L"STATE", kProfileChanged},
        {HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume", kSystemVolumeChanged},
        {HKEY_CURRENT_USER, kOverridesKey, L"SavedRingerVolume", kRingVolumeChanged},
        {HKEY_LOCAL_MACHINE, kSorvaneKey, L"SoundOption_AllEnableEvent", kNotificationSoundsChanged}};
    for (size_t i = 0; i < 4; ++i) {
        // The handle goes into the matching place of m_notify, where CloseNotifications finds it.
        if (FAILED(RegistryNotifyWindow(watches[i].root, watches[i].key, watches[i].name, GetSafeHwnd(),
                                        watches[i].message, 0, nullptr, &m_notify[i]))) {
            Trace(L"OnInitDialog(): RegisterProfileStateNotify failed ");
            return;
        }
    }
    // 3. What the page shows.
    UpdateSystemVolume();
    UpdateRingVolume();
    UpdateRingTypeText();
    UpdateRingtoneText();
    // The program is not waited for. The summary below shows the text stored at this moment; a
    // later change of it comes as kNotificationSoundsChanged.
    StartProgram(L"Sorvane.exe", L"8");
    UpdateSummary();
    UpdateScene();
}

// When the value cannot be read, the flag and the check mark stay as they were.
bool CSoundSceneDialog::CheckVolumeMode() {
    DWORD simple = 0;
    if (!ReadDword(HKEY_LOCAL_MACHINE, kOverlayKey, L"SimpleMode", &simple)) {
        Trace(L"CheckVolumeMode(): Get Registry key failed ");
        return false;
    }
    m_singleVolume = simple != 0;
    if (CqButton* single = Button(105)) single->SetCheck(m_singleVolume ? 1 : 0, true);
    return true;
}

void CSoundSceneDialog::ShowVolume(int percent, int sliderId, int textId) {
    // Only the display drops to zero. The stored volume is untouched, so it shows again once the
    // profile is no longer muted.
    if (Muted(m_state)) percent = 0;
    if (CqSlider* slider = Slider(sliderId)) slider->SetCurPos(percent, true);
    wchar_t text[32];
    swprintf(text, 32, L"%d %%", percent);
    if (CqControl* label = GetControl(textId)) label->SetText(text, true);
}

void CSoundSceneDialog::UpdateSystemVolume() {
    CheckVolumeMode();
    DWORD value = 0;
    if (!ReadDword(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume", &value)) {
        Trace(L"SystemVolumeInterpreter() Get SavedVolume Failed");
        return;
    }
    ShowVolume(VolumeToPercent(value), kSystemSlider, 10);
}

void CSoundSceneDialog::UpdateRingVolume() {
    CheckVolumeMode();
    DWORD value = 0;
    int percent = 0;
    if (ReadDword(HKEY_CURRENT_USER, kOverridesKey, L"SavedRingerVolume", &value)) {
        percent = VolumeToPercent(value);
    } else if (DWORD level = 0; ReadDword(HKEY_CURRENT_USER, kRingCategoryKey, L"InitVol", &level)) {
        // The fallback turns a level into a percentage in steps of 20: level 3 shows as 60. It is
        // used only when SavedRingerVolume cannot be read.
        percent = int(level) * 20;
    } else {
        Trace(L"RingVolumeInterpreter() Get InitVol registry key Failed");
        return;
    }
    ShowVolume(percent, kRingSlider, 8);
}

// The writes stop at the first failure, and an earlier one is not taken back. SavedVolume is
// watched by this page, so writing it also brings a kSystemVolumeChanged message.
bool CSoundSceneDialog::WriteSystemVolume(int percent) {
    const DWORD value = PercentToVolume(percent);
    if (!WriteDword(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume", value) ||
        !WriteDword(HKEY_CURRENT_USER, kVolumeKey, L"Volume", value)) {
        Trace(L"SetSystemVolume(): write failed");
        return false;
    }
    return true;
}

bool CSoundSceneDialog::WriteRingVolume(int percent) {
    const DWORD value = PercentToVolume(percent);
    // The ring volume is held in three places, and InitVol has a scale of its own, hence the
    // separate conversion.
    if (!WriteDword(HKEY_CURRENT_USER, kOverridesKey, L"SavedRingerVolume", value) ||
        !WriteDword(HKEY_CURRENT_USER, kVolumeKey, L"Ringer", value) ||
        !WriteDword(HKEY_CURRENT_USER, kRingCategoryKey, L"InitVol", PercentToInitVol(percent))) {
        Trace(L"SetRingVolume(): write failed");
        return false;
    }
    return true;
}

void CSoundSceneDialog::UpdateRingTypeText() {
    const int textId = RingTypeTextId(GetRingType());
    const std::wstring text =
        LoadText(GetInstance(), 1012) + L" " + (textId ? LoadText(GetInstance(), textId) : L"");
    if (CqControl* label = GetControl(13)) label->SetText(text.c_str(), true);
}

void CSoundSceneDialog::UpdateRingtoneText() {
    // Starts empty because GetCurrentRingtone leaves the buffer alone on failure; the label then
    // shows no name.
    wchar_t name[MAX_PATH] = {};
    CRingtoneManager::GetCurrentRingtone(name);
    const std::wstring text = LoadText(GetInstance(), 1012) + L" " + name;
    if (CqControl* label = GetControl(12)) label->SetText(text.c_str(), true);
}

void CSoundSceneDialog::UpdateSummary() {
    std::wstring summary;
    // The value is read as text and shown as it is; when it cannot be read, the old summary stays.
    if (!ReadText(HKEY_LOCAL_MACHINE, kSorvaneKey, L"SoundOption_AllEnableEvent", &summary)) {
        Trace(L"UpdateNotificationSounds(): Get SoundOption_AllEnableEvent failed");
        return;
    }
    if (CqControl* label = GetControl(14)) label->SetText(summary.c_str(), true);
}

LRESULT CSoundSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case kProfileChanged:
            // The message carries the new value in wParam. OnBnClicked does not set m_state
            // itself, so the page's own profile changes also pass this test and refresh the
            // display.
            if (DWORD(wParam) != m_state) {
                m_state = DWORD(wParam);
                // Both volumes are shown again because they depend on m_state, which therefore has
                // to be set first.
                UpdateSystemVolume();
                UpdateRingVolume();
                CheckProfileButton();
                UpdateRingTypeText();
                Trace(L"profile %lu", static_cast<unsigned long>(m_state));
            }
            return 0;
        case kSystemVolumeChanged:
            UpdateSystemVolume();
            // With a single volume, a system volume changed elsewhere is copied to the ring
            // volume. That write brings a kRingVolumeChanged message, which only reads and shows,
            // so the two do not trigger each other in a circle.
            if (m_singleVolume) {
                DWORD value = 0;
                if (ReadDword(HKEY_CURRENT_USER, kOverridesKey, L"SavedVolume", &value))
                    WriteRingVolume(VolumeToPercent(value));
            }
            return 0;
        case kRingVolumeChanged:
            UpdateRingVolume();
            Trace(L"ring volume shown");
            return 0;
        case kNotificationSoundsChanged:
            UpdateSummary();
            Trace(L"notification sounds shown");
            return 0;
        case kFinishInit:
            FinishInit();
            return 0;
        case WM_COMMAND:
            if (LOWORD(wParam) == 2) {
                EndDialog(2);
                return 0;
            }
            if (LOWORD(wParam) == 3) {
                StartProgram(L"ctlpnl.exe", L"cplmain.cpl,9,0");
                return 0;
            }
            break;
        case WM_SETTINGCHANGE:
            // A turned display lays the page out by the other orientation's scene.
            if (wParam == 0x3002) {
                SetSceneName(IsLandscape() ? L"SoundDialog_L" : L"SoundDialog_P");
                // The order matters: the scene is reloaded, then laid out from its original
                // positions, and then the sliders get their values. This page never calls
                // FitWidth, so the base class does not stretch it afterwards.
                LoadScene(kSkinFile, GetSceneName(), false, true);
                Layout();
                UpdateSystemVolume();
                UpdateRingVolume();
            }
            break;
        case WM_DESTROY:
            // Ends the registry messages while the window is going away; the base class still gets
            // WM_DESTROY.
            CloseNotifications();
            break;
    }
    return CPressSceneDialog::WndProc(message, wParam, lParam);
}

void CSoundSceneDialog::OnBnClicked(int id) {
    for (const ProfileButton& b : kProfileButtons) {
        if (b.id != id) continue;
        // Skipped when the state is already active, which spares the sound call and its wait.
        if (m_state != b.state) SetSound(b.kind, b.state);
        CheckProfileButton();  // the change itself arrives as a message
        return;
    }
    switch (id) {
        case 104:
            // This button leaves the sound API alone and writes only the two registry states; the
            // new state returns through the watch on STATE.
            if (m_state != 4) {
                WriteDword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE", 4);
                WriteDword(HKEY_LOCAL_MACHINE, kProfileKey, L"CONTRLSTATE", 4);
            }
            CheckProfileButton();
            return;
        case 105: {
            CqButton* single = Button(105);
            if (m_singleVolume) {
                // Leaving the single volume changes just the mode; both volumes keep their values
                // and can then be moved apart.
                if (WriteDword(HKEY_LOCAL_MACHINE, kOverlayKey, L"SimpleMode", 0)) {
                    m_singleVolume = false;
                } else {
                    Trace(L"SetSimpleMode(0) failed");
                }
            } else {
                CqSlider* system = Slider(kSystemSlider);
                const int position = system ? system->GetCurPos() : 0;
                // The ring volume takes over the system slider's position before the mode is
                // stored. If that write fails, SimpleMode is not written and the flag stays false.
                if (WriteRingVolume(position) &&
                    WriteDword(HKEY_LOCAL_MACHINE, kOverlayKey, L"SimpleMode", 1)) {
                    if (CqSlider* ring = Slider(kRingSlider)) ring->SetCurPos(position, true);
                    m_singleVolume = true;
                } else {
                    Trace(L"SetSimpleMode(1) failed");
                }
            }
            // Set from the flag in both outcomes, so a failed change puts the check mark back to
            // the mode in force.
            if (single) single->SetCheck(m_singleVolume ? 1 : 0, true);
            return;
        }
        case 106:
            // The chooser is modal, so the text below is read after the user has finished with it.
            RunRingtoneChooser();
            UpdateRingtoneText();
            Trace(L"ringtone shown");
            return;
        case 107:
            RunRingTypeChooser();
            UpdateRingTypeText();
            Trace(L"ring type shown");
            return;
        case 108:
            StartProgram(L"Sorvane.exe", L"6");
            return;
    }
}

void CSoundSceneDialog::RunRingtoneChooser() {
    CRingtoneSceneDialog chooser(GetInstance(), GetSafeHwnd());
    chooser.DoModal(GetSafeHwnd());
}

void CSoundSceneDialog::RunRingTypeChooser() {
    CRingTypeSceneDialog chooser(GetInstance(), GetSafeHwnd());
    chooser.DoModal(GetSafeHwnd());
}

// A button's texts are separate labels that do not change colour with it, so they are recoloured
// by hand: three for button 105, one for the others listed. Pressing uses scene colour 2,
// releasing colour 3.
void CSoundSceneDialog::RecolourPushed(int id, int sceneColour) {
    switch (id) {
        case 104:
            Recolour(2, sceneColour);
            break;
        case 105:
            for (int label : {4, 5, 6}) Recolour(label, sceneColour);
            break;
        case 106:
            Recolour(12, sceneColour);
            break;
        case 107:
            Recolour(13, sceneColour);
            break;
        case 108:
            Recolour(14, sceneColour);
            break;
    }
}

void CSoundSceneDialog::OnBnPushed(int id) {
    CPressSceneDialog::OnBnPushed(id);
    RecolourPushed(id, 2);
}

void CSoundSceneDialog::OnBnReleased(int id) {
    CPressSceneDialog::OnBnReleased(id);
    RecolourPushed(id, 3);
}

// While a slider is dragged in single-volume mode the other one only follows on screen. Nothing is
// stored until OnSbnThumbPosition.
void CSoundSceneDialog::OnSbnThumbTrack(int id, int position) {
    if (!m_singleVolume) return;
    if (CqSlider* other = Slider(id == kRingSlider ? kSystemSlider : kRingSlider))
        other->SetCurPos(position, true);
}

void CSoundSceneDialog::OnSbnThumbPosition(int id, int position) {
    if (id != kRingSlider && id != kSystemSlider) return;
    const bool ring = id == kRingSlider;
    // If the moved slider's own volume cannot be stored, the other volume and the profile are left
    // alone.
    if (!(ring ? WriteRingVolume(position) : WriteSystemVolume(position))) return;
    // Converted to the stored form and back, so the test below uses the percentage that the stored
    // value stands for, which may differ from the position.
    const int percent = VolumeToPercent(PercentToVolume(position));
    if (m_singleVolume) ring ? WriteSystemVolume(position) : WriteRingVolume(position);
    // Raising a volume above zero on a muted phone acts like a press of button 101 and turns the
    // sound on. A volume of zero leaves the profile as it is.
    if (percent != 0 && Muted(m_state)) OnBnClicked(101);
}

}  // namespace soundsettings
