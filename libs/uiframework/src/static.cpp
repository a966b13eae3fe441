// CqStatic: the label.
#include <string>

#include "library.h"
#include "qfwControls.h"
#include "qfwDraw.h"
#include "qfwImageManager.h"

// Paints a label in two layers: first a background bitmap, or failing that a line or divider, then
// the text. What the setters store sits in one heap block that lives as long as the control, and
// OnDraw combines it with the style, position and margins kept by the base class. SetStyle
// translates style bits into DrawText flags, which GetTextRequiredRect shares with OnDraw so that
// measured and painted text wrap alike.
struct CqStaticData {
    virtual ~CqStaticData() = default;
    bool colourSet = false;
    std::wstring text;
    bool hasText = false;
    COLORREF textColour = 0;
    DWORD drawFlags = 0;
    UINT curBlock = 0;
    HFONT font = nullptr;
    IqBitmap* dividerImage = nullptr;
};

namespace {
// The first two are values of the whole 0xF0 field and are compared after masking; kPassword is
// tested as a single bit. Neither 0x40 nor 0x50 contains 0x20, so lines and dividers never mask
// their text.
constexpr DWORD kLineStyle = 0x40, kDividerStyle = 0x50, kPassword = 0x20;
}

CqStatic::CqStatic(IqHostListener* host, IqControlNotifyListener* notify)
    : CqControl(host, notify), m_label(new CqStaticData) {
    SetType(CTRL_STATIC);
}

CqStatic::~CqStatic() {
    // The image came through LoadDefaultImage, so it goes back to the image manager instead of
    // being deleted. This must precede the delete below, which destroys the pointer.
    if (m_label->dividerImage) CqImageManager::GetInstance()->ReleaseImage(m_label->dividerImage);
    delete m_label;
}

int CqStatic::Create(LPCWSTR text, DWORD style, const RECT& rect, HWND parent, int id) {
    SetText(text, false);
    // The field is compared whole: 0x8052 & 0xF0 gives 0x50, a divider. The null test keeps a
    // second Create from loading the image again and losing the first reference.
    if ((style & 0xF0) == kDividerStyle && !m_label->dividerImage) {
        ImageGaugeRecord record;
        // The record is read only when the lookup succeeded; otherwise the built-in file name, one
        // block and flags 2 are used.
        const bool asked = qfw::AskImageGauge(100102, &record);
        LoadDefaultImage(asked ? record.fileName : L"bg_common_divider_dot.bmp", &m_label->dividerImage,
                         asked ? static_cast<int>(record.blockCount) : 1, asked ? record.imageFlags : 2, 0,
                         nullptr);
    }
    return CqControl::Create(style, rect, parent, id);
}

void CqStatic::SetStyle(DWORD style) {
    // The alignment part is replaced; the flags added below stay once added.
    constexpr DWORD kAlignment = DT_CENTER | DT_RIGHT | DT_WORDBREAK | DT_SINGLELINE | DT_NOCLIP;
    DWORD& flags = m_label->drawFlags;
    DWORD alignment = flags & kAlignment;
    switch (style & 0xF) {
        case 0:
            // DT_LEFT is zero, so left alignment simply means that DT_CENTER and DT_RIGHT are
            // absent.
            alignment = DT_LEFT | DT_WORDBREAK;
            break;
        case 1:
            alignment = DT_CENTER | DT_WORDBREAK;
            break;
        case 2:
            alignment = DT_RIGHT | DT_WORDBREAK;
            break;
        case 11:
            alignment = DT_SINGLELINE | DT_NOCLIP;
            break;
        case 12:
            alignment = DT_SINGLELINE;
            break;
        default:
            break;  // keeps the previous alignment
    }
    flags = (flags & ~kAlignment) | alignment;
    if (style & 0x80) flags |= DT_NOPREFIX;
    // 0x200 wins when 0x2000 is set too. GDI honours vertical placement only together with
    // DT_SINGLELINE, which styles 11 and 12 supply.
    if (style & 0x200)
        flags |= DT_VCENTER;
    else if (style & 0x2000)
        flags |= DT_BOTTOM;
    if (style & 0x8000) flags |= DT_END_ELLIPSIS;
    CqControl::SetStyle(style);
}

