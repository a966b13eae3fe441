// SQLite reads a write-ahead log only up to its first frame whose checksum chain breaks and drops
// the rest without a word. A torn last frame is the normal trace of a crash; a break followed by
// more frames of the same log generation (same salts) means committed pages were lost.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "handset/host/sqlite_store.h"

namespace hs::store {

namespace {
constexpr size_t kHeaderSize = 32;
constexpr size_t kFrameHeaderSize = 24;
constexpr uint32_t kMagicLittle = 0x377f0682;  // checksums over little-endian words
constexpr uint32_t kMagicBig = 0x377f0683;

uint32_t Big32(const unsigned char* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | uint32_t(p[3]);
}

struct Checksum {
    uint32_t s0 = 0, s1 = 0;
    bool bigEndian = true;

    void Add(const unsigned char* p, size_t size) {
        for (size_t i = 0; i + 8 <= size; i += 8) {
            uint32_t a = bigEndian ? Big32(p + i)
                                   : uint32_t(p[i]) | uint32_t(p[i + 1]) << 8 | uint32_t(p[i + 2]) << 16 |
                                         uint32_t(p[i + 3]) << 24;
            uint32_t b = bigEndian ? Big32(p + i + 4)
                                   : uint32_t(p[i + 4]) | uint32_t(p[i + 5]) << 8 | uint32_t(p[i + 6]) << 16 |
                                         uint32_t(p[i + 7]) << 24;
            s0 += a + s1;
            s1 += b + s0;
        }
    }
    bool Matches(const unsigned char* p) const { return Big32(p) == s0 && Big32(p + 4) == s1; }
};

std::string WalName(const std::string& dbPath) {
    size_t slash = dbPath.find_last_of('/');
    return (slash == std::string::npos ? dbPath : dbPath.substr(slash + 1)) + "-wal";
}
}  // namespace

bool CheckWal(const std::string& dbPath, std::string* problem) {
    std::ifstream in(dbPath + "-wal", std::ios::binary);
    if (!in) return true;  // no log: nothing to lose
    std::vector<unsigned char> wal((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (wal.empty()) return true;
    const std::string name = WalName(dbPath);
    if (wal.size() < kHeaderSize) {
        *problem = name + " is damaged (a header of " + std::to_string(wal.size()) + " bytes)";
        return false;
    }
    const uint32_t magic = Big32(wal.data());
    const uint32_t pageSize = Big32(wal.data() + 8);
    Checksum sum;
    sum.bigEndian = magic == kMagicBig;
    sum.Add(wal.data(), 24);
    if ((magic != kMagicBig && magic != kMagicLittle) || pageSize < 512 || pageSize > 65536 ||
        (pageSize & (pageSize - 1)) != 0 || !sum.Matches(wal.data() + 24)) {
        *problem = name + " is damaged (its header does not check)";
        return false;
    }
    const unsigned char* salts = wal.data() + 16;
    const size_t frameSize = kFrameHeaderSize + pageSize;
    size_t offset = kHeaderSize;
    size_t frame = 0;
    // Follow the chain while frames check.
    for (; offset + frameSize <= wal.size(); offset += frameSize, ++frame) {
        const unsigned char* f = wal.data() + offset;
        if (Big32(f) == 0 || Big32(f + 8) != Big32(salts) || Big32(f + 12) != Big32(salts + 4)) break;
        Checksum next = sum;
        next.Add(f, 8);
        next.Add(f + kFrameHeaderSize, pageSize);
        if (!next.Matches(f + 16)) break;
        sum = next;
    }
    const size_t broken = frame;
    // Frames of this generation after the break were written and are now unreachable.
    for (; offset + frameSize <= wal.size(); offset += frameSize, ++frame) {
        const unsigned char* f = wal.data() + offset;
        if (frame > broken && Big32(f + 8) == Big32(salts) && Big32(f + 12) == Big32(salts + 4)) {
            *problem = name + " is damaged (frame " + std::to_string(broken + 1) + " of " +
                       std::to_string((wal.size() - kHeaderSize) / frameSize) +
                       " does not check; the frames after it would be lost)";
            return false;
        }
    }
    return true;
}

}  // namespace hs::store
