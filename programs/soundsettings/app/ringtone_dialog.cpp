/*
 * Lets the user pick a ringtone and a ring type, each on a page of its own. The ringtone page
 * builds its rows at run time from the list that CRingtoneManager loads, and a row's control id is
 * its index in that list, so a click leads straight to the entry. Clicks change only the choice
 * held in memory, with a preview for ringtones; the Done command stores it and Cancel drops it.
 * The list must be loaded before rows are built, and the preview is stopped when the page is
 * destroyed.
 */
#include "ringtone_dialog.h"

#include <cwchar>

#include "settings_store.h"

namespace soundsettings {

namespace {
// A row is a 40 pixel button and a one pixel divider: row 2 has its button from 82 to 122 and its
// divider from 122 to 123.
constexpr int kRowHeight = 41;
constexpr UINT kDone = 40002, kCancel = 40004;

// Null when the picture cannot be loaded; callers then leave the control without a background.
IqBitmap* LoadPicture(const wchar_t* path) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* image = nullptr;
    if (CqImageManager::GetInstance()->LoadImageW(path, DISPLAY_TYPE_IMAGE, info, &image) != 0)
        return nullptr;
    return image;
}
}  // namespace

// ---- the manager ----------------------------------------------------------------------------

CRingtoneManager::CRingtoneManager() : m_decoder(LoadLibraryW(L"WMA9ProDecoder.dll")) {}

// The preview is stopped and closed before the library loaded by the constructor is released. That
// library may be absent, in which case the handle is null.
CRingtoneManager::~CRingtoneManager() {
    StopPlayingRingtone();
    m_entries.clear();
    if (m_decoder) FreeLibrary(m_decoder);
}

// The old entries go first, so a failed call leaves an empty list, not a stale one. The choice in
// selected is not touched.
void CRingtoneManager::Load() {
    m_entries.clear();
    SNDFILEINFO* list = nullptr;
    int count = 0;
    if (FAILED(SndGetSoundFileList(SND_EVENT_RINGTONELINE1, SND_LOCATION_ALL, &list, &count))) {
        Trace(L"CRingtoneManager->Load() SndGetSoundFileList failed");
        return;
    }
    for (int i = 0; i < count; ++i) {
        // Entries that are not files have no place in the list, so an index here can differ from
        // the index in the API's list.
        if (list[i].sstType != SND_SOUNDTYPE_FILE) continue;
        // The zeroed entry supplies the terminators: at most MAX_PATH - 1 characters are copied
        // into each array, so the last one stays 0.
        RingtoneEntry entry{};
        wcsncpy(entry.displayName, list[i].szDisplayName, MAX_PATH - 1);
        wcsncpy(entry.path, list[i].szPathName, MAX_PATH - 1);
        m_entries.push_back(entry);
    }
    // The API allocates the list and the caller has to free it; the entries above are copies and
    // outlive it.
    LocalFree(list);
}

// Fills out only on success. A negative index is refused without a trace, because -1 is the normal
// value of selected while nothing is chosen.
bool CRingtoneManager::GetRingtoneContent(int index, RingtoneEntry* out) const {
    if (index < 0 || !out) return false;
    if (index > GetRingtoneCount() - 1) {
        Trace(L"CRingtoneManager->GetRingtoneContent() nRingtoneIndex > GetRingtoneCount() - 1");
        return false;
    }
    *out = m_entries[size_t(index)];
    return true;
}

void CRingtoneManager::PlayRingtone(const wchar_t* path) {
    // There is one preview handle, so the earlier sound has to be closed before the handle is
    // replaced.
    StopPlayingRingtone();
    HSOUND sound = nullptr;
    if (FAILED(SndOpen(path, &sound))) {
        Trace(L"CRingtoneManager->PlayRingtone() SndOpen %ls failed", path);
        return;
    }
    // Kept before playing starts, so that a sound that opened but failed to play is still closed
    // by the next stop.
    m_preview = sound;
    if (FAILED(SndPlayAsync(sound, 0))) Trace(L"CRingtoneManager->PlayRingtone() SndPlayAsync failed");
}

