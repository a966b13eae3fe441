// Fuzz target: any bytes, decoded and read as a skin file, must neither crash nor leak.
#include <cstddef>
#include <cstdint>

#include "xml_document_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    XmlNode* root = qorxml::ReadDocument(data, size);
    XmlNode* child = nullptr;
    for (BOOL more = root && root->GetFirstChild(&child); more; more = root->GetNextChild(&child)) {
        child->GetAttributeColor(L"color", 0);
    }
    XmlNodeAccess::DeleteTree(root);
    return 0;
}
