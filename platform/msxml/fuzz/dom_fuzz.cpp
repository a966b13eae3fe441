// Fuzz target: any bytes loaded as a file and as text give a tree or nothing; every shown node of a
// tree gives its name, text and markup, the whole tree its bytes and an XPath walk, never a crash.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "dom_tree.h"

namespace {
void Walk(const hs::msxml::Tree& tree, xmlNodePtr node, int depth) {
    if (depth > 64) return;
    hs::msxml::NodeName(node);
    std::string text;
    hs::msxml::NodeText(node, &text);
    hs::msxml::NodeMarkup(node, &text);
    for (xmlNodePtr child : hs::msxml::ShownChildren(node)) Walk(tree, child, depth + 1);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool started = (hs::msxml::StartLibrary(), true);
    (void)started;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    for (bool fromText : {false, true}) {
        hs::msxml::TreePtr tree = hs::msxml::ParseTree(bytes, fromText);
        if (!tree) continue;
        Walk(*tree, tree->DocNode(), 0);
        std::string out;
        hs::msxml::DocumentBytes(tree->Doc(), &out);
        std::vector<xmlNodePtr> nodes;
        hs::msxml::SelectNodes(tree->Doc(), tree->DocNode(), "//*[@*]", &nodes);
    }
    return 0;
}
