// The tab strip's bitmaps and painting: the icon strip with a cell per visible tab, the slider,
// the cached background of the widget area, the unread badges, and the strip drawn in its three
// states (idle, switching, slider drag). Painting only copies prepared 16-bit bitmaps: the
// background is rendered once per cache fill, a badge change rewrites one cell.
#include <algorithm>

#include "base/drawing.h"
#include "base/image_factory.h"
#include "base/pixels565.h"
#include "base/text_mgr_factory.h"
#include "base/trace.h"
#include "frame/bitmap_blend.h"
#include "frame/frame_control.h"
#include "frame/tab_control.h"
#include "frame/tab_icon.h"
#include "frame/tab_widget.h"

namespace {

constexpr LANGID kTraditionalChinese = 1028;
constexpr int kFocusIconDrop = 4;
constexpr int kLoadingTextIndent = 8;
constexpr int kLoadingTextDrop = 10;
constexpr int kMaxShownCount = 99;

RECT ToRect(const CPosRect& r) {
    RECT rect;
    r.ToRECT(&rect);
    return rect;
}

CPosRect Offset(const CPosRect& r, int dx, int dy) {
    return CPosRect(r.x + dx, r.y + dy, r.width, r.height);
}

int HeightOf(HBITMAP bitmap) {
    BITMAP info;
    return DescribeDib16(bitmap, &info) ? info.bmHeight : 0;
}

// Copies (x, y, width, height) of the target from the source at (sourceX, sourceY), through the
// mask at the same place when given, cut to the clip.
void Blit(const BITMAP& target, const RECT& clip, int x, int y, int width, int height, HBITMAP source,
          HBITMAP mask, int sourceX, int sourceY) {
    // The source start shifts by as much as the clip removes: for a target x of 100 cut to 120, a
    // sourceX of 5 becomes 25. The mask is read at the same place, so it must be laid out like its
    // picture.
    RECT area = {x, y, x + width, y + height}, common;
    if (!IntersectRect(&common, &area, &clip)) return;
    BITMAP from, through;
    if (!DescribeDib16(source, &from)) return;
    const bool masked = mask != nullptr && DescribeDib16(mask, &through);
    const int sx = sourceX + common.left - x;
    const int sy = sourceY + common.top - y;
    CopyBitsMasked(&target, common.left, common.top, common.right - common.left, common.bottom - common.top,
                   &from, sx, sy, masked ? &through : nullptr, sx, sy);
}

// A memory DC with the bitmap selected, for the drawing that needs one (pictures, text).
class BitmapDC {
public:
    // Borrows the bitmap and never deletes it. A bitmap can be selected into one DC at a time, so
    // these objects should be kept short-lived.
    explicit BitmapDC(HBITMAP bitmap) : dc_(bitmap != nullptr ? CreateCompatibleDC(nullptr) : nullptr) {
        if (dc_ != nullptr) previous_ = SelectObject(dc_, bitmap);
    }
    ~BitmapDC() {
        if (dc_ == nullptr) return;
        // The DC's original bitmap goes back first, which frees ours for the next DC or for
        // deletion.
        SelectObject(dc_, previous_);
        DeleteDC(dc_);
    }
    BitmapDC(const BitmapDC&) = delete;
    BitmapDC& operator=(const BitmapDC&) = delete;
    HDC get() const { return previous_ != nullptr && previous_ != HGDI_ERROR ? dc_ : nullptr; }

private:
    HDC dc_;
    HGDIOBJ previous_ = nullptr;
};

}  // namespace

// Slots are cleared as well as deleted. Some bitmaps are made only for certain layouts, and the
// painting code reads a null slot as "not present".
void TabWidget::DeleteStripBitmaps() {
    for (HBITMAP& bitmap : bitmaps_) {
        if (bitmap != nullptr) DeleteObject(bitmap);
        bitmap = nullptr;
    }
}

// The cells plus the same allowance at both ends: 5 tabs with pitch 80 and margin_ 90 make 400 +
// 20 = 420.
int TabWidget::GetStripWidth() const {
    return GetPitch() * visibleTabs_.GetCount() + 2 * (margin_ - GetPitch());
}

