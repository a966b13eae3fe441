// CqSkinManager: skin files into descriptions for the scene loader.
//
//   Files and numbers    _GetFullPathByFileName, _ConvertStr2IntArray
//   Skin                 LoadSkin, GetGlobalInfo, font and colour lists, locales
//   Scene                LoadScene, GetSceneInfo, groups, controls, common attributes
//   Pictures             both forms, key colours, GetIqBitmapFromPicSt
//   Release
#include <cwchar>
#include <cwctype>
#include <new>
#include <string>

#include "qfwSkin.h"
#include "qorXMLParser.h"
#include "trace.h"

// Copies of the global fonts and colours of every skin loaded in the process, oldest first.
struct CqSkinManagerOwn {
    // The name is a std::wstring rather than a pointer, so it stays valid after LoadSkin releases
    // the parser whose text it came from.
    struct Font {
        int id;
        std::wstring name;
        int size, weight;
        WORD style;
    };
    std::vector<Font> fonts;
    // _GetClrRefById searches this list from the front for the key colours of pictures. Entries
    // are held by value, so they outlive the SkinColorStyle objects that ReleaseGlobalInfo
    // deletes.
    std::vector<SkinColorStyle> colors;
};

namespace {
constexpr size_t kMaxPath = 260;

// The result is preset to 0, so an attribute the parser does not write reads as 0. Callers
// therefore cannot tell a missing number from an explicit 0 and treat both as "not given".
int ReadInt(XmlParserInstance* parser, XmlNode* node, const wchar_t* name) {
    int value = 0;
    parser->GetAttributeInt(name, node, &value);
    return value;
}

// Does not return null: a missing attribute gives L"", so callers can compare or dereference the
// result at once. The text is not copied here and is not the caller's to free.
const wchar_t* ReadText(XmlParserInstance* parser, XmlNode* node, const wchar_t* name) {
    const wchar_t* text = L"";
    parser->GetAttributeString(name, node, &text);
    return text ? text : L"";
}

// A failed read is reset to an empty rectangle, so a partly parsed value cannot leak through to
// the caller.
RECT ReadRect(XmlParserInstance* parser, XmlNode* node, const wchar_t* name) {
    RECT rect{};
    if (parser->GetAttributeRect(name, node, &rect) != QORXML_OK) rect = RECT{};
    return rect;
}

// Clearing the vector after the deletes leaves no dangling pointers behind, so a second call finds
// nothing to free.
void FreeFonts(std::vector<SkinFontStyle*>& fonts) {
    for (SkinFontStyle* font : fonts) delete font;
    fonts.clear();
}

void FreeColors(std::vector<SkinColorStyle*>& colors) {
    for (SkinColorStyle* color : colors) delete color;
    colors.clear();
}

// Frees the picture records and their list. Null members are fine, since _FillNewImgStruct leaves
// bg or icon null when the node names no such picture. No call here releases the bitmaps, which
// LoadPicture got from m_images.
void FreeNewPictures(SkinNewImgStruct* pictures) {
    if (!pictures) return;
    delete pictures->bg;
    delete pictures->icon;
    if (pictures->extras) {
        for (ST_PICTURE_INFO* picture : *pictures->extras) delete picture;
        delete pictures->extras;
    }
    delete pictures;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Files and numbers

bool CqSkinManager::_GetFullPathByFileName(LPCWSTR name, wchar_t* out, size_t capacity) {
    // From here on out holds a terminated string whatever the result: the path found, or an empty
    // string on failure.
    if (!out || capacity == 0) return false;
    out[0] = 0;
    if (!name || !*name) {
        QFW_ERROR(L"_GetFullPathByFileName - The file name is invalid.");
        return false;
    }
    // Paths are held to 260 characters, terminator included, even when the caller's buffer is
    // larger. The length tests below use "<", not "<=", to leave room for that terminator.
    const size_t limit = capacity < kMaxPath ? capacity : kMaxPath;
    wchar_t folder[kMaxPath];
    DWORD length = GetModuleFileNameW(nullptr, folder, kMaxPath);
    // A return equal to the buffer size means the module path was cut short. Its folder would then
    // be unreliable, so the search goes straight on to the Windows folder.
    if (length == 0 || length >= kMaxPath) {
        QFW_ERROR(L"_GetFullPathByFileName - The module file name is invalid.");
    } else {
        const wchar_t* slash = wcsrchr(folder, L'\\');
        const size_t keep = slash ? static_cast<size_t>(slash - folder) + 1 : 0;
        const size_t nameLength = wcslen(name);
        // A path that would not fit is not found: cutting it would name another file.
        if (keep + nameLength < limit) {
            wmemcpy(out, folder, keep);
            wmemcpy(out + keep, name, nameLength + 1);
            if (GetFileAttributesW(out) != INVALID_FILE_ATTRIBUTES) return true;
        }
    }
    // Second place to look, reached when the program's own folder has no such file, so a file
    // beside the program wins over one of the same name here. The prefix is 9 characters long,
    // which allows names of up to 250 (9 + 250 = 259, below 260).
    const wchar_t* windows = L"\\Windows\\";
    const size_t nameLength = wcslen(name);
    if (wcslen(windows) + nameLength < limit) {
        wcscpy(out, windows);
        wcscat(out, name);
        if (GetFileAttributesW(out) != INVALID_FILE_ATTRIBUTES) return true;
    }
    // Wipes the candidate that was tried last, so a caller that ignores the result does not go on
    // with a path known to be absent.
    out[0] = 0;
    return false;
}

// Reads signed decimal numbers separated by commas, spaces or tabs and returns how many were
// stored. Parsing stops at the first thing that is not a number: "12, -5,x,7" stores 12 and -5 and
// returns 2. Elements past the returned count are left untouched, so defaults the caller put there
// survive.
int _ConvertStr2IntArray(LPCWSTR text, int* out, int capacity) {
    if (!text) {
        QFW_ERROR(L"_ConvertStr2IntArray - The string is invalid.");
        return 0;
    }
    if (!out) {
        QFW_ERROR(L"_ConvertStr2IntArray - The pointer of the array is invalid.");
        return 0;
    }
    int count = 0;
    const wchar_t* p = text;
    while (*p && count < capacity) {
        while (*p == L',' || *p == L' ' || *p == L'\t') ++p;
        // Trailing separators end the list here and do not add a zero: "4,5," gives two numbers.
        if (!*p) break;
        bool negative = false;
        // The sign is consumed whether it is plus or minus, and only a minus is remembered. A sign
        // without a digit right after it ends the parsing at the next test.
        if (*p == L'-' || *p == L'+') negative = *p++ == L'-';
        if (!iswdigit(*p)) break;
        long long value = 0;
        while (iswdigit(*p)) {
            // Once the value reaches the int maximum, further digits are skipped but still
            // consumed. This keeps the long long from overflowing on very long digit runs and
            // stops the leftover digits from being read as another number.
            if (value < 0x7FFFFFFF) value = value * 10 + (*p - L'0');
            ++p;
        }
        // The last accepted digit can still push the value past the int range: 9999999999 becomes
        // 2147483647, and with a minus sign -2147483647.
        if (value > 0x7FFFFFFF) value = 0x7FFFFFFF;
        out[count++] = static_cast<int>(negative ? -value : value);
    }
    return count;
}

// ---------------------------------------------------------------------------------------------
// Skin

CqSkinManager::CqSkinManager(CqImageManager* images) : m_images(images), m_own(new CqSkinManagerOwn) {}

CqSkinManager::~CqSkinManager() {
    // Drops the one reference held on the current resource module. Modules that LoadSkin replaced
    // earlier are no longer tracked and are not freed here.
    if (m_resources) FreeLibrary(m_resources);
    qorReleaseXmlParserInstance(m_parser);
    delete m_own;
}

// The manager is built on the first call, with the image manager fetched at that moment. It is a
// static object, so callers must not delete the pointer.
CqSkinManager* CqSkinManager::Instance() {
    static CqSkinManager manager(CqImageManager::GetInstance());
    return &manager;
}

// Falls back to the root when the section is absent, so a file that puts these attributes or lists
// directly on its root still loads. A null result means there is no root either. m_parser must
// already exist, as it is used without a test.
XmlNode* CqSkinManager::FindSection(LPCWSTR name) {
    XmlNode* node = nullptr;
    if (m_parser->FindNode(name, &node, nullptr, nullptr, nullptr) != QORXML_OK || !node)
        node = m_parser->Root();
    return node;
}

// Replaces the parser, reads the global section, overlays the matching locale and then loads the
// resource module. Returns 2 for bad arguments, 1 for missing nodes, 3 for lack of memory, or the
// parser's own code. Fonts and colours are appended to out, whose lists are not cleared first.
// Call this before LoadScene, which reads from the same parser.
long CqSkinManager::LoadSkin(LPCWSTR skinFile, SkinGlobalInfo* out, LPCWSTR countryCode) {
    if (!skinFile || !*skinFile || !out) {
        QFW_ERROR(L"LoadSkin - The Xml file path is invalid.");
        return 2;
    }
    qorReleaseXmlParserInstance(m_parser);
    // Cleared before the create call, so a failure there does not leave the released parser in the
    // member for a later call or the destructor to use.
    m_parser = nullptr;
    if (DWORD code = qorCreateXmlParserInstance(&m_parser); code != QORXML_OK) {
        QFW_ERROR(L"LoadSkin - Failed to create the Xml parser instance. (%u)", code);
        return static_cast<long>(code);
    }
    wchar_t path[kMaxPath];
    // The result is not tested here: when the file is not found, path is an empty string and any
    // failure is reported through LoadFile.
    _GetFullPathByFileName(skinFile, path, kMaxPath);
    if (DWORD code = m_parser->LoadFile(path); code != QORXML_OK) {
        QFW_ERROR(L"LoadSkin - Failed to load XML file. (%u)", code);
        return static_cast<long>(code);
    }
    XmlNode* root = m_parser->Root();
    if (!root) {
        QFW_ERROR(L"_GetSchemeVer - Failed to get the UI xml node!");
        return 1;
    }
    // Chooses the attribute layout for all later scene reading: 1 for version "1.0", 0 for other
    // text or no version. It decides whether locales are merged and whether pictures go into
    // newImg or img, so it must be set before either happens.
    m_form = _wcsicmp(ReadText(m_parser, FindSection(L"UI"), L"version"), L"1.0") == 0 ? 1 : 0;

    if (long result = GetGlobalInfo(out); result != 0) {
        QFW_ERROR(L"LoadSkin - Failed to load global info. (%u)", static_cast<unsigned>(result));
        return result;
    }
    // A locale failure does not stop the load. The resource module is still handled and the code
    // is returned at the end, so with a version 1.0 skin an empty country code gives 2 although
    // the global info has been filled in.
    long localeResult = 0;
    if (m_form == 1) {
        localeResult = _GetLocaleInfo(out, countryCode);
        if (localeResult != 0)
            QFW_INFO(L"GetGlobalInfo - Failed to get the locale information! Err = %u.",
                     static_cast<unsigned>(localeResult));
    }
    // Comes after the locale merge because a locale can replace ResFilePath. With an empty path
    // the block is skipped and the module from an earlier skin stays in use.
    if (out->ResFilePath && *out->ResFilePath) {
        wchar_t library[kMaxPath];
        HINSTANCE module = nullptr;
        if (_GetFullPathByFileName(out->ResFilePath, library, kMaxPath)) module = LoadLibraryW(library);
        if (!module) QFW_INFO(L"LoadSkin - Failed to load the default resource file.");
        // LoadLibraryW adds a reference each time, even when it returns a handle already held.
        // Reloading the same skin takes the count from 1 to 2, and FreeLibrary brings it back to
        // the single reference that the destructor releases.
        if (module && module == m_resources) {
            FreeLibrary(module);  // already held once
        } else {
            // The previous module stays loaded: cached pictures are keyed by its handle.
            m_resources = module;
        }
    }
    return localeResult;
}

// Fills the paths and appends fonts and colours from the Global section. Both lists are optional,
// but a list that is present and malformed fails the call. What was appended up to that point
// stays in out for ReleaseGlobalInfo.
long CqSkinManager::GetGlobalInfo(SkinGlobalInfo* out) {
    if (!m_parser) {
        QFW_ERROR(L"GetGlobalInfo - The xml parser isn't initialized!");
        return 1;
    }
    XmlNode* global = FindSection(L"Global");
    if (!global) {
        QFW_ERROR(L"GetGlobalInfo - Failed to get the global xml node!");
        return 1;
    }
    out->ResFilePath = ReadText(m_parser, global, L"ResFilePath");
    out->CountryCode = ReadText(m_parser, global, L"CountryCode");
    XmlNode* list = nullptr;
    if (global->FindFirstChild(L"FontList", &list) && list) {
        const wchar_t* unit = ReadText(m_parser, list, L"FontSizeUnit");
        // 1 stands for pixels, 2 for points and 0 for a missing or different unit. The comparison
        // is case-sensitive, so "pixel" gives 0.
        out->FontSizeUnit = wcscmp(unit, L"Pixel") == 0 ? 1 : wcscmp(unit, L"Point") == 0 ? 2 : 0;
        if (long result = _GetFontList(list, &out->fonts); result != 0) {
            QFW_ERROR(L"GetGlobalInfo - Failed to get the font list!");
            return result;
        }
    }
    list = nullptr;
    if (global->FindFirstChild(L"ColorList", &list) && list) {
        if (long result = _GetColorList(list, &out->colors); result != 0) {
            QFW_ERROR(L"GetGlobalInfo - Failed to get the color list!");
            return result;
        }
    }
    // Reached when both lists were read without error, so a failed load adds nothing to the
    // process-wide copies. They are taken before LoadSkin merges a locale and therefore hold the
    // values of the Global section.
    for (const SkinColorStyle* color : out->colors) m_own->colors.push_back(*color);
    for (const SkinFontStyle* font : out->fonts)
        m_own->fonts.push_back({font->Id, font->FontName ? font->FontName : L"", font->FontSize,
                                font->FontWeight, font->FontStyle});
    return 0;
}

// Appends one heap entry per Font child; the owner of the vector must delete them. On an error the
// entries already appended remain in the vector, so the caller has to free it after a failure too.
long CqSkinManager::_GetFontList(XmlNode* list, std::vector<SkinFontStyle*>* fonts) {
    if (!list) {
        QFW_ERROR(L"_GetFontList - The FontList node is invalid.");
        return 2;
    }
    if (!fonts) {
        QFW_ERROR(L"_GetFontList - The pointer of the font list is invalid.");
        return 2;
    }
    XmlNode* child = nullptr;
    for (BOOL more = list->GetFirstChild(&child); more && child; more = list->GetNextChild(&child)) {
        // Strict on purpose of the format: an element with another name ends the reading with 1
        // instead of being skipped.
        if (wcscmp(child->GetName(), L"Font") != 0) {
            QFW_ERROR(L"_GetFontList - The child of FontList is not Font!");
            return 1;
        }
        // The nothrow form turns lack of memory into return code 3 rather than an exception. The
        // braces zero the fields before they are read.
        auto* font = new (std::nothrow) SkinFontStyle{};
        if (!font) {
            QFW_ERROR(L"_GetFontList - Failed to new the structure of font style!");
            return 3;
        }
        font->Id = ReadInt(m_parser, child, L"Id");
        font->FontName = ReadText(m_parser, child, L"FontName");
        font->FontSize = ReadInt(m_parser, child, L"FontSize");
        font->FontStyle = static_cast<WORD>(ReadInt(m_parser, child, L"FontStyle"));
        font->FontWeight = ReadInt(m_parser, child, L"FontWeight");
        fonts->push_back(font);
    }
    return 0;
}

// Works as _GetFontList does, with Color children and the same ownership: entries read before an
// error stay in the vector for the caller to free.
long CqSkinManager::_GetColorList(XmlNode* list, std::vector<SkinColorStyle*>* colors) {
    if (!list) {
        QFW_ERROR(L"_GetColorList - The ColorList node is invalid.");
        return 2;
    }
    if (!colors) {
        QFW_ERROR(L"_GetFontList - The pointer of the color list is invalid.");
        return 2;
    }
    XmlNode* child = nullptr;
    for (BOOL more = list->GetFirstChild(&child); more && child; more = list->GetNextChild(&child)) {
        if (wcscmp(child->GetName(), L"Color") != 0) {
            QFW_ERROR(L"_GetFontList - The child of ColorList is not Color!");
            return 1;
        }
        auto* color = new (std::nothrow) SkinColorStyle{};
        if (!color) {
            QFW_ERROR(L"_GetFontList - Failed to new the structure of color style!");
            return 3;
        }
        color->Id = ReadInt(m_parser, child, L"Id");
        // The result is not tested: the entry was zeroed above, so a colour the parser does not
        // write stays 0.
        m_parser->GetAttributeColor(L"ColorValue", child, &color->ColorValue);
        colors->push_back(color);
    }
    return 0;
}

// Applies the first Locale whose CountryCode matches, ignoring case. When none matches, the result
// is 0 and the global values stand unchanged, so success does not prove that a locale was applied.
long CqSkinManager::_GetLocaleInfo(SkinGlobalInfo* out, LPCWSTR countryCode) {
    if (!m_parser) {
        QFW_ERROR(L"_GetLocaleInfo - The Xml Parser handler is invalid.");
        return 2;
    }
    if (!countryCode || !*countryCode) {
        QFW_ERROR(L"_GetLocaleInfo - The country code is empty.");
        return 2;
    }
    XmlNode* list = FindSection(L"LocaleList");
    if (!list) {
        QFW_ERROR(L"_GetLocaleInfo - Failed to find the LocaleList node.");
        return 1;
    }
    XmlNode* locale = nullptr;
    for (BOOL more = list->FindFirstChild(L"Locale", &locale); more && locale;
         more = list->FindNextChild(L"Locale", &locale)) {
        if (_wcsicmp(ReadText(m_parser, locale, L"CountryCode"), countryCode) != 0) continue;
        long result = _MergeLocaleInfo2Global(locale, out);
        if (result != 0)
            QFW_ERROR(L"_GetLocaleInfo - Failed to merge the locale info to global info structure.");
        return result;
    }
    return 0;
}

// Overlays one locale on the global info by Id. The font and colour lists are both parsed into
// temporaries first and merged only if both succeed, so a bad colour list leaves the global fonts
// as they were.
long CqSkinManager::_MergeLocaleInfo2Global(XmlNode* locale, SkinGlobalInfo* out) {
    if (!m_parser) {
        QFW_ERROR(L"_MergeLocaleInfo2Global - The Xml Parser handler is invalid.");
        return 2;
    }
    if (!locale) {
        QFW_ERROR(L"_MergeLocaleInfo2Global - The locale node handler is invalid.");
        return 2;
    }
    // These two fields are overwritten at once, without waiting for the lists. A locale without a
    // ResFilePath sets it to an empty string, and LoadSkin then skips loading a module.
    out->CountryCode = ReadText(m_parser, locale, L"CountryCode");
    out->ResFilePath = ReadText(m_parser, locale, L"ResFilePath");
    // These vectors own the parsed entries until an entry is handed to out; whatever is left in
    // them is deleted at the end.
    std::vector<SkinFontStyle*> fonts;
    std::vector<SkinColorStyle*> colors;
    long result = 0;
    XmlNode* list = nullptr;
    if (locale->FindFirstChild(L"FontList", &list) && list) {
        const wchar_t* unit = ReadText(m_parser, list, L"FontSizeUnit");
        out->FontSizeUnit = wcscmp(unit, L"Pixel") == 0 ? 1 : wcscmp(unit, L"Point") == 0 ? 2 : 0;
        result = _GetFontList(list, &fonts);
        if (result != 0) QFW_ERROR(L"_MergeLocaleInfo2Global - Failed to get the font list!");
    }
    list = nullptr;
    if (result == 0 && locale->FindFirstChild(L"ColorList", &list) && list) {
        result = _GetColorList(list, &colors);
        if (result != 0) QFW_ERROR(L"_MergeLocaleInfo2Global - Failed to get the color list!");
    }
    if (result == 0) {
        for (SkinFontStyle*& font : fonts) {
            bool matched = false;
            for (SkinFontStyle* global : out->fonts) {
                // The scan goes on after a match, so entries sharing an Id are all updated. With
                // global Ids 1 and 2 and locale Ids 2 and 7, entry 2 is changed in place and 7 is
                // added.
                if (global->Id != font->Id) continue;
                // The weight is not taken from the locale: a matched font keeps its global weight,
                // and one added below gets 0.
                global->FontName = font->FontName;
                global->FontSize = font->FontSize;
                global->FontStyle = font->FontStyle;
                matched = true;
            }
            if (!matched) {
                font->FontWeight = 0;
                out->fonts.push_back(font);
                // Ownership has passed to out->fonts. The null makes the delete loop at the end
                // skip this entry, which would otherwise be freed while out still points to it.
                font = nullptr;
            }
        }
        for (SkinColorStyle*& color : colors) {
            bool matched = false;
            for (SkinColorStyle* global : out->colors) {
                if (global->Id != color->Id) continue;
                global->ColorValue = color->ColorValue;
                matched = true;
            }
            if (!matched) {
                out->colors.push_back(color);
                // Same hand-over as for fonts: without the null, the colour just given to out
                // would be deleted below.
                color = nullptr;
            }
        }
    }
    // Frees the entries that were merged into an existing one, or all of them after a parse error.
    // Those handed over are null by now, and deleting null does nothing.
    for (SkinFontStyle* font : fonts) delete font;
    for (SkinColorStyle* color : colors) delete color;
    return result;
}

// ---------------------------------------------------------------------------------------------
// Scene

long CqSkinManager::LoadScene(LPCWSTR sceneName, SkinSceneDetail* out, SkinGroupList** groups) {
    if (!m_parser) {
        QFW_ERROR(L"LoadScene - The Xml parser is invalid. (%u)", 1u);
        return 1;
    }
    if (!out || !groups) return 2;
    XmlNode* scene = nullptr;
    // Fills out before *groups is assigned, so a failure here leaves the caller's group pointer as
    // it was.
    if (long result = GetSceneInfo(sceneName, out, &scene); result != 0) {
        QFW_ERROR(L"LoadScene - Failed to get the scene information.");
        return result;
    }
    *groups = new (std::nothrow) SkinGroupList;
    if (!*groups) {
        QFW_ERROR(L"LoadScene - Failed to create the group list.");
        return 3;
    }
    // On failure the partly built list stays in *groups. Controls and groups are linked in before
    // they are filled, so ReleaseControls can still reach them.
    if (long result = GetAllCtrlsInScene(scene, *groups); result != 0) {
        QFW_ERROR(L"LoadScene - Failed to get the controls in this specified scene.");
        return result;
    }
    return 0;
}

// Finds the scene by its name attribute and reads its common attributes and pictures; node
// receives the element for GetAllCtrlsInScene. Without such a scene the root stands in, and the
// call can still succeed. out->newImg is overwritten, so an earlier value must have been released
// first.
long CqSkinManager::GetSceneInfo(LPCWSTR sceneName, SkinSceneDetail* out, XmlNode** node) {
    if (!m_parser) {
        QFW_ERROR(L"GetSceneInfo - The xml parser isn't initialized!");
        return 1;
    }
    if (!sceneName || !*sceneName) {
        QFW_ERROR(L"GetSceneInfo - The scene name isn't invalid!");
        return 1;
    }
    XmlNode* scene = nullptr;
    if (m_parser->FindNode(L"Scene", &scene, L"name", sceneName, nullptr) != QORXML_OK || !scene)
        scene = m_parser->Root();
    if (!scene) {
        QFW_ERROR(L"GetSceneInfo - Failed to get the specified scene node!");
        return 1;
    }
    *node = scene;
    out->name = ReadText(m_parser, scene, L"name");
    _FillCommUiStruct(scene, &out->comm);
    // One of the two picture members is filled, depending on the version LoadSkin found: newImg is
    // a heap structure freed by ReleaseSceneDetail, while img is part of out.
    if (m_form == 1) {
        out->newImg = new (std::nothrow) SkinNewImgStruct;
        if (!out->newImg) {
            QFW_ERROR(L"GetSceneInfo - Failed to allocate the memory for pictures of this scene!");
            return 3;
        }
        return _FillNewImgStruct(scene, out->newImg);
    }
    return _FillImgStruct(scene, &out->img);
}

// Builds the group list. The first group takes the controls that sit directly under the scene, and
// each div adds a group of its own. A scene with a button, a div of two controls and a label gives
// two groups: button and label in the first, the div's two controls in the second.
long CqSkinManager::GetAllCtrlsInScene(XmlNode* scene, SkinGroupList* groups) {
    if (!scene) {
        QFW_ERROR(L"GetAllCtrlsInScene - The scene node is invalid!");
        return 2;
    }
    if (!groups) {
        QFW_ERROR(L"GetAllCtrlsInScene - The pointer of the control list is invalid!");
        return 2;
    }
    auto* first = new (std::nothrow) SkinGroup;
    if (!first) return 3;
    // Added before the root test below, so a successful result has at least this group, possibly
    // empty.
    groups->push_back(first);
    // No Scene of that name: the root stands in, and its sections are no controls.
    if (scene == m_parser->Root() && wcscmp(scene->GetName(), L"Scene") != 0) return 0;
    XmlNode* child = nullptr;
    int next = 1;
    for (BOOL more = scene->GetFirstChild(&child); more && child; more = scene->GetNextChild(&child)) {
        const wchar_t* name = child->GetName();
        if (wcscmp(name, L"div") == 0) {
            auto* group = new (std::nothrow) SkinGroup;
            if (!group) return 3;
            // Numbering starts at 1 because position 0 belongs to the direct controls, so index
            // equals the group's position in the list.
            group->index = next++;
            groups->push_back(group);
            if (long result = _ProcessDivNode(child, group); result != 0) return result;
            continue;
        }
        // Extra pictures belong to the scene itself and are read from the scene node by
        // _ProcessNewExtraPics. The substring test covers the numbered names such as ExtraImage1.
        if (wcsstr(name, L"ExtraImage")) continue;
        auto* control = new (std::nothrow) SkinCtrlStruct;
        if (!control) {
            QFW_ERROR(L"_ProcessCtrlNode - Failed to allocate memory for the control pictures.");
            return 3;
        }
        // Linked in before it is filled, so an error in _ProcessCtrlNode does not lose the
        // allocation. count has to be raised together with each addition.
        first->controls.push_back(control);
        first->count++;
        if (long result = _ProcessCtrlNode(child, control); result != 0) return result;
    }
    return 0;
}

// Turns each child of the div into a control. Groups do not nest: a div inside this one would be
// handled as a control whose type name is "div".
long CqSkinManager::_ProcessDivNode(XmlNode* div, SkinGroup* group) {
    if (!div) {
        QFW_ERROR(L"_ProcessDivNode - The div node is invalid!");
        return 2;
    }
    group->name = ReadText(m_parser, div, L"name");
    XmlNode* child = nullptr;
    for (BOOL more = div->GetFirstChild(&child); more && child; more = div->GetNextChild(&child)) {
        auto* control = new (std::nothrow) SkinCtrlStruct;
        if (!control) {
            QFW_ERROR(L"_ProcessCtrlNode - Failed to allocate memory for the control pictures.");
            return 3;
        }
        group->controls.push_back(control);
        group->count++;
        if (long result = _ProcessCtrlNode(child, control); result != 0) return result;
    }
    return 0;
}

// Reads one control: identity, pictures, common attributes, then the optional extended block.
// Pictures come before the common attributes, so an error there returns with comm not yet read.
long CqSkinManager::_ProcessCtrlNode(XmlNode* node, SkinCtrlStruct* control) {
    if (!node || !control) {
        QFW_ERROR(L"_ProcessCtrlNode - The control node is invalid!");
        return 2;
    }
    control->id = ReadInt(m_parser, node, L"Id");
    control->typeName = node->GetName();
    control->listColumn = static_cast<WORD>(ReadInt(m_parser, node, L"ListColumn"));
    control->listRow = static_cast<WORD>(ReadInt(m_parser, node, L"ListRow"));
    if (m_form == 1) {
        control->friendlyName = ReadText(m_parser, node, L"FriendlyName");
        control->sipLayout = static_cast<WORD>(ReadInt(m_parser, node, L"SipLayout"));
        // At most four numbers are taken. "2,4" sets the first two elements and leaves the other
        // two as they were.
        _ConvertStr2IntArray(ReadText(m_parser, node, L"HitTExpan"), control->hitExp, 4);
        // Stored in the control right away, so ReleaseControls frees it even if filling it fails.
        control->newImg = new (std::nothrow) SkinNewImgStruct;
        if (!control->newImg) {
            QFW_ERROR(L"_ProcessCtrlNode - Failed to allocate memory for the control pictures.");
            return 3;
        }
        if (long result = _FillNewImgStruct(node, control->newImg); result != 0) return result;
    } else if (long result = _FillImgStruct(node, &control->img); result != 0) {
        return result;
    }
    _FillCommUiStruct(node, &control->comm);
    XmlNode* extended = nullptr;
    // The block is optional, and ext is assigned only when the element exists. Readers of ext must
    // therefore allow for controls without it; ReleaseControls deletes it.
    if (node->FindFirstChild(L"CtrlExtended", &extended) && extended) {
        control->ext = new (std::nothrow) SkinCtrlExtended{};
        if (!control->ext) return 3;
        control->ext->IsMove2Target = ReadInt(m_parser, extended, L"IsMove2Target") != 0;
        control->ext->ThumbPos = ReadRect(m_parser, extended, L"ThumbPos");
        control->ext->Interval = ReadInt(m_parser, extended, L"Interval");
        control->ext->MovePixel = ReadInt(m_parser, extended, L"MovePixel");
    }
    return 0;
}

// Reads the attributes scenes and controls have in common. Absent numbers and rectangles become 0
// and empty; a missing attribute is not an error.
long CqSkinManager::_FillCommUiStruct(XmlNode* node, SkinCommUi* comm) {
    if (!node) {
        QFW_ERROR(L"_FillCommUiStruct - The control node is invalid!");
        return 2;
    }
    comm->exStyle = static_cast<DWORD>(ReadInt(m_parser, node, L"ExStyle"));
    comm->style = static_cast<DWORD>(ReadInt(m_parser, node, L"Style"));
    comm->pos = ReadRect(m_parser, node, L"Pos");
    comm->textPos = ReadRect(m_parser, node, L"TextPos");
    comm->textId = ReadInt(m_parser, node, L"TextId");
    // Up to eight colour Ids are stored, and the count tells how many are valid: "3,5" gives 2,
    // and the remaining slots must not be read as Ids.
    comm->textColorCount = static_cast<WORD>(
        _ConvertStr2IntArray(ReadText(m_parser, node, L"TextColorId"), comm->textColorIds, 8));
    if (m_form == 1) _ConvertStr2IntArray(ReadText(m_parser, node, L"Margin"), comm->margin, 4);
    comm->fontId = ReadInt(m_parser, node, L"FontId");
    comm->bgColorId = ReadInt(m_parser, node, L"BgColorId");
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Pictures

int CqSkinManager::DisplayTypeOf(XmlNode* node) {
    // Values other than 2 and 3 become 1, including the 0 of a missing attribute, so the cast in
    // LoadPicture receives 1, 2 or 3.
    const int type = ReadInt(m_parser, node, L"DisplayType");
    return type == 2 || type == 3 ? type : 1;
}

// A file name takes precedence over a resource id, and a file that is not found does not fall back
// to the id. Null means no picture was named or it could not be loaded. info carries pointers to
// the caller's rectangles, which must still exist during the call.
IqBitmap* CqSkinManager::LoadPicture(LPCWSTR file, int resourceId, int displayType, ST_PIC_INFO& info) {
    IqBitmap* image = nullptr;
    const auto type = static_cast<EM_DISPLAY_TYPE>(displayType);
    if (file && *file) {
        wchar_t path[kMaxPath];
        if (_GetFullPathByFileName(file, path, kMaxPath)) m_images->LoadImageW(path, type, info, &image);
    } else if (resourceId > 0 && m_resources) {
        m_images->LoadImageW(m_resources, static_cast<WORD>(resourceId), type, info, &image);
    }
    return image;
}

// Older layout: four fixed pictures, each described by flat attributes on the node. A picture that
// is absent or fails to load leaves a null slot, and the result is still 0.
long CqSkinManager::_FillImgStruct(XmlNode* node, SkinImgStruct* pictures) {
    if (!node) {
        QFW_ERROR(L"_FillImgStruct - The control node is invalid!");
        return 2;
    }
    pictures->displayType = DisplayTypeOf(node);
    // One row per picture: the attribute names to read and the member that receives the bitmap. A
    // further picture needs a new row and a larger array.
    struct Names {
        const wchar_t *file, *id, *block, *source, *grid;
        IqBitmap** slot;
    };
    const Names all[4] = {
        {L"BgImage", L"BgImageId", L"BgImgBlock", L"BgImgSrcRect", L"BgImgGrid", &pictures->bg},
        {L"IconImage", L"IconImageId", L"IconImgBlock", L"IconImgSrcRect", L"IconImgGrid", &pictures->icon},
        {L"ExtraImage1", L"ExtraImage1Id", L"ExtraImg1Block", L"ExtraImg1SrcRect", L"ExtraImg1Grid",
         &pictures->extra1},
        {L"ExtraImage2", L"ExtraImage2Id", L"ExtraImg2Block", L"ExtraImg2SrcRect", L"ExtraImg2Grid",
         &pictures->extra2},
    };
    for (const Names& names : all) {
        // A missing block count reads as 0 and is passed on as 1, meaning an undivided picture;
        // other values go through unchanged.
        int blocks = ReadInt(m_parser, node, names.block);
        RECT source = ReadRect(m_parser, node, names.source);
        RECT grid = ReadRect(m_parser, node, names.grid);
        // This layout has no attributes for the operation code, key colour or mask, so those
        // fields are passed as 0 or null.
        ST_PIC_INFO info{
            static_cast<signed char>(blocks == 0 ? 1 : blocks), 0, 0, nullptr, 0, &source, &grid};
        *names.slot = LoadPicture(ReadText(m_parser, node, names.file), ReadInt(m_parser, node, names.id),
                                  pictures->displayType, info);
    }
    return 0;
}

// Newer layout: fills the background, the icon and the list of extra pictures. A null bg or icon
// means the node names no such picture. count covers the records kept, including a record whose
// bitmap failed to load.
long CqSkinManager::_FillNewImgStruct(XmlNode* node, SkinNewImgStruct* pictures) {
    if (!m_parser) {
        QFW_ERROR(L"_FillNewImgStruct - The Xml Parser handler is invalid.");
        return 2;
    }
    if (!node || !pictures) {
        QFW_ERROR(L"_FillNewImgStruct - The control or scene node handler is invalid.");
        return 2;
    }
    pictures->displayType = DisplayTypeOf(node);
    pictures->bg = new (std::nothrow) ST_PICTURE_INFO{};
    if (!pictures->bg) {
        QFW_ERROR(L"_FillNewImgStruct - Failed to allocate memory for bg image.");
        return 3;
    }
    // A non-zero result here is the normal case of a node without this picture. The record is
    // discarded and the reading goes on.
    if (_GetOnePicProperties(node, L"BgImage", pictures->displayType, pictures->bg) == 0) {
        pictures->count++;
    } else {
        delete pictures->bg;
        pictures->bg = nullptr;
    }
    pictures->icon = new (std::nothrow) ST_PICTURE_INFO{};
    if (!pictures->icon) {
        QFW_ERROR(L"_FillNewImgStruct - Failed to allocate memory for icon image.");
        return 3;
    }
    if (_GetOnePicProperties(node, L"IconImage", pictures->displayType, pictures->icon) == 0) {
        pictures->count++;
    } else {
        delete pictures->icon;
        pictures->icon = nullptr;
    }
    return _ProcessNewExtraPics(node, pictures->displayType, pictures);
}

// Extra pictures are child elements named ExtraImage1 to ExtraImage10. Reading ends at the first
// gap: with 1, 2 and 4 present, 4 is not read.
long CqSkinManager::_ProcessNewExtraPics(XmlNode* node, int displayType, SkinNewImgStruct* pictures) {
    if (!m_parser) {
        QFW_ERROR(L"_ProcessNewExtraPics - The Xml Parser handler is invalid.");
        return 2;
    }
    if (!node) {
        QFW_ERROR(L"_ProcessNewExtraPics - The control or scene node handler is invalid.");
        return 2;
    }
    for (int number = 1; number <= 10; ++number) {
        // The longest name, ExtraImage10, takes 12 characters plus the terminator, so 16 are
        // enough.
        wchar_t name[16];
        _snwprintf(name, 16, L"ExtraImage%d", number);
        XmlNode* element = nullptr;
        if (!node->FindFirstChild(name, &element) || !element) break;
        // Created when the first element turns up, so a node without extra pictures leaves extras
        // as it was and costs no allocation.
        if (!pictures->extras) {
            pictures->extras = new (std::nothrow) LIST_PICTURES;
            if (!pictures->extras) {
                QFW_ERROR(L"_ProcessNewExtraPics - Failed to allocate the memory for LIST_PICTURES.");
                return 3;
            }
        }
        auto* picture = new (std::nothrow) ST_PICTURE_INFO{};
        if (!picture) {
            QFW_ERROR(L"_ProcessNewExtraPics - Failed to allocate the memory for ST_PICTURE_INFO.");
            return 3;
        }
        // An element that names no picture is dropped without failing the node. Later pictures
        // then move up: if element 2 is dropped, element 3 becomes the second entry, so list
        // positions need not equal element numbers.
        if (_GetOnePicProperties(element, L"ExtraImage", displayType, picture) != 0) {
            QFW_ERROR(L"_ProcessNewExtraPics - Failed to get the properties of this extra picture.");
            delete picture;
            continue;
        }
        pictures->extras->push_back(picture);
        pictures->count++;
    }
    return 0;
}

// Reads one picture's attributes and loads its bitmap. Returns 1 when neither a file nor a
// positive resource id is given, which callers take as "no such picture". A load failure still
// returns 0 with a null image, so callers must test image separately.
long CqSkinManager::_GetOnePicProperties(XmlNode* node, LPCWSTR major, int displayType,
                                         ST_PICTURE_INFO* out) {
    if (!node || !out) {
        QFW_ERROR(L"_GetOnePicProperties - The pointer of the node is invalid.");
        return 2;
    }
    if (!major || !*major) {
        QFW_ERROR(L"_GetOnePicProperties - The pointer of the picture major name is invalid.");
        return 2;
    }
    const std::wstring name = major;
    const wchar_t* file = ReadText(m_parser, node, major);
    int resourceId = 0;
    if (!*file) {
        resourceId = ReadInt(m_parser, node, (name + L"Id").c_str());
        if (resourceId <= 0) return 1;
    }
    QFW_INFO(L"_GetOnePicProperties: %s=%s", major, file);
    // Forms the attribute names: BgImage gives BgImgBlock and BgImgGrid, while an extra picture
    // has its own element and uses plain Block and Grid. The file and id attributes keep the full
    // major name, such as BgImageId.
    const std::wstring prefix = name == L"BgImage" ? L"BgImg" : name == L"IconImage" ? L"IconImg" : L"";
    const int blocks = ReadInt(m_parser, node, (prefix + L"Block").c_str());
    RECT source = ReadRect(m_parser, node, (prefix + L"SrcRect").c_str());
    RECT grid = ReadRect(m_parser, node, (prefix + L"Grid").c_str());
    const int mode = ReadInt(m_parser, node, (prefix + L"OpCode").c_str());
    // The key colour is given by Id and looked up in the copies that GetGlobalInfo stored, so the
    // skin must be loaded before its scenes. An unknown Id gives 0.
    const COLORREF key = _GetClrRefById(ReadInt(m_parser, node, (prefix + L"KeyColorId").c_str()));
    out->pos = ReadRect(m_parser, node, (prefix + L"Pos").c_str());
    const wchar_t* maskText = ReadText(m_parser, node, (prefix + L"Mask").c_str());
    // Declared at function level because mask may point into it and has to stay valid until
    // LoadPicture is called at the end.
    wchar_t maskPath[kMaxPath] = L"";
    const wchar_t* mask = nullptr;
    int maskId = 0;
    if (*maskText) {
        // When the mask is in neither folder, the name is passed on as written instead of being
        // dropped.
        mask = _GetFullPathByFileName(maskText, maskPath, kMaxPath) ? maskPath : maskText;
    } else {
        // Read only when no mask file is named, so a file name takes precedence over an id, as it
        // does for the picture.
        maskId = ReadInt(m_parser, node, (prefix + L"MaskId").c_str());
    }
    ST_PIC_INFO info{static_cast<signed char>(blocks == 0 ? 1 : blocks),
                     static_cast<DWORD>(mode),
                     key,
                     mask,
                     maskId,
                     &source,
                     &grid};
    out->image = LoadPicture(file, resourceId, displayType, info);
    return 0;
}

// The first match wins, so when several loaded skins define the same Id, the one loaded first
// supplies the colour. 0, which is also the value of black, is returned for an Id that is not
// found.
COLORREF CqSkinManager::_GetClrRefById(int id) {
    if (m_own->colors.empty()) {
        QFW_INFO(L"_GetClrRefById - The list of color style is empty.");
        return 0;
    }
    for (const SkinColorStyle& color : m_own->colors)
        if (color.Id == id) return color.ColorValue;
    return 0;
}

// Picks one bitmap out of either layout. When newer is given it alone is used, even if older is
// set and newer lacks the picture. index matters only for extra pictures and counts from 1. The
// returned pointer is the one held in the structure, with no copy made.
IqBitmap* CqSkinManager::GetIqBitmapFromPicSt(int kind, SkinImgStruct* older, SkinNewImgStruct* newer,
                                              int index) {
    if (newer) {
        const ST_PICTURE_INFO* picture = nullptr;
        const wchar_t* missing = nullptr;
        switch (kind) {
            case SKIN_PIC_BG:
                picture = newer->bg;
                missing = L"GetIqBitmapFromPicSt - Failed to get the background IqBitmap handler.";
                break;
            case SKIN_PIC_ICON:
                picture = newer->icon;
                missing = L"GetIqBitmapFromPicSt - Failed to get the icon IqBitmap handler.";
                break;
            case SKIN_PIC_EXTRA:
                // The bounds are tested before the cast to size_t below; an index of 0 would
                // otherwise wrap round to a huge position. With three extras, 1 to 3 are accepted
                // and 3 reads element 2.
                if (!newer->extras || index < 1 || index > static_cast<int>(newer->extras->size())) {
                    QFW_INFO(L"GetPicInfoFromPicList - The pointer of the list  or the index is invalid.");
                } else {
                    picture = (*newer->extras)[static_cast<size_t>(index - 1)];
                }
                missing = L"GetIqBitmapFromPicSt - Failed to get the Extra IqBitmap handler.";
                break;
            default:
                QFW_ERROR(L"GetIqBitmapFromPicSt - The picture type is invalid.");
                return nullptr;
        }
        // Covers both a missing record and a record whose bitmap did not load.
        if (!picture || !picture->image) {
            QFW_INFO(L"%s", missing);
            return nullptr;
        }
        return picture->image;
    }
    if (!older) {
        QFW_INFO(L"GetIqBitmapFromPicSt - There is no valid picture structure.");
        return nullptr;
    }
    IqBitmap* image = nullptr;
    switch (kind) {
        case SKIN_PIC_BG:
            image = older->bg;
            if (!image) QFW_INFO(L"GetIqBitmapFromPicSt - Failed to get the background IqBitmap handler.");
            return image;
        case SKIN_PIC_ICON:
            image = older->icon;
            if (!image) QFW_INFO(L"GetIqBitmapFromPicSt - Failed to get the icon IqBitmap handler.");
            return image;
        case SKIN_PIC_EXTRA:
            // The older layout has two extra slots; an index other than 1 or 2 gives null.
            image = index == 1 ? older->extra1 : index == 2 ? older->extra2 : nullptr;
            if (!image) QFW_INFO(L"GetIqBitmapFromPicSt - Failed to get the extra IqBitmap handler.");
            return image;
        default:
            QFW_ERROR(L"GetIqBitmapFromPicSt - The picture type is invalid.");
            return nullptr;
    }
}

// ---------------------------------------------------------------------------------------------
// Release

long CqSkinManager::ReleaseControls(SkinGroupList* groups) {
    if (!groups) {
        QFW_ERROR(L"ReleaseControls - The control list pointer is invalid.");
        return 2;
    }
    long result = 0;
    if (groups->empty()) {
        QFW_INFO(L"InitScene - There is no groups in this scene.");
        // An empty list is reported as 1 but is still deleted below, so this code does not mean
        // the caller keeps it.
        result = 1;
    }
    for (SkinGroup* group : *groups) {
        if (group->controls.empty()) QFW_INFO(L"InitScene - There is no controls in this group.");
        for (SkinCtrlStruct* control : group->controls) {
            // Goes before the control is deleted, since the pointer is read from it. Null is
            // accepted, which is what a control of the older layout needs.
            FreeNewPictures(control->newImg);
            delete control->ext;
            delete control;
        }
        delete group;
    }
    delete groups;
    return result;
}

// Frees the scene's picture records but not the detail structure, which stays with the caller.
long CqSkinManager::ReleaseSceneDetail(SkinSceneDetail* detail) {
    if (!detail) {
        QFW_ERROR(L"ReleaseSceneDetail - The scene detail pointer is invalid.");
        return 2;
    }
    FreeNewPictures(detail->newImg);
    // Without this reset a second release, or a later check of newImg, would use freed memory.
    detail->newImg = nullptr;
    return 0;
}

// Deletes the font and colour entries, including those added by a locale merge; info itself stays
// with the caller. The copies in m_own are not touched, so key colours can still be resolved for
// scenes loaded afterwards.
long CqSkinManager::ReleaseGlobalInfo(SkinGlobalInfo* info) {
    if (!info) {
        QFW_ERROR(L"ReleaseGlobalInfo - The pointer of the global information is invalid. (%u)", 1u);
        return 1;
    }
    FreeFonts(info->fonts);
    FreeColors(info->colors);
    return 0;
}
