// CqCombo: a button showing the chosen text beside a down arrow, with a drop-down list box under it.
#include <algorithm>

#include "library.h"
#include "qfwAutoTest.h"
#include "qfwLists.h"
#include "trace.h"

namespace {
// Joins a push button, whose caption shows the choice, to a list box that it owns and opens below
// itself. A pen press and release on the closed combo opens the list; while it is open, events
// that belong to it are passed on. The list reports a finished choice through the focus, and
// OnSetFocus then notifies the owner and closes it. The combo's reported position grows while the
// list is open, so code needing the button's box alone calls CqControl::GetPos.
constexpr UINT kKeyAction = 0x86;
// The low digit 1 makes it a push kind for CqButton, so Create there loads no indicator picture.
// The 0xC00 bits give the caption vertical style 0x200 in CqButton::SetStyle.
constexpr DWORD kComboKind = 0x9D01;
}  // namespace

struct CqComboData {
    explicit CqComboData(CqListBox* list) : dropList(list) {}
    virtual ~CqComboData() {
        dropList->ResetContent();
        delete dropList;
    }
    CqListBox* dropList;
    mutable RECT lastPos{};
    bool listPressed = false;
    // Left, top, right and bottom insets of the list, set by Create and applied again when SetPos
    // moves the combo.
    int listOffsets[4] = {};
    bool pressCaptured = false;
};

CqCombo::CqCombo(IqHostListener* host, IqControlNotifyListener* notify)
    : CqButton(host, notify), m_combo(new CqComboData(new CqListBox(host, notify))) {
    SetType(CTRL_COMBOBOX);
}

CqCombo::~CqCombo() {
    // Unlinked before m_combo deletes the list, because the base destructors still run after this
    // one.
    RemoveChildCtrl(m_combo->dropList);
    delete m_combo;
}

CqListBox* CqCombo::GetListBox() const {
    return m_combo->dropList;
}

bool CqCombo::IsDroppedDown() const {
    return m_combo->dropList->IsVisible();
}

// Returns an empty string for a missing item or text, so callers can hand the result to SetText
// and the automation record without a null test.
LPCWSTR CqCombo::ItemText(int index) const {
    CqListItem* item = m_combo->dropList->GetItem(index);
    LPCWSTR text = item ? item->GetText() : nullptr;
    return text ? text : L"";
}

BOOL CqCombo::Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id) {
    CqComboData& c = *m_combo;
    const bool lying = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
    const bool small = GetSystemMetrics(SM_CXSCREEN) == 240 || GetSystemMetrics(SM_CYSCREEN) == 240;
    const int height = rect.bottom - rect.top;

    RECT list{rect.left, rect.bottom, rect.right, rect.bottom + height};
    if (qfw::Library().styleEntry) {
        const int first = lying ? 40013 : 40009;
        LONG* edges[4] = {&list.left, &list.top, &list.right, &list.bottom};
        // Left moves right while the other three edges are reduced. With offsets of 4, a list at
        // (0, 40, 200, 80) becomes (4, 36, 196, 76) and overlaps the combo's lower edge by 4. An
        // edge whose gauge is missing keeps its place and an offset of 0.
        const int signs[4] = {1, -1, -1, -1};
        for (int i = 0; i < 4; ++i) {
            DWORD value = 0;
            if (!qfw::AskStyleGauge(first + i, &value)) continue;
            c.listOffsets[i] = static_cast<int>(value);
            *edges[i] += signs[i] * c.listOffsets[i];
        }
    } else {
        const int offset = small ? 2 : 4;
        std::fill(std::begin(c.listOffsets), std::end(c.listOffsets), offset);
        list = RECT{list.left + offset, list.top - offset, list.right - offset, list.bottom - offset};
    }
    ImageGaugeRecord record;
    const wchar_t* file = lying ? L"l_btn_common_combo_down.png" : L"btn_common_combo_down.png";
    int blocks = 4;
    DWORD flags = 0x21;
    RECT grid = small ? RECT{5, 5, 219, 21} : (lying ? RECT{6, 6, 764, 43} : RECT{6, 6, 444, 43});
    // The record replaces name, blocks, flags and grid together, since the grid only fits the
    // picture it came with.
    if (qfw::AskImageGauge(lying ? 100751 : 100701, &record)) {
        file = record.fileName;
        blocks = static_cast<int>(record.blockCount);
        flags = record.imageFlags;
        grid = record.grid;
    }
    // The caption is the first child (the combo's font is its font), the list comes after it.
    const BOOL result = CqButton::Create(text, (style & 0xFFFF0000) | kComboKind, rect, parent, id);
    c.dropList->Create(0, list, parent, id);
    AddChildCtrl(c.dropList);
    // The initial text goes into the list directly and is not selected, unlike a first item added
    // through AddItem.
    if (text) c.dropList->AddItem(text);
    IqBitmap* image = nullptr;
    if (LoadDefaultImage(file, &image, blocks, flags, 0, &grid)) {
        SetBkgBmp(image, true);
        int width = 0, pictureHeight = 0;
        image->GetImageSize(width, pictureHeight);
        // A block count of 0 is treated as 1 to keep the division valid.
        const int blockWidth = width / static_cast<int>(std::max(image->GetBitmapBlock(), 1u));
        // Keeps the text clear of the part right of the grid, plus 8 pixels. With a combo 300
        // wide, a block of 480 and grid.right at 444, the text ends at 300 - 480 + 444 - 8 = 256.
        // CqButton's version is named so that the list's text position stays as it is.
        CqButton::SetTextPos(RECT{0, 0, (rect.right - rect.left) - blockWidth + grid.right - 8, height},
                             false);
    }
    // Looks idle, but the override adds the topmost bit to whatever is set.
    SetExStyle(GetExStyle());
    return result;
}

