// XmlNode: an element with either text or children, its attributes and a child cursor.
#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "xml_arena.h"
#include "xml_attribute_values.h"
#include "xml_internal.h"
#include "xml_writer.h"

namespace qorxml {

// Creates, checks, edits and destroys the element nodes of a tree. A header sits just before each
// node, and its arena pointer says who owns the memory: null means a heap block of its own,
// anything else a loaded tree's arena. Deletion and change marking both step back to that header
// to decide what to do. The child searches share one cursor per node: the First calls set it to
// the head of the list and the Next calls move it on. Attribute changes pass the name and value
// checks before they reach the table.
bool IsStorableName(const wchar_t* name) {
    if (!name || !*name) return false;
    size_t length = 0;
    for (const wchar_t* c = name; *c; ++c) {
        // The count goes up before the comparison, so a name of exactly kXmlMaxName characters
        // passes and one more fails.
        if (EndsName(*c) || ++length > kXmlMaxName) return false;
    }
    return true;
}

// Null counts as storable and is handed on to the attribute table as it is.
bool IsStorableValue(const wchar_t* text) {
    if (!text) return true;
    for (const wchar_t* c = text; *c; ++c) {
        if (EndsValue(*c)) return false;
    }
    return true;
}

}  // namespace qorxml

XmlNode* XmlNodeAccess::NewNode(const wchar_t* name, size_t length) {
    // A longer name is cut, not refused. FindOrAddChild checks the name first, so a name from
    // there is never cut.
    if (length > kXmlMaxName) length = kXmlMaxName;
    // The header, the node and its name in one block.
    auto* block = static_cast<unsigned char*>(
        qorxml::Allocate(kHeader + sizeof(XmlNode) + (length + 1) * sizeof(wchar_t)));
    if (!block) return nullptr;
    // Null marks a heap block. operator delete and MarkChanged read this field, so it must be set
    // before the node is used.
    reinterpret_cast<Header*>(block)->arena = nullptr;
    auto* node = ::new (block + kHeader) XmlNode;
    // The name lies directly behind the node in the same block, so it is freed with the node and
    // needs no release of its own.
    auto* copy = reinterpret_cast<wchar_t*>(node + 1);
    std::wmemcpy(copy, name, length);
    copy[length] = L'\0';
    node->m_name = copy;
    return node;
}

namespace {
qorxml::XmlArena* ArenaOf(XmlNode* node) {
    return reinterpret_cast<XmlNodeAccess::Header*>(reinterpret_cast<unsigned char*>(node) -
                                                    XmlNodeAccess::kHeader)
        ->arena;
}
}  // namespace

// Heap nodes have no arena and nothing to mark.
void XmlNodeAccess::MarkChanged(XmlNode* node) {
    if (qorxml::XmlArena* arena = ArenaOf(node)) arena->MarkChanged();
}

// Gets from the table to its node by subtracting the member's offset. This holds only for a table
// that is some node's m_attributes; a table standing alone would give a wrong address.
void XmlNodeAccess::TableChanged(XmlAttributeTable* table) {
    // The table is a member of its node (XmlNode is final, its layout the compiler's plain one).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
    constexpr size_t offset = offsetof(XmlNode, m_attributes);
#pragma GCC diagnostic pop
    MarkChanged(reinterpret_cast<XmlNode*>(reinterpret_cast<unsigned char*>(table) - offset));
}

// The arena is asked first to take back the tree as a whole. When it answers false, or the root is
// a heap node, the nodes are deleted one by one through the destructor.
void XmlNodeAccess::DeleteTree(XmlNode* root) {
    if (!root) return;
    qorxml::XmlArena* arena = ArenaOf(root);
    if (arena && arena->ReleaseTree(root)) return;
    delete root;
}

// Runs after the destructor, but the header lies outside the node object and can still be read. A
// heap block must be freed from the header's address, which is what was allocated, not from the
// node's.
void XmlNode::operator delete(void* node) noexcept {
    auto* block = static_cast<unsigned char*>(node) - XmlNodeAccess::kHeader;
    qorxml::XmlArena* arena = reinterpret_cast<XmlNodeAccess::Header*>(block)->arena;
    if (arena) {
        arena->Release();
    } else {
        qorxml::Free(block);
    }
}

