// CAGPSDialog: assisted GPS on or off with its data connection, and the location kit's consent
// (background collection, the per-program permissions, the terms' reminder), in one scene.
#pragma once

#include <windows.h>

#include <vector>

#include "agps_settings.h"
#include "qfwHosts.h"

class CqButton;
class CqControl;

// EnableZUZU of the program's key.
bool WriteIsEnableZUZUToReg(DWORD enable);

class CAGPSDialog : public CqSceneDialog {
public:
    CAGPSDialog(HINSTANCE instance, HWND parent);
    ~CAGPSDialog() override;

    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnBnClicked(int id) override;
    void OnCbnSelEndOK(int id, int index) override;

    // What the start-up read before the dialog runs.
    void SetStartState(DWORD enableZUZU, const wchar_t* network, const wchar_t* gprsConnection);

    void SetOneComboConn(int index, BOOL works, BOOL tried);
    bool IsAllComboConnTryFail() const;
    void CleanUpAllComboConn();
    void SetZuzuCheck(DWORD on);
    // The framework's message box over `parent`; the answer (IDOK, IDCANCEL).
    virtual int ShowMessage(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type);

    int m_iChooseIndex = 0;
    std::vector<zuzu::ComboConn> m_vstComboConn;
    std::vector<zuzu::PermissionEntry> m_vstPermissionList;

private:
    void Layout(bool filling);
    void LayoutAssistedGps(bool filling);
    void LayoutLocation(bool filling);
    void InitListItemControl(bool filling);
    void Place(int id, int y, bool margin);
    int TextHeight(int id);
    int Height(int id);
    void Hide(std::initializer_list<int> ids);
    void Grey(int id);
    CqButton* Box(int id);
    void ShowStatus(bool on);
    bool Ask(UINT captionId);
    std::wstring Text(UINT id);
    void ApplySceneSize();
    LPCWSTR SceneForScreen() const;

    DWORD enableZUZU = 0;
    GUID excludedNetworks[5] = {};
    wchar_t cmNetwork[zuzu::kTextChars] = {};
    wchar_t gprsConnection[zuzu::kTextChars] = {};
    int comboCount = 0;
    int layoutHeight = 0;
    std::vector<int> permissionCheckIds;
    DWORD idleCollection = 0;
    DWORD dontShowAgreement = 0;
    DWORD showPart = 0;
    DWORD showSelfTest = 0;
    zuzu::Metrics metrics;
    HFONT rowFont = nullptr;
    bool painted = false;
};