DWORD CqStatic::GetDrawFlags() const {
    return m_label->drawFlags;
}
// Replaces the whole word, including the flags that SetStyle only ever adds. A later SetStyle
// rewrites the alignment part again.
void CqStatic::SetDrawFlags(DWORD flags) {
    m_label->drawFlags = flags;
}

LRESULT CqStatic::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    if (!IsVisible()) return 0;
    RECT rect = GetPos();
    OffsetRect(&rect, origin.x, origin.y);
    RECT visible;
    // The rectangle has already been moved by origin, so clip must be in the same coordinates. The
    // intersection itself is not used, only whether there is one.
    if (clip && !IntersectRect(&visible, &rect, clip)) return 0;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    // Signed copies: with UINT margins the sums below would become unsigned, and halving them
    // would go wrong for negative coordinates.
    const int marginLeft = static_cast<int>(ml), marginTop = static_cast<int>(mt);
    const int marginRight = static_cast<int>(mr), marginBottom = static_cast<int>(mb);
    const DWORD kind = GetStyle() & 0xF0;
    if (IqBitmap* background = GetBkgBmp()) {
        background->Draw(dc, rect, m_label->curBlock, nullptr);
    } else if (kind == kLineStyle || kind == kDividerStyle) {
        COLORREF colour = 0xFFFFFF;
        GetBgColor(&colour);
        // The width must stay 1, as GDI draws dashed pens of this kind only at that width.
        HPEN pen = CreatePen(kind == kLineStyle ? PS_SOLID : PS_DASH, 1, colour);
        if (pen) {
            HGDIOBJ previous = SelectObject(dc, pen);
            if (rect.bottom - rect.top > rect.right - rect.left) {
                // Centre of the space between the margins: left 10, right 14 and a left margin of
                // 2 give (10 + 14 + 2) / 2 = 13, midway between 12 and 14.
                const int x = (rect.left + rect.right + marginLeft - marginRight) / 2;
                MoveToEx(dc, x, rect.top + marginTop, nullptr);
                LineTo(dc, x, rect.bottom - marginBottom);
            } else {
                const int y = (rect.top + rect.bottom + marginTop - marginBottom) / 2;
                // The image serves horizontal dividers only, as a strip one pixel high. A vertical
                // divider, or one whose image is missing, gets the dashed pen.
                if (kind == kDividerStyle && m_label->dividerImage) {
                    m_label->dividerImage->Draw(
                        dc, RECT{rect.left + marginLeft, y, rect.right - marginRight, y + 1}, 0, nullptr);
                } else {
                    MoveToEx(dc, rect.left + marginLeft, y, nullptr);
                    LineTo(dc, rect.right - marginRight, y);
                }
            }
            // A pen cannot be deleted while it is selected, so the old one goes back first.
            SelectObject(dc, previous);
            DeleteObject(pen);
        }
    }
    if (!m_label->hasText) return 0;
    RECT textRect{rect.left + marginLeft, rect.top + marginTop, rect.right - marginRight,
                  rect.bottom - marginBottom};
    std::wstring shown = m_label->text;
    // One star per wchar_t, in a copy; the stored text stays readable through GetText.
    if ((GetStyle() & kPassword) && !shown.empty()) shown.assign(shown.size(), L'*');
    CqDC target(dc);
    HFONT previousFont = m_label->font ? target.SelectObject(m_label->font) : nullptr;
    const COLORREF previousColour = target.GetTextColor();
    if (m_label->colourSet) target.SetTextColor(m_label->textColour);
    const int previousMode = target.SetBkMode(TRANSPARENT);
    target.DrawTextW(shown.c_str(), -1, &textRect, m_label->drawFlags);
    target.SetBkMode(previousMode);
    target.SetTextColor(previousColour);
    if (previousFont) target.SelectObject(previousFont);
    return 0;
}

