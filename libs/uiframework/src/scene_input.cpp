// The scroll library's binder, a scene's pen input and the scrolling of its viewport.
//
//   ScrollModule           QorScroll2.dll, else QorScroll.dll, bound at run time
//   Pen input              the message handlers, the scroll library's events, Process*
//   Scrolling              SetScrollPos, ScrollBitmapRect, RunFlick, MakeControlVisible
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "qfwControls.h"
#include "QorScroll.h"
#include "scene_data.h"
#include "shell_calls.h"

// ---------------------------------------------------------------------------------------------
// ScrollModule

ScrollModule& ScrollModule::Instance() {
    // Built on the first call and destroyed at exit, when the destructor frees the library.
    static ScrollModule module;
    return module;
}

ScrollModule::~ScrollModule() {
    Unload();
}

void ScrollModule::Load() {
    // A loaded library is kept. After a failed load the handle is still null, so the next call
    // tries both names again.
    if (m_library) return;
    int version = 2;
    m_library = LoadLibraryW(L"QorScroll2.dll");
    if (!m_library) {
        version = 1;
        m_library = LoadLibraryW(L"QorScroll.dll");
    }
    if (!m_library) return;
    m_version = version;
    // An export that isn't found leaves its pointer null, which the wrappers below turn into
    // E_FAIL.
    m_create = reinterpret_cast<CreateProc>(GetProcAddressW(m_library, L"CreateQorScrollInstance"));
    m_destroy = reinterpret_cast<DestroyProc>(GetProcAddressW(m_library, L"DestroyQorScrollInstance"));
    m_indicator = reinterpret_cast<IndicatorProc>(GetProcAddressW(m_library, L"GetIndicatorInfo"));
}

// The pointers lead into the library and are worthless once it is freed, so they are cleared with
// the handle. A later wrapper call loads the library again.
void ScrollModule::Unload() {
    if (m_library) FreeLibrary(m_library);
    m_library = nullptr;
    m_create = nullptr;
    m_destroy = nullptr;
    m_indicator = nullptr;
}

HRESULT ScrollModule::CreateInstance(IQorScroll** out) {
    Load();
    return m_create ? m_create(out) : E_FAIL;
}

HRESULT ScrollModule::DestroyInstance(IQorScroll* scroll) {
    Load();
    return m_destroy ? m_destroy(scroll) : E_FAIL;
}

