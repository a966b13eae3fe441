// HFONT objects and the stock fonts.
#include "font_object.h"

#include <algorithm>
#include <cstring>

#include "handset/gdi.h"

namespace hs::text {

namespace {

// Wraps a LOGFONTW as a GDI font object and supplies the stock fonts. A FontObject keeps its own
// copy of the description and gets its FontInstance on the first call to instance().
// SelectedFontOf is the way from a device context to that instance, with the system font in place
// of a font object of another kind. Stock fonts take the same route: MakeStockFont wraps what
// StockLogFont describes, and is registered with the GDI during static initialisation.
void CopyFace(LOGFONTW& lf, const wchar_t* face) {
    std::fill(std::begin(lf.lfFaceName), std::end(lf.lfFaceName), L'\0');
    for (size_t i = 0; i + 1 < LF_FACESIZE && face[i]; ++i) lf.lfFaceName[i] = face[i];
}

// The GDI asks for each stock font once, on first use; the factory is in place before any code
// of the process can select a font, because the library installs it while it loads.
const bool kStockFactoryInstalled = [] {
    gdi::SetStockFontFactory(&MakeStockFont);
    return true;
}();

}  // namespace

FontObject::FontObject(const LOGFONTW& lf) : lf_(lf) {
    // A face name that fills the whole array loses its last character to the terminator.
    lf_.lfFaceName[LF_FACESIZE - 1] = L'\0';
}

DWORD FontObject::ObjectType() const {
    return OBJ_FONT;
}

// Without a buffer the answer is the size needed. A buffer smaller than the structure gets only
// its first bytes: a size of 20 copies 20 and returns 20.
int FontObject::Describe(int size, void* buffer) const {
    if (!buffer) return sizeof(LOGFONTW);
    if (size <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    int n = std::min<int>(size, sizeof(LOGFONTW));
    std::memcpy(buffer, &lf_, n);
    return n;
}

std::shared_ptr<FontInstance> FontObject::instance() const {
    // Threads that ask at the same time wait for one realisation. A null result counts as done
    // too, so this object does not try again.
    std::call_once(realised_, [this] { instance_ = FontInstance::Get(lf_); });
    return instance_;
}

// On failure `out` has been written but its instance is null. logFont points into the font object,
// so it must not be used after that object is gone.
bool SelectedFontOf(const gdi::DcAccess& dc, SelectedFont* out) {
    if (auto* font = dynamic_cast<const FontObject*>(dc.font())) {
        out->instance = font->instance();
        out->logFont = &font->logFont();
    } else {
        static const FontObject* system = new FontObject(StockLogFont(SYSTEM_FONT));
        out->instance = system->instance();
        out->logFont = &system->logFont();
    }
    if (!out->instance) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return false;
    }
    return true;
}

LOGFONTW StockLogFont(int stockIndex) {
    (void)kStockFactoryInstalled;
    LOGFONTW lf{};
    // Negative, so it is taken as the character height and not the cell height.
    lf.lfHeight = -SystemCharHeight();
    lf.lfWeight = FW_NORMAL;
    lf.lfCharSet = DEFAULT_CHARSET;
    lf.lfQuality = DEFAULT_QUALITY;
    switch (stockIndex) {
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case SYSTEM_FIXED_FONT:
            lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
            CopyFace(lf, L"Courier New");
            break;
        default:  // SYSTEM_FONT, DEFAULT_GUI_FONT, ANSI_VAR_FONT, DEVICE_DEFAULT_FONT
            lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
            CopyFace(lf, SystemFaceName());
            break;
    }
    return lf;
}

std::shared_ptr<gdi::GdiObject> MakeStockFont(int stockIndex) {
    // Indices that are not fonts are turned away here, because StockLogFont would describe the
    // system face for them.
    switch (stockIndex) {
        case OEM_FIXED_FONT:
        case ANSI_FIXED_FONT:
        case ANSI_VAR_FONT:
        case SYSTEM_FONT:
        case DEVICE_DEFAULT_FONT:
        case SYSTEM_FIXED_FONT:
        case DEFAULT_GUI_FONT:
            return std::make_shared<FontObject>(StockLogFont(stockIndex));
        default:
            return nullptr;
    }
}

}  // namespace hs::text
