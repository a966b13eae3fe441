/*
 * Answers three questions about the running process, each worked out on the first call and kept:
 * where its image lies, its file and its CE name, which is derived from that file's path.
 */
#include "running_program.h"

#include <dlfcn.h>
#include <sys/auxv.h>
#include <unistd.h>

#include "program_table.h"

namespace hs::modules {

uintptr_t ProgramBase() {
    static const uintptr_t base = [] {
        Dl_info dl{};
        // AT_PHDR points into the program's own image, so dladdr yields that image's base.
        if (::dladdr(reinterpret_cast<void*>(::getauxval(AT_PHDR)), &dl) && dl.dli_fbase) {
            return reinterpret_cast<uintptr_t>(dl.dli_fbase);
        }
        return uintptr_t{0};
    }();
    return base;
}

const std::string& ProgramHostPath() {
    static const std::string* path = [] {
        char buffer[4096];
        ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
        return new std::string(buffer, n > 0 ? static_cast<size_t>(n) : 0);
    }();
    return *path;
}

const std::wstring& ProgramCeNameOfProcess() {
    static const std::wstring* name = [] {
        const ProgramEntry* entry = ProgramTable::Loaded().FindByFile(ProgramHostPath());
        return new std::wstring(entry ? entry->ceName : SynthesizedCeName(ProgramHostPath(), true));
    }();
    return *name;
}

}  // namespace hs::modules
