// Text styles: how each kind of label looks (face, size, DrawText flags, colour, bold, italic,
// rectangle, ClearType), answered from the registry when a complete style is stored there, else
// from built-in defaults that depend on the style id and the user-interface language.
#pragma once

#include <windows.h>

#include <mutex>

#include "base/layout_records.h"

class CFontStyle {
public:
    static constexpr int kFaceChars = 512;
    // What a lookup fills; the rest of the face stays zero.
    static constexpr int kFilledFaceChars = 256;

    CFontStyle();
    ~CFontStyle() = default;

    const wchar_t* GetFace() const { return face_; }
    int GetSize() const { return size_; }
    UINT GetFormat() const { return format_; }
    COLORREF GetColor() const { return colour_; }
    bool IsBold() const { return bold_; }
    bool IsItalic() const { return italic_; }
    bool GetNoClearType() const { return noClearType_; }
    void GetRect(CPosRect* rect) const { *rect = rect_; }

private:
    friend class CFontStyleTable;

    wchar_t face_[kFaceChars];
    int size_ = 10;
    UINT format_ = 0;
    COLORREF colour_ = RGB(255, 255, 255);
    bool bold_ = false;
    bool italic_ = false;
    CPosRect rect_;
    bool noClearType_ = true;
};

class CFontStyleTable {
public:
    // Reads the UI language and, for traditional and simplified Chinese, the language settings.
    CFontStyleTable();
    virtual ~CFontStyleTable() = default;
    CFontStyleTable(const CFontStyleTable&) = delete;
    CFontStyleTable& operator=(const CFontStyleTable&) = delete;

    // False only when neither the registry nor the id's defaults nor those of id 72 apply. The
    // large-view variant is asked for with largeView exactly 1.
    bool GetStyle(int styleId, int index, CFontStyle* style, int largeView);
    // The dialog controls' styles: the registry, else the dialog defaults, with no fall-back.
    bool GetDialogStyle(int styleId, int index, CFontStyle* style);

    LANGID GetUILanguage() const { return uiLanguage_; }
    int GetCjk() const { return cjk_; }
    bool GetForceClearType() const { return forceClearType_; }
    int GetEnhanceFontSize() const { return enhanceFontSize_; }

private:
    enum class FaceKind { Regular, Thin, Tahoma };
    struct DefaultStyle;
    static const DefaultStyle kDefaults[];
    static const DefaultStyle* FindDefault(int styleId, int index);

    // The key path of the first table row that answers the request; false when none does.
    static bool StylePath(int styleId, int index, bool largeView, wchar_t* path, size_t capacity);
    static bool ReadStored(const wchar_t* path, CFontStyle* style);
    void ChooseFaces();
    const wchar_t* Face(FaceKind kind) const;
    void ApplyDefault(const DefaultStyle& row, bool largeView, CFontStyle* style) const;
    bool ApplyDialogDefault(int styleId, CFontStyle* style);
    void Finish(CFontStyle* style) const;

    const wchar_t* regularFace_ = nullptr;
    const wchar_t* thinFace_ = nullptr;
    const wchar_t* traditionalChineseFace_ = nullptr;
    LANGID uiLanguage_ = 0;
    int cjk_ = 0;
    bool forceClearType_ = true;
    int enhanceFontSize_ = 0;
    // GetStyle runs on the user-interface thread and the tab loader; faces are chosen once.
    std::once_flag facesChosen_;
};
