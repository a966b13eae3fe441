// CqSceneDialog: a scene in a modal dialog.
#include "library.h"
#include "message_map.h"
#include "qfwAutoTest.h"
#include "qfwHosts.h"

namespace {
const qfw::MessageMapEntry<CqSceneDialog> kSceneDialogMap[] = {
    {WM_DESTROY, &CqSceneDialog::OnDestroy},
};
}  // namespace

CqSceneDialog::CqSceneDialog() = default;
CqSceneDialog::CqSceneDialog(HINSTANCE module, HWND parent) : CqDialog(module, L"", parent) {}
CqSceneDialog::~CqSceneDialog() = default;

// Runs the message map first, then the base dialog unless one of the exceptions applies, and
// SceneProc in every case. The caller gets SceneProc's result; the one from CqDialog::WndProc is
// dropped.
LRESULT CqSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT handled = 0;
    qfw::RunMessageMap(kSceneDialogMap, this, message, wParam, lParam, &handled);
    // With navigation keys, the action key's IDOK belongs to the focused control, never the dialog.
    const bool actionKey =
        message == WM_COMMAND && wParam == IDOK && lParam == 0 && qfw::Library().dpadSupport;
    if (!handled && message != WM_ERASEBKGND && !actionKey) CqDialog::WndProc(message, wParam, lParam);
    return SceneProc(message, wParam, lParam);
}

BOOL CqSceneDialog::OnInitDialog() {
    CqAutoTest* automation = CqAutoTest::Instance();
    // Pushed before the scene is set up, and popped again in OnDestroy.
    automation->PushDialog(this);
    if (automation->LaunchedByClick())
        automation->Record(L"qfwLaunchDialog", L"{%s} {%s}", GetSceneName(), L"ByClickButton");
    else
        automation->Record(L"qfwLaunchDialog", L"{%s}", GetSceneName());
    CqDialog::OnInitDialog();
    // The base initialisation comes first. A zero from InitScene counts as success and makes this
    // method return TRUE.
    const long result = InitScene();
    SetPropW(GetSafeHwnd(), L"DisableMagnifier", reinterpret_cast<HANDLE>(1));
    automation->SetDone();
    return result == 0;
}

// Records the result before the base class closes the dialog: OK and Cancel by name, other codes
// as a number.
void CqSceneDialog::EndDialog(int code) {
    if (code == IDOK || code == IDCANCEL)
        CqAutoTest::Instance()->Record(L"qfwEndDialog", L"{%s}", code == IDOK ? L"OK" : L"Cancel");
    else
        CqAutoTest::Instance()->Record(L"qfwEndDialog", L"{%d}", code);
    CqDialog::EndDialog(code);
}

LRESULT CqSceneDialog::OnDestroy(WPARAM, LPARAM) {
    CqAutoTest* automation = CqAutoTest::Instance();
    // The count is checked so that a destroy with no dialog pushed doesn't pop an empty list.
    if (automation->DialogCount()) {
        automation->PopDialog();
        automation->SetDone();
    }
    // Windows expects a window's properties to be removed before the window is gone, so this
    // undoes the SetPropW of OnInitDialog.
    RemovePropW(GetSafeHwnd(), L"DisableMagnifier");
    return 0;
}
