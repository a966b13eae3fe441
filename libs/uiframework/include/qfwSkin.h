// qorFrame skins: the skin manager reads a skin XML file (fonts, colours, locales, a resource library
// and one Scene element per layout) and hands the scene loader plain descriptions of it. Texts in
// the descriptions point into the parsed document: valid until the next LoadSkin.
#pragma once

#include <vector>

#include "qfwImageManager.h"

class XmlParserInstance;
class XmlNode;

struct SkinFontStyle {
    int Id;
    const wchar_t* FontName;
    int FontSize;
    int FontWeight;
    WORD FontStyle;  // bit 0 bold, 1 italic, 2 underline, 3 strike-out
};

struct SkinColorStyle {
    int Id;
    COLORREF ColorValue;
};

struct SkinGlobalInfo {
    const wchar_t* ResFilePath = L"";
    const wchar_t* CountryCode = L"";
    int FontSizeUnit = 0;  // 0 not given, 1 "Pixel", 2 "Point"
    std::vector<SkinFontStyle*> fonts;
    std::vector<SkinColorStyle*> colors;
};

struct SkinCommUi {
    DWORD style;
    DWORD exStyle;
    RECT pos;
    int bgColorId;
    int textId;
    RECT textPos;
    int fontId;
    int textColorIds[8];
    WORD textColorCount;
    int margin[4];
};

// Pictures of the older form.
struct SkinImgStruct {
    int displayType = 1;
    IqBitmap* bg = nullptr;
    IqBitmap* icon = nullptr;
    IqBitmap* extra1 = nullptr;
    IqBitmap* extra2 = nullptr;
};

struct ST_PICTURE_INFO {
    IqBitmap* image;
    RECT pos;
};
using LIST_PICTURES = std::vector<ST_PICTURE_INFO*>;

// Pictures of the newer form.
struct SkinNewImgStruct {
    int displayType = 1;
    WORD count = 0;
    ST_PICTURE_INFO* bg = nullptr;
    ST_PICTURE_INFO* icon = nullptr;
    LIST_PICTURES* extras = nullptr;
};

struct SkinSceneDetail {
    const wchar_t* name = L"";
    SkinCommUi comm{};
    SkinImgStruct img;
    SkinNewImgStruct* newImg = nullptr;
};

struct SkinCtrlExtended {
    int Interval;
    RECT ThumbPos;
    int MovePixel;
    BOOL IsMove2Target;
};

struct SkinCtrlStruct {
    int id = 0;
    const wchar_t* typeName = L"";
    const wchar_t* friendlyName = L"";
    SkinCommUi comm{};
    WORD listColumn = 0, listRow = 0;
    WORD sipLayout = 0;
    int hitExp[4] = {};
    SkinImgStruct img;
    SkinNewImgStruct* newImg = nullptr;
    SkinCtrlExtended* ext = nullptr;
};

struct SkinGroup {
    int index = 0;
    const wchar_t* name = L"";
    std::vector<SkinCtrlStruct*> controls;
    int count = 0;
};
using SkinGroupList = std::vector<SkinGroup*>;

enum : int { SKIN_PIC_BG = 1, SKIN_PIC_ICON = 2, SKIN_PIC_EXTRA = 3 };

struct CqSkinManagerOwn;

class QFW_API CqSkinManager {
public:
    explicit CqSkinManager(CqImageManager* images);
    ~CqSkinManager();
    QFW_NO_COPY(CqSkinManager);

    // The process-wide instance every scene host hands out.
    static CqSkinManager* Instance();

    // 0 success, 1 not found or failed, 2 invalid argument, 3 out of memory (or the parser's code).
    long LoadSkin(LPCWSTR skinFile, SkinGlobalInfo* out, LPCWSTR countryCode);
    long LoadScene(LPCWSTR sceneName, SkinSceneDetail* out, SkinGroupList** groups);
    IqBitmap* GetIqBitmapFromPicSt(int kind, SkinImgStruct* older, SkinNewImgStruct* newer, int index);
    long ReleaseControls(SkinGroupList* groups);
    long ReleaseSceneDetail(SkinSceneDetail* detail);
    long ReleaseGlobalInfo(SkinGlobalInfo* info);

    HINSTANCE GetResourceModule() const { return m_resources; }
    bool IsNewerForm() const { return m_form == 1; }

    // The folder of the running program, then the Windows folder; false when neither holds the file
    // or the path would not fit 260 characters.
    static bool _GetFullPathByFileName(LPCWSTR name, wchar_t* out, size_t capacity);

private:
    long GetGlobalInfo(SkinGlobalInfo* out);
    long _GetLocaleInfo(SkinGlobalInfo* out, LPCWSTR countryCode);
    long _MergeLocaleInfo2Global(XmlNode* locale, SkinGlobalInfo* out);
    long _GetFontList(XmlNode* list, std::vector<SkinFontStyle*>* fonts);
    long _GetColorList(XmlNode* list, std::vector<SkinColorStyle*>* colors);
    long GetSceneInfo(LPCWSTR sceneName, SkinSceneDetail* out, XmlNode** node);
    long GetAllCtrlsInScene(XmlNode* scene, SkinGroupList* groups);
    long _ProcessDivNode(XmlNode* div, SkinGroup* group);
    long _ProcessCtrlNode(XmlNode* node, SkinCtrlStruct* control);
    long _FillCommUiStruct(XmlNode* node, SkinCommUi* comm);
    long _FillImgStruct(XmlNode* node, SkinImgStruct* pictures);
    long _FillNewImgStruct(XmlNode* node, SkinNewImgStruct* pictures);
    long _GetOnePicProperties(XmlNode* node, LPCWSTR major, int displayType, ST_PICTURE_INFO* out);
    long _ProcessNewExtraPics(XmlNode* node, int displayType, SkinNewImgStruct* pictures);
    COLORREF _GetClrRefById(int id);
    int DisplayTypeOf(XmlNode* node);
    IqBitmap* LoadPicture(LPCWSTR file, int resourceId, int displayType, ST_PIC_INFO& info);
    XmlNode* FindSection(LPCWSTR name);

    CqImageManager* m_images;
    XmlParserInstance* m_parser = nullptr;
    HINSTANCE m_resources = nullptr;
    int m_form = 0;
    CqSkinManagerOwn* m_own;
};

// Parses up to `capacity` decimal ints separated by commas or blanks; the number read.
QFW_API int _ConvertStr2IntArray(LPCWSTR text, int* out, int capacity);
