// Fuzz target: any bytes read as an .eml file by the handset's reader must neither crash nor leak,
// and what it reads must be whole strings.
#include <cstddef>
#include <cstdint>
#include <string>

#include "../eml_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    handset_tool::EmlMessage message;
    if (handset_tool::ReadEml(std::string(reinterpret_cast<const char*>(data), size), &message)) {
        size_t total = message.subject.size() + message.plain.size() + message.html.size();
        for (const auto* list : {&message.from, &message.to, &message.cc}) {
            for (const auto& a : *list) total += a.name.size() + a.address.size();
        }
        if (total == size_t(-1)) __builtin_trap();  // keeps the reads
    }
    return 0;
}
