// Device contexts: making and deleting them, their colours and modes, and clipping.
#include <cwctype>

#include "api_support.h"

using namespace hs::gdi;

namespace {

// Compares without regard to case and stops at the first mismatch, so a name shorter than seven
// characters is not read past its terminator. The terminator must then sit at index 7: "display"
// matches, "DISPLAY1" does not. The name must not be null; CreateDCW tests for that first.
bool IsDisplay(LPCWSTR name) {
    static const wchar_t kDisplay[] = L"DISPLAY";
    for (size_t i = 0; i < 7; ++i) {
        if (!name[i] || towupper(wint_t(name[i])) != wint_t(kDisplay[i])) return false;
    }
    return name[7] == 0;
}

// The current clip region as a set to change (the DC's whole area when it has none).
RectSet ClipToChange(DeviceContext& dc) {
    // Either branch yields a separate set, so the caller's edits reach the DC only through
    // SetClipRegion. LogicalArea refreshes the DC first, so the starting area fits the current
    // bitmap or window.
    return dc.clipRegion() ? *dc.clipRegion() : RectSet(dc.LogicalArea());
}

// Counts the rectangles of the effective clip, not of the selected region: 0 gives NULLREGION, 1
// SIMPLEREGION, 3 COMPLEXREGION. The list is current only after Refresh, so each caller refreshes
// before asking.
int EffectiveKind(const DeviceContext& dc) {
    size_t n = dc.clip().size();
    return n == 0 ? NULLREGION : n == 1 ? SIMPLEREGION : COMPLEXREGION;
}

}  // namespace

