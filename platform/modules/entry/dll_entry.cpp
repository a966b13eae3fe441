// Built into each module that handset_module_entry() names: hands the module's DllMain to the
// layer, which calls it with DLL_PROCESS_ATTACH once the module's initialisers have run (at once
// when the module is linked at start, after dlopen under LoadLibrary) and with DLL_PROCESS_DETACH
// when the module unloads or the process ends.
#include "handset/host/modules.h"
#include "handset/modules.h"

extern "C" __attribute__((visibility("hidden"))) void* __dso_handle;  // this module's, from the C runtime

namespace {
struct DllEntry {
    DllEntry() { HandsetRegisterEntry(this, &__dso_handle, &DllMain); }
};
DllEntry g_entry;
}  // namespace