// The caller's low word is discarded, so alignment or kind bits passed here have no effect.
void CqCombo::SetStyle(DWORD style) {
    CqButton::SetStyle((style & 0xFFFF0000) | kComboKind);
}

void CqCombo::SetExStyle(DWORD exStyle) {
    CqControl::SetExStyle(exStyle | QFW_EXSTYLE_TOPMOST);
}

// While the list is open the bottom edge is the list's, which makes the combo's area include it.
RECT CqCombo::GetPos() const {
    RECT own = CqControl::GetPos();
    if (!IsDroppedDown()) return own;
    own.bottom = m_combo->dropList->GetPos().bottom;
    m_combo->lastPos = own;
    return own;
}

bool CqCombo::IsScrollable() {
    return IsDroppedDown();
}

bool CqCombo::OnHitTest(POINT point) {
    RECT own = CqControl::GetPos();
    UINT l, t, r, b;
    GetHitExp(&l, &t, &r, &b);
    // The hit expansion widens the button's box only; the open list judges its own hits.
    own.left -= static_cast<LONG>(l);
    own.top -= static_cast<LONG>(t);
    own.right += static_cast<LONG>(r);
    own.bottom += static_cast<LONG>(b);
    if (PtInRect(&own, point)) return true;
    return IsDroppedDown() && m_combo->dropList->OnHitTest(point);
}

void CqCombo::ShowDropDown(bool show, bool update) {
    CqListBox* list = m_combo->dropList;
    // An empty list does not open, and asking for the present state sends no second notice.
    if (list->IsVisible() == show || list->GetCount() == 0) return;
    list->Show(show, false);
    if (show) {
        if (m_notify) m_notify->OnCbnDropDown(GetID());
    } else {
        list->SetPos(RECT{}, false, true);
        if (m_notify) m_notify->OnCbnCloseUp(GetID());
        // Scrolls the chosen item to the top, ready for the next opening.
        list->SetTopIndex(list->GetCurSel(), false);
    }
    if (update && m_host) m_host->UpdateScene();
}

int CqCombo::AddItem(LPCWSTR text) {
    const int result = m_combo->dropList->AddItem(text);
    // A result of 1 is taken to mean the first item, which is selected and shown at once.
    // InsertItem has no such step.
    if (result == 1) {
        m_combo->dropList->SetCurSel(0);
        SetText(text, false);
    }
    return result;
}

int CqCombo::InsertItem(int index, LPCWSTR text) {
    return m_combo->dropList->InsertItem(index, text);
}

int CqCombo::DeleteItem(int index) {
    CqListBox* list = m_combo->dropList;
    // Read before the deletion, which may change it. If the selected item goes, the caption takes
    // the text of whatever the list selects next; a result of 0 clears it.
    const int selection = list->GetCurSel();
    const int result = list->DeleteItem(index);
    if (result == 0)
        SetText(L"", false);
    else if (index == selection)
        SetText(ItemText(list->GetCurSel()), false);
    return result;
}

void CqCombo::ResetContent() {
    m_combo->dropList->ResetContent();
    SetText(L"", false);
}

int CqCombo::SetCurSel(int index) {
    const int previous = m_combo->dropList->SetCurSel(index);
    // A bad index is logged but not refused: the list has already been given it, and the caption
    // becomes empty.
    if (!m_combo->dropList->GetItem(index))
        QFW_ERROR(L"CqCombo::SetCurSel - index %d outside the list of %d", index, GetCount());
    SetText(ItemText(index), false);
    return previous;
}

