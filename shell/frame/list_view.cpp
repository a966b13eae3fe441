/*
 * Provides the base of the list tabs: data that owns items and bitmaps, a view with do-nothing
 * defaults, and the list behaviour on top. LayoutItems stacks the visible items below the title;
 * ScrollItems and HitTest then work on the rectangles stored in the items, so scrolling moves the
 * items themselves. Up and Down change the selection and Enter runs the selected item's command.
 * The bitmap helpers share one calculation that trims a picture to the clip's rows. Changes reach
 * the screen through RepaintFrameWindow, which paints before it returns.
 */
#include "frame/list_view.h"

#include <initializer_list>
#include <algorithm>
#include <cstdlib>

#include "frame/bitmap_blend.h"
#include "frame/frame_control.h"
#include "frame/widget_manager.h"

// ---- WidgetData --------------------------------------------------------------------------------

WidgetData::~WidgetData() {
    // A virtual call in a destructor reaches this class's own version, as the derived part is
    // already gone. A derived class with more to free has to do so in its own destructor.
    ClearData();
}

bool WidgetData::Initialize() {
    return true;
}

void WidgetData::ClearData() {
    // A bitmap may be shared by several items or by the data: each handle is deleted once.
    List<HBITMAP> deleted;
    // The list of deleted handles spans the item loop and the data's own bitmaps below. Each field
    // is also nulled, so calling ClearData again deletes nothing twice.
    auto deleteOnce = [&deleted](HBITMAP* bitmap) {
        if (*bitmap == nullptr) return;
        bool seen = false;
        for (int i = 0; i < deleted.GetCount() && !seen; ++i) seen = *deleted.GetAt(i) == *bitmap;
        if (!seen) {
            DeleteObject(*bitmap);
            deleted.Add(*bitmap);
        }
        *bitmap = nullptr;
    };
    for (int i = 0; i < items_.GetCount(); ++i) {
        WidgetItem* item = *items_.GetAt(i);
        for (HBITMAP& bitmap : item->bitmaps) deleteOnce(&bitmap);
        delete item;
    }
    items_.RemoveAll();
    for (HBITMAP* bitmap : {&m_hBmpFocusedBar, &m_hBmpFocusedBarPress, &m_hBmpSeparatorLine,
                            &m_hBmpSeparatorLineMask, &m_hBmpIcon, &m_hBmpIconMask})
        deleteOnce(bitmap);
}

bool WidgetData::AddItem(WidgetItem* item) {
    return item != nullptr && items_.Add(item);
}

WidgetItem* WidgetData::GetItem(int index) const {
    if (index < 0 || index >= items_.GetCount()) return nullptr;
    return *items_.GetAt(index);
}

int* WidgetData::GetItemCommand(int index) {
    WidgetItem* item = GetItem(index);
    // The result is never null, so callers may dereference it directly: index -1, meaning no
    // selection, gives the default command. A pointer into an item is valid only as long as that
    // item lives.
    return item != nullptr ? &item->commandId : &m_nDefaultCommand;
}

void WidgetData::RemoveItem(int index) {
    // The caller has to fetch the pointer with GetItem first. Once out of the list, the item is
    // beyond the reach of ClearData and is the caller's to delete.
    items_.RemoveAt(index);
}

// ---- WidgetView --------------------------------------------------------------------------------

HRESULT WidgetView::Initialize(int) {
    return S_OK;
}
void WidgetView::Render(HDC dc, const CPosRect*) {
    Render(dc);
}
void WidgetView::Render(HDC) {}
void WidgetView::OnActivate() {}
void WidgetView::OnDeactivate() {}
void WidgetView::OnDefaultFocus() {}
void WidgetView::Resize(const CPosRect* area, const CPosRect*) {
    if (area != nullptr) Resize(area->width);
}
void WidgetView::Resize(int) {}
bool WidgetView::OnLButtonDown(int, int) {
    return false;
}
void WidgetView::OnLButtonUp(int, int, int) {}
void WidgetView::OnLButtonUp(int, int) {}
LRESULT WidgetView::OnWndProc(HWND, UINT, WPARAM, LPARAM, bool*) {
    return 0;
}
void WidgetView::OnMouseMove(int, int) {}
void WidgetView::SetScrollPosition(int) {}
void WidgetView::OnKeyDown(int, LPARAM) {}
void WidgetView::OnKeyUp(int, LPARAM) {}
void WidgetView::OnCommand(int) {}
bool WidgetView::QueryScrollInfo(SCROLLINFO*) {
    return false;
}
void WidgetView::Deinitialize() {}
void WidgetView::SetParam(int parameter) {
    parameter_ = parameter;
}

// ---- ListView ----------------------------------------------------------------------------------

ListView::ListView() = default;

WidgetData* ListView::Data() {
    return GetWidgetData();
}

