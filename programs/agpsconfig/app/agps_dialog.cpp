/*
 * Runs the settings dialog for assisted GPS and location permissions on one scrolling page. The
 * constructor reads which parts to show, SetStartState must supply the start values before the
 * dialog opens, and OnInitDialog then fills and places the controls. Both layout halves advance
 * layoutHeight, the running y position that ends as the height of the scene. A later pass with
 * filling false only moves controls and reapplies the state held in members, so choices not yet
 * saved survive it. Some clicks reach the registry at once, while the permissions and the
 * agreement box wait for OnOK.
 */
#include "agps_dialog.h"

#include <algorithm>
#include <cwchar>

#include "qfwControls.h"
#include "qfwImageManager.h"
#include "qfwLists.h"
#include "qfwMessageBox.h"
#include "selftest_dialog.h"
#include "zuzu_log.h"

using namespace zuzu;

namespace {
constexpr UINT kLocationCaption = 1999, kTitle = 2008, kQuestion = 2009, kStatusOff = 2118, kStatusOn = 2119;
constexpr UINT kServicesText = 2122, kMenuBar = 2114, kMenuBarGpsOnly = 2120;
constexpr UINT kOkCommand = 40000, kCancelCommand = 2121;
constexpr int kFirstRowId = 10000;
constexpr int kStyleGaugeId = 10002;
constexpr COLORREF kGrey = 0xA5A5A5;
constexpr DWORD kRowTextStyle = 0x10000200, kRowCheckStyle = 0x10000002, kSeparatorStyle = 0x10000000;

enum Ids {
    kHeading = 2025,
    kEnable = 2001,
    kEnableText1 = 2023,
    kEnableText2 = 2022,
    kStatus = 2117,
    kDescription = 2026,
    kConnLabel = 2005,
    kCombo = 2006,
    kConnNote = 2027,
    kLocationHeading = 2100,
    kIdle = 2104,
    kIdleLabel = 2105,
    kIdleDescription = 2102,
    kPermissionHeading = 2111,
    kSeparator = 2110,
    kAgreement = 2107,
    kAgreementText = 2108,
    kHiddenWithGpsOnly = 2115,
};

// The pictures every dialog of the process finds in the image manager, loaded once.
IqBitmap* g_checkBox = nullptr;
IqBitmap* g_dotLine = nullptr;

void LoadPicturesOnce() {
    static bool loaded = false;
    if (loaded) return;
    // Set before the loads, so a picture that fails is logged once and not tried again for later
    // dialogs. Its pointer stays null, which is why users of the pictures test it first.
    loaded = true;
    ST_PIC_INFO check{6, 0, 0, nullptr, 0, nullptr, nullptr};
    if (CqImageManager::GetInstance()->LoadImageW(L"\\Windows\\btn_common_checkbox.png", DISPLAY_TYPE_IMAGE,
                                                  check, &g_checkBox) != 0)
        ZUZU_LOG(L"Loading btn_common_checkbox.png Failed");
    ST_PIC_INFO line{1, 0, 0, nullptr, 0, nullptr, nullptr};
    if (CqImageManager::GetInstance()->LoadImageW(L"\\Windows\\CAGPSDialog_Dotline.bmp", DISPLAY_TYPE_IMAGE,
                                                  line, &g_dotLine) != 0)
        ZUZU_LOG(L"Loading CAGPSDialog_Dotline.bmp Failed");
}

int ScreenWidth() {
    return GetSystemMetrics(SM_CXSCREEN);
}
}  // namespace

// Answers false after logging when the setting can't be stored. OnBnClicked ignores the answer, so
// the dialog keeps showing the new state even if the write failed.
bool WriteIsEnableZUZUToReg(DWORD enable) {
    if (SetSettingDword(L"EnableZUZU", enable)) return true;
    ZUZU_LOG(L"RegistrySetDWORD-ENABLEZUZU Failed");
    return false;
}

