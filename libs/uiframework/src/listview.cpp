// CqListView: a scrolling list of program-made items, a thin shell over CqListViewImp.
//
//   CqListViewImp       the items, their layout and the content buffer
//   Host and notify     what the items see as their host and notify listener
//   Pointer input       the scroll engine's events, drags, flings
//   Keys and focus
//   Painting
//   CqListView          forwarding
#include <algorithm>
#include <climits>
#include <vector>

#include "library.h"
#include "qfwLists.h"
#include "qfwScene.h"
#include "qfwScrollOSB.h"
#include "QorScroll.h"
#include "shell_calls.h"
#include "trace.h"

namespace {
// The three channels are equal, so COLORREF's blue-green-red order makes no difference here.
constexpr COLORREF kIndicatorColour = 0x464646;
// Key code that presses the focused item on key down and releases it on key up.
constexpr UINT kKeyAction = 0x86;
// Style bit that OnDraw tests before it draws the scroll indicator.
constexpr DWORD kShowIndicator = 0x20;

// Handed to ScrollOSB with ItemCacheState as its ItemOps, so the buffer can ask for an item's
// rectangle through a plain function pointer.
RECT ItemRect(const CqControl* item) {
    return item->GetPos();
}
void ItemCacheState(CqControl* item, bool buffered) {
    static_cast<CqListViewItem*>(item)->OnCacheStateChanged(buffered);
}
// The downcast is unchecked. It holds for the items vector because AddItem and InsertItem, the two
// ways in, accept CqListViewItem pointers; keep it that way when adding another.
CqListViewItem* AsItem(CqControl* control) {
    return static_cast<CqListViewItem*>(control);
}
}  // namespace

// Declared ahead because Create passes it to the scroll engine, while its body needs the complete
// class.
int ListViewScrollEventProc(int event, int direction, int a, int b, DWORD_PTR user);

// Derives from CqControl to keep its own rectangle, style and margins. The inherited m_host and
// m_notify are the list's outer host and the program's listener; the items are meant to talk to
// hostPart and notifyPart instead.
class CqListViewImp : public CqControl {
public:
    CqListViewImp(IqHostListener* host, IqControlNotifyListener* notify, CqListView* owner)
        : CqControl(host, notify), owner(owner), hostPart(this), notifyPart(this) {
        // Both sides must be under 480 pixels: a 320x240 screen gets the 3 pixel indicator, a
        // 480x272 one keeps 6.
        if (GetSystemMetrics(SM_CXSCREEN) < 480 && GetSystemMetrics(SM_CYSCREEN) < 480) {
            indicatorWidth = 3;
            QFW_INFO(L"CqListViewImp::CqListViewImp() : use thinner scroll indicator");
        }
    }
    // The destructor body runs before the members are destroyed, so the items are deleted while
    // hostPart and notifyPart still exist.
    ~CqListViewImp() override { TearDown(); }

    // The items' host: coordinates are the list's content, painting goes through the buffer.
    class HostPart : public IqHostListener {
    public:
        explicit HostPart(CqListViewImp* imp) : m(imp) {}
        void InvalidateScene(const RECT* rect) override {
            if (!rect || !m->osb) return;
            // The caller's rectangle is const, so a copy is moved into content coordinates for the
            // buffer.
            RECT content = *rect;
            DPtoLP(&content);
            m->osb->Invalidate(content);
        }
        void UpdateScene() override {
            // The flush comes before the repaint because OnDraw copies its rows out of the buffer.
            if (m->osb) m->osb->Flush();
            m->RepaintNow();
        }
        HDC OSBBeginPaint(HDC, const RECT*) override { return nullptr; }
        void OSBEndPaint() override {}
        // Scene to content. With the list at left 10, top 50 and scrolled by 200, the offset is
        // (-10, 150), so scene point (30, 80) becomes content point (20, 230).
        bool DPtoLP(RECT* rect) override {
            if (!rect) return false;
            const POINT o = m->SceneToContentOffset();
            OffsetRect(rect, o.x, o.y);
            return true;
        }
        bool DPtoLP(POINT* point) override {
            if (!point) return false;
            const POINT o = m->SceneToContentOffset();
            point->x += o.x;
            point->y += o.y;
            return true;
        }
        // The inverse of DPtoLP: it subtracts the same offset, so content point (20, 230) in that
        // example goes back to scene point (30, 80).
        bool LPtoDP(RECT* rect) override {
            if (!rect) return false;
            const POINT o = m->SceneToContentOffset();
            OffsetRect(rect, -o.x, -o.y);
            return true;
        }
        bool LPtoDP(POINT* point) override {
            if (!point) return false;
            const POINT o = m->SceneToContentOffset();
            point->x -= o.x;
            point->y -= o.y;
            return true;
        }
        // Gives the list's rectangle in scene coordinates; unlike the conversions above, it does
        // not depend on the scroll position.
        bool GetViewport(RECT* rect) override {
            if (!rect) return false;
            *rect = m->CqControl::GetPos();
            return true;
        }
        // Capture is kept on two levels: the item is remembered here, while the outer host is told
        // that the list itself has it, so pointer events go on arriving at the list and Target
        // routes them to the item. The return value is the outer host's answer, not the item that
        // had capture before.
        CqControl* SetCaptureCtrl(CqControl* control) override {
            m->captureItem = AsItem(control);
            return m->m_host ? m->m_host->SetCaptureCtrl(m->owner) : nullptr;
        }
        // Drops the item's capture alone; the outer host's is released by OnLButtonUp, ReleaseStep
        // or OnKeyUp.
        void ReleaseCaptureCtrl() override { m->captureItem = nullptr; }
        CqControl* SetFocusCtrl(CqControl* control) override { return m->SetFocusCtrl(AsItem(control)); }

    private:
        CqListViewImp* m;
    };

