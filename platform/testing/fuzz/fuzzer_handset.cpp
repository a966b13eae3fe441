// The libFuzzer program's handset: a fresh one in a temporary folder, removed when the program
// ends. tools/fuzz gives each program its own HANDSET_ROOT instead, which is then kept: the
// libraries' static constructors run before this one and may already look for a handset.
#include <stdlib.h>

#include <filesystem>
#include <string>

namespace {
std::string* g_root = nullptr;

void RemoveHandset() {
    std::error_code ignored;
    std::filesystem::remove_all(*g_root, ignored);
}

__attribute__((constructor(101))) void MakeHandset() {
    if (getenv("HANDSET_ROOT")) return;
    g_root = new std::string((std::filesystem::temp_directory_path() / "handset-fuzz-XXXXXX").string());
    if (!mkdtemp(g_root->data())) abort();
    setenv("HANDSET_ROOT", g_root->c_str(), 1);
    std::atexit(RemoveHandset);
}
}  // namespace
