/*
 * Keeps the process's list of modules and answers the loading, symbol, path and resource calls
 * from it. A handle takes one of three forms: the load address of a mapped object, the address of
 * an Alias for a library served by another object, or the address of a DataModule with its low bit
 * set. Modules announce themselves from their static initialisers through the Register functions,
 * which find the caller's object by an address inside it. Loading collects those announcements
 * during dlopen and runs each DllMain afterwards; detaching is hooked to the module's own unload.
 * loaderLock_ orders loads, frees and lookups, and is taken before lock_, which guards the tables.
 */
#include "module_list.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "elf_section.h"
#include "handset/host/not_supported.h"
#include "handset/host/text.h"
#include "program_table.h"
#include "running_program.h"

// The C++ runtime's own registration call: passing a module's dso handle makes the function run
// when that module is closed, or at process exit if it is still loaded then.
extern "C" int __cxa_atexit(void (*func)(void*), void* arg, void* dso);

namespace hs::modules {

namespace {
// The platform's own libraries that the system loads by name; the handset library serves them.
// A .def file with LIBRARY lines (handset_platform_exports) adds its libraries to these.
constexpr const wchar_t* kPlatformLibraries[] = {
    L"coredll.dll", L"aygshell.dll", L"imaging.dll",  L"cellcore.dll", L"ril.dll",      L"ossvcs.dll",
    L"phone.dll",   L"pimstore.dll", L"commctrl.dll", L"ole32.dll",    L"oleaut32.dll", L"wininet.dll",
    L"ws2.dll",     L"cemapi.dll",   L"gpsapi.dll",   L"mlang.dll",
};
// lpReserved of DllMain: set for a module linked at start and for detach at process end, NULL
// for LoadLibrary and FreeLibrary, as on the platform.
LPVOID const kProcessEnding = reinterpret_cast<LPVOID>(1);

// Per thread, because a module's initialisers run on the thread that called dlopen, so
// RegisterEntry finds the list belonging to that very load.
thread_local std::vector<uintptr_t>* t_pendingAttach = nullptr;  // set while LoadLibrary runs dlopen
// A counter, not a flag, since a DllMain run by dlclose may itself free another library.
thread_local int t_freeing = 0;                                  // set while FreeLibrary runs dlclose

// The base is the load address, which doubles as the HMODULE and as the key of modules_.
struct ObjectInfo {
    uintptr_t base = 0;
    std::string path;
};

bool ObjectAt(const void* address, ObjectInfo* info) {
    Dl_info dl{};
    if (!::dladdr(address, &dl) || !dl.dli_fbase) return false;
    info->base = reinterpret_cast<uintptr_t>(dl.dli_fbase);
    // The dynamic linker may report the main program under the name it was started with, so its
    // path comes from the running program's record instead.
    if (info->base == ProgramBase()) {
        info->path = ProgramHostPath();
    } else {
        info->path = dl.dli_fname ? dl.dli_fname : "";
    }
    return true;
}

// True only when an object starts exactly at `base`; an address in the middle of a mapped object
// does not count, nor does 0.
bool Mapped(uintptr_t base) {
    Dl_info dl{};
    return base && ::dladdr(reinterpret_cast<void*>(base), &dl) &&
           reinterpret_cast<uintptr_t>(dl.dli_fbase) == base;
}

uintptr_t BaseOfHandle(void* dl) {
    link_map* map = nullptr;
    ObjectInfo info;
    // A dlopen handle is not an address. l_ld points at the object's dynamic section, inside its
    // mapping, so ObjectAt yields the same base that dladdr gives elsewhere in the list.
    if (::dlinfo(dl, RTLD_DI_LINKMAP, &map) != 0 || !map || !ObjectAt(map->l_ld, &info)) return 0;
    return info.base;
}

// Device and inode recognise one file under different paths. When stat fails the outputs keep the
// values the caller put there.
void Identity(const std::string& path, dev_t* device, ino_t* inode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        *device = st.st_dev;
        *inode = st.st_ino;
    }
}

std::wstring WindowsPath(const std::wstring& name) {
    return L"\\Windows\\" + name;
}

// A handle of a module that is loaded already (NOLOAD loads nothing); the caller closes it.
void* OpenLoaded(const std::string& path) {
    // NOLOAD still adds a reference to an object it finds, hence the need to close the handle.
    return ::dlopen(path.c_str(), RTLD_LAZY | RTLD_NOLOAD);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Export tables

void ExportTable::Add(const HandsetExport* exports, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        // Ordinal 0 cannot be registered, because Proc takes 0 to mean a lookup by name.
        if (!exports[i].name || exports[i].ordinal == 0) continue;
        auto same = [&](const Export& e) { return e.ordinal == exports[i].ordinal; };
        // The first entry for an ordinal wins, so registering the same table twice changes
        // nothing.
        if (std::find_if(exports_.begin(), exports_.end(), same) != exports_.end()) continue;
        exports_.push_back(Export{exports[i].ordinal, exports[i].noName != 0, exports[i].name});
    }
}

const std::string* ExportTable::NameOf(WORD ordinal) const {
    for (const Export& e : exports_) {
        if (e.ordinal == ordinal) return &e.name;
    }
    return nullptr;
}

// Tells exports that may be reached by ordinal alone. Proc asks this before a lookup by name, as
// dlsym would find the symbol regardless.
bool ExportTable::IsNoName(const std::string& name) const {
    for (const Export& e : exports_) {
        if (e.noName && e.name == name) return true;
    }
    return false;
}

// ---------------------------------------------------------------------------------------------
// The list

ModuleList& ModuleList::Get() {
    static ModuleList* list = new ModuleList;  // leaked: modules detach during exit, after static destructors
    return *list;
}

ModuleList::ModuleList() {
    ObjectInfo self;
    // The address of a function in this file identifies the object the layer itself lives in; the
    // built-in aliases all start out served by it.
    if (ObjectAt(reinterpret_cast<const void*>(&ModuleList::DetachAtUnload), &self)) {
        handsetBase_ = self.base;
        handsetPath_ = self.path;
    }
    for (const wchar_t* name : kPlatformLibraries) {
        auto alias = std::make_unique<Alias>();
        alias->ceName = name;
        alias->server = handsetBase_;
        alias->serverPath = handsetPath_;
        aliases_.push_back(std::move(alias));
    }
}

// Looks up a module and checks that it is still the same object. The caller holds lock_, and must
// not be iterating over modules_, since a stale entry is erased here.
ModuleList::Module* ModuleList::Live(uintptr_t base) {
    auto it = modules_.find(base);
    if (it == modules_.end()) return nullptr;
    Dl_info dl{};
    bool mapped =
        ::dladdr(reinterpret_cast<void*>(base), &dl) && reinterpret_cast<uintptr_t>(dl.dli_fbase) == base;
    // An address can be reused after an unload, so the path must match too. The program is exempt
    // because its stored path comes from ProgramHostPath, not from dladdr.
    if (!mapped || (base != ProgramBase() && (!dl.dli_fname || it->second->path != dl.dli_fname))) {
        modules_.erase(it);  // unloaded behind our back; something else may live there now
        return nullptr;
    }
    return it->second.get();
}

ModuleList::Module& ModuleList::Ensure(uintptr_t base, const std::string& path) {
    auto it = modules_.find(base);
    // A different path at the same base means another object has taken the address; the old
    // record, with its exports and resources, is then replaced by an empty one.
    if (it != modules_.end() && it->second->path == path) return *it->second;
    auto module = std::make_unique<Module>();
    module->base = base;
    module->path = path;
    Identity(path, &module->device, &module->inode);
    Module& m = *module;
    // The map owns the record through a pointer, so the reference returned stays valid when other
    // entries are added or removed.
    modules_[base] = std::move(module);
    return m;
}

const std::wstring& ModuleList::CeName(Module& module) {
    // Worked out once and kept. The program and the layer's own object have fixed answers; others
    // are looked up by host path, and a name is made from the path when that finds nothing.
    if (module.ceName.empty()) {
        if (module.base == ProgramBase()) {
            module.ceName = ProgramCeNameOfProcess();
        } else if (module.base == handsetBase_) {
            module.ceName = L"coredll.dll";
        } else if (!ProgramCeName(module.path, &module.ceName)) {
            module.ceName = SynthesizedCeName(module.path, false);
        }
    }
    return module.ceName;
}

ModuleList::Alias* ModuleList::FindAlias(const std::wstring& ceName) {
    for (auto& alias : aliases_) {
        if (EqualsNoCase(alias->ceName, ceName)) return alias.get();
    }
    return nullptr;
}

// Compares addresses without following `module`, so any value can be tested, even one that is no
// handle at all.
ModuleList::Alias* ModuleList::AliasOf(HMODULE module) {
    for (auto& alias : aliases_) {
        if (reinterpret_cast<HMODULE>(alias.get()) == module) return alias.get();
    }
    return nullptr;
}

ModuleList::DataModule* ModuleList::DataOf(HMODULE module) {
    auto value = reinterpret_cast<uintptr_t>(module);
    // Load addresses and heap objects are even, so the low bit marks a data module: an object at
    // 0x5000 has the handle 0x5001. Here too the value is compared, not followed.
    if (!(value & 1)) return nullptr;
    for (auto& data : data_) {
        if ((reinterpret_cast<uintptr_t>(data.get()) | 1) == value) return data.get();
    }
    return nullptr;
}

// Decides what a name stands for without loading anything. The program table is asked first, then
// the served libraries, then the running program's own name; a name none of them knows stays
// kNone.
ModuleList::Resolved ModuleList::Resolve(LPCWSTR name) {
    Resolved r;
    std::wstring file;
    if (!name || !WindowsFileName(name, &file)) return r;
    if (!HasExtension(file)) file += L".dll";  // as the platform's loader completes a bare name
    std::string path;
    const ProgramTable& table = ProgramTable::Get();
    if (const ProgramEntry* entry = table.Find(file); entry && ResolveProgram(entry->ceName, &path)) {
        // The running program's own entry must give the program's base; sending it to dlopen as a
        // file would treat it as a separate module.
        r.kind = table.FindByFile(ProgramHostPath()) == entry ? Resolved::kProgram : Resolved::kFile;
        r.path = path;
        r.ceName = entry->ceName;
        return r;
    }
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // An alias whose server has been unloaded has server 0 and is passed over. The alias pointer
    // may outlive the guard, because aliases are added in this file but not removed.
    if (Alias* alias = FindAlias(file); alias && alias->server) {
        r.kind = Resolved::kAlias;
        r.alias = alias;
        return r;
    }
    if (EqualsNoCase(file, ProgramCeNameOfProcess())) {
        r.kind = Resolved::kProgram;
        r.path = ProgramHostPath();
        r.ceName = ProgramCeNameOfProcess();
    }
    return r;
}

// ---------------------------------------------------------------------------------------------
// Registration

void ModuleList::RegisterResources(const void* anchor, const unsigned char* blob, size_t size) {
    ObjectInfo info;
    // The anchor is an object inside the registering module, so its address tells which module is
    // calling.
    if (!ObjectAt(anchor, &info)) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Damaged resources are reported, but do not stop the module from loading.
    if (!Ensure(info.base, info.path).resources.Add(blob, size)) {
        std::fprintf(stderr, "handset: %s carries damaged resources\n", info.path.c_str());
    }
}

void ModuleList::RegisterExports(const void* anchor, const char* library, const HandsetExport* exports,
                                 size_t count) {
    ObjectInfo info;
    if (!ObjectAt(anchor, &info)) return;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Without a library name the table describes the module's own exports; with one, the module
    // offers to serve that library for the whole process.
    if (!library) {
        Ensure(info.base, info.path).exports.Add(exports, count);
        return;
    }
    std::wstring name = FromUtf8(library);
    Alias* alias = FindAlias(name);
    if (!alias) {
        aliases_.push_back(std::make_unique<Alias>());
        alias = aliases_.back().get();
        alias->ceName = name;
    }
    // A server that has gone gives up its claim, so that another module can take the library over;
    // otherwise the first server keeps it.
    if (alias->server && !Mapped(alias->server)) alias->server = 0;
    if (alias->server && alias->server != info.base) {
        std::fprintf(stderr, "handset: %s: %s is served by another module already\n", info.path.c_str(),
                     library);
        return;
    }
    alias->server = info.base;
    alias->serverPath = info.path;
    alias->exports.Add(exports, count);
}

void ModuleList::RegisterEntry(const void* anchor, void* dso, EntryPoint entry) {
    ObjectInfo info;
    if (!ObjectAt(anchor, &info)) return;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        Module& m = Ensure(info.base, info.path);
        m.entry = entry;
        m.dso = dso;
        // A module loaded again at the same address runs its initialisers again, so its state
        // starts afresh and it can attach once more.
        m.attach = Attach::kNone;
    }
    // At this point later initialisers of the same module may still be waiting, so the attach is
    // put off. A null list means that no LoadLibrary is under way on this thread.
    if (t_pendingAttach) {  // LoadLibrary attaches once dlopen has run all initialisers
        t_pendingAttach->push_back(info.base);
        return;
    }
    // Linked at start: the module's own initialisers have run by now.
    if (!RunAttach(info.base, kProcessEnding)) {
        std::fprintf(stderr, "handset: %s: DllMain failed at start; the program cannot run\n",
                     info.path.c_str());
        // Ends the process at once, without running exit handlers or static destructors.
        std::_Exit(1);
    }
}