extern "C" {

HDC CreateCompatibleDC(HDC hdc) {
    // A null handle is accepted. Another handle is only checked to be a DC; none of its colours,
    // modes or selections carry over to the new one.
    if (hdc && !LookupDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    return static_cast<HDC>(AddObject(DeviceContext::Create(DcKind::Memory)));
}

HDC CreateDCW(LPCWSTR lpszDriver, LPCWSTR lpszDevice, LPCWSTR lpszOutput, const void* lpInitData) {
    // The driver name decides when there is one, and the device name counts only without it.
    // Driver "DISPLAY" with device "X" passes, a null driver with device "X" fails, and two nulls
    // pass.
    if ((lpszDriver && !IsDisplay(lpszDriver)) || (!lpszDriver && lpszDevice && !IsDisplay(lpszDevice))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return static_cast<HDC>(AddObject(DeviceContext::Create(DcKind::Screen)));
}

BOOL DeleteDC(HDC hdc) {
    // Keeps this call to DCs: the handle of a brush or a region is refused here, before the table
    // is asked to delete anything.
    if (!LookupDc(hdc)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return DeleteFromTable(hdc, false) == Deletion::Deleted;
}

COLORREF SetBkColor(HDC hdc, COLORREF crColor) {
    return WithDc(hdc, COLORREF(CLR_INVALID), [&](DeviceContext& dc) {
        COLORREF previous = dc.state.bkColor;
        // Only the low 24 bits are kept, so 0x02112233 is stored as 0x112233. A colour stored here
        // can therefore not be mistaken for CLR_INVALID (0xFFFFFFFF) when it is returned later.
        dc.state.bkColor = crColor & 0xFFFFFF;
        return previous;
    });
}

COLORREF GetBkColor(HDC hdc) {
    return WithDc(hdc, COLORREF(CLR_INVALID), [](DeviceContext& dc) { return dc.state.bkColor; });
}

int SetBkMode(HDC hdc, int iBkMode) {
    // Checked before the DC is touched, so a bad mode changes nothing. Both valid modes are
    // nonzero, which leaves 0 free to mean failure.
    if (iBkMode != TRANSPARENT && iBkMode != OPAQUE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        int previous = dc.state.bkMode;
        dc.state.bkMode = iBkMode;
        return previous;
    });
}

int GetBkMode(HDC hdc) {
    return WithDc(hdc, 0, [](DeviceContext& dc) { return dc.state.bkMode; });
}

COLORREF SetTextColor(HDC hdc, COLORREF crColor) {
    return WithDc(hdc, COLORREF(CLR_INVALID), [&](DeviceContext& dc) {
        COLORREF previous = dc.state.textColor;
        // Masked as in SetBkColor, for the same reason: the previous colour and CLR_INVALID share
        // one return value.
        dc.state.textColor = crColor & 0xFFFFFF;
        return previous;
    });
}

COLORREF GetTextColor(HDC hdc) {
    return WithDc(hdc, COLORREF(CLR_INVALID), [](DeviceContext& dc) { return dc.state.textColor; });
}

UINT SetTextAlign(HDC hdc, UINT fMode) {
    return WithDc(hdc, UINT(GDI_ERROR), [&](DeviceContext& dc) {
        UINT previous = dc.state.textAlign;
        // The flags are stored as given, with no range check, unlike the modes around it. The
        // value returned can be passed back to restore the old alignment.
        dc.state.textAlign = fMode;
        return previous;
    });
}

UINT GetTextAlign(HDC hdc) {
    return WithDc(hdc, UINT(GDI_ERROR), [](DeviceContext& dc) { return dc.state.textAlign; });
}

int SetROP2(HDC hdc, int fnDrawMode) {
    // The valid codes run without gaps from R2_BLACK (1) to R2_WHITE (16), so two comparisons
    // cover them, and 0 stays free as the failure answer.
    if (fnDrawMode < R2_BLACK || fnDrawMode > R2_WHITE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        int previous = dc.state.rop2;
        dc.state.rop2 = fnDrawMode;
        return previous;
    });
}

int GetROP2(HDC hdc) {
    return WithDc(hdc, 0, [](DeviceContext& dc) { return dc.state.rop2; });
}

int SetStretchBltMode(HDC hdc, int iStretchMode) {
    // Accepts the range BLACKONWHITE (1) to HALFTONE (4); as with SetROP2, 0 can then only mean
    // failure.
    if (iStretchMode < BLACKONWHITE || iStretchMode > HALFTONE) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    return WithDc(hdc, 0, [&](DeviceContext& dc) {
        int previous = dc.state.stretchMode;
        dc.state.stretchMode = iStretchMode;
        return previous;
    });
}

int GetStretchBltMode(HDC hdc) {
    return WithDc(hdc, 0, [](DeviceContext& dc) { return dc.state.stretchMode; });
}

BOOL SetBrushOrgEx(HDC hdc, int nXOrg, int nYOrg, LPPOINT lppt) {
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) {
        // The old origin goes out before the new one is stored. A null lppt is allowed here
        // because the old value is optional.
        if (lppt) *lppt = dc.state.brushOrigin;
        dc.state.brushOrigin = POINT{nXOrg, nYOrg};
        return TRUE;
    });
}

BOOL GetBrushOrgEx(HDC hdc, LPPOINT lppt) {
    // Here the point is the whole result, so null is an error, unlike in SetBrushOrgEx.
    if (!lppt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) {
        *lppt = dc.state.brushOrigin;
        return TRUE;
    });
}

BOOL MoveToEx(HDC hdc, int X, int Y, LPPOINT lpPoint) {
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) {
        // The old position must be copied out before the next line overwrites it. Nothing is
        // drawn; drawing code reads the position through DcAccess::currentPosition.
        if (lpPoint) *lpPoint = dc.state.position;
        dc.state.position = POINT{X, Y};
        return TRUE;
    });
}

BOOL GetCurrentPositionEx(HDC hdc, LPPOINT lpPoint) {
    if (!lpPoint) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return WithDc(hdc, FALSE, [&](DeviceContext& dc) {
        *lpPoint = dc.state.position;
        return TRUE;
    });
}

// ---------------------------------------------------------------------------------------------
// Regions

