// CqSceneWnd: a scene in a child window, with the drag-to-switch tab strip (ID 10000).
#include "qfwControls.h"
#include "qfwHosts.h"
#include "message_map.h"

// Runs a scene inside a child window and lets the user switch scenes by dragging a strip across a
// row of tabs. WndProc offers each message to the map's handlers and then to SceneProc. A button
// press on the strip starts a drag, moves shift the strip and choose its block, and the release
// snaps it into place and tells the frame which scene to show. Scene ids count from 1 and blocks
// from 0, so the two differ by one wherever they meet.
struct CqSceneWndData {
    CqFrameWnd* frame = nullptr;
    int sceneId = 0;
    bool activated = false;
};

namespace {
constexpr int kTabStripId = 10000;

// One drag at a time in the process.
struct TabDrag {
    // Set by a press on the strip and cleared by the release; moves and releases outside a drag
    // are ignored.
    bool dragging = false;
    POINT last{};
} g_tabDrag;

// The casts to short keep the sign, which matters while the mouse is captured and leaves the
// window: a low word of 0xFFFB is x = -5, not 65531.
POINT PointOf(LPARAM lParam) {
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

const qfw::MessageMapEntry<CqSceneWnd> kSceneWndMap[] = {
    {WM_CREATE, &CqSceneWnd::OnCreate},           {WM_DESTROY, &CqSceneWnd::OnDestroy},
    {WM_LBUTTONDOWN, &CqSceneWnd::OnLButtonDown}, {WM_MOUSEMOVE, &CqSceneWnd::OnMouseMove},
    {WM_LBUTTONUP, &CqSceneWnd::OnLButtonUp},     {WM_ACTIVATE, &CqSceneWnd::OnActivate},
    {WM_SETFOCUS, &CqSceneWnd::OnSetFocus},       {WM_KILLFOCUS, &CqSceneWnd::OnKillFocus},
};
}  // namespace

void SetFrameActiveScene(CqFrameWnd* frame, int sceneId);

CqSceneWnd::CqSceneWnd() : m_sceneWnd(new CqSceneWndData) {}
CqSceneWnd::CqSceneWnd(CqFrameWnd* frame, int sceneId)
    : m_sceneWnd(new CqSceneWndData{frame, frame ? sceneId : 0}) {}
CqSceneWnd::~CqSceneWnd() {
    delete m_sceneWnd;
}

CqFrameWnd* CqSceneWnd::GetFrameWnd() const {
    return m_sceneWnd->frame;
}
int CqSceneWnd::GetSceneID() const {
    return m_sceneWnd->sceneId;
}

LRESULT CqSceneWnd::WndProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT ignored;
    // A handler's result is dropped, so returning 1 does not keep a message from SceneProc, whose
    // result is the one returned.
    qfw::RunMessageMap(kSceneWndMap, this, message, wParam, lParam, &ignored);
    return SceneProc(message, wParam, lParam);
}

LRESULT CqSceneWnd::OnCreate(WPARAM, LPARAM) {
    InitScene();
    return 1;
}

// Remembers an activation until the next WM_SETFOCUS. A non-zero high word means the window is
// minimized, and that does not count.
LRESULT CqSceneWnd::OnActivate(WPARAM wParam, LPARAM) {
    m_sceneWnd->activated =
        (LOWORD(wParam) == WA_ACTIVE || LOWORD(wParam) == WA_CLICKACTIVE) && HIWORD(wParam) == 0;
    return 0;
}

LRESULT CqSceneWnd::OnSetFocus(WPARAM, LPARAM) {
    if (m_sceneWnd->activated) {
        // Cleared before use, so one activation restores the control's focus once and later focus
        // messages do nothing here.
        m_sceneWnd->activated = false;
        if (CqControl* focus = GetFocusCtrl()) focus->OnSetFocus();
    }
    return 0;
}

LRESULT CqSceneWnd::OnLButtonDown(WPARAM, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    CqControl* strip = GetControl(kTabStripId);
    if (!strip || !HitControl(strip, point)) return 0;
    g_tabDrag.last = point;
    g_tabDrag.dragging = true;
    SetCaptureCtrl(strip);
    return 1;
}

LRESULT CqSceneWnd::OnMouseMove(WPARAM, LPARAM lParam) {
    if (!g_tabDrag.dragging) return 0;
    MoveTabControl(PointOf(lParam), false);
    return 1;
}

LRESULT CqSceneWnd::OnLButtonUp(WPARAM, LPARAM lParam) {
    if (!g_tabDrag.dragging) return 0;
    // The drag ends before capture is released and the strip dropped, so a mouse move arriving
    // meanwhile is not taken as part of it.
    g_tabDrag.dragging = false;
    CqScene::ReleaseCaptureCtrl(true);
    MoveTabControl(PointOf(lParam), true);
    return 1;
}

int CqSceneWnd::SetTabControl(int blockIndex, bool update) {
    auto* strip = static_cast<CqStatic*>(GetControl(kTabStripId));
    if (!strip) return 0;
    strip->SetCurBlock(static_cast<UINT>(blockIndex), false);
    SIZE size;
    strip->GetSize(&size);
    // Blocks lie side by side, each as wide as the strip: block 2 at a width of 60 puts it at x =
    // 120.
    strip->MoveX(blockIndex * size.cx, false);
    if (update) UpdateScene();
    return 1;
}

void CqSceneWnd::LeadIn() {
    SetTabControl(m_sceneWnd->sceneId - 1, false);
}

void CqSceneWnd::MoveTabControl(POINT point, bool drop) {
    auto* strip = static_cast<CqStatic*>(GetControl(kTabStripId));
    if (!strip) return;
    SIZE size;
    strip->GetSize(&size);
    const int w = size.cx, n = static_cast<int>(strip->GetBlockNo());
    if (drop) {
        const int block = static_cast<int>(strip->GetCurBlock());
        strip->MoveX(block * w, true);
        // The block was chosen by the last accepted move; the drop position itself plays no part.
        if (m_sceneWnd->frame) SetFrameActiveScene(m_sceneWnd->frame, block + 1);
    } else {
        const int x = strip->GetPos().left + (point.x - g_tabDrag.last.x);
        if (x >= 0 && x < (n - 1) * w && w > 0) {
            // Rounds to the nearest block: at w = 60, x = 85 gives (85 + 30) / 60 = 1 and x = 95
            // gives 2.
            strip->SetCurBlock(static_cast<UINT>((x + w / 2) / w), false);
            strip->MoveX(x, true);
        }
    }
    // Updated even when the move was refused, so the next step is measured from where the pointer
    // now is.
    g_tabDrag.last = point;
}