// Calls DllMain for attaching, at most once per load. True also covers having nothing to do: no
// record, no entry point, or attached already.
bool ModuleList::RunAttach(uintptr_t base, LPVOID reserved) {
    EntryPoint entry = nullptr;
    void* dso = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        auto it = modules_.find(base);
        // Attaching already: its DllMain loads itself again.
        if (it == modules_.end() || !it->second->entry || it->second->attach == Attach::kAttached ||
            it->second->attach == Attach::kAttaching) {
            return true;
        }
        // Copies what the call needs, so that DllMain runs without lock_ and may come back into
        // this list.
        entry = it->second->entry;
        dso = it->second->dso;
        // Set before the call: if DllMain loads its own module, the nested RunAttach sees this
        // state and returns instead of calling it again.
        it->second->attach = Attach::kAttaching;
    }
    auto instance = reinterpret_cast<HINSTANCE>(base);
    bool attached = entry(instance, DLL_PROCESS_ATTACH, reserved) != FALSE;
    if (!attached) entry(instance, DLL_PROCESS_DETACH, reserved);  // as the platform does before unloading
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        // Looked up afresh, since DllMain may have loaded or freed modules and changed the map
        // meanwhile.
        auto it = modules_.find(base);
        if (it != modules_.end()) it->second->attach = attached ? Attach::kAttached : Attach::kFailed;
    }
    // Registered now, after every initialiser of the module, so that detach runs before its
    // static objects are destroyed: at dlclose, or at exit in the reverse order of attaching.
    if (attached) __cxa_atexit(&ModuleList::DetachAtUnload, reinterpret_cast<void*>(base), dso);
    return attached;
}