int CqCombo::GetCurSel() const {
    return m_combo->dropList->GetCurSel();
}
int CqCombo::GetCount() const {
    return m_combo->dropList->GetCount();
}
int CqCombo::FindItem(int start, LPCWSTR text) const {
    return m_combo->dropList->FindItem(start, text);
}
int CqCombo::GetItemHeight(int index) const {
    return m_combo->dropList->GetItemHeight(index);
}
void CqCombo::SetItemHeight(int height) {
    m_combo->dropList->SetItemHeight(height);
}
void CqCombo::SetItemOfPage(int count) {
    m_combo->dropList->SetItemOfPage(count);
}
void CqCombo::SetTopIndex(int index) {
    m_combo->dropList->SetTopIndex(index, false);
}
long CqCombo::SetListBoxBmp(IqBitmap* image, bool owned) {
    return m_combo->dropList->SetBkgBmp(image, owned);
}
long CqCombo::SetListItemBmp(IqBitmap* image, bool owned) {
    return m_combo->dropList->SetListItemBmp(image, owned);
}
long CqCombo::SetListItemIcon(int index, const RECT& rect, IqBitmap* image, bool owned) {
    return m_combo->dropList->SetListItemIcon(index, rect, image, owned);
}
long CqCombo::SetArrowUpBmp(IqBitmap* image, bool owned) {
    return m_combo->dropList->SetArrowUpBmp(image, owned);
}
long CqCombo::SetArrowDownBmp(IqBitmap* image, bool owned) {
    return m_combo->dropList->SetArrowDownBmp(image, owned);
}

void CqCombo::SetPos(const RECT& rect, bool update, bool moveChildren) {
    CqComboData& c = *m_combo;
    const RECT old = GetPos();
    const RECT list = c.dropList->GetPos();
    // The list is placed from the new rect and the stored offsets, keeping its height when the top
    // and bottom offsets agree. For a combo at (10, 100, 210, 140), offsets of 4 and a list 40
    // high, that is (14, 136, 206, 176).
    c.dropList->SetPos(
        RECT{rect.left + c.listOffsets[0], rect.bottom - c.listOffsets[1], rect.right - c.listOffsets[2],
             rect.bottom + (list.bottom - list.top) - c.listOffsets[3]},
        false, moveChildren);
    const int dx = rect.left - old.left, dy = rect.top - old.top;
    const int dw = (rect.right - rect.left) - (old.right - old.left);
    const int dh = (rect.bottom - rect.top) - (old.bottom - old.top);
    for (int i = 0; i < GetChildCtrlNum(); ++i) {
        CqControl* child = GetChildCtrl(i);
        // Already placed above by its own rule; the other children shift with the combo and
        // stretch by its change in size.
        if (child == c.dropList) continue;
        const RECT r = child->GetPos();
        child->SetPos(RECT{r.left + dx, r.top + dy, r.right + dx + dw, r.bottom + dy + dh}, false,
                      moveChildren);
    }
    // Passes false for the children because they have been moved by now and would otherwise move
    // twice.
    CqControl::SetPos(rect, update, false);
}

void CqCombo::SetTextPos(const RECT& rect, bool update) {
    CqButton::SetTextPos(rect, update);
    CqListBox* list = m_combo->dropList;
    UINT ml, mt, mr, mb;
    list->GetMargin(&ml, &mt, &mr, &mb);
    const RECT own = CqControl::GetPos();
    const int height = own.bottom - own.top;
    // Lines the item text up with the caption, allowing for the list's margins. The gap below is
    // kept: with a combo 40 high, a text bottom of 36 and items 30 high, the item text ends at 36
    // - 40 + 30 = 26.
    list->SetTextPos(RECT{rect.left + static_cast<int>(ml), rect.top, rect.right - static_cast<int>(mr),
                          rect.bottom - height + list->GetItemHeight()},
                     update);
}

void CqCombo::SetTextColor(COLORREF color, int index, bool update) {
    CqButton::SetTextColor(color, index, update);
    m_combo->dropList->SetTextColor(color, index, update);
}

void CqCombo::ResetTextColor(bool update) {
    CqButton::ResetTextColor(update);
    m_combo->dropList->ResetTextColor(update);
}

void CqCombo::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    CqButton::SetMargin(left, top, right, bottom, false);
    m_combo->dropList->SetMargin(left, top, right, bottom, false);
    InvalidateRect(nullptr, update);
}

// ---------------------------------------------------------------------------------------------
// Pen and keys

