// The weather options of the shell: automatic download, download while roaming, the unit, and
// (for the current location's weather) an update now.
#pragma once

#include "press_dialog.h"

namespace soundsettings {

class CWeatherSettingDlg : public CPressSceneDialog {
public:
    // mode 0: "-weather"; 1: "-currentweather" (with the update-now button).
    CWeatherSettingDlg(HINSTANCE instance, HWND parent, int mode, int languageOffset);

    BOOL OnInitDialog() override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnBnClicked(int id) override;
    void OnBnPushed(int id) override;
    void OnBnReleased(int id) override;

protected:
    // The download question (text 7008, caption 7007, Yes and No): true for Yes.
    virtual bool AskDownload();

private:
    void GrowLabelForText(int labelId);
    void ShowUnit(DWORD celsius);
    void SetCheck(int id, bool on);

    int m_mode;
    int m_languageOffset;
};

// The stress-test tool runs: HKLM \Software\Qor IsHopperRunning nonzero, or, when that does not
// read nonzero, the file "\testlog\hopper.log" exists.
bool IsStressTestRunning();

}  // namespace soundsettings
