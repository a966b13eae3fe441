// CqMessageBox: the framework's modal message box, and qorMessageBox / qorMessageBoxEx.
#include "qfwMessageBox.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>

#include "backdrop.h"
#include "picker_frame.h"
#include "message_map.h"
#include "qfwCaptions.h"
#include "qfwControls.h"
#include "trace.h"

namespace {
// Shows a modal message box from a skin scene and returns the button chosen. Construction stores
// texts, type and scene names in the CqMessageBoxData behind m_box, and DoModal leads to
// OnInitDialog, which picks the scene and screen mode, then sets the backdrop, texts, layout and
// button icons. WndProc sees each message before CqSceneDialog, turning left and right keys into
// up and down ones and holding back an early action key. OnBnClicked ends the dialog with the
// result. When the display turns, OnSettingChange loads the other scene and repeats the passes,
// text before layout, which measures it.
constexpr int kPanelId = 1000;
constexpr int kTitleId = 1001;
constexpr int kTextId = 1002;
// UpdateMsgBoxPosition moves the panel, ids 1001 to 1009 and buttons 1 to 9; a scene control with
// another id stays where the scene put it.
constexpr int kLastDecorationId = 1009;
constexpr int kLastButtonId = 9;
constexpr UINT kKeyGuardTimer = 1;
constexpr UINT kKeyGuardMs = 500;
constexpr UINT kActionKey = 0x86;
constexpr WPARAM kDisplayTurned = 0x3002;
// Neither 0 nor 4, so buttons 1 and 2 of such a box answer IDOK and IDCANCEL.
constexpr UINT kTypeFromEx = 6;

const qfw::MessageMapEntry<CqMessageBox> kMessageBoxMap[] = {
    {WM_SETTINGCHANGE, &CqMessageBox::OnSettingChange},
    {WM_ACTIVATE, &CqMessageBox::OnActivate},
};

// Copies at most capacity - 1 characters and always terminates.
template <size_t N>
void CopyCut(wchar_t (&to)[N], const wchar_t* from, size_t fromCapacity = N) {
    // With N at 256, a 300-character source keeps 255 characters and the terminator lands at index
    // 255.
    size_t n = 0;
    if (from)
        while (n < N - 1 && n < fromCapacity && from[n]) ++n;
    // wmemcpy needs a valid pointer even for a count of zero, hence the literal when the source is
    // null.
    std::wmemcpy(to, from ? from : L"", n);
    to[n] = 0;
}
}  // namespace

// State of one box, owned by CqMessageBox. The backdrop bitmap and both icon wrappers belong to it
// and go with it; those never created are still null, which delete ignores.
struct CqMessageBoxData {
    virtual ~CqMessageBoxData() {
        delete background;
        delete icon1;
        delete icon2;
    }
    UINT type = 0;
    bool fromEx = false;  // built by qorMessageBoxEx: the skin's texts stand
    wchar_t caption[256] = {};
    std::wstring text;
    bool hasParam = false;
    SHMBParam param{};
    wchar_t portraitScene[256] = {};
    wchar_t landscapeScene[256] = {};
    wchar_t skinFile[260] = L"qorMsgBox.xml";
    qfw::TurningBackdrop backdrop;
    CqBitmapGDI* background = nullptr;
    IqBitmap* icon1 = nullptr;
    IqBitmap* icon2 = nullptr;
    bool qvga = false;
    EM_SCREENMODE screenMode = SCREENMODE_CANCEL;
    bool keyReady = false;

    // The low four bits choose the button set and the rest is ignored: MB_YESNO | MB_ICONQUESTION
    // is 0x24, which gives 4.
    UINT Kind() const { return type & 0xF; }
    void SetScenes(const wchar_t* portrait, const wchar_t* landscape) {
        CopyCut(portraitScene, portrait);
        CopyCut(landscapeScene, landscape);
        // The count leaves room for the terminator: after the 8 characters of "MsgBox_P" up to 247
        // more may follow. A long name has its suffix cut rather than overrunning the array.
        if (qvga) {
            wcsncat(portraitScene, L"_QVGA", 255 - wcslen(portraitScene));
            wcsncat(landscapeScene, L"_QVGA", 255 - wcslen(landscapeScene));
        }
    }
};

namespace {
bool IsQvgaScreen() {
    return GetSystemMetrics(SM_CXSCREEN) == 240 || GetSystemMetrics(SM_CYSCREEN) == 240;
}
}  // namespace

CqMessageBox::CqMessageBox() : m_box(new CqMessageBoxData) {}