namespace {

// Frees the blocks of destroyed nodes, giving back a run of one tree's nodes to its arena at once.
class NodeBlockRelease {
public:
    ~NodeBlockRelease() { Flush(); }
    // Takes a node whose destructor has already run and reads only its header. Nodes of arenas A,
    // A, A, B give one Release(3) on A when B arrives, and Release(1) on B when this object goes.
    // Heap nodes in between are freed at once and do not break the run.
    void Add(XmlNode* node) {
        auto* block = reinterpret_cast<unsigned char*>(node) - XmlNodeAccess::kHeader;
        qorxml::XmlArena* arena = reinterpret_cast<XmlNodeAccess::Header*>(block)->arena;
        if (!arena) {
            qorxml::Free(block);
            return;
        }
        if (arena != m_arena) {
            Flush();
            m_arena = arena;
        }
        ++m_count;
    }

private:
    void Flush() {
        // The count is also zero before the first arena is known, which keeps m_arena from being
        // used while null.
        if (m_count) m_arena->Release(m_count);
        m_count = 0;
    }
    qorxml::XmlArena* m_arena = nullptr;
    long m_count = 0;
};

}  // namespace

XmlNode::~XmlNode() {
    // Children are deleted without recursion, so that a deep tree cannot run the stack out: each
    // node handed to delete has given its own children to the pending list first. They go in
    // document order, the order a loaded tree lies in memory.
    XmlNodeList pending;
    pending.Splice(&m_children);
    NodeBlockRelease blocks;
    while (XmlNodeListCell* cell = pending.Head()) {
        XmlNode* node = cell->node;
        // The node is always the head here, so Remove finds it at the first step.
        pending.Remove(node);
        // The node's children go before its remaining siblings. With a holding b and c, followed
        // by d, the list is a d, then b c d, so the nodes go in the order a, b, c, d.
        pending.SpliceFront(&node->m_children);
        // The node has no children left by now, so this nested destructor finds nothing to loop
        // over. It is called directly because the block is given back by the next line, not by
        // operator delete.
        node->~XmlNode();
        blocks.Add(node);
    }
}

// On success the node belongs to this one and is destroyed with it; on FALSE it stays the
// caller's. An element with text takes no children.
BOOL XmlNode::AppendChild(XmlNode* node) {
    if (!node || m_text) return FALSE;
    // A node that is this one or holds it would make the tree a loop.
    qorxml::PodStack<XmlNode*> pending;
    // Walks the whole subtree of the new node with a stack of its own instead of recursion. A
    // failed push refuses the append before anything has changed.
    if (!pending.Push(node)) return FALSE;
    while (!pending.Empty()) {
        XmlNode* next = pending.Top();
        pending.Pop();
        if (next == this) return FALSE;
        for (XmlNodeListCell* cell = next->m_children.Head(); cell; cell = cell->next) {
            if (!pending.Push(cell->node)) return FALSE;
        }
    }
    // The same node in the list twice would be destroyed twice.
    for (XmlNodeListCell* cell = m_children.Head(); cell; cell = cell->next) {
        if (cell->node == node) return FALSE;
    }
    if (!m_children.Append(node)) return FALSE;
    // The two nodes can come from different trees, so the arena of each is told.
    XmlNodeAccess::MarkChanged(this);
    XmlNodeAccess::MarkChanged(node);
    return TRUE;
}

// Only detaches the node: its cell is freed, the node lives on and is the caller's to delete.
BOOL XmlNode::RemoveChild(XmlNode* node) {
    XmlNodeListCell* first = m_children.Head();
    while (first && first->node != node) first = first->next;
    if (!first) return FALSE;
    // The cursor must not stay on the freed cell.
    if (m_cursor == first) m_cursor = first->next;
    m_children.Remove(node);
    XmlNodeAccess::MarkChanged(this);
    XmlNodeAccess::MarkChanged(node);
    return TRUE;
}

