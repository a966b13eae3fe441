// CqControl: the base of every control.
#include <algorithm>
#include <cwchar>
#include <string>

#include "library.h"
#include "qfwControl.h"
#include "qfwImageManager.h"
#include "qfwSkin.h"

// Holds a control's geometry, style, background and child links, and turns changes of them into
// repaint requests. Setters write into this record, which the constructor allocates and the
// destructor deletes; those that change the look end in InvalidateRect, which maps the area and
// passes it to the host. Without a host the state still changes but no repaint is requested.
// Moves, visibility, text colours and fonts travel down the child list, while a parent pointer
// leads back up. Default pictures come from descriptions in the registry, read by one
// LoadDefaultImage and loaded by the other.
struct CqControlData {
    em_CtrlType type = CTRL_BUTTON;
    std::wstring name;
    // Kept apart from the string so that GetName can return null for an unnamed control instead of
    // an empty text.
    bool named = false;
    int id = 0;
    bool floating = false;
    RECT rect{0, 0, 100, 100};
    DWORD style = 0;
    DWORD exStyle = 0;
    bool contextMenu = false;
    HWND parent = nullptr;
    UINT margin[4] = {};
    // Left, top, right, bottom, the same order as margin. OnHitTest applies them to a copy, so
    // GetPos still returns the plain rectangle.
    UINT hitExp[4] = {};
    IqBitmap* background = nullptr;
    bool backgroundOwned = false;
    COLORREF bgColor = 0xFFFFFF;
    // White is also the default of bgColor, so the colour alone cannot tell whether one was set.
    bool bgColorSet = false;
    CqControl* parentControl = nullptr;
    // Pointers only: the destructor deletes no child. Order matters, since the first child answers
    // GetTextColor and GetFont.
    std::vector<CqControl*> children;
};

CqControl::CqControl(IqHostListener* host, IqControlNotifyListener* notify)
    : m_host(host), m_notify(notify), m_data(new CqControlData) {}

// A borrowed background is left to its owner; only an owned reference goes back to the image
// manager.
CqControl::~CqControl() {
    if (m_data->backgroundOwned && m_data->background)
        CqImageManager::GetInstance()->ReleaseImage(m_data->background);
    delete m_data;
}

// The right and bottom edges are exclusive. A control from x 10 to 50 with expansions of 5 on the
// left and 8 on the right is hit from x 5 to 57.
bool CqControl::OnHitTest(POINT point) {
    RECT rect = GetPos();
    rect.left -= static_cast<LONG>(m_data->hitExp[0]);
    rect.top -= static_cast<LONG>(m_data->hitExp[1]);
    rect.right += static_cast<LONG>(m_data->hitExp[2]);
    rect.bottom += static_cast<LONG>(m_data->hitExp[3]);
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// Makes no window and requests no repaint; it only records the values, so it can run again on an
// existing control to give it a new place.
BOOL CqControl::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    m_data->rect = rect;
    m_data->parent = parent;
    m_data->id = id;
    SetStyle(style);
    return TRUE;
}

RECT CqControl::GetPos() const {
    return m_data->rect;
}
void CqControl::SetStyle(DWORD style) {
    m_data->style = style;
}
void CqControl::SetExStyle(DWORD exStyle) {
    m_data->exStyle = exStyle;
}

// Invalidates twice, once with the old rectangle and once with the new, so that the vacated area
// is repainted too. Only the second call passes on update, which lets one scene update cover both.
void CqControl::SetPos(const RECT& rect, bool update, bool moveChildren) {
    InvalidateRect(nullptr, false);
    if (moveChildren) {
        const RECT& old = m_data->rect;
        const int dx = rect.left - old.left, dy = rect.top - old.top;
        const int dw = (rect.right - rect.left) - (old.right - old.left);
        const int dh = (rect.bottom - rect.top) - (old.bottom - old.top);
        for (CqControl* child : m_data->children) {
            // Each child keeps its distance from all four parent edges. If the parent goes from
            // 0..100 to 10..130, dx is 10 and dw is 20, so a child at 20..40 becomes 30..70: still
            // 20 from the left and 60 from the right.
            RECT r = child->GetPos();
            child->SetPos(RECT{r.left + dx, r.top + dy, r.right + dx + dw, r.bottom + dy + dh}, false, true);
        }
    }
    // The differences above read the old value through a reference to this same field, so the
    // assignment has to stay below them.
    m_data->rect = rect;
    InvalidateRect(nullptr, update);
}