void ListView::Reset() {
    m_nSelected = -1;
    m_nPressed = -1;
    m_nTapCandidate = -1;
    m_ptLastPen = {};
    m_nLastScrollStep = 0;
    m_bPenDown = false;
    m_nScrollOffset = 0;
    m_nScrollMin = 0;
    m_nScrollMax = 0;
}

void ListView::OnKeyDown(int virtualKey, LPARAM) {
    WidgetData* data = Data();
    const int count = data != nullptr ? data->GetItemCount() : 0;
    switch (virtualKey) {
        case VK_RETURN:
            // The command must run before the selection is cleared, since m_nSelected picks it.
            // With nothing selected, the data's default command runs.
            if (data != nullptr) RunItemCommand(*data->GetItemCommand(m_nSelected));
            ClearSelection();
            break;
        case VK_LEFT:
        case VK_RIGHT:
            ClearSelection();
            break;
        case VK_UP:
            m_nPressed = -1;
            // With no selection, Up starts at the last item and Down at the first. The selection
            // stops at the ends instead of wrapping: with five items, Down at index 4 stays at 4.
            if (count > 0) m_nSelected = m_nSelected < 0 ? count - 1 : std::max(m_nSelected - 1, 0);
            break;
        case VK_DOWN:
            m_nPressed = -1;
            if (count > 0) m_nSelected = m_nSelected < 0 ? 0 : std::min(m_nSelected + 1, count - 1);
            break;
        default:
            break;
    }
    RepaintFrameWindow();
}

// Hidden items keep their old coordinates; LayoutItems places them by absolute position once they
// are visible again. m_nScrollOffset is not touched here.
void ListView::ScrollItems(int dy) {
    WidgetData* data = Data();
    if (data == nullptr) return;
    for (int i = 0; i < data->GetItemCount(); ++i) {
        WidgetItem* item = data->GetItem(i);
        if (!item->visible) continue;
        for (RECT& rect : item->rects) OffsetRect(&rect, 0, dy);
    }
}

int ListView::HitTest(POINT point) {
    WidgetData* data = Data();
    if (data == nullptr) return -1;
    for (int i = 0; i < data->GetItemCount(); ++i) {
        const WidgetItem* item = data->GetItem(i);
        // The comparisons are strict, so a point on an item's border does not hit it. Where items
        // overlap, the lower index wins.
        const RECT& area = item->rects[WidgetItem::kItemRect];
        if (item->visible && point.x > area.left && point.x < area.right && point.y > area.top &&
            point.y < area.bottom)
            return i;
    }
    return -1;
}

void ListView::CalcAllRectFromProperty(int) {}

void ListView::AnimateScroll(int distance, int step) {
    if (distance == 0 || step == 0) return;
    step = std::abs(step);
    const int sign = distance < 0 ? -1 : 1;
    // A distance of -25 with a step of 10 or -10 gives two moves of -10 and a rest of -5, so the
    // total is exact. There is no delay between moves; the synchronous repaint sets the pace.
    const int moves = std::abs(distance) / step;
    const int rest = std::abs(distance) % step;
    for (int i = 0; i < moves; ++i) {
        ScrollItems(sign * step);
        RepaintFrameWindow();
    }
    if (rest != 0) {
        ScrollItems(sign * rest);
        RepaintFrameWindow();
    }
}

void ListView::LayoutItems(int y) {
    WidgetData* data = Data();
    if (data == nullptr) return;
    CPosRect title;
    GetTitleRect(&title);
    int top = y + title.height;
    for (int i = 0; i < data->GetItemCount(); ++i) {
        WidgetItem* item = data->GetItem(i);
        if (!item->visible) continue;
        // Shifting an item's rectangles by one amount keeps its parts in place relative to each
        // other. With y = 0, a title 40 high and items 60 high, the first tops become 40 and 100.
        // Calling this again with the same y changes nothing, whereas ScrollItems adds up.
        const int dy = top - item->rects[WidgetItem::kItemRect].top;
        for (RECT& rect : item->rects) OffsetRect(&rect, 0, dy);
        top = item->rects[WidgetItem::kItemRect].bottom;
    }
}

bool ListView::RunItemCommand(int) {
    return true;
}

void ListView::Refresh() {
    RepaintFrameWindow();
}

void ListView::ClearSelection() {
    m_nSelected = -1;
    m_nPressed = -1;
    m_nTapCandidate = -1;
    RepaintFrameWindow();
}

namespace {

// The rows of rect that lie inside the clip, cut only vertically: the source row to start at and
// the height; false when nothing shows.
bool VerticalCut(const RECT* clip, const RECT* rect, int sourceHeight, int* sourceY, int* height) {
    // A clip from 0 to 100 and a rectangle from -20 to 40 give sourceY 20 and height 40. A
    // rectangle lying wholly inside the clip takes the bitmap's height, not its own.
    const int top = std::max(rect->top, clip->top);
    const int bottom = std::min(rect->bottom, clip->bottom);
    if (bottom <= top) return false;
    if (rect->top >= clip->top) {
        *sourceY = 0;
        *height = rect->bottom > clip->bottom ? clip->bottom - rect->top : sourceHeight;
    } else {
        *sourceY = clip->top - rect->top;
        *height = bottom - top;
    }
    return *height > 0;
}

}  // namespace

