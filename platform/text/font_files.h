// FreeType's library and the font files it has open. FreeType objects are not safe to share
// between threads, and fontconfig's answers are cheap to keep, so both are reached only under
// FontSystemLock(): on the paths that make fonts and render glyphs, never on a cached draw.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <mutex>
#include <string>

namespace hs::text {

std::mutex& FontSystemLock();
// The process's FreeType library; requires the lock.
FT_Library FreeTypeLibrary();

// One face of one font file, opened once and kept for the life of the process, with what its
// tables say in font units.
struct FontFile {
    std::string path;
    int index = 0;
    FT_Face face = nullptr;
    std::wstring family;  // the family name fontconfig gives first
    int unitsPerEm = 2048;
    int winAscent = 0;  // the cell above and below the baseline, as the platform measures it
    int winDescent = 0;
    int lineGap = 0;  // extra space the font asks for between lines, beyond the cell
    int avgCharWidth = 0;
    int maxAdvance = 0;
    int underlinePosition = 0;  // below the baseline, positive down
    int underlineThickness = 0;
    int strikeoutPosition = 0;  // above the baseline
    int strikeoutSize = 0;
    int weight = 400;  // FW_* of the face itself
    bool italic = false;
    bool fixedPitch = false;
};

// Requires the lock. Null when FreeType cannot read the face or it is not scalable.
FontFile* OpenFontFile(const std::string& path, int index, const std::wstring& family);

}  // namespace hs::text
