/*
 * Gives windows fonts out of a shared list that is searched before a font is created.
 * SetControlFontByStyle looks up a dialog style and hands its values to SetControlFont, which gets
 * the font from FindOrCreate and sends it to the window. Search and insertion happen under one
 * lock, so two threads asking for the same font get the same handle.
 */
#include "base/control_font.h"

#include "base/cstr.h"
#include "base/list.h"
#include "base/locks.h"
#include "base/text_mgr_factory.h"

namespace {

struct ControlFont {
    CStr face;
    int height;
    bool bold;
    HFONT font;
};

CMclCritSec& ControlFontLock() {
    static CMclCritSec lock;
    return lock;
}

// Never freed: a control keeps drawing with its font for as long as it lives.
List<ControlFont*>& ControlFonts() {
    static List<ControlFont*>* fonts = new List<ControlFont*>();
    return *fonts;
}

HFONT FindOrCreate(const wchar_t* face, int height, bool bold) {
    CAutoLock lock(ControlFontLock().GetCritSec());
    List<ControlFont*>& fonts = ControlFonts();
    for (int i = 0; i < fonts.GetCount(); ++i) {
        ControlFont* known = *fonts.GetAt(i);
        // The face is compared without case: "Tahoma" and "tahoma" share a font.
        if (known->height == height && known->bold == bold && known->face.Equals(face, TRUE))
            return known->font;
    }
    LOGFONTW lf = {};
    lf.lfHeight = height;
    lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    // LF_FACESIZE is 32, so a face longer than 31 characters gives no font.
    if (FAILED(StringCchCopyW(lf.lfFaceName, LF_FACESIZE, face))) return nullptr;
    HFONT font = CreateFontIndirectW(&lf);
    if (font == nullptr) return nullptr;
    ControlFont* entry = new (std::nothrow) ControlFont{CStr(), height, bold, font};
    // A font that cannot be recorded is deleted, or later calls would keep creating ones that
    // nothing finds again.
    if (entry == nullptr || !entry->face.Assign(face) || !fonts.Add(entry)) {
        delete entry;
        DeleteObject(font);
        return nullptr;
    }
    return font;
}

}  // namespace

void SetControlFont(HWND window, const wchar_t* face, int height, bool bold) {
    if (window == nullptr || face == nullptr) return;
    HFONT font = FindOrCreate(face, height, bold);
    if (font != nullptr) SendMessageW(window, WM_SETFONT, WPARAM(font), TRUE);
}

void SetControlFontByStyle(HWND window, int styleId, int index) {
    CFontStyle style;
    if (CTextMgrFactory::GetFontStyleTable()->GetDialogStyle(styleId, index, &style))
        SetControlFont(window, style.GetFace(), style.GetSize(), style.IsBold());
}
