// Logical fonts realised over FreeType.
#include "font_instance.h"

#include FT_OUTLINE_H
#include FT_SIZES_H

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

#include "handset/host/root.h"
#include "handset/host/text.h"

namespace hs::text {

namespace {

// Turns a LOGFONTW into a shared FontInstance and renders that instance's glyphs. Get reduces the
// fields that affect drawing to a key and, under FontSystemLock, returns a live instance or has
// Realise build one. Realise picks the faces, the pixel size, the metrics and the turn; Render
// later uses them with a size object from SizeFor. FreeType faces are shared between instances, so
// a caller must activate its own size and set or clear the transform before it loads a glyph.
constexpr int kMaxCharHeight = 1024;  // bounds one glyph's coverage to a megabyte
// Sideways shift for each pixel of height: a point 10 pixels above the baseline moves 2 pixels to
// the right.
constexpr double kObliqueShear = 0.2;

// What makes two logical fonts draw alike. Underline and strike-out are drawn apart from the
// glyphs, so they do not split instances.
using InstanceKey = std::tuple<std::wstring, LONG, LONG, LONG, LONG, bool, bool, BYTE, BYTE>;

// Fields are normalised the way Realise reads them, so equal keys give equal drawing: face names
// differ in more than case, and a weight of 0 counts as FW_NORMAL. The name is measured with a
// bound because it may fill its array without a terminator.
InstanceKey KeyOf(const LOGFONTW& lf, int escapement, bool mono) {
    std::wstring face(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    LONG weight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    return {LowerCase(face),  lf.lfHeight, lf.lfWidth,   escapement,         weight,
            lf.lfItalic != 0, mono,        lf.lfCharSet, lf.lfPitchAndFamily};
}

int NormalEscapement(LONG tenths) {
    // C++ remainders keep the sign of the dividend: -900 gives -900 here and 2700 after the
    // correction.
    int e = static_cast<int>(tenths % 3600);
    return e < 0 ? e + 3600 : e;
}

int Round(double v) {
    return static_cast<int>(std::lround(v));
}

// Rounds FreeType's 26.6 fixed point to whole pixels: 96, which is 1.5 pixels, becomes (96 + 32)
// >> 6 = 2.
int RoundFixed(FT_Pos v) {
    return static_cast<int>((v + 32) >> 6);
}

}  // namespace

int ScreenDpi() {
    HandsetSize size = ScreenSize();
    int shorter = std::min(size.width, size.height);
    // A shorter side of 320 gives 128; below 240 the value stays at 96.
    return shorter >= 240 ? 96 * shorter / 240 : 96;
}

int SystemCharHeight() {
    // At 96 dots per inch this is 12 pixels, at 128 it is 16.
    return 9 * ScreenDpi() / 72;
}

std::shared_ptr<FontInstance> FontInstance::Get(const LOGFONTW& lf) {
    int escapement = NormalEscapement(lf.lfEscapement);
    bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    InstanceKey key = KeyOf(lf, escapement, mono);

    // Held from the search to the insertion, so two threads cannot build the same instance twice,
    // and Realise and SizeFor run under it too.
    std::lock_guard<std::mutex> lock(FontSystemLock());
    // Weak pointers: the map finds instances but does not keep them alive.
    static auto* instances = new std::map<InstanceKey, std::weak_ptr<FontInstance>>;
    auto found = instances->find(key);
    if (found != instances->end()) {
        if (auto live = found->second.lock()) return live;
    }
    std::shared_ptr<FontInstance> instance(new FontInstance);
    instance->escapement_ = escapement;
    instance->mono_ = mono;
    // A failure is not stored, so a later call with the same font tries again.
    if (!instance->Realise(lf)) return nullptr;
    // Entries of dead instances are swept only once the map has grown past 64; live ones stay
    // however many there are.
    if (instances->size() > 64) {
        for (auto it = instances->begin(); it != instances->end();) {
            it = it->second.expired() ? instances->erase(it) : std::next(it);
        }
    }
    (*instances)[key] = instance;
    return instance;
}

FontInstance::~FontInstance() {
    // An instance that never got a size (its fonts could not be read) dies under the lock.
    if (sizes_.empty()) return;
    // FT_Done_Size changes the face that other instances share. The mutex is not recursive, so a
    // thread that holds it must not release the last reference to an instance that has sizes.
    std::lock_guard<std::mutex> lock(FontSystemLock());
    for (auto& [file, size] : sizes_) FT_Done_Size(size);
}

bool FontInstance::Realise(const LOGFONTW& lf) {
    FaceRequest request;
    request.face.assign(lf.lfFaceName, wcsnlen(lf.lfFaceName, LF_FACESIZE));
    request.weight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    request.italic = lf.lfItalic != 0;
    request.charSet = lf.lfCharSet;
    request.pitchAndFamily = lf.lfPitchAndFamily;
    faces_ = ResolveFaces(request);
    if (!faces_) return false;
    faceName_ = FaceName(*faces_);
    const FaceRef& primary = PrimaryFace(*faces_);
    const FontFile& f = *primary.file;

    double cell = f.winAscent + f.winDescent;
    int ppem;
    // A negative height is the character height itself, a positive one the whole cell, and 0 asks
    // for the system size. Comparing before negating also keeps the most negative LONG from
    // overflowing.
    if (lf.lfHeight < 0) {
        ppem = lf.lfHeight < -kMaxCharHeight ? kMaxCharHeight : -lf.lfHeight;
    } else if (lf.lfHeight > 0) {
        // A cell height of 24 in a font with 2048 units per em and a cell of 2400 units gives
        // 20.48, so 20 pixels.
        ppem = std::max(1, Round(std::min<LONG>(lf.lfHeight, kMaxCharHeight) * f.unitsPerEm / cell));
    } else {
        ppem = SystemCharHeight();
    }
    // Must be set before SizeFor is called, which sizes the face from it.
    ppem_ = ppem;
    double scale = double(ppem) / f.unitsPerEm;

    TEXTMETRICW& tm = metrics_;
    tm.tmAscent = Round(f.winAscent * scale);
    tm.tmDescent = Round(f.winDescent * scale);
    if (lf.lfHeight > 0 && lf.lfHeight <= kMaxCharHeight) {
        // A cell height is kept exactly, as the platform does.
        tm.tmAscent = std::min<LONG>(tm.tmAscent, lf.lfHeight);
        // The descent takes up the rounding, so the two add up to the height asked for.
        tm.tmDescent = lf.lfHeight - tm.tmAscent;
    }
    tm.tmHeight = tm.tmAscent + tm.tmDescent;
    tm.tmInternalLeading = std::max<LONG>(0, tm.tmHeight - ppem);
    tm.tmExternalLeading = Round(f.lineGap * scale);
    int average = f.avgCharWidth > 0 ? Round(f.avgCharWidth * scale) : 0;
    // Without a usable average in the font's tables the advance of 'x' stands in, and failing that
    // half the character height. The result is at least 1, so the division for xScale_ below is
    // sound.
    if (average <= 0) {
        FT_Face face = f.face;
        FT_Activate_Size(SizeFor(primary.file));
        FT_Set_Transform(face, nullptr, nullptr);
        if (FT_Load_Char(face, 'x', FT_LOAD_DEFAULT) == 0) average = RoundFixed(face->glyph->advance.x);
        if (average <= 0) average = std::max(1, ppem / 2);
    }
    if (lf.lfWidth > 0) {
        // A width of 12 over a natural average of 8 stretches glyphs by 1.5. The maximum width
        // below depends on this, so it is computed afterwards.
        xScale_ = double(lf.lfWidth) / average;
        average = lf.lfWidth;
    }
    tm.tmAveCharWidth = average;
    tm.tmMaxCharWidth = std::max(average, Round(f.maxAdvance * scale * xScale_));
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmOverhang = 0;
    tm.tmDigitizedAspectX = ScreenDpi();
    tm.tmDigitizedAspectY = ScreenDpi();
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0xFFFC;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmItalic = lf.lfItalic ? 255 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 255 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 255 : 0;
    BYTE family = lf.lfPitchAndFamily & 0xF0;
    if (family == FF_DONTCARE) family = f.fixedPitch ? FF_MODERN : FF_SWISS;
    // Despite its name, TMPF_FIXED_PITCH is set for fonts of variable pitch.
    tm.tmPitchAndFamily = family | TMPF_VECTOR | TMPF_TRUETYPE | (f.fixedPitch ? 0 : TMPF_FIXED_PITCH);
    tm.tmCharSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;

    if (request.weight >= FW_SEMIBOLD) {
        // Made-up bold thickens every stroke by a 24th of the character height, at least a pixel.
        boldStrength_ = std::max(64, ppem * 64 / 24);
        // At 48 pixels the strength is 128, so the advance grows by 2; up to 24 pixels the
        // strength is 64 and the advance grows by 1.
        boldAdvance_ = RoundFixed(boldStrength_);
    }
    underlinePosition_ = std::max(1, Round(f.underlinePosition * scale));
    underlineThickness_ = std::max(1, Round(f.underlineThickness * scale));
    strikeoutPosition_ = std::max(1, Round(f.strikeoutPosition * scale));
    strikeoutThickness_ = std::max(1, Round(f.strikeoutSize * scale));
    // The escapement is in tenths of a degree, so 1800 of them make pi.
    double radians = escapement_ * M_PI / 1800.0;
    cos_ = std::cos(radians);
    sin_ = std::sin(radians);
    // Quarter turns are exact, so that turned text lands on whole pixels.
    if (escapement_ % 900 == 0) {
        cos_ = std::round(cos_);
        sin_ = std::round(sin_);
    }
    return true;
}

// One size object for each file this instance has used, since the face's own size is shared. The
// result is not necessarily the active size: callers activate it themselves. Null when FreeType
// cannot make one.
FT_Size FontInstance::SizeFor(FontFile* file) {
    for (auto& [f, size] : sizes_) {
        if (f == file) return size;
    }
    FT_Size size = nullptr;
    if (FT_New_Size(file->face, &size) != 0) return nullptr;
    // FT_Set_Pixel_Sizes changes the face's active size, so the new one has to be active first or
    // another instance's would be altered.
    FT_Activate_Size(size);
    FT_Set_Pixel_Sizes(file->face, 0, ppem_);
    sizes_.emplace_back(file, size);
    return size;
}

// Outputs are cleared first, so each early return leaves a glyph without coverage. The order is
// then face and index, size, transform, load, embolden, rasterise, and copy out of FreeType's
// slot, which the next load on that face overwrites.
void FontInstance::Render(uint32_t key, Glyph* glyph, std::vector<uint8_t>* pixels) {
    *glyph = Glyph{};
    pixels->clear();
    const FaceRef* ref = nullptr;
    FT_UInt index = 0;
    if (key & kGlyphIndexBit) {
        ref = &PrimaryFace(*faces_);
        index = key & ~kGlyphIndexBit;
    } else {
        // Control characters take no room and draw nothing.
        if (key < 0x20 || key == 0x7F) return;
        ref = FaceFor(*faces_, key);
        if (!ref) ref = &PrimaryFace(*faces_);  // its missing-character box
        index = FT_Get_Char_Index(ref->file->face, key);
    }
    FT_Face face = ref->file->face;
    FT_Size size = SizeFor(ref->file);
    if (!size) return;
    FT_Activate_Size(size);

    bool bold = ref->embolden && boldStrength_ > 0;
    bool transformed = turned() || ref->oblique || xScale_ != 1.0;
    if (transformed) {
        // Rotation x horizontal scale x shear, in FreeType's y-up space.
        double shear = ref->oblique ? kObliqueShear : 0.0;
        double a = xScale_, b = shear;  // the unturned matrix [a b; 0 1]
        FT_Matrix m;
        // FT_Matrix holds 16.16 fixed point, where 65536 is 1. A quarter turn with no scale or
        // shear gives xx 0, xy -65536, yx 65536 and yy 0.
        m.xx = static_cast<FT_Fixed>(std::lround((cos_ * a) * 65536.0));
        m.xy = static_cast<FT_Fixed>(std::lround((cos_ * b - sin_) * 65536.0));
        m.yx = static_cast<FT_Fixed>(std::lround((sin_ * a) * 65536.0));
        m.yy = static_cast<FT_Fixed>(std::lround((sin_ * b + cos_) * 65536.0));
        FT_Set_Transform(face, &m, nullptr);
    } else {
        FT_Set_Transform(face, nullptr, nullptr);
    }
    FT_Int32 flags = mono_ ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_LIGHT;
    // Hinting fits outlines to an upright pixel grid, which turned or sheared glyphs no longer
    // follow.
    if (turned() || ref->oblique) flags = FT_LOAD_NO_HINTING;
    // Embedded bitmaps can be neither transformed nor emboldened as outlines, so they are ruled
    // out.
    if (transformed || bold) flags |= FT_LOAD_NO_BITMAP;
    if (FT_Load_Glyph(face, index, flags) != 0) {
        FT_Set_Transform(face, nullptr, nullptr);
        return;
    }
    FT_GlyphSlot slot = face->glyph;
    // The transform also turns slot->advance, so its x is no longer the distance along the
    // baseline. The linear advance and the metrics are left untransformed, which is why xScale_ is
    // applied to them by hand.
    int advance =
        transformed ? Round(slot->linearHoriAdvance / 65536.0 * xScale_) : RoundFixed(slot->advance.x);
    glyph->abcA = Round(slot->metrics.horiBearingX / 64.0 * xScale_);
    glyph->abcB = static_cast<int>(std::ceil(slot->metrics.width / 64.0 * xScale_));
    if (bold) {
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Along the baseline only, so that the cell keeps its height; turned glyphs both ways.
            FT_Outline_EmboldenXY(&slot->outline, boldStrength_, turned() ? boldStrength_ : 0);
        }
        advance += boldAdvance_;
        glyph->abcB += boldAdvance_;
    }
    glyph->advance = advance;
    FT_Render_Glyph(slot, mono_ ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL);
    // Cleared again because the face is shared and the transform would stay on it.
    FT_Set_Transform(face, nullptr, nullptr);