    // The items' notify listener: the notification's item becomes the current one, then the
    // program hears it unchanged.
    class NotifyPart : public IqControlNotifyListener {
    public:
        // Making the item current before the program hears it is what lets a handler delete the
        // very item that is notifying: DeleteItem and ResetContent see that it is current and put
        // off the delete.
        explicit NotifyPart(CqListViewImp* imp) : m(imp) {}
        void OnBnClicked(int id) override { Pass(id, &IqControlNotifyListener::OnBnClicked, id); }
        void OnBnPushed(int id) override { Pass(id, &IqControlNotifyListener::OnBnPushed, id); }
        void OnBnReleased(int id) override { Pass(id, &IqControlNotifyListener::OnBnReleased, id); }
        void OnEnChanged(int id) override { Pass(id, &IqControlNotifyListener::OnEnChanged, id); }
        void OnEnErrSpace(int id) override { Pass(id, &IqControlNotifyListener::OnEnErrSpace, id); }
        void OnCbnSelEndOK(int id, int s) override {
            Pass(id, &IqControlNotifyListener::OnCbnSelEndOK, id, s);
        }
        void OnCbnSelChanged(int id) override { Pass(id, &IqControlNotifyListener::OnCbnSelChanged, id); }
        void OnCbnErrSpace(int id) override { Pass(id, &IqControlNotifyListener::OnCbnErrSpace, id); }
        void OnCbnDropDown(int id) override { Pass(id, &IqControlNotifyListener::OnCbnDropDown, id); }
        void OnCbnCloseUp(int id) override { Pass(id, &IqControlNotifyListener::OnCbnCloseUp, id); }
        void OnLbnSelChanged(int id, int s) override {
            Pass(id, &IqControlNotifyListener::OnLbnSelChanged, id, s);
        }
        void OnLbnErrSpace(int id) override { Pass(id, &IqControlNotifyListener::OnLbnErrSpace, id); }
        void OnSbnBottom(int id) override { Pass(id, &IqControlNotifyListener::OnSbnBottom, id); }
        void OnSbnUp(int id) override { Pass(id, &IqControlNotifyListener::OnSbnUp, id); }
        void OnSbnEndTrack(int id) override { Pass(id, &IqControlNotifyListener::OnSbnEndTrack, id); }
        void OnSbnLineDown(int id) override { Pass(id, &IqControlNotifyListener::OnSbnLineDown, id); }
        void OnSbnLineUp(int id) override { Pass(id, &IqControlNotifyListener::OnSbnLineUp, id); }
        void OnSbnPageDown(int id) override { Pass(id, &IqControlNotifyListener::OnSbnPageDown, id); }
        void OnSbnPageUp(int id) override { Pass(id, &IqControlNotifyListener::OnSbnPageUp, id); }
        void OnSbnThumbPosition(int id, int p) override {
            Pass(id, &IqControlNotifyListener::OnSbnThumbPosition, id, p);
        }
        void OnSbnThumbTrack(int id, int p) override {
            Pass(id, &IqControlNotifyListener::OnSbnThumbTrack, id, p);
        }
        void OnCustomNotify(int id) override { Pass(id, &IqControlNotifyListener::OnCustomNotify, id); }
        void OnContextMenu(int id) override { Pass(id, &IqControlNotifyListener::OnContextMenu, id); }
        void OnControlNotificationEx(int id, DWORD code, LPARAM value) override {
            Pass(id, &IqControlNotifyListener::OnControlNotificationEx, id, code, value);
        }

    private:
        // Args comes from the listener method and Given from the values passed, so the two are
        // deduced separately and a value need only convert to the parameter's type.
        template <typename... Args, typename... Given>
        void Pass(int id, void (IqControlNotifyListener::*call)(Args...), Given... args) {
            IqControlNotifyListener* program = m->m_notify;
            // Without a listener nothing can delete an item from a handler, so the current item is
            // left as it was.
            if (!program) return;
            m->MakeCurrent(id);
            (program->*call)(args...);
        }
        CqListViewImp* m;
    };

    // ---- state
    CqListView* owner;
    // Both parts hold a plain pointer back to this object, so items that use them must not outlive
    // the list.
    HostPart hostPart;
    NotifyPart notifyPart;
    // Gaps between items, read when a layout runs; changing them moves nothing by itself.
    UINT hSpacing = 0, vSpacing = 0;
    int topIndex = 0;
    // While set, this item receives the pointer steps even when the point lies outside its
    // rectangle.
    CqListViewItem* captureItem = nullptr;
    CqListViewItem* focusItem = nullptr;
    // The item whose notification passed last. It stays set after the handler returns and, with
    // deferredDelete on, points to an item that is no longer in the list.
    CqListViewItem* currentItem = nullptr;
    // True means currentItem has left items and this object still owes its delete.
    bool deferredDelete = false;
    // The list owns these items, and their order is both the index and the layout order. ScrollOSB
    // is given the vector's address, so the vector itself must stay in place for as long as the
    // buffer lives.
    ScrollOSB::Items items;
    ScrollOSB* osb = nullptr;
    COLORREF bkColor = 0;
    // Both brushes are made at the first paint that needs them and freed in TearDown.
    HBRUSH bkBrush = nullptr;
    HBRUSH indicatorBrush = nullptr;
    int indicatorWidth = 6;
    // Null when no engine could be created; the pointer handlers then call the press, move and
    // release steps directly.
    IQorScroll* scroll = nullptr;
    // True from the started notification to the ended one. A fling cut short by a new press leaves
    // it true, so the drag that follows does not report a second start.
    bool scrolling = false;

    // ---- coordinates
    // What a scene point gains to become a content point.
    POINT SceneToContentOffset() const {
        // The rectangle's corner is removed and the scroll position added to y alone, as the list
        // scrolls vertically.
        const RECT r = CqControl::GetPos();
        return POINT{-r.left, -r.top + Pos()};
    }
    // The buffer is the one holder of the scroll position; before Create there is none and the
    // list counts as unscrolled.
    int Pos() const { return osb ? osb->GetScrollPos() : 0; }
    int ListHeight() const {
        const RECT r = CqControl::GetPos();
        return r.bottom - r.top;
    }
    int ListWidth() const {
        const RECT r = CqControl::GetPos();
        return r.right - r.left;
    }
    // Takes the last item's bottom as the end of the content, so the last item has to be the
    // lowest one. No bottom margin is added.
    int ContentHeight() const { return items.empty() ? 0 : items.back()->GetPos().bottom; }
    int Count() const { return static_cast<int>(items.size()); }

