/*
 * Keeps a list of string pointers in which each non-null element is a heap copy owned by the list.
 * Add and SetAt make the copy before they touch the list, so a failure changes nothing. RemoveAll
 * deletes the strings before it drops the pointers.
 */
#include "base/str_list.h"

#include <new>

namespace {

// A heap copy of a non-empty text, or null when the text is empty or memory runs out.
wchar_t* CopyText(const wchar_t* text) {
    size_t length = 0;
    if (FAILED(StringCchLengthW(text, STRSAFE_MAX_CCH, &length)) || length == 0) return nullptr;
    wchar_t* copy = new (std::nothrow) wchar_t[length + 1];
    if (copy == nullptr) return nullptr;
    if (FAILED(StringCchCopyW(copy, length + 1, text))) {
        delete[] copy;
        return nullptr;
    }
    return copy;
}

}  // namespace

CStrList::~CStrList() {
    RemoveAll();
}

BOOL CStrList::Add(const wchar_t* text) {
    if (text == nullptr) return items_.Add(nullptr) ? TRUE : FALSE;
    wchar_t* copy = CopyText(text);
    if (copy == nullptr) return FALSE;
    // The list did not take the pointer, so the copy still belongs to this method.
    if (!items_.Add(copy)) {
        delete[] copy;
        return FALSE;
    }
    return TRUE;
}

BOOL CStrList::SetAt(int index, const wchar_t* text) {
    if (index < 0 || index >= items_.GetCount()) return FALSE;
    wchar_t* copy = nullptr;
    if (text != nullptr) {
        copy = CopyText(text);
        if (copy == nullptr) return FALSE;
    }
    const wchar_t** slot = items_.GetAt(index);
    // The old string goes only after the copy exists, so text may point at the very element being
    // replaced. Deleting a null element does nothing.
    delete[] * slot;
    *slot = copy;
    return TRUE;
}

const wchar_t* CStrList::GetAt(int index) const {
    if (index < 0 || index >= items_.GetCount()) return nullptr;
    return *items_.GetAt(index);
}

void CStrList::RemoveAll() {
    if (items_.GetCount() == 0 && items_.GetData() == nullptr) return;
    for (int i = 0; i < items_.GetCount(); ++i) delete[] * items_.GetAt(i);
    items_.RemoveAll();
}

void CStrList::TakeFrom(CStrList& other) {
    // Without this test RemoveAll would free the strings about to be taken.
    if (&other == this) return;
    RemoveAll();
    // For a moment both lists hold the same pointers. The other's items_ is then emptied directly,
    // because its own RemoveAll would delete the strings now owned here.
    items_.CopyFrom(other.items_);
    // Out of memory the strings stay with the other list.
    if (items_.GetCount() == other.items_.GetCount()) other.items_.RemoveAll();
}
