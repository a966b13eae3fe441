// CqButton: push buttons, check boxes, radio buttons, three-state buttons and switches.
#include <algorithm>
#include <cstring>

#include "library.h"
#include "qfwAutoTest.h"
#include "qfwCaptions.h"
#include "qfwControls.h"
#include "qfwDraw.h"
#include "trace.h"

namespace {
// Keeps the press, focus and check state of a button in one word and turns it into picture blocks
// and text colours. Create builds the caption, loads the kind's default picture and, for kind 12,
// adds the on and off labels. Pen events, and the keys that stand in for them, change the state
// and notify the owner; OnDraw then asks GetStateBlock and ColourIndex what to show. A release
// acts only after a press, because OnLButtonUp looks for the pushed bit.
constexpr DWORD kPushed = 4, kFocused = 8;
constexpr DWORD kPushedFeedback = 0x1000;
constexpr int kIndicatorStrip = 24;
constexpr int kColourCount = 7;

struct KindPicture {
    int gaugeId;
    const wchar_t* file;
    int blocks;
};

bool IsPush(UINT kind) {
    return kind <= 1;
}

// Gives the gauge id to ask for first, with the file and block count to fall back on. Push kinds
// and unlisted kinds get null, and Create then loads no picture.
const KindPicture* DefaultPicture(UINT kind) {
    static const KindPicture check{100601, L"btn_common_checkbox.png", 6};
    static const KindPicture radio{101001, L"btn_common_radio.png", 6};
    static const KindPicture toggle{101201, L"btn_common_switch.png", 7};
    switch (kind) {
        case 2:
        case 3:
            return &check;
        case 4:
        case 5:
        case 6:
        case 9:
            return &radio;
        case 10:
        case 12:
            return &toggle;
        default:
            return nullptr;
    }
}

// The check value after a completed click. Push kinds fall back to 0 and kind 4 stays at 1 however
// often it is clicked. Kind 6 cycles 0, 1, 2, 0, since (2 + 1) % 3 = 0; the others flip between 0
// and 1.
UINT ClickValue(UINT kind, UINT check) {
    if (IsPush(kind)) return 0;
    if (kind == 4) return 1;
    if (kind == 6) return (check + 1) % 3;
    return (check + 1) & 1;
}
}  // namespace

struct CqButtonData {
    virtual ~CqButtonData() {
        delete caption;
        delete icon;
        delete onLabel;
        delete offLabel;
        delete[] textColours;
        // Deleted after the two labels, which were given this font in Create.
        if (switchFont) DeleteObject(switchFont);
    }
    // Bits 0 and 1 hold the check value, beside kPushed and kFocused. A focused, pressed button
    // with check 1 has 8 + 4 + 1 = 13.
    DWORD state = 0;
    UINT blockCount = 6;
    CqStatic* caption = nullptr;
    CqStatic* icon = nullptr;
    COLORREF* textColours = nullptr;
    CqStatic* onLabel = nullptr;
    CqStatic* offLabel = nullptr;
    FontGaugeRecord disabledFace{};
    FontGaugeRecord normalFace{};
    HFONT switchFont = nullptr;
};

CqButton::CqButton(IqHostListener* host, IqControlNotifyListener* notify)
    : CqControl(host, notify), m_button(new CqButtonData) {
    SetType(CTRL_BUTTON);
    m_button->caption = new CqStatic(host, notify);
    SetMargin(2, 2, 2, 2, false);
}

CqButton::~CqButton() {
    // The caption and icon leave the child list before m_button deletes them, so the base
    // destructor, which runs afterwards, does not find deleted controls there. The switch labels
    // were not added to that list.
    if (m_button->caption) RemoveChildCtrl(m_button->caption);
    if (m_button->icon) RemoveChildCtrl(m_button->icon);
    delete m_button;
}

