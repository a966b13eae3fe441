// The main dialog: profile buttons, the ring and system volume sliders, the single-volume switch,
// and the buttons to the ringtone and ring-type choosers and the notification sounds.
#pragma once

#include "press_dialog.h"

namespace soundsettings {

// Private messages of the main dialog.
constexpr UINT kProfileChanged = 1025;
constexpr UINT kSystemVolumeChanged = 1026;
constexpr UINT kRingVolumeChanged = 1027;
constexpr UINT kNotificationSoundsChanged = 1028;
constexpr UINT kFinishInit = 1029;

constexpr int kRingSlider = 200;
constexpr int kSystemSlider = 201;

class CSoundSceneDialog : public CPressSceneDialog {
public:
    CSoundSceneDialog(HINSTANCE instance, HWND parent, int languageOffset);
    ~CSoundSceneDialog() override;

    BOOL OnInitDialog() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnBnClicked(int id) override;
    void OnBnPushed(int id) override;
    void OnBnReleased(int id) override;
    void OnSbnThumbPosition(int id, int position) override;
    void OnSbnThumbTrack(int id, int position) override;

    DWORD GetProfileState() const { return m_state; }
    bool IsSingleVolume() const { return m_singleVolume; }

protected:
    // The choosers, run modally; tests put their own in.
    virtual void RunRingtoneChooser();
    virtual void RunRingTypeChooser();

private:
    void Layout();
    void FinishInit();
    void CheckProfileButton();
    void UpdateSystemVolume();
    void UpdateRingVolume();
    void ShowVolume(int percent, int sliderId, int textId);
    bool CheckVolumeMode();
    void UpdateRingTypeText();
    void UpdateRingtoneText();
    void UpdateSummary();
    void CloseNotifications();
    // Percent written; false when the write failed (traced).
    bool WriteSystemVolume(int percent);
    bool WriteRingVolume(int percent);
    void RecolourPushed(int id, int sceneColour);

    DWORD m_state = 1;
    HREGNOTIFY m_notify[4] = {};
    bool m_singleVolume = false;
    int m_languageOffset = 0;
};

// 3 for a Chinese, Japanese or Korean user interface (1028, 2052, 1041, 1042), else 0.
int LanguageOffset(LANGID language);

}  // namespace soundsettings
