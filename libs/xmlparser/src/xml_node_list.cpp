// XmlNodeList: the cells are the list's, the nodes are not.
#include "xml_arena.h"
#include "xml_internal.h"

// Keeps a singly linked list of node pointers with a head, a tail and a count, so that appending
// and splicing need no walk. Splicing hands the cells themselves to the other list and allocates
// nothing. Removing and clearing free cells but never nodes. Cells made here carry a header with a
// null arena, and operator delete frees only such cells.
void* XmlNodeListCell::operator new(size_t size, const std::nothrow_t&) noexcept {
    auto* block = static_cast<unsigned char*>(qorxml::Allocate(XmlNodeAccess::kHeader + size));
    if (!block) return nullptr;
    reinterpret_cast<XmlNodeAccess::Header*>(block)->arena = nullptr;
    return block + XmlNodeAccess::kHeader;
}

void XmlNodeListCell::operator delete(void* cell) noexcept {
    if (!cell) return;
    // A loaded tree's cells go with its memory.
    auto* block = static_cast<unsigned char*>(cell) - XmlNodeAccess::kHeader;
    if (!reinterpret_cast<XmlNodeAccess::Header*>(block)->arena) qorxml::Free(block);
}

XmlNodeList::~XmlNodeList() {
    Clear();
}

BOOL XmlNodeList::Append(XmlNode* node) {
    // The cell is made before the list is touched, so running out of memory leaves the list
    // unchanged.
    auto* cell = new (std::nothrow) XmlNodeListCell{nullptr, node};
    if (!cell) return FALSE;
    AppendCell(cell);
    return TRUE;
}

BOOL XmlNodeList::Remove(XmlNode* node) {
    XmlNodeListCell* previous = nullptr;
    for (XmlNodeListCell* cell = m_head; cell; previous = cell, cell = cell->next) {
        if (cell->node != node) continue;
        if (previous) {
            previous->next = cell->next;
        } else {
            m_head = cell->next;
        }
        // Removing the last cell moves the tail back; for the only cell previous is null, and head
        // and tail both become null.
        if (m_tail == cell) m_tail = previous;
        --m_count;
        delete cell;
        return TRUE;
    }
    return FALSE;
}

void XmlNodeList::Splice(XmlNodeList* other) {
    // Splicing a list into itself would link its tail to its own head.
    if (!other || other == this || !other->m_head) return;
    if (m_tail) {
        m_tail->next = other->m_head;
    } else {
        m_head = other->m_head;
    }
    m_tail = other->m_tail;
    m_count += other->m_count;
    // The cells now belong to this list; the other must forget them, or both would free them.
    other->m_head = other->m_tail = nullptr;
    other->m_count = 0;
}

void XmlNodeList::SpliceFront(XmlNodeList* other) {
    if (!other || other == this || !other->m_head) return;
    other->m_tail->next = m_head;
    // The old tail stays the tail unless this list was empty.
    if (!m_tail) m_tail = other->m_tail;
    m_head = other->m_head;
    m_count += other->m_count;
    other->m_head = other->m_tail = nullptr;
    other->m_count = 0;
}

void XmlNodeList::Clear() {
    for (XmlNodeListCell* cell = m_head; cell;) {
        // Read before the cell is freed.
        XmlNodeListCell* next = cell->next;
        delete cell;
        cell = next;
    }
    m_head = m_tail = nullptr;
    m_count = 0;
}
