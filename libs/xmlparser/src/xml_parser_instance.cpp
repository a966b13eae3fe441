// XmlParserInstance and the library's exports.
#include <cstring>

#include "xml_attribute_values.h"
#include "xml_document_reader.h"
#include "xml_internal.h"

namespace {

// Holds one loaded tree and answers questions about it with status codes. LoadFile replaces the
// tree, FindNode searches it, and the getters work on a node the caller passes in. Nodes found in
// the tree belong to it, so they are gone after the next LoadFile or when the instance is
// released. The exported functions create and delete the instance.
bool IsEmpty(const wchar_t* text) {
    return !text || !*text;
}

// FindNode's test of one element.
bool Matches(XmlNode* node, const wchar_t* name, const wchar_t* attributeName, const wchar_t* attributeText,
             const int* attributeNumber) {
    if (std::wcscmp(node->GetName(), name) != 0) return false;
    // Without an attribute name the element's name alone decides.
    if (IsEmpty(attributeName)) return true;
    // Text goes before a number when both are given. A missing attribute reads as empty text,
    // which cannot equal the non-empty text asked for.
    if (!IsEmpty(attributeText))
        return std::wcscmp(node->GetAttribute(attributeName, L""), attributeText) == 0;
    if (attributeNumber) {
        // Present and a number: two different defaults cannot both come back.
        int value = node->GetAttributeInt(attributeName, -1);
        // A missing attribute gives -1 and then -2, so it never matches; one holding "-1" gives -1
        // both times and matches the number -1.
        return value == node->GetAttributeInt(attributeName, -2) && value == *attributeNumber;
    }
    // An attribute name with neither text nor number to compare matches no element.
    return false;
}

}  // namespace

XmlParserInstance* XmlNodeAccess::NewInstance() {
    return new (std::nothrow) XmlParserInstance;
}

XmlParserInstance::~XmlParserInstance() {
    XmlNodeAccess::DeleteTree(m_root);
}

DWORD XmlParserInstance::LoadFile(const wchar_t* path) {
    if (IsEmpty(path)) return QORXML_BAD_ARGUMENT;
    // The old tree goes before the new file is read, so a load that fails leaves the instance
    // without a tree.
    XmlNodeAccess::DeleteTree(m_root);
    // Keeps the member from pointing at the deleted tree while the file is read.
    m_root = nullptr;
    m_root = qorxml::ReadDocumentFile(path);
    return m_root ? QORXML_OK : QORXML_FAILED;
}

// QORXML_FAILED stands for no tree, no match or a stack that could not grow; out is null in each
// of these cases.
DWORD XmlParserInstance::FindNode(const wchar_t* name, XmlNode** out, const wchar_t* attributeName,
                                  const wchar_t* attributeText, const int* attributeNumber) {
    if (IsEmpty(name) || !out) return QORXML_BAD_ARGUMENT;
    *out = nullptr;
    if (!m_root) return QORXML_FAILED;
    // Depth first below the root, each child's subtree before the child itself.
    struct Frame {
        XmlNode* node;
        XmlNodeListCell* next;
    };
    // A stack in place of recursion, so the depth of the file does not use up the thread's stack.
    // Each frame holds an element and the next of its children to visit.
    qorxml::PodStack<Frame> open;
    if (!open.Push(Frame{m_root, m_root->Children().Head()})) return QORXML_FAILED;
    while (!open.Empty()) {
        Frame& frame = open.Top();
        if (frame.next) {
            XmlNode* child = frame.next->node;
            // The frame moves on before the push, since the reference is not used again once
            // another frame lies on top.
            frame.next = frame.next->next;
            if (!open.Push(Frame{child, child->Children().Head()})) return QORXML_FAILED;
            continue;
        }
        XmlNode* node = frame.node;
        open.Pop();
        // The root itself is never a result. For a root holding a (with b inside) and c, the order
        // of the tests is b, a, c; of two nested elements with the same name the inner one is
        // found first.
        if (node != m_root && Matches(node, name, attributeName, attributeText, attributeNumber)) {
            *out = node;
            return QORXML_OK;
        }
    }
    return QORXML_FAILED;
}

DWORD XmlParserInstance::GetChildNodes(XmlNode* node, XmlNodeList* list) {
    if (!node || !list) return QORXML_BAD_ARGUMENT;
    // Collected in a list of its own first, so that a failure halfway adds nothing to the
    // caller's.
    XmlNodeList children;
    for (XmlNodeListCell* cell = node->Children().Head(); cell; cell = cell->next) {
        if (!children.Append(cell->node)) return QORXML_FAILED;  // the caller's list unchanged
    }
    // Adds behind what the list already holds. The cells move over, and the local list has none
    // left to free.
    list->Splice(&children);
    return list->Count() > 0 ? QORXML_OK : QORXML_FAILED;
}

DWORD XmlParserInstance::GetAttributeRect(const wchar_t* attributeName, XmlNode* node, RECT* out) {
    if (IsEmpty(attributeName) || !node || !out) return QORXML_BAD_ARGUMENT;
    // A missing attribute leaves the rectangle as it was; an empty one holds no numbers.
    const wchar_t* text = node->GetAttribute(attributeName, nullptr);
    if (!text) return QORXML_FAILED;
    return qorxml::ReadRect(text, out) == qorxml::RectText::kRect ? QORXML_OK : QORXML_FAILED;
}

// A missing attribute is no error here, unlike in GetAttributeRect: the colour is then 0 and the
// answer QORXML_OK.
DWORD XmlParserInstance::GetAttributeColor(const wchar_t* attributeName, XmlNode* node, COLORREF* out) {
    if (IsEmpty(attributeName) || !node || !out) return QORXML_BAD_ARGUMENT;
    *out = node->GetAttributeColor(attributeName, 0);
    return QORXML_OK;
}

// A missing attribute gives 0 and QORXML_OK, the same answer as for a stored 0.
DWORD XmlParserInstance::GetAttributeInt(const wchar_t* attributeName, XmlNode* node, int* out) {
    if (IsEmpty(attributeName) || !node || !out) return QORXML_BAD_ARGUMENT;
    *out = node->GetAttributeInt(attributeName, 0);
    return QORXML_OK;
}

// A missing attribute gives empty text, not null.
DWORD XmlParserInstance::GetAttributeString(const wchar_t* attributeName, XmlNode* node,
                                            const wchar_t** out) {
    if (IsEmpty(attributeName) || !node || !out) return QORXML_BAD_ARGUMENT;
    *out = node->GetAttribute(attributeName, L"");
    return QORXML_OK;
}

// An element without text gives null and QORXML_FAILED.
DWORD XmlParserInstance::GetNodeText(XmlNode* node, const wchar_t** out) {
    if (!node || !out) return QORXML_BAD_ARGUMENT;
    *out = node->GetText();
    return *out ? QORXML_OK : QORXML_FAILED;
}

extern "C" DWORD qorCreateXmlParserInstance(XmlParserInstance** out) {
    if (!out) return QORXML_BAD_ARGUMENT;
    // An instance already in out is deleted first, so the caller must pass null or an instance
    // from an earlier call, never an uninitialised pointer.
    delete *out;
    *out = XmlNodeAccess::NewInstance();
    return *out ? QORXML_OK : QORXML_OUT_OF_MEMORY;
}

// Null is allowed, as deleting null does nothing.
extern "C" DWORD qorReleaseXmlParserInstance(XmlParserInstance* instance) {
    delete instance;
    return QORXML_OK;
}
