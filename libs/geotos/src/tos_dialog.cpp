/*
 * Shows the terms of service, stores the user's answer and opens the links in the text.
 * OnInitDialog stores the screen size, loads the skin and builds the terms view: a scrolling child
 * scene where the area table has a place for one, otherwise a label in the dialog itself. A tapped
 * link goes from the label to the dialog, through the scene if there is one, and swaps the terms
 * for the HTML view. Accept and Decline write the flags before the dialog closes. A rotation
 * reloads the skin and rebuilds the view.
 */
#include "tos_dialog.h"

#include <cwchar>

#include "handset/devices.h"
#include "handset/locale.h"
#include "screen.h"
#include "tos_flags.h"
#include "trace.h"

namespace geotos {

namespace {

constexpr UINT kTermsString = 106;
constexpr int kTermsLabelId = 104;
constexpr DWORD kLabelStyle = 0x10004000;
constexpr WPARAM kRotation = 0x3002;  // SETTINGCHANGE_RESET
constexpr size_t kUrlCapacity = 260;

const wchar_t kSkin[] = L"QorGeoTOS.xml";

// String 106 of the module, whole.
std::wstring TermsText(HINSTANCE module) {
    // With a buffer size of 0, LoadStringW hands back a pointer to the resource itself. That text
    // need not end in a zero, so the returned length sets its end.
    const wchar_t* text = nullptr;
    const int length = LoadStringW(module, kTermsString, reinterpret_cast<LPWSTR>(&text), 0);
    return length > 0 && text != nullptr ? std::wstring(text, size_t(length)) : std::wstring();
}

// The terms label of a scene host; none when it cannot be created.
RichTextStatic* MakeLabel(CqScene* scene, ILinkListener* links, HINSTANCE module, HWND parent, bool haveRect,
                          const RECT& rect, COLORREF colour, COLORREF linkColour, HFONT font) {
    auto* label = new RichTextStatic(scene, scene, links);
    const std::wstring text = TermsText(module);
    if (!label->Create(text.c_str(), kLabelStyle, haveRect ? rect : RECT{}, parent, kTermsLabelId)) {
        delete label;
        return nullptr;
    }
    label->SetTextColor(colour, 0, false);
    label->layout().linkColour = linkColour;
    if (font != nullptr) label->SetFont(font, false);
    scene->AddControl(label);
    return label;
}

HFONT SceneFont(CqScene* scene, int id) {
    HFONT font = nullptr;
    // Callers get null when the scene has no such font, and leave the control's own font in place.
    return scene->GetFont(id, &font) ? font : nullptr;
}

COLORREF SceneColour(CqScene* scene, int id) {
    COLORREF colour = 0;
    // A colour the scene does not define becomes 0, which is black.
    return scene->GetColor(id, &colour) ? colour : 0;
}

// Accept and Decline call this after storing their flags, so the service is told to refresh only
// once the new answer is in place. Without a service handle nothing is done.
void RefreshLocationKit() {
    HANDLE kit = GetServiceHandle(const_cast<LPWSTR>(L"CLL0:"), nullptr, nullptr);
    if (kit == INVALID_HANDLE_VALUE) return;
    ServiceIoControl(kit, IOCTL_SERVICE_REFRESH, nullptr, 0, nullptr, 0, nullptr, nullptr);
    CloseHandle(kit);
}

bool RealLandscape() {
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
}

}  // namespace

// Builds the language tag for a link, such as "en_US", or an empty string when mlang or its
// function cannot be loaded.
std::wstring LinkLanguageTag() {
    wchar_t platform[50] = {};
    SystemParametersInfoW(SPI_GETPLATFORMTYPE, sizeof platform, platform, 0);
    // A "SmartPhone" platform goes by the language of its user interface, the others by the user's
    // locale.
    const LCID language =
        std::wcscmp(platform, L"SmartPhone") == 0 ? GetUserDefaultUILanguage() : GetUserDefaultLCID();
    // Portuguese of Portugal is answered directly, without asking mlang.
    if (language == 0x0816) return L"pt_PT";
    // Room for five characters and the closing zero, as in "en-us".
    wchar_t name[6] = {};
    HMODULE mlang = LoadLibraryW(L"mlang");
    if (mlang == nullptr) return L"";
    auto convert = reinterpret_cast<HRESULT (*)(LCID, LPWSTR, int)>(GetProcAddress(mlang, L"LcidToRfc1766W"));
    if (convert != nullptr) convert(language, name, 6);
    FreeLibrary(mlang);
    // The pointer is only compared with null here; its library has already been freed, so it must
    // not be called any more.
    if (convert == nullptr) return L"";
    std::wstring tag;
    for (int i = 0; i < 2 && name[i] != 0; ++i) tag += name[i];
    // The separator at index 2 is replaced by an underscore and the region is put in capitals:
    // "en-us" becomes "en_US", while a bare "fr" stays "fr".
    if (tag.size() == 2 && name[2] != 0) {
        tag += L'_';
        for (int i = 3; i < 5 && name[i] != 0; ++i) tag += wchar_t(towupper(name[i]));
    }
    return tag.size() >= 20 ? L"" : tag;
}

// Appends the language to the link's address: "terms" with the tag "en_US" gives "terms?hl=en_US".
// With no tag the address stays as it is.
std::wstring LinkUrl(const wchar_t* href) {
    std::wstring url = href != nullptr ? href : L"";
    const std::wstring tag = LinkLanguageTag();
    if (!tag.empty()) url += L"?hl=" + tag;
    // The limit leaves room for a closing zero, so 259 characters still pass. The empty result
    // makes OnLinkClicked open nothing.
    if (url.size() >= kUrlCapacity) {
        TOS_ERROR(L"The link's address is too long (%d)", int(url.size()));
        return L"";
    }
    return url;
}

// ---------------------------------------------------------------------------------------------
// The terms scene

LRESULT CllTosScene::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
        case WM_CREATE:
            result = OnCreateScene();
            break;
        case WM_DESTROY:
            result = 0;
            break;
        case WM_SETTINGCHANGE:
            result = SettingChange(wParam, lParam);
            break;
        default:
            break;
    }
    // OnCreateScene answers 1 because it has already run the base class's OnCreate; passing
    // WM_CREATE on would run the base's handling as well. A result of 0 lets the base class see
    // the message.
    if (result != 0) return result;
    return CqSceneWnd::WndProc(message, wParam, lParam);
}