void ModuleList::DetachAtUnload(void* base) {
    ModuleList& list = Get();
    EntryPoint entry = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(list.lock_);
        auto it = list.modules_.find(reinterpret_cast<uintptr_t>(base));
        // Only an attached module is detached, and the state changes before the call, so one
        // attach brings at most one detach.
        if (it == list.modules_.end() || it->second->attach != Attach::kAttached) return;
        it->second->attach = Attach::kDetached;
        entry = it->second->entry;
    }
    // t_freeing tells the two cases apart: null while dlclose runs on behalf of this file, the
    // non-null marker when the process ends.
    entry(static_cast<HINSTANCE>(base), DLL_PROCESS_DETACH, t_freeing ? nullptr : kProcessEnding);
}

// ---------------------------------------------------------------------------------------------
// LoadLibrary, FreeLibrary

HMODULE ModuleList::Load(LPCWSTR name, DWORD flags) {
    if (!name || !*name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // LOAD_LIBRARY_AS_DATAFILE is the one flag accepted; a call with any other bit fails before
    // the name is looked at.
    if (flags & ~static_cast<DWORD>(LOAD_LIBRARY_AS_DATAFILE)) {
        NotSupported("LoadLibraryExW with these flags");
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // Held through dlopen and the DllMain calls. It comes before lock_ here and in Free, Proc and
    // Handle, so code holding lock_ alone must not go on to take it.
    std::lock_guard<std::recursive_mutex> loader(loaderLock_);
    Resolved target = Resolve(name);
    switch (target.kind) {
        case Resolved::kNone:
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        // Neither an alias nor the program is counted; Free accepts their handles and leaves them
        // in place.
        case Resolved::kAlias:
            return reinterpret_cast<HMODULE>(target.alias);
        case Resolved::kProgram:
            return reinterpret_cast<HMODULE>(ProgramBase());
        case Resolved::kFile:
            break;
    }
    if (flags & LOAD_LIBRARY_AS_DATAFILE) {
        void* loaded = OpenLoaded(target.path);
        // Not mapped as code, so just its resources are read and no initialiser or DllMain runs.
        if (!loaded) return LoadData(target);
        ::dlclose(loaded);  // loaded for real already: that module answers, as on the platform
    }
    return LoadObject(target);
}

// Opens the file, then attaches the modules that registered during dlopen. When one fails, the
// count and the dlopen reference are taken back.
HMODULE ModuleList::LoadObject(const Resolved& target) {
    std::vector<uintptr_t> pending;
    // Loads nest: an initialiser running inside dlopen may load another library. Restoring the
    // outer list keeps the two sets of modules apart.
    std::vector<uintptr_t>* outer = t_pendingAttach;
    t_pendingAttach = &pending;
    // RTLD_NOW makes an unresolved function fail the load here, not at its first call later on.
    void* dl = ::dlopen(target.path.c_str(), RTLD_NOW | RTLD_LOCAL);
    t_pendingAttach = outer;
    if (!dl) {
        const char* why = ::dlerror();
        std::fprintf(stderr, "handset: cannot load %s: %s\n", target.path.c_str(), why ? why : "?");
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    uintptr_t base = BaseOfHandle(dl);
    ObjectInfo info;
    // Takes the path as dladdr reports it, the same spelling the Register functions used; another
    // spelling would make Ensure replace the record.
    ObjectAt(reinterpret_cast<void*>(base), &info);
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        Module& m = Ensure(base, info.path);
        // Repeated dlopen calls on one object return the same handle, so one is kept, while
        // `loads` counts how many dlclose calls are owed.
        if (!m.dl) m.dl = dl;
        ++m.loads;
        // Loaded again after its attach failed while something else kept it mapped.
        if (m.entry && m.attach != Attach::kAttached &&
            std::find(pending.begin(), pending.end(), base) == pending.end()) {
            pending.push_back(base);
        }
    }
    // Dependencies initialise first, so they attach first.
    bool attached = true;
    for (uintptr_t b : pending) {
        // The null second argument tells DllMain that this is a LoadLibrary, not a start-up
        // attach. The first failure ends the loop, leaving later modules unattached.
        if (!RunAttach(b, nullptr)) {
            attached = false;
            break;
        }
    }
    if (attached) return reinterpret_cast<HMODULE>(base);

    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        Module& m = Ensure(base, info.path);
        if (--m.loads == 0) m.dl = nullptr;
    }
    // Dependencies that did attach are detached by this dlclose, and must see a FreeLibrary, not
    // the end of the process.
    ++t_freeing;
    ::dlclose(dl);
    --t_freeing;
    Sweep();
    // Set last, so that a DllMain run by the dlclose cannot overwrite it.
    SetLastError(ERROR_DLL_INIT_FAILED);
    return nullptr;
}

HMODULE ModuleList::LoadData(const Resolved& target) {
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        for (auto& data : data_) {
            // One file is read once: later loads share the bytes and the handle, and must be freed
            // as many times as they were made.
            if (data->path == target.path) {
                ++data->refs;
                return reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(data.get()) | 1);
            }
        }
    }
    auto data = std::make_unique<DataModule>();
    DWORD error = ReadElfSection(target.path, kResourceSection, &data->bytes);
    // Just these two errors refuse the load; with other results the bytes go on to AddSection as
    // they are.
    if (error == ERROR_FILE_NOT_FOUND || error == ERROR_BAD_EXE_FORMAT) {
        SetLastError(error == ERROR_FILE_NOT_FOUND ? ERROR_MOD_NOT_FOUND : ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    if (!data->resources.AddSection(data->bytes.data(), data->bytes.size())) {
        std::fprintf(stderr, "handset: %s carries damaged resources\n", target.path.c_str());
        SetLastError(ERROR_BAD_EXE_FORMAT);
        return nullptr;
    }
    data->ceName = target.ceName;
    data->path = target.path;
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // Computed before the move, which empties `data`; the object itself keeps its address inside
    // data_.
    auto handle = reinterpret_cast<HMODULE>(reinterpret_cast<uintptr_t>(data.get()) | 1);
    data_.push_back(std::move(data));
    return handle;
}

BOOL ModuleList::Free(HMODULE module) {
    std::lock_guard<std::recursive_mutex> loader(loaderLock_);
    void* dl = nullptr;
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        if (AliasOf(module)) return TRUE;
        if (DataModule* data = DataOf(module)) {
            if (--data->refs == 0) {
                // Erasing the entry destroys the bytes and the resource set with it, so the handle
                // and anything read through it are dead from here on.
                data_.erase(
                    std::find_if(data_.begin(), data_.end(), [&](auto& d) { return d.get() == data; }));
            }
            return TRUE;
        }
        auto base = reinterpret_cast<uintptr_t>(module);
        Module* m = Live(base);
        if (!m || m->loads == 0) {
            // Mapped but not counted by Load, so there is nothing to give back, and the call still
            // succeeds.
            if (Mapped(base)) return TRUE;  // linked at start: stays for the life of the process
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The handle is copied first, because the record may forget it on the next line. One
        // dlclose answers one earlier dlopen, even when other loads remain.
        dl = m->dl;
        if (--m->loads == 0) m->dl = nullptr;
    }
    ++t_freeing;
    ::dlclose(dl);
    --t_freeing;
    Sweep();
    return TRUE;
}

// Run after a dlclose, which may have unmapped dependencies as well: drops the records of objects
// that are gone and releases the libraries they served.
void ModuleList::Sweep() {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    std::vector<uintptr_t> bases;
    // The bases are collected first because Live erases stale entries, which would break a loop
    // running over the map itself.
    for (auto& [base, module] : modules_) bases.push_back(base);
    for (uintptr_t base : bases) Live(base);
    for (auto& alias : aliases_) {
        if (alias->server && alias->server != handsetBase_ && !Mapped(alias->server)) alias->server = 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Lookups

void* ModuleList::SymbolIn(uintptr_t base, const std::string& name) {
    void* handle = nullptr;
    bool close = false;
    if (base == ProgramBase()) {
        // Opened once and kept for the life of the process, so it is not closed below.
        static void* program = ::dlopen(nullptr, RTLD_LAZY);
        handle = program;
    } else {
        std::string path;
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            Module* m = Live(base);
            if (m && m->dl) {
                handle = m->dl;
            } else if (m) {
                path = m->path;
            } else {
                // A module that registered exports just for a library has no record of its own;
                // the alias still knows its path.
                for (auto& alias : aliases_) {
                    if (alias->server == base) path = alias->serverPath;
                }
            }
        }
        if (!handle && !path.empty()) {
            handle = OpenLoaded(path);
            close = true;
        }
    }
    if (!handle) return nullptr;
    void* symbol = ::dlsym(handle, name.c_str());
    // Gives back the reference OpenLoaded added; a handle kept in the record belongs to Load and
    // must stay open.
    if (close) ::dlclose(handle);
    // dlsym also searches what the module links; the platform finds only the module's own exports.
    ObjectInfo owner;
    // Asking a module for "malloc" would reach the C library through its dependencies; the owner's
    // base then differs and the lookup fails.
    if (!symbol || !ObjectAt(symbol, &owner) || owner.base != base) return nullptr;
    return symbol;
}

FARPROC ModuleList::Proc(HMODULE module, const char* name, WORD ordinal) {
    std::lock_guard<std::recursive_mutex> loader(loaderLock_);
    uintptr_t base = 0;
    std::string symbol;
    std::wstring platformLibrary;  // the CE name when `module` is a library the layer serves
    {
        std::lock_guard<std::recursive_mutex> guard(lock_);
        const ExportTable* exports = nullptr;
        if (Alias* alias = AliasOf(module)) {
            // A library without a server gives base 0, which skips the symbol search and ends in
            // ERROR_PROC_NOT_FOUND.
            base = alias->server;
            exports = &alias->exports;
            platformLibrary = alias->ceName;
        } else if (DataOf(module)) {
            SetLastError(ERROR_PROC_NOT_FOUND);
            return nullptr;
        } else {
            base = module ? reinterpret_cast<uintptr_t>(module) : ProgramBase();
            Module* m = Live(base);
            if (!m) {
                ObjectInfo info;
                // An unregistered object is accepted if the handle is exactly its load address; a
                // pointer into its middle is refused.
                if (!ObjectAt(reinterpret_cast<void*>(base), &info) || info.base != base) {
                    SetLastError(ERROR_INVALID_HANDLE);
                    return nullptr;
                }
                m = &Ensure(base, info.path);
            }
            exports = &m->exports;
        }
        // An ordinal goes before a name and is turned into the symbol's name through the export
        // table, since dlsym knows names alone. An unknown ordinal leaves `symbol` empty.
        if (ordinal) {
            const std::string* found = exports->NameOf(ordinal);
            if (found) symbol = *found;
        } else if (name && !exports->IsNoName(name)) {
            symbol = name;
        }
    }
    void* address = (base && !symbol.empty()) ? SymbolIn(base, symbol) : nullptr;
    if (!address) {
        // A platform library without the call: the program expected the phone to have it.
        if (!platformLibrary.empty()) {
            NotSupported("GetProcAddress of " +
                         (name ? "\"" + std::string(name) + "\"" : "ordinal " + std::to_string(ordinal)) +
                         " in " + ToUtf8(platformLibrary));
        }
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(address);
}

// Finds a module that is loaded already, without adding to its count, so the result must not be
// freed for this call.
HMODULE ModuleList::Handle(LPCWSTR name) {
    if (!name) return reinterpret_cast<HMODULE>(ProgramBase());
    std::lock_guard<std::recursive_mutex> loader(loaderLock_);
    Resolved target = Resolve(name);
    if (target.kind == Resolved::kAlias) return reinterpret_cast<HMODULE>(target.alias);
    if (target.kind == Resolved::kProgram) return reinterpret_cast<HMODULE>(ProgramBase());
    if (target.kind == Resolved::kFile) {
        dev_t device = 0;
        ino_t inode = 0;
        Identity(target.path, &device, &inode);
        {
            std::lock_guard<std::recursive_mutex> guard(lock_);
            std::vector<uintptr_t> bases;
            for (auto& [base, module] : modules_) {
                // Compared by file identity, as the resolved path and the path dladdr reported may
                // spell the same file differently.
                if (module->inode == inode && module->device == device) bases.push_back(base);
            }
            for (uintptr_t base : bases) {
                if (Live(base)) return reinterpret_cast<HMODULE>(base);
            }
        }
        if (void* dl = OpenLoaded(target.path)) {  // linked at start and never registered
            uintptr_t base = BaseOfHandle(dl);
            ObjectInfo info;
            bool found = base && ObjectAt(reinterpret_cast<void*>(base), &info);
            ::dlclose(dl);
            if (found) {
                std::lock_guard<std::recursive_mutex> guard(lock_);
                // Recording it lets the search above find the module next time.
                Ensure(base, info.path);
                return reinterpret_cast<HMODULE>(base);
            }
        }
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

// Gives the path a program sees, "\Windows\" plus the CE name, whatever the host path is. A null
// module means the program; false means the value is no module, which IsModule relies on.
bool ModuleList::CePath(HMODULE module, std::wstring* path) {
    if (!module) module = reinterpret_cast<HMODULE>(ProgramBase());
    ProgramCeNameOfProcess();  // reads the table before taking the lock
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (Alias* alias = AliasOf(module)) {
        *path = WindowsPath(alias->ceName);
        return true;
    }
    if (DataModule* data = DataOf(module)) {
        *path = WindowsPath(data->ceName);
        return true;
    }
    auto base = reinterpret_cast<uintptr_t>(module);
    Module* m = Live(base);
    if (!m) {
        ObjectInfo info;
        if (!ObjectAt(module, &info) || info.base != base) return false;
        m = &Ensure(base, info.path);
    }
    *path = WindowsPath(CeName(*m));
    return true;
}

bool ModuleList::IsModule(HMODULE module) {
    std::wstring path;
    return CePath(module, &path);
}

// Passes the module's resources to `use` while lock_ is held, so that no other thread can unload
// the record meanwhile; the reference is good for the length of the call.
bool ModuleList::WithResources(HMODULE module, const std::function<void(const ResourceSet&)>& use) {
    if (!module) module = reinterpret_cast<HMODULE>(ProgramBase());
    std::lock_guard<std::recursive_mutex> guard(lock_);
    if (DataModule* data = DataOf(module)) {
        use(data->resources);
        return true;
    }
    uintptr_t base = reinterpret_cast<uintptr_t>(module);
    // A served library has no resources of its own and shows those of its server.
    if (Alias* alias = AliasOf(module)) base = alias->server;
    if (Module* m = Live(base)) {
        use(m->resources);
        return true;
    }
    ObjectInfo info;
    if (base && ObjectAt(reinterpret_cast<void*>(base), &info) && info.base == base) {
        // A mapped object that registered nothing gets an empty set, so the caller can tell "no
        // such resource" from "no such module", which returns false.
        use(ResourceSet{});  // a module without resources
        return true;
    }
    return false;
}

// Finds the set a resource record belongs to from its address alone, searching loaded modules and
// then data modules. As above, `use` runs under lock_.
bool ModuleList::WithOwner(const void* record, const std::function<void(const ResourceSet&)>& use) {
    std::lock_guard<std::recursive_mutex> guard(lock_);
    for (auto& [base, module] : modules_) {
        if (module->resources.Owns(record)) {
            use(module->resources);
            return true;
        }
    }
    for (auto& data : data_) {
        if (data->resources.Owns(record)) {
            use(data->resources);
            return true;
        }
    }
    return false;
}

bool ModuleList::ResolveFile(LPCWSTR cePath, std::string* hostPath) {
    if (!cePath) return false;
    if (ResolveProgram(cePath, hostPath)) return true;
    Resolved target = Resolve(cePath);
    std::lock_guard<std::recursive_mutex> guard(lock_);
    // The name of a served library leads to the host file of the module serving it; other kinds
    // found by Resolve give false here.
    if (target.kind == Resolved::kAlias && !target.alias->serverPath.empty()) {
        *hostPath = target.alias->serverPath;
        return true;
    }
    return false;
}

}  // namespace hs::modules