    // ---- life
    void DeleteDeferred() {
        if (deferredDelete && currentItem) delete currentItem;
        deferredDelete = false;
        currentItem = nullptr;
    }
    void TearDown() {
        // A deferred item is no longer in items, so the loop below would not free it.
        DeleteDeferred();
        captureItem = focusItem = nullptr;
        for (CqControl* item : items) delete item;
        items.clear();
        delete osb;
        osb = nullptr;
        if (bkBrush) DeleteObject(bkBrush);
        if (indicatorBrush) DeleteObject(indicatorBrush);
        bkBrush = indicatorBrush = nullptr;
        // The engine was given this object's address for its callback, so it has to go before the
        // object does.
        if (scroll) ScrollModule::Instance().DestroyInstance(scroll);
        scroll = nullptr;
    }

    // May be called again, since it starts from a full teardown. That also deletes items added
    // earlier, so fill the list after Create. If the buffer or the base control fails, the engine
    // is still set up, but the result is 0.
    BOOL Create(DWORD style, const RECT& rect, HWND parent, int id) override {
        TearDown();
        // The buffer gets the live vector and the two item functions, so later inserts and deletes
        // need no copying, only a MarkInvalid.
        osb = new ScrollOSB(&items, ScrollOSB::ItemOps{&ItemRect, &ItemCacheState});
        bool made = false;
        HDC dc = GetDC(parent);
        if (!dc) {
            QFW_ERROR(L"CqListViewImp::Create() : GetDC fail!");
        } else {
            made = osb->Create(dc, rect.right - rect.left, rect.bottom - rect.top) &&
                   CqControl::Create(style, rect, parent, id);
            if (!made) QFW_ERROR(L"CqListViewImp::Create() : create m_pOSBMgr fail!");
            ReleaseDC(parent, dc);
        }
        // A colour set before Create had no buffer to go to and was kept in bkColor; it is passed
        // on here.
        osb->SetBackColour(bkColor);
        if (FAILED(ScrollModule::Instance().CreateInstance(&scroll)) || !scroll) {
            scroll = nullptr;
            QFW_ERROR(L"CqListViewImp::Create() : create m_pScrollObj fail!");
            return 0;
        }
        // The second argument comes back as the callback's user value, which
        // ListViewScrollEventProc turns into this object again.
        if (scroll->Init(&ListViewScrollEventProc, reinterpret_cast<DWORD_PTR>(this)) < 0) {
            QFW_ERROR(L"CqListViewImp::Create() : init m_pScrollObj fail!");
            return 0;
        }
        return made;
    }

    // Looks the item up by id, and the first match wins, so items should have distinct ids. An id
    // not in the list makes the current item null.
    void MakeCurrent(int id) {
        CqListViewItem* item = nullptr;
        for (CqControl* candidate : items)
            if (candidate->GetID() == id) {
                item = AsItem(candidate);
                break;
            }
        if (item == currentItem) return;
        // The item a program deleted from inside its own notification goes once another speaks.
        if (deferredDelete) DeleteDeferred();
        currentItem = item;
    }

    // ---- layout
    void PlaceAfter(CqControl* item, CqControl* previous) {
        const RECT r = item->GetPos();
        const int w = r.right - r.left, h = r.bottom - r.top;
        UINT ml, mt, mr;
        GetMargin(&ml, &mt, &mr, nullptr);
        int x = static_cast<int>(ml), y = static_cast<int>(mt);
        if (previous) {
            const RECT p = previous->GetPos();
            x = p.right + static_cast<int>(hSpacing);
            y = p.top;
            if (x >= ListWidth() - static_cast<int>(mr)) {
                x = static_cast<int>(ml);
                y = p.bottom + static_cast<int>(vSpacing);
            }
        }
        item->SetPos(RECT{x, y, x + w, y + h}, false, true);
    }
    // Each position depends on the item before, so the walk must go forward from the first changed
    // index. An index equal to the count, as after deleting the last item, does nothing.
    void PlaceFrom(size_t first) {
        for (size_t i = first; i < items.size(); ++i) PlaceAfter(items[i], i ? items[i - 1] : nullptr);
    }
    // The engine keeps its own idea of the range, so call this whenever content height, view
    // height or position changes. It does nothing until both buffer and engine exist.
    void UpdateRange() {
        if (osb && scroll) scroll->SetScrollRange(ContentHeight(), ListHeight(), Pos());
    }
    // Follows each change to the set or order of items: the buffer is marked stale and the engine
    // gets the new range. It does not repaint; that is left to the caller.
    void Changed() {
        if (osb) osb->MarkInvalid();
        UpdateRange();
    }
    // Brings the position back after the content shrank. With content 500, view 200 and position
    // 400, 500 is less than 600, so the position becomes 300; with content 150 it becomes 0.
    void ClampPosition() {
        if (!osb) return;
        const int pos = Pos(), content = ContentHeight(), height = ListHeight();
        if (pos < 0)
            osb->SetScrollPos(0);
        else if (content < height + pos)
            osb->SetScrollPos(std::max(0, content - height));
    }

