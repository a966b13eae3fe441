// CStrList: a list of heap strings that the list copies, owns and deletes. Null elements are
// allowed; empty texts are refused.
#pragma once

#include <windows.h>

#include "base/list.h"

class CStrList {
public:
    CStrList() = default;
    CStrList(const CStrList&) = delete;
    CStrList& operator=(const CStrList&) = delete;
    virtual ~CStrList();

    BOOL Add(const wchar_t* text);
    BOOL SetAt(int index, const wchar_t* text);
    const wchar_t* GetAt(int index) const;
    int GetCount() const { return items_.GetCount(); }
    void RemoveAll();
    // Frees this list's strings, then takes over the other's; the other is left empty.
    void TakeFrom(CStrList& other);

private:
    List<const wchar_t*> items_;
};
