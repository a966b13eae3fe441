// CqScene: controls, painting through the off-screen buffer, focus and capture.
//
//   Construction        the record, the Watermark setting
//   Host operations     dirty list, off-screen paint, coordinate mapping, capture, focus
//   Messages            the scene's message map, paint, size, destroy, keys
//   Drawing             Draw, DrawBG, the indicator and the watermark
//   Controls            list, hit testing, radio groups, resources
//   Background and caption
#include <algorithm>
#include <cwchar>

#include "library.h"
#include "qfwControls.h"
#include "qfwImageManager.h"
#include "QorScroll.h"
#include "scene_data.h"
#include "shell_calls.h"
#include "message_map.h"
#include "trace.h"

namespace {
// Rectangles that merely share an edge do not meet, and an empty one meets nothing.
bool Meets(const RECT& a, const RECT& b) {
    RECT both;
    return IntersectRect(&both, &a, &b) != FALSE;
}

// Cuts a pointer to 32 bits to fit the %08x fields of the trace lines.
unsigned Hex(const void* pointer) {
    return static_cast<unsigned>(reinterpret_cast<UINT_PTR>(pointer));
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Construction

CqScene::CqScene() : m_data(new CqSceneData) {
    QFW_REGRESSION(L"CqScene::CqScene(void)");
    m_data->owner = this;
    DWORD watermark = 0;
    // If the value is missing, the library keeps the watermark setting it had.
    if (RegDwordValue(HKEY_LOCAL_MACHINE, qfw::kSettingsKey, L"Watermark", &watermark, FALSE))
        qfw::Library().watermark = watermark;
    m_data->watermarkBrush = CreateSolidBrush(0x0000FF);
    if (IsLowResScreen()) {
        m_data->indicatorWidth = 3;
        m_data->comboMargin = 7;
    }
}

CqScene::~CqScene() {
    QFW_REGRESSION(L"CqScene::~CqScene(void)");
    if (m_data->sipWindow && IsWindow(m_data->sipWindow)) DestroyWindow(m_data->sipWindow);
    if (m_data->watermarkBrush) DeleteObject(m_data->watermarkBrush);
    // OnDestroy sets this to null after deleting it, so the DC is not deleted twice.
    if (m_data->paintDC) DeleteDC(m_data->paintDC);
    delete m_data;
}

// ---------------------------------------------------------------------------------------------
// Host operations

void CqScene::InvalidateScene(const RECT* rect) {
    if (!rect) return;
    for (RECT& stored : m_data->dirty) {
        // A rectangle is merged into the first stored one it meets: {0,0,10,10} and {5,5,20,20}
        // become {0,0,20,20}. The merged one may overlap later entries, which only means that an
        // area is listed twice.
        if (Meets(stored, *rect)) {
            UnionRect(&stored, &stored, rect);
            return;
        }
    }
    m_data->dirty.push_back(*rect);
}

void CqScene::UpdateScene() {
    HWND window = GetGlueWnd();
    std::vector<RECT> dirty;
    // The list is emptied before painting starts, so rectangles added meanwhile wait for the next
    // update. Without a window the collected ones are dropped.
    dirty.swap(m_data->dirty);
    if (!window) return;
    for (const RECT& rect : dirty) ::InvalidateRect(window, &rect, FALSE);
    // Sends WM_PAINT at once instead of waiting for the message queue, so the scene is painted
    // when this returns.
    UpdateWindow(window);
}

const std::vector<RECT>& CqScene::GetDirtyList() const {
    return m_data->dirty;
}
CqBitmapGDI* CqScene::GetOffscreenBuffer() const {
    return m_data->buffer;
}

HDC CqScene::OSBBeginPaint(HDC dc, const RECT* rect) {
    // With no buffer there is nothing to paint into; the caller gets null and must skip drawing.
    if (!m_data->buffer || !m_data->buffer->GetBitmap()) return nullptr;
    auto& paint = m_data->paint;
    paint.target = dc;
    if (rect) {
        paint.rect = *rect;
    } else {
        SIZE size;
        m_data->buffer->GetImageSize(size);
        paint.rect = RECT{0, 0, size.cx, size.cy};
    }
    // The memory DC is kept from paint to paint (scroll steps come every few milliseconds).
    if (!m_data->paintDC) m_data->paintDC = CreateCompatibleDC(dc);
    paint.memory = m_data->paintDC;
    // The DC's former bitmap is remembered so that OSBEndPaint can take the buffer's bitmap out
    // again; GDI will not delete a bitmap that is still selected.
    paint.previous = SelectObject(paint.memory, m_data->buffer->GetBitmap());
    return paint.memory;
}

void CqScene::OSBEndPaint() {
    auto& paint = m_data->paint;
    // Memory is set only between a successful OSBBeginPaint and this call, so an unmatched call
    // does nothing.
    if (!paint.memory) return;
    const RECT& r = paint.rect;
    // The buffer uses client coordinates, so source and target corners are the same.
    BitBlt(paint.target, r.left, r.top, r.right - r.left, r.bottom - r.top, paint.memory, r.left, r.top,
           SRCCOPY);
    SelectObject(paint.memory, paint.previous);
    paint.memory = nullptr;
    paint.previous = nullptr;
    paint.target = nullptr;
}

// Device to scene coordinates: with the scene scrolled by 100 and a viewport starting at 40,
// device y 50 is scene y 110. LPtoDP undoes exactly this.
bool CqScene::DPtoLP(RECT* rect) {
    if (!rect) return false;
    OffsetRect(rect, m_data->scrollPos.x - m_data->viewport.left, m_data->scrollPos.y - m_data->viewport.top);
    return true;
}

bool CqScene::DPtoLP(POINT* point) {
    if (!point) return false;
    point->x += m_data->scrollPos.x - m_data->viewport.left;
    point->y += m_data->scrollPos.y - m_data->viewport.top;
    return true;
}

bool CqScene::LPtoDP(RECT* rect) {
    if (!rect) return false;
    OffsetRect(rect, m_data->viewport.left - m_data->scrollPos.x, m_data->viewport.top - m_data->scrollPos.y);
    return true;
}

bool CqScene::LPtoDP(POINT* point) {
    if (!point) return false;
    point->x += m_data->viewport.left - m_data->scrollPos.x;
    point->y += m_data->viewport.top - m_data->scrollPos.y;
    return true;
}

bool CqScene::GetViewport(RECT* rect) {
    if (!rect) return false;
    *rect = m_data->viewport;
    return true;
}

bool CqScene::DPtoLP(CqControl* control, POINT* point) {
    if (!control || !point) return false;
    // Floating controls are placed in device coordinates and do not scroll, so their points stay
    // as they are.
    if (!control->IsFloating()) DPtoLP(point);
    return true;
}

// Gives the control's rectangle on the device and the origin to pass to OnDraw. The origin is
// where scene point (0, 0) falls on the device; controls add it to their own position. For a
// floating control both remain unshifted.
void CqScene::LPtoDP(CqControl* control, RECT* rect, POINT* origin) {
    *rect = control->GetPos();
    *origin = POINT{0, 0};
    if (control->IsFloating()) return;
    LPtoDP(rect);
    LPtoDP(origin);
}

// Measures from the viewport's corner: scrolling is taken off, but the viewport's own offset is
// not added as in LPtoDP.
void CqScene::LPtoVP(POINT* point) {
    point->x -= m_data->scrollPos.x;
    point->y -= m_data->scrollPos.y;
}

void CqScene::LPtoVP(RECT* rect) {
    OffsetRect(rect, -m_data->scrollPos.x, -m_data->scrollPos.y);
}

CqControl* CqScene::SetCaptureCtrl(CqControl* control) {
    // The window captures the pen, while the scene remembers for which control. The control that
    // held it before is returned.
    if (HWND window = GetGlueWnd()) SetCapture(window);
    CqControl* previous = m_data->capture;
    m_data->capture = control;
    return previous;
}

void CqScene::ReleaseCaptureCtrl() {
    // While the scene itself owns the pen, the window keeps its capture and only the control is
    // forgotten.
    if (!m_data->sceneOwnsPen) ReleaseCapture();
    m_data->capture = nullptr;
}

void CqScene::ReleaseCaptureCtrl(bool release) {
    if (release) ReleaseCapture();
    m_data->capture = nullptr;
}

CqControl* CqScene::GetCaptureCtrl() const {
    return m_data->capture;
}
CqControl* CqScene::GetFocusCtrl() const {
    return m_data->focus;
}

bool CqScene::IsFocusableCtrl(CqControl* control) const {
    if (!control || !control->IsVisible() || !control->IsEnabled()) return false;
    // With D-pad support any visible, enabled button can take the focus, whatever its own setting.
    // Without it, list views never do.
    if (qfw::Library().dpadSupport) {
        if (control->GetType() == CTRL_BUTTON) return true;
    } else if (control->GetType() == CTRL_LISTVIEW) {
        return false;
    }
    return control->IsFocusable();
}

// Returns the control that had the focus before, also when the new one is refused. A caller that
// must know whether the change took place has to ask GetFocusCtrl.
CqControl* CqScene::SetFocusCtrl(CqControl* control) {
    CqControl* old = m_data->focus;
    if (control == old) return old;
    if (control && !IsFocusableCtrl(control)) return old;
    QFW_REGRESSION(L"CqScene::SetFocusCtrl(Old=0x%08x, New=0x%08x)", Hex(old), Hex(control));
    // The old control is told while it is still recorded as the focus; the new one is recorded
    // before it is told.
    if (old) old->OnKillFocus();
    m_data->focus = control;
    if (!control) return old;
    if (control->GetType() != CTRL_EDIT) {
        // Leaving text entry hides the input panel before the scene scrolls to the new control.
        qfw::ShowSip(false);
        MakeControlVisible(control);
        control->OnSetFocus();
    } else {
        control->OnSetFocus();
        MakeControlVisible(control);
        // The edit window has to be placed last, because MakeControlVisible may just have scrolled
        // the scene.
        static_cast<CqEdit*>(control)->SyncEditWindowPos();
    }
    return old;
}

// Walks the controls in list order and does not wrap around. Without a starting control the search
// begins at the first or last entry; a control that is not in the scene gives null.
CqControl* CqScene::FindNextFocusCtrl(CqControl* control, bool forward) const {
    const auto& list = m_data->controls;
    const int count = static_cast<int>(list.size());
    int index;
    if (!control) {
        index = forward ? 0 : count - 1;
    } else {
        auto it = std::find(list.begin(), list.end(), control);
        if (it == list.end()) return nullptr;
        index = static_cast<int>(it - list.begin()) + (forward ? 1 : -1);
    }
    for (; index >= 0 && index < count; index += forward ? 1 : -1)
        if (IsFocusableCtrl(list[static_cast<size_t>(index)])) return list[static_cast<size_t>(index)];
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Messages

namespace {
// The scene's message map, in its fixed order.
const qfw::MessageMapEntry<CqScene> kSceneMap[] = {
    {WM_DESTROY, &CqScene::OnDestroy},
    {WM_SIZE, &CqScene::OnSize},
    {WM_SETTINGCHANGE, &CqScene::OnSettingChange},
    {WM_ERASEBKGND, &CqScene::OnEraseBkgnd},
    {WM_PAINT, &CqScene::OnPaint},
    {0x119, &CqScene::OnQorGesture},
    {WM_LBUTTONDOWN, &CqScene::OnLButtonDown},
    {WM_MOUSEMOVE, &CqScene::OnMouseMove},
    {WM_LBUTTONUP, &CqScene::OnLButtonUp},
    {WM_ACTIVATE, &CqScene::OnActivate},
    {WM_SETFOCUS, &CqScene::OnSetFocus},
    {WM_KILLFOCUS, &CqScene::OnKillFocus},
    {WM_KEYDOWN, &CqScene::OnKeyDown},
    {WM_KEYUP, &CqScene::OnKeyUp},
    {WM_CHAR, &CqScene::OnChar},
};
}  // namespace

LRESULT CqScene::SceneProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The action key has already reached a focused button or combo box.
    if (message == WM_COMMAND && wParam == 1 /* IDOK */ && lParam == 0 && m_data->focus &&
        (m_data->focus->GetType() == CTRL_BUTTON || m_data->focus->GetType() == CTRL_COMBOBOX))
        return 1;
    // Remains 0 for a message that no entry in the map handles.
    LRESULT result = 0;
    qfw::RunMessageMap(kSceneMap, this, message, wParam, lParam, &result);
    return result;
}

LRESULT CqScene::OnPaint(WPARAM, LPARAM) {
    if (!m_data->buffer) return 1;
    HWND window = GetGlueWnd();
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(window, &ps);
    RECT rect;
    // A newly created buffer has no picture yet, so the whole client area is drawn into it once;
    // after that the clip box is enough.
    if (m_data->fullRepaint) {
        GetClientRect(window, &rect);
        m_data->fullRepaint = false;
    } else {
        GetClipBox(dc, &rect);
    }
    if (HDC memory = OSBBeginPaint(dc, &rect)) {
        // Expanding may draw beyond the rectangle, but only into the buffer: OSBEndPaint copies
        // just the rectangle given to OSBBeginPaint.
        Draw(memory, rect, true);
        OSBEndPaint();
    }
    EndPaint(window, &ps);
    return 1;
}

LRESULT CqScene::OnSize(WPARAM type, LPARAM size) {
    // Minimising and maximising do not touch the buffer.
    if (type != SIZE_RESTORED) return 1;
    QFW_INFO(L"CqScene::OnSize(%d, %d)", LOWORD(size), HIWORD(size));
    CreateOSB(LOWORD(size), HIWORD(size));
    return 1;
}

void CqScene::CreateOSB(int width, int height) {
    if (!m_data->buffer) m_data->buffer = new CqBitmapGDI;
    SIZE size;
    m_data->buffer->GetImageSize(size);
    // The bitmap is made anew only if the size changed or there is none yet; a repeated size
    // message keeps the picture.
    if (size.cx != width || size.cy != height || !m_data->buffer->GetBitmap()) {
        QFW_INFO(L"CqScene::CreateOSB(%d, %d)", width, height);
        m_data->buffer->Create(GetGlueWnd(), width, height, 16);
        m_data->fullRepaint = true;
    }
    // Runs even when the buffer was kept.
    SetScrollSize();
}

LRESULT CqScene::OnDestroy(WPARAM, LPARAM) {
    QFW_REGRESSION(L"CqScene::OnDestroy() hwnd=0x%08x", Hex(GetGlueWnd()));
    // All controls hear of the end while every one of them still exists; ClearScene deletes them
    // only afterwards. The fonts follow later, when no control in the list is left to use them.
    for (CqControl* control : m_data->controls) control->OnDestroy();
    ClearScene();
    ClearGlobalRes();
    delete m_data->caption;
    m_data->caption = nullptr;
    delete m_data->buffer;
    // OnPaint takes a null buffer as the sign that there is nothing to draw.
    m_data->buffer = nullptr;
    if (m_data->paintDC) DeleteDC(m_data->paintDC);
    m_data->paintDC = nullptr;
    if (m_data->scroll) {
        ScrollModule::Instance().DestroyInstance(m_data->scroll);
        m_data->scroll = nullptr;
    }
    return 1;
}

LRESULT CqScene::OnKeyDown(WPARAM key, LPARAM lParam) {
    // The focused control sees the key first, and a nonzero answer means it has used it, so the
    // focus stays.
    if (m_data->focus &&
        m_data->focus->OnKeyDown(static_cast<UINT>(key), LOWORD(lParam), HIWORD(lParam)) != 0)
        return 1;
    // Past the last control FindNextFocusCtrl returns null, which clears the focus; the next Tab
    // or Down then starts again at the first focusable control. Up does the same at the other end.
    if (key == VK_TAB || key == VK_DOWN)
        SetFocusCtrl(FindNextFocusCtrl(m_data->focus, true));
    else if (key == VK_UP)
        SetFocusCtrl(FindNextFocusCtrl(m_data->focus, false));
    return 1;
}

LRESULT CqScene::OnKeyUp(WPARAM key, LPARAM lParam) {
    if (m_data->focus) m_data->focus->OnKeyUp(static_cast<UINT>(key), LOWORD(lParam), HIWORD(lParam));
    return 1;
}

LRESULT CqScene::OnChar(WPARAM character, LPARAM lParam) {
    if (m_data->focus) m_data->focus->OnChar(static_cast<UINT>(character), LOWORD(lParam), HIWORD(lParam));
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Drawing

RECT CqScene::ClientRect() {
    // Without a window the rectangle stays all zero, and clipping against it leaves nothing to
    // draw.
    RECT client{};
    if (HWND window = GetGlueWnd()) GetClientRect(window, &client);
    return client;
}

// Paints the part of the scene inside area, from back to front: background, ordinary controls,
// topmost ones, caption, floating ones, scroll indicator, watermark. HitAnyControl searches the
// controls in the opposite order, so a change to one needs the same change in the other.
void CqScene::Draw(HDC dc, const RECT& area, bool expand) {
    RECT rect = area;
    const RECT client = ClientRect();
    auto deviceRect = [&](CqControl* control, RECT* out, POINT* origin) { LPtoDP(control, out, origin); };
    if (expand) {
        // Controls are compared with the original area, not the growing one. Otherwise one control
        // could pull in its neighbour, and that one the next, until everything was repainted.
        const RECT start = rect;
        for (CqControl* control : m_data->controls) {
            if (!control->IsVisible()) continue;
            RECT r;
            POINT o;
            deviceRect(control, &r, &o);
            if (Meets(r, start)) UnionRect(&rect, &rect, &r);
        }
        IntersectRect(&rect, &rect, &client);
    }
    DrawBG(dc, rect);
    auto drawOne = [&](CqControl* control, bool frame) {
        RECT r, clip;
        POINT origin;
        deviceRect(control, &r, &origin);
        // Controls outside the area are skipped; the others also receive the part that needs
        // drawing.
        if (!IntersectRect(&clip, &r, &rect)) return;
        control->OnDraw(dc, origin, &clip);
        if (frame) DrawHitAreaFrame(dc, control, r);
    };
    for (CqControl* control : m_data->controls)
        if (control->IsVisible() && !control->IsFloating() && !(control->GetExStyle() & QFW_EXSTYLE_TOPMOST))
            drawOne(control, true);
    // Topmost controls are drawn from the end of the list, so the first one in the list ends up in
    // front.
    for (auto it = m_data->controls.rbegin(); it != m_data->controls.rend(); ++it)
        if ((*it)->IsVisible() && !(*it)->IsFloating() && ((*it)->GetExStyle() & QFW_EXSTYLE_TOPMOST))
            drawOne(*it, false);
    if (m_data->caption) drawOne(m_data->caption, false);
    for (CqControl* control : m_data->controls)
        if (control->IsVisible() && control->IsFloating()) drawOne(control, true);
    if (m_data->scrolling && m_data->scroll) {
        // The scroll module gives the indicator's offset and length within the viewport. If it
        // fails, both become 0 and the rectangle has no height.
        int info[2] = {0, 0};
        const RECT& v = m_data->viewport;
        if (FAILED(ScrollModule::Instance().GetIndicatorInfo(m_data->sceneSize.cy, v.bottom - v.top,
                                                             m_data->scrollPos.y, info)))
            info[0] = info[1] = 0;
        const RECT indicator{client.right - 1 - m_data->indicatorWidth, v.top + info[0], client.right - 1,
                             v.top + info[0] + info[1]};
        CqDC(dc).FillSolidRect(&indicator, 0x464646);
    }
    // Bit 0 of the setting puts a red 8 x 8 square in the corner, over everything else.
    if (qfw::Library().watermark & 1) {
        RECT mark{0, 0, 8, 8};
        FillRect(dc, &mark, m_data->watermarkBrush);
    }
}

void CqScene::DrawBG(HDC dc, const RECT& area) {
    RECT rect;
    const RECT client = ClientRect();
    if (!IntersectRect(&rect, &area, &client)) return;
    if (m_data->bgImage) {
        RECT source = rect;
        // The image is anchored to the viewport's corner and ignores the scroll position, so it
        // stands still while the controls scroll over it. With the viewport at 40, device row 60
        // shows image row 20.
        OffsetRect(&source, -m_data->viewport.left, -m_data->viewport.top);
        m_data->bgImage->Draw(dc, rect, 0, &source);
    } else {
        CqDC(dc).FillSolidRect(&rect, m_data->bgColour);
    }
}

// The strip at the viewport's right edge where the indicator is drawn, one pixel wider than the
// indicator itself.
void CqScene::GetIndicatorRect(RECT* rect) const {
    *rect = m_data->viewport;
    rect->left = rect->right - m_data->indicatorWidth - 1;
}

// ---------------------------------------------------------------------------------------------
// Controls

bool CqScene::AddControl(CqControl* control) {
    if (!control) return false;
    // From here on the scene owns the control and deletes it when it is removed, so it must be
    // allocated with new and added only once.
    m_data->controls.push_back(control);
    return true;
}

// Puts the control next to a reference in the list, which also fixes its place in drawing and
// focus order. With shift, all later controls move down by its height and the scene grows by as
// much.
bool CqScene::InsertControl(CqControl* control, CqControl* reference, INSERTPOS position, bool shift) {
    if (!control) return false;
    auto& list = m_data->controls;
    auto it = std::find(list.begin(), list.end(), reference);
    // A reference that is not in the scene inserts nothing.
    if (it == list.end()) return false;
    control->InvalidateRect(nullptr, false);
    if (position == INSERT_AFTER) ++it;
    // Inserting can move the list's storage, so the old iterator is replaced by the returned one.
    it = list.insert(it, control);
    if (shift) {
        SIZE size;
        control->GetSize(&size);
        for (auto next = it + 1; next != list.end(); ++next) (*next)->MoveOffsetY(size.cy, false);
        m_data->sceneSize.cy += size.cy;
        RECT strip;
        GetIndicatorRect(&strip);
        // The indicator's length depends on the scene height, so its strip must be repainted as
        // well.
        InvalidateScene(&strip);
        UpdateScene();
    }
    return true;
}

bool CqScene::InsertControl(CqControl* control, int referenceId, INSERTPOS position, bool shift) {
    // An unknown ID becomes a null reference, which is not in the list, so nothing is inserted.
    return InsertControl(control, GetControl(referenceId), position, shift);
}

// Takes the control out of the scene and deletes it; the caller's pointer is invalid after a true
// result. With shift, later controls move up by its height and the scene shrinks.
bool CqScene::RemoveControl(CqControl* control, bool shift) {
    if (!control) return false;
    auto& list = m_data->controls;
    auto it = std::find(list.begin(), list.end(), control);
    if (it == list.end()) return false;
    // Pen and key messages go through these two pointers, so neither may be left on a deleted
    // control.
    if (m_data->capture == control) m_data->capture = nullptr;
    if (m_data->focus == control) m_data->focus = nullptr;
    // Its area has to be marked while the control still exists to know its position. The size is
    // read now too, as it is needed after the deletion.
    control->InvalidateRect(nullptr, false);
    SIZE size;
    control->GetSize(&size);
    if (shift)
        for (auto next = it + 1; next != list.end(); ++next) (*next)->MoveOffsetY(-size.cy, false);
    list.erase(it);
    delete control;
    if (shift) {
        m_data->sceneSize.cy -= size.cy;
        RECT strip;
        GetIndicatorRect(&strip);
        InvalidateScene(&strip);
        UpdateScene();
    }
    return true;
}

bool CqScene::RemoveControl(int id, bool shift) {
    return RemoveControl(GetControl(id), shift);
}

bool CqScene::RemoveAllControls() {
    std::vector<CqControl*> list;
    // The list is emptied first, so anything a destructor asks of the scene finds no half-deleted
    // controls.
    list.swap(m_data->controls);
    m_data->capture = nullptr;
    m_data->focus = nullptr;
    for (CqControl* control : list) {
        control->InvalidateRect(nullptr, false);
        delete control;
    }
    return true;
}

CqControl* CqScene::GetControl(int id) const {
    // With duplicate IDs the first in list order wins.
    for (CqControl* control : m_data->controls)
        if (control->GetID() == id) return control;
    return nullptr;
}

CqControl* CqScene::GetControl(LPCWSTR name) const {
    if (!name) return nullptr;
    for (CqControl* control : m_data->controls)
        if (control->GetName() && wcscmp(control->GetName(), name) == 0) return control;
    return nullptr;
}

std::vector<CqControl*> CqScene::GetControlList() const {
    // A copy, so the caller can add or remove controls while walking it; the pointers still belong
    // to the scene.
    return m_data->controls;
}

bool CqScene::HitControl(CqControl* control, POINT point) {
    if (!control || !control->IsVisible()) return false;
    // The point is the function's own copy, so the caller's stays in device coordinates.
    if (!control->IsFloating()) DPtoLP(&point);
    return control->OnHitTest(point);
}

bool CqScene::HitControl(int id, POINT point) {
    return HitControl(GetControl(id), point);
}

// Finds the control that should receive the pen at a device point, trying whatever is drawn in
// front first.
CqControl* CqScene::HitAnyControl(POINT point) {
    auto takesPen = [](CqControl* control) {
        // A static control lets the pen through unless its style has 0x4000.
        return control->GetType() != CTRL_STATIC || (control->GetStyle() & 0x4000);
    };
    const auto& list = m_data->controls;
    bool hiddenByLabel = false;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!(*it)->IsFloating() || !HitControl(*it, point)) continue;
        if (takesPen(*it)) return *it;
        // A floating label does not take the pen itself but shields what lies behind it: other
        // floating controls are still tried, the caption and the scene's own controls are not.
        hiddenByLabel = true;
    }
    if (hiddenByLabel || (m_data->caption && HitControl(m_data->caption, point))) return nullptr;
    // Forwards here and backwards below, the reverse of Draw. A label in these two groups shields
    // nothing, and the search goes on to the control behind it.
    for (CqControl* control : list)
        if (!control->IsFloating() && (control->GetExStyle() & QFW_EXSTYLE_TOPMOST) &&
            HitControl(control, point) && takesPen(control))
            return control;
    for (auto it = list.rbegin(); it != list.rend(); ++it)
        if (!(*it)->IsFloating() && !((*it)->GetExStyle() & QFW_EXSTYLE_TOPMOST) && HitControl(*it, point) &&
            takesPen(*it))
            return *it;
    return nullptr;
}

// Checks one radio button and clears the others whose IDs lie between firstId and lastId. A
// checkedId outside that span changes nothing.
bool CqScene::CheckRadioButton(int firstId, int lastId, int checkedId, bool update) {
    if (checkedId < firstId || checkedId > lastId) return false;
    for (CqControl* control : m_data->controls) {
        if (control->GetType() != CTRL_BUTTON) continue;
        const int id = control->GetID();
        // Only buttons whose low four style bits equal 4 belong to the group; other buttons with
        // IDs in the span keep their state.
        if (id < firstId || id > lastId || (control->GetStyle() & 0xF) != 4) continue;
        // Each change is made without an update, so the group is painted once at the end.
        static_cast<CqButton*>(control)->SetCheck(id == checkedId ? 1 : 0, false);
    }
    if (update) UpdateScene();
    return true;
}

void CqScene::SetSIPAutoOn(bool on) {
    for (CqControl* control : m_data->controls)
        if (control->GetType() == CTRL_EDIT) static_cast<CqEdit*>(control)->SetSIPAutoOn(on);
}

bool CqScene::GetFont(int skinFontId, HFONT* font) const {
    for (const auto& [id, handle] : m_data->fonts)
        if (id == skinFontId) {
            // A null pointer just asks whether the ID exists. A miss sets the caller's handle to
            // null.
            if (font) *font = handle;
            return true;
        }
    if (font) *font = nullptr;
    return false;
}

bool CqScene::GetColor(int skinColorId, COLORREF* colour) const {
    for (const auto& [id, value] : m_data->colours)
        if (id == skinColorId) {
            if (colour) *colour = value;
            return true;
        }
    if (colour) *colour = 0;
    return false;
}

void CqScene::ClearScene() {
    SetBGBitmap(nullptr);
    RemoveAllControls();
}

void CqScene::ClearGlobalRes() {
    // The scene owns the font handles; the colours are plain values and need no release.
    for (auto& [id, font] : m_data->fonts) DeleteObject(font);
    m_data->fonts.clear();
    m_data->colours.clear();
}

// ---------------------------------------------------------------------------------------------
// Skin names, size and viewport

void CqScene::SetSkinFilename(LPCWSTR name) {
    if (!name) return;
    wcsncpy(m_data->skinFile, name, 259);
    // wcsncpy writes no terminator when the name fills all 259 characters, so it is set by hand.
    // Longer names are cut.
    m_data->skinFile[259] = 0;
}
LPCWSTR CqScene::GetSkinFilename() const {
    return m_data->skinFile;
}
void CqScene::SetSceneName(LPCWSTR name) {
    if (!name) return;
    wcsncpy(m_data->sceneName, name, 259);
    m_data->sceneName[259] = 0;
}
LPCWSTR CqScene::GetSceneName() const {
    return m_data->sceneName;
}

// Any change of size repaints the whole window.
void CqScene::SetSceneSize(int width, int height) {
    m_data->sceneSize = SIZE{width, height};
    if (HWND window = GetGlueWnd()) ::InvalidateRect(window, nullptr, FALSE);
}

void CqScene::InflateSceneSize(int dw, int dh) {
    SetSceneSize(m_data->sceneSize.cx + dw, m_data->sceneSize.cy + dh);
}
void CqScene::GetSceneSize(SIZE* size) const {
    *size = m_data->sceneSize;
}

// A right or bottom edge of 0 or less stands for the client's edge, and the top never rises above
// the caption's height. With a caption 40 high in a 240 x 320 client, {0,0,0,0} becomes
// {0,40,240,320}.
void CqScene::SetViewportPos(const RECT& rect) {
    const RECT client = ClientRect();
    const int captionHeight =
        m_data->caption ? m_data->caption->GetPos().bottom - m_data->caption->GetPos().top : 0;
    m_data->viewport =
        RECT{rect.left < 0 ? 0 : rect.left, std::max<int>(rect.top, captionHeight),
             rect.right > 0 ? rect.right : client.right, rect.bottom > 0 ? rect.bottom : client.bottom};
}

void CqScene::EnableScrolling(bool on) {
    m_data->scrolling = on;
}
bool CqScene::IsScrollingEnabled() const {
    return m_data->scrolling;
}

// ---------------------------------------------------------------------------------------------
// Background and caption

void CqScene::SetBGColor(COLORREF colour) {
    m_data->bgColour = colour;
}
COLORREF CqScene::GetBGColor() const {
    return m_data->bgColour;
}
IqBitmap* CqScene::GetBGBitmap() const {
    return m_data->bgImage;
}

// The scene releases the old image and takes over the new one, so the caller must not release it.
// Null leaves just the background colour. Nothing is repainted here.
long CqScene::SetBGBitmap(IqBitmap* image) {
    if (m_data->bgImage) CqImageManager::GetInstance()->ReleaseImage(m_data->bgImage);
    m_data->bgImage = image;
    if (image) image->SetBltMode(BLT_TILE, nullptr);
    return 0;
}

long CqScene::LoadBGBitmap(HINSTANCE module, UINT resourceId) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* image = nullptr;
    const long result = CqImageManager::GetInstance()->LoadImageW(module, static_cast<WORD>(resourceId),
                                                                  DISPLAY_TYPE_IMAGE, info, &image);
    // The image starts as null, so a load that delivers none also removes the old background, and
    // DrawBG falls back to the colour.
    SetBGBitmap(image);
    return result;
}