LRESULT CqCombo::OnLButtonDown(POINT point) {
    CqComboData& c = *m_combo;
    if (!IsEnabled()) return 0;
    if (m_host) m_host->SetFocusCtrl(this);
    LRESULT result;
    if (IsDroppedDown() && c.dropList->OnHitTest(point)) {
        // Remembers where the press began, so the release goes to the list even if the pen has
        // left it by then.
        c.listPressed = true;
        result = c.dropList->OnLButtonDown(point);
    } else {
        result = CqButton::OnLButtonDown(point);
    }
    if (!IsChildControl() && m_host) {
        // Set after the inner handler has run, so the combo itself ends up as the capture holder
        // whichever part took the press.
        m_host->SetCaptureCtrl(this);
        c.pressCaptured = true;
    }
    return result;
}

LRESULT CqCombo::OnMouseMove(POINT point) {
    if (IsEnabled() && IsDroppedDown() && m_combo->dropList->OnHitTest(point))
        return m_combo->dropList->OnMouseMove(point);
    return 0;
}

LRESULT CqCombo::OnLButtonUp(POINT point) {
    CqComboData& c = *m_combo;
    if (!IsEnabled()) return 0;
    LRESULT result = 0;
    if (IsDroppedDown()) {
        if (c.listPressed) {
            c.listPressed = false;
            result = c.dropList->OnLButtonUp(point);
        } else {
            result = CqButton::OnLButtonUp(point);
            const RECT all = GetPos();
            // The area includes the open list, so a release beyond both leaves the list open.
            if (PtInRect(&all, point)) ShowDropDown(false, true);
        }
    } else if (c.pressCaptured) {
        result = CqButton::OnLButtonUp(point);
        if (OnHitTest(point)) ShowDropDown(true, true);
    }
    if (!IsChildControl() && m_host) {
        m_host->ReleaseCaptureCtrl();
        c.pressCaptured = false;
    }
    return result;
}

LRESULT CqCombo::OnQorGesture(WPARAM wParam, LPARAM lParam) {
    if (m_combo->listPressed) m_combo->dropList->OnQorGesture(wParam, lParam);
    return 0;
}

LRESULT CqCombo::OnKeyDown(UINT key, UINT repeat, UINT flags) {
    if (key != VK_DOWN && key != VK_UP && key != kKeyAction) return 0;
    // An open list gets all three keys and the return value becomes 1. On a closed combo the
    // arrows do nothing, and the action key presses just inside the corner; OnKeyUp releases
    // there, which opens the list.
    if (IsDroppedDown()) {
        m_combo->dropList->OnKeyDown(key, repeat, flags);
        return 1;
    }
    if (key == kKeyAction) {
        const RECT own = CqControl::GetPos();
        OnLButtonDown(POINT{own.left + 1, own.top + 1});
    }
    return 0;
}

LRESULT CqCombo::OnKeyUp(UINT key, UINT repeat, UINT flags) {
    if (key != kKeyAction) return 0;
    if (IsDroppedDown()) {
        m_combo->dropList->OnKeyUp(key, repeat, flags);
        return 1;
    }
    const RECT own = CqControl::GetPos();
    OnLButtonUp(POINT{own.left + 1, own.top + 1});
    return 0;
}

// The list ends a choice by giving the combo the focus.
LRESULT CqCombo::OnSetFocus() {
    // With the list closed this is ordinary focus. With it open, the focus means that a choice has
    // been made.
    if (!IsDroppedDown()) return CqButton::OnSetFocus();
    const int selection = m_combo->dropList->GetCurSel();
    LPCWSTR text = ItemText(selection);
    CqAutoTest* automation = CqAutoTest::Instance();
    if (LPCWSTR name = GetName())
        automation->Record(L"qfwSetComboSel", L"{%s} {%d} {%s}", name, selection, text);
    else
        automation->Record(L"qfwSetComboSel", L"{CtrlID=%d} {%d} {%s}", GetID(), selection, text);
    // The owner hears of the selection while the list is still open; closing it then sends
    // OnCbnCloseUp.
    if (m_notify) m_notify->OnCbnSelEndOK(GetID(), selection);
    ShowDropDown(false, true);
    return 0;
}

LRESULT CqCombo::OnKillFocus() {
    // Losing the focus closes the list without reporting a selection.
    ShowDropDown(false, true);
    return CqButton::OnKillFocus();
}

LRESULT CqCombo::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    const LRESULT result = CqButton::OnDraw(dc, origin, clip);
    // Drawn after the button so that the list lies on top; the hit area frame appears only while
    // it is closed.
    if (IsDroppedDown()) {
        m_combo->dropList->OnDraw(dc, origin, clip);
    } else {
        RECT rect = CqControl::GetPos();
        OffsetRect(&rect, origin.x, origin.y);
        DrawHitAreaFrame(dc, this, rect);
    }
    return result;
}