CqMessageBox::CqMessageBox(HINSTANCE module, HWND parent, const wchar_t* text, const wchar_t* caption,
                           UINT type, SHMBParam* param)
    : CqSceneDialog(module, parent), m_box(new CqMessageBoxData) {
    CqMessageBoxData& m = *m_box;
    m.type = type;
    CopyCut(m.caption, caption);
    m.text = text ? text : L"";
    if (param) {
        m.hasParam = true;
        // The structure is copied, but the bitmap handles in it are still the caller's, and a turn
        // of the display uses them again.
        m.param = *param;
        // Captions that fill their 16 characters get a terminator of their own.
        m.param.szButton1[15] = 0;
        m.param.szButton2[15] = 0;
    }
    SetSkinFilename(m.skinFile);
    m.qvga = IsQvgaScreen();
    if (m.Kind())
        m.SetScenes(L"MsgBox_P", L"MsgBox_L");
    else
        m.SetScenes(L"MsgBoxOK_P", L"MsgBoxOK_L");
}

CqMessageBox::CqMessageBox(HINSTANCE module, HWND parent, const wchar_t* skinFile,
                           const wchar_t* portraitScene, const wchar_t* landscapeScene)
    : CqSceneDialog(module, parent), m_box(new CqMessageBoxData) {
    CqMessageBoxData& m = *m_box;
    m.type = kTypeFromEx;
    m.fromEx = true;
    if (skinFile) CopyCut(m.skinFile, skinFile);
    SetSkinFilename(m.skinFile);
    m.qvga = IsQvgaScreen();
    m.SetScenes(L"MsgBox_P", L"MsgBox_L");
    // Set after SetScenes, so a name given by the caller replaces the default whole and gets no
    // "_QVGA" suffix; a null name keeps the default.
    if (portraitScene) CopyCut(m.portraitScene, portraitScene);
    if (landscapeScene) CopyCut(m.landscapeScene, landscapeScene);
}

CqMessageBox::~CqMessageBox() {
    // Detach the backdrop first, because deleting m_box deletes the bitmap it refers to.
    SetBGBitmap(nullptr);
    delete m_box;
}

BOOL CqMessageBox::OnInitDialog() {
    CqMessageBoxData& m = *m_box;
    SetSceneName(m.backdrop.startOrientation == -1 ? m.landscapeScene : m.portraitScene);
    EnableScrolling(false);
    SetMenuBarData(0, 1);
    HWND self = GetSafeHwnd();
    HWND parent = GetParent(self);
    m.screenMode = SCREENMODE_CANCEL;
    if (parent) {
        RECT r{};
        GetWindowRect(parent, &r);
        // A parent as large as the screen makes the box full screen as well. The mode is kept
        // because the backdrop and the centring both depend on it.
        if (r.right - r.left == GetSystemMetrics(SM_CXSCREEN) &&
            r.bottom - r.top == GetSystemMetrics(SM_CYSCREEN))
            m.screenMode = SCREENMODE_FULLNOBAR;
    }
    SetScreenMode(m.screenMode);
    CqSceneDialog::OnInitDialog();
    // The backdrop is updated before UseBackground asks it for its current picture.
    UpdateBKGMemDC();
    UseBackground();
    UpdateMsgBoxText();
    UpdateMsgBoxPosition();
    UpdateButtonIcon();
    // Posted rather than sent, so the set-up does not wait for the parent to handle it.
    if (parent) PostMessageW(parent, WM_MSGBOX_CREATED, 0, reinterpret_cast<LPARAM>(self));
    CqControl* first = GetControl(1);
    SetFocusCtrl(first);
    SetTimer(self, kKeyGuardTimer, kKeyGuardMs, nullptr);
    bool anyButton = false;
    for (int id = 1; id <= kLastButtonId && !anyButton; ++id) anyButton = GetControl(id) != nullptr;
    if (!anyButton) {
        // Without a button nothing could ever close the box.
        QFW_ERROR(L"CqMessageBox: scene %s of %s has no button", GetSceneName(), m.skinFile);
        EndDialog(IDCANCEL);
    }
    return TRUE;
}

void CqMessageBox::UseBackground() {
    qfw::SetSceneBackdrop(*this, m_box->backdrop.Current(), &m_box->background, false);
}

void CqMessageBox::UpdateBKGMemDC() {
    m_box->backdrop.Update(GetSafeHwnd(), m_box->screenMode == SCREENMODE_FULLNOBAR);
}

