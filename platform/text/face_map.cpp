// Face names to installed fonts through fontconfig.
#include "face_map.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <tuple>

#include "handset/host/text.h"

namespace hs::text {

namespace {

// The platform's faces and the installed families that stand in for them, best first. The
// system's text styles choose between these by asking EnumFontFamilies which are installed.
struct PlatformFace {
    const wchar_t* name;
    bool listed;  // EnumFontFamilies reports it; the others are further names of a listed face
    // Unused slots are null, so every loop over them has to test for that.
    const char* families[6];
    bool thin;         // the regular weight of this face is a thin one
    const char* lang;  // the writing the face is made for, when it is not Latin
};

// The order counts: FindPlatformFace takes the first match, and FamilyNames reports the listed
// faces in this sequence.
constexpr PlatformFace kPlatformFaces[] = {
    {L"Tahoma", true, {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"}, false, nullptr},
    {L"Helvetica Neue OTS",
     true,
     {"Helvetica Neue OTS", "Helvetica Neue", "Helvetica", "Liberation Sans", "Arial"},
     false,
     nullptr},
    {L"HelveticaNeue LT 35 Thin",
     true,
     {"HelveticaNeue LT 35 Thin", "Helvetica Neue Thin", "DejaVu Sans Light", "DejaVu Sans"},
     true,
     nullptr},
    {L"\u7d30\u660e\u9ad4",
     true,
     {"MingLiU", "AR PL UMing TW", "Noto Serif CJK TC", "WenQuanYi Micro Hei"},
     false,
     "zh-tw"},
    {L"\u65b0\u7d30\u660e\u9ad4",
     false,
     {"PMingLiU", "AR PL UMing TW", "Noto Serif CJK TC", "WenQuanYi Micro Hei"},
     false,
     "zh-tw"},
    {L"MingLiU",
     false,
     {"MingLiU", "AR PL UMing TW", "Noto Serif CJK TC", "WenQuanYi Micro Hei"},
     false,
     "zh-tw"},
    {L"PMingLiU",
     false,
     {"PMingLiU", "AR PL UMing TW", "Noto Serif CJK TC", "WenQuanYi Micro Hei"},
     false,
     "zh-tw"},
    {L"System", false, {"Tahoma", "DejaVu Sans Condensed", "DejaVu Sans"}, false, nullptr},
    {L"Nina", false, {"Nina", "DejaVu Sans Condensed", "DejaVu Sans"}, false, nullptr},
};

// Null means the name is not in the table; callers then hand it to fontconfig unchanged.
const PlatformFace* FindPlatformFace(const std::wstring& name) {
    for (const PlatformFace& f : kPlatformFaces) {
        if (EqualsNoCase(name, f.name)) return &f;
    }
    return nullptr;
}

// Turns a LOGFONT character set into the language tag fontconfig sorts by. Null, for 0 or 1 among
// others, expresses no wish, and ResolveFaces then falls back on the language of the platform
// face.
const char* LangOfCharSet(uint8_t charSet) {
    switch (charSet) {
        case 128:
            return "ja";
        case 129:
        case 130:
            return "ko";
        case 134:
            return "zh-cn";
        case 136:
            return "zh-tw";
        case 161:
            return "el";
        case 162:
            return "tr";
        case 163:
            return "vi";
        case 177:
            return "he";
        case 178:
            return "ar";
        case 186:
            return "lt";
        case 204:
            return "ru";
        case 222:
            return "th";
        case 238:
            return "pl";
        default:
            return nullptr;
    }
}

// The low two bits hold the pitch and the high four the family. Fixed pitch is tested first, so
// 0x11 gives monospace although its family bits mean serif, while 0x12 gives serif and 0 gives
// sans-serif.
const char* GenericFamily(uint8_t pitchAndFamily) {
    if ((pitchAndFamily & 0x03) == 1 || (pitchAndFamily & 0xF0) == 0x30) return "monospace";
    if ((pitchAndFamily & 0xF0) == 0x10) return "serif";
    return "sans-serif";
}

// Frees fontconfig's configuration when the process ends, so that leak checkers see only real
// leaks. A thread still holding the lock at exit keeps it, and the configuration stays.
void ReleaseFontconfig() {
    std::unique_lock<std::mutex> lock(FontSystemLock(), std::try_to_lock);
    if (lock.owns_lock()) FcFini();
}

void EnsureFontconfig() {
    // A plain flag is enough because the callers hold FontSystemLock. It also keeps the exit
    // handler from being registered twice.
    static bool ready = false;
    if (!ready) {
        FcInit();
        std::atexit(ReleaseFontconfig);
        ready = true;
    }
}

std::wstring FirstFamily(FcPattern* pattern) {
    // The string belongs to the pattern. Converting it makes a copy, so the result may outlive the
    // font set it came from.
    FcChar8* family = nullptr;
    if (FcPatternGetString(pattern, FC_FAMILY, 0, &family) != FcResultMatch || !family) return {};
    return FromUtf8(reinterpret_cast<const char*>(family));
}

// FcFontList makes no substitutions, unlike FcFontSort, so a family that is not installed gives an
// empty list and not its nearest relative.
bool FamilyInstalled(const char* family) {
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, family, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    bool found = fonts && fonts->nfont > 0;
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    return found;
}

// The characters a font has, as sorted ranges: kept apart from fontconfig's own objects, which
// live in its cache and must all be given back before FcFini.
class Coverage {
public:
    explicit Coverage(const FcCharSet* charset) {
        FcChar32 map[FC_CHARSET_MAP_SIZE];
        FcChar32 next = 0;
        // Each page is a bitmap of consecutive characters starting at base. Bit 3 of word 1 on the
        // page at 0x400 is 0x400 + 35 = 0x423. Pages, words and bits are all walked upwards, which
        // gives Add the rising order it needs.
        for (FcChar32 base = FcCharSetFirstPage(charset, map, &next); base != FC_CHARSET_DONE;
             base = FcCharSetNextPage(charset, map, &next)) {
            for (int word = 0; word < FC_CHARSET_MAP_SIZE; ++word) {
                for (int bit = 0; bit < 32; ++bit) {
                    if (map[word] & (1u << bit)) Add(base + FcChar32(word * 32 + bit));
                }
            }
        }
    }
    bool Has(char32_t c) const {
        // This finds the first range that starts after c, so the one before it is the only range
        // that can hold c. With 32-126 and 160-255, 127 lands on the first range and fails, 200 is
        // found in the second, and 10 has no range before it.
        auto it =
            std::upper_bound(ranges_.begin(), ranges_.end(), c,
                             [](char32_t v, const std::pair<char32_t, char32_t>& r) { return v < r.first; });
        return it != ranges_.begin() && c <= std::prev(it)->second;
    }

private:
    // Characters must arrive in rising order. 65, 66 and 67 grow into one range, and 70 then opens
    // another.
    void Add(char32_t c) {
        if (!ranges_.empty() && ranges_.back().second + 1 == c) {
            ranges_.back().second = c;
        } else {
            ranges_.emplace_back(c, c);
        }
    }
    std::vector<std::pair<char32_t, char32_t>> ranges_;
};

// One per font file, shared by every request that sorts the font in.
std::shared_ptr<const Coverage> CoverageOf(const std::string& path, int index, const FcCharSet* charset) {
    // The map is never deleted, so its entries stay valid during exit. The caller's FontSystemLock
    // guards it.
    static auto* known = new std::map<std::pair<std::string, int>, std::shared_ptr<const Coverage>>;
    auto& slot = (*known)[{path, index}];
    // The character set is walked the first time a file and index turn up; later calls reuse that
    // result and ignore their argument.
    if (!slot) slot = std::make_shared<const Coverage>(charset);
    return slot;
}

}  // namespace

// The answer to one request: the face it draws with, and the sorted fall-backs, whose files are
// opened as characters need them. FaceFor changes it, so it is used under FontSystemLock.
class FaceSet {
public:
    struct Candidate {
        std::string path;
        int index = 0;
        std::wstring family;
        std::shared_ptr<const Coverage> coverage;  // null: not known, FreeType is asked
        int weight = 400;
        bool italic = false;
        bool named = false;  // one of its family names is the face asked for
        // Set before the file is opened, so that one that cannot be read is not tried again for
        // every character.
        bool tried = false;
        FaceRef ref;
    };

    // Opens the candidate's file on first use and returns null if that fails. The pointer leads
    // into the candidate itself, so the vector must not grow or be reordered once pointers have
    // been handed out.
    const FaceRef* Open(Candidate& c) {
        if (!c.tried) {
            c.tried = true;
            c.ref.file = OpenFontFile(c.path, c.index, c.family);
            // Boldness is made up only for a font that lacks it: a wanted 700 over a file of 400
            // is emboldened, over a file of 700 it is not, and a wanted 500 stays as it is.
            c.ref.embolden = wantWeight >= 600 && c.weight < 600;
            c.ref.oblique = wantItalic && !c.italic;
        }
        return c.ref.file ? &c.ref : nullptr;
    }

    std::wstring name;
    int wantWeight = 400;
    bool wantItalic = false;
    FaceRef primary;
    std::vector<Candidate> candidates;  // every installed font, best first, trimmed to coverage
};

const wchar_t* SystemFaceName() {
    return L"Tahoma";
}

// Looks the request up among the sets already built and otherwise builds a fontconfig pattern,
// sorts the installed fonts by it, copies what is needed of each, and opens them in turn until one
// can be read.
FaceSet* ResolveFaces(const FaceRequest& request) {
    EnsureFontconfig();
    std::wstring face = request.face.empty() ? std::wstring(SystemFaceName()) : request.face;
    const PlatformFace* platform = FindPlatformFace(face);
    // Zero or less means no preference and becomes 400; 1200 is cut to 1000.
    int weight = request.weight > 0 ? std::clamp(request.weight, 1, 1000) : 400;

    using Key = std::tuple<std::wstring, int, bool, uint8_t, uint8_t>;
    static auto* sets = new std::map<Key, std::unique_ptr<FaceSet>>;
    // The key takes the name in lower case and the adjusted weight, so "TAHOMA" with weight 0 and
    // "Tahoma" with 400 share one set.
    Key key{LowerCase(face), weight, request.italic, request.charSet, request.pitchAndFamily};
    auto found = sets->find(key);
    if (found != sets->end()) return found->second.get();

    FcPattern* pattern = FcPatternCreate();
    std::string asked = ToUtf8(face);
    if (platform) {
        // Families added earlier are preferred, so the order of the table is passed on.
        for (const char* family : platform->families) {
            if (family) FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
        }
    } else {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(asked.c_str()));
    }
    // The generic family comes last, as a fall-back for when none of the names above is installed.
    FcPatternAddString(pattern, FC_FAMILY,
                       reinterpret_cast<const FcChar8*>(GenericFamily(request.pitchAndFamily)));
    // Fontconfig has its own weight scale, on which 400 is 80 and 700 is 200.
    int fcWeight = FcWeightFromOpenType(weight);
    // At 400 and below a thin face asks for an extra light cut; a bold request keeps its weight.
    if (platform && platform->thin && weight <= 400) fcWeight = FC_WEIGHT_EXTRALIGHT;
    FcPatternAddInteger(pattern, FC_WEIGHT, fcWeight);
    FcPatternAddInteger(pattern, FC_SLANT, request.italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    const char* lang = LangOfCharSet(request.charSet);
    // The character set goes before the table: MingLiU with character set 128 is sorted for
    // Japanese, and with 1 for Traditional Chinese.
    if (!lang && platform) lang = platform->lang;
    if (lang) FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(lang));
    // Both substitutions have to run before the sort, which expects a pattern completed by the
    // configuration and the defaults.
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // FcTrue trims fonts that add no characters to those sorted before them.
    FcFontSet* sorted = FcFontSort(nullptr, pattern, FcTrue, nullptr, &result);
    FcPatternDestroy(pattern);

    auto set = std::make_unique<FaceSet>();
    set->wantWeight = weight;
    set->wantItalic = request.italic;
    for (int i = 0; sorted && i < sorted->nfont; ++i) {
        FcPattern* font = sorted->fonts[i];
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) != FcResultMatch || !file) continue;
        FaceSet::Candidate c;
        c.path = reinterpret_cast<const char*>(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &c.index);
        c.family = FirstFamily(font);
        FcChar8* name = nullptr;
        // A font can carry several family names, for instance in different languages, so each one
        // is compared.
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            if (EqualsNoCase(FromUtf8(reinterpret_cast<const char*>(name)), face)) c.named = true;
        }
        int w = FC_WEIGHT_REGULAR;
        if (FcPatternGetInteger(font, FC_WEIGHT, 0, &w) == FcResultMatch) c.weight = FcWeightToOpenType(w);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        // Oblique counts as italic too, so such a font is not slanted a second time.
        c.italic = slant != FC_SLANT_ROMAN;
        FcCharSet* charset = nullptr;
        if (FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch && charset) {
            c.coverage = CoverageOf(c.path, c.index, charset);
        }
        set->candidates.push_back(std::move(c));
    }
    // The candidates hold copies of the strings, numbers and coverage, so the sorted set can go
    // now.
    if (sorted) FcFontSetDestroy(sorted);

    // Fonts whose files cannot be opened are passed over, so the primary face is the first usable
    // one and not necessarily the best match.
    for (FaceSet::Candidate& c : set->candidates) {
        if (const FaceRef* ref = set->Open(c)) {
            set->primary = *ref;
            // A platform face answers with the table's spelling, even when another family is
            // drawn. Any other name is kept as asked if the font bears it, and else gives way to
            // the family drawn.
            set->name = platform ? std::wstring(platform->name) : c.named ? face : c.family;
            break;
        }
    }
    // A failure is not stored, so the next equal request searches again.
    if (!set->primary.file) return nullptr;
    // Taken before the move. The set stays at this address while the map grows, so callers can
    // keep the pointer.
    FaceSet* resolved = set.get();
    sets->emplace(std::move(key), std::move(set));
    return resolved;
}

