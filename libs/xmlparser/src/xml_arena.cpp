#include "xml_arena.h"

#include <new>

#include "xml_memory.h"

namespace qorxml {

namespace {
// Chunks stay below the heap's mapping threshold, so that one load's memory is reused by the next
// instead of being mapped and faulted in again; a block bigger than a quarter chunk (the file of a
// big skin) gets a chunk of its own.
constexpr size_t kSmallestChunk = 4 * 1024;
constexpr size_t kLargestChunk = 96 * 1024;
}  // namespace

XmlArena* XmlArena::Create(size_t expectedBytes) {
    auto* arena = new (std::nothrow) XmlArena;
    if (!arena) return nullptr;
    size_t size = expectedBytes < kSmallestChunk ? kSmallestChunk : expectedBytes;
    size = size > kLargestChunk ? kLargestChunk : size;
    arena->m_chunkSize = (size + kAlignment - 1) & ~(kAlignment - 1);
    return arena;
}

XmlArena::~XmlArena() {
    for (Chunk* chunk = m_chunks; chunk;) {
        Chunk* next = chunk->next;
        qorxml::Free(chunk);
        chunk = next;
    }
}

void XmlArena::Release(long count) {
    if (m_references.fetch_sub(count, std::memory_order_acq_rel) == count) delete this;
}

bool XmlArena::ReleaseTree(const void* root) {
    if (!root || root != m_root || m_changed.load(std::memory_order_relaxed)) return false;
    delete this;
    return true;
}

unsigned char* XmlArena::AddChunk(size_t bytes) {
    auto* chunk = static_cast<Chunk*>(qorxml::Allocate(kChunkHeader + bytes));
    if (!chunk) return nullptr;
    chunk->next = m_chunks;
    m_chunks = chunk;
    return reinterpret_cast<unsigned char*>(chunk) + kChunkHeader;
}

void* XmlArena::Allocate(size_t bytes, Use use) {
    if (bytes > SIZE_MAX - 2 * kAlignment - kChunkHeader) return nullptr;
    bytes = (bytes + kAlignment - 1) & ~(kAlignment - 1);
    size_t needed = bytes + (use == Use::kNodes ? kNodeOverrun : 0);
    if (static_cast<size_t>(m_high - m_low) < needed) {
        if (bytes > m_chunkSize / 4) return AddChunk(needed);
        unsigned char* start = AddChunk(m_chunkSize);
        if (!start) return nullptr;
        m_low = start;
        m_high = start + m_chunkSize;
    }
    if (use == Use::kNodes) {
        void* block = m_low;
        m_low += bytes;
        return block;
    }
    m_high -= bytes;
    return m_high;
}

}  // namespace qorxml
