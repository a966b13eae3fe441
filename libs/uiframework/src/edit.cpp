// CqEdit: a drawn text field that shows a real edit window over its text area while it has the focus.
#include <string>

#include "library.h"
#include "qfwAutoTest.h"
#include "qfwControls.h"
#include "qfwDraw.h"
#include "shell_calls.h"
#include "trace.h"

namespace {
// Name of the window property that leads from the native edit window back to its CqEdit; MyWndProc
// depends on it.
constexpr wchar_t kPropEdit[] = L"PROP_EDIT";
constexpr wchar_t kHintPrefix[] = L"[Hint_Prefix]";
// Length of kHintPrefix without the terminator; the two must change together, since SetText
// compares and skips this many characters.
constexpr size_t kHintPrefixLength = 13;
constexpr DWORD kCapitalising = 0x4000;

// Shows the text, or the grey hint, while the native window is hidden.
class CqEditLabel : public CqStatic {
public:
    using CqStatic::CqStatic;

    void SetStyle(DWORD style) override {
        // Single-line centred and right-aligned fields keep one line in their alignment.
        const DWORD low = style & 0xF;
        // Styles 13 and 14 in the low four bits become 12 for the base class, and the alignment
        // goes into the draw flags instead: 0x8D is passed on as 0x8C with DT_CENTER. The last
        // line then hands CqControl the original style.
        CqStatic::SetStyle(low == 13 || low == 14 ? ((style & ~0xFu) | 12) : style);
        if (low == 13 || low == 14) SetDrawFlags(GetDrawFlags() | (low == 13 ? DT_CENTER : DT_RIGHT));
        if (low == 13 || low == 14) CqControl::SetStyle(style);
    }

    // Shows the hint by lending it to the base class as its text for a single draw. The setters
    // are called with false so that drawing doesn't ask for another repaint. With text present or
    // no hint, the normal drawing runs.
    LRESULT OnDraw(HDC dc, POINT origin, const RECT* clip) override {
        if (GetText() || hint.empty()) return CqStatic::OnDraw(dc, origin, clip);
        CqStatic::SetText(hint.c_str(), false);
        COLORREF own = 0;
        // Remembers whether the label had a colour of its own, because a label without one must be
        // reset afterwards and not given a fixed colour.
        const bool hadColour = CqStatic::GetTextColor(&own, 0);
        if (hintColourSet) {
            savedColour = own;
            CqStatic::SetTextColor(hintColour, 0, false);
        }
        CqStatic::OnDraw(dc, origin, clip);
        if (hintColourSet) {
            if (hadColour)
                CqStatic::SetTextColor(savedColour, 0, false);
            else
                CqStatic::ResetTextColor(false);
        }
        // Takes the hint out again; otherwise GetText would report it as the field's content.
        CqStatic::SetText(nullptr, false);
        return 0;
    }

    bool hintColourSet = false;
    std::wstring hint;
    COLORREF hintColour = 0x999999;
    COLORREF savedColour = 0x333333;
};

// Maps a layout number to an input class name. Null means there is no class to set; layout 5 is
// among these because ApplySIPLayout handles it through ES_NUMBER.
const wchar_t* InputContextClass(WORD layout) {
    switch (layout) {
        case 1:
            return L"phone";
        case 2:
            return L"url";
        case 3:
            return L"email";
        case 6:
            return L"urlbookmark";
        case 8:
            return L"abconly";
        default:
            return nullptr;
    }
}

// Removes WS_VISIBLE so that the native window starts hidden behind the drawn label. Multiline
// fields gain a vertical scroll bar, a style MyWndProc also uses to decide whether to record the
// focus.
DWORD NativeStyle(DWORD style) {
    DWORD native = (style & ~WS_VISIBLE) | WS_CHILD;
    if (style & ES_MULTILINE) native |= WS_VSCROLL;
    return native;
}

// Publishes in the registry whether a scrolling edit window has the focus: MyWndProc writes 1 on
// gaining it and 0 on losing it.
void WriteMultilineFocus(DWORD value) {
    RegDwordValue(HKEY_LOCAL_MACHINE, L"Software\\Qor\\qorframe", L"MultilineEditFocus", &value, TRUE);
}
}  // namespace

