// XmlArena: the memory of one loaded tree. The file, its nodes, names, child cells, attribute
// places and texts are carved from a few large chunks instead of one heap block each; the arena
// counts the nodes in it and goes with the last one, so a node taken out of its tree stays valid as
// long as it lives.
#pragma once

#include <atomic>
#include <cstddef>

namespace qorxml {

class XmlArena {
public:
    // An arena with one reference, its creator's; NULL when memory ran out.
    static XmlArena* Create(size_t expectedBytes);

    // Memory aligned for any of the tree's objects; NULL when memory ran out. Within a chunk nodes
    // are taken from the front and data (the file, attributes, texts) from the back, so that
    // walking a tree stays in few cache lines.
    //
    // The kNodeOverrun bytes after a block of nodes are the arena's and stay unused until the next
    // allocation: a copy into the block may write that far past its end (copies of text go 16
    // characters at a time), so that blocks need no slack of their own.
    enum class Use { kNodes, kData };
    static constexpr size_t kNodeOverrun = 64;
    void* Allocate(size_t bytes, Use use);

    void AddRef() { m_references.fetch_add(1, std::memory_order_relaxed); }
    // While the arena is being filled no other thread can see it.
    void AddRefUnshared() {
        m_references.store(m_references.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    }
    void Release(long count = 1);

    // A tree that was only read since it was loaded can go without a visit to its nodes: nothing in
    // it owns memory of its own and every node still alive is in it. Whatever gives a loaded node
    // memory of its own, or moves nodes into or out of the tree, marks the arena.
    void SetRoot(const void* root) { m_root = root; }
    void MarkChanged() { m_changed.store(true, std::memory_order_relaxed); }
    // Frees the arena with every node in it when root is its unchanged tree's root; else false.
    bool ReleaseTree(const void* root);

private:
    struct Chunk {
        Chunk* next;
    };
    static constexpr size_t kAlignment = alignof(std::max_align_t);
    static constexpr size_t kChunkHeader = (sizeof(Chunk) + kAlignment - 1) & ~(kAlignment - 1);

    XmlArena() = default;
    ~XmlArena();
    unsigned char* AddChunk(size_t bytes);

    Chunk* m_chunks = nullptr;
    unsigned char* m_low = nullptr;   // next node
    unsigned char* m_high = nullptr;  // end of the free space, where data grows down
    size_t m_chunkSize = 0;
    std::atomic<long> m_references{1};
    const void* m_root = nullptr;
    std::atomic<bool> m_changed{false};
};

}  // namespace qorxml
