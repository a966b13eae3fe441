// Fuzz target: any bytes read as a module's resource section, and as a module file, give
// resources or an error; nothing is read outside the bytes.
#include <unistd.h>
#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "elf_section.h"
#include "resource_blob.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A copy of exactly the input's size, so that a read past the end is seen.
    std::vector<unsigned char> section(data, data + size);
    hs::modules::ResourceSet set;
    if (set.AddSection(section.data(), section.size())) {
        const WORD english = 0x0409;
        for (WORD type : {WORD(2), WORD(3), WORD(4), WORD(5), WORD(6), WORD(16)}) {
            for (WORD name = 1; name <= 4; ++name) {
                DWORD error = 0;
                const auto* record =
                    set.Find(MAKEINTRESOURCE(type), MAKEINTRESOURCE(name), nullptr, english, &error);
                if (record) set.Data(record);
                set.Find(MAKEINTRESOURCE(type), MAKEINTRESOURCE(name), &english, english, &error);
            }
        }
        DWORD error = 0;
        set.Find(L"PNG", L"NAMED", nullptr, english, &error);
    }
    static const std::string file = [] {
        const char* root = std::getenv("HANDSET_ROOT");
        return std::string(root ? root : "/tmp") + "/module-fuzz-" + std::to_string(getpid());
    }();
    if (FILE* f = std::fopen(file.c_str(), "wb")) {
        std::fwrite(data, 1, size, f);
        std::fclose(f);
        std::vector<unsigned char> bytes;
        hs::modules::ReadElfSection(file, hs::modules::kResourceSection, &bytes);
    }
    return 0;
}
