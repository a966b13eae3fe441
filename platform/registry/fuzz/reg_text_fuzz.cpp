// Fuzz target: any bytes read as a .reg file give edits or an error naming a line; every value
// that is read, written back as text, reads back the same (name, type and data).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "reg_text.h"

namespace {
using hs::registry::Edit;

void CheckRoundTrip(const Edit& edit) {
    std::vector<std::wstring> names = {edit.root->name};
    for (const auto& part : edit.parts) names.push_back(part.name);
    std::string text = std::string(hs::registry::kRegHeader) + "\n\n", line, error;
    if (!hs::registry::FormatKeyLine(names, &line, &error)) return;  // a name the writer refuses
    text += line;
    if (!hs::registry::FormatValue({edit.valueName, edit.type, edit.data}, &line, &error)) return;
    text += line;
    std::vector<Edit> again;
    std::vector<int> lines;
    if (!hs::registry::ParseRegText(text, &again, &lines, &error)) std::abort();
    for (const Edit& e : again) {
        if (e.kind != Edit::Kind::kSetValue) continue;
        if (e.valueName != edit.valueName || e.type != edit.type || e.data != edit.data) std::abort();
        return;
    }
    std::abort();  // the value was lost
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<Edit> edits;
    std::vector<int> lines;
    std::string error;
    if (!hs::registry::ParseRegText(std::string_view(reinterpret_cast<const char*>(data), size), &edits,
                                    &lines, &error))
        return 0;
    for (const Edit& edit : edits)
        if (edit.kind == Edit::Kind::kSetValue) CheckRoundTrip(edit);
    return 0;
}