BOOL CqButton::Create(LPCWSTR caption, DWORD style, const RECT& rect, HWND parent, int id) {
    UINT ml, mt, mr, mb;
    GetMargin(&ml, &mt, &mr, &mb);
    // Worked out from rect, in the same coordinates, because the control's own Create runs only at
    // the end. With margins of 2, a rect from 0 to 200 gives a caption from 2 to 198. Kinds from 2
    // up then give 24 pixels to the indicator: the caption starts at 26, or ends at 174 when style
    // 0x20 puts the indicator on the right.
    RECT captionRect{rect.left + static_cast<int>(ml), rect.top + static_cast<int>(mt),
                     rect.right - static_cast<int>(mr), rect.bottom - static_cast<int>(mb)};
    const UINT kind = style & 0xF;
    if (kind >= 2) {
        if (style & 0x20)
            captionRect.right -= kIndicatorStrip;
        else
            captionRect.left += kIndicatorStrip;
    }
    m_button->caption->Create(caption, (style & 0xFFFF0000) | 0x281, captionRect, parent, id);
    AddChildCtrl(m_button->caption);

    if (const KindPicture* picture = DefaultPicture(kind)) {
        ImageGaugeRecord record;
        const bool asked = qfw::AskImageGauge(picture->gaugeId, &record);
        IqBitmap* image = nullptr;
        // The gauge record wins over the built-in file as a whole: name, block count and flags
        // come from the same source. If loading fails, the button simply has no default picture.
        if (LoadDefaultImage(asked ? record.fileName : picture->file, &image,
                             asked ? static_cast<int>(record.blockCount) : picture->blocks,
                             asked ? record.imageFlags : 0x20, 0, nullptr))
            SetBkgBmp(image, true);
        if (kind == 12) {
            CqButtonData& b = *m_button;
            const bool normal = qfw::AskFontGauge(11009, &b.normalFace);
            const bool disabled = qfw::AskFontGauge(11010, &b.disabledFace);
            // If either face is missing both are replaced, so a gauge face is not paired with a
            // built-in one.
            if (!(normal && disabled)) {
                for (FontGaugeRecord* face : {&b.normalFace, &b.disabledFace}) {
                    std::memset(face, 0, sizeof(*face));
                    wcscpy(face->faceName, L"HelVetica Neue OTS");
                    face->height = 18;
                }
                b.normalFace.color = 0x4C4C4C;
                b.disabledFace.color = 0xA5A5A5;
            }
            wchar_t on[kCaptionLength], off[kCaptionLength];
            const bool hasOn = LoadCaption(CAPTION_ON, on), hasOff = LoadCaption(CAPTION_OFF, off);
            if (!b.switchFont) {
                LOGFONTW font{};
                font.lfHeight = b.normalFace.height;
                // Style bits 1, 2, 4 and 8 select bold, italic, underline and strikeout: a style
                // of 5 gives weight 700 with underline. Both labels share this one font from the
                // normal face; disabling changes their colour only.
                font.lfWeight = (b.normalFace.style & 1) ? 700 : 400;
                font.lfItalic = (b.normalFace.style & 2) ? 1 : 0;
                font.lfUnderline = (b.normalFace.style & 4) ? 1 : 0;
                font.lfStrikeOut = (b.normalFace.style & 8) ? 1 : 0;
                // Copies at most LF_FACESIZE - 1 characters; the zeroed structure supplies the
                // terminator for a longer name.
                wcsncpy(font.lfFaceName, b.normalFace.faceName, LF_FACESIZE - 1);
                b.switchFont = CreateFontIndirectW(&font);
            }
            const COLORREF colour = (style & QFW_STYLE_DISABLED) ? b.disabledFace.color : b.normalFace.color;
            auto make = [&](LPCWSTR text, DWORD labelStyle) {
                auto* label = new CqStatic(m_host, m_notify);
                // The empty rectangle is a placeholder, as OnDraw positions the labels once it
                // knows where the picture lies.
                label->Create(text, labelStyle, RECT{}, parent, id);
                label->SetTextColor(colour, 0, false);
                label->SetFont(b.switchFont, false);
                return label;
            };
            if (hasOn) b.onLabel = make(on, 0x10000202);
            if (hasOff) b.offLabel = make(off, 0x10000200);
        }
    }
    return CqControl::Create(style, rect, parent, id);
}

