// The process-wide store of shared fonts: the same face (ignoring case), size and attributes
// always give the same Font. The factory keeps one reference to each font until it is destroyed.
#pragma once

#include "base/font.h"
#include "base/list.h"

class FontFactory : public List<Font*> {
public:
    // Created on first use; reached from the user-interface thread and the tab loader.
    static FontFactory* Instance();
    // At shut-down, after the tab loader has ended. A later Instance makes a new, empty factory.
    static void Deinitialize();

    // On success *font holds one reference for the caller, who releases it.
    HRESULT Load(const wchar_t* face, int size, bool bold, bool italic, Font** font, bool noClearType,
                 int escapement);

    ~FontFactory() override;

private:
    FontFactory();
};