CAGPSDialog::CAGPSDialog(HINSTANCE instance, HWND parent) : CqSceneDialog(instance, parent) {
    std::copy(std::begin(kExcludedNetworks), std::end(kExcludedNetworks), excludedNetworks);
    DWORD gauge = 0;
    // The gauge comes from the style and may be absent. haveGauge goes along with the value so
    // that MetricsForWidth can tell a missing gauge from one that is really 0.
    const bool haveGauge = AskStyleGauge(kStyleGaugeId, &gauge);
    metrics = MetricsForWidth(ScreenWidth(), haveGauge, gauge);
    LoadPicturesOnce();
    // 1 leaves only the assisted GPS half, 2 only the location half, and any other value shows
    // both. A failed read therefore falls back to 0 and shows everything.
    if (!GetSettingDword(L"ShowPart", &showPart)) {
        ZUZU_LOG(L"RegistryGetDWORD-SHOWPART Failed");
        showPart = 0;
    }
    DWORD selfTest = 0;
    // Needs both a successful read and a value other than 0; a missing setting hides the
    // connection list and keeps switching on from starting a self-test.
    showSelfTest = GetSettingDword(L"ShowSelfTest", &selfTest) && selfTest != 0 ? 1 : 0;
}

CAGPSDialog::~CAGPSDialog() = default;

// Call this before the dialog opens, because the first layout reads enableZUZU for the box and
// gprsConnection to pick the selected connection. Any enable value but 0 becomes 1, and a null
// string counts as an empty one.
void CAGPSDialog::SetStartState(DWORD enable, const wchar_t* network, const wchar_t* connection) {
    enableZUZU = enable ? 1 : 0;
    wcsncpy(cmNetwork, network ? network : L"", kTextChars - 1);
    wcsncpy(gprsConnection, connection ? connection : L"", kTextChars - 1);
}

std::wstring CAGPSDialog::Text(UINT id) {
    // The buffer starts zeroed, so an id without a string gives an empty result. OnBnClicked
    // relies on that to detect missing question texts. Longer strings are cut to the buffer.
    wchar_t text[kTextChars] = {};
    LoadStringW(GetInstance(), id, text, kTextChars);
    return text;
}

LPCWSTR CAGPSDialog::SceneForScreen() const {
    // Landscape needs a width strictly greater than the height: 800 by 480 takes the _L scene,
    // while 480 by 800 and a square screen take _P.
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN) ? L"CAGPSDialog_L"
                                                                         : L"CAGPSDialog_P";
}

BOOL CAGPSDialog::OnInitDialog() {
    SetMenuBarData(showPart == 1 ? kMenuBarGpsOnly : kMenuBar, 0);
    SetScreenMode(SCREENMODE_NODONE);
    SetSkinFilename(L"CAGPSDialog.xml");
    // The skin file and scene name are set before the base class initialises, and Layout runs
    // after it, since it looks the controls up by id.
    SetSceneName(SceneForScreen());
    const BOOL result = CqSceneDialog::OnInitDialog();
    if (!GetFont(1, &rowFont)) rowFont = nullptr;
    layoutHeight = 0;
    Layout(true);
    ApplySceneSize();
    ZUZU_LOG(L"CAGPSDialog %ls: %d connections, %d permissions", SceneForScreen(), comboCount,
             int(m_vstPermissionList.size()));
    return result;
}

void CAGPSDialog::Layout(bool filling) {
    // The order matters: the location half starts at the layoutHeight where the assisted GPS half
    // stopped. A hidden half returns without advancing it, so the other one closes the gap.
    LayoutAssistedGps(filling);
    LayoutLocation(filling);
}

void CAGPSDialog::ApplySceneSize() {
    SetSceneSize(ScreenWidth(), layoutHeight);
    // The height left for the scene once two bars and the title are taken off. With a screen of
    // 800, bars of 50 and a title of 40, room is 660, so a layout of 700 scrolls and one of 660
    // doesn't.
    const int room = GetSystemMetrics(SM_CYSCREEN) - 2 * metrics.barHeight - metrics.titleHeight;
    EnableScrolling(room < layoutHeight);
    UpdateScene();
}

int CAGPSDialog::Height(int id) {
    CqControl* c = GetControl(id);
    // A control the scene lacks counts as 0 high, so the controls below it move up instead of
    // leaving a hole.
    if (!c) return 0;
    const RECT r = c->GetPos();
    return r.bottom - r.top;
}