void CllTosScene::LeadIn() {
    CqSceneWnd::LeadIn();
    if (CqControl* focus = GetFocusCtrl()) focus->OnSetFocus();
}

// Has to run after each load of the scene and before the label or Layout uses the fonts and
// colours.
void CllTosScene::TakeResources() {
    font2_ = SceneFont(this, 2);
    font4_ = SceneFont(this, 4);
    font5_ = SceneFont(this, 5);
    colour1_ = SceneColour(this, 1);
    colour3_ = SceneColour(this, 3);
}

LRESULT CllTosScene::OnCreateScene() {
    // The skin and scene name are set before OnCreate, and the resources and controls are fetched
    // after it.
    SetSkinFilename(kSkin);
    SetSceneName(RealLandscape() ? L"Scene_L" : L"Scene_P");
    CqSceneWnd::OnCreate(0, 0);
    TakeResources();
    RECT rect{};
    const bool haveRect = GetAreaRect(kTermsLabel, &rect);
    label_ = MakeLabel(this, this, GetInstance(), GetSafeHwnd(), haveRect, rect, colour1_, colour3_, font4_);
    text102_ = GetControl(102);
    text103_ = GetControl(103);
    checkBox_ = dynamic_cast<CqButton*>(GetControl(107));
    text105_ = GetControl(105);
    text106_ = GetControl(106);
    // The box starts ticked; Accept stores its state as kIdleCollection.
    if (checkBox_ != nullptr) checkBox_->SetCheck(1, false);
    Layout();
    EnableScrolling(true);
    return 1;
}

LRESULT CllTosScene::SettingChange(WPARAM wParam, LPARAM lParam) {
    TOS_INFO(L"CllTosScene::SettingChange:(%x, %x)", unsigned(wParam), unsigned(lParam));
    if (wParam != kRotation || !OrientationChanged()) return 0;
    // Storing the size first makes StoredLandscape below choose the new scene, and a repeated
    // message then finds no change, unless the screen is square.
    SetScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    LoadScene(kSkin, StoredLandscape() ? L"Scene_L" : L"Scene_P", false, false);
    TakeResources();
    // The label holds its own colours and font, so the newly fetched ones have to be handed to it.
    if (label_ != nullptr) {
        label_->SetTextColor(colour1_, 0, false);
        label_->layout().linkColour = colour3_;
        if (font4_ != nullptr) label_->SetFont(font4_, false);
    }
    Layout();
    return 0;
}

