/*
 * Keeps each device context's selections and turns its regions and window geometry into a surface,
 * an origin and a list of clip rectangles. Setters that affect these results only mark the context
 * as changed; Refresh then calls Update, which fetches the surface and has ComputeClip build the
 * list. Drawing code goes through DcAccess, which locks and refreshes the context on entry, and on
 * exit collects the damage, unlocks, and passes screen damage on. Selected objects are retained
 * and released by handle, and the frame buffer is shared as one bitmap until its size changes.
 */
#include "device_context.h"

#include <mutex>

#include "handset/errors.h"
#include "handset/host/kernel.h"
#include "handset/host/screen.h"
#include "handset/host/user.h"
#include "object_table.h"

namespace hs::gdi {

namespace {

// Bitmap and handle travel together, so a caller cannot pair the bitmap of one screen shape with
// the handle of another.
struct ScreenObjects {
    std::shared_ptr<Bitmap> bitmap;
    HGDIOBJ handle = nullptr;
};

// The screen as a bitmap of its shape now. A rotation gives it a new bitmap (DCs made before keep
// the old one until they are released); earlier ones stay alive for them.
ScreenObjects TheScreen() {
    static std::mutex lock;
    // Allocated once and kept for the life of the process, so no static destructor takes the
    // bitmap away from a DC still in use at exit.
    static ScreenObjects* objects = new ScreenObjects;
    const screen::FrameBuffer fb = screen::Screen();
    std::lock_guard<std::mutex> guard(lock);
    // Only a change of size makes a new bitmap: a quarter turn from 240 by 320 to 320 by 240 does,
    // a half turn does not.
    if (!objects->bitmap || objects->bitmap->width() != fb.width || objects->bitmap->height() != fb.height) {
        BitmapSpec spec{PixelFormat::Rgb565, fb.width, fb.height, RowOrder::TopDown, 2, BitmapKind::Device};
        objects->bitmap =
            Bitmap::Wrap(spec, reinterpret_cast<uint8_t*>(fb.pixels), size_t(fb.stride) * 2, true);
        objects->handle = AddStockObject(objects->bitmap);
    }
    // The copy is made while the guard still holds, so the pair stays consistent after the lock is
    // let go.
    return *objects;
}

// The new handle is retained before the old one is released. Selecting the object already in the
// slot would otherwise let go of its last selection for a moment, and an object waiting for
// deletion could vanish.
template <class T>
HGDIOBJ Replace(Selected<T>& slot, const std::shared_ptr<T>& object, HGDIOBJ handle) {
    HGDIOBJ previous = slot.handle;
    RetainSelection(handle);
    slot.object = object;
    slot.handle = handle;
    if (previous) ReleaseSelection(previous);
    return previous;
}

}  // namespace

std::shared_ptr<DeviceContext> LookupDc(HGDIOBJ handle) {
    std::shared_ptr<GdiObject> object = LookupObject(handle);
    // No object counts as type 0, which is neither DC type, so an unknown handle and one of
    // another kind fail the same way.
    DWORD type = object ? object->ObjectType() : 0;
    if (type != OBJ_DC && type != OBJ_MEMDC) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return std::static_pointer_cast<DeviceContext>(std::move(object));
}

std::shared_ptr<Bitmap> ScreenBitmap() {
    return TheScreen().bitmap;
}
HGDIOBJ ScreenBitmapHandle() {
    return TheScreen().handle;
}

// The DC starts out marked as changed, so its surface and clip stay empty until the first Refresh.
std::shared_ptr<DeviceContext> DeviceContext::Create(DcKind kind, HWND window, WindowArea area) {
    std::shared_ptr<DeviceContext> dc(new DeviceContext);
    dc->kind_ = kind;
    dc->window_ = window;
    dc->area_ = area;
    if (kind == DcKind::Memory) {
        HGDIOBJ def = DefaultBitmapHandle();
        dc->bitmap_.object = LookupObjectAs<Bitmap>(def);
        dc->bitmap_.handle = def;
    } else {
        // One copy supplies both bitmap and handle. Calling ScreenBitmap and ScreenBitmapHandle in
        // turn could straddle a rotation and mix two screens.
        const ScreenObjects screen = TheScreen();
        dc->bitmap_.object = screen.bitmap;
        dc->bitmap_.handle = screen.handle;
    }
    // These defaults go straight into the slots, not through the Select methods, so
    // RetainSelection is not called for them.
    HGDIOBJ brush = StockObject(WHITE_BRUSH), pen = StockObject(BLACK_PEN), font = StockObject(SYSTEM_FONT);
    dc->brush_ = {LookupObjectAs<Brush>(brush), brush};
    dc->pen_ = {LookupObjectAs<Pen>(pen), pen};
    dc->font_ = {LookupObject(font), font};
    return dc;
}

DeviceContext::~DeviceContext() {
    // No one holds the DC's lock: it is out of the table, and its deletion held the lock last.
    // Stock objects need no release; the others may be waiting for their last DC to go.
    for (HGDIOBJ h : {bitmap_.handle, brush_.handle, pen_.handle, font_.handle}) {
        if (h) ReleaseSelection(h);
    }
}

// A DC has no structure to hand out, so every request fails with 0, whatever the size or buffer.
int DeviceContext::Describe(int, void*) const {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
}

HGDIOBJ DeviceContext::SelectBitmap(const std::shared_ptr<Bitmap>& bitmap, HGDIOBJ handle) {
    if (kind_ != DcKind::Memory) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Must come before the exclusive claim: the bitmap is already held by this very DC, and the
    // claim would refuse it as busy.
    if (handle == bitmap_.handle) return handle;
    // The new bitmap is claimed before the old one is given up, so a refusal leaves the DC as it
    // was.
    if (!RetainExclusiveSelection(handle)) {
        SetLastError(ERROR_BUSY);  // selected into another DC
        return nullptr;
    }
    HGDIOBJ previous = bitmap_.handle;
    bitmap_.object = bitmap;
    bitmap_.handle = handle;
    ReleaseSelection(previous);
    // Makes the next Refresh take the new bitmap's surface and size; without it, drawing would go
    // on into the old one.
    dirty_ = true;
    return previous;
}

HGDIOBJ DeviceContext::SelectBrush(const std::shared_ptr<Brush>& brush, HGDIOBJ handle) {
    // Surface and clip do not depend on brush, pen or font, so these three leave the DC unmarked.
    // Nor is their claim exclusive, as it is for a bitmap.
    return Replace(brush_, brush, handle);
}
HGDIOBJ DeviceContext::SelectPen(const std::shared_ptr<Pen>& pen, HGDIOBJ handle) {
    return Replace(pen_, pen, handle);
}
HGDIOBJ DeviceContext::SelectFont(const std::shared_ptr<GdiObject>& font, HGDIOBJ handle) {
    return Replace(font_, font, handle);
}

HGDIOBJ DeviceContext::CurrentObject(UINT type) const {
    switch (type) {
        case OBJ_PEN:
            return pen_.handle;
        case OBJ_BRUSH:
            return brush_.handle;
        case OBJ_FONT:
            return font_.handle;
        case OBJ_BITMAP:
            return bitmap_.handle;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
    }
}

// No region means no limit, while an empty set clips everything away. The effective clip stays the
// old one until the next Refresh.
void DeviceContext::SetClipRegion(std::optional<RectSet> region) {
    clipRegion_ = std::move(region);
    dirty_ = true;
}

// Kept apart from the clip region: a pixel must lie in both to be drawn, and replacing one leaves
// the other in force.
void DeviceContext::SetPaintRegion(std::optional<RectSet> region) {
    paintRegion_ = std::move(region);
    dirty_ = true;
}

RECT DeviceContext::LogicalArea() {
    // The sizes read below are cached, so they must be brought up to date first. A window at (10,
    // 30, 110, 80) on the screen answers (0, 0, 100, 50).
    Refresh();
    if (kind_ == DcKind::Window) {
        return RECT{0, 0, windowArea_.right - windowArea_.left, windowArea_.bottom - windowArea_.top};
    }
    return RECT{0, 0, surface_.width, surface_.height};
}

void DeviceContext::Update() {
    // Refresh has already filtered out unchanged DCs of these kinds, so the work is done without
    // another test. With the origin at zero, logical and surface coordinates are the same.
    if (kind_ != DcKind::Window) {
        surface_ = bitmap_.object->surface();
        origin_ = POINT{0, 0};
        ComputeClip(RECT{0, 0, surface_.width, surface_.height}, nullptr);
        dirty_ = false;
        return;
    }
    // Read before the geometry: if windows change in between, the number stored is the older one
    // and the next Refresh recomputes instead of missing the change.
    uint64_t generation = user::WindowTableGeneration();
    if (!dirty_ && generation == windowGeneration_) return;
    surface_ = bitmap_.object->surface();
    RECT screenRect{0, 0, surface_.width, surface_.height};
    // A window DC without a window covers the whole screen, with nothing hidden.
    if (!window_) {
        windowArea_ = screenRect;
        visible_ = RectSet(screenRect);
    } else {
        user::ClientGeometry geometry;
        if (user::GetClientGeometry(window_, &geometry)) {
            // Windows have no non-client area: both kinds of window DC start at the client area.
            windowArea_ = geometry.clientOnScreen;
            generation = geometry.generation;  // what this geometry is current for
            visible_ = RectSet();
            // Cut to the surface so that no clip rectangle reaches outside the pixels: on a screen
            // 240 wide, (200, 0, 300, 50) becomes (200, 0, 240, 50).
            for (const RECT& r : geometry.visible) visible_.Unite(RectSet(Intersect(r, screenRect)));
        } else {
            windowArea_ = RECT{};
            visible_ = RectSet();  // a window that is gone shows nothing
        }
    }
    // Has to be set before ComputeClip, which shifts the regions by it.
    origin_ = POINT{windowArea_.left, windowArea_.top};
    ComputeClip(screenRect, &visible_);
    windowGeneration_ = generation;
    dirty_ = false;
}

// Works in surface coordinates, and base counts only when visible is null. The stored regions are
// logical and are shifted by the origin: at (10, 30), a clip of (0, 0, 50, 50) becomes (10, 30,
// 60, 80).
void DeviceContext::ComputeClip(const RECT& base, const RectSet* visible) {
    clip_.clear();
    if (!visible && !clipRegion_ && !paintRegion_) {
        // The common case keeps its vector and allocates nothing.
        if (!IsEmpty(base)) clip_.push_back(base);
        clipBounds_ = IsEmpty(base) ? RECT{} : base;
        return;
    }
    RectSet set = visible ? *visible : RectSet(base);
    if (paintRegion_) {
        // Shifted as a copy; the stored region stays logical and so still fits after the window
        // moves.
        RectSet paint = *paintRegion_;
        paint.Offset(origin_.x, origin_.y);
        set.Intersect(paint);
    }
    if (clipRegion_) {
        RectSet region = *clipRegion_;
        region.Offset(origin_.x, origin_.y);
        set.Intersect(region);
    }
    clip_.assign(set.rects().begin(), set.rects().end());
    clipBounds_ = set.bounds();
}

// ---------------------------------------------------------------------------------------------
// DcAccess

DcAccess::DcAccess(HDC hdc) : hdc_(hdc) {
    // Comes before the lock, so a thread that ends here leaves no DC locked.
    hs::kernel::CheckTerminated();                   // a terminated thread draws nothing more
    dc_ = static_cast<DeviceContext*>(LockDc(hdc));  // let go of in the destructor
    // The accessors below use dc_ unchecked, so they may be called only when a DC was found. The
    // destructor alone copes with null.
    if (!dc_) {
        SetLastError(ERROR_INVALID_HANDLE);
        return;
    }
    dc_->Refresh();
}

// Takes over a lock the caller already holds. The destructor unlocks by handle, so hdc must be the
// handle of this same DC.
DcAccess::DcAccess(HDC hdc, DeviceContext& locked) : hdc_(hdc), dc_(&locked) {
    dc_->Refresh();
}

DcAccess::~DcAccess() {
    if (!dc_) return;
    // Damage and surface are read while the lock is held, since another thread may use the DC
    // right after UnlockDc. The screen is told afterwards, without the DC's lock; damage to a
    // memory bitmap is simply dropped.
    RECT damage = dc_->TakeDamage();
    bool screen = dc_->surface().isScreen;
    UnlockDc(hdc_);
    if (screen && !IsEmpty(damage)) screen::Damage(damage);
}

const Surface& DcAccess::surface() const {
    return dc_->surface();
}
POINT DcAccess::origin() const {
    return dc_->origin();
}
const std::vector<RECT>& DcAccess::clip() const {
    return dc_->clip();
}
RECT DcAccess::clipBounds() const {
    return dc_->clipBounds();
}
COLORREF DcAccess::textColor() const {
    return dc_->state.textColor;
}
COLORREF DcAccess::bkColor() const {
    return dc_->state.bkColor;
}
int DcAccess::bkMode() const {
    return dc_->state.bkMode;
}
UINT DcAccess::textAlign() const {
    return dc_->state.textAlign;
}
POINT DcAccess::currentPosition() const {
    return dc_->state.position;
}
void DcAccess::setCurrentPosition(POINT logical) {
    dc_->state.position = logical;
}
GdiObject* DcAccess::font() const {
    return dc_->font();
}
HGDIOBJ DcAccess::fontHandle() const {
    return dc_->fontHandle();
}
// Expects surface coordinates, not logical ones. Damage grows as one bounding box: (0, 0, 10, 10)
// and (100, 100, 110, 110) end up as (0, 0, 110, 110), reported once by the destructor.
void DcAccess::Damage(const RECT& surfaceRect) {
    dc_->AddDamage(surfaceRect);
}

}  // namespace hs::gdi