// Rebuilds the bitmaps and geometry for the current orientation. The order follows the
// dependencies: the slider's picture gives margin_, margin_ gives the strip's width, and both
// widths give ratio_. On failure it returns false and leaves the bitmaps made so far in their
// slots, where the next call deletes them.
bool TabWidget::CreateStripBitmaps() {
    UpdateOrientation();
    DeleteStripBitmaps();
    KindraShowHide();
    const int o = orientation_;
    const CPosRect& widget = widgetRect_[o];
    const CPosRect& bar = barRect_[o];
    const int pitch = pitch_[o];

    dragName_.SetRect(dragNameRect_[o].x, dragNameRect_[o].y, dragNameRect_[o].width,
                      dragNameRect_[o].height);
    // The background's title is drawn into the background bitmap, whose origin is the widget area's.
    const CPosRect& title = titleRect_[o];
    const int lift = CTextMgrFactory::GetFontStyleTable()->GetUILanguage() == kTraditionalChinese ? 1 : 0;
    backgroundName_.SetRect(title.x - widget.x, title.y - widget.y - lift, title.width, title.height);

    bitmaps_[kBackground] = CreateRGBDIB(nullptr, widget.width, widget.height, nullptr, 0, 16);
    if (bitmaps_[kBackground] == nullptr) {
        DebugTrace(L"QorHome CreateRGBDIB FAIL");
        return false;
    }
    // The new bitmap has no background in it yet, so the next paint has to render one.
    cacheState_ = kCacheInvalid;

    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr ||
        !LoadBitmapPair(factory, ImageName(sliderImage_[o]), ImageName(sliderMaskImage_[o]),
                        &bitmaps_[kSlider], &bitmaps_[kSliderMask])) {
        DebugTrace(L"TabIcon::LoadBitmap FAIL");
        return false;
    }
    if (!LoadBitmapPair(factory, ImageName(badgeImage_), ImageName(badgeMaskImage_), &bitmaps_[kBadge],
                        &bitmaps_[kBadgeMask])) {
        DebugTrace(L"TabIcon::LoadBitmap unread icon FAIL");
        return false;
    }
    const wchar_t* pressedName = ImageName(focusBackground_[o]);
    bitmaps_[kPressedBackground] =
        pressedName != nullptr ? factory->LoadBitmap(pressedName, 0, FALSE) : nullptr;
    if (bitmaps_[kPressedBackground] == nullptr) {
        DebugTrace(L"QorHome Load(PROP_IMG_FOCUS_BG) FAIL");
        return false;
    }
    defaultBackgroundImage_.Initialize(ImageName(defaultBackground_[o]), 0, 0, 0, TRUE);

    BITMAP slider;
    if (!DescribeDib16(bitmaps_[kSlider], &slider)) {
        DebugTrace(L"GetObject FAIL");
        return false;
    }
    sliderRect_.Set(bar.x, bar.y, slider.bmWidth, slider.bmHeight);

    // A slider wider than a cell gets half its excess at each end of the strip, so that at the
    // bar's edge it is centred on the first tab. With slider 100 and pitch 80, margin_ is 90: the
    // first cell runs from 10 to 90 and its centre, 50, is also the slider's.
    margin_ = slider.bmWidth <= pitch ? pitch : pitch + (slider.bmWidth - pitch) / 2;
    const int stripWidth = GetStripWidth();
    bitmaps_[kIconStrip] = CreateThreePartBitmap(-1, stripImage_, -1, stripWidth);
    if (bitmaps_[kIconStrip] == nullptr) {
        DebugTrace(L"CombineBitmap FAIL");
        return false;
    }
    BITMAP strip;
    if (!DescribeDib16(bitmaps_[kIconStrip], &strip)) {
        DebugTrace(L"GetObject FAIL");
        return false;
    }
    // The strip sits at the bottom of the bar, and y is relative to the bar: a bar of 80 and a
    // strip of 60 give 20. Painting and hit testing add bar.y.
    stripRect_.Set(0, bar.height - strip.bmHeight, strip.bmWidth, strip.bmHeight);
    stripBandKnown_ = false;
    // Too few tabs to fill the bar: the strip then moves against the slider and leaves part of the
    // bar uncovered, which shows an empty strip.
    if (stripWidth < bar.width) {
        bitmaps_[kStripFill] = CreateThreePartBitmap(-1, stripImage_, -1, bar.width);
        if (bitmaps_[kStripFill] == nullptr) {
            DebugTrace(L"CombineBitmap FAIL");
            return false;
        }
    }

    // The icons must be on the strip before the two cells below are copied from it. Those copies
    // are kept without a badge, and DrawUnreadBadge later uses them to wipe the old number.
    if (!DrawBgIcon()) {
        DebugTrace(L"DrawBgIcon FAIL");
        return false;
    }
    if (smsIndex_ >= 0) {
        bitmaps_[kSmsCell] = CopyTabBgIcon(smsIndex_);
        if (bitmaps_[kSmsCell] == nullptr) {
            DebugTrace(L"CopyTabBgIcon SMS FAIL");
            return false;
        }
        if (unreadSms_ != 0) DrawUnreadBadge(bitmaps_[kSmsCell], smsIndex_, unreadSms_);
    }
    if (emailIndex_ >= 0) {
        bitmaps_[kEmailCell] = CopyTabBgIcon(emailIndex_);
        if (bitmaps_[kEmailCell] == nullptr) {
            DebugTrace(L"CopyTabBgIcon Email FAIL");
            return false;
        }
        if (unreadEmail_ != 0) DrawUnreadBadge(bitmaps_[kEmailCell], emailIndex_, unreadEmail_);
    }
    // The first tab's big icon sets the rectangle for all of them, so the big icons are expected
    // to share one size.
    if (TabIcon* first = GetVisibleIcon(0)) {
        BITMAP big;
        if (!DescribeDib16(first->bigIcon, &big)) {
            DebugTrace(L"Get Big Icon Rect FAIL");
            return false;
        }
        bigIconRect_.Set(widget.x + (widget.width - big.bmWidth) / 2, bigIconTop_[o], big.bmWidth,
                         big.bmHeight);
    }
    barTopRect_.Set(bar.x, bar.y, bar.width, bar.height - strip.bmHeight);
    // A bar no higher than the strip has no band above it.
    if (barTopRect_.width > 0 && barTopRect_.height > 0) {
        bitmaps_[kBarTop] = CreateRGBDIB(nullptr, barTopRect_.width, barTopRect_.height, nullptr, 0, 16);
        if (bitmaps_[kBarTop] == nullptr) {
            DebugTrace(L"CreateRGBDIB FAIL");
            return false;
        }
    }
    // ratio_ is how far the strip scrolls for each pixel of slider travel. Bar 480, slider 80 and
    // strip 880 give 400 / 400 = 1.0; a strip of 280 gives -0.5, so it moves against the slider.
    // Without travel it is 0, which avoids the division.
    const int travel = bar.width - slider.bmWidth;
    ratio_ = travel > 0 ? float(stripWidth - bar.width) / float(travel) : 0.0f;
    // Comes last, because the slider geometry reads margin_ and ratio_, which are set above.
    SetCurrentIndex(currentIndex_);
    return true;
}

