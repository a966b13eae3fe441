// HFONT objects: a logical font in the process's GDI object table, realised on first use.
#pragma once

#include <memory>
#include <mutex>

#include "font_instance.h"
#include "handset/host/gdi.h"

namespace hs::text {

class FontObject : public gdi::GdiObject {
public:
    explicit FontObject(const LOGFONTW& lf);
    DWORD ObjectType() const override;
    int Describe(int size, void* buffer) const override;

    const LOGFONTW& logFont() const { return lf_; }
    // Null when no installed font can be read.
    std::shared_ptr<FontInstance> instance() const;

private:
    LOGFONTW lf_;
    mutable std::once_flag realised_;
    mutable std::shared_ptr<FontInstance> instance_;
};

// The font a DC draws with: its selected font, or the system font while the DC holds a font
// that is not one of ours (the GDI's placeholder before the stock fonts were made).
struct SelectedFont {
    std::shared_ptr<FontInstance> instance;
    const LOGFONTW* logFont = nullptr;
};
bool SelectedFontOf(const gdi::DcAccess& dc, SelectedFont* out);

// The LOGFONT of a stock font (SYSTEM_FONT, DEFAULT_GUI_FONT, the fixed fonts ...).
LOGFONTW StockLogFont(int stockIndex);
// Installed as the GDI's stock font factory when the library loads.
std::shared_ptr<gdi::GdiObject> MakeStockFont(int stockIndex);

}  // namespace hs::text
