// CqPickerWheel: a column of values that drags, coasts and snaps to a row; CqPickerWheelItem, its
// row label.
#include <algorithm>
#include <cstdio>
#include <string>

#include "QorScroll.h"
#include "qfwDraw.h"
#include "qfwImageManager.h"
#include "qfwPickerWheel.h"
#include "trace.h"

namespace {
// Shows a column of text rows, three at a time, whose middle row is the chosen value. The scroll
// position kept in m_cache decides that value: SetValue writes it and GetValue divides it by the
// row height. Pen input goes to the scroll engine, which answers through WheelScrollEvent; a pan
// moves the cache at once, while a flick starts a timer that follows the engine until it stops.
// SnapToItem then aligns a row and calls the owner's callback. Create comes before adding rows,
// since it fixes the row height.
constexpr DWORD kRowStyle = 0x10000005;  // visible; centred both ways
constexpr int kFirstRowId = 10001;
constexpr UINT_PTR kFlickTimer = 1001;
constexpr int kSnapStep = 5;
// A style bit: with it LayoutRows stacks the rows by index, and AdjustHeight leaves the control's
// height alone.
constexpr DWORD kRestacked = 0x100;
}  // namespace

// Owns the rows, the pictures and the timer window. font and owner are borrowed and merely cleared
// at the end.
struct CqPickerWheelData {
    CqPickerWheelData(CqPickerWheel* wheel, CqPickerWheel::ChangedProc changed, CqScene* scene)
        : onChanged(changed), owner(scene) {
        // A timer callback receives a window and an id but no user pointer, so this window,
        // created invisible, carries the wheel in its user data.
        timerWnd = CreateWindowExW(0, L"STATIC", L"", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
        if (timerWnd) SetWindowLongPtrW(timerWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(wheel));
    }
    virtual ~CqPickerWheelData() {
        if (bgImage) CqImageManager::GetInstance()->ReleaseImage(bgImage);
        if (shadowImage) CqImageManager::GetInstance()->ReleaseImage(shadowImage);
        for (CqPickerWheelItem* row : rows) delete row;
        rows.clear();
        if (timerWnd) {
            if (timerId) KillTimer(timerWnd, timerId);
            SetWindowLongPtrW(timerWnd, GWLP_USERDATA, 0);
            DestroyWindow(timerWnd);
        }
        onChanged = nullptr;
        owner = nullptr;
        font = nullptr;
    }
    int visibleRows = 4;
    UINT rowHeight = 72;
    std::vector<CqPickerWheelItem*> rows;
    int panTotal = 0;
    IqBitmap* bgImage = nullptr;
    IqBitmap* shadowImage = nullptr;
    COLORREF bgColor = 0xC8C8C8;
    COLORREF textColor = 0x464646;
    int lastDirection = 1;
    int created = 0;
    // Value of the first row below the leading blank; row k stands for minValue + k - 1.
    int minValue = 0;
    int maxValue = 0;
    HWND timerWnd = nullptr;
    UINT_PTR timerId = 0;
    CqPickerWheel::ChangedProc onChanged;
    CqScene* owner;
    HFONT font = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Row label

CqPickerWheelItem::CqPickerWheelItem(CqPickerWheel* wheel, IqHostListener* host,
                                     IqControlNotifyListener* notify)
    : CqStatic(host, notify), m_wheel(wheel) {}

CqPickerWheelItem::~CqPickerWheelItem() = default;

int CqPickerWheelItem::Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id) {
    return CqStatic::Create(text, style, rect, parent, id);
}

LRESULT CqPickerWheelItem::OnDraw(HDC dc, POINT, const RECT* rect) {
    if (!rect) return 0;
    HFONT font = m_wheel ? m_wheel->GetFont() : nullptr;
    HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
    const int previousMode = SetBkMode(dc, TRANSPARENT);
    COLORREF colour = 0;
    GetTextColor(&colour, 0);
    const COLORREF previousColour = ::SetTextColor(dc, colour);
    RECT r = *rect;
    const LPCWSTR text = GetText();
    // The row's style word is its format: centred both ways (one line, so that it centres).
    if (text) DrawTextW(dc, text, -1, &r, (kRowStyle & 0xFFFF) | DT_SINGLELINE);
    ::SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    if (previousFont) SelectObject(dc, previousFont);
    return 0;
}

RECT CqPickerWheelItem::GetPos() const {
    RECT r = CqStatic::GetPos();
    if (!m_wheel) return r;
    const RECT w = m_wheel->CqControl::GetPos();
    UINT ml, mt, mr, mb;
    m_wheel->GetMargin(&ml, &mt, &mr, &mb);
    // Rows are stored in content coordinates and shifted here by margin and scroll: with the wheel
    // at top 100, a margin of 6 and a position of 80, a row stored at 120 appears at 100 + 6 - 80
    // + 120 = 146.
    OffsetRect(&r, w.left + static_cast<int>(ml),
               w.top + static_cast<int>(mt) - m_wheel->GetScrollPosition());
    return r;
}

void CqPickerWheelItem::InvalidateScene(const RECT*) {
    // Rows are drawn through the cache, so a change marks the whole row there, whatever rectangle
    // was passed.
    if (m_wheel && m_wheel->GetCache()) m_wheel->GetCache()->InvalidateRow(this);
}

void CqPickerWheelItem::UpdateScene() {
    if (m_wheel && m_wheel->GetCache() && m_wheel->GetCache()->RedrawDirtyRows()) m_wheel->PaintToHostOSB();
}

// ---------------------------------------------------------------------------------------------
// Scroll events and the fling timer

int WheelScrollEvent(int event, int, int, int b, DWORD_PTR user) {
    // user is the wheel pointer that Create passed to the engine's Init, and b is the vertical
    // distance. EnableVSync is turned on by a pan and off when the pan ends or a flick begins.
    auto* wheel = reinterpret_cast<CqPickerWheel*>(user);
    if (!wheel) return 0;
    switch (event) {
        case kScrollEventPan:
            EnableVSync(1);
            wheel->ProcessMousePan(b);
            break;
        case kScrollEventPanEnd:
            wheel->ProcessMousePanEnd(b);
            EnableVSync(0);
            break;
        case kScrollEventFlick:
            wheel->ProcessMouseFlick();
            EnableVSync(0);
            break;
        default:
            break;
    }
    return 1;
}

void CALLBACK WheelFlickTimer(HWND window, UINT, UINT_PTR id, DWORD) {
    auto* wheel = reinterpret_cast<CqPickerWheel*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!wheel || id != wheel->m_data->timerId || !wheel->m_scroll || !wheel->m_cache) {
        KillTimer(window, id);
        return;
    }
    POINT next{};
    if (wheel->m_scroll->GetNextScrollPos(&next)) {
        // The engine gives an absolute position and Scroll takes a distance, hence the
        // subtraction.
        wheel->m_cache->Scroll(next.y - wheel->m_cache->Position());
        wheel->PaintToHostOSB();
        return;
    }
    KillTimer(window, id);
    wheel->m_data->timerId = 0;
    wheel->SnapToItem();
}