    // On success the list owns the item and returns its index; on -1 the caller still owns it.
    // Without autoLayout the item keeps the rectangle the program gave it.
    int AddItem(CqListViewItem* item, bool autoLayout) {
        if (!item) {
            QFW_ERROR(L"CqListViewImp::AddItem() : invalid item!");
            return -1;
        }
        if (autoLayout) PlaceAfter(item, items.empty() ? nullptr : items.back());
        items.push_back(item);
        Changed();
        return Count() - 1;
    }
    int InsertItem(UINT index, CqListViewItem* item, bool autoLayout) {
        if (!item) {
            QFW_ERROR(L"CqListViewImp::InsertItem() : invalid item!");
            return -1;
        }
        // The index must name an existing item, or be 0 in an empty list. With three items, 0 to 2
        // are accepted and 3 is refused; appending is AddItem's work.
        if (items.empty() ? index != 0 : index >= items.size()) {
            QFW_ERROR(L"CqListViewImp::InsertItem() : invalid item index %d!", static_cast<int>(index));
            return -1;
        }
        items.insert(items.begin() + index, item);
        if (autoLayout) PlaceFrom(index);
        Changed();
        return static_cast<int>(index);
    }
    // Returns the number of items left, or -1 for a bad index. Without autoLayout the items behind
    // keep their places and the gap remains.
    int DeleteItem(UINT index, bool autoLayout) {
        if (index >= items.size()) {
            QFW_ERROR(L"CqListViewImp::DeleteItem() : invalid item index %d!", static_cast<int>(index));
            return -1;
        }
        CqListViewItem* item = AsItem(items[index]);
        items.erase(items.begin() + index);
        if (autoLayout) PlaceFrom(index);
        // Capture and focus are dropped before the delete, since the next pointer or key event
        // would otherwise go to a freed item.
        if (item == captureItem) captureItem = nullptr;
        if (item == focusItem) focusItem = nullptr;
        // The current item may be the one whose notification is still running, so it is only taken
        // out of the list here and freed by DeleteDeferred.
        if (item == currentItem)
            deferredDelete = true;
        else
            delete item;
        Changed();
        if (autoLayout) ClampPosition();
        return Count();
    }
    // Deletes all items but the current one, which is put off as in DeleteItem because the call
    // may come from its own handler.
    void ResetContent() {
        for (CqControl* item : items) {
            if (item == currentItem)
                deferredDelete = true;
            else
                delete item;
        }
        items.clear();
        captureItem = focusItem = nullptr;
        Changed();
    }
    // Lays out the whole list in one pass. Unlike PlaceAfter, it starts a new row below the
    // tallest item of the last one: in a list 300 wide without margins or gaps, three items 150
    // wide and 40, 60 and 30 high put the third at (0, 60).
    void RefreshLayout() {
        UINT ml, mt, mr;
        GetMargin(&ml, &mt, &mr, nullptr);
        int x = static_cast<int>(ml), y = static_cast<int>(mt), rowHeight = 0;
        for (CqControl* item : items) {
            const RECT r = item->GetPos();
            const int w = r.right - r.left, h = r.bottom - r.top;
            item->SetPos(RECT{x, y, x + w, y + h}, false, true);
            x += w + static_cast<int>(hSpacing);
            rowHeight = std::max(rowHeight, h);
            if (x >= ListWidth() - static_cast<int>(mr)) {
                x = static_cast<int>(ml);
                y += rowHeight + static_cast<int>(vSpacing);
                rowHeight = 0;
            }
        }
        UpdateRange();
    }

    // Finds the first item whose rows contain the scroll position, the bottom edge not counted:
    // with items at 0 to 100 and 100 to 200, position 100 gives index 1. If no item spans the
    // position, the last index is returned.
    UINT GetTopIndex() {
        if (items.empty()) return topIndex = 0;
        const int pos = Pos();
        for (size_t i = 0; i < items.size(); ++i) {
            const RECT r = items[i]->GetPos();
            if (pos >= r.top && pos < r.bottom) return topIndex = static_cast<int>(i);
        }
        return topIndex = Count() - 1;
    }
    // An index out of range is logged and scrolls to the start instead of leaving the list where
    // it was.
    void SetTopIndex(int index, bool repaint) {
        int position = 0;
        if (index < 0 || index >= Count()) {
            QFW_ERROR(L"CqListViewImp::SetTopIndex() : invalid index %d!", index);
        } else {
            // The view may not run past the end of the content. With ten rows of 50 and a view of
            // 200, index 8 has its top at 400 but the limit is 300, so the view starts at row 6,
            // and the loop below finds that row.
            position = std::max(0, std::min<int>(items[static_cast<size_t>(index)]->GetPos().top,
                                                 ContentHeight() - ListHeight()));
            topIndex = 0;
            for (int i = index; i >= 0; --i)
                if (items[static_cast<size_t>(i)]->GetPos().top <= position) {
                    topIndex = i;
                    break;
                }
        }
        if (osb) osb->SetScrollPos(position);
        UpdateRange();
        if (repaint) RepaintNow();
    }

    // The content rows the user sees: the view, less what the input panel covers.
    void VisibleRange(int* top, int* bottom) {
        *top = Pos();
        *bottom = Pos() + ListHeight();
        // With no input panel shown, or no host to convert through, the whole view counts as
        // visible.
        if (!qfw::IsSipShown() || !m_host) return;
        RECT sip = qfw::GetSipRect();
        POINT corner{sip.left, sip.top};
        // The panel's corner goes from screen to window, then through the outer host to scene,
        // then through hostPart to content coordinates; the order matters because each step
        // expects the result of the one before.
        ScreenToClient(GetParentWnd(), &corner);
        m_host->DPtoLP(&corner);
        hostPart.DPtoLP(&corner);
        *bottom = std::min<int>(*bottom, corner.y);
    }
    // Scrolls just far enough. With 100 to 300 visible, a row at 80 to 120 shifts by -20 and one
    // at 280 to 330 by 30. A row at 280 to 500 is taller than the view, so its top is aligned
    // instead, a shift of 180. Nothing happens when the input panel leaves no visible rows.
    void EnsureVisible(CqControl* item) {
        int a, b;
        VisibleRange(&a, &b);
        if (a >= b || !item || !osb) return;
        const RECT r = item->GetPos();
        int shift = 0;
        if (r.top < a)
            shift = r.top - a;
        else if (r.bottom <= b)
            return;
        else if (r.bottom - r.top < b - a)
            shift = r.bottom - b;
        else
            shift = r.top - a;
        if (!shift) return;
        // A buffer not painted yet takes the new position as a jump.
        if (osb->IsValid())
            osb->ScrollBy(shift);
        else
            osb->SetScrollPos(osb->GetScrollPos() + shift);
        RepaintNow();
    }

    // ---- pointer input
    CqListViewItem* HitItem(POINT content) {
        // The first hit in list order wins, and static items are passed over, so they take no
        // press. The point must be in content coordinates.
        for (CqControl* item : items)
            if (item->GetType() != CTRL_STATIC && item->OnHitTest(content)) return AsItem(item);
        return nullptr;
    }
    CqListViewItem* Target(POINT content) { return captureItem ? captureItem : HitItem(content); }

    LRESULT OnLButtonDown(POINT point) override {
        if (m_host) m_host->SetCaptureCtrl(owner);
        // With an engine, the raw event goes there first and comes back through
        // ListViewScrollEventProc as a press, drag, fling or hold; without one, the step runs at
        // once.
        if (scroll) return scroll->OnPenDown(&point), 0;
        PressStep(point);
        return 0;
    }
    LRESULT OnMouseMove(POINT point) override {
        if (scroll) return scroll->OnPenMove(&point), 0;
        MoveStep(point);
        return 0;
    }
    LRESULT OnLButtonUp(POINT point) override {
        if (scroll)
            scroll->OnPenUp(&point);
        else
            ReleaseStep(point);
        if (m_host) m_host->ReleaseCaptureCtrl();
        return 0;
    }
    LRESULT OnQorGesture(WPARAM wParam, LPARAM lParam) override {
        // The cast is valid for a version 2 engine only, so the version is checked first; gestures
        // are otherwise ignored.
        if (scroll && ScrollModule::Instance().Version() == 2)
            static_cast<IQorScroll2*>(scroll)->OnGesture(GetParentWnd(), 0x119, wParam, lParam);
        return 0;
    }