const FaceRef& PrimaryFace(const FaceSet& set) {
    return set.primary;
}

const std::wstring& FaceName(const FaceSet& set) {
    return set.name;
}

// Tries the primary face, then the candidates in sorted order. Known coverage rules a font out
// without opening its file; FreeType still confirms the character in those that are opened.
const FaceRef* FaceFor(FaceSet& set, char32_t c) {
    if (FT_Get_Char_Index(set.primary.file->face, c) != 0) return &set.primary;
    for (FaceSet::Candidate& candidate : set.candidates) {
        if (candidate.coverage && !candidate.coverage->Has(c)) continue;
        const FaceRef* ref = set.Open(candidate);
        if (ref && FT_Get_Char_Index(ref->file->face, c) != 0) return ref;
    }
    return nullptr;
}

std::vector<std::wstring> FamilyNames() {
    // Taken here, so a caller must not hold it already: std::mutex cannot be locked twice by one
    // thread.
    std::lock_guard<std::mutex> lock(FontSystemLock());
    EnsureFontconfig();
    std::vector<std::wstring> names;
    auto known = [&names](const std::wstring& name) {
        return std::any_of(names.begin(), names.end(),
                           [&](const std::wstring& n) { return EqualsNoCase(n, name); });
    };
    for (const PlatformFace& f : kPlatformFaces) {
        if (!f.listed) continue;
        bool installed = std::any_of(std::begin(f.families), std::end(f.families),
                                     [](const char* family) { return family && FamilyInstalled(family); });
        if (installed) names.push_back(f.name);
    }

    FcPattern* pattern = FcPatternBuild(nullptr, FC_OUTLINE, FcTypeBool, FcTrue, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::vector<std::wstring> installed;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        std::wstring family = FirstFamily(fonts->fonts[i]);
        if (!family.empty()) installed.push_back(std::move(family));
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Sorted without regard to case; the platform's faces already in names stay in front.
    std::sort(installed.begin(), installed.end(),
              [](const std::wstring& a, const std::wstring& b) { return LowerCase(a) < LowerCase(b); });
    for (std::wstring& family : installed) {
        // Checking against names drops the repeated entries of a family as well as an installed
        // family that was listed as a platform face.
        if (!known(family)) names.push_back(std::move(family));
    }
    return names;
}

// Works in two steps: a platform face is first replaced by the family that draws it, then the
// installed fonts of that family are listed and reduced to one for each weight and slant.
std::vector<FamilyStyle> FamilyStyles(const std::wstring& family) {
    std::wstring standIn = family;
    if (const PlatformFace* platform = FindPlatformFace(family)) {
        // Held for this block alone; the same mutex is locked again below, which would hang or
        // fail if this guard were still alive.
        std::lock_guard<std::mutex> lock(FontSystemLock());
        FaceRequest request;
        request.face = family;
        FaceSet* set = ResolveFaces(request);
        if (!set) return {};
        standIn = set->primary.file->family;
        // A thin face offers its thin weight as the regular style, with bold and italic made up.
        if (platform->thin) {
            return {{L"Regular", 400, false},
                    {L"Bold", 700, false},
                    {L"Italic", 400, true},
                    {L"Bold Italic", 700, true}};
        }
    }
    std::lock_guard<std::mutex> lock(FontSystemLock());
    EnsureFontconfig();
    std::string name = ToUtf8(standIn);
    FcPattern* pattern = FcPatternBuild(nullptr, FC_FAMILY, FcTypeString, name.c_str(), FC_OUTLINE,
                                        FcTypeBool, FcTrue, nullptr);
    FcObjectSet* objects = FcObjectSetBuild(FC_STYLE, FC_WEIGHT, FC_SLANT, FC_WIDTH, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, pattern, objects);
    std::vector<FamilyStyle> styles;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcPattern* font = fonts->fonts[i];
        // A font that states no width keeps this value and counts as normal.
        int width = FC_WIDTH_NORMAL;
        FcPatternGetInteger(font, FC_WIDTH, 0, &width);
        FamilyStyle s;
        FcChar8* style = nullptr;
        if (FcPatternGetString(font, FC_STYLE, 0, &style) == FcResultMatch && style) {
            s.style = FromUtf8(reinterpret_cast<const char*>(style));
        }
        int w = FC_WEIGHT_REGULAR;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &w);
        s.weight = FcWeightToOpenType(w);
        int slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        s.italic = slant != FC_SLANT_ROMAN;
        // The first font with a given weight and slant supplies the style name; later ones with
        // the same pair are dropped.
        bool duplicate = std::any_of(styles.begin(), styles.end(), [&](const FamilyStyle& o) {
            return o.weight == s.weight && o.italic == s.italic;
        });
        // Condensed and expanded cuts of a family are not styles the platform knows.
        if (!duplicate && width == FC_WIDTH_NORMAL) styles.push_back(std::move(s));
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    // Upright sorts before italic at equal weight: 400, 400 italic, 700, 700 italic.
    std::sort(styles.begin(), styles.end(), [](const FamilyStyle& a, const FamilyStyle& b) {
        return std::tie(a.weight, a.italic) < std::tie(b.weight, b.italic);
    });
    return styles;
}

}  // namespace hs::text
