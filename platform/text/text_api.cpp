// The platform's font and text calls, besides DrawText (draw_text.cpp).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "face_map.h"
#include "font_object.h"
#include "glyph_cache.h"
#include "handset/gdi.h"
#include "handset/text.h"
#include "text_paint.h"

namespace {

using namespace hs::text;

// Beyond this many characters a count is taken for a negative one cast to unsigned.
constexpr UINT kMaxCount = 1u << 24;

// FALSE is 0, so the calls that return an int use this as their failure answer too.
BOOL Fail(DWORD error) {
    SetLastError(error);
    return FALSE;
}

// The DC's font and the glyphs of a text in it, for the measuring calls.
struct Measured {
    // Kept next to the run because callers need the font's metrics after MeasureText has let go of
    // the DC.
    SelectedFont font;
    GlyphRun run;
};

// Callers check text and count first: a null text becomes an empty one here, which is right just
// for a count of 0. DC access ends on return, so later steps work from m alone.
bool MeasureText(HDC hdc, LPCWSTR text, size_t count, Measured* m) {
    hs::gdi::DcAccess dc(hdc);
    if (!dc.ok()) return false;
    if (!SelectedFontOf(dc, &m->font)) return false;
    GlyphCache::Instance().Lookup(m->font.instance, {text ? text : L"", count}, false, {}, &m->run);
    return true;
}

// Cuts the name to size - 1 characters and fills the rest with nulls, so the result is terminated.
// size must be at least 1, or size - 1 would wrap.
void CopyName(WCHAR* to, size_t size, const std::wstring& from) {
    size_t n = std::min(from.size(), size - 1);
    std::wmemcpy(to, from.data(), n);
    std::fill(to + n, to + size, L'\0');
}

}  // namespace

extern "C" HFONT CreateFontIndirectW(const LOGFONTW* lplf) {
    if (!lplf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // The object gets its own copy of the description, so the caller's structure may change or go
    // away afterwards.
    return static_cast<HFONT>(hs::gdi::AddObject(std::make_shared<FontObject>(*lplf)));
}

extern "C" BOOL ExtTextOutW(HDC hdc, int X, int Y, UINT fuOptions, const RECT* lprc, LPCWSTR lpString,
                            UINT cbCount, const int* lpDx) {
    // A count of -1 arrives as 4294967295 and is stopped here, before the DC is opened or memory
    // is reserved for the glyphs.
    if ((cbCount > 0 && !lpString) || cbCount > kMaxCount) return Fail(ERROR_INVALID_PARAMETER);
    hs::gdi::DcAccess dc(hdc);
    if (!dc.ok()) return FALSE;
    // Has to come before the test for an empty text, because filling a rectangle with no text at
    // all is a use of this call in its own right.
    if ((fuOptions & ETO_OPAQUE) && lprc) dc.FillSolid(*lprc, dc.bkColor());
    if (cbCount == 0) return TRUE;
    SelectedFont font;
    if (!SelectedFontOf(dc, &font)) return FALSE;
    const FontInstance& f = *font.instance;

    GlyphRun run;
    GlyphCache::Instance().Lookup(font.instance, {lpString, cbCount}, (fuOptions & ETO_GLYPH_INDEX) != 0, {},
                                  &run);
    // Kept per thread so that its memory is reused from call to call. The entries point into run,
    // which is local, so they are valid during this call alone; each used one is rewritten below.
    thread_local std::vector<PlacedGlyph> placed;
    placed.resize(cbCount);
    int x = 0, y = 0;
    bool pairs = (fuOptions & ETO_PDY) != 0;
    // Positions are relative to the start of the baseline. A spacing array replaces the glyphs'
    // own advances: 40, 40, 40 places three glyphs at 0, 40 and 80 and makes the width 120. With
    // ETO_PDY the array holds an x and a y step per character, so twice as many entries are read.
    for (UINT i = 0; i < cbCount; ++i) {
        placed[i] = {&run[i], x, y};
        if (!lpDx) {
            x += run[i].advance;
        } else if (pairs) {
            x += lpDx[2 * i];
            y += lpDx[2 * i + 1];
        } else {
            x += lpDx[i];
        }
    }
    int width = x;

    UINT align = dc.textAlign();
    POINT reference = (align & TA_UPDATECP) ? dc.currentPosition() : POINT{X, Y};
    // Right and centred alignment need the total width, so the start cannot be found until the
    // loop above has placed all glyphs.
    Point2 start = BaselineStart(f, {double(reference.x), double(reference.y)}, align, width);
    PaintStyle style;
    style.text = dc.textColor();
    style.opaque = dc.bkMode() == OPAQUE;
    style.background = dc.bkColor();
    style.clip = (fuOptions & ETO_CLIPPED) && lprc ? lprc : nullptr;
    style.underline = font.logFont->lfUnderline != 0;
    style.strikeOut = font.logFont->lfStrikeOut != 0;
    PaintLine(dc, f, start, placed.data(), cbCount, width, style);

    // TA_CENTER contains the bit of TA_RIGHT, so centring has to be tested first. Centred text
    // leaves the position alone, and right-aligned text moves it back by the width.
    if (align & TA_UPDATECP) {
        // The current position moves past the text, in the text's direction.
        double along = (align & TA_CENTER) == TA_CENTER ? 0 : (align & TA_RIGHT) ? -width : width;
        dc.setCurrentPosition({reference.x + static_cast<LONG>(std::lround(along * f.cosine())),
                               reference.y - static_cast<LONG>(std::lround(along * f.sine()))});
    }
    return TRUE;
}

extern "C" BOOL GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE lpSize) {
    // The limit of 0 has no effect, as it decides just the fit count, which is not asked for here.
    return GetTextExtentExPointW(hdc, lpString, c, 0, nullptr, nullptr, lpSize);
}