// State of a CqEdit, which owns both the native window and the label. The label keeps the text for
// drawing, and the native window holds what the user types; GetText brings the two together.
struct CqEditData {
    virtual ~CqEditData() {
        // The parent may already have destroyed its child windows, hence the IsWindow test. The
        // property goes first, so messages sent during destruction no longer find the field.
        if (editWnd && IsWindow(editWnd)) {
            RemovePropW(editWnd, kPropEdit);
            DestroyWindow(editWnd);
        }
        delete label;
    }
    HWND editWnd = nullptr;
    bool pressed = false;
    bool sipAutoOn = true;
    CqEditLabel* label = nullptr;
    WNDPROC savedProc = nullptr;
    WORD sipLayout = 0;
};

CqEdit::CqEdit(IqHostListener* host, IqControlNotifyListener* notify)
    : CqControl(host, notify), m_edit(new CqEditData) {
    SetType(CTRL_EDIT);
    m_edit->label = new CqEditLabel(host, notify);
}

// The order matters. The original window procedure comes back first, because MyWndProc uses
// m_edit. The label then leaves the child list before m_edit deletes it, so the base class isn't
// left with a dead child.
CqEdit::~CqEdit() {
    if (m_edit->editWnd && m_edit->savedProc)
        SetWindowLongPtrW(m_edit->editWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(m_edit->savedProc));
    RemoveChildCtrl(m_edit->label);
    delete m_edit;
}

// Builds the frame picture, works out the text area inside it, then places a hidden native window
// and a label on that same area. The base class is created last, with the whole rectangle.
BOOL CqEdit::Create(DWORD style, const RECT& rect, HWND parent, int id) {
    const bool lying = GetSystemMetrics(SM_CXSCREEN) > GetSystemMetrics(SM_CYSCREEN);
    const bool small = GetSystemMetrics(SM_CXSCREEN) == 240 || GetSystemMetrics(SM_CYSCREEN) == 240;
    ImageGaugeRecord record;
    RECT grid;
    int blocks = 2;
    DWORD flags = 0x21;
    std::wstring file;
    // The image table can supply file, block count, flags and grid; otherwise built-in values are
    // chosen by screen orientation, and for the grid also by a 240-pixel side.
    if (qfw::AskImageGauge(lying ? 100951 : 100901, &record)) {
        file = record.fileName;
        blocks = static_cast<int>(record.blockCount);
        flags = record.imageFlags;
        grid = record.grid;
    } else {
        file = lying ? L"l_btn_common_input.png" : L"btn_common_input.png";
        grid = small ? RECT{5, 5, 219, 21} : lying ? RECT{6, 6, 764, 43} : RECT{6, 6, 444, 43};
    }
    int pictureWidth = 0, pictureHeight = 0;
    IqBitmap* frame = nullptr;
    if (LoadDefaultImage(file.c_str(), &frame, blocks, flags, 0, &grid)) {
        SetBkgBmp(frame, true);
        frame->GetImageSize(pictureWidth, pictureHeight);
    }
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    RECT text;
    // Margins count only when all four are non-zero, the same rule SetMargin applies.
    if (ml && mt && mr && mb) {
        text = RECT{rect.left + static_cast<int>(ml), rect.top + static_cast<int>(mt),
                    rect.right - static_cast<int>(mr), rect.bottom - static_cast<int>(mb)};
    } else {
        // The blocks lie side by side, so the grid refers to one block. If the picture were 900
        // pixels wide with 2 blocks, a block would be 450 wide, and a grid right edge of 444 would
        // keep 6 pixels clear on the right.
        const int blockWidth = blocks > 0 ? pictureWidth / blocks : pictureWidth;
        text = RECT{rect.left + grid.left, rect.top + grid.top, rect.right - (blockWidth - grid.right),
                    rect.bottom - (pictureHeight - grid.bottom)};
        if (!frame)
            text = RECT{rect.left + grid.left, rect.top + grid.top, rect.right + grid.right,
                        rect.bottom + grid.bottom};
    }
    // Without a frame picture the text area is the full rectangle. This comes last and so
    // overrules the margins too.
    if (!frame) text = rect;

    m_edit->editWnd =
        CreateWindowExW(0, (style & kCapitalising) ? L"CAPEDIT" : L"EDIT", L"", NativeStyle(style), text.left,
                        text.top, text.right - text.left, text.bottom - text.top, parent,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), nullptr, nullptr);
    if (m_edit->editWnd) {
        // The property must be in place before the procedure is swapped, since MyWndProc looks up
        // the field on every message.
        SetPropW(m_edit->editWnd, kPropEdit, this);
        m_edit->savedProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrW(m_edit->editWnd, GWL_WNDPROC, reinterpret_cast<LONG_PTR>(&CqEdit::MyWndProc)));
    }

    CqEditLabel& label = *m_edit->label;
    label.Create(nullptr, (style & 0xFFFF0000) | 0x80, text, parent, id);
    FontGaugeRecord face;
    label.SetTextColor(qfw::AskFontGauge(11007, &face) ? face.color : 0x333333, 0, false);
    label.hintColour = qfw::AskFontGauge(11008, &face) ? face.color : 0x999999;
    label.hintColourSet = true;
    AddChildCtrl(&label);
    // A layout chosen before the native window existed was merely stored, so it is applied now.
    ApplySIPLayout();
    return CqControl::Create((style & ES_MULTILINE) ? (style | WS_VSCROLL) : style, rect, parent, id);
}

