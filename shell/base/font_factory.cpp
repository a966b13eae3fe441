/*
 * Shares fonts through a list owned by one instance, which is created on the first call to
 * Instance. Load searches the list for a font with the same attributes and, if there is none,
 * creates and appends one. The list holds one reference to each font, and every successful Load
 * adds another that the caller must release. Deinitialize deletes the instance and gives up the
 * list's references.
 */
#include "base/font_factory.h"

#include "base/locks.h"
#include "base/trace.h"

namespace {

FontFactory* g_factory = nullptr;

// Creating the singleton and searching-then-appending must each be atomic.
CMclCritSec& FactoryLock() {
    static CMclCritSec lock;
    return lock;
}

}  // namespace

FontFactory::FontFactory() {
    DebugTrace(L"QorHome FontFactory::FontFactory()");
}

FontFactory::~FontFactory() {
    DebugTrace(L"QorHome FontFactory::~FontFactory()");
    // A font still held by a text item lives on until the item releases it.
    for (int i = 0; i < GetCount(); ++i) (*GetAt(i))->Release();
    RemoveAll();
    DebugTrace(L"QorHome FontFactory::~FontFactory() End");
}

FontFactory* FontFactory::Instance() {
    CAutoLock lock(FactoryLock().GetCritSec());
    if (g_factory == nullptr) {
        DebugTrace(L"QorHome FontFactory::Instance() new itself");
        // A failed allocation leaves the pointer null, so the caller gets null and the next call
        // tries again.
        g_factory = new (std::nothrow) FontFactory();
        DebugTrace(L"QorHome FontFactory::Instance() new itself End");
    }
    return g_factory;
}

void FontFactory::Deinitialize() {
    CAutoLock lock(FactoryLock().GetCritSec());
    if (g_factory == nullptr) return;
    DebugTrace(L"QorHome FontFactory::Deinitialize() delete itself");
    delete g_factory;
    // Cleared so that a later Instance call builds a new, empty factory instead of returning the
    // deleted one.
    g_factory = nullptr;
    DebugTrace(L"QorHome FontFactory::Deinitialize() delete itself End");
}

HRESULT FontFactory::Load(const wchar_t* face, int size, bool bold, bool italic, Font** font,
                          bool noClearType, int escapement) {
    if (face == nullptr || font == nullptr) {
        DebugTrace(L"QorHome FontFactory::Load End E_INVALIDARG");
        return E_INVALIDARG;
    }
    CAutoLock lock(FactoryLock().GetCritSec());
    for (int i = 0; i < GetCount(); ++i) {
        Font* known = *GetAt(i);
        // Every attribute must match: the same face at sizes 12 and 14 gives two entries.
        if (known->GetFace().Equals(face, TRUE) && known->GetSize() == size && known->IsBold() == bold &&
            known->IsItalic() == italic && known->GetNoClearType() == noClearType &&
            known->GetEscapement() == escapement) {
            known->AddRef();
            *font = known;
            DebugTrace(L"QorHome FontFactory::Load End S_OK");
            return S_OK;
        }
    }

    Font* created = new (std::nothrow) Font();
    if (created == nullptr) {
        DebugTrace(L"QorHome FontFactory::Load End E_OUTOFMEMORY");
        return E_OUTOFMEMORY;
    }
    HRESULT hr = created->Create(face, size, bold, italic, noClearType, escapement);
    if (FAILED(hr)) {
        // The count is still 1 here, so Release deletes the font; *font is left unwritten.
        created->Release();
        return hr;
    }
    if (!Add(created)) {  // the list keeps the creation reference
        created->Release();
        DebugTrace(L"QorHome FontFactory::Load End E_FAIL");
        return E_FAIL;
    }
    // The count goes from 1 to 2, so the caller's Release leaves the font alive in the list for
    // the next Load.
    created->AddRef();
    *font = created;
    DebugTrace(L"QorHome FontFactory::Load End");
    return S_OK;
}
