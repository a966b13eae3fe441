/*
 * Runs the weather options page: the controls are filled from the registry when the page opens,
 * and a click writes its value back at once, so leaving by command 2 keeps the changes made. A
 * running stress test holds automatic download at 0, both on opening and on a click on that box.
 * Turning a download on passes through a Yes/No question first; turning it off does not. The
 * captions of the two boxes are labels of their own, so pushing and releasing a box recolours them
 * separately.
 */
#include "weather_dialog.h"

#include "qfwMessageBox.h"
#include "settings_store.h"

namespace soundsettings {

namespace {
constexpr int kAutoDownload = 101, kRoamDownload = 102, kUnit = 103, kUpdateNow = 104;

// 0 stands for a button without a separate caption, such as the unit or update-now button; the
// callers then skip the recolouring.
int LabelOf(int id) {
    return id == kAutoDownload ? 201 : id == kRoamDownload ? 202 : 0;
}
}  // namespace

bool IsStressTestRunning() {
    DWORD running = 0;
    // A missing value and a stored 0 both fall through to the log file, so a 0 here does not by
    // itself mean that the tool is idle.
    if (ReadDword(HKEY_LOCAL_MACHINE, L"\\Software\\Qor", L"IsHopperRunning", &running) && running != 0)
        return true;
    return GetFileAttributesW(L"\\testlog\\hopper.log") != INVALID_FILE_ATTRIBUTES;
}

CWeatherSettingDlg::CWeatherSettingDlg(HINSTANCE instance, HWND parent, int mode, int languageOffset)
    : CPressSceneDialog(instance, parent), m_mode(mode), m_languageOffset(languageOffset) {}

void CWeatherSettingDlg::SetCheck(int id, bool on) {
    if (CqButton* box = Button(id)) box->SetCheck(on ? 1 : 0, true);
}

void CWeatherSettingDlg::ShowUnit(DWORD celsius) {
    if (CqButton* unit = Button(kUnit))
        unit->SetText(LoadText(GetInstance(), celsius ? 7005 : 7004).c_str(), true);
}

void CWeatherSettingDlg::GrowLabelForText(int labelId) {
    CqStatic* label = Label(labelId);
    if (!label) return;
    RECT needed{};
    label->GetTextRequiredRect(&needed);
    // The growth is a fixed 16, 6 up and 10 down, however tall the text is; a text that needs 20
    // or less leaves the label alone.
    if (needed.bottom - needed.top <= 20) return;
    RECT pos = label->GetPos();
    pos.top -= 6;
    pos.bottom += 10;
    label->SetPos(pos, false, true);
}

BOOL CWeatherSettingDlg::OnInitDialog() {
    SetMenuBarData(7001, 1);
    SetSkinFilename(kSkinFile);
    SetSceneName(L"WeatherSettingDlg_P");
    const BOOL result = CqSceneDialog::OnInitDialog();
    FitWidth();
    DWORD value = 0;
    if (ReadDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"Celsius", &value)) ShowUnit(value);
    GrowLabelForText(201);
    if (ReadDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload", &value) && value)
        SetCheck(kAutoDownload, true);
    // Comes after the stored value has set the box, so that it overrides a stored 1 in both the
    // box and the registry.
    if (IsStressTestRunning()) {
        SetCheck(kAutoDownload, false);
        WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload", 0);
    }
    GrowLabelForText(202);
    if (ReadDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"RoamDownload", &value) && value)
        SetCheck(kRoamDownload, true);
    if (m_mode == 0) {
        for (int id : {4, kUpdateNow})
            if (CqControl* control = GetControl(id)) control->Show(false, false);
    }
    UpdateScene();
    return result;
}

bool CWeatherSettingDlg::AskDownload() {
    const std::wstring text = LoadText(GetInstance(), 7008), caption = LoadText(GetInstance(), 7007);
    return qorMessageBox(GetSafeHwnd(), text.c_str(), caption.c_str(), MB_YESNO, nullptr) == IDYES;
}

void CWeatherSettingDlg::OnBnClicked(int id) {
    CqButton* box = Button(id);
    switch (id) {
        case kAutoDownload:
            if (IsStressTestRunning()) {
                SetCheck(id, false);
                WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"AutoDownload", 0);
                return;
            }
            [[fallthrough]];
        case kRoamDownload: {
            const wchar_t* name = id == kAutoDownload ? L"AutoDownload" : L"RoamDownload";
            // The box already holds its new state when the click arrives; a missing box counts as
            // unchecked and writes 0.
            if (!box || box->GetCheck() == 0) {
                WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, name, 0);
            } else if (AskDownload()) {
                WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, name, 1);
            } else {
                SetCheck(id, false);
            }
            return;
        }
        case kUnit: {
            DWORD celsius = 0;
            if (!ReadDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"Celsius", &celsius)) return;
            const DWORD next = celsius ? 0 : 1;
            // The caption changes only after a successful write, so it does not show a unit that
            // was not stored.
            if (WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"Celsius", next)) ShowUnit(next);
            return;
        }
        case kUpdateNow:
            WriteDword(HKEY_LOCAL_MACHINE, kWeatherKey, L"UpdateNow", 1);
            // Ends as Back does: the scene goes once, with the dialog.
            EndDialog(2);
            return;
    }
}

void CWeatherSettingDlg::OnBnPushed(int id) {
    CPressSceneDialog::OnBnPushed(id);
    if (int label = LabelOf(id)) Recolour(label, 2);
}

void CWeatherSettingDlg::OnBnReleased(int id) {
    CPressSceneDialog::OnBnReleased(id);
    if (int label = LabelOf(id)) Recolour(label, 3);
}

LRESULT CWeatherSettingDlg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == 2) {
        EndDialog(2);
        return 0;
    }
    return CPressSceneDialog::WndProc(message, wParam, lParam);
}

}  // namespace soundsettings