    const FT_Bitmap& bitmap = slot->bitmap;
    int w = static_cast<int>(bitmap.width);
    int h = static_cast<int>(bitmap.rows);
    // A space ends here: its advance and abc values are set, but it has no coverage.
    if (w <= 0 || h <= 0 || !bitmap.buffer) return;
    glyph->left = slot->bitmap_left;
    // FreeType measures up from the baseline, Glyph down: a bitmap_top of 9 becomes -9.
    glyph->top = -slot->bitmap_top;
    glyph->width = w;
    glyph->height = h;
    glyph->pitch = CoveragePitch(w);
    // A width of 10 gets a pitch of 16; the six bytes after it stay 0, as the row readers expect.
    pixels->assign(size_t(glyph->pitch) * size_t(h), 0);
    for (int y = 0; y < h; ++y) {
        const uint8_t* src = bitmap.buffer + ptrdiff_t(y) * bitmap.pitch;
        uint8_t* dst = pixels->data() + size_t(y) * size_t(glyph->pitch);
        if (bitmap.pixel_mode == FT_PIXEL_MODE_MONO) {
            // Eight pixels to a byte, leftmost in the top bit: pixel 10 is in byte 1 under mask
            // 0x20.
            for (int x = 0; x < w; ++x) dst[x] = (src[x >> 3] & (0x80 >> (x & 7))) ? 255 : 0;
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY && bitmap.num_grays == 256) {
            std::copy(src, src + w, dst);
        } else if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
            // Spreads fewer grey levels over 0 to 255: with four levels, 2 becomes 2 * 255 / 3 =
            // 170.
            int top = bitmap.num_grays > 1 ? bitmap.num_grays - 1 : 1;
            for (int x = 0; x < w; ++x) dst[x] = static_cast<uint8_t>(src[x] * 255 / top);
        } else {
            std::fill(dst, dst + w, 0);
        }
    }
}

}  // namespace hs::text
