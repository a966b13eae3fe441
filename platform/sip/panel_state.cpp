// The input panel's state, shared by the handset's processes under the window system's lock: on
// or off, and the panel window of the panel's own program (started on first use). Where the
// panel sits follows from the screen as it is now, so it follows rotation by itself.
#include "panel_state.h"

#include <cwchar>
#include <string>

#include "../user/key_target.h"
#include "../user/metrics.h"
#include "handset/controls.h"
#include "handset/host/action_key.h"
#include "handset/host/input_panel.h"
#include "handset/host/region.h"
#include "handset/host/user.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "handset/sip.h"
#include "handset/user.h"
#include "handset/window_props.h"
#include "keyboard.h"

namespace hs::sip {

namespace {
// Keeps one on/off flag and one window handle in a section shared between processes, and turns
// requests to show the panel into a message to that window. ShowPanel writes the flag first, then
// finds or starts the panel's program and sends it kApplyMessage; the receiver reads the flag back
// from the section. ClaimPanel and ReleasePanel settle which window holds the place. The other
// calls work out the layout and input class of the focused window, type characters, and report the
// state to programs.
constexpr DWORD kStartMs = 5000;  // for the panel's program to show its window
constexpr UINT kApplyMs = 2000;   // for the panel to show or hide
constexpr const wchar_t* kInputClassProp = L"handset.InputClass";
constexpr const wchar_t* kInputClassAtom = L"handset.InputClass:";
constexpr UINT kFirstAtom = 0xC000;

struct Shared {
    uint32_t on;
    uint32_t panel;  // the panel window, 0 until its program made it
};

// Callers hold user::Lock while they use the reference, since other processes write the same
// section.
Shared& State() {
    static Shared* shared = static_cast<Shared*>(RegionSection("user.sip", sizeof(Shared)));
    return *shared;
}

// A handle left behind by a window that is gone counts as no panel.
HWND LivePanel() {
    user::Lock lock;
    const uint32_t h = State().panel;
    return h && user::Win(h) ? user::ToHwnd(h) : nullptr;
}

// Starts the panel's program and waits until its window exists.
HWND StartPanel() {
    // The event must exist before the program starts: RunPanelHost merely opens it, and signals
    // nothing when it is missing.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, kPanelReadyEvent);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(kPanelProgram, nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, nullptr, &pi)) {
        CloseHandle(ready);
        return nullptr;
    }
    // Waiting on the process too ends the wait early when the program quits, for instance because
    // another panel holds the place. The result comes from the shared state, whichever handle woke
    // the wait.
    HANDLE waits[2] = {ready, pi.hProcess};
    WaitForMultipleObjects(2, waits, FALSE, kStartMs);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    CloseHandle(ready);
    return LivePanel();
}
}  // namespace

bool PanelOn() {
    user::Lock lock;
    return State().on != 0;
}

RECT PanelRect() {
    const RECT screen = user::ScreenRect();
    const int bottom = screen.bottom - GetSystemMetrics(SM_CYMENU);  // above the menu bar
    return RECT{0, bottom - PanelHeight(screen.right, screen.bottom), screen.right, bottom};
}

// Flag and handle are checked and cleared under one lock. A show that set the flag earlier makes
// this fail and keeps the window; a later one finds no panel and starts a new program.
bool ReleasePanel(HWND panel) {
    user::Lock lock;
    Shared& s = State();
    if (s.on || s.panel != user::HandleValue(panel)) return false;
    s.panel = 0;
    return true;
}

void SetPanelOn(bool on) {
    user::Lock lock;
    State().on = on;
}

bool ShowPanel(bool on, DWORD ownerPid) {
    {
        // The lock is dropped before the message goes out, because the panel takes it in PanelOn
        // while handling that message.
        user::Lock lock;
        Shared& s = State();
        if (!on && !s.on) return true;
        s.on = on;
    }
    // The panel's program may be leaving just now: then a new one is started.
    for (int attempt = 0; attempt < 2; ++attempt) {
        HWND panel = LivePanel();
        if (!panel && on) panel = StartPanel();
        if (!panel) break;
        DWORD_PTR done = 0;
        if (SendMessageTimeoutW(panel, kApplyMessage, ownerPid, 0, SMTO_NORMAL, kApplyMs, &done)) return true;
    }
    if (!on) return true;
    // Nothing came up, so the flag is taken back; otherwise PanelOn would report a panel that is
    // not there.
    SetPanelOn(false);
    SetLastError(ERROR_FILE_NOT_FOUND);
    return false;
}