    POINT ToContent(POINT scene) {
        hostPart.DPtoLP(&scene);
        return scene;
    }
    void PressStep(POINT scene) {
        const POINT content = ToContent(scene);
        CqListViewItem* target = Target(content);
        if (!target) return;
        // A press on an item ends key focus, whichever item had it. A press that hits no item has
        // already returned and leaves the focus alone.
        if (focusItem) {
            focusItem->OnKillFocus();
            focusItem = nullptr;
        }
        target->OnLButtonDown(content);
    }
    void MoveStep(POINT scene) {
        const POINT content = ToContent(scene);
        if (CqListViewItem* target = Target(content)) target->OnMouseMove(content);
    }
    void ReleaseStep(POINT scene) {
        const POINT content = ToContent(scene);
        if (CqListViewItem* target = Target(content)) target->OnLButtonUp(content);
        if (m_host) m_host->ReleaseCaptureCtrl();
    }
    // Asks for an item's context menu once the pen is confirmed to be held still on it. The hold
    // test needs window coordinates, and the scene point already is one when the list floats.
    void HoldStep(POINT scene) {
        CqListViewItem* target = Target(ToContent(scene));
        if (!target || !target->IsContextMenu() || !m_host) return;
        POINT window = scene;
        if (!owner->IsFloating()) m_host->LPtoDP(&window);
        // Sent through notifyPart rather than straight to the program, so the item becomes current
        // first and the handler may delete it.
        if (qfw::PenIsHeld(GetParentWnd(), window)) notifyPart.OnContextMenu(target->GetID());
    }
    // Speaks for the list, under the list's own id, and so bypasses notifyPart and leaves the
    // current item unchanged.
    void Notify(DWORD code, LPARAM value) {
        if (m_notify) m_notify->OnControlNotificationEx(owner->GetID(), code, value);
    }
    void StartScrolling() {
        if (!scrolling) {
            scrolling = true;
            Notify(QFW_LISTVIEW_SCROLL_STARTED, 0);
        }
        // The pressed item is let go outside itself, so that it reports no click.
        if (CqListViewItem* pressed = captureItem) {
            const RECT r = pressed->GetPos();
            // The point is in content coordinates, 100 pixels left of and above the item's corner:
            // for an item at (0, 200) it is (-100, 100).
            pressed->OnLButtonUp(POINT{r.left - 100, r.top - 100});
        }
    }
    // A positive step moves towards the end of the content. The position is not clamped here;
    // PanEndStep deals with a drag that went past either end.
    void DragStep(int dy) {
        StartScrolling();
        if (osb) osb->ScrollBy(dy);
        RepaintNow();
    }
    // A drag that ends inside the range finishes at once; one past an end is handed to Fling. With
    // content 500 and view 200, position 300 ends here while 320 or -10 goes on. Content shorter
    // than the view goes to Fling even at position 0.
    void PanEndStep(int dy) {
        const int pos = Pos();
        if (pos >= 0 && ContentHeight() >= ListHeight() + pos) {
            DragStep(dy);
            Notify(QFW_LISTVIEW_SCROLL_ENDED, 0);
            scrolling = false;
        } else {
            Fling();
        }
    }
    // Runs the whole animation in its own loop and returns when the engine has no further position
    // or a new press lands in the list, so the caller is blocked meanwhile.
    void Fling() {
        StartScrolling();
        if (!scroll || !osb) return;
        const float velocity = scroll->GetVelocity();
        // The engine needs the position the drag has reached before it works out the flick.
        UpdateRange();
        scroll->Flick(velocity);
        EnableVSync(1);
        HWND window = GetParentWnd();
        POINT next{};
        bool interrupted = false;
        while (scroll->GetNextScrollPos(&next)) {
            // The engine gives absolute positions, while the buffer scrolls by a difference.
            osb->ScrollBy(next.y - osb->GetScrollPos());
            RepaintNow();
            Sleep(1);
            MSG waiting;
            // The loop keeps the window's messages waiting, so it looks for a press itself.
            // PM_NOREMOVE leaves the press in the queue, and normal dispatch delivers it after the
            // loop ends.
            if (window && m_host &&
                PeekMessageW(&waiting, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) {
                // The casts to short keep negative coordinates: a low word of 0xFFF6 is -10, not
                // 65526.
                POINT at{static_cast<short>(LOWORD(waiting.lParam)),
                         static_cast<short>(HIWORD(waiting.lParam))};
                if (!owner->IsFloating()) m_host->DPtoLP(&at);
                const RECT own = CqControl::GetPos();
                // A press elsewhere in the window does not stop the fling.
                if (PtInRect(&own, at)) {
                    interrupted = true;
                    break;
                }
            }
        }
        EnableVSync(0);
        // After an interruption the scroll counts as still going on, so no end is reported and
        // scrolling stays true for the next gesture.
        if (!interrupted) {
            Notify(QFW_LISTVIEW_SCROLL_ENDED, 0);
            scrolling = false;
        }
    }

    // ---- keys and focus
    // The row at the top of the view, where the keys start without a focused row.
    CqListViewItem* ItemAtPos() {
        const int pos = Pos();
        for (CqControl* item : items) {
            const RECT r = item->GetPos();
            if (pos >= r.top && pos < r.bottom) return AsItem(item);
        }
        return nullptr;
    }
    // Without a focused item it starts from the row at the top of the view. The last item keeps
    // the focus; if all items behind the focused one are hidden or disabled, the result is null
    // and OnKeyDown then clears the focus.
    CqListViewItem* NextFocusable() {
        if (items.empty()) return nullptr;
        if (!focusItem) return ItemAtPos();
        auto it = std::find(items.begin(), items.end(), focusItem);
        if (it == items.end() || it + 1 == items.end()) return focusItem;
        for (++it; it != items.end(); ++it)
            if ((*it)->IsVisible() && (*it)->IsEnabled()) return AsItem(*it);
        return nullptr;
    }
    // The mirror of NextFocusable: the first item keeps the focus, and null comes back when no
    // item before can take it.
    CqListViewItem* PrevFocusable() {
        if (items.empty()) return nullptr;
        if (!focusItem) return ItemAtPos();
        auto it = std::find(items.begin(), items.end(), focusItem);
        if (it == items.end() || it == items.begin()) return focusItem;
        while (it != items.begin()) {
            --it;
            if ((*it)->IsVisible() && (*it)->IsEnabled()) return AsItem(*it);
        }
        return nullptr;
    }
    // Returns the item that had the focus before. Without dpadSupport a new item is refused, but
    // null still clears the focus. The old item hears of its loss before the new one is told, and
    // the new one is then scrolled into view.
    CqControl* SetFocusCtrl(CqListViewItem* item) {
        CqListViewItem* old = focusItem;
        if (item == focusItem) return old;
        if (item && !qfw::Library().dpadSupport) return old;
        if (old) old->OnKillFocus();
        focusItem = item;
        if (item) {
            item->OnSetFocus();
            EnsureVisible(item);
        }
        return old;
    }
    void CancelCapture() {
        if (!captureItem) return;
        // A point outside the item, so the release does not count as a click, as in
        // StartScrolling.
        captureItem->OnLButtonUp(POINT{-1, -1});
        captureItem = nullptr;
    }
    // Returns 1 for a key the list uses, even if no item could act on it, and 0 for others. Moving
    // the focus first lets go of a pressed item.
    LRESULT OnKeyDown(UINT key, UINT, UINT) override {
        if (key == VK_DOWN || key == VK_TAB) {
            CancelCapture();
            SetFocusCtrl(NextFocusable());
            return 1;
        }
        if (key == VK_UP) {
            CancelCapture();
            SetFocusCtrl(PrevFocusable());
            return 1;
        }
        if (key == kKeyAction) {
            if (CqListViewItem* item = focusItem) {
                // The item loses its focus look but stays in focusItem, so a later arrow key goes
                // on from it. The press is then played one pixel inside its corner, and
                // UpdateScene shows it at once.
                item->OnKillFocus();
                const RECT r = item->GetPos();
                item->OnLButtonDown(POINT{r.left + 1, r.top + 1});
                hostPart.UpdateScene();
            }
            return 1;
        }
        return 0;
    }
    LRESULT OnKeyUp(UINT key, UINT, UINT) override {
        if (key != kKeyAction) return 0;
        // Depends on the item having taken capture during the key's press. The release point lies
        // inside the item, so it ends the press as a pointer release there would.
        if (CqListViewItem* item = captureItem) {
            const RECT r = item->GetPos();
            item->OnLButtonUp(POINT{r.left + 1, r.top + 1});
            if (m_host) m_host->ReleaseCaptureCtrl();
            captureItem = nullptr;
        }
        return 1;
    }
    LRESULT OnChar(UINT, UINT, UINT) override { return 0; }
    LRESULT OnSetFocus() override {
        // With no focused item, NextFocusable gives the row at the top of the view, so focus
        // starts at what the user sees and not at the first item.
        if (!focusItem) focusItem = NextFocusable();
        if (!focusItem) return 0;
        focusItem->OnSetFocus();
        EnsureVisible(focusItem);
        return 0;
    }
    LRESULT OnKillFocus() override {
        if (focusItem) focusItem->OnKillFocus();
        focusItem = nullptr;
        return 0;
    }
    // Passes the event on without deleting anything; the items are freed in TearDown.
    LRESULT OnDestroy() override {
        for (CqControl* item : items) item->OnDestroy();
        return 0;
    }

    // ---- painting
    LRESULT OnDraw(HDC dc, POINT offset, const RECT* clip) override {
        if (!owner->IsVisible()) return 0;
        RECT r = CqControl::GetPos();
        // The offset takes scene coordinates to those of the DC, so r, area and everything drawn
        // below are in DC coordinates.
        OffsetRect(&r, offset.x, offset.y);
        RECT area = r;
        if (clip && !IntersectRect(&area, &r, clip)) return 0;
        // The rows copied out of the buffer are opaque: the background goes only where none lands.
        RECT copied{};
        if (osb) {
            // Relative to the list's corner and without the scroll position: if the list's top is
            // at 50 and the clip starts at 80, the first row asked for is 30.
            const RECT content{area.left - r.left, area.top - r.top, area.right - r.left,
                               area.bottom - r.top};
            osb->Paint(dc, POINT{area.left, area.top}, content, &copied);
        }
        if (IsRectEmpty(&copied)) {
            DrawBackground(dc, r, area);
        } else {
            // Four bands surround the copied block without overlapping. For an area of 200 by 300
            // and a block from (20, 0) to (180, 250), the top band is empty, the sides are 20 wide
            // and 250 high, and the bottom one is 200 by 50.
            const RECT bands[] = {{area.left, area.top, area.right, copied.top},
                                  {area.left, copied.top, copied.left, copied.bottom},
                                  {copied.right, copied.top, area.right, copied.bottom},
                                  {area.left, copied.bottom, area.right, area.bottom}};
            for (const RECT& band : bands)
                if (band.right > band.left && band.bottom > band.top) DrawBackground(dc, r, band);
        }
        int info[2] = {0, 0};
        if ((GetStyle() & kShowIndicator) && scroll && osb &&
            SUCCEEDED(
                ScrollModule::Instance().GetIndicatorInfo(ContentHeight(), ListHeight(), Pos(), info))) {
            // The first value is the bar's offset from the list's top and the second its length:
            // with the top at 50, values 40 and 60 give a bar from 90 to 150. One pixel is left
            // free at the right edge.
            RECT bar{r.right - 1 - indicatorWidth, r.top + info[0], r.right - 1, r.top + info[0] + info[1]};
            if (IntersectRect(&bar, &bar, &area)) {
                if (!indicatorBrush) indicatorBrush = CreateSolidBrush(kIndicatorColour);
                FillRect(dc, &bar, indicatorBrush);
            }
        }
        return 0;
    }
    // The background over one band: the picture unscaled from the list's corner r, else the colour.
    void DrawBackground(HDC dc, const RECT& r, const RECT& band) {
        if (IqBitmap* background = GetBkgBmp()) {
            int w = 0, h = 0;
            background->GetImageSize(w, h);
            RECT source{band.left - r.left, band.top - r.top, 0, 0};
            // The source is cut to the picture. For a picture 100 high, a band from 80 to 150
            // below the list's corner draws 20 rows, and one that starts at 120 gets a bottom
            // above its top and is skipped by the test below.
            source.right = source.left + std::min<int>(band.right - band.left, w - source.left);
            source.bottom = source.top + std::min<int>(band.bottom - band.top, h - source.top);
            const RECT target{band.left, band.top, band.left + (source.right - source.left),
                              band.top + (source.bottom - source.top)};
            if (source.right > source.left && source.bottom > source.top)
                background->Draw(dc, target, 0, &source);
        } else {
            if (!bkBrush) bkBrush = CreateSolidBrush(bkColor);
            FillRect(dc, &band, bkBrush);
        }
    }
    // Paints at once instead of waiting for a paint message, which is what lets drags and the
    // fling loop show each step.
    void RepaintNow() {
        if (!m_host || !owner->IsVisible()) return;
        HWND window = GetParentWnd();
        RECT rect = CqControl::GetPos();
        POINT origin{0, 0};
        if (!owner->IsFloating()) {
            m_host->LPtoDP(&rect);
            // Converting (0, 0) yields the shift from scene to window, which OnDraw needs as its
            // offset. A floating list has none.
            m_host->LPtoDP(&origin);
            RECT viewport;
            if (m_host->GetViewport(&viewport)) IntersectRect(&rect, &rect, &viewport);
        }
        if (IsRectEmpty(&rect)) return;
        HDC dc = GetDC(window);
        if (!dc) return;
        // A null DC from the host means no painting now, and then OSBEndPaint must not be called
        // either.
        if (HDC memory = m_host->OSBBeginPaint(dc, &rect)) {
            OnDraw(memory, origin, &rect);
            // Sent before OSBEndPaint, while the memory DC is still open, so the program can draw
            // over the finished list.
            Notify(QFW_LISTVIEW_PAINTED, reinterpret_cast<LPARAM>(memory));
            m_host->OSBEndPaint();
        }
        ReleaseDC(window, dc);
    }
    void SetBkgColor(COLORREF colour) {
        if (colour == bkColor) return;
        bkColor = colour;
        // The old brush is dropped and DrawBackground makes one in the new colour when next
        // needed. No repaint is started here.
        if (bkBrush) DeleteObject(bkBrush);
        bkBrush = nullptr;
        if (osb) osb->SetBackColour(colour);
    }
    void SetPos(const RECT& rect, bool update, bool moveChildren) override {
        if (osb) osb->SetViewSize(rect.right - rect.left, rect.bottom - rect.top);
        CqControl::SetPos(rect, update, moveChildren);
        // Comes after the base call because ListHeight reads the new rectangle. The items are not
        // laid out again; for a new width call RefreshLayout.
        UpdateRange();
    }
};

// The engine's way back into the list. For press, tap release and hold, a and b are a scene point;
// for the pan events b is the vertical step. Unknown events are ignored, and the result is 1 in
// every case.
int ListViewScrollEventProc(int event, int, int a, int b, DWORD_PTR user) {
    auto* imp = reinterpret_cast<CqListViewImp*>(user);
    if (!imp) return 1;
    switch (event) {
        case kScrollEventPress:
            imp->PressStep(POINT{a, b});
            break;
        case kScrollEventTapRelease:
            imp->ReleaseStep(POINT{a, b});
            break;
        case kScrollEventPan:
            // Turned on with each pan step and off again by the pan end or flick that closes the
            // gesture.
            EnableVSync(1);
            imp->DragStep(b);
            break;
        case kScrollEventPanEnd:
            imp->PanEndStep(b);
            EnableVSync(0);
            break;
        case kScrollEventFlick:
            imp->Fling();
            EnableVSync(0);
            break;
        case kScrollEventHold:
            imp->HoldStep(POINT{a, b});
            break;
        default:
            break;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CqListView

CqListView::CqListView(IqHostListener* host, IqControlNotifyListener* notify)
    : CqControl(host, notify), m_pImp(new CqListViewImp(host, notify, this)) {
    SetType(CTRL_LISTVIEW);
}

// Takes the items with it, as the implementation owns them.
CqListView::~CqListView() {
    delete m_pImp;
}

BOOL CqListView::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    if (!m_pImp) {
        QFW_ERROR(L"CqListView::Create() allocate m_pImp fail!");
        return 0;
    }
    const BOOL made = m_pImp->Create(style, rect, parent, id);
    // The base call stands first so that it runs even when the implementation failed; the result
    // needs both.
    return CqControl::Create(style, rect, parent, id) && made;
}

LRESULT CqListView::OnDestroy() {
    return m_pImp ? m_pImp->OnDestroy() : E_FAIL;
}
LRESULT CqListView::OnLButtonDown(POINT point) {
    return m_pImp ? m_pImp->OnLButtonDown(point) : E_FAIL;
}
LRESULT CqListView::OnLButtonUp(POINT point) {
    return m_pImp ? m_pImp->OnLButtonUp(point) : E_FAIL;
}
LRESULT CqListView::OnMouseMove(POINT point) {
    return m_pImp ? m_pImp->OnMouseMove(point) : E_FAIL;
}
LRESULT CqListView::OnQorGesture(WPARAM wParam, LPARAM lParam) {
    return m_pImp ? m_pImp->OnQorGesture(wParam, lParam) : E_FAIL;
}
LRESULT CqListView::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    // 0 reports the key as unused, which is why the key methods do not return E_FAIL.
    return m_pImp ? m_pImp->OnKeyDown(key, repeat, flags) : 0;
}
LRESULT CqListView::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    return m_pImp ? m_pImp->OnKeyUp(key, repeat, flags) : 0;
}
LRESULT CqListView::OnChar(UINT character, UINT repeat, UINT flags) {
    return m_pImp ? m_pImp->OnChar(character, repeat, flags) : E_FAIL;
}
LRESULT CqListView::OnSetFocus() {
    return m_pImp ? m_pImp->OnSetFocus() : E_FAIL;
}
LRESULT CqListView::OnKillFocus() {
    return m_pImp ? m_pImp->OnKillFocus() : E_FAIL;
}
LRESULT CqListView::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    return m_pImp ? m_pImp->OnDraw(dc, origin, clip) : E_FAIL;
}
// The implementation has its own rectangle, the one its layout and painting use, so that is the
// one reported.
RECT CqListView::GetPos() const {
    return m_pImp ? m_pImp->CqControl::GetPos() : CqControl::GetPos();
}
void CqListView::SetStyle(DWORD style) {
    CqControl::SetStyle(style);
    // Both need the style, since OnDraw reads the indicator bit from the implementation's copy.
    if (m_pImp) m_pImp->SetStyle(style);
}
void CqListView::SetPos(const RECT& rect, bool update, bool moveChildren) {
    CqControl::SetPos(rect, update, moveChildren);
    // The two rectangles must move together. The update flag goes to the base call alone, so the
    // implementation's move asks for no second one.
    if (m_pImp) m_pImp->SetPos(rect, false, moveChildren);
}
long CqListView::SetBkgBmp(IqBitmap* image, bool owned) {
    // The picture is the implementation's to draw and give back; the list only names it.
    CqControl::SetBkgBmp(image, false);
    return m_pImp ? m_pImp->SetBkgBmp(image, owned) : E_FAIL;
}
void CqListView::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    // Kept in the implementation, where PlaceAfter and RefreshLayout read it.
    if (m_pImp) m_pImp->SetMargin(left, top, right, bottom, update);
}

