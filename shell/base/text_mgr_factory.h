// Hands out the process-wide text-style table that every text item of the shell is configured
// from.
#pragma once

#include "base/font_style.h"

class CTextMgrFactory {
public:
    virtual ~CTextMgrFactory() = default;

    // Made on first use, so that the UI language and the language settings are read from the
    // handset the process runs on.
    static CFontStyleTable* GetFontStyleTable();

private:
    CTextMgrFactory() = default;
};