// Puts each visible tab's icon into its cell of the strip. A tab without an icon, or with one that
// is not a 16-bit bitmap, fails the whole strip.
bool TabWidget::DrawBgIcon() {
    BITMAP strip;
    if (!DescribeDib16(bitmaps_[kIconStrip], &strip)) return false;
    const int pitch = GetPitch();
    const int stripHeight = strip.bmHeight;
    for (int i = 0; i < visibleIcons_.GetCount(); ++i) {
        TabIcon* icon = *visibleIcons_.GetAt(i);
        BITMAP picture;
        if (icon == nullptr || !DescribeDib16(icon->stripIcon, &picture)) return false;
        const int cellX = i * pitch + (margin_ - pitch);
        // Wider or higher than the cell: cut from the middle, never scaled.
        int x = cellX, sourceX = 0, width = picture.bmWidth;
        // A picture 100 wide in a cell of 80 loses 10 pixels on each side; one 60 wide is moved 10
        // to the right. The height is treated the same way.
        if (width > pitch) {
            sourceX = (width - pitch) / 2;
            width = pitch;
        } else {
            x += (pitch - width) / 2;
        }
        int y = 0, sourceY = 0, height = picture.bmHeight;
        if (height > stripHeight) {
            sourceY = (height - stripHeight) / 2;
            height = stripHeight;
        } else {
            y = (stripHeight - height) / 2;
        }
        if (!CopyBitmapBlend(bitmaps_[kIconStrip], x, y + 1, width, height, icon->stripIcon,
                             icon->stripIconMask, sourceX, sourceY))
            return false;
    }
    return true;
}