void CAGPSDialog::Place(int id, int y, bool margin) {
    CqControl* c = GetControl(id);
    if (!c) return;
    c->MoveY(y, false);
    if (margin) {
        UINT l, t, r, b;
        // Only the left margin is replaced. The other three are read first and handed back
        // unchanged, because SetMargin takes all four together.
        c->GetMargin(&l, &t, &r, &b);
        c->SetMargin(UINT(metrics.margin), t, r, b, false);
    }
}

// Sets the control's height to its text's and answers it.
int CAGPSDialog::TextHeight(int id) {
    auto* label = dynamic_cast<CqStatic*>(GetControl(id));
    if (!label) return 0;
    RECT need{};
    label->GetTextRequiredRect(&need);
    UINT l, t, r, b;
    label->GetMargin(&l, &t, &r, &b);
    // The top and bottom margins are added to the text's own height: text 40 high with margins of
    // 3 and 5 gives 48. The top edge stays where Place put it, so Place has to come first.
    const int height = (need.bottom - need.top) + int(t + b);
    RECT pos = label->GetPos();
    pos.bottom = pos.top + height;
    label->SetPos(pos, false, false);
    return height;
}

void CAGPSDialog::Hide(std::initializer_list<int> ids) {
    for (int id : ids) {
        if (CqControl* c = GetControl(id)) c->Show(false, false);
    }
}

void CAGPSDialog::Grey(int id) {
    if (CqControl* c = GetControl(id)) c->SetTextColor(kGrey, 0, false);
}

CqButton* CAGPSDialog::Box(int id) {
    return dynamic_cast<CqButton*>(GetControl(id));
}

void CAGPSDialog::ShowStatus(bool on) {
    if (CqControl* status = GetControl(kStatus))
        status->SetText(Text(on ? kStatusOn : kStatusOff).c_str(), true);
}

void CAGPSDialog::LayoutAssistedGps(bool filling) {
    // Returns before layoutHeight is touched, so the location half begins at the top of the page.
    if (showPart == 2) {
        Hide({kHeading, kEnable, kEnableText1, kEnableText2, kStatus, kDescription, kConnLabel, kCombo,
              kConnNote});
        return;
    }
    int& y = layoutHeight;
    const int s = metrics.spacing;
    Place(kHeading, y, true);
    y += Height(kHeading);
    // The box and its first text share one line, both lowered by checkOffset from the line's top.
    // y advances by kEnableText2 alone, which is placed at the undisplaced y.
    Place(kEnable, y + metrics.checkOffset, false);
    Place(kEnableText1, y + metrics.checkOffset, false);
    if (CqButton* box = Box(kEnable)) {
        box->SetCheck(enableZUZU, false);
        box->SetHitExp(UINT(metrics.hitGrowth), UINT(metrics.hitGrowth), UINT(metrics.hitGrowth),
                       UINT(metrics.hitGrowth));
    }
    ShowStatus(enableZUZU != 0);
    Place(kEnableText2, y, true);
    y += Height(kEnableText2);
    Place(kStatus, y, true);
    y += Height(kStatus) + s;
    Place(kDescription, y, false);
    y += TextHeight(kDescription) + s;
    // Without the self-test the connection list is never filled, so comboCount plays no part and
    // the enable box stays usable.
    if (!showSelfTest) {
        Hide({kConnLabel, kCombo, kConnNote});
        return;
    }
    Place(kConnLabel, y, false);
    y += Height(kConnLabel) + s;
    Place(kCombo, y, false);
    y += Height(kCombo) + s;
    auto* combo = dynamic_cast<CqCombo*>(GetControl(kCombo));
    // The list is read only on the first pass. Later passes keep m_vstComboConn and
    // m_iChooseIndex, so a newly chosen connection stays selected after the scene is reloaded.
    if (filling) {
        comboCount = 0;
        m_vstComboConn = FillComboConn(gprsConnection, &m_iChooseIndex);
        if (combo) combo->ResetContent();
        for (const ComboConn& entry : m_vstComboConn) {
            if (combo) combo->AddItem(entry.CmNetworkName);
            ++comboCount;
        }
    }
    // With the self-test shown but no connection to offer, the combo and the enable box are
    // disabled and their texts greyed, so assisted GPS can't be switched by a click. This is
    // repeated on every pass because it acts on the scene's controls.
    if (comboCount > 0) {
        if (combo) combo->SetCurSel(m_iChooseIndex);
    } else {
        if (combo) combo->Enable(false, false);
        if (CqControl* box = GetControl(kEnable)) box->Enable(false, false);
        Grey(kEnableText1);
        Grey(kEnableText2);
        Grey(kStatus);
    }
    Place(kConnNote, y, false);
    y += TextHeight(kConnNote) + s;
}