// ---------------------------------------------------------------------------------------------
// The wheel

CqPickerWheel::CqPickerWheel(CqScene* scene, IqControlNotifyListener* notify, ChangedProc onChanged)
    : CqControl(scene, notify), m_data(new CqPickerWheelData(this, onChanged, scene)) {
    SetType(CTRL_LISTBOX);
}

CqPickerWheel::~CqPickerWheel() {
    // The cache holds the address of m_data->rows and the engine holds this wheel as its user
    // pointer, so both go before m_data.
    delete m_cache;
    m_cache = nullptr;
    if (m_scroll) ScrollModule::Instance().DestroyInstance(m_scroll);
    m_scroll = nullptr;
    delete m_data;
}

RECT CqPickerWheel::InnerRect(const RECT& rect) const {
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    return RECT{rect.left + static_cast<int>(ml), rect.top + static_cast<int>(mt),
                rect.right - static_cast<int>(mr), rect.bottom - static_cast<int>(mb)};
}

BOOL CqPickerWheel::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    m_cache = new CqWheelCache(&m_data->rows);
    ScrollModule::Instance().CreateInstance(&m_scroll);
    m_data->visibleRows = 3;
    const int height = rect.bottom - rect.top;
    // The row height comes from the full height, margins included: 120 gives 40. AdjustHeight
    // later adds the margins around three rows, so with 6 above and below the control becomes 132
    // high.
    m_data->rowHeight = height > 0 ? static_cast<UINT>(height) / 3 : 0;
    if (m_data->rowHeight == 0) {
        // A placeholder without height gives rows of none: nothing could be drawn or picked.
        QFW_ERROR(L"CqPickerWheel::Create(%d) - no room for a row", id);
        return FALSE;
    }
    if (HDC dc = GetDC(parent)) {
        const int width = rect.right - rect.left - static_cast<int>(ml) - static_cast<int>(mr);
        const bool cached =
            m_cache->Init(dc, width, static_cast<int>(m_data->rowHeight) * m_data->visibleRows);
        // A missing scroll engine counts as success: the wheel then shows values but does not
        // drag.
        const bool scrolls =
            !m_scroll || m_scroll->Init(&WheelScrollEvent, reinterpret_cast<DWORD_PTR>(this)) >= 0;
        if (cached && scrolls) {
            m_cache->SetBkColor(m_data->bgColor);
            m_cache->SetBlitMode(1);
        }
        ReleaseDC(parent, dc);
        if (!cached || !scrolls) return FALSE;
    }
    LoadDefaultImage(L"bg_datepicker.png", &m_data->bgImage, 1, 0x21, 0, nullptr);
    LoadDefaultImage(L"img_datepicker_shadow.png", &m_data->shadowImage, 1, 0x21, 0, nullptr);
    m_data->created = 1;
    return CqControl::Create(style | 0x4000, rect, parent, id);
}