void ListView::DrawMaskBmp(const BITMAP* destination, const RECT* clip, HBITMAP source, HBITMAP mask,
                           const RECT* rect) {
    if (destination == nullptr || destination->bmBits == nullptr || source == nullptr || mask == nullptr) {
        OutputDebugStringW(
            L"QorHome ListView::DrawMaskBmp() bmpDest.bmBits/hBmpSrc/hBmpSrcMask is NULL!!!\n\r");
        return;
    }
    if (clip == nullptr || rect == nullptr) return;
    BITMAP from, through;
    if (GetObjectW(source, sizeof from, &from) == 0) {
        OutputDebugStringW(L"QorHome ListView::DrawMaskBmp() GetObject(hBmpSrc...) is 0!!!\n\r");
        return;
    }
    if (GetObjectW(mask, sizeof through, &through) == 0) {
        OutputDebugStringW(L"QorHome ListView::DrawMaskBmp() GetObject(hBmpSrcMask...) is 0!!!\n\r");
        return;
    }
    int sourceY = 0, height = 0;
    if (!VerticalCut(clip, rect, from.bmHeight, &sourceY, &height)) return;
    CopyBitsMasked(destination, rect->left, rect->top + sourceY, from.bmWidth, height, &from, 0, sourceY,
                   &through, 0, sourceY);
}

void ListView::DrawBmp(const BITMAP* destination, const RECT* clip, HBITMAP source, const RECT* rect,
                       const WidgetItem* item) {
    if (destination == nullptr || destination->bmBits == nullptr || source == nullptr) {
        OutputDebugStringW(L"QorHome ListView::DrawBmp() bmpDest.bmBits/hBmpSrc/hBmpSrcMask is NULL!!!\n\r");
        return;
    }
    if (clip == nullptr || rect == nullptr) return;
    BITMAP from;
    if (GetObjectW(source, sizeof from, &from) == 0) {
        OutputDebugStringW(L"QorHome ListView::DrawBmp() GetObject(hBmpSrc...) is 0!!!\n\r");
        return;
    }
    int sourceY = 0, height = 0;
    if (!VerticalCut(clip, rect, from.bmHeight, &sourceY, &height)) return;
    // With the item's icon area at 100 and the visible top at 130, copying starts at source row
    // 30. Without an item it starts after the rows the clip cut off.
    const int visibleTop = rect->top + sourceY;
    // The picture belongs to the item's icon area: its rows count from that area's top.
    const int rowOffset = item != nullptr ? visibleTop - item->rects[WidgetItem::kIconRect].top : sourceY;
    CopyBitsMasked(destination, rect->left, visibleTop, from.bmWidth, height, &from, 0, rowOffset, nullptr, 0,
                   0);
}

int ListView::DrawString(HDC dc, RECT* rect, UINT format, const wchar_t* text, int length, int backgroundMode,
                         COLORREF colour) {
    if (dc == nullptr || text == nullptr) return 0;
    int previousMode = SetBkMode(dc, backgroundMode);
    COLORREF previousColour = SetTextColor(dc, colour);
    int height = DrawTextW(dc, text, length, rect, format);
    SetTextColor(dc, previousColour);
    SetBkMode(dc, previousMode);
    return height;
}

bool ListView::DrawStringAt(HDC dc, int x, int y, const RECT* clip, const wchar_t* text, int length,
                            UINT alignment, COLORREF colour) {
    if (dc == nullptr || text == nullptr) return false;
    COLORREF previousColour = SetTextColor(dc, colour);
    UINT previousAlignment = SetTextAlign(dc, alignment);
    // The length has to be the real character count here, as ExtTextOutW does not take -1 for
    // terminated text the way DrawTextW does. Which point of the text x and y fix depends on the
    // alignment.
    ExtTextOutW(dc, x, y, ETO_CLIPPED, clip, text, UINT(length), nullptr);
    SetTextAlign(dc, previousAlignment);
    SetTextColor(dc, previousColour);
    return true;
}

void ListView::GetTitleRect(CPosRect* rect) {
    FrameControl* frame = FrameControl::Current();
    if (frame != nullptr)
        frame->GetTitleRect(rect);
    else
        *rect = CPosRect();
}

void RepaintFrameWindow() {
    FrameControl* frame = FrameControl::Current();
    HWND window = frame != nullptr ? frame->GetWindow() : nullptr;
    if (window == nullptr) return;
    InvalidateRect(window, nullptr, TRUE);
    // Has WM_PAINT handled now instead of leaving it for the message loop, so each move of
    // AnimateScroll is painted before the next one starts.
    UpdateWindow(window);
}
