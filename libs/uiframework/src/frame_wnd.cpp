// CqFrameWnd: a top-level frame switching scene windows by scene ID.
#include <algorithm>
#include <vector>

#include "qfwAutoTest.h"
#include "qfwHosts.h"
#include "shell_calls.h"
#include "message_map.h"
#include "trace.h"

// Keeps one scene window current inside a top-level frame and swaps it for another by scene ID.
// Requests arrive as direct calls or as a posted message, and both end in the synchronous part of
// SetActiveScene, which hides or destroys the old scene and then shows a kept one or creates a new
// one. The message handlers pass setting, activation and command messages on to the current scene
// and fit it to the frame's size. Menu bar data and screen mode have to be set before WM_CREATE to
// take effect there, because OnCreate reads them.
struct CqFrameWndData {
    int currentId = 0;
    CqSceneWnd* current = nullptr;
    std::vector<std::pair<int, CqSceneWnd*>> persistent;
    int menuBarId = 0;
    DWORD menuBarFlags = 0;
    HWND menuBar = nullptr;
    EM_SCREENMODE screenMode = SCREENMODE_OK;
};

namespace {
// Cuts the handle to its low 32 bits to match the %08x in the trace lines, so the result is fit
// for logging only.
unsigned Hex(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pointer));
}

// The high word of WM_ACTIVATE's wParam is non-zero for a minimized window, so 0x00000001 counts
// as activation while 0x00010001 does not.
bool IsActivation(WPARAM wParam) {
    return (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) && HIWORD(wParam) == 0;
}

const qfw::MessageMapEntry<CqFrameWnd> kFrameMap[] = {
    {WM_CREATE, &CqFrameWnd::OnCreate},
    {WM_DESTROY, &CqFrameWnd::OnDestroy},
    {WM_SIZE, &CqFrameWnd::OnSize},
    {WM_SETTINGCHANGE, &CqFrameWnd::OnSettingChange},
    {WM_FRAME_SETACTIVESCENE, &CqFrameWnd::OnSetActiveScene},
    {WM_ACTIVATE, &CqFrameWnd::OnActivate},
    {WM_COMMAND, &CqFrameWnd::OnCommand},
};

// The window is destroyed before the object is deleted, so messages sent during DestroyWindow
// still find a live scene. IsWindow skips a handle whose window has already gone.
void DestroySceneWindow(CqSceneWnd* scene) {
    if (HWND window = scene->GetSafeHwnd(); window && IsWindow(window)) DestroyWindow(window);
    delete scene;
}
}  // namespace

// Goes through the asynchronous path, so the caller gets control back before the scene changes.
void SetFrameActiveScene(CqFrameWnd* frame, int sceneId) {
    frame->SetActiveScene(sceneId, true, true);
}

CqFrameWnd::CqFrameWnd() : m_frame(new CqFrameWndData) {
    QFW_INFO(L"CqFrameWnd::CqFrameWnd(void)");
}

CqFrameWnd::~CqFrameWnd() {
    QFW_INFO(L"CqFrameWnd::~CqFrameWnd(void)");
    delete m_frame;
}

LRESULT CqFrameWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT result = 0;
    qfw::RunMessageMap(kFrameMap, this, message, wParam, lParam, &result);
    return result;
}

// With asynchronous set, true says nothing about the outcome, as the switch happens later in
// OnSetActiveScene. The synchronous path returns false when the scene is already current or cannot
// be created.
bool CqFrameWnd::SetActiveScene(int sceneId, bool persistent, bool asynchronous) {
    if (asynchronous) {
        PostMessageW(GetSafeHwnd(), WM_FRAME_SETACTIVESCENE, static_cast<WPARAM>(sceneId),
                     persistent ? 1 : 0);
        return true;
    }
    CqFrameWndData& f = *m_frame;
    // The ID starts at 0, so a first request for scene 0 counts as no change.
    if (sceneId == f.currentId) return false;
    f.currentId = sceneId;
    QFW_INFO(L"CqFrameWnd::SetActiveScene(SceneID=%d, Persistent=%d, Async=%d)", sceneId, persistent,
             asynchronous);
    // Compares pointers rather than IDs, because currentId already holds the new scene's ID when
    // the old scene is looked up.
    auto kept = [&](CqSceneWnd* scene) {
        return std::any_of(f.persistent.begin(), f.persistent.end(),
                           [&](const auto& e) { return e.second == scene; });
    };
    if (f.current) {
        if (kept(f.current))
            ShowWindow(f.current->GetSafeHwnd(), SW_HIDE);
        else
            DestroySceneWindow(f.current);
        f.current = nullptr;
    }
    CqAutoTest::Instance()->Record(L"qfwSetActiveScene", L"{SceneID=%d} {Persistent=%d}", sceneId,
                                   persistent);
    RECT client;
    GetClientRect(GetSafeHwnd(), &client);
    auto found = std::find_if(f.persistent.begin(), f.persistent.end(),
                              [&](const auto& e) { return e.first == sceneId; });
    // A scene on the list is reused whatever the persistent argument says, so a later call with
    // false does not take it off the list.
    if (found != f.persistent.end()) {
        f.current = found->second;
        RECT size;
        GetClientRect(f.current->GetSafeHwnd(), &size);
        // A hidden scene gets no resizing from OnSize, which serves the current one only, so its
        // size may be stale. Client rectangles start at 0,0, which makes right and bottom the
        // width and height.
        if (size.right != client.right || size.bottom != client.bottom)
            SetWindowPos(f.current->GetSafeHwnd(), nullptr, 0, 0, client.right, client.bottom,
                         SWP_NOMOVE | SWP_NOZORDER);
        ShowWindow(f.current->GetSafeHwnd(), SW_SHOW);
    } else {
        CqSceneWnd* scene = CreateSceneWnd(sceneId);
        if (!scene) return false;
        scene->Create(nullptr, L"", WS_CHILD | WS_VISIBLE, client, this, -1, GetInstance());
        f.current = scene;
        // A scene left off this list is reachable through current alone and is destroyed at the
        // next switch.
        if (persistent) f.persistent.emplace_back(sceneId, scene);
    }
    // Runs for new and reused scenes alike, after the window exists and has its size.
    f.current->LeadIn();
    return true;
}