// Keeps three styles in step: the native window's, the label's and the control's own. A
// single-line label gets 12 plus the alignment, so centred gives 13 and right-aligned 14, the
// values CqEditLabel::SetStyle handles specially; a multiline one gets 0, 1 or 2.
void CqEdit::SetStyle(DWORD style) {
    if (m_edit->editWnd)
        SetWindowLongPtrW(m_edit->editWnd, GWL_STYLE, static_cast<LONG_PTR>(NativeStyle(style)));
    const bool multiline = style & ES_MULTILINE;
    const DWORD alignment = (style & ES_CENTER) ? 1 : (style & ES_RIGHT) ? 2 : 0;
    DWORD labelStyle =
        (style & 0xFFFF0000) | (style & 0x80) | (multiline ? alignment : 12 + alignment) | 0x80;
    if (style & ES_PASSWORD) {
        if (m_edit->editWnd) qfw::SetInputContextClass(m_edit->editWnd, L"abconly");
        labelStyle |= 0x20;
    }
    m_edit->label->SetStyle(labelStyle);
    CqControl::SetStyle(style);
}

// Copies the native window's text into the label when they differ, then returns the label's
// pointer. The pointer belongs to the label and may go stale when the text changes, so callers
// that need it longer must copy it, as OnKillFocus does.
LPCWSTR CqEdit::GetText() const {
    if (m_edit->editWnd) {
        const int length = GetWindowTextLengthW(m_edit->editWnd);
        // One extra character makes room for the terminator GetWindowTextW writes; the resize
        // below drops it again.
        std::wstring text(static_cast<size_t>(length) + 1, L'\0');
        GetWindowTextW(m_edit->editWnd, text.data(), length + 1);
        text.resize(static_cast<size_t>(length));
        LPCWSTR shown = m_edit->label->GetText();
        if (text != (shown ? shown : L""))
            m_edit->label->CqStatic::SetText(text.empty() ? nullptr : text.c_str(), false);
    }
    return m_edit->label->GetText();
}

LPCWSTR CqEdit::GetHint() const {
    return m_edit->label->hint.empty() ? nullptr : m_edit->label->hint.c_str();
}