int CqListView::AddItem(CqListViewItem* item, bool autoLayout) {
    return m_pImp ? m_pImp->AddItem(item, autoLayout) : -1;
}
int CqListView::InsertItem(UINT index, CqListViewItem* item, bool autoLayout) {
    return m_pImp ? m_pImp->InsertItem(index, item, autoLayout) : -1;
}
int CqListView::DeleteItem(UINT index, bool autoLayout) {
    return m_pImp ? m_pImp->DeleteItem(index, autoLayout) : -1;
}
void CqListView::ResetContent() {
    if (m_pImp) m_pImp->ResetContent();
}
void CqListView::ForceRepaintContent() {
    if (!m_pImp) return;
    // Without this the repaint could copy rows the buffer still holds. Use it to show additions,
    // deletions or a new order, none of which repaint by themselves.
    if (m_pImp->osb) m_pImp->osb->MarkInvalid();
    m_pImp->RepaintNow();
}
void CqListView::RefreshLayout() {
    if (m_pImp) m_pImp->RefreshLayout();
}
int CqListView::GetCount() const {
    return m_pImp ? m_pImp->Count() : 0;
}
// The list goes on owning the item, so the pointer must not be deleted or kept past its removal.
CqListViewItem* CqListView::GetItem(UINT index) {
    if (!m_pImp) return nullptr;
    if (index >= m_pImp->items.size()) {
        QFW_ERROR(L"CqListViewImp::GetItem() : invalid index %d!", static_cast<int>(index));
        return nullptr;
    }
    return AsItem(m_pImp->items[index]);
}
UINT CqListView::GetTopIndex() {
    return m_pImp ? m_pImp->GetTopIndex() : 0;
}
void CqListView::SetTopIndex(int index, bool repaint) {
    if (m_pImp) m_pImp->SetTopIndex(index, repaint);
}
void CqListView::SetItemSpacing(UINT horizontal, UINT vertical) {
    if (!m_pImp) return;
    // Applies to later layouts; items already placed move at the next RefreshLayout.
    m_pImp->hSpacing = horizontal;
    m_pImp->vSpacing = vertical;
}
void CqListView::SetBkgColor(COLORREF colour) {
    if (m_pImp) m_pImp->SetBkgColor(colour);
}