void CAGPSDialog::LayoutLocation(bool filling) {
    // Returns before the permission list is read, so the list stays empty and OnOK writes no
    // permissions in this mode.
    if (showPart == 1) {
        Hide({kLocationHeading, kIdle, kIdleLabel, kIdleDescription, kHiddenWithGpsOnly, kAgreement,
              kAgreementText, kPermissionHeading, kSeparator});
        return;
    }
    int& y = layoutHeight;
    const int s = metrics.spacing;
    const UINT grow = UINT(metrics.hitGrowth);
    Place(kLocationHeading, y, true);
    y += Height(kLocationHeading);
    Place(kIdle, y + metrics.checkOffset, false);
    Place(kIdleLabel, y + metrics.checkOffset, false);
    if (CqControl* idle = GetControl(kIdle)) idle->SetHitExp(grow, grow, grow, grow);
    int bottom = y + Height(kIdleLabel);
    y += s;
    Place(kIdleDescription, y, false);
    // The next block must clear both the label and the description, whichever ends lower. With y
    // 100, spacing 8 and a label 60 high, bottom is 160; a description 30 high ends at 138, so y
    // becomes 168, while one 70 high ends at 178 and gives 186.
    y = std::max(y + TextHeight(kIdleDescription), bottom) + s;

    DWORD tos = 0;
    // A missing value counts the same as 0, meaning not accepted. The idle box is then disabled
    // and the permission list isn't read, so InitListItemControl hides its heading.
    const bool accepted = ReadExistingDword(kCllKey, L"tos accepted", &tos) && tos != 0;
    if (accepted) {
        if (CqControl* idle = GetControl(kIdle)) idle->Enable(true, false);
        if (filling) m_vstPermissionList = ReadPermissionList(Text(kServicesText).c_str());
    } else {
        Grey(kIdleLabel);
        Grey(kIdleDescription);
        if (CqControl* idle = GetControl(kIdle)) idle->Enable(false, false);
    }
    // The mere existence of the key decides whether the agreement box can be used; nothing inside
    // it is read here.
    if (KeyExists((std::wstring(kGeoServiceKey) + L"\\Used list").c_str())) {
        if (CqControl* agreement = GetControl(kAgreement)) agreement->Enable(true, false);
    } else {
        Grey(kAgreementText);
        if (CqControl* agreement = GetControl(kAgreement)) agreement->Enable(false, false);
    }
    if (filling) {
        // The variable is first the target of the read and then takes the verdict. && guarantees
        // the read comes before the comparison, and only an existing value of exactly 1 turns into
        // 1; a missing value or a 2 gives 0.
        idleCollection =
            ReadExistingDword(kCllKey, L"idle collection", &idleCollection) && idleCollection == 1;
        dontShowAgreement = ReadExistingDword(kGeoServiceKey, L"DontShowAgreement", &dontShowAgreement) &&
                            dontShowAgreement == 1;
    }
    if (CqButton* idle = Box(kIdle)) idle->SetCheck(idleCollection, false);
    if (CqButton* agreement = Box(kAgreement)) agreement->SetCheck(dontShowAgreement, false);

    // The rows go between the idle block and the separator, so this call has to come after y has
    // passed the first and before the second is placed.
    InitListItemControl(filling);

    Place(kSeparator, y, false);
    y += Height(kSeparator) + s;
    Place(kAgreement, y, false);
    if (CqControl* agreement = GetControl(kAgreement)) agreement->SetHitExp(grow, grow, grow, grow);
    bottom = y + Height(kAgreement);
    Place(kAgreementText, y, false);
    y = std::max(y + TextHeight(kAgreementText), bottom) + s;
}

