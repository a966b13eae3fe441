// CqListBox and its rows CqListItem: a vertical list of text items that scrolls with the finger.
//
//   CqListItem          rows in content coordinates, drawn through the list's item buffer
//   Creation            sizes, arrows or indicator, pictures
//   Items               add, insert, delete, layout
//   Scrolling           top index, arrows, the scroll engine's range
//   Pen and keys        the engine's events, choices, the key item
//   Drawing             background, arrows, items, indicator and corners
#include <algorithm>
#include <cwchar>

#include "library.h"
#include "qfwAutoTest.h"
#include "qfwImageManager.h"
#include "qfwLists.h"
#include "qfwScene.h"
#include "qfwScrollOSB.h"
#include "QorScroll.h"
#include "trace.h"

namespace {
// Shows a column of text rows that may be taller than its view, drawn through an off-screen item
// buffer. Row i sits at i times the row height in content coordinates; the buffer holds the scroll
// position in pixels, and the top index is counted in rows. With more rows than a page, pen input
// goes to the scroll engine and comes back through a callback as press, tap, pan or flick;
// otherwise it is handled at once. Create has to succeed before rows are added, because inserting
// works on the buffer.
constexpr DWORD kFixedHeight = 0x100;
constexpr DWORD kNoPenChoice = 0x4000;
constexpr int kArrowId = 10000;
constexpr int kFirstItemId = 10001;
constexpr int kColourCount = 7;
constexpr UINT kKeyAction = 0x86;
constexpr COLORREF kBarColour = 0x464646;
constexpr COLORREF kFrameColour = 0xA0A0A0;
constexpr int kCornerSize = 10;

// Either side may be 240 pixels, so the answer stays the same when the screen is rotated.
bool SmallScreen() {
    return GetSystemMetrics(SM_CXSCREEN) == 240 || GetSystemMetrics(SM_CYSCREEN) == 240;
}
// A square screen counts as upright.
bool Lying() {
    return GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
}
int Width(const RECT& r) {
    return r.right - r.left;
}
int Height(const RECT& r) {
    return r.bottom - r.top;
}

// Handed to the item buffer as a callback. The cast holds because the list puts nothing but
// CqListItem objects into its items.
RECT ItemContentRect(const CqControl* item) {
    return static_cast<const CqListItem*>(item)->GetLocPos();
}
void ItemCacheState(CqControl* item, bool buffered) {
    static_cast<CqListItem*>(item)->OnCacheStateChanged(buffered);
}

}  // namespace

// Everything a CqListBox keeps between calls. The rows, arrows, corners and buffer are owned and
// go in the list's destructor. pressed and keyItem only point at such children, so they must be
// cleared before the child they name is deleted. topIndex counts rows, while the scroll position
// in the buffer counts pixels.
struct CqListBoxData {
    virtual ~CqListBoxData() = default;
    int curSel = 0;
    int pressedIndex = 0;
    int itemsPerPage = 4;
    int itemHeight = 72;
    int arrowHeight = 50;
    int topIndex = 0;
    RECT textRect{};
    RECT indicatorRect{};
    ScrollOSB::Items items;
    CqButton* upArrow = nullptr;
    CqButton* downArrow = nullptr;
    CqControl* pressed = nullptr;
    CqStatic* rightCorner = nullptr;
    CqStatic* leftCorner = nullptr;
    bool showArrows = true;
    // Tells for each picture whether the list must release it. The flag changes together with its
    // pointer.
    bool ownItemImage = true, ownUpImage = true, ownDownImage = true;
    bool indicatorMode = false;
    HBRUSH indicatorBrush = nullptr;
    IqBitmap* itemImage = nullptr;
    IqBitmap* upImage = nullptr;
    IqBitmap* downImage = nullptr;
    IqBitmap* dividerImage = nullptr;
    CqListItem* keyItem = nullptr;
    int keyIndex = 0;

    IQorScroll* scroll = nullptr;
    ScrollOSB* osb = nullptr;
};

