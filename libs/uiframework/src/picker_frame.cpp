// The pickers' shared frame.
#include "picker_frame.h"

#include <string>

#include "qfwCaptions.h"
#include "qfwDraw.h"
#include "qfwImageManager.h"
#include "qfwPickerWheel.h"
#include "trace.h"

namespace qfw {

namespace {
// Sets up what the picker dialogs have in common: skin and scene by orientation, screen mode,
// background bitmap, wheels and caption texts. BeginPicker stores the orientation, and
// ReloadOnTurn later compares against that stored value before it loads another scene.
// ClassicBackdrop::Build makes a background bitmap, which SetSceneBackdrop can wrap for a scene.
// Wheels come from MakeWheel, belong to the scene once added, and leave through DropWheels.
constexpr WPARAM kDisplayTurned = 0x3002;
constexpr COLORREF kLaterBackdrop = 0x525552;
}  // namespace

EM_SCREENMODE ModeOverParent(HWND dialog) {
    HWND parent = GetParent(dialog);
    if (!parent) return SCREENMODE_CANCEL;
    RECT r{};
    GetWindowRect(parent, &r);
    // Sizes alone are compared, not positions: on a 480 by 800 screen, a parent of 480 by 752
    // gives SCREENMODE_CANCEL.
    const bool whole = r.right - r.left == GetSystemMetrics(SM_CXSCREEN) &&
                       r.bottom - r.top == GetSystemMetrics(SM_CYSCREEN);
    return whole ? SCREENMODE_FULLNOBAR : SCREENMODE_CANCEL;
}

void BeginPicker(CqSceneDialog& dialog, const PickerSkin& skin, int* orientation, bool wheel) {
    dialog.SetSkinFilename(skin.file);
    *orientation = ScreenOrientation();
    dialog.SetSceneName(SceneOf(skin, *orientation));
    dialog.EnableScrolling(false);
    dialog.SetMenuBarData(0, 1);
    dialog.SetScreenMode(wheel ? ModeOverParent(dialog.GetSafeHwnd()) : SCREENMODE_CANCEL);
    // The qualified call runs the base class's version, so a picker's own OnInitDialog can call
    // this function without recursing.
    dialog.CqSceneDialog::OnInitDialog();
}

bool ReloadOnTurn(CqScene& scene, const PickerSkin& skin, WPARAM wParam, int* orientation) {
    if (wParam != kDisplayTurned) return false;
    const int now = ScreenOrientation();
    if (now == *orientation) return false;
    // An orientation other than 1 or -1 loads no scene, yet it is stored and answered with true.
    if (now == 1)
        scene.LoadScene(skin.file, skin.portrait, false, false);
    else if (now == -1)
        scene.LoadScene(skin.file, skin.landscape, false, false);
    *orientation = now;
    return true;
}

void SetSceneBackdrop(CqScene& scene, HBITMAP bitmap, CqBitmapGDI** wrapper, bool opaque) {
    auto* made = new CqBitmapGDI;
    made->SetBitmap(bitmap, 1, nullptr);
    // The scene gets the new wrapper before the old one is deleted, so it is not left pointing at
    // a freed object in between.
    scene.SetBGBitmap(made);
    if (opaque) made->SetBltMode(BLT_NORMAL, nullptr);
    delete *wrapper;
    *wrapper = made;
}

ClassicBackdrop::~ClassicBackdrop() {
    delete wrapper;
    if (bitmap) DeleteObject(bitmap);
}

void ClassicBackdrop::Build(CqSceneDialog& dialog, int orientation, const wchar_t* portraitFrame,
                            const wchar_t* landscapeFrame, const wchar_t* pickerName) {
    // Read before the old bitmap is deleted: a null bitmap means that no earlier build left one,
    // and that picks the snapshot over the flat grey.
    const bool first = bitmap == nullptr;
    if (bitmap) DeleteObject(bitmap);
    bitmap = nullptr;
    HDC screen = GetWindowDC(nullptr);
    if (!screen) return;
    const BackdropArea area = BackdropAreaOf(dialog.GetSafeHwnd(), false);
    bitmap = MakeBackdrop(screen, area, first, kLaterBackdrop, first);
    const wchar_t* name = orientation == 1 ? portraitFrame : orientation == -1 ? landscapeFrame : nullptr;
    long loaded = 0;
    bool drawn = false;
    if (name && bitmap) {
        wchar_t module[260] = {};
        GetModuleFileNameW(nullptr, module, 260);
        std::wstring folder = module;
        // Keeps the path up to and with its last backslash: \Apps\demo.exe becomes \Apps\. Without
        // a backslash the folder is empty and the bare name is tried.
        folder.resize(folder.rfind(L'\\') == std::wstring::npos ? 0 : folder.rfind(L'\\') + 1);
        ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
        IqBitmap* picture = nullptr;
        loaded = CqImageManager::GetInstance()->LoadImageW((folder + name).c_str(), DISPLAY_TYPE_IMAGE, info,
                                                           &picture);
        // A zero result with a null picture counts as a failure too and leads to the second
        // folder.
        if (loaded != 0 || !picture)
            loaded = CqImageManager::GetInstance()->LoadImageW((std::wstring(L"\\Windows\\") + name).c_str(),
                                                               DISPLAY_TYPE_IMAGE, info, &picture);
        if (loaded == 0 && picture) {
            picture->SetTrasparentMode(TRANS_ALPHA, 0);
            CqControl* frame = dialog.GetControl(1000);
            const RECT where = frame ? frame->GetPos() : RECT{};
            HDC memory = CreateCompatibleDC(screen);
            HGDIOBJ previous = SelectObject(memory, bitmap);
            picture->Draw(memory, where, 0, nullptr);
            // A bitmap can be selected into one DC at a time, so it is taken out here before
            // others use it.
            SelectObject(memory, previous);
            DeleteDC(memory);
            CqImageManager::GetInstance()->ReleaseImage(picture);
            drawn = true;
        }
    }
    if (!drawn)
        QFW_ERROR(L"LoadImage %s frame %s fail, hr = %d. ", pickerName, portraitFrame,
                  static_cast<int>(loaded));
    ReleaseDC(nullptr, screen);
}

// Makes a wheel in a column of the scene; null (and traced) when it cannot be created.
CqPickerWheel* MakeWheel(CqSceneDialog& dialog, int (*changed)(CqScene*), const RECT& column,
                         const UINT (&expand)[4], int id, HFONT font) {
    auto* wheel = new CqPickerWheel(&dialog, &dialog, changed);
    // Margins are set before Create, which reads them to size the row cache.
    wheel->SetMargin(6, 6, 6, 6, false);
    if (!wheel->Create(QFW_STYLE_VISIBLE, column, dialog.GetSafeHwnd(), id)) {
        QFW_ERROR(L"picker wheel %d could not be created", id);
        // Until AddControl the wheel belongs to this function, which must delete it on failure.
        delete wheel;
        return nullptr;
    }
    dialog.AddControl(wheel);
    if (font) wheel->SetFont(font, false);
    wheel->SetHitExp(expand[0], expand[1], expand[2], expand[3]);
    return wheel;
}

void DropWheels(CqSceneDialog& dialog, CqPickerWheel** wheels, int count) {
    for (int i = 0; i < count; ++i) {
        // The scene owns what it holds and deletes it on removal.
        if (wheels[i] && !dialog.RemoveControl(wheels[i], false)) delete wheels[i];
        // With the slots null, a second call skips them.
        wheels[i] = nullptr;
    }
}

void SetControlText(CqScene& scene, int id, const wchar_t* text, int whiteState) {
    CqControl* control = scene.GetControl(id);
    if (!control) return;
    control->SetText(text, false);
    if (whiteState >= 0) control->SetTextColor(0xFFFFFF, whiteState, false);
}

Caption::Caption(int offset) {
    LoadCaption(offset, text);
}

}  // namespace qfw