void CAGPSDialog::InitListItemControl(bool filling) {
    int& y = layoutHeight;
    if (m_vstPermissionList.empty()) {
        Hide({kPermissionHeading});
        return;
    }
    Place(kPermissionHeading, y, true);
    y += Height(kPermissionHeading);
    const int width = ScreenWidth();
    const Metrics& m = metrics;
    const UINT grow = UINT(m.hitGrowth);
    if (filling) permissionCheckIds.clear();
    CqControl* lastSeparator = nullptr;
    for (size_t i = 0; i < m_vstPermissionList.size(); ++i) {
        // Each row owns three consecutive ids for name, box and line: row 2 has 10006, 10007 and
        // 10008. The second pass finds the controls again by the same sum, so the list's order
        // must not change in between.
        const int id = kFirstRowId + int(i) * 3;
        const RECT nameRect{0, y, width, y + m.rowHeight};
        // The box starts left of the margin but its rectangle runs to the screen's edge: width
        // 480, checkWidth 40 and margin 10 give 430 to 480.
        const RECT boxRect{width - m.checkWidth - m.margin, y + m.spacing, width,
                           y + m.spacing + m.checkHeight};
        const RECT lineRect{0, y + m.rowHeight, width, y + m.rowHeight + 1};
        if (filling) {
            auto* name = new CqStatic(this, this);
            auto* box = new CqButton(this, this);
            auto* line = new CqStatic(this, this);
            const bool made =
                name->Create(m_vstPermissionList[i].name, kRowTextStyle, nameRect, GetSafeHwnd(), id) &&
                box->Create(L"", kRowCheckStyle, boxRect, GetSafeHwnd(), id + 1) &&
                line->Create(L"", kSeparatorStyle, lineRect, GetSafeHwnd(), id + 2);
            if (!made) ZUZU_LOG(L"new CqStatic Failed");
            if (!made || !AddControl(name) || !AddControl(box) || !AddControl(line)) {
                if (made) ZUZU_LOG(L"AddControl Failed");
                // A control that was already added is found by its id and left to the dialog. The
                // ones not found are still owned here and must be deleted. The skipped row takes
                // no height, as continue passes over the step of y.
                if (!GetControl(id)) delete name;
                if (!GetControl(id + 1)) delete box;
                if (!GetControl(id + 2)) delete line;
                continue;
            }
            if (rowFont) name->SetFont(rowFont, false);
            name->SetMargin(UINT(m.margin), 0, 0, 0, false);
            box->SetCheck(m_vstPermissionList[i].value ? 1 : 0, false);
            box->SetHitExp(grow, grow, grow, grow);
            if (g_dotLine) line->SetBkgBmp(g_dotLine, false);
            permissionCheckIds.push_back(id + 1);
            lastSeparator = line;
        } else {
            if (CqControl* name = GetControl(id)) name->SetPos(nameRect, false, false);
            if (CqControl* box = GetControl(id + 1)) box->SetPos(boxRect, false, false);
            if (CqControl* line = GetControl(id + 2)) {
                line->SetPos(lineRect, false, false);
                lastSeparator = line;
            }
        }
        // The extra 1 is the separator's own height. With y 300 and rowHeight 60, the line covers
        // 360 to 361 and the next row starts at 361.
        y += m.rowHeight + 1;
    }
    // The last row needs no line of its own, because the scene's kSeparator follows directly
    // below. Its 1 pixel remains counted in y.
    if (lastSeparator) lastSeparator->Show(false, false);
}

bool CAGPSDialog::Ask(UINT captionId) {
    const std::wstring text = Text(kQuestion), caption = Text(captionId);
    // Only OK counts as consent; every other answer leaves the setting as it was.
    return ShowMessage(GetSafeHwnd(), text.c_str(), caption.c_str(), MB_OKCANCEL) == IDOK;
}