void CqMessageBox::UpdateMsgBoxText() {
    CqMessageBoxData& m = *m_box;
    SetWindowTextW(GetSafeHwnd(), m.fromEx ? L"" : m.caption);
    if (m.fromEx) return;
    if (CqControl* title = GetControl(kTitleId)) title->SetText(m.caption, false);
    if (CqControl* message = GetControl(kTextId)) message->SetText(m.text.c_str(), false);
    wchar_t first[kCaptionLength], second[kCaptionLength];
    // The one-button case loads no second caption, so the array starts as a valid empty string.
    second[0] = 0;
    switch (m.Kind()) {
        case 0:
            LoadCaption(CAPTION_OK, first);
            break;
        case 4:
            LoadCaption(CAPTION_YES, first);
            LoadCaption(CAPTION_NO, second);
            break;
        default:
            LoadCaption(CAPTION_OK, first);
            LoadCaption(CAPTION_CANCEL, second);
            break;
    }
    if (m.hasParam) {
        // Flags 0x1 and 0x4 replace the captions of buttons 1 and 2; 0x2 and 0x8, read in
        // UpdateButtonIcon, supply their bitmaps.
        if (m.param.dwFlags & 0x1) CopyCut(first, m.param.szButton1);
        if (m.param.dwFlags & 0x4) CopyCut(second, m.param.szButton2);
    }
    if (CqControl* button = GetControl(1)) button->SetText(first, false);
    if (CqControl* button = GetControl(2)) button->SetText(m.Kind() == 0 ? L"" : second, false);
}

// Centres the panel in the area and makes the message as tall as its text needs. Offsets are taken
// from the controls' present positions, and extra is the change in height that the panel and the
// message share.
void CqMessageBox::UpdateMsgBoxPosition() {
    CqMessageBoxData& m = *m_box;
    CqControl* panel = GetControl(kPanelId);
    if (!panel) return;
    HWND self = GetSafeHwnd();
    RECT area{};
    if (m.screenMode == SCREENMODE_FULLNOBAR)
        area = RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    else
        GetClientRect(self, &area);

    int extra = 0, split = 10000;
    CqControl* message = GetControl(L"Message");
    if (message) {
        const RECT rect = message->GetPos();
        const int height = rect.bottom - rect.top;
        int threeLines = 0;
        if (HDC dc = GetDC(self)) {
            HGDIOBJ previous = nullptr;
            if (HFONT font = message->GetFont()) previous = SelectObject(dc, font);
            RECT measured = rect;
            // DT_CALCRECT draws nothing and only sets the rectangle to the height of three lines
            // in the message's font.
            if (DrawTextW(dc, L" \n \n ", -1, &measured, DT_CALCRECT) > 0)
                threeLines = (measured.bottom - measured.top) - height;
            if (previous) SelectObject(dc, previous);
            ReleaseDC(self, dc);
        }
        int needed = 0;
        if (auto* label = dynamic_cast<CqStatic*>(message)) {
            RECT required{};
            label->GetTextRequiredRect(&required);
            needed = (required.bottom - required.top) - height;
        }
        // The message gets room for three lines or for its text, whichever is more. Extra can be
        // negative: a height of 100 with three lines at 60 and text at 40 gives max(-40, -60), so
        // the box shrinks by 40.
        extra = std::max(threeLines, needed);
        split = rect.bottom;
    }
    const RECT p = panel->GetPos();
    const int width = area.right - area.left, height = area.bottom - area.top;
    // In a 480 by 800 area, a 400 by 300 panel at 0,0 with extra 60 gets dx 40 and dy 220. Its
    // bottom edge becomes 300 + 220 + 60 = 580, leaving 220 above and below.
    const int dx = (width - (p.right - p.left)) / 2 - p.left;
    const int dy = (height - (p.bottom - p.top) - extra) / 2 - p.top;
    if (dx == 0 && dy == 0 && extra == 0) return;
    panel->SetPos(RECT{p.left + dx, p.top + dy, p.right + dx, p.bottom + dy + extra}, false, true);
    for (int id = kTitleId; id <= kLastDecorationId; ++id) {
        CqControl* control = GetControl(id);
        if (!control) continue;
        const RECT r = control->GetPos();
        // The message stretches, controls from its old bottom edge down shift by extra too, and
        // those above it only follow the panel.
        if (control == message)
            control->SetPos(RECT{r.left + dx, r.top + dy, r.right + dx, r.bottom + dy + extra}, false, true);
        else
            control->MoveOffset(dx, dy + (r.top >= split ? extra : 0), false);
    }
    for (int id = 1; id <= kLastButtonId; ++id)
        if (CqControl* button = GetControl(id)) button->MoveOffset(dx, dy + extra, false);
}

