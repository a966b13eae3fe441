// The libFuzzer program's handset: a fresh one in a temporary folder, set before the first input.
#include <stdlib.h>

#include <filesystem>
#include <string>

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    static std::string root = (std::filesystem::temp_directory_path() / "imaging-fuzz-XXXXXX").string();
    if (!mkdtemp(root.data())) return 1;
    setenv("HANDSET_ROOT", root.c_str(), 1);
    return 0;
}
