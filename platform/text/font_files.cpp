// FreeType's library and the faces it has open.
#include "font_files.h"

#include FT_TRUETYPE_TABLES_H

#include <cstdio>
#include <map>
#include <memory>
#include <utility>

namespace hs::text {

namespace {

// Opens font files through one FreeType library and keeps each face with its measurements in font
// units. OpenFontFile looks a path and face index up in the map here; on a miss it opens the face,
// has ReadTables fill in the FontFile and stores the result, null included. The map owns the
// FontFile objects, so the raw pointers handed out stay good as long as their entries do. Callers
// share the map and the library, so FontSystemLock must be held around both.
struct Library {
    FT_Library library = nullptr;
    std::map<std::pair<std::string, int>, std::unique_ptr<FontFile>> files;

    Library() {
        if (FT_Init_FreeType(&library) != 0) {
            std::fprintf(stderr, "handset: FreeType cannot start; text is not drawn\n");
            library = nullptr;
        }
    }
    // Faces and the library stay until the process ends: instances on other threads may still
    // hold sizes of them while static destructors run.
};

Library& TheLibrary() {
    static Library* library = new Library;
    return *library;
}

// Values come from the OS/2 table where it has them, then from FreeType's general face fields,
// then from fractions of the em. The order matters: the strike-out defaults at the end use the
// underline thickness and ascent settled before them.
void ReadTables(FontFile& f) {
    FT_Face face = f.face;
    f.unitsPerEm = face->units_per_EM ? face->units_per_EM : 2048;
    f.maxAdvance = face->max_advance_width;
    // FreeType gives positions below the baseline as negative; FontFile wants them positive down.
    f.underlinePosition = -face->underline_position;
    f.underlineThickness = face->underline_thickness;
    f.italic = (face->style_flags & FT_STYLE_FLAG_ITALIC) != 0;
    f.weight = (face->style_flags & FT_STYLE_FLAG_BOLD) ? 700 : 400;
    f.fixedPitch = FT_IS_FIXED_WIDTH(face);
    int hheaAscent = face->ascender;
    int hheaDescent = -face->descender;
    // FreeType's height runs from baseline to baseline: ascender 1900, descender -500 and height
    // 2450 leave a gap of 50.
    int hheaGap = face->height - (face->ascender - face->descender);
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    // FreeType marks an OS/2 table the font does not have with version 0xFFFF.
    if (os2 && os2->version != 0xFFFF) {
        f.winAscent = os2->usWinAscent;
        f.winDescent = os2->usWinDescent;
        f.avgCharWidth = os2->xAvgCharWidth;
        f.strikeoutPosition = os2->yStrikeoutPosition;
        f.strikeoutSize = os2->yStrikeoutSize;
        if (os2->usWeightClass >= 100 && os2->usWeightClass <= 1000) f.weight = os2->usWeightClass;
    }
    if (f.winAscent + f.winDescent <= 0) {
        f.winAscent = hheaAscent;
        f.winDescent = hheaDescent;
    }
    if (f.winAscent + f.winDescent <= 0) {
        f.winAscent = f.unitsPerEm * 4 / 5;
        f.winDescent = f.unitsPerEm / 5;
    }
    // The platform's external leading: what the font's line spacing adds beyond its cell.
    int gap = (hheaAscent + hheaDescent + hheaGap) - (f.winAscent + f.winDescent);
    // Line spacing of 2450 units over a cell of 2300 gives 150; a cell taller than the spacing
    // gives 0.
    f.lineGap = gap > 0 ? gap : 0;
    if (f.underlineThickness <= 0) f.underlineThickness = f.unitsPerEm / 20;
    if (f.underlinePosition <= 0) f.underlinePosition = f.unitsPerEm / 10;
    if (f.strikeoutSize <= 0) f.strikeoutSize = f.underlineThickness;
    if (f.strikeoutPosition <= 0) f.strikeoutPosition = f.winAscent / 3;
}

}  // namespace

std::mutex& FontSystemLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

FT_Library FreeTypeLibrary() {
    return TheLibrary().library;
}

FontFile* OpenFontFile(const std::string& path, int index, const std::wstring& family) {
    Library& lib = TheLibrary();
    if (!lib.library) return nullptr;
    auto key = std::make_pair(path, index);
    auto it = lib.files.find(key);
    if (it != lib.files.end()) return it->second.get();
    std::unique_ptr<FontFile> file;
    FT_Face face = nullptr;
    if (FT_New_Face(lib.library, path.c_str(), index, &face) == 0) {
        if (FT_IS_SCALABLE(face)) {
            file = std::make_unique<FontFile>();
            file->path = path;
            file->index = index;
            file->face = face;
            file->family = family;
            ReadTables(*file);
        } else {
            FT_Done_Face(face);
        }
    }
    // A face that cannot be read is remembered as null so that it is not tried again.
    FontFile* result = file.get();
    // The raw pointer was taken first because the move leaves `file` null.
    lib.files.emplace(key, std::move(file));
    return result;
}

}  // namespace hs::text