// The search includes the start index, so continue with the last result plus one. A start equal to
// the count is refused, which also means that an empty list returns -1.
int CqListView::FindItem(UINT start, bool (*match)(CqListViewItem*, LONG), LONG data) {
    if (!m_pImp) return -1;
    if (start >= m_pImp->items.size()) {
        QFW_ERROR(L"CqListViewImp::FindItem() : invalid start index %d!", static_cast<int>(start));
        return -1;
    }
    if (!match) {
        QFW_ERROR(L"CqListViewImp::FindItem() : invalid callback function!");
        return -1;
    }
    for (size_t i = start; i < m_pImp->items.size(); ++i)
        if (match(AsItem(m_pImp->items[i]), data)) return static_cast<int>(i);
    return -1;
}

LONG CqListView::SetItemData(UINT index, bool (*apply)(CqListViewItem*, LONG), LONG data) {
    if (!m_pImp) return E_FAIL;
    if (index >= m_pImp->items.size()) {
        QFW_ERROR(L"CqListViewImp::SetItemData() : invalid index %d!", static_cast<int>(index));
        return E_FAIL;
    }
    if (!apply) {
        QFW_ERROR(L"CqListViewImp::SetItemData() : invalid callback function!");
        return E_FAIL;
    }
    // The callback's true becomes 0, the success value, and its false becomes E_FAIL.
    return apply(AsItem(m_pImp->items[index]), data) ? 0 : E_FAIL;
}

