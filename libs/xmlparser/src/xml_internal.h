// What the library's sources share: character classes of the dialect, a non-throwing stack and
// the door into the nodes' private parts.
#pragma once

#include <cstdlib>
#include <cstring>
#include <cwctype>
#include <initializer_list>
#include <new>

#include "qorXMLParser.h"
#include "xml_memory.h"

namespace qorxml {

// ---- Character classes ------------------------------------------------------------------------

enum CharClass : unsigned char {
    kSpace = 1,
    kEndsName = 2,   // white space " ' / < = > ? and NUL
    kEndsValue = 4,  // " ' < > and NUL
};

struct CharTable {
    unsigned char ascii[128];
    constexpr CharTable() : ascii() {
        // A NUL would cut the name, value or text it stood in, so it is none of them: the element
        // fails instead of reading back as something else.
        ascii[0] = kEndsName | kEndsValue;
        for (int c = 0x09; c <= 0x0D; ++c) ascii[c] = kSpace | kEndsName;
        ascii[' '] = kSpace | kEndsName;
        for (char c : {'"', '\'', '<', '>'}) ascii[static_cast<int>(c)] = kEndsName | kEndsValue;
        for (char c : {'/', '=', '?'}) ascii[static_cast<int>(c)] = kEndsName;
    }
};
inline constexpr CharTable kChars;

// White space as the C library's wide space class has it.
inline bool IsSpace(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return kChars.ascii[c] & kSpace;
    return std::iswspace(static_cast<wint_t>(c)) != 0;
}
inline bool EndsName(wchar_t c) {
    if (static_cast<unsigned>(c) < 128) return kChars.ascii[c] & kEndsName;
    return IsSpace(c);
}
inline bool EndsValue(wchar_t c) {
    return static_cast<unsigned>(c) < 128 && (kChars.ascii[c] & kEndsValue);
}

// ---- Names that survive a save and a load ---------------------------------------------------------

// True when name can be written as an element or attribute name and read back unchanged.
bool IsStorableName(const wchar_t* name);
// True when text can be written as an attribute value (no quote, "<" or ">").
bool IsStorableValue(const wchar_t* text);

// ---- A stack of plain values that reports, never throws, when memory runs out --------------------

template <class T>
class PodStack {
public:
    PodStack() = default;
    ~PodStack() {
        if (m_items != m_inline) qorxml::Free(m_items);
    }
    PodStack(const PodStack&) = delete;
    PodStack& operator=(const PodStack&) = delete;

    bool Push(const T& item) {
        if (m_size == m_capacity && !Grow()) return false;
        m_items[m_size++] = item;
        return true;
    }
    // The next item's place, to be filled in and kept with Commit; NULL when memory ran out.
    T* Slot() {
        if (m_size == m_capacity && !Grow()) return nullptr;
        return &m_items[m_size];
    }
    void Commit() { ++m_size; }
    T& Top() { return m_items[m_size - 1]; }
    void Pop() { --m_size; }
    bool Empty() const { return m_size == 0; }
    size_t Size() const { return m_size; }
    void Truncate(size_t size) { m_size = size; }
    T& operator[](size_t index) { return m_items[index]; }

private:
    bool Grow() {
        size_t capacity = m_capacity * 2;
        T* items = static_cast<T*>(qorxml::Allocate(capacity * sizeof(T)));
        if (!items) return false;
        std::memcpy(static_cast<void*>(items), m_items, m_size * sizeof(T));
        if (m_items != m_inline) qorxml::Free(m_items);
        m_items = items;
        m_capacity = capacity;
        return true;
    }

    static constexpr size_t kInline = 32;
    T m_inline[kInline];
    T* m_items = m_inline;
    size_t m_size = 0;
    size_t m_capacity = kInline;
};

}  // namespace qorxml

namespace qorxml {
class XmlArena;
}

// The library's own access to nodes and instances.
//
// A node's block holds a header (the arena of its tree, or NULL for a heap block), the node and
// its name; a loaded node's block goes on with the node's attributes.
struct XmlNodeAccess {
    static constexpr size_t kHeader = 16;
    struct Header {
        qorxml::XmlArena* arena;
    };

    // A heap node named by the first length characters of name (at most kXmlMaxName); NULL when
    // memory ran out.
    static XmlNode* NewNode(const wchar_t* name, size_t length);
    static XmlParserInstance* NewInstance();
    // The text lives with the node's tree.
    static void SetText(XmlNode* node, wchar_t* text) { node->m_text = text; }
    static XmlNodeList& ChildList(XmlNode* node) { return node->m_children; }
    // Marks the tree of a loaded node as changed (see XmlArena::ReleaseTree); nothing for a heap node.
    static void MarkChanged(XmlNode* node);
    static void TableChanged(XmlAttributeTable* table);
    // Deletes a tree that the library loaded or built: an unchanged loaded tree goes with its arena.
    static void DeleteTree(XmlNode* root);
    static void AdoptLoaded(XmlNode* node, XmlAttribute* entries, DWORD count) {
        node->m_attributes.AdoptLoaded(entries, count);
    }
    // A loaded node's block starts with the list cell that holds it in its parent's children, so that
    // a walk through the tree reads its memory front to back: kLoadedCell bytes, then the node's
    // header and the node (kLoadedNode bytes in all, aligned for XmlAttribute), then whatever the
    // reader keeps with it. ConstructLoaded makes the node behind the cell, named by a string that
    // lives with the tree.
    static constexpr size_t kLoadedCell = kHeader + sizeof(XmlNodeListCell);
    static constexpr size_t kLoadedNode =
        (kLoadedCell + kHeader + sizeof(XmlNode) + alignof(XmlAttribute) - 1) & ~(alignof(XmlAttribute) - 1);
    static XmlNode* ConstructLoaded(void* block, qorxml::XmlArena* arena, const wchar_t* name) {
        static_cast<Header*>(block)->arena = arena;  // the cell goes with the tree's memory
        auto* nodeBlock = static_cast<unsigned char*>(block) + kLoadedCell;
        reinterpret_cast<Header*>(nodeBlock)->arena = arena;
        auto* node = ::new (nodeBlock + kHeader) XmlNode;
        node->m_name = name;
        node->m_attributes.m_inTree = true;
        return node;
    }
    static void AppendLoaded(XmlNode* parent, XmlNode* child) {
        auto* cell = ::new (reinterpret_cast<unsigned char*>(child) - sizeof(XmlNodeListCell) - kHeader)
            XmlNodeListCell{nullptr, child};
        parent->m_children.AppendCell(cell);
    }
};