extern "C" BOOL GetTextExtentExPointW(HDC hdc, LPCWSTR lpszStr, int cchString, int nMaxExtent, LPINT lpnFit,
                                      LPINT alpDx, LPSIZE lpSize) {
    if (cchString < 0 || (cchString > 0 && !lpszStr) || !lpSize) return Fail(ERROR_INVALID_PARAMETER);
    Measured m;
    if (!MeasureText(hdc, lpszStr, cchString, &m)) return FALSE;
    int x = 0, fit = 0;
    // The loop runs on past the limit, since alpDx and lpSize describe the whole text. With
    // advances of 5 and a limit of 10, four characters give a fit of 2 and a width of 20.
    for (int i = 0; i < cchString; ++i) {
        x += m.run[i].advance;
        if (alpDx) alpDx[i] = x;
        // A negative maximum measures without a limit.
        if (nMaxExtent < 0 || x <= nMaxExtent) fit = i + 1;
    }
    if (lpnFit) *lpnFit = fit;
    lpSize->cx = x;
    lpSize->cy = m.font.instance->metrics().tmHeight;
    return TRUE;
}

extern "C" BOOL GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    if (!lptm) return Fail(ERROR_INVALID_PARAMETER);
    hs::gdi::DcAccess dc(hdc);
    if (!dc.ok()) return FALSE;
    SelectedFont font;
    if (!SelectedFontOf(dc, &font)) return FALSE;
    *lptm = font.instance->metrics();
    // The instance's metrics do not settle these two; they are taken from the DC's own font
    // description.
    lptm->tmUnderlined = font.logFont->lfUnderline ? 255 : 0;
    lptm->tmStruckOut = font.logFont->lfStrikeOut ? 255 : 0;
    return TRUE;
}

extern "C" int GetTextFaceW(HDC hdc, int nCount, LPWSTR lpFaceName) {
    // Also protects the subtraction below, where nCount - 1 as an unsigned size would wrap for 0.
    if (lpFaceName && nCount <= 0) return Fail(ERROR_INVALID_PARAMETER);
    hs::gdi::DcAccess dc(hdc);
    if (!dc.ok()) return 0;
    SelectedFont font;
    if (!SelectedFontOf(dc, &font)) return 0;
    const std::wstring& face = font.instance->faceName();
    if (!lpFaceName) return static_cast<int>(face.size()) + 1;
    // With room for 4, "Tahoma" is cut to "Tah" and the answer is 4, the null included.
    size_t n = std::min(face.size(), static_cast<size_t>(nCount) - 1);
    std::wmemcpy(lpFaceName, face.data(), n);
    lpFaceName[n] = L'\0';
    return static_cast<int>(n) + 1;
}

namespace {

// The glyphs of the characters first to last, for the per-character width calls.
bool MeasureRange(HDC hdc, UINT first, UINT last, const void* out, Measured* m) {
    // The order matters: last < first is ruled out before the subtraction, which would otherwise
    // wrap. The upper bound on last also lets the loop below end, as c can always pass it.
    if (!out || last < first || last - first >= kMaxCount || last > 0x10FFFF) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    std::wstring chars(last - first + 1, L'\0');
    for (UINT c = first; c <= last; ++c) chars[c - first] = static_cast<wchar_t>(c);
    return MeasureText(hdc, chars.data(), chars.size(), m);
}

}  // namespace