// Null is accepted and leaves the control without a background. Nothing is invalidated here, so a
// visible change needs a repaint from the caller.
long CqControl::SetBkgBmp(IqBitmap* image, bool owned) {
    // An owned picture's reference goes back even when the same picture comes again: the caller
    // hands over a reference of its own.
    if (m_data->backgroundOwned && m_data->background)
        CqImageManager::GetInstance()->ReleaseImage(m_data->background);
    m_data->background = image;
    m_data->backgroundOwned = owned;
    return 0;
}

// Removes an owned picture only; a borrowed one stays in place and the result is false. Both
// fields are cleared so that the destructor does not release the reference a second time.
bool CqControl::ResetBkgBmp() {
    if (!m_data->backgroundOwned || !m_data->background) return false;
    CqImageManager::GetInstance()->ReleaseImage(m_data->background);
    m_data->background = nullptr;
    m_data->backgroundOwned = false;
    return true;
}

// No text colour is stored at this level: the first child answers, and without children the result
// is false and color is left untouched.
bool CqControl::GetTextColor(COLORREF* color, int index) {
    return !m_data->children.empty() && m_data->children.front()->GetTextColor(color, index);
}

void CqControl::SetTextColor(COLORREF color, int index, bool update) {
    for (CqControl* child : m_data->children) child->SetTextColor(color, index, update);
}

void CqControl::ResetTextColor(bool update) {
    for (CqControl* child : m_data->children) child->ResetTextColor(update);
}

// The stored colour is written even when none was set, in which case it is white; the return value
// tells the two apart.
bool CqControl::GetBgColor(COLORREF* color) {
    if (color) *color = m_data->bgColor;
    return m_data->bgColorSet;
}

void CqControl::SetBgColor(COLORREF color, bool update) {
    m_data->bgColor = color;
    m_data->bgColorSet = true;
    InvalidateRect(nullptr, update);
}

void CqControl::ResetBgColor(bool update) {
    m_data->bgColor = 0xFFFFFF;
    m_data->bgColorSet = false;
    InvalidateRect(nullptr, update);
}

HFONT CqControl::GetFont() {
    return m_data->children.empty() ? nullptr : m_data->children.front()->GetFont();
}

// Children are told not to update, so the scene is updated at most once for this level, by the
// call at the end.
void CqControl::SetFont(HFONT font, bool update) {
    for (CqControl* child : m_data->children) child->SetFont(font, false);
    InvalidateRect(nullptr, update);
}

void CqControl::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    m_data->margin[0] = left;
    m_data->margin[1] = top;
    m_data->margin[2] = right;
    m_data->margin[3] = bottom;
    InvalidateRect(nullptr, update);
}

void CqControl::InvalidateScene(const RECT* rect) {
    if (m_host) m_host->InvalidateScene(rect);
}

void CqControl::UpdateScene() {
    if (m_host) m_host->UpdateScene();
}

em_CtrlType CqControl::GetType() const {
    return m_data->type;
}
void CqControl::SetType(em_CtrlType type) {
    m_data->type = type;
}
int CqControl::GetID() const {
    return m_data->id;
}
LPCWSTR CqControl::GetName() const {
    return m_data->named ? m_data->name.c_str() : nullptr;
}

// Null and empty names both make the control unnamed. The flag is worked out first because a null
// pointer must not reach the string assignment.
void CqControl::SetName(LPCWSTR name) {
    m_data->named = name && *name;
    m_data->name = m_data->named ? name : L"";
}

void CqControl::GetSize(SIZE* size) const {
    size->cx = m_data->rect.right - m_data->rect.left;
    size->cy = m_data->rect.bottom - m_data->rect.top;
}

DWORD CqControl::GetStyle() const {
    return m_data->style;
}
DWORD CqControl::GetExStyle() const {
    return m_data->exStyle;
}
HWND CqControl::GetParentWnd() const {
    return m_data->parent;
}
bool CqControl::IsVisible() const {
    return m_data->style & QFW_STYLE_VISIBLE;
}
bool CqControl::IsEnabled() const {
    return !(m_data->style & QFW_STYLE_DISABLED);
}

// Returns the former state. When nothing changes it returns before the loop, so children whose
// visibility differs from the parent's keep theirs.
bool CqControl::Show(bool show, bool update) {
    const bool previous = IsVisible();
    if (previous == show) return previous;
    m_data->style = show ? (m_data->style | QFW_STYLE_VISIBLE) : (m_data->style & ~QFW_STYLE_VISIBLE);
    for (CqControl* child : m_data->children) child->Show(show, false);
    InvalidateRect(nullptr, update);
    return previous;
}