int CAGPSDialog::ShowMessage(HWND parent, const wchar_t* text, const wchar_t* caption, UINT type) {
    ZUZU_LOG(L"CAGPSDialog asks: %ls", text);
    return qorMessageBox(parent, text, caption, type, nullptr);
}

// Changes the state, the box and the status text but writes nothing to the registry, so a caller
// that wants the change kept calls WriteIsEnableZUZUToReg as well.
void CAGPSDialog::SetZuzuCheck(DWORD on) {
    enableZUZU = on ? 1 : 0;
    if (CqButton* box = Box(kEnable)) box->SetCheck(enableZUZU, true);
    ShowStatus(enableZUZU != 0);
}

void CAGPSDialog::OnBnClicked(int id) {
    if (id == kEnable) {
        // The box follows the state whether a tap or a key got here.
        if (enableZUZU) {
            enableZUZU = 0;
            if (CqButton* box = Box(kEnable)) box->SetCheck(0, true);
            ShowStatus(false);
        } else {
            const bool haveTexts = !Text(kTitle).empty() && !Text(kQuestion).empty();
            // Without its texts the question is skipped and assisted GPS goes on, whereas the idle
            // and permission boxes stay off in that case. A refusal returns before the registry
            // write below.
            if (haveTexts && !Ask(kTitle)) {
                if (CqButton* box = Box(kEnable)) box->SetCheck(0, true);
                ShowStatus(false);
                return;
            }
            if (CqButton* box = Box(kEnable)) box->SetCheck(1, true);
            ShowStatus(true);
            // Posted rather than sent, so the self-test opens only after this handler has set
            // enableZUZU and stored it.
            if (showSelfTest) PostMessageW(GetSafeHwnd(), WM_SELFTEST_RUN, 0, 0);
            enableZUZU = 1;
        }
        WriteIsEnableZUZUToReg(enableZUZU);
        return;
    }
    if (id == kIdle) {
        if (idleCollection) {
            idleCollection = 0;
            if (CqButton* box = Box(kIdle)) box->SetCheck(0, true);
            // Stored at once, unlike the permissions, so leaving the dialog with Cancel doesn't
            // take it back.
            WriteExistingDword(kCllKey, L"idle collection", 0);
        } else if (Text(kQuestion).empty() || Text(kLocationCaption).empty() || !Ask(kLocationCaption)) {
            if (CqButton* box = Box(kIdle)) box->SetCheck(0, true);
        } else {
            idleCollection = 1;
            if (CqButton* box = Box(kIdle)) box->SetCheck(1, true);
            WriteExistingDword(kCllKey, L"idle collection", 1);
        }
        return;
    }
    if (id == kAgreement) {
        // Kept in memory until OnOK writes it; Cancel drops the change.
        dontShowAgreement = dontShowAgreement ? 0 : 1;
        return;
    }
    auto it = std::find(permissionCheckIds.begin(), permissionCheckIds.end(), id);
    if (it == permissionCheckIds.end()) return;
    PermissionEntry& entry = m_vstPermissionList[size_t(it - permissionCheckIds.begin())];
    if (entry.value) {
        // Switching off asks nothing, while switching on needs consent. Either way just the entry
        // in memory changes, and OnOK writes it.
        entry.value = 0;
        if (CqButton* box = Box(id)) box->SetCheck(0, true);
    } else if (Text(kQuestion).empty() || Text(kLocationCaption).empty() || !Ask(kLocationCaption)) {
        if (CqButton* box = Box(id)) box->SetCheck(0, true);
    } else {
        entry.value = 1;
        if (CqButton* box = Box(id)) box->SetCheck(1, true);
    }
}

