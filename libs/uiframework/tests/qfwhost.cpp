// qfwhost: the tests' host of framework scenes.
//   qfwhost scene SKIN SCENE [MODE] [--items ID N]... [--fullparent] [--autotest]
//                                     runs the scene in screen mode MODE (default 0) and writes each
//                                     notification to the debug log as "notify NAME ID ARGS", the
//                                     end as "result N". --items fills list box or combo box ID with
//                                     "Item 1" to "Item N"; --fullparent puts a full-screen window
//                                     under the dialog as its parent; --autotest starts the
//                                     automation hooks.
#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <cstdlib>
#include <string>
#include <vector>

#include "qfwControls.h"
#include "qfwAutoTest.h"
#include "qfwHosts.h"
#include "qfwLists.h"
#include "qfwhost_lists.h"
#include "qfwhost_dialogs.h"

namespace {
// One line of the debug log each.
void (*const Log)(const wchar_t* format, ...) = HostSay;

// Picks "<base>_P" or "<base>_L" by the screen's shape.
std::wstring SceneFor(const std::wstring& name) {
    std::wstring base = name;
    if (base.size() > 2 && (base.ends_with(L"_P") || base.ends_with(L"_L"))) base.resize(base.size() - 2);
    return base + (GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN) ? L"_L" : L"_P");
}

class HostDialog : public CqSceneDialog {
public:
    HostDialog(HINSTANCE instance, std::wstring skin, std::wstring scene)
        : CqSceneDialog(instance, nullptr), m_skin(std::move(skin)), m_scene(std::move(scene)) {
        SetSkinFilename(m_skin.c_str());
        SetSceneName(SceneFor(m_scene).c_str());
    }
    void OnBnClicked(int id) override { Log(L"notify OnBnClicked %d", id); }
    void OnBnPushed(int id) override { Log(L"notify OnBnPushed %d", id); }
    void OnBnReleased(int id) override { Log(L"notify OnBnReleased %d", id); }
    void OnEnChanged(int id) override { Log(L"notify OnEnChanged %d", id); }
    void OnSbnThumbPosition(int id, int pos) override { Log(L"notify OnSbnThumbPosition %d %d", id, pos); }
    void OnSbnThumbTrack(int id, int pos) override { Log(L"notify OnSbnThumbTrack %d %d", id, pos); }
    void OnContextMenu(int id) override { Log(L"notify OnContextMenu %d", id); }
    void OnCbnSelEndOK(int id, int selection) override { Log(L"notify OnCbnSelEndOK %d %d", id, selection); }
    void OnCbnDropDown(int id) override {
        Log(L"notify OnCbnDropDown %d", id);
        CqSceneDialog::OnCbnDropDown(id);
    }
    void OnCbnCloseUp(int id) override {
        Log(L"notify OnCbnCloseUp %d", id);
        CqSceneDialog::OnCbnCloseUp(id);
    }
    void OnLbnSelChanged(int id, int selection) override {
        Log(L"notify OnLbnSelChanged %d %d", id, selection);
    }
    // Lists to fill when the dialog starts: {control ID, item count}.
    std::vector<std::pair<int, int>> fills;
    void OnControlNotificationEx(int id, DWORD code, LPARAM) override {
        Log(L"notify OnControlNotificationEx %d %u", id, code);
    }
    BOOL OnInitDialog() override {
        const BOOL result = CqSceneDialog::OnInitDialog();
        // The gallery shows every state: a checked box, radio two, a switch on, the slider and bar
        // half-way, a hint in the first field; the control with ID 20 opens a context menu.
        if (auto* box = dynamic_cast<CqButton*>(GetControl(31))) box->SetCheck(1, false);
        CheckRadioButton(40, 41, 41, false);
        if (auto* toggle = dynamic_cast<CqButton*>(GetControl(51))) toggle->SetCheck(1, false);
        if (auto* slider = dynamic_cast<CqSlider*>(GetControl(81))) slider->SetCurPos(50, false);
        if (auto* bar = dynamic_cast<CqProgress*>(GetControl(82))) bar->SetCurPos(70, false);
        if (CqControl* field = GetControl(70)) field->SetText(L"[Hint_Prefix]Name", false);
        if (CqControl* push = GetControl(20)) push->EnableContextMenu(true);
        for (auto [id, count] : fills) FillList(GetControl(id), count);
        Log(L"ready %ls", GetSceneName());
        return result;
    }
    LRESULT WndProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A rotation lays the same controls out by the other orientation's scene.
        if (message == WM_SETTINGCHANGE && wParam == 0x3002) {
            LoadScene(m_skin.c_str(), SceneFor(m_scene).c_str(), false, true);
            UpdateScene();
            Log(L"rotated %ls", GetSceneName());
        }
        return CqSceneDialog::WndProc(message, wParam, lParam);
    }

private:
    std::wstring m_skin, m_scene;
};
// The words of the command line; quotes keep blanks inside a word.
std::vector<std::wstring> Words(const wchar_t* line) {
    std::vector<std::wstring> words;
    std::wstring word;
    bool quoted = false, any = false;
    for (const wchar_t* p = line ? line : L""; *p; ++p) {
        if (*p == L'"') {
            quoted = !quoted;
            any = true;
        } else if (*p == L' ' && !quoted) {
            if (any) words.push_back(word);
            word.clear();
            any = false;
        } else {
            word += *p;
            any = true;
        }
    }
    if (any) words.push_back(word);
    return words;
}
}  // namespace

int main() {
    const std::vector<std::wstring> argv = Words(GetCommandLineW());
    HINSTANCE instance = GetModuleHandleW(nullptr);
    if (int code = 0; RunDialogVerb(instance, argv, &code)) return code;
    if (int code = 0; RunListVerb(instance, argv, &code)) return code;
    if (argv.size() < 3 || argv[0] != L"scene") {
        OutputDebugStringW(L"usage: qfwhost scene SKIN SCENE [MODE]");
        return 2;
    }
    HostDialog dialog(instance, argv[1], argv[2]);
    HostOptions options;
    if (!ParseHostOptions(argv, 3, &options)) return 2;
    if (options.mode >= 0) dialog.SetScreenMode(static_cast<EM_SCREENMODE>(options.mode));
    dialog.fills = options.fills;
    HWND parent = options.fullParent ? MakeParent(instance, true) : nullptr;
    if (options.autoTest) CqAutoTest::Instance()->Init(parent, nullptr);
    const INT_PTR result = dialog.DoModal(parent);
    if (options.autoTest) CqAutoTest::Instance()->UnInit();
    if (parent) DestroyWindow(parent);
    Log(L"result %d", static_cast<int>(result));
    return 0;
}