// An empty label yields null, not an empty string. The pointer is good only until the next
// SetText.
LPCWSTR CqStatic::GetText() const {
    return m_label->hasText ? m_label->text.c_str() : nullptr;
}

long CqStatic::SetText(LPCWSTR text, bool update) {
    // The label's own text may come back: copy before replacing.
    std::wstring copy = text ? text : L"";
    // Reads *text before the assignment below, which may free the buffer that text points into.
    m_label->hasText = text && *text;
    m_label->text = std::move(copy);
    InvalidateRect(nullptr, update);
    return 0;
}

// The result tells whether a colour is set. The stored value is written out even when it is false,
// so callers must check the result before using it.
bool CqStatic::GetTextColor(COLORREF* color, int index) {
    if (index != 0) return false;
    if (color) *color = m_label->textColour;
    return m_label->colourSet;
}

void CqStatic::SetTextColor(COLORREF color, int, bool update) {
    m_label->textColour = color;
    m_label->colourSet = true;
    InvalidateRect(nullptr, update);
}

void CqStatic::ResetTextColor(bool update) {
    m_label->colourSet = false;
    InvalidateRect(nullptr, update);
}

HFONT CqStatic::GetFont() {
    return m_label->font;
}

// Only the handle is kept and the label never deletes it; the font must outlive its use in OnDraw
// and GetTextRequiredRect.
void CqStatic::SetFont(HFONT font, bool update) {
    m_label->font = font;
    InvalidateRect(nullptr, update);
}

void CqStatic::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    CqControl::SetMargin(left, top, right, bottom, update);
}

UINT CqStatic::GetBlockNo() const {
    return GetBkgBmp() ? GetBkgBmp()->GetBitmapBlock() : 0;
}
UINT CqStatic::GetCurBlock() const {
    return m_label->curBlock;
}

// Valid blocks run from 0 to GetBlockNo() - 1. Without a background bitmap, or beyond that range,
// the call changes nothing, so the bitmap has to be set first.
void CqStatic::SetCurBlock(UINT index, bool update) {
    if (!GetBkgBmp() || index >= GetBkgBmp()->GetBitmapBlock()) return;
    m_label->curBlock = index;
    InvalidateRect(nullptr, update);
}

// Starts from the control's rectangle less its margins and lets DT_CALCRECT fit it to the text.
// With DT_WORDBREAK the width is the wrapping width and the bottom edge moves; a single line moves
// the right edge. No text gives an empty rectangle at the top left corner and height 0.
int CqStatic::GetTextRequiredRect(RECT* out) {
    if (!out) return 0;
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    const RECT rect = GetPos();
    *out = RECT{rect.left + static_cast<int>(ml), rect.top + static_cast<int>(mt),
                rect.right - static_cast<int>(mr), rect.bottom - static_cast<int>(mb)};
    if (!m_label->hasText) {
        out->right = out->left;
        out->bottom = out->top;
        return 0;
    }
    HWND parent = GetParentWnd();
    HDC dc = GetDC(parent);
    CqDC target(dc);
    HFONT previousFont = m_label->font ? target.SelectObject(m_label->font) : nullptr;
    const COLORREF previousColour = target.GetTextColor();
    if (m_label->colourSet) target.SetTextColor(m_label->textColour);
    const int previousMode = target.SetBkMode(TRANSPARENT);
    const int height = target.DrawTextW(m_label->text.c_str(), static_cast<int>(m_label->text.size()), out,
                                        m_label->drawFlags | DT_CALCRECT);
    target.SetBkMode(previousMode);
    target.SetTextColor(previousColour);
    if (previousFont) target.SelectObject(previousFont);
    ReleaseDC(parent, dc);
    return height;
}