// Sets either the hint or the text. "[Hint_Prefix]Name" makes "Name" the hint and leaves the text
// alone, without notifying the listener.
long CqEdit::SetText(LPCWSTR text, bool update) {
    CqEditLabel& label = *m_edit->label;
    if (text && wcslen(text) > kHintPrefixLength && wcsncmp(text, kHintPrefix, kHintPrefixLength) == 0) {
        label.hint = text + kHintPrefixLength;
        label.InvalidateRect(nullptr, update);
        return 0;
    }
    LPCWSTR current = label.GetText();
    const bool empty = !text || !*text;
    // Unchanged text ends here, so the listener isn't told about a change that didn't happen. Null
    // and an empty string count as the same input.
    if ((empty && !current) || (!empty && current && wcscmp(current, text) == 0)) return 0;
    // The copy is taken first because text may point into the label's own buffer, for instance
    // when it came from GetText, and the next call may replace that buffer.
    const std::wstring copy = text ? text : L"";
    const long result = label.SetText(empty ? nullptr : copy.c_str(), update);
    if (m_edit->editWnd) SetWindowTextW(m_edit->editWnd, copy.c_str());
    if (m_notify) m_notify->OnEnChanged(GetID());
    return result;
}

void CqEdit::SetFont(HFONT font, bool update) {
    if (m_edit->editWnd) SendMessageW(m_edit->editWnd, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    CqControl::SetFont(font, update);
}

// A zero on any side makes the whole call a no-op. The native window isn't moved here; it takes up
// the label's new place at the next SyncEditWindowPos.
void CqEdit::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    if (!left || !top || !right || !bottom) return;
    const RECT rect = GetPos();
    m_edit->label->SetPos(RECT{rect.left + static_cast<int>(left), rect.top + static_cast<int>(top),
                               rect.right - static_cast<int>(right), rect.bottom - static_cast<int>(bottom)},
                          false, true);
    CqControl::SetMargin(left, top, right, bottom, update);
}

void CqEdit::SetPos(const RECT& rect, bool update, bool moveChildren) {
    CqControl::SetPos(rect, update, moveChildren);
    // Runs after the base class has moved the children, because the native window takes its place
    // from the label.
    SyncEditWindowPos();
}

// The limit lives in the native window alone, so a call before Create has no effect.
void CqEdit::SetLimitText(int count) {
    if (m_edit->editWnd) SendMessageW(m_edit->editWnd, EM_LIMITTEXT, static_cast<WPARAM>(count), 0);
}

void CqEdit::SetSIPLayout(WORD layout) {
    // Password fields get layout 8 whatever the caller asks for. The style is read at this moment,
    // so set it before the layout.
    m_edit->sipLayout = (GetStyle() & ES_PASSWORD) ? 8 : layout;
    ApplySIPLayout();
}

void CqEdit::ApplySIPLayout() {
    HWND window = m_edit->editWnd;
    if (!window) return;
    if (m_edit->sipLayout == 5) {
        SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | ES_NUMBER);
    } else if (const wchar_t* name = InputContextClass(m_edit->sipLayout)) {
        qfw::SetInputContextClass(window, name);
    }
}

WORD CqEdit::GetSIPLayout() const {
    return m_edit->sipLayout;
}
void CqEdit::SetSIPAutoOn(bool on) {
    m_edit->sipAutoOn = on;
}
bool CqEdit::IsSIPAutoOn() const {
    return m_edit->sipAutoOn;
}
HWND CqEdit::GetEditWnd() const {
    return m_edit->editWnd;
}

// Places the native window over the label. Label positions are in the host's logical coordinates
// and are converted for the window, except for floating controls, which are used as they are. The
// null window argument is ignored because of SWP_NOZORDER.
void CqEdit::SyncEditWindowPos() {
    if (!m_edit->editWnd || !m_host) return;
    RECT rect = m_edit->label->GetPos();
    if (!IsFloating()) m_host->LPtoDP(&rect);
    SetWindowPos(m_edit->editWnd, nullptr, rect.left, rect.top, rect.right - rect.left,
                 rect.bottom - rect.top, SWP_NOZORDER | SWP_NOACTIVATE);
}

