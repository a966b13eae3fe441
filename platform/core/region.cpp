#include "handset/host/region.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>

#include "handset/host/root.h"

namespace hs {

namespace {
constexpr uint64_t kMagic = 0x4E4F4947455248ull;  // "HREGION"
constexpr uint32_t kHeaderLayout = 3;
constexpr size_t kRegionSize = size_t(256) << 20;  // sparse: only touched pages cost memory
constexpr int kMaxSections = 64;

struct SectionEntry {
    char name[48];
    uint64_t offset;
    uint64_t size;
    uint32_t layout;
    uint32_t reserved;
};

struct Header {
    uint64_t magic;
    char bootId[64];  // the host boot that made the region
    uint32_t version;
    uint32_t count;
    uint64_t next;
    SectionEntry sections[kMaxSections];
};

// Which boot of the host this is: robust locks held by processes of an earlier boot were never
// released by the kernel, so a region from then is reset rather than trusted.
std::string BootId() {
    std::ifstream in("/proc/sys/kernel/random/boot_id");
    std::string id;
    if (std::getline(in, id) && !id.empty()) return id;
    std::ifstream stat("/proc/stat");
    std::string line;
    while (std::getline(stat, line)) {
        if (line.rfind("btime ", 0) == 0) return line;
    }
    return "unknown";
}

class Region {
public:
    Region() {
        std::string dir = RootPath("run");
        std::error_code ec;
        std::filesystem::create_directories(dir, ec);
        std::string path = dir + "/handset.shm";
        fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) Die("cannot open " + path);
        ::flock(fd_, LOCK_EX);
        struct stat st {};
        ::fstat(fd_, &st);
        if (static_cast<size_t>(st.st_size) != kRegionSize) {
            if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, kRegionSize) != 0) Die("cannot size " + path);
        }
        base_ = static_cast<char*>(::mmap(nullptr, kRegionSize, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0));
        if (base_ == MAP_FAILED) Die("cannot map " + path);
        auto* h = header();
        std::string boot = BootId();
        const bool earlierBoot = std::strncmp(h->bootId, boot.c_str(), sizeof h->bootId) != 0;
        if (h->magic == kMagic && !earlierBoot && h->version != kHeaderLayout) {
            Refuse("its header has layout " + std::to_string(h->version) + ", this build reads layout " +
                   std::to_string(kHeaderLayout));
        }
        if (h->magic != kMagic || earlierBoot) {
            // A fresh file, or one left by an earlier boot of the host (whose processes, locks and
            // waiters are all gone): every section starts anew. This is the handset's one reset.
            if (::ftruncate(fd_, 0) != 0 || ::ftruncate(fd_, kRegionSize) != 0) Die("cannot reset " + path);
            h->magic = kMagic;
            h->version = kHeaderLayout;
            std::snprintf(h->bootId, sizeof h->bootId, "%s", boot.c_str());
            h->next = (sizeof(Header) + 4095) & ~size_t(4095);
        }
        ::flock(fd_, LOCK_UN);
    }

    void* Section(const char* name, size_t size, uint32_t layout, const std::function<void(void*)>& init) {
        std::lock_guard<std::mutex> guard(lock_);
        auto found = cache_.find(name);
        if (found != cache_.end()) {
            const Claimed& c = found->second;
            if (c.size != size || c.layout != layout) Refuse(name, c.size, c.layout, size, layout);
            return c.memory;
        }
        ::flock(fd_, LOCK_EX);
        auto* h = header();
        void* result = nullptr;
        for (uint32_t i = 0; i < h->count; ++i) {
            const SectionEntry& e = h->sections[i];
            if (std::strcmp(e.name, name) == 0) {
                if (e.size != size || e.layout != layout) Refuse(name, e.size, e.layout, size, layout);
                result = base_ + e.offset;
                break;
            }
        }
        if (!result) {
            size_t offset = (h->next + 63) & ~size_t(63);
            if (h->count >= kMaxSections || offset + size > kRegionSize || std::strlen(name) >= 48) {
                Die(std::string("shared region full at section ") + name);
            }
            result = base_ + offset;
            if (init) init(result);
            SectionEntry& e = h->sections[h->count];
            std::snprintf(e.name, sizeof e.name, "%s", name);
            e.offset = offset;
            e.size = size;
            e.layout = layout;
            h->next = offset + size;
            __atomic_store_n(&h->count, h->count + 1, __ATOMIC_RELEASE);
        }
        ::flock(fd_, LOCK_UN);
        cache_.emplace(name, Claimed{result, size, layout});
        return result;
    }

private:
    Header* header() { return reinterpret_cast<Header*>(base_); }
    struct Claimed {
        void* memory;
        size_t size;
        uint32_t layout;
    };

    // The region was made by processes of another build: reading it with this build's layout
    // would misread it, and resetting it would pull it from under them.
    [[noreturn]] static void Refuse(const std::string& section, uint64_t hadSize, uint32_t hadLayout,
                                    uint64_t size, uint32_t layout) {
        Refuse("section \"" + section + "\" has " + std::to_string(hadSize) + " bytes of layout " +
               std::to_string(hadLayout) + ", this build reads " + std::to_string(size) +
               " bytes of layout " + std::to_string(layout));
    }
    [[noreturn]] static void Refuse(const std::string& what) {
        const std::string root = RootDir();
        std::fprintf(stderr,
                     "handset: the handset at %s is running with another layout of its shared region: %s.\n"
                     "handset: stop its processes and start it anew: `handset init` makes a new handset, "
                     "or remove %s/run/handset.shm to keep this one.\n",
                     root.c_str(), what.c_str(), root.c_str());
        std::fflush(stderr);
        std::_Exit(EXIT_FAILURE);
    }

    [[noreturn]] static void Die(const std::string& why) {
        std::fprintf(stderr, "handset: shared region: %s\n", why.c_str());
        std::abort();
    }

    int fd_ = -1;
    char* base_ = nullptr;
    std::mutex lock_;
    std::map<std::string, Claimed> cache_;
};

Region& TheRegion() {
    // Making a new handset imports its registry, which claims sections itself: let that finish
    // before this region's own construction starts.
    RootDir();
    static Region* region = new Region;  // mapped for the whole life of the process
    return *region;
}
}  // namespace

void* RegionSection(const char* name, size_t size, const std::function<void(void*)>& init, uint32_t layout) {
    return TheRegion().Section(name, size, layout, init);
}

}  // namespace hs