// Unlike Show, this leaves the children's own flags alone.
bool CqControl::Enable(bool enable, bool update) {
    const bool previous = IsEnabled();
    if (previous == enable) return previous;
    m_data->style = enable ? (m_data->style & ~QFW_STYLE_DISABLED) : (m_data->style | QFW_STYLE_DISABLED);
    InvalidateRect(nullptr, update);
    return previous;
}

bool CqControl::IsContextMenu() const {
    return m_data->contextMenu;
}
void CqControl::EnableContextMenu(bool on) {
    m_data->contextMenu = on;
}
bool CqControl::IsFloating() const {
    return m_data->floating;
}
void CqControl::SetFloating(bool floating) {
    m_data->floating = floating;
}

// A null rect means the whole control. The area is copied because LPtoDP converts in place; a
// floating control's rectangle is passed on unconverted, as it is already taken to be in device
// units.
void CqControl::InvalidateRect(const RECT* rect, bool update) {
    if (!m_host) return;
    RECT area = rect ? *rect : m_data->rect;
    if (!m_data->floating) m_host->LPtoDP(&area);
    InvalidateScene(&area);
    if (update) UpdateScene();
}

// The size is kept, so SetPos finds no growth and children are only shifted. The other Move
// functions all end here: 10,10,60,40 moved to 100,20 gives 100,20,150,50.
void CqControl::Move(int x, int y, bool update) {
    const RECT& r = m_data->rect;
    SetPos(RECT{x, y, x + (r.right - r.left), y + (r.bottom - r.top)}, update, true);
}
void CqControl::MoveX(int x, bool update) {
    Move(x, m_data->rect.top, update);
}
void CqControl::MoveY(int y, bool update) {
    Move(m_data->rect.left, y, update);
}
void CqControl::MoveOffset(int dx, int dy, bool update) {
    Move(m_data->rect.left + dx, m_data->rect.top + dy, update);
}
void CqControl::MoveOffsetX(int dx, bool update) {
    MoveOffset(dx, 0, update);
}
void CqControl::MoveOffsetY(int dy, bool update) {
    MoveOffset(0, dy, update);
}

IqBitmap* CqControl::GetBkgBmp() const {
    return m_data->background;
}

void CqControl::GetMargin(UINT* left, UINT* top, UINT* right, UINT* bottom) const {
    if (left) *left = m_data->margin[0];
    if (top) *top = m_data->margin[1];
    if (right) *right = m_data->margin[2];
    if (bottom) *bottom = m_data->margin[3];
}

void CqControl::GetHitExp(UINT* left, UINT* top, UINT* right, UINT* bottom) const {
    if (left) *left = m_data->hitExp[0];
    if (top) *top = m_data->hitExp[1];
    if (right) *right = m_data->hitExp[2];
    if (bottom) *bottom = m_data->hitExp[3];
}

void CqControl::SetHitExp(UINT left, UINT top, UINT right, UINT bottom) {
    m_data->hitExp[0] = left;
    m_data->hitExp[1] = top;
    m_data->hitExp[2] = right;
    m_data->hitExp[3] = bottom;
}

// Sets both directions of the link, the list entry here and the parent pointer in the child,
// without taking ownership.
void CqControl::AddChildCtrl(CqControl* child) {
    if (!child) return;
    m_data->children.push_back(child);
    child->m_data->parentControl = this;
}

void CqControl::RemoveChildCtrl(CqControl* child) {
    if (!child) return;
    auto it = std::find(m_data->children.begin(), m_data->children.end(), child);
    // A control that is not in this list may belong to another parent, so its parent pointer is
    // left as it is.
    if (it == m_data->children.end()) return;
    child->m_data->parentControl = nullptr;
    m_data->children.erase(it);
}

int CqControl::GetChildCtrlNum() const {
    return static_cast<int>(m_data->children.size());
}
CqControl* CqControl::GetChildCtrl(int index) const {
    return index >= 0 && index < GetChildCtrlNum() ? m_data->children[static_cast<size_t>(index)] : nullptr;
}
bool CqControl::IsChildControl() const {
    return m_data->parentControl != nullptr;
}
CqControl* CqControl::GetParentCtrl() const {
    return m_data->parentControl;
}

