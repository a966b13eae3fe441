// The ringtone chooser over the sound API's file list, and the ring-type chooser.
#pragma once

#include <string>
#include <vector>

#include "handset/snd.h"
#include "press_dialog.h"

namespace soundsettings {

struct RingtoneEntry {
    wchar_t displayName[MAX_PATH];
    wchar_t path[MAX_PATH];
};

class CRingtoneManager {
public:
    CRingtoneManager();
    ~CRingtoneManager();
    CRingtoneManager(const CRingtoneManager&) = delete;
    CRingtoneManager& operator=(const CRingtoneManager&) = delete;

    // The ring line's files, in the API's order.
    void Load();
    int GetRingtoneCount() const { return int(m_entries.size()); }
    bool GetRingtoneContent(int index, RingtoneEntry* out) const;
    void PlayRingtone(const wchar_t* path);
    void StopPlayingRingtone();
    // The display name of the ring line's sound; left as it is when it cannot be read.
    static void GetCurrentRingtone(wchar_t name[MAX_PATH]);
    static bool SetCurrentRingtone(const RingtoneEntry& entry);

    int selected = -1;

private:
    std::vector<RingtoneEntry> m_entries;
    HSOUND m_preview = nullptr;
    HMODULE m_decoder = nullptr;
};

class CRingtoneSceneDialog : public CPressSceneDialog {
public:
    CRingtoneSceneDialog(HINSTANCE instance, HWND parent) : CPressSceneDialog(instance, parent) {}
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    CRingtoneManager& Manager() { return m_manager; }

private:
    bool InitScene();
    CRingtoneManager m_manager;
};

class CRingTypeSceneDialog : public CPressSceneDialog {
public:
    CRingTypeSceneDialog(HINSTANCE instance, HWND parent) : CPressSceneDialog(instance, parent) {}
    BOOL OnInitDialog() override;
    void OnBnClicked(int id) override;
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    int ChosenType() const { return m_type; }

private:
    int m_type = 0;
};

}  // namespace soundsettings