// Translates the button's alignment bits into the caption's own. For 0xE00, the 0x200 part gives
// horizontal 2 and the 0xC00 part gives vertical 0x200, so the caption's low word becomes 0x80 + 2
// + 0x200 = 0x282. The switch labels are recoloured here too, because they got their colour from
// the style at creation.
void CqButton::SetStyle(DWORD style) {
    DWORD horizontal = 0;
    switch (style & 0x300) {
        case 0x200:
            horizontal = 2;
            break;
        case 0x300:
            horizontal = 1;
            break;
        default:
            break;
    }
    DWORD vertical = 0;
    if ((style & 0xC00) == 0xC00)
        vertical = 0x200;
    else if ((style & 0xC00) == 0x800)
        vertical = 0x2000;
    m_button->caption->SetStyle((style & 0xFFFF0000) | (style & 0x8000) | 0x80 | horizontal | vertical);
    if (m_button->onLabel && m_button->offLabel) {
        const COLORREF colour =
            (style & QFW_STYLE_DISABLED) ? m_button->disabledFace.color : m_button->normalFace.color;
        m_button->onLabel->SetTextColor(colour, 0, false);
        m_button->offLabel->SetTextColor(colour, 0, false);
    }
    CqControl::SetStyle(style);
}

// GetStateBlock and OnDraw depend on blockCount matching the picture, so a picture set past this
// method would be cut wrongly. A null image leaves the last count in place.
long CqButton::SetBkgBmp(IqBitmap* image, bool owned) {
    if (image) m_button->blockCount = image->GetBitmapBlock();
    return CqControl::SetBkgBmp(image, owned);
}

UINT CqButton::GetButtonStyle() const {
    return GetStyle() & 0xF;
}
DWORD CqButton::GetState() const {
    return m_button->state;
}
// Changes the bit without asking for a repaint; the caller has to do that if the change should
// show.
void CqButton::SetState(bool pushed) {
    m_button->state = pushed ? (m_button->state | kPushed) : (m_button->state & ~kPushed);
}
UINT CqButton::GetCheck() const {
    return m_button->state & 3;
}

// Only the low two bits of check count. The pushed and focused bits survive: state 13 set to check
// 2 becomes 14. Setting the present value again causes no repaint.
void CqButton::SetCheck(UINT check, bool update) {
    check &= 3;
    if (check == GetCheck()) return;
    m_button->state = (m_button->state & ~3u) | check;
    InvalidateRect(nullptr, update);
}

CqStatic* CqButton::GetCaptionLabel() const {
    return m_button->caption;
}
CqStatic* CqButton::GetIconLabel() const {
    return m_button->icon;
}
// Null unless Create ran for kind 12 and the caption string for that side could be loaded.
CqStatic* CqButton::GetSwitchLabel(bool on) const {
    return on ? m_button->onLabel : m_button->offLabel;
}

// Picks the picture block for the state, falling back when the picture has too few blocks. Push
// kinds use 0 normal, 1 pushed, 2 disabled, 3 focused. The others use 0 and 1 for unchecked and
// checked, 2 and 3 for the same disabled, 4 and 5 focused, and 6 for pushed feedback. Disabled
// outranks pushed, which outranks focused. A focused, checked box takes block 5 of six, but block
// 1 of four.
UINT CqButton::GetStateBlock() const {
    const UINT n = m_button->blockCount;
    const DWORD state = m_button->state;
    const bool pushed = state & kPushed, focused = state & kFocused, checked = state & 1;
    auto pick = [n](UINT block, UINT needed, UINT fallback) { return n >= needed ? block : fallback; };
    if (IsPush(GetButtonStyle())) {
        if (!IsEnabled()) return pick(2, 3, 0);
        if (pushed) return pick(1, 2, 0);
        if (focused) return pick(3, 4, 0);
        return 0;
    }
    if (!IsEnabled()) return checked ? (n >= 4 ? 3 : pick(1, 2, 0)) : pick(2, 4, 0);
    auto focusBlock = [&] { return checked ? (n >= 6 ? 5 : pick(1, 2, 0)) : pick(4, 6, 0); };
    if ((GetStyle() & kPushedFeedback) && pushed) return n >= 7 ? 6 : focusBlock();
    if (focused) return focusBlock();
    return checked ? pick(1, 2, 0) : 0;
}