// Writes the lowest byte first: 0x00FF8040 becomes "64,128,255".
BOOL XmlNode::SetAttributeColor(const wchar_t* name, COLORREF color) {
    wchar_t text[40];
    _snwprintf(text, _countof(text), L"%d,%d,%d", static_cast<int>(color & 0xFF),
               static_cast<int>((color >> 8) & 0xFF), static_cast<int>((color >> 16) & 0xFF));
    // _snwprintf writes no terminator when the text fills the buffer. The longest text here,
    // "255,255,255", needs 11 characters.
    text[_countof(text) - 1] = L'\0';
    return SetAttribute(name, text);
}

BOOL XmlNode::SetAttributeInt(const wchar_t* name, int value) {
    // The longest number, "-2147483648", takes 11 characters and the terminator.
    wchar_t text[16];
    _itow(value, text, 10);
    return SetAttribute(name, text);
}

BOOL XmlNode::SetAttribute(const wchar_t* name, const wchar_t* text) {
    if (!qorxml::IsStorableName(name) || !qorxml::IsStorableValue(text)) return FALSE;
    return m_attributes.Set(name, text);
}

BOOL XmlNode::RemoveAttribute(const wchar_t* name) {
    if (!name) return FALSE;
    return m_attributes.Remove(name);
}

BOOL XmlNode::GetFirstChild(XmlNode** out) {
    m_cursor = m_children.Head();
    return GetNextChild(out);
}

BOOL XmlNode::FindFirstChild(const wchar_t* name, XmlNode** out) {
    m_cursor = m_children.Head();
    return FindNextChild(name, out);
}

// Gives the first child of that name, or appends a new heap node at the end. When there is
// neither, out is null after the failed search.
BOOL XmlNode::FindOrAddChild(const wchar_t* name, XmlNode** out) {
    if (!out) return FALSE;
    if (FindFirstChild(name, out)) return TRUE;
    if (!qorxml::IsStorableName(name)) return FALSE;
    XmlNode* child = XmlNodeAccess::NewNode(name, std::wcslen(name));
    if (!child) return FALSE;
    if (!AppendChild(child)) {
        // AppendChild refused, as it does for an element with text, so the new node still belongs
        // to this method.
        delete child;
        return FALSE;
    }
    *out = child;
    return TRUE;
}

BOOL XmlNode::GetNextChild(XmlNode** out) {
    if (!out) return FALSE;
    if (!m_cursor) {
        *out = nullptr;
        return FALSE;
    }
    *out = m_cursor->node;
    // The cursor is past the child before the caller sees it, so the caller may remove that child
    // and still go on with the next one.
    m_cursor = m_cursor->next;
    return TRUE;
}

// Goes on from the shared cursor and leaves it just behind the match, so repeated calls give each
// child of that name in turn. Names are compared with case.
BOOL XmlNode::FindNextChild(const wchar_t* name, XmlNode** out) {
    if (!out) return FALSE;
    *out = nullptr;
    if (!name) return FALSE;
    while (m_cursor) {
        XmlNode* child = m_cursor->node;
        m_cursor = m_cursor->next;
        if (std::wcscmp(child->m_name, name) == 0) {
            *out = child;
            return TRUE;
        }
    }
    return FALSE;
}

// The default is for a missing attribute only; text that does not start with a number reads as 0.
int XmlNode::GetAttributeInt(const wchar_t* name, int defaultValue) {
    const wchar_t* text = m_attributes.Find(name);
    return text ? static_cast<int>(_wtol(text)) : defaultValue;
}

COLORREF XmlNode::GetAttributeColor(const wchar_t* name, COLORREF defaultValue) {
    const wchar_t* text = m_attributes.Find(name);
    return text ? qorxml::ReadColor(text) : defaultValue;
}

const wchar_t* XmlNode::GetAttribute(const wchar_t* name, const wchar_t* defaultText) {
    const wchar_t* text = m_attributes.Find(name);
    return text ? text : defaultText;
}

BOOL XmlNode::SaveToFile(const wchar_t* path) {
    if (!path || !*path) return FALSE;
    return qorxml::WriteTree(this, path);
}