HRGN CreateRectRgn(int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    // The corners pass through Normalized, as they do in SetRectRgn, so both calls make the same
    // set from the same four numbers.
    RectSet set(Normalized(nLeftRect, nTopRect, nRightRect, nBottomRect));
    return static_cast<HRGN>(AddObject(std::make_shared<Region>(set)));
}

HRGN CreateRectRgnIndirect(const RECT* lprc) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateRectRgn(lprc->left, lprc->top, lprc->right, lprc->bottom);
}

int CombineRgn(HRGN hrgnDest, HRGN hrgnSrc1, HRGN hrgnSrc2, int fnCombineMode) {
    auto dest = LookupObjectAs<Region>(hrgnDest);
    auto a = LookupObjectAs<Region>(hrgnSrc1);
    // RGN_COPY reads the first source alone. Letting b stand for a allows hrgnSrc2 to be null or
    // stale in that mode and still pass the handle check below.
    auto b = fnCombineMode == RGN_COPY ? a : LookupObjectAs<Region>(hrgnSrc2);
    if (!dest || !a || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    // The work is done on a copy and the destination is written last. So hrgnDest may also be one
    // of the sources, and an unknown mode leaves it unchanged.
    RectSet result = a->Get();
    switch (fnCombineMode) {
        case RGN_AND:
            result.Intersect(b->Get());
            break;
        case RGN_OR:
            result.Unite(b->Get());
            break;
        case RGN_XOR:
            result.Xor(b->Get());
            break;
        case RGN_DIFF:
            // The order matters only for this mode: it keeps what is in the first source and not
            // in the second.
            result.Subtract(b->Get());
            break;
        case RGN_COPY:
            break;
        default:
            SetLastError(ERROR_INVALID_PARAMETER);
            return ERROR;
    }
    int kind = result.kind();
    dest->Set(result);
    return kind;
}

int GetRgnBox(HRGN hrgn, LPRECT lprc) {
    auto region = LookupObjectAs<Region>(hrgn);
    if (!region || !lprc) {
        // The handle is judged first: a bad region together with a null lprc reports
        // ERROR_INVALID_HANDLE.
        SetLastError(region ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return ERROR;
    }
    // Box and kind are both taken from this one copy, so they agree even if another thread changes
    // the region meanwhile.
    RectSet set = region->Get();
    *lprc = set.bounds();
    return set.kind();
}

BOOL PtInRegion(HRGN hrgn, int X, int Y) {
    auto region = LookupObjectAs<Region>(hrgn);
    if (!region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return region->Get().Contains(X, Y);
}

BOOL RectInRegion(HRGN hrgn, const RECT* lprc) {
    auto region = LookupObjectAs<Region>(hrgn);
    if (!region || !lprc) {
        SetLastError(region ? ERROR_INVALID_PARAMETER : ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The rectangle is normalized like those that build regions, so its corners are read the same
    // way here.
    return region->Get().Meets(Normalized(lprc->left, lprc->top, lprc->right, lprc->bottom));
}

int OffsetRgn(HRGN hrgn, int nXOffset, int nYOffset) {
    auto region = LookupObjectAs<Region>(hrgn);
    if (!region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    RectSet set = region->Get();
    set.Offset(nXOffset, nYOffset);
    region->Set(set);
    return set.kind();
}

BOOL SetRectRgn(HRGN hrgn, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    auto region = LookupObjectAs<Region>(hrgn);
    if (!region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Replaces the contents of the existing region, so its handle stays valid and no new object is
    // made.
    region->Set(RectSet(Normalized(nLeftRect, nTopRect, nRightRect, nBottomRect)));
    return TRUE;
}

BOOL EqualRgn(HRGN hSrcRgn1, HRGN hSrcRgn2) {
    auto a = LookupObjectAs<Region>(hSrcRgn1);
    auto b = LookupObjectAs<Region>(hSrcRgn2);
    if (!a || !b) {
        SetLastError(ERROR_INVALID_HANDLE);
        // ERROR is 0, the same as FALSE, so only the last error tells a bad handle from two
        // regions that differ.
        return ERROR;
    }
    return a->Get() == b->Get();
}

// ---------------------------------------------------------------------------------------------
// Clipping

int SelectClipRgn(HDC hdc, HRGN hrgn) {
    std::shared_ptr<Region> region;
    // A null handle is a request to drop the clip region, while a handle that is not a region is
    // an error. The lookup comes before the DC is touched, so the error leaves the old clip in
    // place.
    if (hrgn && !(region = LookupObjectAs<Region>(hrgn))) {
        SetLastError(ERROR_INVALID_HANDLE);
        return ERROR;
    }
    return WithDc(hdc, ERROR, [&](DeviceContext& dc) {
        if (!region) {
            dc.SetClipRegion(std::nullopt);
        } else {
            RectSet set = region->Get();
            // The DC keeps its own cut copy, so later changes to the caller's region do not reach
            // it. On a memory DC 240 wide, a region spanning 0 to 500 is kept as 0 to 240.
            set.Intersect(dc.LogicalArea());
            dc.SetClipRegion(std::move(set));
        }
        // SetClipRegion only marks the DC as changed. Without this Refresh, EffectiveKind would
        // count the rectangles of the previous clip.
        dc.Refresh();
        return EffectiveKind(dc);
    });
}

int IntersectClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    return WithDc(hdc, ERROR, [&](DeviceContext& dc) {
        RectSet set = ClipToChange(dc);
        // Intersecting with the present region means repeated calls can only narrow the clip;
        // SelectClipRgn is what widens it again.
        set.Intersect(RECT{nLeftRect, nTopRect, nRightRect, nBottomRect});
        dc.SetClipRegion(std::move(set));
        dc.Refresh();
        return EffectiveKind(dc);
    });
}

int ExcludeClipRect(HDC hdc, int nLeftRect, int nTopRect, int nRightRect, int nBottomRect) {
    return WithDc(hdc, ERROR, [&](DeviceContext& dc) {
        RectSet set = ClipToChange(dc);
        // With no clip region, the subtraction starts from the whole area. On a 240 by 320 memory
        // DC, excluding (0, 0, 240, 20) leaves (0, 20, 240, 320), while a hole in the middle needs
        // several rectangles and gives COMPLEXREGION.
        set.Subtract(RECT{nLeftRect, nTopRect, nRightRect, nBottomRect});
        dc.SetClipRegion(std::move(set));
        dc.Refresh();
        return EffectiveKind(dc);
    });
}

int GetClipBox(HDC hdc, LPRECT lprc) {
    if (!lprc) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return ERROR;
    }
    return WithDc(hdc, ERROR, [&](DeviceContext& dc) {
        // A window may have moved or been covered since the last call, so the clip is brought up
        // to date before it is read.
        dc.Refresh();
        // The clip bounds are in surface coordinates and the caller wants logical ones. With the
        // origin at (10, 30), bounds (10, 30, 110, 80) become (0, 0, 100, 50). An empty box is
        // answered as all zeros rather than shifted.
        POINT o = dc.origin();
        RECT b = dc.clipBounds();
        *lprc = IsEmpty(b) ? RECT{0, 0, 0, 0} : Offset(b, -o.x, -o.y);
        return EffectiveKind(dc);
    });
}

int GetClipRgn(HDC hdc, HRGN hrgn) {
    auto region = LookupObjectAs<Region>(hrgn);
    if (!region) {
        SetLastError(ERROR_INVALID_HANDLE);
        return -1;
    }
    return WithDc(hdc, -1, [&](DeviceContext& dc) {
        // Answers 0 when no clip region is set and leaves the caller's region untouched. Only the
        // region set on the DC is copied, not the paint region or the window's visible part.
        if (!dc.clipRegion()) return 0;
        region->Set(*dc.clipRegion());
        return 1;
    });
}

}  // extern "C"