void CllTosScene::OnLinkClicked(const wchar_t* href) {
    // BuildTermsView sets dialogLinks only after the scene's window has been created; until then
    // taps are dropped.
    if (dialogLinks != nullptr) dialogLinks->OnLinkClicked(href);
}

namespace {

// The control's height for its text in this font, word-wrapped to its width; false without a text.
bool MeasureText(CqControl* control, HFONT font, COLORREF colour, RECT* rect) {
    const wchar_t* text = control->GetText();
    if (text == nullptr) return false;
    HWND parent = control->GetParentWnd();
    HDC dc = GetDC(parent);
    if (dc == nullptr) return false;
    HGDIOBJ oldFont = font != nullptr ? SelectObject(dc, font) : nullptr;
    const COLORREF oldColour = SetTextColor(dc, colour);
    // DT_CALCRECT changes the rectangle it is given, so a copy takes that and the control keeps
    // its left and right edges.
    RECT measured = *rect;
    const int height = DrawTextW(dc, text, -1, &measured, DT_CALCRECT | DT_WORDBREAK);
    rect->bottom = rect->top + height;
    SetTextColor(dc, oldColour);
    if (oldFont != nullptr) SelectObject(dc, oldFont);
    ReleaseDC(parent, dc);
    return true;
}

// Moves the control to `top`, its height measured when it has a text; answers its bottom.
int Stack(CqControl* control, int top, HFONT font, COLORREF colour) {
    RECT rect = control->GetPos();
    const int height = rect.bottom - rect.top;
    rect.top = top;
    rect.bottom = top + height;
    // Without a text the rectangle stays as it is and the old height counts: a control at 40 to 60
    // moved to 100 ends at 120. With a text 48 high it ends at 148.
    MeasureText(control, font, colour, &rect);
    control->SetPos(rect, false, true);
    return rect.bottom;
}

}  // namespace

// Stacks the controls from top to bottom, each starting one gap below the one before, and skips
// those the scene lacks. The top margin of control 102 serves as the gap: at top 12 with a height
// of 30, the next control starts at 12 + 30 + 12 = 54. It has to run again whenever fonts or
// widths change.
void CllTosScene::Layout() {
    const int gap = text102_ != nullptr ? int(text102_->GetPos().top) : 10;
    int y = 0;
    if (text102_ != nullptr) y = Stack(text102_, text102_->GetPos().top, font2_, colour1_) + gap;
    if (text103_ != nullptr) y = Stack(text103_, y, font4_, colour1_) + gap;
    if (label_ != nullptr) {
        RECT rect = label_->GetPos();
        const int height = rect.bottom - rect.top;
        rect.top = y;
        rect.bottom = y + height;
        // GetRequiredRect starts from the label's stored position, so the new top has to be set
        // before measuring; the second SetPos then stores the measured height.
        label_->SetPos(rect, false, true);
        label_->GetRequiredRect(&rect);
        label_->SetPos(rect, false, true);
        y = rect.bottom + gap;
    }
    if (text105_ != nullptr) {
        const int bottom = Stack(text105_, y, font4_, colour1_);
        if (checkBox_ != nullptr) {
            RECT box = checkBox_->GetPos();
            const int height = box.bottom - box.top;
            // The box lines up with the top of its text and keeps its own height; the next control
            // follows the bottom of the text, not of the box.
            box.top = text105_->GetPos().top;
            box.bottom = box.top + height;
            checkBox_->SetPos(box, false, true);
        }
        y = bottom + gap;
    }
    if (text106_ != nullptr) y = Stack(text106_, y, font5_, colour1_) + gap;
    // y already includes the gap after the last control, so the scrolled page ends with the same
    // margin.
    SetSceneSize(GetSystemMetrics(SM_CXSCREEN), y);
    UpdateScene();
}

