// The modules of this process: every loaded program and library the layer has heard of (by
// LoadLibrary or by the registration code built into it), the platform's own libraries that the
// handset library serves, and resource-only modules loaded as data files.
//
// An HMODULE is, by kind:
//   program, library   the address where its image starts (stable while it is loaded)
//   platform library   the address of its Alias record inside the handset library
//   data file          the address of its DataModule record with the low bit set
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "handset/modules.h"
#include "handset/host/modules.h"
#include "resource_blob.h"

namespace hs::modules {

using EntryPoint = BOOL (*)(HINSTANCE, DWORD, LPVOID);

// Ordinals of one module or platform library, from its .def file.
class ExportTable {
public:
    void Add(const HandsetExport* exports, size_t count);
    const std::string* NameOf(WORD ordinal) const;
    bool IsNoName(const std::string& name) const;

private:
    struct Export {
        WORD ordinal;
        bool noName;
        std::string name;
    };
    std::vector<Export> exports_;
};

class ModuleList {
public:
    static ModuleList& Get();

    // Registration from the code built into modules; runs while they initialise.
    void RegisterResources(const void* anchor, const unsigned char* blob, size_t size);
    void RegisterExports(const void* anchor, const char* library, const HandsetExport* exports, size_t count);
    void RegisterEntry(const void* anchor, void* dso, EntryPoint entry);

    // The API; each sets the last error when it fails.
    HMODULE Load(LPCWSTR name, DWORD flags);
    BOOL Free(HMODULE module);
    FARPROC Proc(HMODULE module, const char* name, WORD ordinal);
    HMODULE Handle(LPCWSTR name);
    bool CePath(HMODULE module, std::wstring* path);
    bool IsModule(HMODULE module);
    // Runs use with the module's resources under the list's lock; false (ERROR_INVALID_HANDLE) when
    // module names no module.
    bool WithResources(HMODULE module, const std::function<void(const ResourceSet&)>& use);
    // The resources that hold this entry record, of whichever module.
    bool WithOwner(const void* record, const std::function<void(const ResourceSet&)>& use);
    // The built file behind a CE path, also for the platform's own libraries (the handset library).
    bool ResolveFile(LPCWSTR cePath, std::string* hostPath);

    static void DetachAtUnload(void* base);

private:
    enum class Attach { kNone, kAttaching, kAttached, kDetached, kFailed };
    struct Module {
        uintptr_t base = 0;
        std::string path;
        dev_t device = 0;
        ino_t inode = 0;
        std::wstring ceName;  // filled at first need: reading the program table may build the handset
        void* dl = nullptr;   // our dlopen handle while LoadLibrary references are held
        int loads = 0;
        EntryPoint entry = nullptr;
        void* dso = nullptr;
        Attach attach = Attach::kNone;
        ResourceSet resources;
        ExportTable exports;
    };
    struct Alias {
        std::wstring ceName;
        uintptr_t server = 0;  // the module that serves its functions; 0 once that one is gone
        std::string serverPath;
        ExportTable exports;
    };
    struct DataModule {
        std::wstring ceName;
        std::string path;
        std::vector<unsigned char> bytes;
        ResourceSet resources;
        int refs = 1;
    };
    struct Resolved {
        enum Kind { kNone, kFile, kAlias, kProgram } kind = kNone;
        std::string path;
        std::wstring ceName;
        Alias* alias = nullptr;
    };

    ModuleList();

    Resolved Resolve(LPCWSTR name);
    Module* Live(uintptr_t base);
    Module& Ensure(uintptr_t base, const std::string& path);
    const std::wstring& CeName(Module& module);
    Alias* AliasOf(HMODULE module);
    DataModule* DataOf(HMODULE module);
    Alias* FindAlias(const std::wstring& ceName);
    HMODULE LoadObject(const Resolved& target);
    HMODULE LoadData(const Resolved& target);
    bool RunAttach(uintptr_t base, LPVOID reserved);
    void Sweep();
    void* SymbolIn(uintptr_t base, const std::string& name);

    std::recursive_mutex lock_;        // the lists below; never held across dlopen, dlclose or DllMain
    std::recursive_mutex loaderLock_;  // one load, free or lookup at a time, DllMain calls included
    std::map<uintptr_t, std::unique_ptr<Module>> modules_;
    std::vector<std::unique_ptr<Alias>> aliases_;  // never freed: their addresses are handles
    std::vector<std::unique_ptr<DataModule>> data_;
    uintptr_t handsetBase_ = 0;
    std::string handsetPath_;
};

}  // namespace hs::modules