const std::vector<CqPickerWheelItem*>& CqPickerWheel::GetRows() const {
    return m_data->rows;
}
int CqPickerWheel::GetRowHeight() const {
    return static_cast<int>(m_data->rowHeight);
}
int CqPickerWheel::GetScrollPosition() const {
    return m_cache ? m_cache->Position() : 0;
}
COLORREF CqPickerWheel::GetBgColour() const {
    return m_data->bgColor;
}

void CqPickerWheel::ClearRows() {
    if (m_data->rows.empty()) return;
    for (CqPickerWheelItem* row : m_data->rows) {
        RemoveChildCtrl(row);
        delete row;
    }
    m_data->rows.clear();
    AdjustHeight();
    if (m_cache) m_cache->Invalidate();
    ConfigureScroll();
}

// An inverted range is ignored and the old rows stay. 1 to 12 makes 14 rows, because a blank row
// at either end lets the first and last value reach the middle of the three visible rows.
void CqPickerWheel::SetRange(int min, int max) {
    if (min > max) return;
    m_data->minValue = min;
    m_data->maxValue = max;
    ClearRows();
    AddItem(L"");
    for (int v = min; v <= max; ++v) {
        wchar_t text[8];
        // Two digits are shown, wrapped into 0 to 99 even for negatives: 2024 gives 24 and -1
        // gives 99.
        swprintf(text, 8, L"%02d", ((v % 100) + 100) % 100);
        AddItem(text);
    }
    AddItem(L"");
}

void CqPickerWheel::SetItems(const wchar_t* const* texts, int count) {
    m_data->minValue = 1;
    m_data->maxValue = count;
    ClearRows();
    AddItem(L"");
    // Values are positions counted from 1. A null text still gets a blank row, so the later values
    // keep their numbers.
    for (int v = 1; v <= count; ++v) AddItem(texts && texts[v - 1] ? texts[v - 1] : L"");
    AddItem(L"");
}

int CqPickerWheel::AddItem(const wchar_t* text) {
    auto& rows = m_data->rows;
    const int k = static_cast<int>(rows.size());
    const int rh = static_cast<int>(m_data->rowHeight);
    const RECT inner = InnerRect(CqControl::GetPos());
    const RECT rect{0, k * rh, inner.right - inner.left, k * rh + rh};
    auto* row = new CqPickerWheelItem(this, m_host, m_notify);
    if (!row->Create(text, kRowStyle, rect, GetParentWnd(), kFirstRowId + k)) {
        delete row;
        return -1;
    }
    row->SetTextColor(m_data->textColor, 0, false);
    // Later rows copy colours and font from the first row, so they match it; the first row of a
    // child wheel takes them from the parent.
    CqControl* from = k > 0 ? rows[0] : (IsChildControl() ? GetParentCtrl() : nullptr);
    if (from) {
        COLORREF colour;
        for (int state = 0; state < 7 && from->GetTextColor(&colour, state); ++state)
            row->SetTextColor(colour, state, false);
        if (HFONT font = from->GetFont()) row->SetFont(font, false);
    }
    rows.push_back(row);
    AddChildCtrl(row);
    AdjustHeight();
    if (m_cache) m_cache->Invalidate();
    ConfigureScroll();
    return k + 1;
}