HRESULT ScrollModule::GetIndicatorInfo(int content, int view, int position, int out[2]) {
    Load();
    return m_indicator ? m_indicator(content, view, position, out) : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// Pen input

namespace {
POINT PointOf(LPARAM lParam) {
    // The casts to short keep the sign: under capture the pen can be left of or above the window,
    // and a low word of 0xFFFB must read as -5, not 65531.
    return POINT{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
}

bool InRect(const RECT& rect, POINT point) {
    // PtInRect counts the left and top edges as inside, the right and bottom edges as outside.
    return PtInRect(&rect, point) != FALSE;
}

}  // namespace

// Callback for the scroll library, with the scene passed in user. For press, tap release and hold,
// a and b are a point; for pan they are a distance to add to the scroll position. Pan turns
// vertical sync on, and pan end or flick turns it off.
int SceneScrollEventProc(int event, int, int a, int b, DWORD_PTR user) {
    auto* scene = reinterpret_cast<CqScene*>(user);
    if (!scene) return 0;
    switch (event) {
        case kScrollEventPress:
            scene->ProcessMouseDown(POINT{a, b});
            break;
        case kScrollEventTapRelease:
            scene->ProcessMouseUp(POINT{a, b});
            break;
        case kScrollEventPan:
            EnableVSync(1);
            scene->ProcessMousePan(a, b);
            break;
        case kScrollEventPanEnd:
            // Inside the limits the last distance is simply applied. From an overscrolled position
            // the flick path takes over, and the library supplies the positions that follow.
            if (scene->IsInScrollLimit())
                scene->ProcessMousePan(a, b);
            else
                scene->ProcessMouseFlick();
            EnableVSync(0);
            break;
        case kScrollEventFlick:
            scene->ProcessMouseFlick();
            EnableVSync(0);
            break;
        case kScrollEventHold:
            scene->ProcessMouseHold(POINT{a, b});
            break;
        default:
            break;
    }
    return 1;
}

LRESULT CqScene::OnLButtonDown(WPARAM, LPARAM lParam) {
    CqSceneData& m = *m_data;
    const POINT point = PointOf(lParam);
    if (!InRect(ClientRect(), point)) return 1;
    CqControl* hit = HitAnyControl(point);
    // A press on empty ground or on a control that can't take focus clears the focus.
    if (!hit || !IsFocusableCtrl(hit)) SetFocusCtrl(nullptr);
    // The scroll library gets presses inside the viewport, except on a control that scrolls its
    // own content; that one is pressed directly below.
    if (m.scrolling && InRect(m.viewport, point) && !(hit && hit->IsScrollable())) {
        if (!m.scroll) return 1;
        // Set ahead of OnPenDown, because ProcessMouseDown, reached through the library's press
        // event, clears it to give the pen to a control.
        m.sceneOwnsPen = true;
        // With capture, moves and the release still arrive when the pen leaves the window.
        SetCapture(GetGlueWnd());
        m.scroll->OnPenDown(&point);
        // The press reaches the control through the scroll library's press event; a slider gets it
        // at once, so that its thumb follows the pen from the start.
        if (!hit || hit->GetType() != CTRL_SLIDER) return 1;
    }
    ProcessMouseDown(point);
    return 1;
}

LRESULT CqScene::OnMouseMove(WPARAM, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    if (m_data->scrolling && m_data->scroll) m_data->scroll->OnPenMove(&point);
    // The library follows the pen in either case; a control sees the move only after
    // ProcessMouseDown has cleared the flag.
    if (!m_data->sceneOwnsPen) ProcessMouseMove(point);
    return 1;
}

LRESULT CqScene::OnLButtonUp(WPARAM, LPARAM lParam) {
    const POINT point = PointOf(lParam);
    if (m_data->scrolling && m_data->scroll) {
        ReleaseCapture();
        m_data->scroll->OnPenUp(&point);
        // A control the scroll library pressed took the pen for this window again; it is up now,
        // and a tap on another window (the menu bar) must reach that window.
        if (GetCapture() == GetGlueWnd()) ReleaseCapture();
    }
    // ProcessMouseUp sets the flag when the scene scrolls, so a control already released through
    // the library's tap event doesn't get a second release here.
    if (!m_data->sceneOwnsPen) ProcessMouseUp(point);
    return 1;
}

LRESULT CqScene::OnQorGesture(WPARAM wParam, LPARAM lParam) {
    // The cast to IQorScroll2 below is valid only for an object from the version 2 library.
    if (ScrollModule::Instance().Version() != 2) return 1;
    if (m_data->capture && m_data->capture->IsScrollable())
        m_data->capture->OnQorGesture(wParam, lParam);
    else if (m_data->scrolling && m_data->scroll)
        static_cast<IQorScroll2*>(m_data->scroll)->OnGesture(GetGlueWnd(), 0x119, wParam, lParam);
    return 1;
}

void CqScene::ProcessMouseDown(POINT point) {
    CqSceneData& m = *m_data;
    m.sceneOwnsPen = false;
    m.pressTaken = false;
    // A control holding the capture gets the press wherever the point lies; hit testing is for the
    // rest.
    CqControl* target = m.capture ? m.capture : HitAnyControl(point);
    if (!target) return;
    // With version 1 a held pen is detected here, and the context menu replaces the press.
    // Otherwise the menu comes from the hold event in ProcessMouseHold.
    if (ScrollModule::Instance().Version() == 1 && target->IsContextMenu() &&
        qfw::PenIsHeld(GetGlueWnd(), point)) {
        OnContextMenu(target->GetID());
        return;
    }
    // Converts the point in place, so it has to follow the hit test and PenIsHeld, which take
    // window coordinates.
    DPtoLP(target, &point);
    m.pressTaken = target->OnLButtonDown(point) != 0;
}

void CqScene::ProcessMouseMove(POINT point) {
    CqControl* target = m_data->capture ? m_data->capture : HitAnyControl(point);
    if (!target) return;
    DPtoLP(target, &point);
    target->OnMouseMove(point);
}

// Releases the captured control, or the one under the point. The point (-1, -1) is a signal that
// cancels the press because a pan or flick has begun.
void CqScene::ProcessMouseUp(POINT point) {
    CqSceneData& m = *m_data;
    const bool cancel = point.x == -1 && point.y == -1;
    if (m.scrolling) {
        // The scene takes the pen back before the control hears of the release, so the following
        // pans don't cancel the press again.
        m.sceneOwnsPen = true;
        m.pressTaken = false;
    }
    // A cancel has no real position to hit-test, so without a capture there is nothing to release.
    CqControl* target = m.capture ? m.capture : (cancel ? nullptr : HitAnyControl(point));
    if (!target) return;
    if (cancel) {
        // A release below every control: y = -1 lies outside all of them.
        POINT cursor{};
        GetCursorPos(&cursor);
        ScreenToClient(GetGlueWnd(), &cursor);
        DPtoLP(target, &cursor);
        target->OnLButtonUp(POINT{cursor.x, -1});
        return;
    }
    DPtoLP(target, &point);
    target->OnLButtonUp(point);
}

// Moves the scene by a distance: at scrollPos.y 100, a dy of 20 asks for 120. The first pan after
// a press cancels that press; a control that took the press blocks the pan altogether.
void CqScene::ProcessMousePan(int dx, int dy) {
    CqSceneData& m = *m_data;
    if (m.pressTaken) return;
    if (!m.sceneOwnsPen) ProcessMouseUp(POINT{-1, -1});
    SetFocusCtrl(nullptr);
    qfw::ShowSip(false);
    SetScrollPos(POINT{m.scrollPos.x + dx, m.scrollPos.y + dy});
}

void CqScene::ProcessMouseFlick() {
    CqSceneData& m = *m_data;
    if (m.pressTaken) return;
    if (!m.sceneOwnsPen) ProcessMouseUp(POINT{-1, -1});
    SetFocusCtrl(nullptr);
    qfw::ShowSip(false);
    RunFlick(this);
}

void CqScene::ProcessMouseHold(POINT point) {
    CqControl* target = m_data->capture ? m_data->capture : HitAnyControl(point);
    if (target && target->IsContextMenu() && qfw::PenIsHeld(GetGlueWnd(), point))
        OnContextMenu(target->GetID());
}

// Plays the glide in a loop that holds the caller until the library has no further position or a
// new press arrives. Also used to leave an overscrolled position.
void RunFlick(CqScene* scene) {
    if (!scene || !scene->m_data->scroll) return;
    CqSceneData& m = *scene->m_data;
    EnableVSync(1);
    // The library needs the current content height, view height and position before it works out
    // the glide.
    scene->SetScrollSize();
    m.scroll->Flick(m.scroll->GetVelocity());
    HWND window = scene->GetGlueWnd();
    POINT next{};
    // The pointer is tested on every pass, so the loop ends if the scroll object is gone after a
    // step.
    while (m.scroll && m.scroll->GetNextScrollPos(&next)) {
        scene->SetScrollPos(next);
        Sleep(1);
        // A new press in the viewport stops the glide; the press itself stays queued.
        MSG waiting;
        if (PeekMessageW(&waiting, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE) &&
            InRect(m.viewport, PointOf(waiting.lParam)))
            break;
    }
    EnableVSync(0);
}

// ---------------------------------------------------------------------------------------------
// Scrolling

IQorScroll* CqScene::GetScrollObject() const {
    return m_data->scroll;
}

void CqScene::SetScrollSize() {
    CqSceneData& m = *m_data;
    if (m.scroll) m.scroll->SetScrollRange(m.sceneSize.cy, m.viewport.bottom - m.viewport.top, m.scrollPos.y);
}

// The largest scroll position on each axis, zero when the content fits. With a viewport from 50 to
// 450 and a scene 1000 high, cy is 50 + 1000 - 450 = 600; a height of 300 gives -100, raised to 0.
void CqScene::GetScrollLimit(SIZE* limit) const {
    const CqSceneData& m = *m_data;
    limit->cx = std::max<LONG>(0, m.viewport.left + m.sceneSize.cx - m.viewport.right);
    limit->cy = std::max<LONG>(0, m.viewport.top + m.sceneSize.cy - m.viewport.bottom);
}

bool CqScene::IsInScrollLimit() const {
    SIZE limit;
    GetScrollLimit(&limit);
    const POINT& p = m_data->scrollPos;
    // Both ends count as inside, so false means the scene is overscrolled.
    return p.x >= 0 && p.x <= limit.cx && p.y >= 0 && p.y <= limit.cy;
}

void CqScene::GetScrollPos(POINT* position) const {
    *position = m_data->scrollPos;
}

void CqScene::OffsetScrollPos(POINT delta) {
    SetScrollPos(POINT{m_data->scrollPos.x + delta.x, m_data->scrollPos.y + delta.y});
}

// Moves the scene by shifting the pixels already in the buffer and drawing just what the shift
// uncovers. The position isn't clamped, which is what lets pans and drop-downs go past the limit.
void CqScene::SetScrollPos(POINT position) {
    CqSceneData& m = *m_data;
    if (!m.buffer || !m.buffer->GetBitmap()) return;
    if (position.x == m.scrollPos.x && position.y == m.scrollPos.y) return;
    const int oldY = m.scrollPos.y;
    // Stored before drawing, so that Draw works with the new position.
    m.scrollPos = position;
    HWND window = GetGlueWnd();
    HDC dc = window ? GetDC(window) : nullptr;
    if (!dc) return;
    if (HDC memory = OSBBeginPaint(dc, &m.viewport)) {
        RECT exposed;
        // The picture moves against the scroll position: going from 100 to 130 gives -30, which
        // shifts the rows up by 30 and exposes the bottom 30.
        if (ScrollBitmapRect(m.buffer->GetBitmap(), 0, oldY - position.y, &m.viewport, nullptr, &exposed)) {
            RECT strip;
            GetIndicatorRect(&strip);
            // The indicator's old pixels were shifted along with the content, so its strip is
            // drawn afresh.
            Draw(memory, strip, true);
            if (!IsRectEmpty(&exposed)) Draw(memory, exposed, true);
        }
        OSBEndPaint();
    }
    ReleaseDC(window, dc);
}

// Shifts the rows of a region inside a DIB section and reports the part left to draw in exposed.
// Returns false if it can't do the shift, in which case no pixels have changed.
bool ScrollBitmapRect(HBITMAP bitmap, int dx, int dy, const RECT* scroll, const RECT*, RECT* exposed) {
    if (!exposed) return false;
    if (dx == 0 && dy == 0) {
        SetRectEmpty(exposed);
        return true;
    }
    if (dx != 0 && dy != 0) return false;
    DIBSECTION section{};
    // GetObject fills a whole DIBSECTION only for a DIB section; other bitmaps give a smaller size
    // and no pixel pointer to copy through.
    if (GetObjectW(bitmap, sizeof(section), &section) != static_cast<int>(sizeof(section)) ||
        !section.dsBm.bmBits)
        return false;
    const int width = section.dsBm.bmWidth, height = section.dsBm.bmHeight;
    RECT region = scroll ? *scroll : RECT{0, 0, width, height};
    // The copies below don't clip, so a region reaching outside the bitmap would touch memory
    // beyond its pixels.
    if (region.left < 0 || region.left >= region.right || region.right > width || region.top < 0 ||
        region.top >= region.bottom || region.bottom > height)
        return false;
    const int regionWidth = region.right - region.left, regionHeight = region.bottom - region.top;
    // A shift by the whole region or more leaves no pixel to reuse: everything counts as exposed.
    if (std::abs(dy) >= regionHeight || (dx != 0 && std::abs(dx) >= regionWidth)) {
        *exposed = region;
        return true;
    }
    // A smaller sideways shift isn't supported; the copies work on whole rows.
    if (dx != 0) return false;
    const int bytes = section.dsBm.bmBitsPixel / 8;
    const int stride = section.dsBm.bmWidthBytes;
    auto* base = static_cast<BYTE*>(section.dsBm.bmBits) + region.left * bytes;
    const size_t rowBytes = static_cast<size_t>(regionWidth) * bytes;
    if (dy > 0) {
        // Downward shifts start at the bottom so that each source row is read before it is
        // overwritten. For rows 0 to 100 and dy 30, row 99 comes from 69, the last copy is row 30
        // from 0, and rows 0 to 30 are exposed.
        for (int y = region.bottom - 1; y >= region.top + dy; --y)
            std::memcpy(base + static_cast<ptrdiff_t>(y) * stride,
                        base + static_cast<ptrdiff_t>(y - dy) * stride, rowBytes);
        *exposed = RECT{region.left, region.top, region.right, region.top + dy};
    } else {
        // Upward shifts run from the top for the same reason. With dy -30, row 0 comes from 30,
        // row 69 from 99, and rows 70 to 100 are exposed.
        for (int y = region.top; y < region.bottom + dy; ++y)
            std::memcpy(base + static_cast<ptrdiff_t>(y) * stride,
                        base + static_cast<ptrdiff_t>(y - dy) * stride, rowBytes);
        *exposed = RECT{region.left, region.bottom + dy, region.right, region.bottom};
    }
    return true;
}

// Scrolls just far enough to bring the control into the visible band, which ends at the input
// panel while that is shown. Floating controls are left alone.
void CqScene::MakeControlVisible(CqControl* control) {
    if (!control || control->IsFloating()) return;
    CqSceneData& m = *m_data;
    int bandTop = m.viewport.top, bandBottom = m.viewport.bottom;
    if (qfw::IsSipShown()) {
        POINT top{0, qfw::GetSipRect().top};
        // The panel's rectangle is in screen coordinates, while the band and the control are
        // compared in window coordinates.
        ScreenToClient(GetGlueWnd(), &top);
        bandBottom = top.y;
    }
    RECT rect = control->GetPos();
    LPtoDP(&rect);
    const bool combo = control->GetType() == CTRL_COMBOBOX;
    // Keeps extra room free below a combo box.
    if (combo) rect.bottom += m.comboMargin;
    int dy;
    if (rect.top < bandTop) {
        dy = rect.top - bandTop;
    } else if (rect.bottom <= bandBottom) {
        return;
    } else if (rect.bottom - rect.top < bandBottom - bandTop) {
        // Aligns the bottoms: with a band from 50 to 300 and a control from 320 to 350, dy is 50
        // and the control ends at 300.
        dy = rect.bottom - bandBottom;
    } else {
        // A control as tall as the band or taller can't fit with room to spare, so its top is
        // aligned and the rest runs over.
        dy = rect.top - bandTop;
    }
    // A combo box stays hidden during the move and reappears after UpdateScene.
    if (combo) control->Show(false, false);
    SetScrollPos(POINT{m.scrollPos.x, m.scrollPos.y + dy});
    UpdateScene();
    if (combo) control->Show(true, false);
}

void CqScene::MakeControlVisible(int id) {
    MakeControlVisible(GetControl(id));
}

void CqScene::OnCbnDropDown(int id) {
    MakeControlVisible(GetControl(id));
}

void CqScene::OnCbnCloseUp(int) {
    // Opening the list may have scrolled the scene past its limit; closing it starts the glide
    // from there.
    if (!IsInScrollLimit()) RunFlick(this);
}

LRESULT CqScene::OnSettingChange(WPARAM wParam, LPARAM) {
    // Acts once the input panel is hidden and the scene is still overscrolled, as
    // MakeControlVisible can leave it. A focused edit loses the focus before the glide.
    if (wParam == 0xE0 && !qfw::IsSipShown() && !IsInScrollLimit()) {
        if (m_data->focus && m_data->focus->GetType() == CTRL_EDIT) SetFocusCtrl(nullptr);
        RunFlick(this);
    }
    return 1;
}