// ---------------------------------------------------------------------------------------------
// The dialog

CllTosDlg::CllTosDlg(HINSTANCE module, HWND parent) : CqSceneDialog(module, parent), parent_(parent) {}

CllTosDlg::~CllTosDlg() {
    DestroyTermsScene();
}

void CllTosDlg::DestroyTermsScene() {
    if (termsScene_ == nullptr) return;
    // The window goes before the object, which still has to handle its WM_DESTROY. Clearing the
    // pointer afterwards makes a second call harmless.
    if (termsScene_->GetSafeHwnd() != nullptr) DestroyWindow(termsScene_->GetSafeHwnd());
    delete termsScene_;
    termsScene_ = nullptr;
}

LRESULT CllTosDlg::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    switch (message) {
        case WM_DESTROY:
            htmlView_.Destroy();
            // A child of a window being destroyed gets its own WM_DESTROY after this one: the
            // scene object must still be there to clear itself, so it goes with the dialog object.
            if (termsScene_ != nullptr && termsScene_->GetSafeHwnd() != nullptr)
                DestroyWindow(termsScene_->GetSafeHwnd());
            result = CqDialog::OnDestroy(wParam, lParam);
            break;
        case WM_ACTIVATE:
            // A dialog without a parent takes the loss of activation as a refusal and closes.
            // answered_ guards an answer already given: closing after Accept can deactivate the
            // window too, and Decline would then overwrite the stored consent.
            if (LOWORD(wParam) == WA_INACTIVE && !answered_ && parent_ == nullptr) {
                Decline();
                OnOK();
            }
            result = CqDialog::OnActivate(wParam, lParam);
            break;
        case WM_SETTINGCHANGE:
            result = SettingChange(wParam, lParam);
            break;
        case WM_COMMAND:
            result = CqDialog::OnCommand(wParam, lParam);
            break;
        default:
            break;
    }
    // A handler's nonzero result ends the message here; with 0 the base class handles it as well.
    if (result != 0) return result;
    return CqSceneDialog::WndProc(message, wParam, lParam);
}

// Runs at the start and after each rotation. It overwrites termsScene_, so an old scene has to be
// destroyed before the call.
void CllTosDlg::BuildTermsView() {
    // Index i holds the scene's entry i + 1, so fonts_[3] is font 4 and colours_[2] is colour 3,
    // the ids the child scene uses for its own label.
    for (int i = 0; i < 4; ++i) fonts_[i] = SceneFont(this, i + 1);
    for (int i = 0; i < 3; ++i) colours_[i] = SceneColour(this, i + 1);
    RECT area{};
    if (GetAreaRect(kTermsScene, &area)) {
        termsScene_ = new CllTosScene;
        if (termsScene_->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, area, this, -1, GetInstance()))
            termsScene_->dialogLinks = this;
        textLabel_ = nullptr;
    } else {
        RECT rect{};
        const bool haveRect = GetAreaRect(kTermsLabel, &rect);
        textLabel_ = MakeLabel(this, this, GetInstance(), GetSafeHwnd(), haveRect, rect, colours_[0],
                               colours_[2], fonts_[3]);
    }
    checkBox_ = dynamic_cast<CqButton*>(GetControl(107));
    if (checkBox_ != nullptr) checkBox_->SetCheck(1, false);
    backButton_ = GetControl(110);
    // Back stays hidden until a link is open.
    if (backButton_ != nullptr) backButton_->Show(false, false);
    acceptButton_ = GetControl(108);
    declineButton_ = GetControl(109);
    EnableScrolling(false);
}

BOOL CllTosDlg::OnInitDialog() {
    // The size has to be stored before anything else, since both the scene name and the area
    // lookup depend on the orientation it gives.
    SetScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SetScreenMode(SCREENMODE_FULLNOBAR);
    SetSkinFilename(kSkin);
    SetSceneName(StoredLandscape() ? L"QorGeoTOS_L" : L"QorGeoTOS_P");
    CqSceneDialog::OnInitDialog();
    BuildTermsView();
    return TRUE;
}