// May be called at any time and more than once: the handle is cleared after closing, and a null
// handle returns at once. Both the page's WM_DESTROY and the destructor rely on this.
void CRingtoneManager::StopPlayingRingtone() {
    if (!m_preview) return;
    SndStop(SND_SCOPE_PROCESS, nullptr);
    SndClose(m_preview);
    m_preview = nullptr;
}

void CRingtoneManager::GetCurrentRingtone(wchar_t name[MAX_PATH]) {
    SNDFILEINFO sound{};
    if (FAILED(SndGetSound(SND_EVENT_RINGTONELINE1, &sound))) return;
    wcsncpy(name, sound.szDisplayName, MAX_PATH - 1);
    // wcsncpy writes no terminator when the name fills the limit, and the buffer is the caller's,
    // so the end is set here.
    name[MAX_PATH - 1] = 0;
}

bool CRingtoneManager::SetCurrentRingtone(const RingtoneEntry& entry) {
    SNDFILEINFO sound{};
    wcsncpy(sound.szPathName, entry.path, MAX_PATH - 1);
    wcsncpy(sound.szDisplayName, entry.displayName, MAX_PATH - 1);
    sound.sstType = SND_SOUNDTYPE_FILE;
    if (FAILED(SndSetSound(SND_EVENT_RINGTONELINE1, &sound, FALSE))) {
        Trace(L"CRingtoneManager->SetCurrentRingtone() SndSetSound failed");
        return false;
    }
    return true;
}

// ---- the ringtone chooser ------------------------------------------------------------------

BOOL CRingtoneSceneDialog::OnInitDialog() {
    SetMenuBarData(101, 1);
    SetSkinFilename(kSkinFile);
    SetSceneName(L"RingtoneDlg_P");
    const BOOL result = CqSceneDialog::OnInitDialog();
    if (InitScene()) {
        // The scene is as high as its rows together: ten ringtones give 410 pixels.
        SetSceneSize(GetSystemMetrics(SM_CXSCREEN), kRowHeight * m_manager.GetRingtoneCount());
        // The rows were already built at the screen's width, so this first call has nothing to
        // stretch; it records the width from which a later turn is measured.
        FitWidth();
    } else
        Trace(L"CRingtoneSceneDialog->OnInitDialog(): InitScene failed ");
    return result;
}

// Creates the dividers, then the highlight bar, then the buttons. A control whose Create fails is
// deleted here, since it was not yet added, and the method stops; what was added before stays with
// the dialog.
bool CRingtoneSceneDialog::InitScene() {
    m_manager.Load();
    const int count = m_manager.GetRingtoneCount();
    const int width = GetSystemMetrics(SM_CXSCREEN);
    wchar_t current[MAX_PATH] = {};
    CRingtoneManager::GetCurrentRingtone(current);
    HWND window = GetSafeHwnd();
    for (int i = 0; i < count; ++i) {
        auto* divider = new CqStatic(this, this);
        if (!divider->Create(nullptr, 0x10000200, RECT{0, kRowHeight * i + 40, width, kRowHeight * i + 41},
                             window, 1000 + i)) {
            delete divider;
            Trace(L"CRingtoneSceneDialog->InitScene() Create CqStatic Failed");
            return false;
        }
        if (IqBitmap* picture = LoadPicture(L"\\windows\\bg_common_divider_dot.png"))
            divider->SetBkgBmp(picture, true);
        AddControl(divider);
    }
    auto* bar = new CqStatic(this, this);
    if (!bar->Create(nullptr, 0x200, RECT{0, 0, width, 42}, window, kHighlightBar)) {
        delete bar;
        Trace(L"CRingtoneSceneDialog->InitScene() Create pPushStatic Failed");
        return false;
    }
    if (IqBitmap* picture = LoadPicture(L"\\windows\\bg_common_bottom_press.png"))
        bar->SetBkgBmp(picture, true);
    AddControl(bar);
    HFONT font = nullptr;
    const bool hasFont = GetFont(3, &font);
    COLORREF normal = 0, pushed = 0;
    const bool hasNormal = GetColor(0, &normal), hasPushed = GetColor(2, &pushed);
    for (int j = 0; j < count; ++j) {
        RingtoneEntry entry{};
        m_manager.GetRingtoneContent(j, &entry);
        auto* button = new CqButton(this, this);
        // The id is the index j itself. OnBnClicked and CheckRadioButton depend on the buttons
        // having the ids 0 to count - 1.
        if (!button->Create(entry.displayName, 0x10009D64,
                            RECT{0, kRowHeight * j, width - 6, kRowHeight * j + 40}, window, j)) {
            delete button;
            Trace(L"CRingtoneSceneDialog->InitScene() Create Button Failed");
            return false;
        }
        if (hasFont) button->SetFont(font, false);
        if (hasNormal) button->SetTextColor(normal, 0, false);
        if (hasPushed) {
            button->SetTextColor(pushed, 4, false);
            button->SetTextColor(pushed, 5, false);
        }
        button->SetTextPos(RECT{8, 0, 215, 40}, false);
        AddControl(button);
        // The current ringtone is recognised by display name, not by path. If two files share the
        // name, the later row is marked; if none has it, selected stays -1.
        if (wcscmp(entry.displayName, current) == 0) m_manager.selected = j;
    }
    // An empty list would give the range 0 to -1, so the call is left out.
    if (count > 0) CheckRadioButton(0, count - 1, m_manager.selected, false);
    return true;
}