void CqPickerWheel::AdjustHeight() {
    if (GetStyle() & kRestacked) return;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    const int shown = std::min(static_cast<int>(m_data->rows.size()), m_data->visibleRows);
    const int rh = static_cast<int>(m_data->rowHeight);
    RECT r = CqControl::GetPos();
    r.bottom = r.top + static_cast<int>(mt) + shown * rh + static_cast<int>(mb);
    // The base SetPos is called because the wheel's own would lay out the rows, return to position
    // 0, and do nothing at all when there are no rows.
    CqControl::SetPos(r, false, false);
    if (m_cache) m_cache->SetSize(r.right - r.left - static_cast<int>(ml) - static_cast<int>(mr), shown * rh);
}

void CqPickerWheel::LayoutRows() {
    const RECT inner = InnerRect(CqControl::GetPos());
    const int width = inner.right - inner.left, rh = static_cast<int>(m_data->rowHeight);
    const bool restack = GetStyle() & kRestacked;
    for (size_t k = 0; k < m_data->rows.size(); ++k) {
        CqPickerWheelItem* row = m_data->rows[k];
        // GetPos would add the margin and scroll offset. Without restacking, the rows keep their
        // top and bottom and just the width follows the control.
        RECT r = row->ContentRect();
        if (restack) r = RECT{0, static_cast<int>(k) * rh, 0, static_cast<int>(k + 1) * rh};
        r.left = 0;
        r.right = width;
        row->CqControl::SetPos(r, false, false);
    }
    if (m_cache) {
        m_cache->SetSize(width, inner.bottom - inner.top);
        m_cache->Invalidate();
    }
}

void CqPickerWheel::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    CqControl::SetMargin(left, top, right, bottom, false);
    LayoutRows();
    InvalidateRect(nullptr, update);
}

void CqPickerWheel::SetPos(const RECT& rect, bool update, bool) {
    if (rect.right == 0 && rect.bottom == 0) {
        if (m_cache) m_cache->Invalidate();
        return;
    }
    // A wheel without rows ignores a move, so it has to be filled first.
    if (m_data->rows.empty()) return;
    CqControl::SetPos(rect, update, false);
    LayoutRows();
    const RECT inner = InnerRect(rect);
    if (m_cache) {
        m_cache->SetSize(inner.right - inner.left, inner.bottom - inner.top);
        // Moving the wheel returns it to its first value; call SetValue afterwards to keep
        // another.
        m_cache->SetPosition(0);
        m_cache->Invalidate();
    }
    ConfigureScroll();
    InvalidateRect(nullptr, update);
}

HFONT CqPickerWheel::GetFont() {
    return m_data->font;
}

void CqPickerWheel::SetFont(HFONT font, bool update) {
    // The handle is stored and not deleted by the wheel, so the caller must keep the font alive as
    // long as the wheel may draw.
    m_data->font = font;
    if (m_cache) m_cache->Invalidate();
    InvalidateRect(nullptr, update);
}

// Returns the value before the change, or 0 when the new one is out of range. The owner's callback
// is not run.
int CqPickerWheel::SetValue(int value) {
    if (value < m_data->minValue || value > m_data->maxValue) return 0;
    const int before = GetValue();
    // With minValue 1 and rows 40 high, value 5 goes to position 160: row 4 is at the top and row
    // 5, showing the value, in the middle.
    if (m_cache) m_cache->SetPosition(static_cast<int>(m_data->rowHeight) * (value - m_data->minValue));
    InvalidateRect(nullptr, false);
    return before;
}

