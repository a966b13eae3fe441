// FindResource, LoadResource, LoadString: the resources compiled into each module.
#include <atomic>
#include <cstring>
#include <cwchar>
#include <map>
#include <mutex>

#include "handset/host/registry.h"
#include "handset/kernel.h"
#include "handset/locale.h"
#include "handset/registry.h"
#include "module_list.h"

using hs::modules::ModuleList;
using hs::modules::ResourceEntryRecord;
using hs::modules::ResourceSet;

namespace hs::modules {

namespace {

// The user-interface language that resources follow. Reading it costs a registry read, more than a
// whole string lookup, so it is read again only after a write to the setting (from any process) has
// signalled the watch's event.
class UiLanguage {
public:
    static UiLanguage& Get() {
        // Kept to the end of the process: lookups may run while statics are destroyed.
        static UiLanguage* language = new UiLanguage;
        return *language;
    }

    LANGID Current() {
        if (!watched_) return GetUserDefaultUILanguage();
        if (WaitForSingleObject(changed_, 0) == WAIT_OBJECT_0) {
            std::lock_guard<std::mutex> lock(mutex_);
            // Reset before reading: a write after the read signals again.
            if (WaitForSingleObject(changed_, 0) == WAIT_OBJECT_0) {
                ResetEvent(changed_);
                language_.store(GetUserDefaultUILanguage(), std::memory_order_relaxed);
            }
        }
        return language_.load(std::memory_order_relaxed);
    }

private:
    UiLanguage() {
        // Signalled from the start, so that the first lookup reads the setting.
        changed_ = CreateEventW(nullptr, TRUE, TRUE, nullptr);
        watched_ = changed_ && hs::registry::WatchValue(HKEY_CURRENT_USER, L"MUI", L"CurLang", changed_) != 0;
    }

    HANDLE changed_ = nullptr;
    bool watched_ = false;  // without a watch, the setting is read at every lookup
    std::mutex mutex_;
    std::atomic<LANGID> language_{0x0409};
};

std::atomic<LANGID> g_override{0};  // 0: follow the user-interface language
thread_local bool t_readingLanguage = false;

WORD Preferred() {
    LANGID chosen = g_override.load(std::memory_order_relaxed);
    if (chosen != 0) return chosen;
    // The registry and the kernel never look up resources, but a lookup made while the language is
    // being read must not wait for itself.
    if (t_readingLanguage) return 0x0409;
    t_readingLanguage = true;
    chosen = UiLanguage::Get().Current();
    t_readingLanguage = false;
    return chosen;
}

// The program's language modules "<program>.0%x.mui" beside it, loaded for their resources only on
// first use and kept (a missing one is remembered too).
class LanguageModules {
public:
    static LanguageModules& Get() {
        static LanguageModules* modules = new LanguageModules;  // lookups may run while statics go
        return *modules;
    }

    HMODULE For(HMODULE program, WORD language) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            auto it = loaded_.find(language);
            if (it != loaded_.end()) return it->second;
        }
        wchar_t path[MAX_PATH];
        const DWORD length = GetModuleFileNameW(program, path, MAX_PATH);
        HMODULE module = nullptr;
        if (length > 0 && length + 10 < MAX_PATH) {
            swprintf(path + length, MAX_PATH - length, L".0%x.mui", unsigned(language));
            const DWORD error = GetLastError();
            module = LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE);
            SetLastError(error);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        auto [it, added] = loaded_.emplace(language, module);
        if (!added && module) FreeLibrary(module);  // another thread was first
        return it->second;
    }

private:
    std::mutex mutex_;
    std::map<WORD, HMODULE> loaded_;
};

const ResourceEntryRecord* FindIn(HMODULE module, LPCWSTR type, LPCWSTR name, const WORD* language,
                                  WORD preferred, DWORD* error) {
    const ResourceEntryRecord* found = nullptr;
    if (!ModuleList::Get().WithResources(module, [&](const ResourceSet& set) {
            found = set.Find(type, name, language, preferred, error);
        }))
        *error = ERROR_INVALID_HANDLE;
    return found;
}

// A program's own resources come from its language module of the interface language first, then
// from its English one, then from the program.
const ResourceEntryRecord* FindInLanguageModules(HMODULE module, LPCWSTR type, LPCWSTR name, WORD preferred) {
    HMODULE program = GetModuleHandleW(nullptr);
    if (!program || (module && module != program)) return nullptr;
    for (WORD language : {preferred, WORD(0x0409)}) {
        if (language == 0) continue;
        if (HMODULE mui = LanguageModules::Get().For(program, language)) {
            DWORD ignored = ERROR_SUCCESS;
            if (const ResourceEntryRecord* found = FindIn(mui, type, name, nullptr, language, &ignored))
                return found;
        }
        if (language == 0x0409) break;
    }
    return nullptr;
}

HRSRC Find(HMODULE module, LPCWSTR type, LPCWSTR name, const WORD* language) {
    if (!type || !name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const ResourceEntryRecord* found = nullptr;
    DWORD error = ERROR_SUCCESS;
    WORD preferred = language ? 0 : Preferred();
    if (!language) {
        if (const ResourceEntryRecord* own = FindInLanguageModules(module, type, name, preferred))
            return reinterpret_cast<HRSRC>(const_cast<ResourceEntryRecord*>(own));
    }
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

// 0 ends the override: lookups follow the user-interface language again.
void SetPreferredResourceLanguage(LANGID language) {
    g_override.store(language, std::memory_order_relaxed);
}

LANGID PreferredResourceLanguage() {
    return Preferred();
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