// Returns whether the window was visible before the call, and false if there is none. It is moved
// before being shown, so it appears in the right place, and shown before it gets the focus,
// because the WM_SETFOCUS branch of MyWndProc raises the input panel only for a visible window.
bool CqEdit::ShowEditWindow(bool show) {
    HWND window = m_edit->editWnd;
    if (!window) return false;
    SyncEditWindowPos();
    const bool wasVisible = IsWindowVisible(window);
    // Keys go back to the scene once the field stops editing.
    if (!show && GetFocus() == window) SetFocus(GetParent(window));
    ShowWindow(window, show ? SW_SHOW : SW_HIDE);
    if (show) {
        // A window that already has the focus gets no new WM_SETFOCUS, so the panel is raised here
        // in that case. Otherwise MyWndProc does it.
        const bool hadFocus = GetFocus() == window;
        SetFocus(window);
        if (hadFocus && m_edit->sipAutoOn && !qfw::IsSipShown()) qfw::ShowSip(true);
    }
    return wasVisible;
}

LRESULT CqEdit::OnLButtonDown(POINT) {
    if (IsEnabled()) m_edit->pressed = true;
    return 0;
}

LRESULT CqEdit::OnLButtonUp(POINT) {
    // A release counts only after a press on this enabled field, so a drag that began elsewhere
    // doesn't start editing.
    if (!m_edit->pressed) return 0;
    m_edit->pressed = false;
    if (m_host) m_host->SetFocusCtrl(this);
    return 0;
}

LRESULT CqEdit::OnSetFocus() {
    ShowEditWindow(true);
    InvalidateRect(nullptr, true);
    return 0;
}

// Reads the text before and after hiding the native window and notifies if it changed in between;
// typing itself is reported from MyWndProc. The test record is written in either case, under the
// control's name or, without one, its ID.
LRESULT CqEdit::OnKillFocus() {
    LPCWSTR first = GetText();
    // A copy is needed because the second GetText may replace the buffer the first pointer refers
    // to.
    const std::wstring before = first ? first : L"";
    ShowEditWindow(false);
    LPCWSTR second = GetText();
    const std::wstring after = second ? second : L"";
    if (LPCWSTR name = GetName())
        CqAutoTest::Instance()->Record(L"qfwChangeEdit", L"{%s} {%s}", name, after.c_str());
    else
        CqAutoTest::Instance()->Record(L"qfwChangeEdit", L"{CtrlID=%d} {%s}", GetID(), after.c_str());
    InvalidateRect(nullptr, true);
    if (before != after && m_notify) m_notify->OnEnChanged(GetID());
    return 0;
}

bool CqEdit::OnHitTest(POINT point) {
    // While the native window is showing, it takes the taps itself, so the drawn field declines
    // them.
    if (m_edit->editWnd && IsWindowVisible(m_edit->editWnd)) return false;
    return CqControl::OnHitTest(point);
}

LRESULT CqEdit::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    if (!IsVisible()) return 0;
    if (IqBitmap* frame = GetBkgBmp()) {
        RECT rect = GetPos();
        OffsetRect(&rect, origin.x, origin.y);
        const UINT blocks = frame->GetBitmapBlock();
        const bool editing = m_edit->editWnd && IsWindowVisible(m_edit->editWnd);
        // The last block is the editing look and block 0 the normal one: with 2 blocks, index 1 is
        // drawn while editing. A picture with one block uses 0 in both cases.
        frame->Draw(dc, rect, editing && blocks > 1 ? blocks - 1 : 0, nullptr);
    }
    m_edit->label->OnDraw(dc, origin, clip);
    return 0;
}

