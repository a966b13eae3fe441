/*
 * Gives the pages of the sound settings their shared behaviour on top of CqSceneDialog: press
 * highlighting, stretching to the screen's width, and changing or reading the phone's sound.
 * Window messages go to the base class first, and a turn of the display then refits those pages
 * that have called FitWidth before. A sound change runs through the sound API, waits for it to
 * take effect and then writes the profile state to the registry, where a watching page can pick it
 * up. The control lookups return null for a missing control, so callers test the result before
 * using it.
 */
#include "press_dialog.h"

#include "handset/snd.h"
#include "settings_store.h"
#include "sound_wait.h"

namespace soundsettings {

// The cast gives null both when the id is missing and when the control is of another class.
CqButton* CPressSceneDialog::Button(int id) const {
    return dynamic_cast<CqButton*>(GetControl(id));
}

CqStatic* CPressSceneDialog::Label(int id) const {
    return dynamic_cast<CqStatic*>(GetControl(id));
}

CqSlider* CPressSceneDialog::Slider(int id) const {
    return dynamic_cast<CqSlider*>(GetControl(id));
}

bool CPressSceneDialog::IsLandscape() const {
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
}

void CPressSceneDialog::Recolour(int id, int sceneColour) {
    COLORREF colour = 0;
    CqControl* control = GetControl(id);
    if (control && GetColor(sceneColour, &colour)) control->SetTextColor(colour, 0, true);
}

LRESULT CPressSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The base class handles the message before the code below, so a refit after a turn works on
    // what the base has already updated.
    const LRESULT result = CqSceneDialog::WndProc(message, wParam, lParam);
    // The first paint of a page and each turn, for those who wait to see it.
    if (message == WM_PAINT && !m_painted) {
        m_painted = true;
        Trace(L"%ls painted", GetSceneName());
    } else if (message == WM_SETTINGCHANGE && wParam == 0x3002) {
        // Zero means that the page never called FitWidth; such a page is not stretched here.
        if (m_fittedWidth) {
            FitWidth();
            UpdateScene();
        }
        Trace(L"%ls turned", GetSceneName());
    }
    return result;
}

// Moves the right edge of controls that end within kReach of the fitted width and leaves the
// others alone. With a 240 wide scene on a 320 wide screen, delta is 80: a control ending at 232
// now ends at 312, one ending at 150 stays. Turning back gives -80 and the limit 280, so the first
// returns to 232.
void CPressSceneDialog::FitWidth() {
    SIZE scene{};
    GetSceneSize(&scene);
    // The first call takes the scene's own width as the starting point; later calls start from the
    // width fitted last.
    if (m_fittedWidth == 0) m_fittedWidth = scene.cx;
    const int width = GetSystemMetrics(SM_CXSCREEN);
    const int delta = width - m_fittedWidth;
    if (delta == 0) return;
    constexpr int kReach = 40;  // a right margin and a radio's picture
    for (CqControl* control : GetControlList()) {
        RECT pos = control->GetPos();
        if (pos.right < m_fittedWidth - kReach) continue;
        pos.right += delta;
        control->SetPos(pos, false, true);
    }
    SetSceneSize(width, scene.cy);
    // Must follow each fit, since the next delta and the next limit are both worked out from it.
    m_fittedWidth = width;
}

void CPressSceneDialog::OnBnPushed(int id) {
    CqControl* pushed = GetControl(id);
    CqControl* bar = GetControl(kHighlightBar);
    if (!pushed || !bar) return;
    const RECT at = pushed->GetPos();
    // The bar covers the whole screen width and one pixel above and below the button: a button
    // from 82 to 122 gets a bar from 81 to 123.
    bar->SetPos(RECT{0, at.top - 1, GetSystemMetrics(SM_CXSCREEN), at.bottom + 1}, false, true);
    bar->Show(true, true);
}

void CPressSceneDialog::OnBnReleased(int) {
    if (CqControl* bar = GetControl(kHighlightBar)) bar->Show(false, true);
}

bool CPressSceneDialog::SetButtonIcon(CqButton* button, const RECT& rect, ST_PIC_INFO& info, LPCWSTR path) {
    if (!button) return false;
    IqBitmap* image = nullptr;
    // A zero result alone is not enough, because the image pointer is used right after; both are
    // tested.
    if (CqImageManager::GetInstance()->LoadImageW(path, DISPLAY_TYPE_IMAGE, info, &image) != 0 || !image) {
        Trace(L"Load %ls FAIL", path);
        return false;
    }
    if (button->SetIcon(rect, image, true) != 0) {
        Trace(L"SetIcon %ls FAIL", path);
        return false;
    }
    return true;
}

bool CPressSceneDialog::CreateSliderCtrl(const RECT& rect, int id) {
    auto* slider = new (std::nothrow) CqSlider(this, this);
    if (!slider) {
        Trace(L"(CreateSliderCtrl) New Slider control fail");
        return false;
    }
    if (!slider->Create(0x10000008, rect, GetSafeHwnd(), id)) {
        Trace(L"(CreateSliderCtrl) Create Slider control fail");
        // The slider is deleted here only because it has not yet been handed to AddControl.
        delete slider;
        return false;
    }
    // With this range a slider position is a percentage, which the volume code relies on.
    slider->SetRange(0, 100, false);
    slider->SetHitExp(20, 10, 20, 10);
    AddControl(slider);
    return true;
}

// The current sound is read first so that only its type changes and the other fields go back as
// they were. The registry state comes last: it is what other code watches, so it should not
// announce a sound that was not set.
bool CPressSceneDialog::SetSound(SoundKind kind, DWORD profileState) {
    SNDFILEINFO sound{};
    if (FAILED(SndGetSound(SND_EVENT_ALL, &sound))) {
        Trace(L"SetSound::SndGetSound failed");
        return false;
    }
    sound.sstType = static_cast<SND_SOUNDTYPE>(kind);
    if (FAILED(SndSetSound(SND_EVENT_ALL, &sound, TRUE))) {
        // The profile would show what the phone does not do.
        Trace(L"SetSound::SndSetSound failed");
        return false;
    }
    // The result is not used; the state is written however the wait ends.
    WaitSoundApplied(kind);
    if (!WriteDword(HKEY_LOCAL_MACHINE, kProfileKey, L"STATE", profileState)) {
        Trace(L"SetSound: write STATE failed");
        return false;
    }
    return true;
}

int CPressSceneDialog::WaitSoundApplied(SoundKind kind) {
    // The namespace is needed: inside the class the plain name means this method, which would call
    // itself without end.
    return soundsettings::WaitSoundApplied(kind);
}

int CPressSceneDialog::GetSoundMode() {
    std::wstring sound;
    ReadText(HKEY_CURRENT_USER, kRingTone0Key, L"Sound", &sound);
    return SoundModeOf(sound.c_str());
}

int CPressSceneDialog::GetRingType() {
    std::wstring script;
    ReadText(HKEY_CURRENT_USER, kRingTone0Key, L"Script", &script);
    SNDFILEINFO sound{};
    // A sound that cannot be read counts as On, as does a type other than vibrate or none.
    SoundKind current = SoundKind::On;
    if (SUCCEEDED(SndGetSound(SND_EVENT_ALL, &sound))) {
        if (sound.sstType == SND_SOUNDTYPE_VIBRATE) current = SoundKind::Vibrate;
        if (sound.sstType == SND_SOUNDTYPE_NONE) current = SoundKind::None;
    }
    return EffectiveRingType(RingTypeFromScript(script.c_str()), current);
}

}  // namespace soundsettings
