// Face names to installed fonts. The platform's own faces ("Tahoma", "Helvetica Neue OTS",
// "HelveticaNeue LT 35 Thin", "細明體", ...) map to installed families of the same look through a
// table; any other name goes to fontconfig as it stands. Either way fontconfig sorts every
// installed font for the request, so that a character the chosen face lacks (CJK, Cyrillic,
// Greek, Arabic) comes from the best font that has it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "font_files.h"

namespace hs::text {

// A face as drawn: the file and what has to be made up because the file lacks the style.
struct FaceRef {
    FontFile* file = nullptr;
    bool embolden = false;
    bool oblique = false;
};

struct FaceRequest {
    std::wstring face;  // as given; empty asks for the system face
    int weight = 400;
    bool italic = false;
    uint8_t charSet = 1;
    uint8_t pitchAndFamily = 0;
};

class FaceSet;

// Requires FontSystemLock. Sets are kept for the life of the process, one per distinct request.
// Null only when no font at all can be read.
FaceSet* ResolveFaces(const FaceRequest& request);
const FaceRef& PrimaryFace(const FaceSet& set);
// The face that draws `c`: the primary face when it has the character, else the first font of
// the sorted fall-backs that does; null when no installed font has it. Requires the lock.
const FaceRef* FaceFor(FaceSet& set, char32_t c);
// The name GetTextFace answers: the platform face asked for, else the family drawn.
const std::wstring& FaceName(const FaceSet& set);

// The system face: what an empty face name and the stock fonts use.
const wchar_t* SystemFaceName();

// For EnumFontFamilies (each takes the lock itself): the platform's faces that have an
// installed stand-in, then the installed families, each name once.
std::vector<std::wstring> FamilyNames();
struct FamilyStyle {
    std::wstring style;
    int weight = 400;
    bool italic = false;
};
// The styles of one family (a platform face answers those of its stand-in); empty when the
// name is not a family of the handset.
std::vector<FamilyStyle> FamilyStyles(const std::wstring& family);

}  // namespace hs::text