namespace {
// The pointer becomes null even when the picture belongs to someone else, so a second call does
// nothing.
void Release(IqBitmap*& image, bool owned) {
    if (image && owned) CqImageManager::GetInstance()->ReleaseImage(image);
    image = nullptr;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// CqListItem

CqListItem::CqListItem(IqHostListener* host, IqControlNotifyListener* notify, CqListBox* owner)
    : CqButton(host, notify), m_owner(owner) {}

CqListItem::~CqListItem() = default;

// Turns the row's content rectangle into the place where it shows now, which is what hit tests
// need. With rows of 72, row 3 starts at 216; with a content origin of 50 and a scroll position of
// 100 it shows at 166. Without an owner the content rectangle is returned as it is.
RECT CqListItem::GetPos() const {
    RECT r = CqControl::GetPos();
    if (!m_owner) return r;
    const POINT origin = m_owner->ContentOrigin();
    OffsetRect(&r, origin.x, origin.y - m_owner->GetScrollPos());
    return r;
}

// The argument is ignored: the whole row is marked in the buffer, in content coordinates, so the
// qualified GetPos is needed instead of the scrolled one.
void CqListItem::InvalidateScene(const RECT*) {
    if (m_owner) m_owner->InvalidateOSB(CqControl::GetPos());
}

// The buffer redraws its invalid rows first, then the list copies the result to the host.
void CqListItem::UpdateScene() {
    if (!m_owner) return;
    m_owner->UpdateOSB();
    m_owner->PaintToHostOSB();
}

// Draws the button and then a one-pixel divider along its bottom edge. The divider is left out
// when a pressed or focused row has a background picture.
LRESULT CqListItem::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    const LRESULT result = CqButton::OnDraw(dc, origin, clip);
    if (!IsVisible()) return result;
    const bool pressedOrFocused = (GetState() & (4 | 8)) != 0;
    if (GetBkgBmp() && pressedOrFocused) return result;
    // The content rectangle is used because the row is drawn into the buffer; the scroll position
    // is applied later, when the buffer is copied.
    RECT line = CqControl::GetPos();
    OffsetRect(&line, origin.x, origin.y);
    line.top = line.bottom - 1;
    if (IqBitmap* divider = m_owner ? m_owner->GetDividerBmp() : nullptr) {
        divider->Draw(dc, line, 0, nullptr);
    } else {
        HPEN pen = CreatePen(PS_DASH, 1, 0);
        HGDIOBJ old = SelectObject(dc, pen);
        MoveToEx(dc, line.left, line.top, nullptr);
        LineTo(dc, line.right, line.top);
        // The old pen goes back before the new one is deleted, since a GDI object must not be
        // deleted while it is selected.
        SelectObject(dc, old);
        DeleteObject(pen);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Creation

int ListBoxScrollEventProc(int event, int, int a, int b, DWORD_PTR user);

// Only the record with its defaults exists after this; the buffer and the scroll engine come with
// Create.
CqListBox::CqListBox(IqHostListener* host, IqControlNotifyListener* notify)
    : CqControl(host, notify), m_list(new CqListBoxData) {
    SetType(CTRL_LISTBOX);
}

// Takes the list apart from its users down to what they use. The buffer goes first because it
// reads the item vector, then the engine, which holds this list as its callback value. The rows
// and arrows follow, and the pictures they show are released last.
CqListBox::~CqListBox() {
    CqListBoxData& m = *m_list;
    delete m.osb;
    if (m.scroll) ScrollModule::Instance().DestroyInstance(m.scroll);
    for (CqControl* item : m.items) {
        // Each child is unhooked before it is deleted, so the base class keeps no pointer to it.
        RemoveChildCtrl(item);
        delete item;
    }
    for (CqControl* child : {static_cast<CqControl*>(m.upArrow), static_cast<CqControl*>(m.downArrow),
                             static_cast<CqControl*>(m.rightCorner), static_cast<CqControl*>(m.leftCorner)}) {
        if (!child) continue;
        RemoveChildCtrl(child);
        delete child;
    }
    Release(m.itemImage, m.ownItemImage);
    Release(m.upImage, m.ownUpImage);
    Release(m.downImage, m.ownDownImage);
    Release(m.dividerImage, true);
    if (m.indicatorBrush) DeleteObject(m.indicatorBrush);
    delete m_list;
}

// Asks the style library first and loads the picture it names with its block count and flags. The
// given file is used when the gauge id is 0 or the library does not answer.
bool CqListBox::LoadPicture(int gaugeId, LPCWSTR file, int blocks, DWORD flags, IqBitmap** image) {
    ImageGaugeRecord record;
    if (gaugeId && qfw::AskImageGauge(gaugeId, &record))
        return LoadDefaultImage(record.fileName, image, static_cast<int>(record.blockCount),
                                record.imageFlags, 0, nullptr);
    return LoadDefaultImage(file, image, blocks, flags, 0, nullptr);
}

// Sets up sizes, the item buffer, the scroll engine, arrows or indicator, and pictures, and
// creates the control itself last, with the rectangle worked out on the way. Returns 0 when the
// buffer or the engine fails.
BOOL CqListBox::Create(DWORD style, const RECT& rectIn, HWND parent, int id) {
    CqListBoxData& m = *m_list;
    RECT rect = rectIn;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    // A repeated Create builds a new buffer but keeps the engine instance. The buffer gets the
    // address of the item vector, so it sees later insertions without being told the rows again.
    delete m.osb;
    m.osb = new ScrollOSB(&m.items, ScrollOSB::ItemOps{&ItemContentRect, &ItemCacheState});
    if (!m.scroll) ScrollModule::Instance().CreateInstance(&m.scroll);

    const bool small = SmallScreen(), lying = Lying();
    DWORD metric = 0;
    // A metric of 0 would leave rows without height: the default stays.
    m.itemHeight =
        qfw::AskStyleGauge(10001, &metric) && metric > 0 ? static_cast<int>(metric) : (small ? 40 : 72);
    m.arrowHeight = small ? 22 : 50;
    const bool fixed = style & kFixedHeight;
    // A fixed-height list keeps the caller's rectangle and has no arrows. The other kind takes its
    // page size from the style library or from the defaults, and its height follows the number of
    // rows.
    if (fixed) {
        m.showArrows = false;
        m.arrowHeight = 0;
        m.itemsPerPage = (Height(rect) - static_cast<int>(mt + mb)) / m.itemHeight;
    } else if (qfw::AskStyleGauge(lying ? 40008 : 40007, &metric) && metric > 0) {
        m.itemsPerPage = static_cast<int>(metric);
    } else {
        m.itemsPerPage = lying ? 3 : 4;
    }

    HDC dc = GetDC(parent);
    int viewHeight = m.itemHeight * m.itemsPerPage;
    if (fixed) {
        TEXTMETRICW metrics{};
        // Rows of a fixed-height list are as tall as the parent's font. A height of 0 is refused
        // because the row height is used as a divisor.
        if (dc && GetTextMetricsW(dc, &metrics) && metrics.tmHeight > 0)
            m.itemHeight = m.arrowHeight = metrics.tmHeight;
        viewHeight = Height(rect) - static_cast<int>(mt + mb);
    }
    const int viewWidth = Width(rect) - static_cast<int>(ml + mr);
    const bool made = m.osb->Create(dc, viewWidth, viewHeight);
    if (dc) ReleaseDC(parent, dc);
    // The engine returns this pointer with each event, which is how the callback finds its list. A
    // negative result means failure.
    const bool engine =
        m.scroll && m.scroll->Init(&ListBoxScrollEventProc, reinterpret_cast<DWORD_PTR>(this)) >= 0;
    if (!made || !engine) {
        QFW_ERROR(L"CqListBox::Create - the item buffer or the scroll engine could not be set up");
        return 0;
    }
    m.osb->SetBackColour(0x00FFFFFF);
    m.textRect = RECT{0, 0, viewWidth, m.itemHeight};

    // The indicator needs the setting to be exactly 1 and takes the place of the arrows, so no
    // height is reserved for them.
    DWORD indicator = 0;
    if (!fixed &&
        RegDwordValue(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\SharedResource\\ComboBox", L"ShowIndicator",
                      &indicator, FALSE) &&
        indicator == 1) {
        // The corners start hidden; OnDraw places and shows them once it knows the bottom edge of
        // the list.
        for (CqStatic** corner : {&m.rightCorner, &m.leftCorner}) {
            *corner = new CqStatic(m_host, m_notify);
            (*corner)->Create(nullptr, QFW_STYLE_VISIBLE, rect, parent, id);
            (*corner)->Show(false, false);
            AddChildCtrl(*corner);
        }
        m.indicatorMode = true;
        m.arrowHeight = 0;
    } else if (m.showArrows) {
        // A picture given through SetArrowUpBmp before Create is already in place here and is
        // kept.
        if (!m.upImage && LoadPicture(100804, L"btn_common_uparrow.png", 3, 0x21, &m.upImage))
            m.ownUpImage = true;
        if (!m.downImage && LoadPicture(100801, L"btn_common_downarrow.png", 3, 0x21, &m.downImage))
            m.ownDownImage = true;
        // Both arrows are first stacked at the top. AdjustListRect moves the lower one below the
        // rows when there are any.
        const RECT up{rect.left + static_cast<int>(ml), rect.top + static_cast<int>(mt),
                      rect.right - static_cast<int>(mr), rect.top + static_cast<int>(mt) + m.arrowHeight};
        m.upArrow = CreateArrowButton(true, up);
        RECT down = up;
        OffsetRect(&down, 0, m.arrowHeight);
        m.downArrow = CreateArrowButton(false, down);
        // The height of a list that has no rows yet: with margins of 0 and arrows of 50 it is 100
        // pixels.
        rect.bottom = rect.top + static_cast<int>(mt + mb) + 2 * m.arrowHeight;
    }

    // As with the arrows, a row picture set earlier stays.
    if (!m.itemImage) {
        if (LoadPicture(lying ? 100853 : 100803,
                        lying ? L"l_btn_common_listitem_middle.png" : L"btn_common_listitem_middle.png", 4,
                        0x21, &m.itemImage))
            m.ownItemImage = true;
    }
    Release(m.dividerImage, true);
    LoadDefaultImage(L"bg_common_divider_dot.bmp", &m.dividerImage, 1, 2, 0, nullptr);
    return CqControl::Create(style, rect, parent, id);
}

// Both arrows share one id, just below the first row id, so an arrow cannot be taken for a row.
// Without a picture the button keeps its plain look.
CqButton* CqListBox::CreateArrowButton(bool up, const RECT& rect) {
    auto* arrow = new CqButton(m_host, m_notify);
    AddChildCtrl(arrow);
    arrow->Create(nullptr, 0xF00, rect, GetParentWnd(), kArrowId);
    if (IqBitmap* image = up ? m_list->upImage : m_list->downImage) arrow->SetBkgBmp(image, false);
    return arrow;
}

// ---------------------------------------------------------------------------------------------
// Items

CqListItem* CqListBox::CreateListItem(int index, LPCWSTR text) {
    // Builds a row for the given position but does not put it into the items; InsertItem does that
    // once the other rows have moved. Returns null, with nothing left behind, when the control
    // cannot be created.
    CqListBoxData& m = *m_list;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    const RECT own = CqControl::GetPos();
    // In content coordinates the left edge is 0, because ContentOrigin adds the margin. For index
    // 2 and rows of 72 the row spans 144 to 216.
    const RECT rect{0, index * m.itemHeight, Width(own) - static_cast<int>(ml + mr),
                    (index + 1) * m.itemHeight};
    auto* item = new CqListItem(m_host, m_notify, this);
    AddChildCtrl(item);
    // The id follows the number of rows at this moment, not the position: a row inserted at the
    // top of a list of three gets 10004.
    if (!item->Create(text, 0x10000D00, rect, GetParentWnd(),
                      kFirstItemId + static_cast<int>(m.items.size()))) {
        RemoveChildCtrl(item);
        delete item;
        return nullptr;
    }
    if (HFONT font = GetFont()) item->SetFont(font, false);
    COLORREF colour;
    if (GetTextColor(&colour, 0)) item->SetTextColor(colour, 0, false);
    item->SetBkgBmp(m.itemImage, false);

    // Takes over the text colours up to the first one the source lacks, then its font and caption
    // rectangle. A rectangle passed in wins over the source's own.
    auto copyFrom = [&](CqControl* source, const RECT* captionRect) {
        for (int i = 0; i < kColourCount && source->GetTextColor(&colour, i); ++i)
            item->SetTextColor(colour, i, false);
        if (HFONT font = source->GetFont()) item->SetFont(font, false);
        RECT caption;
        if (captionRect)
            item->SetTextPos(*captionRect, false);
        else if (source->GetTextPos(&caption))
            item->SetTextPos(caption, false);
    };
    // The first row acts as the model for later ones. The very first takes its look from the
    // combo, if there is one, but its caption place from the list. This runs after the list's own
    // font and colour were set, so it overrides them.
    if (!m.items.empty())
        copyFrom(m.items.front(), nullptr);
    else if (CqControl* combo = GetParentCtrl())
        copyFrom(combo, &m.textRect);
    return item;
}

// Returns the new number of rows, not the index of the row: adding the third row gives 3. A
// failure gives -1.
int CqListBox::AddItem(LPCWSTR text) {
    return InsertItem(GetCount(), text) < 0 ? -1 : GetCount();
}

// An index equal to the count appends. Returns the index, or -1 when it lies outside the list or
// the row cannot be made.
int CqListBox::InsertItem(int index, LPCWSTR text) {
    CqListBoxData& m = *m_list;
    if (index < 0 || index > GetCount()) {
        QFW_ERROR(L"CqListBox::InsertItem - index %d outside the list of %d", index, GetCount());
        return -1;
    }
    CqListItem* item = CreateListItem(index, text);
    if (!item) return -1;
    // The new row was made at its final place, so the rows from there on move down by one row
    // height before it joins them.
    for (size_t i = static_cast<size_t>(index); i < m.items.size(); ++i) {
        const RECT r = static_cast<CqListItem*>(m.items[i])->GetLocPos();
        m.items[i]->CqControl::SetPos(RECT{r.left, r.top + m.itemHeight, r.right, r.bottom + m.itemHeight},
                                      false, true);
    }
    m.items.insert(m.items.begin() + index, item);
    // In arrow mode the first row brings the arrows. This has to come before AdjustListRect, which
    // reserves their height only while they are visible.
    if (m.items.size() == 1 && m.showArrows && !m.indicatorMode) ShowArrow(true);
    AdjustListRect();
    AdjustArrowState(false);
    m.osb->MarkInvalid();
    // Comes last because the engine needs the new content height and the current view.
    ConfigureScroll();
    return index;
}

// Returns the number of rows left. An index outside the list changes nothing and returns the
// present count.
int CqListBox::DeleteItem(int index) {
    CqListBoxData& m = *m_list;
    if (m.items.empty()) return 0;
    if (index < 0 || index >= GetCount()) {
        QFW_ERROR(L"CqListBox::DeleteItem - index %d outside the list of %d", index, GetCount());
        return GetCount();
    }
    for (size_t i = static_cast<size_t>(index) + 1; i < m.items.size(); ++i) {
        const RECT r = static_cast<CqListItem*>(m.items[i])->GetLocPos();
        m.items[i]->CqControl::SetPos(RECT{r.left, r.top - m.itemHeight, r.right, r.bottom - m.itemHeight},
                                      false, true);
    }
    CqControl* item = m.items[static_cast<size_t>(index)];
    // Pointers to the row are dropped before it is deleted, so that a later pen or key event
    // cannot reach it.
    if (m.pressed == item) m.pressed = nullptr;
    if (m.keyItem == item) {
        m.keyItem = nullptr;
        m.keyIndex = 0;
    }
    m.items.erase(m.items.begin() + index);
    RemoveChildCtrl(item);
    delete item;
    const int count = GetCount();
    if (count == m.itemsPerPage) {
        if (GetStyle() & kFixedHeight) m.itemsPerPage += 2;
        // One full page leaves nothing to scroll, so the arrows go: with 4 rows per page this
        // happens when a list of 5 loses one.
        ShowArrow(false);
    }
    if (m.curSel == index)
        m.curSel = 0;
    else
        m.curSel = std::min(m.curSel, std::max(count - 1, 0));
    AdjustListRect();
    AdjustArrowState(false);
    m.osb->MarkInvalid();
    SetTopIndex(m.curSel, true);
    return count;
}

// Removes every row but keeps pictures, row height and page size. The pointers to rows are cleared
// before the rows are deleted, and the check on the buffer lets this run before Create.
void CqListBox::ResetContent() {
    CqListBoxData& m = *m_list;
    m.pressed = nullptr;
    m.keyItem = nullptr;
    m.keyIndex = 0;
    for (CqControl* item : m.items) {
        RemoveChildCtrl(item);
        delete item;
    }
    m.items.clear();
    m.topIndex = 0;
    m.curSel = 0;
    ShowArrow(false);
    AdjustListRect();
    AdjustArrowState(false);
    if (m.osb) {
        m.osb->SetScrollPos(0);
        m.osb->MarkInvalid();
    }
    ConfigureScroll();
}

// Searches from the end back to start, so the last match wins: with rows A, B, A, a search for A
// from 0 returns 2. The whole text must match, case included. A negative start counts as 0, and
// null text finds nothing.
int CqListBox::FindItem(int start, LPCWSTR text) const {
    const auto& items = m_list->items;
    if (!text) return -1;
    for (int i = GetCount() - 1; i >= std::max(start, 0); --i) {
        LPCWSTR own = static_cast<CqListItem*>(items[static_cast<size_t>(i)])->GetText();
        if (own && wcscmp(own, text) == 0) return i;
    }
    return -1;
}

int CqListBox::GetCount() const {
    return static_cast<int>(m_list->items.size());
}

// Returns null outside the list. ReportChoice and MoveKeyItem rely on this as their range check.
CqListItem* CqListBox::GetItem(int index) const {
    if (index < 0 || index >= GetCount()) return nullptr;
    return static_cast<CqListItem*>(m_list->items[static_cast<size_t>(index)]);
}

int CqListBox::GetCurSel() const {
    return m_list->curSel;
}

// Stores the index without checking its range and returns the previous one. The list scrolls to
// the row but is not painted, and no selection event is sent.
int CqListBox::SetCurSel(int index) {
    const int previous = m_list->curSel;
    m_list->curSel = index;
    SetTopIndex(index, false);
    return previous;
}

int CqListBox::GetTopIndex() const {
    return m_list->topIndex;
}
int CqListBox::GetItemOfPage() const {
    return m_list->itemsPerPage;
}
int CqListBox::GetItemHeight(int) const {
    return m_list->itemHeight;
}
ScrollOSB* CqListBox::GetOSB() const {
    return m_list->osb;
}
CqButton* CqListBox::GetArrow(bool up) const {
    return up ? m_list->upArrow : m_list->downArrow;
}
bool CqListBox::IsIndicatorMode() const {
    return m_list->indicatorMode;
}
int CqListBox::GetArrowHeight() const {
    return m_list->arrowHeight;
}
// In pixels; before Create there is no buffer and the position counts as 0.
int CqListBox::GetScrollPos() const {
    return m_list->osb ? m_list->osb->GetScrollPos() : 0;
}
IqBitmap* CqListBox::GetDividerBmp() const {
    return m_list->dividerImage;
}
// Stands for both arrows, because ShowArrow shows and hides them together.
bool CqListBox::UpArrowShown() const {
    return m_list->upArrow && m_list->upArrow->IsVisible();
}

// Where the first row starts when nothing is scrolled. A list at 100 with a top margin of 2 and
// visible arrows of 50 has its content at 152.
POINT CqListBox::ContentOrigin() const {
    UINT ml, mt;
    GetMargin(&ml, &mt, nullptr, nullptr);
    const RECT own = CqControl::GetPos();
    return POINT{own.left + static_cast<int>(ml),
                 own.top + static_cast<int>(mt) + (UpArrowShown() ? m_list->arrowHeight : 0)};
}

int CqListBox::GetContentSize() const {
    return GetCount() * m_list->itemHeight;
}

// The visible height of the items.
int CqListBox::ViewHeight() const {
    // A list without fixed height reports a full page even when it has fewer rows. A fixed one
    // takes what its rectangle leaves after margins and visible arrows.
    const CqListBoxData& m = *m_list;
    if (!(GetStyle() & kFixedHeight)) return m.itemHeight * m.itemsPerPage;
    UINT mt, mb;
    GetMargin(nullptr, &mt, nullptr, &mb);
    return Height(CqControl::GetPos()) - static_cast<int>(mt + mb) - (UpArrowShown() ? 2 * m.arrowHeight : 0);
}

// Sets the size of the buffer's view. Without fixed height it covers only the rows present: 2 rows
// of 72 on a page of 4 give 144, where ViewHeight reports 288.
void CqListBox::UpdateViewSize() {
    CqListBoxData& m = *m_list;
    if (!m.osb) return;
    UINT ml, mr;
    GetMargin(&ml, nullptr, &mr, nullptr);
    const int width = Width(CqControl::GetPos()) - static_cast<int>(ml + mr);
    const int height =
        (GetStyle() & kFixedHeight) ? ViewHeight() : std::min(GetCount(), m.itemsPerPage) * m.itemHeight;
    m.osb->SetViewSize(width, height);
}

// Switches both arrows together and then sizes the view again, as the arrows can take room from a
// fixed-height list. Does nothing when Create made no arrows.
void CqListBox::ShowArrow(bool show) {
    CqListBoxData& m = *m_list;
    // Arrows only come with more items than a page; a list that shrinks to a page hides them again.
    if (!m.upArrow || !m.downArrow) return;
    m.upArrow->Show(show, false);
    m.downArrow->Show(show, false);
    UpdateViewSize();
}

// Fits the height of a list without fixed height to its rows, keeping the top edge in place. With
// 6 rows of 72, a page of 4, arrows of 50 and no margins, the list becomes 288 + 100 = 388 pixels
// high.
void CqListBox::AdjustListRect() {
    CqListBoxData& m = *m_list;
    if (GetStyle() & kFixedHeight) return;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    RECT rect = CqControl::GetPos();
    const int n = std::min(GetCount(), m.itemsPerPage);
    rect.bottom = rect.top + static_cast<int>(mt + mb) + n * m.itemHeight;
    if (UpArrowShown()) {
        rect.bottom += 2 * m.arrowHeight;
        const int top = rect.top + static_cast<int>(mt);
        m.upArrow->SetPos(RECT{rect.left + static_cast<int>(ml), top, rect.right - static_cast<int>(mr),
                               top + m.arrowHeight},
                          false, true);
        // The lower arrow starts where the visible rows end.
        const int downTop = top + m.arrowHeight + n * m.itemHeight;
        m.downArrow->SetPos(RECT{rect.left + static_cast<int>(ml), downTop, rect.right - static_cast<int>(mr),
                                 downTop + m.arrowHeight},
                            false, true);
    }
    UpdateViewSize();
    // The qualified call matters: the list's own SetPos calls this method, so going through it
    // would recurse.
    CqControl::SetPos(rect, false, false);
}

// Works out the top index from the pixel position and enables each arrow only when it can still
// move the list. With rows of 72, position 150 gives top index 2; with 6 rows and a page of 4 that
// is the end, so the lower arrow is disabled. The clamp covers positions dragged past either end.
void CqListBox::AdjustArrowState(bool update) {
    CqListBoxData& m = *m_list;
    if (!m.showArrows || !m.upArrow || !m.downArrow) return;
    const int count = GetCount();
    m.topIndex = std::clamp(GetScrollPos() / m.itemHeight, 0, count);
    if (m.topIndex == 0)
        m.upArrow->Enable(false, update);
    else if (m.itemsPerPage < count)
        m.upArrow->Enable(true, update);
    if (m.topIndex + m.itemsPerPage >= count)
        m.downArrow->Enable(false, update);
    else if (m.itemsPerPage < count)
        m.downArrow->Enable(true, update);
}

// Tells the engine the content height, the visible height and the present position. It must follow
// changes to any of these, or the engine would work with the old range.
void CqListBox::ConfigureScroll() {
    CqListBoxData& m = *m_list;
    if (m.osb && m.scroll) m.scroll->SetScrollRange(GetContentSize(), ViewHeight(), m.osb->GetScrollPos());
}

// ---------------------------------------------------------------------------------------------
// Scrolling and layout

void CqListBox::SetTopIndex(int index, bool paint) {
    // Brings the row to the top as far as the last page allows. Returns early when the top does
    // not change, without painting or touching the engine.
    CqListBoxData& m = *m_list;
    const int count = GetCount();
    // With 10 rows and a page of 4, index 8 gives min(11, 9) - 4 + 1 = 6, so the last page stays
    // full, while index 2 stays 2. A list shorter than a page gives a negative number, which
    // becomes 0.
    int top = std::min(index + m.itemsPerPage - 1, count - 1) - m.itemsPerPage + 1;
    top = std::max(top, 0);
    if (top == m.topIndex) return;
    m.topIndex = top;
    // The row index becomes a pixel position, so the list stops exactly on a row edge.
    if (m.osb) m.osb->SetScrollPos(top * m.itemHeight);
    ConfigureScroll();
    AdjustArrowState(false);
    if (paint && m_host) PaintToHostOSB();
}

// Has no effect on a fixed-height list, whose page follows from its height, nor on an empty one.
// Counts below 1 are refused.
void CqListBox::SetItemOfPage(int count) {
    CqListBoxData& m = *m_list;
    if ((GetStyle() & kFixedHeight) || m.items.empty() || count == m.itemsPerPage) return;
    if (count < 1) {
        QFW_ERROR(L"CqListBox::SetItemOfPage - %d items per page kept at %d", count, m.itemsPerPage);
        return;
    }
    m.itemsPerPage = count;
    AdjustListRect();
    // Puts the view back on the edge of the top row, in case a pan had left it part-way.
    if (m.osb) m.osb->SetScrollPos(m.topIndex * m.itemHeight);
    ConfigureScroll();
    if (m.indicatorMode && m.rightCorner) m.rightCorner->ResetBkgBmp();
    InvalidateRect(nullptr, false);
}

// Zero and negative heights are refused, since the row height is a divisor in the scrolling code.
void CqListBox::SetItemHeight(int height) {
    CqListBoxData& m = *m_list;
    if (height <= 0) {
        QFW_ERROR(L"CqListBox::SetItemHeight - height %d kept at %d", height, m.itemHeight);
        return;
    }
    m.itemHeight = height;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    const int width = Width(CqControl::GetPos()) - static_cast<int>(ml + mr);
    // Each place is computed from the index instead of shifted, so the rows end up without gaps
    // whatever their heights were before.
    for (size_t i = 0; i < m.items.size(); ++i) {
        const int top = static_cast<int>(i) * height;
        m.items[i]->CqControl::SetPos(RECT{0, top, width, top + height}, false, true);
    }
    if (GetStyle() & kFixedHeight) {
        m.itemsPerPage =
            (Height(CqControl::GetPos()) - 2 * m.arrowHeight - static_cast<int>(mt + mb)) / m.itemHeight;
        UpdateViewSize();
        InvalidateRect(nullptr, false);
    } else {
        AdjustListRect();
    }
    if (m.osb) m.osb->MarkInvalid();
    ConfigureScroll();
}

// Takes the margins, not a width: a list 240 wide with 5 on each side gets rows of 230. Arrows use
// list coordinates and include the left margin, while rows start at 0 in the content.
void CqListBox::SetItemWidth(UINT left, UINT right) {
    CqListBoxData& m = *m_list;
    const RECT own = CqControl::GetPos();
    for (CqButton* arrow : {m.upArrow, m.downArrow}) {
        if (!arrow) continue;
        RECT r = arrow->GetPos();
        arrow->SetPos(
            RECT{own.left + static_cast<int>(left), r.top, own.right - static_cast<int>(right), r.bottom},
            false, true);
    }
    const int width = Width(own) - static_cast<int>(left + right);
    for (CqControl* item : m.items) {
        const RECT r = static_cast<CqListItem*>(item)->GetLocPos();
        item->CqControl::SetPos(RECT{0, r.top, width, r.bottom}, false, true);
    }
    if (m.osb) {
        m.osb->SetViewSize(width, m.osb->GetViewHeight());
        m.osb->MarkInvalid();
    }
}

// The base class stores the margins first because the helpers below read them back. A fixed-height
// list goes through SetItemHeight so that its page size is worked out again.
void CqListBox::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    CqControl::SetMargin(left, top, right, bottom, false);
    SetItemWidth(left, right);
    if (GetStyle() & kFixedHeight)
        SetItemHeight(m_list->itemHeight);
    else if (!m_list->items.empty())
        AdjustListRect();
    InvalidateRect(nullptr, update);
}

// Moves or resizes the list with its arrows and rows. A rectangle whose right and bottom are both
// 0 means hide: the key row loses its focus and the stored rectangle stays as it was.
void CqListBox::SetPos(const RECT& rect, bool update, bool) {
    CqListBoxData& m = *m_list;
    if (rect.right == 0 && rect.bottom == 0) {
        // Hidden (a closed drop-down): the pixels go back until the list shows again.
        if (m.osb) m.osb->ReleasePixels();
        if (m.keyItem) m.keyItem->OnKillFocus();
        m.keyItem = nullptr;
        m.keyIndex = 0;
        return;
    }
    // Read before the new rectangle is stored, because the arrows move by the difference.
    const RECT old = CqControl::GetPos();
    CqControl::SetPos(rect, false, false);
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    if (GetStyle() & kFixedHeight) {
        m.itemsPerPage = (Height(rect) - 2 * m.arrowHeight - static_cast<int>(mt + mb)) / m.itemHeight;
        AdjustArrowState(false);
    } else {
        // The arrows shift with the list and stretch by its change in width: with dx 10 and dw 20
        // the left edge moves by 10 and the right edge by 30.
        const int dx = rect.left - old.left, dy = rect.top - old.top, dw = Width(rect) - Width(old);
        for (CqButton* arrow : {m.upArrow, m.downArrow}) {
            if (!arrow) continue;
            const RECT r = arrow->GetPos();
            arrow->SetPos(RECT{r.left + dx, r.top + dy, r.right + dx + dw, r.bottom + dy}, false, true);
        }
    }
    if (!m.items.empty()) {
        SetItemWidth(ml, mr);
        AdjustListRect();
        UpdateViewSize();
        // The new view starts on the edge of the row that was on top.
        if (m.osb) m.osb->SetScrollPos(m.topIndex * m.itemHeight);
        ConfigureScroll();
    }
    InvalidateRect(nullptr, update);
}

bool CqListBox::GetTextPos(RECT* rect) {
    if (!rect) return false;
    *rect = m_list->textRect;
    return true;
}

// Kept for the list as well as passed to the present rows: the first row made later under a combo
// takes its caption place from here.
void CqListBox::SetTextPos(const RECT& rect, bool update) {
    m_list->textRect = rect;
    for (CqControl* item : m_list->items) item->SetTextPos(rect, false);
    if (m_list->osb) m_list->osb->MarkInvalid();
    InvalidateRect(nullptr, update);
}

// Giving the same picture again does not release it; only its ownership flag changes. The old one
// is released before the rows get the new one, with no drawing between the two steps.
long CqListBox::SetListItemBmp(IqBitmap* image, bool owned) {
    CqListBoxData& m = *m_list;
    if (m.itemImage != image) Release(m.itemImage, m.ownItemImage);
    m.itemImage = image;
    m.ownItemImage = owned;
    for (CqControl* item : m.items) item->SetBkgBmp(image, false);
    if (m.osb) m.osb->MarkInvalid();
    return 0;
}

// Returns 1 when there is no such row, otherwise whatever the row's SetIcon returns.
long CqListBox::SetListItemIcon(int index, const RECT& rect, IqBitmap* image, bool owned) {
    CqListItem* item = GetItem(index);
    if (!item) return 1;
    const long result = item->SetIcon(rect, image, owned);
    if (m_list->osb) m_list->osb->MarkInvalid();
    return result;
}

long CqListBox::SetArrowUpBmp(IqBitmap* image, bool owned) {
    CqListBoxData& m = *m_list;
    return SetArrowBmp(m.upArrow, &m.upImage, &m.ownUpImage, image, owned);
}

long CqListBox::SetArrowDownBmp(IqBitmap* image, bool owned) {
    CqListBoxData& m = *m_list;
    return SetArrowBmp(m.downArrow, &m.downImage, &m.ownDownImage, image, owned);
}

// Works for either arrow through the pointers to the kept picture and its flag. Before Create the
// arrow is still null; the picture is then only stored, and Create uses it instead of its default.
long CqListBox::SetArrowBmp(CqButton* arrow, IqBitmap** kept, bool* keptOwned, IqBitmap* image, bool owned) {
    if (*kept != image) Release(*kept, *keptOwned);
    *kept = image;
    *keptOwned = owned;
    if (arrow) arrow->SetBkgBmp(image, false);
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pen input

int ListBoxScrollEventProc(int event, int, int a, int b, DWORD_PTR user) {
    // The value given to Init comes back here as the list that the event belongs to.
    auto* list = reinterpret_cast<CqListBox*>(user);
    if (!list) return 0;
    switch (event) {
        case kScrollEventPress:
            list->ProcessMouseDown(POINT{a, b});
            break;
        case kScrollEventTapRelease:
            list->ProcessMouseUp(POINT{a, b});
            break;
        // For a press or tap, a and b are a point; for a pan they are a step, whose vertical part
        // is added to the scroll position.
        case kScrollEventPan:
            EnableVSync(1);
            list->ProcessMousePan(POINT{a, b});
            break;
        case kScrollEventPanEnd:
            list->ProcessMousePanEnd(POINT{a, b});
            EnableVSync(0);
            break;
        case kScrollEventFlick:
            list->ProcessMouseFlick();
            EnableVSync(0);
            break;
        default:
            break;
    }
    return 1;
}

// The engine decides between tap and pan only when there is something to scroll. A list that fits
// on one page takes the press directly. A list that is not a child control also captures the pen,
// so that it gets the release.
LRESULT CqListBox::OnLButtonDown(POINT point) {
    CqListBoxData& m = *m_list;
    if (m.scroll && m.itemsPerPage < GetCount())
        m.scroll->OnPenDown(&point);
    else
        ProcessMouseDown(point);
    if (!IsChildControl() && m_host) m_host->SetCaptureCtrl(this);
    return 0;
}

LRESULT CqListBox::OnMouseMove(POINT point) {
    if (m_list->scroll) m_list->scroll->OnPenMove(&point);
    return 0;
}

// The child flag and the host are read first, because a choice can make the combo close this list.
// After the release is handled, only these locals are used.
LRESULT CqListBox::OnLButtonUp(POINT point) {
    CqListBoxData& m = *m_list;
    const bool child = IsChildControl();
    IqHostListener* host = m_host;
    if (m.scroll && m.itemsPerPage < GetCount())
        m.scroll->OnPenUp(&point);
    else
        ProcessMouseUp(point);
    if (!child && host) host->ReleaseCaptureCtrl();
    return 0;
}

// The cast is valid only for version 2 of the scroll module, so other versions ignore the gesture.
LRESULT CqListBox::OnQorGesture(WPARAM wParam, LPARAM lParam) {
    if (m_list->scroll && ScrollModule::Instance().Version() == 2)
        static_cast<IQorScroll2*>(m_list->scroll)->OnGesture(GetParentWnd(), 0x119, wParam, lParam);
    return 0;
}

// Remembers the arrow or row under the pen and passes the press on to it. A disabled list, or one
// with the no-pen style, ignores the press.
void CqListBox::ProcessMouseDown(POINT point) {
    CqListBoxData& m = *m_list;
    if (!IsEnabled() || (GetStyle() & kNoPenChoice)) return;
    m.pressed = nullptr;
    // Arrows are tried before rows, because a row scrolled part-way out of view can lie under an
    // arrow.
    for (CqButton* arrow : {m.upArrow, m.downArrow}) {
        if (arrow && arrow->IsVisible() && arrow->OnHitTest(point)) {
            m.pressed = arrow;
            break;
        }
    }
    if (!m.pressed) {
        for (size_t i = 0; i < m.items.size(); ++i) {
            if (!m.items[i]->OnHitTest(point)) continue;
            m.pressed = m.items[i];
            m.pressedIndex = static_cast<int>(i);
            break;
        }
    }
    if (m.pressed) m.pressed->OnLButtonDown(point);
}

// Inside a combo the text goes to the combo and nothing else is reported. Otherwise the choice is
// recorded for automation and sent to the listener. The caller must set curSel first: the index
// passed in only selects the text.
void CqListBox::ReportChoice(int index) {
    CqListBoxData& m = *m_list;
    LPCWSTR text = GetItem(index) ? GetItem(index)->GetText() : nullptr;
    if (!text) text = L"";
    if (CqControl* combo = GetParentCtrl()) {
        combo->SetText(text, false);
        return;
    }
    CqAutoTest* automation = CqAutoTest::Instance();
    if (LPCWSTR name = GetName())
        automation->Record(L"qfwSetListBoxSel", L"{%s} {%d} {%s}", name, m.curSel, text);
    else
        automation->Record(L"qfwSetListBoxSel", L"{CtrlID=%d} {%d} {%s}", GetID(), m.curSel, text);
    if (m_notify) m_notify->OnLbnSelChanged(GetID(), m.curSel);
}

// Completes a press. A row is chosen only when the pen goes down and up on it; a release elsewhere
// lets the pressed control go without a choice.
void CqListBox::ProcessMouseUp(POINT point) {
    CqListBoxData& m = *m_list;
    if ((GetStyle() & kNoPenChoice) || !m.pressed) return;
    CqControl* pressed = m.pressed;
    if (!pressed->OnHitTest(point)) {
        m.pressed = nullptr;
        pressed->OnLButtonUp(point);
        return;
    }
    // Arrow steps count from the row at the present pixel position. At 150 with rows of 72 this is
    // 2, so up asks for row 1 and down for row 3; SetTopIndex keeps both ends in range.
    const int t = m.itemHeight > 0 ? GetScrollPos() / m.itemHeight : 0;
    for (CqButton* arrow : {m.upArrow, m.downArrow}) {
        if (!arrow || !arrow->IsVisible() || !arrow->OnHitTest(point)) continue;
        SetTopIndex(arrow == m.upArrow ? t - 1 : t + 1, true);
        m.pressed = nullptr;
        if (arrow == pressed) arrow->OnLButtonUp(point);
        return;
    }
    for (size_t i = 0; i < m.items.size(); ++i) {
        CqControl* item = m.items[i];
        if (!item->OnHitTest(point)) continue;
        m.pressed = nullptr;
        // Fetched before the choice is reported, so the last step does not have to ask the list
        // for it.
        CqControl* combo = GetParentCtrl();
        if (item == pressed) {
            // The earlier selection loses its focus look before curSel moves on.
            if (CqListItem* previous = GetItem(m.curSel); previous && previous != item)
                previous->OnKillFocus();
            m.curSel = static_cast<int>(i);
            ReportChoice(m.curSel);
        }
        item->OnLButtonUp(point);
        // The combo closes its list here: nothing of this list is touched after it.
        if (combo && item == pressed) combo->OnSetFocus();
        return;
    }
    m.pressed = nullptr;
    // Reached when no visible arrow and no row takes the point, for example after the pressed
    // arrow was hidden.
    pressed->OnLButtonUp(point);
}

// A press that became a pan is let go outside the control, so that no click follows.
void CqListBox::ReleasePressAndKey() {
    CqListBoxData& m = *m_list;
    if (CqControl* pressed = m.pressed) {
        m.pressed = nullptr;
        const RECT r = pressed->GetPos();
        // Ten pixels above and left of the control's corner is outside its rectangle.
        pressed->OnLButtonUp(POINT{r.left - 10, r.top - 10});
    }
    if (m.keyItem) {
        m.keyItem->OnKillFocus();
        m.keyItem = nullptr;
    }
    // With no key row left, the next up or down key starts again from the selection.
    m.keyIndex = 0;
}

// Scrolls by the given step and paints at once. That painting covers only the space between the
// arrows, so they are asked to update themselves afterwards.
void CqListBox::ProcessMousePan(POINT step) {
    CqListBoxData& m = *m_list;
    ReleasePressAndKey();
    if (!m.osb || !m_host) return;
    m.osb->ScrollBy(step.y);
    PaintToHostOSB();
    AdjustArrowState(true);
}

// A list dragged past either end goes to the engine's glide; otherwise this is one last pan step.
// With 432 pixels of content and a view of 288, position 160 is past the end because 448 exceeds
// 432, while 144 is not.
void CqListBox::ProcessMousePanEnd(POINT point) {
    const int pos = GetScrollPos();
    if (pos < 0 || (m_list->osb && pos + m_list->osb->GetViewHeight() > GetContentSize()))
        ProcessMouseFlick();
    else
        ProcessMousePan(point);
}

// Plays the glide in a loop and returns only when the engine has no further position or a new
// press stops it.
void CqListBox::ProcessMouseFlick() {
    CqListBoxData& m = *m_list;
    ReleasePressAndKey();
    if (!m.osb || !m.scroll || !m_host) return;
    // Read before the engine is given its range again, so that call cannot affect the speed.
    const float velocity = m.scroll->GetVelocity();
    ConfigureScroll();
    m.scroll->Flick(velocity);
    EnableVSync(1);
    HWND window = GetParentWnd();
    POINT next{};
    while (m.scroll->GetNextScrollPos(&next)) {
        // The engine gives absolute positions and the buffer takes steps: from 100 to 130 it
        // scrolls by 30.
        m.osb->ScrollBy(next.y - m.osb->GetScrollPos());
        PaintToHostOSB();
        Sleep(1);
        // A new press on the list stops the glide; the press itself stays queued.
        MSG waiting;
        if (window && PeekMessageW(&waiting, window, WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_NOREMOVE)) {
            // The casts to short keep coordinates left of or above the window negative.
            POINT at{static_cast<short>(LOWORD(waiting.lParam)), static_cast<short>(HIWORD(waiting.lParam))};
            // A list that is not floating has its rectangle in the host's logical coordinates, so
            // the point is converted before the two are compared.
            if (!IsFloating()) m_host->DPtoLP(&at);
            const RECT own = CqControl::GetPos();
            if (PtInRect(&own, at)) break;
        }
    }
    EnableVSync(0);
    AdjustArrowState(true);
}

// ---------------------------------------------------------------------------------------------
// Keys

void CqListBox::MoveKeyItem(int index) {
    // The old key row loses focus before the new one gets it. An index outside the list leaves no
    // key row.
    CqListBoxData& m = *m_list;
    if (m.keyItem) m.keyItem->OnKillFocus();
    m.keyIndex = index;
    m.keyItem = GetItem(index);
    if (m.keyItem) m.keyItem->OnSetFocus();
}

// Up and down move a key row that is separate from the selection, and the action key presses it.
// Going up from the first row, or from an empty list, hands the focus back to the combo.
LRESULT CqListBox::OnKeyDown(UINT key, UINT, UINT) {
    CqListBoxData& m = *m_list;
    const int count = GetCount();
    if (count == 0) {
        if (key == VK_UP && GetParentCtrl()) GetParentCtrl()->OnSetFocus();
        return 0;
    }
    // The position before any scrolling; the sums below all start from it.
    const int pos = GetScrollPos(), h = m.itemHeight;
    if (key == VK_DOWN || key == VK_UP) {
        // The first key press only marks the starting row and does not move.
        if (!m.keyItem) {
            // A selection outside the list starts the keys at the first item.
            MoveKeyItem(m.curSel >= 0 && m.curSel < count ? m.curSel : 0);
            return 0;
        }
        if (key == VK_DOWN) {
            if (m.keyIndex + 1 >= count) return 0;
            MoveKeyItem(m.keyIndex + 1);
            // The key row has just left the full page below. At position 30 with rows of 72 and a
            // page of 4, row 4 ends at 360 but the view ends at 318; scrolling by 72 - 30 = 42
            // shows it whole. From an aligned position the step is one full row.
            if (m.keyIndex == pos / h + m.itemsPerPage) {
                m.osb->ScrollBy(h - pos % h);
                m.topIndex = std::clamp(pos / h, 0, count);
            }
        } else {
            if (m.keyIndex <= 0) {
                if (CqControl* combo = GetParentCtrl()) combo->OnSetFocus();
                return 0;
            }
            MoveKeyItem(m.keyIndex - 1);
            // Here the top index is the first row that shows whole: position 30 gives 1. Moving to
            // row 0 then scrolls back by the 30 hidden pixels, or by a full row of 72 when the
            // position was aligned.
            m.topIndex = std::clamp(pos / h + (pos % h ? 1 : 0), 0, count);
            if (m.keyIndex == m.topIndex - 1) m.osb->ScrollBy(-(pos % h ? pos % h : h));
        }
        AdjustArrowState(false);
        // Follows the scrolling, since it passes the new position to the engine.
        ConfigureScroll();
        InvalidateRect(nullptr, true);
        return 0;
    }
    if (key == kKeyAction && m.keyItem) {
        const RECT own = CqControl::GetPos();
        // The key acts as a pen press on the key row, with a point taken from the list's corner
        // and not from the row.
        m.keyItem->OnLButtonDown(POINT{own.left + 1, own.top + 1});
    }
    return 0;
}

// Ends the press begun in OnKeyDown. Inside a combo it also sets the text and the selection. The
// combo gets the focus last because it may close the list at that point.
LRESULT CqListBox::OnKeyUp(UINT key, UINT, UINT) {
    CqListBoxData& m = *m_list;
    if (key != kKeyAction) return 0;
    CqControl* combo = GetParentCtrl();
    if (m.keyItem) {
        const RECT own = CqControl::GetPos();
        m.keyItem->OnLButtonUp(POINT{own.left + 1, own.top + 1});
        if (combo) {
            combo->SetText(m.keyItem->GetText(), false);
            m.curSel = m.keyIndex;
            SetTopIndex(m.keyIndex, false);
        }
    }
    if (combo) combo->OnSetFocus();
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Drawing

void CqListBox::InvalidateOSB(const RECT& contentRect) {
    // Does nothing before Create, when there is no buffer to mark.
    if (m_list->osb) m_list->osb->Invalidate(contentRect);
}

void CqListBox::UpdateOSB() {
    if (m_list->osb) m_list->osb->Flush();
}

// Paints the rows straight to the host, leaving out the arrows so that scrolling redraws less.
void CqListBox::PaintToHostOSB() {
    if (!m_host || !IsVisible()) return;
    RECT rect = CqControl::GetPos();
    if (UpArrowShown()) {
        rect.top = m_list->upArrow->GetPos().bottom;
        rect.bottom = m_list->downArrow->GetPos().top;
    }
    // The origin is converted like the rectangle and then carries the host's offset: if logical 0
    // lies at -40, a list at 100 is drawn at 60. A floating list keeps 0 and is not cut to the
    // viewport.
    POINT origin{0, 0};
    if (!IsFloating()) {
        m_host->LPtoDP(&rect);
        m_host->LPtoDP(&origin);
    }
    RECT viewport;
    if (m_host->GetViewport(&viewport) && !IsFloating()) IntersectRect(&rect, &rect, &viewport);
    if (IsRectEmpty(&rect)) return;
    HWND window = GetParentWnd();
    HDC dc = GetDC(window);
    if (!dc) return;
    // Without a memory context nothing is drawn, but the window's context is still released below.
    if (HDC memory = m_host->OSBBeginPaint(dc, &rect)) {
        OnDraw(memory, origin, &rect);
        m_host->OSBEndPaint();
    }
    ReleaseDC(window, dc);
}

// Draws from back to front: background, up arrow, rows, down arrow, then the indicator with frame
// and corners. The origin is added to stored positions, and a null clip means the whole list.
LRESULT CqListBox::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    CqListBoxData& m = *m_list;
    if (!IsVisible()) return 0;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    RECT rect = CqControl::GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    RECT area = rect;
    if (clip) IntersectRect(&area, &area, clip);

    // The corners are placed again only when the bottom edge has moved. The remembered rectangle
    // starts as zeros, so the first draw of a list with any other bottom edge places them too.
    if (m.indicatorMode && m.rightCorner && m.leftCorner &&
        CqControl::GetPos().bottom != m.indicatorRect.bottom) {
        const RECT own = CqControl::GetPos();
        m.indicatorRect = own;
        m.rightCorner->SetPos(RECT{own.right - kCornerSize, own.bottom - kCornerSize, own.right, own.bottom},
                              false, true);
        m.leftCorner->SetPos(RECT{own.left, own.bottom - kCornerSize, own.left + kCornerSize, own.bottom},
                             false, true);
        m.rightCorner->Show(true, false);
        m.leftCorner->Show(true, false);
        m.rightCorner->ResetBkgBmp();
        for (auto [corner, file] : {std::pair{m.rightCorner, L"bg_common_droplist_right_trans.png"},
                                    std::pair{m.leftCorner, L"bg_common_droplist_left_trans.png"}}) {
            // A picture is loaded only for a corner that has none, so repeated draws do not load
            // it again.
            IqBitmap* image = nullptr;
            if (!corner->GetBkgBmp() && LoadDefaultImage(file, &image, 1, 0x20, 0, nullptr))
                corner->SetBkgBmp(image, true);
        }
    }

    if (IqBitmap* background = GetBkgBmp()) {
        background->Draw(dc, rect, 0, nullptr);
    } else {
        // Without a background picture only the space inside the margins and between the arrows is
        // filled.
        RECT inner{rect.left + static_cast<int>(ml), rect.top + static_cast<int>(mt),
                   rect.right - static_cast<int>(mr), rect.bottom - static_cast<int>(mb)};
        if (UpArrowShown()) {
            inner.top += m.arrowHeight;
            inner.bottom -= m.arrowHeight;
        }
        RECT fill;
        if (IntersectRect(&fill, &inner, &area))
            FillRect(dc, &fill, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }

    if (UpArrowShown()) m.upArrow->OnDraw(dc, origin, clip);
    if (m.osb) {
        // Rows marked invalid are redrawn in the buffer before it is copied, otherwise their old
        // pixels would show.
        m.osb->Flush();
        const POINT content = ContentOrigin();
        const RECT items{content.x + origin.x, content.y + origin.y,
                         content.x + origin.x + m.osb->GetViewWidth(),
                         content.y + origin.y + m.osb->GetViewHeight()};
        RECT part;
        if (IntersectRect(&part, &items, &area)) {
            // Counted from the top left of the view, not of the content: if the clip starts 40
            // pixels below the first visible line, the source starts at 40. The scroll position is
            // left to the buffer.
            const RECT source{part.left - items.left, part.top - items.top, part.right - items.left,
                              part.bottom - items.top};
            m.osb->Paint(dc, POINT{part.left, part.top}, source);
        }
    }
    if (m.downArrow && m.downArrow->IsVisible()) m.downArrow->OnDraw(dc, origin, clip);

    if (m.indicatorMode) {
        int info[2] = {0, 0};
        // The bar appears only when there is more than one page. The first number returned is used
        // as its offset from the top and the second as its length.
        if (GetCount() > m.itemsPerPage && m.scroll &&
            SUCCEEDED(ScrollModule::Instance().GetIndicatorInfo(GetContentSize(), Height(CqControl::GetPos()),
                                                                GetScrollPos(), info))) {
            // Six pixels wide and two from the edge: in a list ending at 240 it covers 232 to 238.
            const RECT bar{rect.right - 8, rect.top + info[0], rect.right - 2, rect.top + info[0] + info[1]};
            RECT meet;
            if (IntersectRect(&meet, &bar, &area)) {
                // Made on first use and kept for later draws; the destructor deletes it.
                if (!m.indicatorBrush) m.indicatorBrush = CreateSolidBrush(kBarColour);
                FillRect(dc, &meet, m.indicatorBrush);
            }
        }
        CqDC frame(dc);
        // Right, left and bottom lines only; the top stays open.
        const RECT lines[] = {{rect.right - 1, rect.top, rect.right, rect.bottom},
                              {rect.left, rect.top, rect.left + 1, rect.bottom},
                              {rect.left, rect.bottom - 1, rect.right, rect.bottom}};
        for (const RECT& line : lines) {
            RECT meet;
            if (IntersectRect(&meet, &line, &area)) frame.FillSolidRect(&meet, kFrameColour);
        }
        // Drawn last so that the corner pictures cover the ends of the frame lines.
        if (m.rightCorner) m.rightCorner->OnDraw(dc, origin, clip);
        if (m.leftCorner) m.leftCorner->OnDraw(dc, origin, clip);
    }
    return 0;
}