int CqPickerWheel::GetValue() const {
    const int pos = GetScrollPosition();
    const int rows = static_cast<int>(m_data->rows.size());
    if (rows < 3 || m_data->rowHeight == 0) return m_data->minValue;
    // Position 170 with rows of 40 gives 4, so value 5 when minValue is 1; between rows the result
    // rounds down. The cap on the next line allows for the blank rows: 14 rows permit at most 11,
    // the twelfth value.
    int t = pos < 0 ? 0 : static_cast<int>(static_cast<UINT>(pos) / m_data->rowHeight);
    t = std::min(t, rows - 3);
    return m_data->minValue + t;
}

int CqPickerWheel::GetValueCount() const {
    return static_cast<int>(m_data->rows.size()) - 2;
}

bool CqPickerWheel::IsScrolling() const {
    return m_scroll && m_scroll->IsFlicking();
}

int CqPickerWheel::ContentSize() const {
    return static_cast<int>(m_data->rows.size()) * static_cast<int>(m_data->rowHeight);
}

void CqPickerWheel::ConfigureScroll() {
    if (!m_cache || !m_scroll) return;
    const RECT inner = InnerRect(CqControl::GetPos());
    const int view = (GetStyle() & kRestacked) ? inner.bottom - inner.top
                                               : static_cast<int>(m_data->rowHeight) * m_data->visibleRows;
    // 14 rows of 40 make 560; with 120 in view the farthest position is 440, the twelfth value.
    // SetValue moves the cache without telling the engine, so a drag or flick must call this
    // first.
    m_scroll->SetScrollRange(ContentSize(), view, m_cache->Position());
}

// ---------------------------------------------------------------------------------------------
// Input

LRESULT CqPickerWheel::OnLButtonDown(POINT point) {
    // With no more rows than fit, as for a single value, the pen is ignored. OnLButtonUp tests the
    // same condition, so capture is released as it was taken.
    if (m_scroll && static_cast<int>(m_data->rows.size()) > m_data->visibleRows) {
        ConfigureScroll();
        m_scroll->OnPenDown(&point);
        if (!IsChildControl() && m_host) m_host->SetCaptureCtrl(this);
    }
    return 0;
}

LRESULT CqPickerWheel::OnLButtonUp(POINT point) {
    if (m_scroll && static_cast<int>(m_data->rows.size()) > m_data->visibleRows) {
        m_scroll->OnPenUp(&point);
        if (!IsChildControl() && m_host) m_host->ReleaseCaptureCtrl();
    }
    return 0;
}

LRESULT CqPickerWheel::OnMouseMove(POINT point) {
    if (m_scroll) m_scroll->OnPenMove(&point);
    return 0;
}

LRESULT CqPickerWheel::OnQorGesture(WPARAM wParam, LPARAM lParam) {
    // The cast holds just for version 2 of the scroll module, so the version is tested first.
    if (m_scroll && ScrollModule::Instance().Version() == 2)
        static_cast<IQorScroll2*>(m_scroll)->OnGesture(GetParentWnd(), 0x119, wParam, lParam);
    return 0;
}

void CqPickerWheel::ProcessMousePan(int dy) {
    if (!m_cache || !m_host) return;
    m_cache->Scroll(dy);
    m_data->panTotal += dy;
    m_data->lastDirection = dy > 0;
    PaintToHostOSB();
}

void CqPickerWheel::ProcessMousePanEnd(int dy) {
    if (!m_cache) return;
    const RECT inner = InnerRect(CqControl::GetPos());
    const int pos = m_cache->Position();
    // With content of 560 and a view of 120, position 450 reaches 570, past the end, and starts a
    // flick. Inside the range the last distance is applied.
    if (pos < 0 || pos + (inner.bottom - inner.top) > ContentSize())
        ProcessMouseFlick();  // past an end: the engine's bounce brings it back
    else
        ProcessMousePan(dy);
    // After a flick the timer calls SnapToItem again when it ends, so the callback can run twice
    // for one gesture.
    SnapToItem();
    m_data->panTotal = 0;
}

void CqPickerWheel::ProcessMouseFlick() {
    if (!m_cache || !m_scroll || !m_host) return;
    const float velocity = m_scroll->GetVelocity();
    ConfigureScroll();
    m_scroll->Flick(velocity);
    // One timer at a time: a new flick stops the running one. The timer polls the engine, and
    // WheelFlickTimer ends it.
    if (m_data->timerId) KillTimer(m_data->timerWnd, m_data->timerId);
    m_data->timerId = SetTimer(m_data->timerWnd, kFlickTimer, 1, &WheelFlickTimer);
}

