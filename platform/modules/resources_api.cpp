// FindResource, LoadResource, LoadString: the resources compiled into each module.
#include <atomic>
#include <cstring>

#include "module_list.h"

using hs::modules::ModuleList;
using hs::modules::ResourceEntryRecord;
using hs::modules::ResourceSet;

namespace hs::modules {

namespace {
std::atomic<LANGID> g_preferred{0x0409};

HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, const WORD* language) {
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResourceEntryRecord* found = nullptr;
    DWORD error = ERROR_SUCCESS;
    WORD preferred = g_preferred.load(std::memory_order_relaxed);
    bool ok = ModuleList::Get().WithResources(
        module, [&](const ResourceSet& set) { found = set.Find(type, name, language, preferred, &error); });
    if (!ok) error = ERROR_INVALID_HANDLE;
    if (!found) SetLastError(error);
    return reinterpret_cast<HRSRC>(const_cast<ResourceEntryRecord*>(found));
}

// The record and its bytes, when hResInfo came from FindResource of a module still loaded.
bool Locate(HRSRC hResInfo, const ResourceEntryRecord** record, const unsigned char** data) {
    auto* r = reinterpret_cast<const ResourceEntryRecord*>(hResInfo);
    bool ok = r && ModuleList::Get().WithOwner(r, [&](const ResourceSet& set) { *data = set.Data(r); });
    if (!ok) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    *record = r;
    return true;
}

// The text of a string id: its block of 16 holds, per string, a length, the characters and a 0.
bool FindString(HINSTANCE instance, UINT id, const wchar_t** text, DWORD* length) {
    HRSRC block = Find(instance, RT_STRING, MAKEINTRESOURCE((id >> 4) + 1), nullptr);
    const ResourceEntryRecord* record = nullptr;
    const unsigned char* data = nullptr;
    if (!block || !Locate(block, &record, &data)) return false;
    size_t pos = 0;
    for (UINT i = 0;; ++i) {
        uint32_t n;
        if (record->size < sizeof n || pos > record->size - sizeof n) return false;
        std::memcpy(&n, data + pos, sizeof n);
        size_t chars = (static_cast<size_t>(n) + 1) * sizeof(wchar_t);
        if (chars > record->size - pos - sizeof n) return false;
        if (i == (id & 15)) {
            *text = reinterpret_cast<const wchar_t*>(data + pos + sizeof n);
            *length = n;
            return true;
        }
        pos += sizeof n + chars;
    }
}
}  // namespace

bool FindResourceData(HMODULE module, LPCWSTR type, LPCWSTR name, const void** data, DWORD* size) {
    const ResourceEntryRecord* record = nullptr;
    const unsigned char* bytes = nullptr;
    HRSRC found = Find(module, type, name, nullptr);
    if (!found || !Locate(found, &record, &bytes)) return false;
    *data = bytes;
    *size = record->size;
    return true;
}

void SetPreferredResourceLanguage(LANGID language) {
    g_preferred.store(language, std::memory_order_relaxed);
}

LANGID PreferredResourceLanguage() {
    return g_preferred.load(std::memory_order_relaxed);
}

}  // namespace hs::modules

extern "C" {

HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) {
    return hs::modules::Find(hModule, lpType, lpName, nullptr);
}

HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) {
    return hs::modules::Find(hModule, lpType, lpName, &wLanguage);
}

HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceEntryRecord* record = nullptr;
    const unsigned char* data = nullptr;
    if (!hs::modules::Locate(hResInfo, &record, &data)) return nullptr;
    return const_cast<unsigned char*>(data);
}

LPVOID LockResource(HGLOBAL hResData) {
    return hResData;
}

DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) {
    const ResourceEntryRecord* record = nullptr;
    const unsigned char* data = nullptr;
    if (!hs::modules::Locate(hResInfo, &record, &data)) return 0;
    return record->size;
}

// Resources live in the module's image; nothing to free.
BOOL FreeResource(HGLOBAL hResData) {
    return FALSE;
}

int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) {
    if (!lpBuffer || cchBufferMax < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    const wchar_t* text = nullptr;
    DWORD length = 0;
    if (!hs::modules::FindString(hInstance, uID, &text, &length) || length == 0) {
        if (cchBufferMax > 0) lpBuffer[0] = L'\0';
        if (text) SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
        return 0;
    }
    if (cchBufferMax == 0) {  // a read-only pointer to the text in the module
        *reinterpret_cast<const wchar_t**>(lpBuffer) = text;
        return static_cast<int>(length);
    }
    size_t n = length < static_cast<DWORD>(cchBufferMax) ? length : static_cast<size_t>(cchBufferMax) - 1;
    std::wmemcpy(lpBuffer, text, n);
    lpBuffer[n] = L'\0';
    return static_cast<int>(n);
}

}  // extern "C"
