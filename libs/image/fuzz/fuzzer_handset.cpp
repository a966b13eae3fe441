// The libFuzzer program's handset: a fresh one in a temporary folder, set before the first input
// and removed when the program ends.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {
std::string g_root;
void RemoveHandset() {
    std::error_code ignored;
    std::filesystem::remove_all(g_root, ignored);
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    g_root = (std::filesystem::temp_directory_path() / "qorimage-fuzz-XXXXXX").string();
    if (!mkdtemp(g_root.data())) return 1;
    setenv("HANDSET_ROOT", g_root.c_str(), 1);
    std::atexit(RemoveHandset);
    return 0;
}