int CqFrameWnd::GetCurSceneID() const {
    return m_frame->currentId;
}
CqSceneWnd* CqFrameWnd::GetCurScene() const {
    return m_frame->current;
}

void CqFrameWnd::SetMenuBarData(int menuBarId, DWORD flags) {
    m_frame->menuBarId = menuBarId;
    m_frame->menuBarFlags = flags;
}

// Returns false both when the screen mode allows no bar and when creation fails. An earlier bar is
// destroyed first, so the frame holds one at most.
bool CqFrameWnd::CreateMenuBar() {
    if (m_frame->screenMode == SCREENMODE_FULLNOBAR) return false;
    if (m_frame->menuBar) DestroyWindow(m_frame->menuBar);
    m_frame->menuBar =
        qfw::CreateShellMenuBar(GetSafeHwnd(), m_frame->menuBarId, m_frame->menuBarFlags, GetInstance());
    return m_frame->menuBar != nullptr;
}

HWND CqFrameWnd::GetMenuBar() const {
    return m_frame->menuBar;
}
void CqFrameWnd::SetScreenMode(EM_SCREENMODE mode) {
    m_frame->screenMode = mode;
}
EM_SCREENMODE CqFrameWnd::GetScreenMode() const {
    return m_frame->screenMode;
}

LRESULT CqFrameWnd::OnCreate(WPARAM, LPARAM) {
    QFW_INFO(L"CqFrameWnd::OnCreate() hWnd=0x%08x", Hex(GetSafeHwnd()));
    CreateMenuBar();
    qfw::ApplyScreenMode(GetSafeHwnd(), m_frame->screenMode, true, false);
    // The value must be non-null, since GetPropW reports a missing property as null. OnDestroy
    // removes the entry again, as a window has to do before it is gone.
    SetPropW(GetSafeHwnd(), L"DisableMagnifier", reinterpret_cast<HANDLE>(1));
    return 1;
}

LRESULT CqFrameWnd::OnDestroy(WPARAM, LPARAM) {
    QFW_INFO(L"CqFrameWnd::OnDestroy() hWnd=0x%08x", Hex(GetSafeHwnd()));
    CqFrameWndData& f = *m_frame;
    // The current scene may also be on the list, so it is passed over here and freed once below.
    for (auto& [id, scene] : f.persistent)
        if (scene != f.current) DestroySceneWindow(scene);
    f.persistent.clear();
    if (f.current) DestroySceneWindow(f.current);
    // Cleared so that handlers running after this point find no scene to forward to.
    f.current = nullptr;
    if (f.menuBar) DestroyWindow(f.menuBar);
    f.menuBar = nullptr;
    RemovePropW(GetSafeHwnd(), L"DisableMagnifier");
    return 0;
}

// The low word of the size is the client width and the high word the height. The comparison avoids
// a SetWindowPos call when the scene already fits.
LRESULT CqFrameWnd::OnSize(WPARAM, LPARAM size) {
    QFW_INFO(L"CqFrameWnd::OnSize(%d,%d)", LOWORD(size), HIWORD(size));
    if (CqSceneWnd* scene = m_frame->current) {
        RECT client;
        GetClientRect(scene->GetSafeHwnd(), &client);
        if (client.right != LOWORD(size) || client.bottom != HIWORD(size))
            SetWindowPos(scene->GetSafeHwnd(), nullptr, 0, 0, LOWORD(size), HIWORD(size),
                         SWP_NOMOVE | SWP_NOZORDER);
    }
    return 1;
}

LRESULT CqFrameWnd::OnSettingChange(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"CqFrameWnd::OnSettingChange(0x%08x, 0x%08x)", static_cast<unsigned>(wParam),
             static_cast<unsigned>(lParam));
    if (m_frame->current) SendMessageW(m_frame->current->GetSafeHwnd(), WM_SETTINGCHANGE, wParam, lParam);
    return 1;
}

// Unpacks what SetActiveScene posted: the ID in wParam and the persistent flag in lParam. The last
// argument must stay false, or the request would be posted again without end.
LRESULT CqFrameWnd::OnSetActiveScene(WPARAM wParam, LPARAM lParam) {
    SetActiveScene(static_cast<int>(wParam), lParam != 0, false);
    return 1;
}

LRESULT CqFrameWnd::OnActivate(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"CqFrameWnd::OnActivate(0x%08x, 0x%08x)", static_cast<unsigned>(wParam),
             static_cast<unsigned>(lParam));
    // The screen mode is applied again at each real activation, but not on deactivation or while
    // minimized. The scene is told in either case.
    if (IsActivation(wParam)) qfw::ApplyScreenMode(GetSafeHwnd(), m_frame->screenMode, true, false);
    if (m_frame->current) SendMessageW(m_frame->current->GetSafeHwnd(), WM_ACTIVATE, wParam, lParam);
    return 1;
}

LRESULT CqFrameWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    QFW_INFO(L"CqFrameWnd::OnCommand(0x%08x, 0x%08x)", static_cast<unsigned>(wParam),
             static_cast<unsigned>(lParam));
    if (m_frame->current) SendMessageW(m_frame->current->GetSafeHwnd(), WM_COMMAND, wParam, lParam);
    return 1;
}