LONG CqListView::SortItem(bool (*before)(CqListViewItem*, CqListViewItem*)) {
    if (!m_pImp) return E_FAIL;
    if (!before) {
        QFW_ERROR(L"CqListViewImp::SortItem() : invalid callback function!");
        return E_FAIL;
    }
    // The comparison must be a strict ordering, false for equal items, which then keep their
    // order. Only the pointers are sorted: the rectangles still follow the old order until
    // RefreshLayout runs.
    std::stable_sort(m_pImp->items.begin(), m_pImp->items.end(),
                     [before](CqControl* a, CqControl* b) { return before(AsItem(a), AsItem(b)); });
    m_pImp->Changed();
    return 0;
}

// The host to give to items made for this list, so that their coordinates and repaints go through
// the buffer. It is valid as long as the list lives.
IqHostListener* CqListView::AsIqHostListener() {
    return m_pImp ? &m_pImp->hostPart : nullptr;
}
IqControlNotifyListener* CqListView::AsIqControlNotifyListener() {
    return m_pImp ? &m_pImp->notifyPart : nullptr;
}
// Null before Create and still owned by the list; a further Create replaces it, so do not keep the
// pointer.
ScrollOSB* CqListView::GetOSB() const {
    return m_pImp ? m_pImp->osb : nullptr;
}
bool CqListView::IsScrolling() const {
    return m_pImp && m_pImp->scrolling;
}