// An id outside the list is refused by GetRingtoneContent, so neither the choice nor the preview
// changes. Nothing is stored until Done.
void CRingtoneSceneDialog::OnBnClicked(int id) {
    RingtoneEntry entry{};
    if (!m_manager.GetRingtoneContent(id, &entry)) return;
    m_manager.selected = id;
    m_manager.PlayRingtone(entry.path);
    CheckRadioButton(0, m_manager.GetRingtoneCount() - 1, id, true);
}

LRESULT CRingtoneSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kDone) {
        RingtoneEntry entry{};
        // With nothing chosen the index is -1, the lookup fails and the phone's ringtone stays as
        // it was; the page closes either way.
        if (m_manager.GetRingtoneContent(m_manager.selected, &entry))
            CRingtoneManager::SetCurrentRingtone(entry);
        EndDialog(2);
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kCancel) {
        EndDialog(2);
        return 0;
    }
    // Covers all ways of closing the page; without it a preview could go on playing after the page
    // has gone. The message still goes on to the base class.
    if (message == WM_DESTROY) m_manager.StopPlayingRingtone();
    return CPressSceneDialog::WndProc(message, wParam, lParam);
}

// ---- the ring-type chooser -----------------------------------------------------------------

BOOL CRingTypeSceneDialog::OnInitDialog() {
    SetMenuBarData(101, 1);
    SetSkinFilename(kSkinFile);
    SetSceneName(L"RingTypeDlg_P");
    const BOOL result = CqSceneDialog::OnInitDialog();
    // This page's controls come from the scene, so here the first call does the stretching, before
    // the radio button is marked.
    FitWidth();
    m_type = GetRingType();
    CheckRadioButton(101, 106, RingTypeButton(m_type), false);
    return result;
}

void CRingTypeSceneDialog::OnBnClicked(int id) {
    const int type = RingTypeOfButton(id);
    // Zero means that the id is not one of a ring type; the earlier choice is kept.
    if (type == 0) return;
    m_type = type;
    CheckRadioButton(101, 106, id, true);
}

LRESULT CRingTypeSceneDialog::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == kDone) {
        EndDialog(2);
        // A type other than 1 also switches the phone's sound on and writes profile state 1, since
        // a silent or vibrating phone would override the chosen type. Type 1 leaves the profile
        // alone. The script is written in both cases, even if SetSound fails.
        if (m_type != 1) SetSound(SoundKind::On, 1);
        if (!WriteText(HKEY_CURRENT_USER, kRingTone0Key, L"Script", ScriptOfRingType(m_type)))
            Trace(L"CRingTypeSceneDialog: write Script failed");
        return 0;
    }
    if (message == WM_COMMAND && LOWORD(wParam) == kCancel) {
        EndDialog(2);
        return 0;
    }
    return CPressSceneDialog::WndProc(message, wParam, lParam);
}

}  // namespace soundsettings