// Returns a copy of one cell as the strip shows it now, so it has to run before a badge is drawn
// there. The caller owns the bitmap.
HBITMAP TabWidget::CopyTabBgIcon(int index) {
    const int pitch = GetPitch();
    const int height = HeightOf(bitmaps_[kIconStrip]);
    HBITMAP cell = CreateRGBDIB(nullptr, pitch, height, nullptr, 0, 16);
    if (cell == nullptr) return nullptr;
    if (!CopyBitmapBlend(cell, 0, 0, pitch, height, bitmaps_[kIconStrip], nullptr,
                         index * pitch + (margin_ - pitch), 0)) {
        DeleteObject(cell);
        return nullptr;
    }
    return cell;
}

void TabWidget::DrawCount(HDC dc, const RECT& rect, int count) {
    wchar_t number[16];
    // A count of 120 is shown as 99 with the plus text drawn over the same rectangle.
    StringCchPrintfW(number, 16, L"%d", std::min(count, kMaxShownCount));
    // Only a changed count is stored: an idle frame with a badge allocates nothing.
    if (!countText_.GetText().Equals(number, FALSE)) countText_.SetText(number);
    // The same text object serves the strip's cell and the slider's badge, so its place is set
    // again on each draw.
    countText_.SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
    countText_.SetFormat(DT_CENTER | DT_VCENTER);
    countText_.Render(dc);
    if (count > kMaxShownCount) {
        plusText_.SetRect(rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
        plusText_.SetFormat(DT_RIGHT);
        plusText_.Render(dc);
    }
}

void TabWidget::DrawUnreadBadge(HBITMAP cell, int index, int count) {
    if (index < 0 || index >= visibleTabs_.GetCount() || cell == nullptr || bitmaps_[kIconStrip] == nullptr)
        return;
    const int o = orientation_;
    const int pitch = GetPitch();
    const int cellX = index * pitch + (margin_ - pitch);
    const int height = HeightOf(bitmaps_[kIconStrip]);
    // The saved cell is put back first. This removes the previous badge and number, and for a
    // count of 0 nothing else is drawn.
    CopyBitmapBlend(bitmaps_[kIconStrip], cellX, 0, pitch, height, cell, nullptr, 0, 0);
    if (count > 0) {
        BITMAP badge;
        if (DescribeDib16(bitmaps_[kBadge], &badge))
            CopyBitmapBlend(bitmaps_[kIconStrip], cellX + badgeCellOffset_[o].x, badgeCellOffset_[o].y,
                            badge.bmWidth, badge.bmHeight, bitmaps_[kBadge], bitmaps_[kBadgeMask], 0, 0);
        // Opened after the direct pixel copies, because only the text needs a DC.
        BitmapDC dc(bitmaps_[kIconStrip]);
        if (dc.get() != nullptr) DrawCount(dc.get(), ToRect(Offset(countCellRect_[o], cellX, 0)), count);
    }
    if (FrameControl* frame = FrameControl::Current()) frame->InvalidateArea(&barRect_[o]);
}

void TabWidget::RefreshBackground() {
    // The other cache states hold a snapshot, which must not be overwritten, or nothing usable,
    // which the next idle paint renders anyway.
    if (cacheState_ == kCacheNormal) RenderBackground();
}

// ---- Painting ----------------------------------------------------------------------------------

void TabWidget::RenderStrip(HDC dc, const RECT* clip) {
    TabControl* current = GetCurrentTab();
    if (dc == nullptr || current == nullptr || bitmaps_[kIconStrip] == nullptr ||
        bitmaps_[kSlider] == nullptr || bitmaps_[kSliderMask] == nullptr)
        return;
    BITMAP target;
    // Bitmaps are copied straight into the target's pixels, while text and the widget go through
    // the DC. Both therefore need the bitmap selected in it, and unless that is a 16-bit one
    // nothing is painted.
    if (!DescribeDib16(static_cast<HBITMAP>(GetCurrentObject(dc, OBJ_BITMAP)), &target)) return;
    const RECT area = clip != nullptr ? *clip : RECT{0, 0, target.bmWidth, target.bmHeight};
    switch (state_) {
        case kIdle: {
            // Painted from back to front: the background, the widget's own content, then the bar
            // and the slider over both.
            DrawBackground(dc, target, area, kCacheNormal);
            const CPosRect& widget = widgetRect_[orientation_];
            if (current->IsReady()) {
                CPosRect paint;
                paint.SetFromRECT(area);
                current->Render(dc, clip != nullptr ? &paint : &widget);
            } else {
                DrawLoadingText(dc, area);
            }
            DrawBarTop(target, area);
            DrawStripWindow(target, area);
            DrawSlider(target, area);
            break;
        }
        case kSwitching:
            // The widget is not rendered in this state or during a drag; the snapshot behind the
            // strip already contains it.
            DrawBackground(dc, target, area, kCacheSwitch);
            DrawStripWindow(target, area);
            DrawSlider(target, area);
            break;
        case kSliderDrag:
            DrawBackground(dc, target, area, kCacheDrag);
            DrawBigIcon(target, area);
            DrawTabName(dc, area);
            DrawStripWindow(target, area);
            DrawSlider(target, area);
            break;
    }
    // In all three states the tab's icon and its badge lie on top of the slider, so they come
    // last.
    DrawFocusIcon(target, area);
    DrawSliderBadge(dc, target, area);
}

void TabWidget::DrawBackground(HDC, const BITMAP& target, const RECT& clip, int mode) {
    const CPosRect& widget = widgetRect_[orientation_];
    RECT area = ToRect(widget), common;
    // A clip outside the widget area leaves the cache untouched as well, so a repaint of the bar
    // alone never renders a background.
    if (!IntersectRect(&common, &area, &clip)) return;
    switch (mode) {
        case kCacheNormal: {
            // The cache is good for one tab in the idle state. A different tab, or a snapshot left
            // by a switch or drag, causes a fresh rendering.
            if (cacheState_ != kCacheNormal || cacheIndex_ != currentIndex_) {
                RenderBackground();
                cacheState_ = kCacheNormal;
                cacheIndex_ = currentIndex_;
                // The pressed picture shares the background's title band.
                CopyBitmapBlend(bitmaps_[kPressedBackground], 0, 0, widget.width,
                                titleRect_[orientation_].height, bitmaps_[kBackground], nullptr, 0, 0);
            }
            TabControl* current = GetCurrentTab();
            if (current != nullptr && current->IsWidgetPressed()) {
                Blit(target, common, widget.x, widget.y, widget.width, widget.height,
                     bitmaps_[kPressedBackground], nullptr, 0, 0);
                return;
            }
            break;
        }
        case kCacheSwitch:
            // The snapshot is taken once, on the first paint in this state, and later paints reuse
            // it.
            if (cacheState_ != kCacheSwitch) {
                SnapshotBackground(target, false);
                cacheState_ = kCacheSwitch;
            }
            break;
        case kCacheDrag:
            // Taking it again during the drag would capture the big icon and the name, and darken
            // an already darkened picture.
            if (cacheState_ != kCacheDrag) {
                SnapshotBackground(target, true);
                cacheState_ = kCacheDrag;
            }
            break;
    }
    Blit(target, common, widget.x, widget.y, widget.width, widget.height, bitmaps_[kBackground], nullptr, 0,
         0);
}

// Fills the cache in the widget area's own coordinates. The home widget gets the wallpaper and no
// title; other tabs get the default picture and their name, drawn after the overlay so that it
// stays on top.
void TabWidget::RenderBackground() {
    BitmapDC dc(bitmaps_[kBackground]);
    TabControl* current = GetCurrentTab();
    if (dc.get() == nullptr || current == nullptr) return;
    const CPosRect& widget = widgetRect_[orientation_];
    if (current->GetTypeId() == kWidgetHome) {
        RECT whole = {0, 0, widget.width, widget.height};
        if (FrameControl* frame = FrameControl::Current())
            frame->DrawWallpaper(dc.get(), &whole, widget.x, widget.y);
    } else {
        defaultBackgroundImage_.Render(dc.get());
    }
    overlay_.Render(dc.get());
    if (current->GetTypeId() != kWidgetHome) {
        const wchar_t* name = current->GetName();
        if (!backgroundName_.GetText().Equals(name != nullptr ? name : L"", FALSE))
            backgroundName_.SetText(name != nullptr ? name : L"");
        backgroundName_.Render(dc.get());
    }
}

// Freezes the widget area as the background of a switch or drag: first what the target shows, then
// the tab's own snapshot drawing, then the band above the strip, and last the darkening, so that
// it covers them all.
void TabWidget::SnapshotBackground(const BITMAP& target, bool darken) {
    const CPosRect& widget = widgetRect_[orientation_];
    BITMAP background;
    if (!DescribeDib16(bitmaps_[kBackground], &background)) return;
    CopyBitsMasked(&background, 0, 0, widget.width, widget.height, &target, widget.x, widget.y, nullptr, 0,
                   0);
    {
        BitmapDC dc(bitmaps_[kBackground]);
        // Uses cacheIndex_, the tab the cached background belongs to. When a drag begins,
        // currentIndex_ may already name the tab under the slider.
        TabControl* cached = GetVisibleTab(cacheIndex_);
        if (dc.get() != nullptr && cached != nullptr) cached->RenderSnapshot(dc.get());
    }
    // The band is drawn separately only in the idle state, so the snapshot has to include it.
    // Subtracting the widget area's origin converts its place to the bitmap's coordinates.
    if (bitmaps_[kBarTop] != nullptr)
        CopyBitmapBlend(bitmaps_[kBackground], barTopRect_.x - widget.x, barTopRect_.y - widget.y,
                        barTopRect_.width, barTopRect_.height, bitmaps_[kBarTop], nullptr, 0, 0);
    if (darken)
        Darken565Rect(static_cast<WORD*>(background.bmBits), background.bmWidthBytes / 2, background.bmHeight,
                      0, 0, background.bmWidth, background.bmHeight, 2);
}

void TabWidget::DrawStripWindow(const BITMAP& target, const RECT& clip) {
    const CPosRect& bar = barRect_[orientation_];
    const int y = bar.y + stripRect_.y, offset = StripOffset(sliderRect_.x);
    // No fill bitmap means that the strip is at least as wide as the bar, so one copy from the
    // scroll offset covers it.
    if (bitmaps_[kStripFill] == nullptr) {
        Blit(target, clip, bar.x, y, bar.width, stripRect_.height, bitmaps_[kIconStrip], nullptr, offset, 0);
        return;
    }
    Blit(target, clip, bar.x, y, bar.width, stripRect_.height, bitmaps_[kStripFill], nullptr, 0, 0);
    // With a strip of 280 in a bar of 480 and an offset of -100, the strip is drawn whole from 100
    // to 380 and the fill shows on both sides. A positive offset would skip that many of its
    // pixels instead.
    const int before = std::max(0, -offset), source = std::max(0, offset);
    const int width = std::min(stripRect_.width - source, bar.width - before);
    if (width > 0)
        Blit(target, clip, bar.x + before, y, width, stripRect_.height, bitmaps_[kIconStrip], nullptr, source, 0);
}

void TabWidget::DrawSlider(const BITMAP& target, const RECT& clip) {
    // While switching the slider is cut to the tab bar.
    RECT cut = clip, bar = ToRect(barRect_[orientation_]);
    if (state_ == kSwitching && !IntersectRect(&cut, &clip, &bar)) return;
    Blit(target, cut, sliderRect_.x, sliderRect_.y, sliderRect_.width, sliderRect_.height, bitmaps_[kSlider],
         bitmaps_[kSliderMask], 0, 0);
}

void TabWidget::DrawFocusIcon(const BITMAP& target, const RECT& clip) {
    TabIcon* icon = GetVisibleIcon(currentIndex_);
    BITMAP picture;
    if (icon == nullptr || !DescribeDib16(icon->tabIcon, &picture)) return;
    const CPosRect& bar = barRect_[orientation_];
    RECT cut = clip;
    // Only the sides are cut to the bar; above and below it the icon is limited by the clip alone.
    cut.left = std::max(cut.left, LONG(bar.x));
    cut.right = std::min(cut.right, LONG(bar.GetRight()));
    // Centred on the slider: a picture 48 wide on a slider of 80 starts 16 pixels in. Vertically
    // it sits kFocusIconDrop pixels below the centre.
    const int x = sliderRect_.x + (sliderRect_.width - picture.bmWidth) / 2;
    const int y = sliderRect_.y + (sliderRect_.height - picture.bmHeight) / 2 + kFocusIconDrop;
    Blit(target, cut, x, y, picture.bmWidth, picture.bmHeight, icon->tabIcon, icon->tabIconMask, 0, 0);
}

void TabWidget::DrawBigIcon(const BITMAP& target, const RECT& clip) {
    TabIcon* icon = GetVisibleIcon(currentIndex_);
    if (icon == nullptr) return;
    Blit(target, clip, bigIconRect_.x, bigIconRect_.y, bigIconRect_.width, bigIconRect_.height, icon->bigIcon,
         icon->bigIconMask, 0, 0);
}

void TabWidget::DrawTabName(HDC dc, const RECT& clip) {
    TabControl* current = GetCurrentTab();
    RECT area = ToRect(dragNameRect_[orientation_]), common;
    // Leaving early when the name's rectangle is outside the clip avoids the text work on repaints
    // of the bar alone.
    if (current == nullptr || !IntersectRect(&common, &area, &clip)) return;
    const wchar_t* name = current->GetName() != nullptr ? current->GetName() : L"";
    if (!dragName_.GetText().Equals(name, FALSE)) dragName_.SetText(name);
    dragName_.Render(dc);
}

void TabWidget::DrawSliderBadge(HDC dc, const BITMAP& target, const RECT& clip) {
    int count = 0;
    // The current tab shows its count on the slider, because the slider covers the badge in the
    // strip's cell. Offsets are relative to the slider, so the badge moves with it during a drag.
    if (currentIndex_ == smsIndex_) count = unreadSms_;
    if (currentIndex_ == emailIndex_) count = unreadEmail_;
    if (count == 0) return;
    const int o = orientation_;
    BITMAP badge;
    if (DescribeDib16(bitmaps_[kBadge], &badge))
        Blit(target, clip, sliderRect_.x + badgeSliderOffset_[o].x, sliderRect_.y + badgeSliderOffset_[o].y,
             badge.bmWidth, badge.bmHeight, bitmaps_[kBadge], bitmaps_[kBadgeMask], 0, 0);
    DrawCount(dc, ToRect(Offset(countSliderRect_[o], sliderRect_.x, sliderRect_.y)), count);
}

void TabWidget::DrawLoadingText(HDC dc, const RECT& clip) {
    // Stands in for a widget that is not ready yet, slightly indented and just below the title: a
    // title at 20 with height 30 puts the text at 60.
    const CPosRect& title = titleRect_[orientation_];
    CPosRect at(title.x + kLoadingTextIndent, title.y + title.height + kLoadingTextDrop, title.width,
                title.height);
    RECT area = ToRect(at), common;
    if (!IntersectRect(&common, &area, &clip)) return;
    loadingText_.SetRect(at.x, at.y, at.width, at.height);
    loadingText_.Render(dc);
}

void TabWidget::DrawBarTop(const BITMAP& target, const RECT& clip) {
    // Null when the bar is no higher than the strip, in which case there is no band to paint.
    if (bitmaps_[kBarTop] == nullptr) return;
    Blit(target, clip, barTopRect_.x, barTopRect_.y, barTopRect_.width, barTopRect_.height, bitmaps_[kBarTop],
         nullptr, 0, 0);
}