// Reads the description of a shared picture from the registry key named after typeName. FileName
// must exist and be a string; the other values fall back to defaults.
bool CqControl::LoadDefaultImage(LPCWSTR typeName, IqBitmap** image) {
    if (!typeName || !image) return false;
    std::wstring keyName = std::wstring(L"SOFTWARE\\Qor\\SharedResource\\") + typeName;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, keyName.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    wchar_t file[130] = {};  // 260 bytes
    // One character is held back from the size so that the last element stays zero and ends the
    // string even if the stored data has no terminator. A longer value makes the query fail.
    DWORD size = sizeof(file) - sizeof(wchar_t);
    DWORD type = 0;
    if (RegQueryValueExW(key, L"FileName", nullptr, &type, reinterpret_cast<BYTE*>(file), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ) {
        RegCloseKey(key);
        return false;
    }
    // Yields the fallback when a value is absent or larger than four bytes. The length is set
    // afresh each time because the query overwrites it. It uses the open key, so all reads must
    // come before RegCloseKey.
    auto read = [&](const wchar_t* name, DWORD fallback) {
        DWORD value = 0, length = sizeof(value);
        return RegQueryValueExW(key, name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &length) ==
                       ERROR_SUCCESS
                   ? value
                   : fallback;
    };
    const DWORD blocks = read(L"Block", 1), flags = read(L"OPCode", 0);
    RECT grid{static_cast<LONG>(read(L"GridLeft", 0)), static_cast<LONG>(read(L"GridTop", 0)),
              static_cast<LONG>(read(L"GridRight", 0)), static_cast<LONG>(read(L"GridBottom", 0))};
    const DWORD key_color = read(L"KeyColor", 0xFF00FF);
    RegCloseKey(key);
    const bool useGrid = (flags & 1) && !IsRectEmpty(&grid);
    return LoadDefaultImage(file, image, static_cast<int>(blocks), flags, (flags & 0x10) ? key_color : 0,
                            useGrid ? &grid : nullptr);
}

// Once the arguments pass the check, the output is cleared, so a later failure leaves it null.
bool CqControl::LoadDefaultImage(LPCWSTR fileName, IqBitmap** image, int blocks, DWORD flags, COLORREF key,
                                 const RECT* grid) {
    if (!fileName || !*fileName || !image) return false;
    *image = nullptr;
    // The count is limited to 1..127 before it is narrowed to a signed char: 0 becomes 1 and 200
    // becomes 127, where a bare cast would make 200 negative.
    ST_PIC_INFO info{static_cast<signed char>(blocks < 1 ? 1 : (blocks > 127 ? 127 : blocks)),
                     0,
                     0,
                     nullptr,
                     0,
                     nullptr,
                     nullptr};
    wchar_t path[260];
    IqBitmap* loaded = nullptr;
    // The program's folder first; the skin manager's finder applies the same 260-character rule.
    if (CqSkinManager::_GetFullPathByFileName(fileName, path, 260))
        CqImageManager::GetInstance()->LoadImageW(path, DISPLAY_TYPE_IMAGE, info, &loaded);
    if (!loaded) return false;
    // The lower bit wins in both pairs: flags 0x33 gives a colour key and a nine-part grid, not
    // alpha or tiling.
    if (flags & 0x10)
        loaded->SetTrasparentMode(TRANS_KEYCOLOR, static_cast<long>(key));
    else if (flags & 0x20)
        loaded->SetTrasparentMode(TRANS_ALPHA, static_cast<long>(key));
    RECT gridCopy = grid ? *grid : RECT{};
    if (flags & 1)
        loaded->SetBltMode(BLT_NINEGRID, grid ? &gridCopy : nullptr);
    else if (flags & 2)
        loaded->SetBltMode(BLT_TILE, nullptr);
    *image = loaded;
    return true;
}

// Draws only when bit 2 of the watermark setting is on, and never for static controls. The frame
// is rect widened by the same four expansions that OnHitTest uses.
bool DrawHitAreaFrame(HDC dc, const CqControl* control, const RECT& rect) {
    if (!(qfw::Library().watermark & 2) || !control || control->GetType() == CTRL_STATIC) return false;
    UINT l, t, r, b;
    control->GetHitExp(&l, &t, &r, &b);
    HPEN pen = CreatePen(PS_DASH, 1, 0x0000FF);
    HGDIOBJ oldPen = SelectObject(dc, pen);
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, rect.left - static_cast<int>(l), rect.top - static_cast<int>(t),
              rect.right + static_cast<int>(r), rect.bottom + static_cast<int>(b));
    // The former objects go back into the device context before the pen is deleted, since GDI
    // objects must not be deleted while selected. The brush is a stock object and needs no
    // deletion.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(pen);
    return true;
}