// Index into textColours, from 0 to 5. The order differs from GetStateBlock: outside the push
// kinds, 4 and 5 mean pushed here and focus has no colour of its own.
int CqButton::ColourIndex() const {
    const DWORD state = m_button->state;
    const bool pushed = state & kPushed, focused = state & kFocused, checked = state & 1;
    if (IsPush(GetButtonStyle())) return !IsEnabled() ? 2 : pushed ? 1 : focused ? 3 : 0;
    if (!IsEnabled()) return checked ? 3 : 2;
    if ((GetStyle() & kPushedFeedback) && pushed) return checked ? 5 : 4;
    return checked ? 1 : 0;
}

LRESULT CqButton::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    if (!IsVisible()) return 1;
    // The base GetPos is named on purpose: CqCombo's version grows to cover its open list, which
    // would stretch the picture over it.
    RECT rect = CqControl::GetPos(), moved = rect, meet;
    OffsetRect(&moved, origin.x, origin.y);
    if (clip && !IntersectRect(&meet, &moved, clip)) return 1;
    CqButtonData& b = *m_button;
    RECT picture = rect;
    if (IqBitmap* background = GetBkgBmp()) {
        if ((background->GetOPCode() & 0xF) == BLT_NORMAL) {
            int width = 0, height = 0;
            background->GetImageSize(width, height);
            // The blocks lie side by side: a picture 240 wide with 6 blocks gives 40 each. A count
            // of 0 takes the full width and avoids the division.
            const int blockWidth = b.blockCount ? width / static_cast<int>(b.blockCount) : width;
            const DWORD style = GetStyle();
            // In a button 100 wide, a block of 40 starts at 30 when centred by 0x10 and at 60 when
            // put right by 0x20. With neither bit the picture keeps the whole rectangle. The
            // vertical bits work the same way with the picture's height.
            if (style & 0x10) {
                picture.left = rect.left + ((rect.right - rect.left) - blockWidth) / 2;
                picture.right = picture.left + blockWidth;
            } else if (style & 0x20) {
                picture.left = rect.right - blockWidth;
            }
            if (style & 0x40) {
                picture.top = rect.top + ((rect.bottom - rect.top) - height) / 2;
                picture.bottom = picture.top + height;
            } else if (style & 0x80) {
                picture.top = rect.bottom - height;
            }
        }
        RECT target = picture;
        OffsetRect(&target, origin.x, origin.y);
        if (!clip || IntersectRect(&meet, &target, clip))
            background->Draw(dc, target, GetStateBlock(), nullptr);
        if (GetButtonStyle() == 12 && b.onLabel && b.offLabel) {
            const int w = picture.right - picture.left, h = picture.bottom - picture.top;
            const int inset = IsLowResScreen() ? 2 : 4;
            // The labels share the lower half of the picture, off on the left and on on the right.
            // For a picture of 80 by 40 at the origin with inset 4, off is (4, 20, 40, 40) and on
            // is (40, 20, 76, 40).
            const RECT off{picture.left + inset, picture.top + h / 2, picture.left + w / 2, picture.bottom};
            const RECT on{picture.left + w / 2, picture.top + h / 2, picture.right - inset, picture.bottom};
            RECT current = b.offLabel->GetPos();
            // Moved only when the place has changed, and without an update, since this already
            // runs inside a draw.
            if (!EqualRect(&current, &off)) b.offLabel->SetPos(off, false, true);
            current = b.onLabel->GetPos();
            if (!EqualRect(&current, &on)) b.onLabel->SetPos(on, false, true);
            b.offLabel->OnDraw(dc, origin, clip);
            b.onLabel->OnDraw(dc, origin, clip);
        }
    }
    if (b.icon) {
        const DWORD state = b.state;
        // The icon follows the push order of blocks whatever the button's kind, and its block is
        // not checked against its picture's count here.
        b.icon->SetCurBlock(!IsEnabled() ? 2 : (state & kPushed) ? 1 : (state & kFocused) ? 3 : 0, false);
        b.icon->OnDraw(dc, origin, clip);
    }
    COLORREF previous = 0;
    // The state's colour reaches the caption through the DC, and the old one is put back so that
    // later drawing on the same DC is unaffected.
    if (b.textColours) previous = ::SetTextColor(dc, b.textColours[ColourIndex()]);
    b.caption->OnDraw(dc, origin, clip);
    if (b.textColours) ::SetTextColor(dc, previous);
    return 0;
}