LRESULT CllTosDlg::SettingChange(WPARAM wParam, LPARAM lParam) {
    TOS_INFO(L"CllTosDlg::SettingChange:(%x, %x)", unsigned(wParam), unsigned(lParam));
    // Other setting changes, and rotation messages that leave the orientation as stored, change
    // nothing.
    if (wParam != kRotation || !OrientationChanged()) return 0;
    SetScreenSize(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    DestroyTermsScene();
    LoadScene(kSkin, StoredLandscape() ? L"QorGeoTOS_L" : L"QorGeoTOS_P", true, false);
    BuildTermsView();
    // An open link does not survive the rotation: its window goes, and the buttons return to the
    // terms view's state.
    htmlView_.Destroy();
    if (backButton_ != nullptr) backButton_->Show(false, false);
    if (acceptButton_ != nullptr) acceptButton_->Show(true, false);
    if (declineButton_ != nullptr) declineButton_->Show(true, true);
    UpdateScene();
    return 0;
}

// Both answers are stored before OnOK closes the dialog, so that a deactivation on the way out
// finds answered_ set.
void CllTosDlg::OnBnClicked(int id) {
    switch (id) {
        case 108:
            Accept();
            OnOK();
            break;
        case 109:
            Decline();
            OnOK();
            break;
        case 110:
            HideLinkView();
            break;
        default:
            break;
    }
}

// Stores consent in both flags that qorInvokeCllTOS needs to answer without a dialog next time,
// along with the state of the check box.
void CllTosDlg::Accept() {
    CllTosFlags& flags = CllTosFlags::Instance();
    flags.Set(kTosAccepted, 1, true);
    // The child scene has its own check box, which takes precedence over the dialog's; with
    // neither present, 0 is stored.
    CqButton* box = termsScene_ != nullptr ? termsScene_->checkBox() : checkBox_;
    flags.Set(kIdleCollection, box != nullptr && box->GetCheck() ? 1 : 0, true);
    flags.Set(kServicesPermission, 1, true);
    accepted_ = true;
    answered_ = true;
    RefreshLocationKit();
}

// Writes zeros over any earlier consent. The don't-ask flag is left alone, so unless that is set,
// the next qorInvokeCllTOS opens the dialog again.
void CllTosDlg::Decline() {
    CllTosFlags& flags = CllTosFlags::Instance();
    flags.Set(kTosAccepted, 0, true);
    flags.Set(kIdleCollection, 0, true);
    flags.Set(kServicesPermission, 0, true);
    accepted_ = false;
    answered_ = true;
    RefreshLocationKit();
}

void CllTosDlg::OnLinkClicked(const wchar_t* href) {
    if (href == nullptr || *href == 0) return;
    const std::wstring url = LinkUrl(href);
    if (!url.empty()) ShowLinkView(url);
}

void CllTosDlg::ShowLinkView(const std::wstring& url) {
    // The terms scene and the link view cover much the same area of the dialog, so the scene is
    // hidden first.
    if (termsScene_ != nullptr && termsScene_->GetSafeHwnd() != nullptr)
        ShowWindow(termsScene_->GetSafeHwnd(), SW_HIDE);
    RECT rect{};
    GetAreaRect(kHtmlView, &rect);
    htmlView_.Create(GetInstance(), GetSafeHwnd(), WS_CHILD | WS_VISIBLE, rect);
    // Create leaves an existing window as it is, so one hidden by HideLinkView has to be shown
    // again here.
    htmlView_.Show(true);
    htmlView_.Navigate(url.c_str());
    if (backButton_ != nullptr) backButton_->Show(true, false);
    if (acceptButton_ != nullptr) acceptButton_->Show(false, false);
    if (declineButton_ != nullptr) declineButton_->Show(false, true);
}

void CllTosDlg::HideLinkView() {
    // The window is only hidden, so the next link can use it again.
    htmlView_.Show(false);
    if (backButton_ != nullptr) backButton_->Show(false, false);
    if (acceptButton_ != nullptr) acceptButton_->Show(true, false);
    if (declineButton_ != nullptr) declineButton_->Show(true, true);
    // The null rectangle only asks whether this screen has a place for the terms scene.
    if (GetAreaRect(kTermsScene, nullptr) && termsScene_ != nullptr && termsScene_->GetSafeHwnd() != nullptr)
        ShowWindow(termsScene_->GetSafeHwnd(), SW_SHOW);
}

}  // namespace geotos