long CqScene::LoadBGBitmap(LPCWSTR path) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* image = nullptr;
    const long result = CqImageManager::GetInstance()->LoadImageW(path, DISPLAY_TYPE_IMAGE, info, &image);
    SetBGBitmap(image);
    return result;
}

void CqScene::SetCaptionText(LPCWSTR text, bool update) {
    if (m_data->caption) m_data->caption->SetText(text, update);
}

// Gives the caption a new picture, stretches it over the client width and takes its height from
// the image; a null image makes the height 0. Returns 1 if the scene has no caption.
long CqScene::SetCaptionBGBitmap(IqBitmap* image) {
    if (!m_data->caption) return 1;
    m_data->caption->SetBkgBmp(image, true);
    int height = 0;
    if (image) {
        RECT area;
        image->GetSrcArea(area);
        height = area.bottom - area.top;
    }
    m_data->caption->SetPos(RECT{0, 0, ClientRect().right, height}, false, true);
    // The viewport is only ever pushed down, never raised again for a lower caption. SetPos must
    // have run before, because SetViewportPos reads the caption's height from its position.
    if (m_data->viewport.top < height) {
        RECT viewport = m_data->viewport;
        viewport.top = height;
        SetViewportPos(viewport);
    }
    return 0;
}

long CqScene::LoadCaptionBGBitmap(HINSTANCE module, UINT resourceId) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* image = nullptr;
    CqImageManager::GetInstance()->LoadImageW(module, static_cast<WORD>(resourceId), DISPLAY_TYPE_IMAGE, info,
                                              &image);
    return SetCaptionBGBitmap(image);
}

long CqScene::LoadCaptionBGBitmap(LPCWSTR path) {
    ST_PIC_INFO info{1, 0, 0, nullptr, 0, nullptr, nullptr};
    IqBitmap* image = nullptr;
    CqImageManager::GetInstance()->LoadImageW(path, DISPLAY_TYPE_IMAGE, info, &image);
    return SetCaptionBGBitmap(image);
}

CqControl* CqScene::GetCaptionCtrl() const {
    return m_data->caption;
}