bool ClaimPanel(HWND panel) {
    user::Lock lock;
    Shared& s = State();
    if (s.panel && s.panel != user::HandleValue(panel) && user::Win(s.panel)) return false;
    s.panel = user::HandleValue(panel);
    return true;
}

Layout FieldLayout() {
    HWND target = nullptr;
    {
        user::Lock lock;
        if (user::WindowRecord* w = user::KeyTarget()) target = user::ToHwnd(w->hwnd);
    }
    if (!target) return Layout::Letters;
    wchar_t cls[16] = {};
    GetClassNameW(target, cls, 16);
    const bool edit = !wcscasecmp(cls, L"EDIT") || !wcscasecmp(cls, L"CAPEDIT");
    // The style bit is tested for edit classes alone, as the low style bits mean something else in
    // each window class.
    if (edit && (GetWindowLongW(target, GWL_STYLE) & ES_NUMBER)) return Layout::Digits;
    return InputClassOf(target) == L"phone" ? Layout::Digits : Layout::Letters;
}

bool SetInputClass(HWND hwnd, const std::wstring& inputClass) {
    if (inputClass.empty()) return RemovePropW(hwnd, kInputClassProp), IsWindow(hwnd) != FALSE;
    // The class's name lives in the handset's table of registered names.
    const UINT atom = RegisterWindowMessageW((kInputClassAtom + inputClass).c_str());
    // The property holds the atom's number and no pointer, so another process can read it and look
    // the name up.
    return atom && SetPropW(hwnd, kInputClassProp, reinterpret_cast<HANDLE>(uintptr_t(atom)));
}

std::wstring InputClassOf(HWND hwnd) {
    const auto atom = UINT(reinterpret_cast<uintptr_t>(GetPropW(hwnd, kInputClassProp)));
    // Atom 0xC005 is entry 5. A missing property reads as 0 and leaves here, before the
    // subtraction could wrap.
    if (atom < kFirstAtom || atom - kFirstAtom >= user::kMaxAtoms) return L"";
    user::Lock lock;
    const user::AtomRecord& a = user::State().atoms[atom - kFirstAtom];
    const size_t prefix = std::wcslen(kInputClassAtom);
    if (!a.used || std::wcsncmp(a.name, kInputClassAtom, prefix) != 0) return L"";
    return a.name + prefix;
}

PanelState CurrentPanel() {
    PanelState state;
    state.on = PanelOn();
    state.rect = PanelRect();
    HWND target = nullptr;
    {
        user::Lock lock;
        if (user::WindowRecord* w = user::KeyTarget()) target = user::ToHwnd(w->hwnd);
    }
    state.inputClass = target ? InputClassOf(target) : L"";
    if (state.inputClass.empty()) state.inputClass = L"default";
    return state;
}

bool ShowPanelForUser(bool on) {
    return ShowPanel(on, 0);
}

bool TypeAsPanel(wchar_t c) {
    if (c == L'\r' || c == L'\n')
        return user::InjectKey(VK_RETURN, true) && user::InjectKey(VK_RETURN, false);
    if (c == L'\b') return user::InjectKey(VK_BACK, true) && user::InjectKey(VK_BACK, false);
    return user::InjectChar(c);
}

void FocusChanged() {
    if (!PanelOn()) return;
    // Posted, so a focus change does not wait for the panel's program.
    if (HWND panel = LivePanel()) PostMessageW(panel, kRefreshMessage, 0, 0);
}

}  // namespace hs::sip

using namespace hs::sip;

extern "C" BOOL SipGetInfo(SIPINFO* pSipInfo) {
    if (!pSipInfo || pSipInfo->cbSize < 48) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const RECT panel = PanelRect();
    const bool on = PanelOn();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    work.bottom = on ? panel.top : panel.bottom;
    pSipInfo->fdwFlags = (on ? SIPF_ON : 0) | SIPF_DOCKED;
    pSipInfo->rcVisibleDesktop = work;
    pSipInfo->rcSipRect = panel;
    pSipInfo->dwImDataSize = 0;
    // A caller's structure may pass the size check and still be shorter than SIPINFO; the last
    // field is written when there is room for it.
    if (pSipInfo->cbSize >= sizeof(SIPINFO)) pSipInfo->pvImData = nullptr;
    return TRUE;
}

extern "C" BOOL SipShowIM(DWORD dwFlag) {
    // The caller's process id goes along, so the panel hides when that program ends.
    return ShowPanel((dwFlag & SIPF_ON) != 0, GetCurrentProcessId()) ? TRUE : FALSE;
}