void CqMessageBox::UpdateButtonIcon() {
    CqMessageBoxData& m = *m_box;
    if (!m.hasParam || m.fromEx) return;
    // Wraps a bitmap as the icon of one button and moves the text to its right. A missing button,
    // a null handle or one GetObjectW rejects leaves the button as it was.
    auto place = [&](int id, HBITMAP bitmap, IqBitmap*& kept) {
        auto* button = dynamic_cast<CqButton*>(GetControl(id));
        BITMAP info{};
        if (!button || !bitmap || !GetObjectW(bitmap, sizeof info, &info)) return;
        auto* wrapper = new CqBitmapGDI;
        wrapper->SetBitmap(bitmap, 1, nullptr);
        wrapper->SetBltMode(BLT_NINEGRID, nullptr);
        int iconWidth = info.bmWidth, iconHeight = info.bmHeight;
        if (m.qvga) {
            iconWidth = iconWidth * 240 / 480;
            iconHeight = iconHeight * 240 / 480;
        }
        const RECT b = button->GetPos();
        const int bw = b.right - b.left, bh = b.bottom - b.top;
        // The vertical margin also serves as the left one: a button 60 high with a 48 by 48 icon
        // gives margin 6, an icon from 6 to 54 and text starting at 54.
        const int margin = (bh - iconHeight) / 2;
        const RECT icon{margin, margin, margin + iconWidth, margin + iconHeight};
        button->SetIcon(icon, wrapper, false);
        button->SetTextPos(RECT{icon.right, margin, bw - margin, bh - margin}, false);
        // The old wrapper is deleted only after the button has been given the new one.
        delete kept;
        kept = wrapper;
    };
    if (m.param.dwFlags & 0x2) place(1, m.param.hbmButton1, m.icon1);
    if (m.param.dwFlags & 0x8) place(2, m.param.hbmButton2, m.icon2);
}

// Translates the control id by the button set: 1 and 2 become IDYES and IDNO for kind 4, otherwise
// IDOK and IDCANCEL. Ids 3 to 9 are returned as they are, and others leave the box open.
void CqMessageBox::OnBnClicked(int id) {
    const bool yesNo = m_box->Kind() == 4;
    int result;
    if (id == 1)
        result = yesNo ? IDYES : IDOK;
    else if (id == 2)
        result = yesNo ? IDNO : IDCANCEL;
    else if (id >= 3 && id <= kLastButtonId)
        result = id;
    else
        return;
    EndDialog(result);
}

LRESULT CqMessageBox::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT handled = 0;
    // The map's outcome is not used, so messages it handles still go on to CqSceneDialog::WndProc
    // below.
    qfw::RunMessageMap(kMessageBoxMap, this, message, wParam, lParam, &handled);
    if (message == WM_KEYDOWN) {
        // Left and right move between the buttons as up and down do.
        if (wParam == VK_RIGHT) return CqScene::OnKeyDown(VK_DOWN, lParam), 1;
        if (wParam == VK_LEFT) return CqScene::OnKeyDown(VK_UP, lParam), 1;
        // A press already under way when the box came up chooses nothing.
        if (wParam == kActionKey && lParam == 1 && !m_box->keyReady) return 1;
    } else if (message == WM_TIMER && wParam == kKeyGuardTimer) {
        // SetTimer repeats until killed, and one tick is enough to let the action key through.
        KillTimer(GetSafeHwnd(), kKeyGuardTimer);
        m_box->keyReady = true;
        QFW_REGRESSION(L"CqMessageBox: keys ready");
    }
    return CqSceneDialog::WndProc(message, wParam, lParam);
}

LRESULT CqMessageBox::OnActivate(WPARAM wParam, LPARAM lParam) {
    HWND parent = GetParent(GetSafeHwnd());
    // Here lParam is the other window in the switch. Changes between the box and its parent are
    // not reported, only those involving another window.
    if (parent && reinterpret_cast<HWND>(lParam) != parent)
        PostMessageW(parent, WM_MSGBOX_ACTIVATE, wParam, lParam);
    return 0;
}

LRESULT CqMessageBox::OnSettingChange(WPARAM wParam, LPARAM) {
    if (wParam != kDisplayTurned) return 0;
    CqMessageBoxData& m = *m_box;
    const int orientation = qfw::ScreenOrientation();
    if (orientation == m.backdrop.currentOrientation) return 0;
    // 1 means portrait and -1 landscape. Any other value keeps the loaded scene, while the passes
    // below still run.
    if (orientation == 1)
        LoadScene(m.skinFile, m.portraitScene, false, false);
    else if (orientation == -1)
        LoadScene(m.skinFile, m.landscapeScene, false, false);
    // The loaded scene starts with the skin's own texts and layout, so the box's changes are
    // applied again.
    UpdateMsgBoxText();
    UpdateMsgBoxPosition();
    UpdateButtonIcon();
    UpdateBKGMemDC();
    UseBackground();
    UpdateScene();
    return 0;
}

// The box lives on the stack for the whole modal loop; the value returned is the one given to
// EndDialog.
int qorMessageBox(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type, SHMBParam* param) {
    CqMessageBox box(nullptr, parent, text, caption, type, param);
    return static_cast<int>(box.DoModal(nullptr));
}

int qorMessageBoxEx(HWND parent, HINSTANCE module, const wchar_t* skinFile, const wchar_t* portraitScene,
                    const wchar_t* landscapeScene) {
    CqMessageBox box(module, parent, skinFile, portraitScene, landscapeScene);
    return static_cast<int>(box.DoModal(nullptr));
}