void CqPickerWheel::SnapToItem() {
    if (!m_cache || m_data->rowHeight == 0) return;
    const int pos = m_cache->Position();
    // Above the first row a fling back is under way; it snaps when it stops.
    if (pos >= 0) {
        const int rh = static_cast<int>(m_data->rowHeight);
        const int r = pos % rh;
        // The nearer row wins and an exact half goes back. With rows of 40, position 170 leaves 10
        // and moves -10, while 190 leaves 30 and moves +10.
        int remaining = r == 0 ? 0 : (r > rh / 2 ? rh - r : -r);
        while (remaining != 0) {
            const int step = remaining > 0 ? std::min(kSnapStep, remaining) : std::max(-kSnapStep, remaining);
            m_cache->Scroll(step);
            remaining -= step;
            PaintToHostOSB();
            Sleep(1);
        }
    }
    // Runs even if nothing moved or the value is the same as before, so an owner that cares must
    // compare.
    if (m_data->onChanged) m_data->onChanged(m_data->owner);
}

// ---------------------------------------------------------------------------------------------
// Drawing

LRESULT CqPickerWheel::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    if (!(GetStyle() & QFW_STYLE_VISIBLE)) return 0;
    RECT rect = CqControl::GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    const RECT inner = InnerRect(rect);
    if (m_data->bgImage) {
        m_data->bgImage->Draw(dc, rect, 0, nullptr);
    } else {
        RECT fill = inner;
        if (clip) IntersectRect(&fill, &inner, clip);
        CqDC(dc).FillSolidRect(&fill, m_data->bgColor);
    }
    if (m_cache) m_cache->Draw(dc, POINT{inner.left, inner.top});
    if (m_data->shadowImage) m_data->shadowImage->Draw(dc, rect, 0, nullptr);
    return 0;
}

void CqPickerWheel::DrawImmediate(HDC dc, POINT origin) {
    if (!(GetStyle() & QFW_STYLE_VISIBLE)) return;
    RECT rect = CqControl::GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    const RECT inner = InnerRect(rect);
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    const double width = rect.right - rect.left, height = rect.bottom - rect.top;
    RECT source{};
    if (m_data->bgImage && width > 0 && height > 0) {
        m_data->bgImage->GetSrcArea(source);
        const double sw = source.right - source.left, sh = source.bottom - source.top;
        // Just the inside is repainted, so the picture's margins are cut off in its own scale: a
        // margin of 6 on a control 132 high, with a source 264 high, removes 12.
        source.left += static_cast<int>(ml * sw / width);
        source.top += static_cast<int>(mt * sh / height);
        source.right -= static_cast<int>(mr * sw / width);
        source.bottom -= static_cast<int>(mb * sh / height);
        m_data->bgImage->Draw(dc, inner, 0, &source);
    } else {
        // Without the picture the keyed copy needs its background under it.
        CqDC(dc).FillSolidRect(&inner, m_data->bgColor);
    }
    if (m_cache) m_cache->Draw(dc, POINT{inner.left, inner.top});
    // source was cut from bgImage, so the shadow needs that picture present, and it fits when both
    // have the same dimensions.
    if (m_data->shadowImage && m_data->bgImage) m_data->shadowImage->Draw(dc, inner, 0, &source);
}

void CqPickerWheel::PaintToHostOSB() {
    if (!m_host) return;
    HWND parent = GetParentWnd();
    HDC dc = GetDC(parent);
    if (!dc) return;
    POINT origin{0, 0};
    m_host->LPtoDP(&origin);
    RECT rect = CqControl::GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    RECT viewport{};
    if (m_host->GetViewport(&viewport) && !IsRectEmpty(&viewport)) IntersectRect(&rect, &rect, &viewport);
    // Drawing goes straight into the host's off-screen buffer without waiting for a paint message,
    // which lets the snap loop and the timer show their steps. A null context skips the drawing.
    if (HDC memory = m_host->OSBBeginPaint(dc, &rect)) {
        DrawImmediate(memory, origin);
        m_host->OSBEndPaint();
    }
    ReleaseDC(parent, dc);
}