extern "C" BOOL GetCharABCWidthsW(HDC hdc, UINT uFirstChar, UINT uLastChar, LPABC lpabc) {
    Measured m;
    if (!MeasureRange(hdc, uFirstChar, uLastChar, lpabc, &m)) return FALSE;
    for (size_t i = 0; i < m.run.size(); ++i) {
        const Glyph& g = m.run[i];
        // A glyph without ink, such as a space, reports A and B as 0 and its whole advance as C.
        // Otherwise C is the remainder: an advance of 12 with A 1 and B 10 leaves 1, so the three
        // add up to the advance.
        lpabc[i].abcA = g.abcB > 0 ? g.abcA : 0;
        lpabc[i].abcB = static_cast<UINT>(std::max(g.abcB, 0));
        lpabc[i].abcC = g.advance - lpabc[i].abcA - static_cast<int>(lpabc[i].abcB);
    }
    return TRUE;
}

extern "C" BOOL GetCharWidth32W(HDC hdc, UINT iFirstChar, UINT iLastChar, LPINT lpBuffer) {
    Measured m;
    if (!MeasureRange(hdc, iFirstChar, iLastChar, lpBuffer, &m)) return FALSE;
    for (size_t i = 0; i < m.run.size(); ++i) lpBuffer[i] = m.run[i].advance;
    return TRUE;
}

extern "C" int EnumFontFamiliesW(HDC hdc, LPCWSTR lpszFamily, FONTENUMPROCW lpEnumFontFamProc,
                                 LPARAM lParam) {
    if (!lpEnumFontFamProc) return Fail(ERROR_INVALID_PARAMETER);
    {
        hs::gdi::DcAccess dc(hdc);  // only checked: the callbacks may draw on the same DC
        if (!dc.ok()) return 0;
    }
    struct Entry {
        std::wstring family;
        FamilyStyle style;
    };
    // The list is complete before the first callback runs, and the DC has been released by then.
    std::vector<Entry> entries;
    if (!lpszFamily || !*lpszFamily) {
        for (std::wstring& family : FamilyNames())
            entries.push_back({std::move(family), {L"Regular", 400, false}});
    } else {
        std::wstring family(lpszFamily);
        for (FamilyStyle& style : FamilyStyles(family)) entries.push_back({family, std::move(style)});
    }
    // Stays 1 if nothing matches, so an unknown family is not reported as a failure.
    int last = 1;
    for (const Entry& e : entries) {
        ENUMLOGFONTW elf{};
        LOGFONTW& lf = elf.elfLogFont;
        // Negative for the lookup, where it means the character height; once an instance is found,
        // it is replaced by the cell height.
        lf.lfHeight = -SystemCharHeight();
        lf.lfWeight = e.style.weight;
        lf.lfItalic = e.style.italic;
        lf.lfCharSet = DEFAULT_CHARSET;
        lf.lfQuality = DEFAULT_QUALITY;
        CopyName(lf.lfFaceName, LF_FACESIZE, e.family);
        std::wstring full = e.family;
        if (e.style.style != L"Regular") full += L" " + e.style.style;
        CopyName(elf.elfFullName, LF_FULLFACESIZE, full);
        CopyName(elf.elfStyle, LF_FACESIZE, e.style.style);
        NEWTEXTMETRICW ntm{};
        // Without an instance the entry is still reported, with its measurements left at zero.
        if (auto instance = FontInstance::Get(lf)) {
            const TEXTMETRICW& tm = instance->metrics();
            static_assert(offsetof(NEWTEXTMETRICW, ntmFlags) >= sizeof(TEXTMETRICW));
            std::memcpy(&ntm, &tm, sizeof tm);
            lf.lfHeight = tm.tmHeight;
            lf.lfPitchAndFamily = tm.tmPitchAndFamily & 0xF0;
            ntm.ntmSizeEM = instance->charHeight();
            ntm.ntmCellHeight = tm.tmHeight;
            ntm.ntmAvgWidth = tm.tmAveCharWidth;
        }
        // Set after the copy above and from the style alone, so the flags are right even without
        // an instance. A weight of 600 or more counts as bold.
        ntm.ntmFlags = (e.style.weight >= FW_SEMIBOLD ? NTM_BOLD : 0) | (e.style.italic ? NTM_ITALIC : 0);
        if (!ntm.ntmFlags) ntm.ntmFlags = NTM_REGULAR;
        last = lpEnumFontFamProc(&elf.elfLogFont, reinterpret_cast<const TEXTMETRICW*>(&ntm),
                                 TRUETYPE_FONTTYPE, lParam);
        // The callback's 0 ends the loop and becomes the result.
        if (last == 0) break;
    }
    return last;
}
