// The base of every dialog of the sound settings: a highlight bar (control 5000) under the pressed
// button, and the operations the dialogs share on sounds, sliders and icons.
#pragma once

#include <windows.h>

#include "qfwControls.h"
#include "qfwHosts.h"
#include "qfwImageManager.h"
#include "ring_type.h"

namespace soundsettings {

constexpr wchar_t kSkinFile[] = L"QorSoundSetting.xml";
constexpr int kHighlightBar = 5000;

class CPressSceneDialog : public CqSceneDialog {
public:
    CPressSceneDialog(HINSTANCE instance, HWND parent) : CqSceneDialog(instance, parent) {}

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnBnPushed(int id) override;
    void OnBnReleased(int id) override;

    virtual bool SetButtonIcon(CqButton* button, const RECT& rect, ST_PIC_INFO& info, LPCWSTR path);
    virtual bool CreateSliderCtrl(const RECT& rect, int id);
    // Sets the sound of all events to the kind and then the profile state; false (and no state
    // written) when the sound cannot be read or set.
    virtual bool SetSound(SoundKind kind, DWORD profileState);
    virtual int WaitSoundApplied(SoundKind kind);
    // RingTone0 "Sound": 3 vibrate, 2 silent, else 1.
    virtual int GetSoundMode();
    // The ring type of RingTone0's script, a vibrating or silent phone overriding it.
    virtual int GetRingType();

protected:
    CqButton* Button(int id) const;
    CqStatic* Label(int id) const;
    CqSlider* Slider(int id) const;
    // Recolours a control's text with the scene's colour.
    void Recolour(int id, int sceneColour);
    bool IsLandscape() const;
    // Pages that have only an upright scene: what reaches the scene's right edge follows the
    // screen's width (on a lying screen, and again after each turn).
    void FitWidth();

private:
    bool m_painted = false;
    int m_fittedWidth = 0;
};

}  // namespace soundsettings