// Replaces the native window's procedure to add hints, key navigation, input panel handling and
// change notices. Messages not fully handled here go on to the saved procedure. Without the
// property there is no field and so no saved procedure to call, which leaves the default one.
LRESULT CALLBACK CqEdit::MyWndProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* field = static_cast<CqEdit*>(GetPropW(window, kPropEdit));
    if (!field) return DefWindowProcW(window, message, wParam, lParam);
    CqEditData& m = *field->m_edit;
    IqControlNotifyListener* notify = field->m_notify;
    const int id = field->GetID();
    auto saved = [&] { return CallWindowProcW(m.savedProc, window, message, wParam, lParam); };
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    const bool scrolls = style & (WS_VSCROLL | WS_HSCROLL);
    const bool multiline = style & ES_MULTILINE;
    switch (message) {
        case WM_SETFOCUS:
            if (IsWindowVisible(window) && m.sipAutoOn && !qfw::IsSipShown()) qfw::ShowSip(true);
            if (notify) notify->OnControlNotificationEx(id, 3, reinterpret_cast<LPARAM>(window));
            if (scrolls) WriteMultilineFocus(1);
            return saved();
        case WM_KILLFOCUS:
            if (notify) notify->OnControlNotificationEx(id, 4, 0);
            if (scrolls) WriteMultilineFocus(0);
            return saved();
        case WM_PAINT:
            if (GetWindowTextLengthW(window) == 0 && !m.label->hint.empty()) {
                // GetDC, unlike BeginPaint, doesn't validate the update region, so the saved
                // procedure still finds its own painting to do.
                HDC dc = GetDC(window);
                RECT client;
                GetClientRect(window, &client);
                client.left += 1;
                FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
                HFONT font = m.label->GetFont();
                HGDIOBJ previousFont = font ? SelectObject(dc, font) : nullptr;
                const COLORREF previous = ::SetTextColor(dc, m.label->hintColour);
                const int mode = ::SetBkMode(dc, TRANSPARENT);
                DrawTextW(dc, m.label->hint.c_str(), -1, &client, DT_SINGLELINE);
                ::SetBkMode(dc, mode);
                ::SetTextColor(dc, previous);
                // The font must leave the DC before it is released; the label's font isn't owned
                // here.
                if (previousFont) SelectObject(dc, previousFont);
                ReleaseDC(window, dc);
            }
            return saved();
        case WM_GETDLGCODE:
            // Claims every key, so that a dialog's keyboard handling doesn't take Tab, Return or
            // the arrows before the cases below see them.
            return DLGC_WANTALLKEYS;
        case WM_KEYDOWN:
            if (wParam == VK_TAB) {
                SendMessageW(GetParent(window), WM_KEYDOWN, VK_TAB, lParam);
                return 0;
            }
            // In a single-line field Return acts as Down for the parent and sends notification 2.
            // In a multiline field it goes through and starts a new line.
            if (wParam == VK_RETURN && !multiline) {
                SendMessageW(GetParent(window), WM_KEYDOWN, VK_DOWN, lParam);
                if (notify) notify->OnControlNotificationEx(id, 2, 0);
                return 0;
            }
            if (wParam == VK_UP || wParam == VK_DOWN) {
                if (!multiline) {
                    SendMessageW(GetParent(window), WM_KEYDOWN, wParam, lParam);
                    return 0;
                }
                POINT caret{};
                GetCaretPos(&caret);
                const LRESULT position =
                    SendMessageW(window, EM_CHARFROMPOS, 0,
                                 MAKELPARAM(static_cast<WORD>(caret.x), static_cast<WORD>(caret.y)));
                const int line = HIWORD(position), character = LOWORD(position);
                const int lines = static_cast<int>(SendMessageW(window, EM_GETLINECOUNT, 0, 0));
                QFW_INFO(L"Caret=(%d, %d) Line=%d", line, character, lines);
                if ((wParam == VK_UP && line == 0) || (wParam == VK_DOWN && line >= lines - 1)) {
                    SendMessageW(GetParent(window), WM_KEYDOWN, wParam, lParam);
                    return 0;
                }
            }
            return saved();
        // Blanks the client area first, then shares the path below, so undo also reports a change.
        case WM_UNDO: {
            HDC dc = GetDC(window);
            RECT client;
            GetClientRect(window, &client);
            FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            ReleaseDC(window, dc);
        }
            [[fallthrough]];
        case WM_CHAR:
        case WM_CUT:
        case WM_PASTE:
        case WM_CLEAR: {
            // The edit window must process the message before the listener is told, so that a
            // listener calling GetText gets the new content.
            const LRESULT result = saved();
            if (notify) notify->OnEnChanged(id);
            return result;
        }
        case WM_LBUTTONUP:
            // A tap raises the panel even when sipAutoOn is off; that flag governs the panel on
            // gaining focus.
            if (!qfw::IsSipShown()) qfw::ShowSip(true);
            return saved();
        default:
            return saved();
    }
}