LRESULT CqButton::OnLButtonDown(POINT) {
    if (!IsEnabled()) return 0;
    const bool child = IsChildControl();
    // A button inside another control takes no capture or focus and sends no notices; its owner
    // does that, as the child tests in both pen handlers show.
    if (!child && m_host) m_host->SetCaptureCtrl(this);
    m_button->state |= kPushed;
    const bool push = IsPush(GetButtonStyle());
    // A push button carries check 1 only while held. Both branches of OnLButtonUp return it to 0.
    if (push) m_button->state = (m_button->state & ~3u) | 1;
    if (push || (GetStyle() & kPushedFeedback)) {
        InvalidateRect(nullptr, false);
        if (!child && m_notify) m_notify->OnBnPushed(GetID());
    }
    if (!child && m_host) m_host->SetFocusCtrl(this);
    UpdateScene();
    return 0;
}

LRESULT CqButton::OnLButtonUp(POINT point) {
    // Ignores a release with no press before it, such as one after a key has already cancelled the
    // press.
    if (!(m_button->state & kPushed)) return 0;
    const bool child = IsChildControl();
    if (!child && m_host) m_host->ReleaseCaptureCtrl();
    m_button->state &= ~kPushed;
    InvalidateRect(nullptr, false);
    const UINT kind = GetButtonStyle();
    const int id = GetID();
    if (OnHitTest(point)) {
        // Set before the notices go out, so that a handler calling GetCheck reads the new value.
        m_button->state = (m_button->state & ~3u) | ClickValue(kind, GetCheck());
        if (!child) {
            CqAutoTest* automation = CqAutoTest::Instance();
            if (LPCWSTR name = GetName())
                automation->Record(L"qfwClickButton", L"{%s}", name);
            else
                automation->Record(L"qfwClickButton", L"{CtrlID=%d}", id);
            if (m_notify) m_notify->OnBnReleased(id);
            // The flag covers the OnBnClicked call alone, and OnBnReleased comes before it.
            // UpdateScene still runs on this object afterwards, so a handler must not delete the
            // button.
            automation->SetLaunchedByClick(true);
            if (m_notify) m_notify->OnBnClicked(id);
            automation->SetLaunchedByClick(false);
        }
    } else {
        // Released off the button: a push button springs back, the other kinds keep their check
        // value, and the owner hears of the release but of no click.
        if (IsPush(kind)) m_button->state &= ~3u;
        if (!child && m_notify) m_notify->OnBnReleased(id);
    }
    UpdateScene();
    return 0;
}

LRESULT CqButton::OnKeyDown(UINT key, UINT, UINT) {
    const RECT rect = CqControl::GetPos();
    if (key == VK_UP || key == VK_DOWN) {
        // Moving away with an arrow key ends the press. The point (-1, -1) takes the branch
        // without a click as long as it lies outside the button.
        if (m_button->state & kPushed) OnLButtonUp(POINT{-1, -1});
    } else if (key == 0x86) {
        // The key acts as a pen one pixel inside the corner. OnKeyUp releases at the same point,
        // so the hit test passes and the click follows the pen's path.
        OnLButtonDown(POINT{rect.left + 1, rect.top + 1});
    }
    return 0;
}

LRESULT CqButton::OnKeyUp(UINT key, UINT, UINT) {
    const RECT rect = CqControl::GetPos();
    if (key == 0x86) OnLButtonUp(POINT{rect.left + 1, rect.top + 1});
    return 0;
}

LRESULT CqButton::OnSetFocus() {
    m_button->state |= kFocused;
    InvalidateRect(nullptr, true);
    return 0;
}

LRESULT CqButton::OnKillFocus() {
    m_button->state &= ~kFocused;
    InvalidateRect(nullptr, true);
    return 0;
}

LPCWSTR CqButton::GetText() const {
    return m_button->caption->GetText();
}
long CqButton::SetText(LPCWSTR text, bool update) {
    return m_button->caption->SetText(text, update);
}

// Relative to the button's top left corner: a caption at (12, 22) in a button at (10, 20) is
// reported at (2, 2). SetTextPos takes the same form and adds the corner back.
bool CqButton::GetTextPos(RECT* rect) {
    if (!rect) return false;
    *rect = m_button->caption->GetPos();
    const RECT own = CqControl::GetPos();
    OffsetRect(rect, -own.left, -own.top);
    return true;
}

