// A device context: a painter over a memory bitmap, the whole screen, or a window's visible part
// of the screen. It holds the selected objects, colours and modes, the clip region and (for
// window DCs) the paint region, and works out from them the effective clip on its surface.
// Everything but the constructors runs with the DC's lock held (DcLock, in its table entry;
// DcAccess takes it).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "bitmap.h"
#include "object_table.h"
#include "objects.h"
#include "rect_set.h"

namespace hs::gdi {

enum class DcKind { Memory, Screen, Window };

template <class T>
struct Selected {
    std::shared_ptr<T> object;
    HGDIOBJ handle = nullptr;
};

struct DcState {
    COLORREF textColor = 0x000000;
    COLORREF bkColor = 0xFFFFFF;
    int bkMode = OPAQUE;
    UINT textAlign = 0;
    int rop2 = R2_COPYPEN;
    int stretchMode = BLACKONWHITE;
    POINT brushOrigin{0, 0};
    POINT position{0, 0};
};

// Only this module calls these: bound inside the library, without the PLT. (DeviceContext
// itself is declared in host/gdi.h, and keeps its visibility.)
#pragma GCC visibility push(hidden)

class DeviceContext;
// The DC behind a handle, or null (ERROR_INVALID_HANDLE): every blit asks twice, so without a
// dynamic cast (only this module's objects answer OBJ_DC or OBJ_MEMDC).
std::shared_ptr<DeviceContext> LookupDc(HGDIOBJ handle);

// The frame buffer as a bitmap (a stock object of the table).
std::shared_ptr<Bitmap> ScreenBitmap();
HGDIOBJ ScreenBitmapHandle();

#pragma GCC visibility pop

class DeviceContext final : public GdiObject {
public:
    static std::shared_ptr<DeviceContext> Create(DcKind kind, HWND window = nullptr,
                                                 WindowArea area = WindowArea::Client);
    ~DeviceContext() override;

    DWORD ObjectType() const override { return kind_ == DcKind::Memory ? OBJ_MEMDC : OBJ_DC; }
    int Describe(int size, void* buffer) const override;

    DcKind kind() const { return kind_; }
    HWND window() const { return window_; }

    DcState state;

    // Selection; each answers the previous handle, or NULL when the object cannot be selected.
    HGDIOBJ SelectBitmap(const std::shared_ptr<Bitmap>& bitmap, HGDIOBJ handle);
    HGDIOBJ SelectBrush(const std::shared_ptr<Brush>& brush, HGDIOBJ handle);
    HGDIOBJ SelectPen(const std::shared_ptr<Pen>& pen, HGDIOBJ handle);
    HGDIOBJ SelectFont(const std::shared_ptr<GdiObject>& font, HGDIOBJ handle);
    HGDIOBJ CurrentObject(UINT type) const;

    Bitmap* bitmap() const { return bitmap_.object.get(); }
    const std::shared_ptr<Bitmap>& bitmapShared() const { return bitmap_.object; }
    Brush* brush() const { return brush_.object.get(); }
    Pen* pen() const { return pen_.object.get(); }
    GdiObject* font() const { return font_.object.get(); }
    HGDIOBJ fontHandle() const { return font_.handle; }

    // The clip region in logical coordinates (none: the whole area), and a window DC's paint region.
    const std::optional<RectSet>& clipRegion() const { return clipRegion_; }
    void SetClipRegion(std::optional<RectSet> region);
    void SetPaintRegion(std::optional<RectSet> region);
    // What the DC covers before any clipping, in logical coordinates.
    RECT LogicalArea();

    // Brings the surface, origin and clip up to date (window moves, selections, clip changes).
    void Refresh() {
        if (kind_ != DcKind::Window && !dirty_) return;  // most calls: nothing changed
        Update();
    }
    const Surface& surface() const { return surface_; }
    POINT origin() const { return origin_; }
    const std::vector<RECT>& clip() const { return clip_; }
    RECT clipBounds() const { return clipBounds_; }

    void AddDamage(const RECT& surfaceRect) { damage_ = Bounds(damage_, surfaceRect); }
    RECT TakeDamage() {
        RECT d = damage_;
        damage_ = RECT{};
        return d;
    }

private:
    DeviceContext() = default;
    void Update();
    void ComputeClip(const RECT& base, const RectSet* visible);

    DcKind kind_ = DcKind::Memory;
    HWND window_ = nullptr;
    WindowArea area_ = WindowArea::Client;

    Selected<Bitmap> bitmap_;
    Selected<Brush> brush_;
    Selected<Pen> pen_;
    Selected<GdiObject> font_;

    std::optional<RectSet> clipRegion_;
    std::optional<RectSet> paintRegion_;

    bool dirty_ = true;
    uint64_t windowGeneration_ = 0;
    RECT windowArea_{};  // the window DC's area on the screen as last seen
    RectSet visible_;    // the window's visible part, screen coordinates
    Surface surface_;
    POINT origin_{0, 0};
    std::vector<RECT> clip_;
    RECT clipBounds_{};
    RECT damage_{};
};

// Runs fn(dst, src) with two memory DCs (or one twice) locked straight from their handles, when
// neither is busy (so that no lock order is needed), and answers true; otherwise locks nothing,
// runs nothing and answers false, and the caller takes the general way. fn hands dst's lock to a
// DcAccess(dstHandle, dst), which lets go of it; src's is let go here.
template <class Fn>
inline bool WithPinnedDcs(HDC dstHandle, HDC srcHandle, Fn&& fn) {
    const LockedDc d = TryLockDc(dstHandle);
    if (d.outcome != LockOutcome::Locked) return false;
    auto* dst = static_cast<DeviceContext*>(d.object);
    if (dst->kind() != DcKind::Memory) {
        UnlockDc(dstHandle);
        return false;
    }
    if (srcHandle == dstHandle) {
        fn(*dst, *dst);
        return true;
    }
    const LockedDc s = TryLockDc(srcHandle);
    auto* src = static_cast<DeviceContext*>(s.object);
    if (s.outcome != LockOutcome::Locked || src->kind() != DcKind::Memory) {
        if (s.outcome == LockOutcome::Locked) UnlockDc(srcHandle);
        UnlockDc(dstHandle);
        return false;
    }
    fn(*dst, *src);
    UnlockDc(srcHandle);
    return true;
}

}  // namespace hs::gdi
