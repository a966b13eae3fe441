// A row of the program list.
#include "program_item.h"

#include "qfwDraw.h"
#include "qfwImageManager.h"

namespace listlauncher {

namespace {

// Builds and draws one row from a divider and a button held as members, and routes touches to the
// button. Create copies what a later click needs out of the entry, takes over its shell icon and
// loads a picture suited to the icon kind. The children reach the list through childHost_, so
// capture and focus go to the row itself. A release is passed to the button only if the press
// began on it.
constexpr DWORD kButtonStyle = 0x10008D00;
constexpr wchar_t kDividerPicture[] = L"\\Windows\\bg_common_divider_dot.png";
constexpr wchar_t kButtonPicture[] = L"\\Windows\\ProgramList_Button.png";
constexpr int kButtonBlocks = 2;  // normal, pressed
constexpr DWORD kTiledAlpha = DWORD(BLT_TILE) | DWORD(TRANS_ALPHA);
constexpr DWORD kNineGridAlpha = DWORD(BLT_NINEGRID) | DWORD(TRANS_ALPHA);  // mode 1, transparency 32

IqBitmap* LoadPicture(LPCWSTR path, bool icon, DWORD mode, int blocks, RECT* grid) {
    ST_PIC_INFO info{static_cast<signed char>(blocks), mode, 0, nullptr, 0, nullptr, grid};
    IqBitmap* image = nullptr;
    CqImageManager* manager = CqImageManager::GetInstance();
    const long result = icon ? manager->LoadIconW(path, DISPLAY_TYPE_IMAGE, info, &image)
                             : manager->LoadImageW(path, DISPLAY_TYPE_IMAGE, info, &image);
    return result == 0 ? image : nullptr;
}

}  // namespace

CProgramItem::CProgramItem(IqHostListener* host, IqControlNotifyListener* notify, RowScale scale)
    : CqListViewItem(host, notify),
      scale_(scale),
      childHost_(this),
      divider_(&childHost_, notify),
      button_(&childHost_, notify) {}

CProgramItem::~CProgramItem() {
    // The row owns both: the picture goes back to the image manager, the shell icon is destroyed
    // as a plain handle.
    if (icon_) CqImageManager::GetInstance()->ReleaseImage(icon_);
    if (shellIcon_) DestroyIcon(shellIcon_);
}

BOOL CProgramItem::Create(ProgramEntry& entry, DWORD style, const RECT& rect, HWND parent, int id,
                          const RowLook& look) {
    if (entry.displayName.empty() || entry.path.empty()) return FALSE;
    const RECT line{0, rect.bottom - 1, rect.right, rect.bottom};
    // The mask keeps just the upper half of the style word; a style of 0x10000000 passes through
    // unchanged.
    divider_.Create(nullptr, style & 0xFFFF0000u, line, parent, id);
    if (IqBitmap* dots = LoadPicture(kDividerPicture, false, kTiledAlpha, 1, nullptr))
        divider_.SetBkgBmp(dots, true);

    button_.Create(entry.displayName.c_str(), kButtonStyle, rect, parent, id);
    button_.SetTextColor(look.normalCaption, 0, false);
    button_.SetTextColor(look.pressedCaption, 1, false);
    if (look.font) button_.SetFont(look.font, false);
    const int width = rect.right - rect.left;
    button_.SetTextPos(RECT{scale_(48), 0, width - scale_(6), scale_(42)}, false);
    if (IqBitmap* face = LoadPicture(kButtonPicture, false, kNineGridAlpha, kButtonBlocks, nullptr)) {
        // The highlight's rounded corners keep their size: the middle third stretches.
        int w = 0, h = 0;
        face->GetImageSize(w, h);
        // The picture holds its two blocks side by side, so the grid is measured on one block. In
        // a 120 by 30 picture a block is 60 wide, and the stretched middle runs from 20 to 40
        // across and from 10 to 20 down.
        RECT grid{w / kButtonBlocks / 3, h / 3, w / kButtonBlocks - w / kButtonBlocks / 3, h - h / 3};
        face->SetBltMode(BLT_NINEGRID, &grid);
        button_.SetBkgBmp(face, true);
    }

    path_ = entry.path;
    iconSource_ = entry.iconSource;
    picture_ = entry.picture;
    kind_ = entry.kind;
    shellIcon_ = entry.shellIcon;
    // Ownership moves to the row: without the null, the entry's destructor and the row's would
    // both destroy the same icon.
    entry.shellIcon = nullptr;
    switch (kind_) {
        case IconKind::Shortcut:
            icon_ = LoadPicture(path_.c_str(), true, kNineGridAlpha, 1, nullptr);
            break;
        case IconKind::Source:
            icon_ = LoadPicture(iconSource_.c_str(), false, kNineGridAlpha, 1, nullptr);
            break;
        case IconKind::Picture:
            icon_ = LoadPicture(picture_.c_str(), false, kNineGridAlpha, 1, nullptr);
            break;
    }
    return CqControl::Create(style, rect, parent, id);
}

LRESULT CProgramItem::OnDestroy() {
    divider_.OnDestroy();
    button_.OnDestroy();
    return 0;
}

LRESULT CProgramItem::OnLButtonDown(POINT point) {
    if (!IsEnabled() || !button_.OnHitTest(point)) return 0;
    pressed_ = true;
    return button_.OnLButtonDown(point);
}

LRESULT CProgramItem::OnLButtonUp(POINT point) {
    if (!pressed_) return 0;
    pressed_ = false;
    // The button may end the dialog from inside its click: nothing of the row is touched after.
    return button_.OnLButtonUp(point);
}

LRESULT CProgramItem::OnSetFocus() {
    InvalidateRect(nullptr, true);
    return 0;
}

LRESULT CProgramItem::OnKillFocus() {
    InvalidateRect(nullptr, true);
    return 0;
}

// Draws back to front: the button with its highlight comes before the icon, or it would cover the
// icon. A loaded picture wins over the shell icon; with neither, the row shows its text and
// divider alone.
LRESULT CProgramItem::OnDraw(HDC dc, POINT origin, const RECT* clip) {
    if (!(GetStyle() & QFW_STYLE_VISIBLE)) return 0;
    const RECT row = GetPos();
    if (IqBitmap* background = GetBkgBmp()) {
        RECT target = row;
        OffsetRect(&target, origin.x, origin.y);
        background->Draw(dc, target, 0, nullptr);
    }
    button_.OnDraw(dc, origin, clip);
    const int left = row.left + origin.x + scale_(8), top = row.top + origin.y + scale_(5);
    if (icon_) {
        icon_->Draw(dc, RECT{left, top, left + scale_(32), top + scale_(32)}, 0, nullptr);
    } else if (shellIcon_) {
        // DrawIcon uses the system's icon size, unlike the picture above, which scales with the
        // screen: 64 by 64 at a short side of 480.
        DrawIcon(dc, left, top, shellIcon_);
    }
    divider_.OnDraw(dc, origin, clip);
    return 0;
}

}  // namespace listlauncher