void CqButton::SetTextPos(const RECT& rect, bool update) {
    RECT moved = rect;
    const RECT own = CqControl::GetPos();
    OffsetRect(&moved, own.left, own.top);
    m_button->caption->SetPos(moved, update, true);
}

bool CqButton::GetTextColor(COLORREF* color, int index) {
    if (index >= kColourCount || index < 0) {
        QFW_ERROR(L"GetTextColor - index of text color exceed the maximum");
        return false;
    }
    if (m_button->textColours) {
        if (color) *color = m_button->textColours[index];
        return true;
    }
    // Without a table of its own the button has one colour, the caption's, so the indexes above 0
    // fail.
    return index == 0 && m_button->caption->GetTextColor(color, 0);
}

void CqButton::SetTextColor(COLORREF color, int index, bool update) {
    if (index >= kColourCount || index < 0) {
        QFW_ERROR(L"SetTextColor - index of text color exceed the maximum");
        return;
    }
    // The first call creates the table filled with 0, which is black, and from then on it governs
    // every state. Callers that set one index should set the others in use as well.
    if (!m_button->textColours) m_button->textColours = new COLORREF[kColourCount]{};
    m_button->textColours[index] = color;
    InvalidateRect(nullptr, update);
}

// Works in two stages: a call with a table drops it and uncovers the caption's own colour, and a
// call without one resets that colour.
void CqButton::ResetTextColor(bool update) {
    if (m_button->textColours) {
        delete[] m_button->textColours;
        m_button->textColours = nullptr;
    } else {
        m_button->caption->ResetTextColor(false);
    }
    InvalidateRect(nullptr, update);
}

void CqButton::SetMargin(UINT left, UINT top, UINT right, UINT bottom, bool update) {
    const RECT own = CqControl::GetPos();
    const RECT inner{own.left + static_cast<int>(left), own.top + static_cast<int>(top),
                     own.right - static_cast<int>(right), own.bottom - static_cast<int>(bottom)};
    RECT c = m_button->caption->GetPos();
    // Each side that sticks out of the margins pushes the caption inwards, keeping its size until
    // the opposite margin trims it. With an inner area from 10 to 90, a caption from 2 to 60 moves
    // to 10 to 68. Smaller margins do not make it grow back.
    if (c.left < inner.left) {
        c.right = std::min<LONG>(c.right + (inner.left - c.left), inner.right);
        c.left = inner.left;
    }
    if (c.top < inner.top) {
        c.bottom = std::min<LONG>(c.bottom + (inner.top - c.top), inner.bottom);
        c.top = inner.top;
    }
    if (c.right > inner.right) {
        c.left = std::max<LONG>(c.left - (c.right - inner.right), inner.left);
        c.right = inner.right;
    }
    if (c.bottom > inner.bottom) {
        c.top = std::max<LONG>(c.top - (c.bottom - inner.bottom), inner.top);
        c.bottom = inner.bottom;
    }
    m_button->caption->SetPos(c, false, true);
    CqControl::SetMargin(left, top, right, bottom, update);
}

long CqButton::SetIcon(const RECT& rect, IqBitmap* image, bool owned) {
    CqButtonData& b = *m_button;
    if (b.icon) {
        RemoveChildCtrl(b.icon);
        delete b.icon;
    }
    const RECT own = CqControl::GetPos();
    RECT placed = rect;
    // The caller's rect is relative to the button, while child controls are placed in the button's
    // own coordinates.
    OffsetRect(&placed, own.left, own.top);
    b.icon = new CqStatic(m_host, m_notify);
    b.icon->Create(nullptr, 0x10000201, placed, GetParentWnd(), GetID());
    b.icon->SetBkgBmp(image, owned);
    AddChildCtrl(b.icon);
    RECT c = b.caption->GetPos();
    if (std::max(placed.right, c.right) > std::max(placed.left, c.left)) {
        // The caption gives way on the side where the icon's centre lies: an icon from 0 to 20
        // beside a caption from 2 to 100 has centre 10 against 51, so the caption now starts at
        // 20.
        if ((placed.left + placed.right) / 2 <= (c.left + c.right) / 2)
            c.left = placed.right;
        else
            c.right = placed.left;
        b.caption->SetPos(c, false, true);
    }
    return 0;
}