void CAGPSDialog::OnCbnSelEndOK(int id, int index) {
    // Choosing the current entry again ends here too, so it neither rewrites the settings nor
    // starts another self-test.
    if (id != kCombo || index == m_iChooseIndex || index < 0 || size_t(index) >= m_vstComboConn.size())
        return;
    m_iChooseIndex = index;
    const ComboConn& entry = m_vstComboConn[size_t(index)];
    // An empty name is not written, which leaves the earlier setting in place. The two names are
    // stored independently, so a failure of one doesn't stop the other.
    if (entry.CmNetworkName[0] && !SetSettingString(L"Network", entry.CmNetworkName))
        ZUZU_LOG(L"RegistrySetString-CMNETWORK Failed");
    if (entry.GPRSConnectionName[0] && !SetSettingString(L"GPRSConnection", entry.GPRSConnectionName))
        ZUZU_LOG(L"RegistrySetString-GPRSCONNECTION Failed");
    if (enableZUZU) PostMessageW(GetSafeHwnd(), WM_SELFTEST_RUN, 0, 0);
}

void CAGPSDialog::OnOK() {
    const std::wstring services = Text(kServicesText);
    // Every permission is written, changed or not, and before the base class ends the dialog. The
    // list is empty when the terms weren't accepted, so nothing is written then.
    for (const PermissionEntry& entry : m_vstPermissionList) WritePermission(entry, services.c_str());
    WriteExistingDword(kGeoServiceKey, L"DontShowAgreement", dontShowAgreement);
    CqDialog::OnOK();
}

void CAGPSDialog::SetOneComboConn(int index, BOOL works, BOOL tried) {
    // An index outside the list is ignored, so a result for no entry changes nothing.
    if (index < 0 || size_t(index) >= m_vstComboConn.size()) return;
    m_vstComboConn[size_t(index)].bConnWorks = works;
    m_vstComboConn[size_t(index)].bHaveTried = tried;
}

// One connection that works, or one not tried yet, is enough for false. An empty list answers
// true.
bool CAGPSDialog::IsAllComboConnTryFail() const {
    for (const ComboConn& entry : m_vstComboConn) {
        if (entry.bConnWorks || !entry.bHaveTried) return false;
    }
    return true;
}

void CAGPSDialog::CleanUpAllComboConn() {
    // Puts the entries back to untried, so with at least one connection IsAllComboConnTryFail
    // answers false until new results arrive.
    for (ComboConn& entry : m_vstComboConn) entry.bConnWorks = entry.bHaveTried = FALSE;
}

LRESULT CAGPSDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_SETTINGCHANGE:
            if (wParam == 0x3002) {
                LoadScene(L"CAGPSDialog.xml", SceneForScreen(), false, true);
                // Layout adds to layoutHeight, so it must restart at 0; otherwise the controls
                // would be stacked below the previous layout. Passing false keeps the lists and
                // the unsaved choices.
                layoutHeight = 0;
                Layout(false);
                ApplySceneSize();
                ZUZU_LOG(L"CAGPSDialog %ls laid out", SceneForScreen());
            }
            break;
        case WM_COMMAND:
            if (LOWORD(wParam) == kOkCommand) {
                OnOK();
                return 1;
            }
            if (LOWORD(wParam) == kCancelCommand) {
                OnCancel();
                return 1;
            }
            break;
        case WM_PAINT:
            // The flag is set before the base class paints, and the log line follows the painting,
            // so it appears once per dialog.
            if (!painted) {
                // Once on the screen: what waits for the dialog (a test, a second start) reads this.
                painted = true;
                const LRESULT result = CqSceneDialog::WndProc(message, wParam, lParam);
                ZUZU_LOG(L"CAGPSDialog %ls shown", SceneForScreen());
                return result;
            }
            break;
        case WM_SELFTEST_RUN: {
            CSelfTestDialogMsg test(GetInstance(), GetSafeHwnd());
            // The owner is set before DoModal, which blocks until the test closes; the test object
            // lives on the stack just that long.
            test.SetOwner(this);
            test.DoModal(GetSafeHwnd());
            return 1;
        }
        case WM_ACTIVATE:
            if (LOWORD(wParam) == WA_INACTIVE) {
                // An open drop-down list is closed when the dialog loses activation, and the
                // message still goes on to the base class.
                if (auto* combo = dynamic_cast<CqCombo*>(GetControl(kCombo)); combo && combo->IsDroppedDown())
                    combo->ShowDropDown(false, true);
            }
            break;
        default:
            break;
    }
    return CqSceneDialog::WndProc(message, wParam, lParam);
}
