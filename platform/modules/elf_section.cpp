/*
 * Finds a section by name in a 64-bit little-endian ELF file and copies its bytes out. The file
 * header leads to the table of section headers, one of those to the table of names, and the
 * headers are then walked until a name matches. Offsets and sizes come from the file itself, so
 * they are checked against its length before the data they point to is read. On every error the
 * output is left empty.
 */
#include "elf_section.h"

#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "handset/errors.h"

namespace hs::modules {

namespace {
// Nothing the resource compiler writes comes near this; a larger section is a damaged file.
constexpr uint64_t kMaxSection = 256u << 20;
// Bounds the memory taken for the names before the search begins.
constexpr uint64_t kMaxNames = 16u << 20;

class File {
public:
    explicit File(const std::string& path) : fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)) {}
    ~File() {
        if (fd_ >= 0) ::close(fd_);
    }
    // A copy would close the same descriptor a second time.
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    bool ok() const { return fd_ >= 0; }
    // Gives 0 for a directory or a failed fstat, which the header size check then turns into
    // ERROR_BAD_EXE_FORMAT.
    uint64_t Size() const {
        struct stat st {};
        return (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode)) ? static_cast<uint64_t>(st.st_size) : 0;
    }
    bool Read(uint64_t offset, void* out, uint64_t size) const {
        auto* p = static_cast<unsigned char*>(out);
        while (size > 0) {
            // pread may return fewer bytes than asked, so the loop goes on from where it stopped.
            // Reaching the end of the file early counts as failure.
            ssize_t n = ::pread(fd_, p, size, static_cast<off_t>(offset));
            if (n <= 0) return false;
            p += n;
            offset += static_cast<uint64_t>(n);
            size -= static_cast<uint64_t>(n);
        }
        return true;
    }

private:
    int fd_;
};

// Subtracts instead of adding because offset + size could wrap: 0xFFFFFFFFFFFFFFF0 plus 0x20 is
// 0x10, which would pass.
bool InFile(uint64_t offset, uint64_t size, uint64_t fileSize) {
    return offset <= fileSize && size <= fileSize - offset;
}
}  // namespace

DWORD ReadElfSection(const std::string& path, const char* name, std::vector<unsigned char>* bytes) {
    bytes->clear();
    File file(path);
    if (!file.ok()) return ERROR_FILE_NOT_FOUND;
    uint64_t fileSize = file.Size();

    Elf64_Ehdr eh;
    if (fileSize < sizeof eh || !file.Read(0, &eh, sizeof eh)) return ERROR_BAD_EXE_FORMAT;
    if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
        eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_shentsize < sizeof(Elf64_Shdr)) {
        return ERROR_BAD_EXE_FORMAT;
    }

    auto header = [&](uint64_t index, Elf64_Shdr* sh) {
        // Steps by the file's own entry size, which may exceed the struct: with a table at 1000
        // and entries of 64, index 3 is at 1192.
        uint64_t offset = eh.e_shoff + index * eh.e_shentsize;
        return InFile(offset, sizeof *sh, fileSize) && file.Read(offset, sh, sizeof *sh);
    };
    uint64_t count = eh.e_shnum;
    uint64_t namesIndex = eh.e_shstrndx;
    if (count == 0 || namesIndex == SHN_XINDEX) {  // the real values live in section 0
        Elf64_Shdr first;
        if (eh.e_shoff == 0 || !header(0, &first)) return ERROR_RESOURCE_DATA_NOT_FOUND;
        // The two markers are independent, so each value is replaced only when its own marker is
        // set.
        if (count == 0) count = first.sh_size;
        if (namesIndex == SHN_XINDEX) namesIndex = first.sh_link;
    }
    if (count == 0 || eh.e_shoff == 0) return ERROR_RESOURCE_DATA_NOT_FOUND;
    // The division comes first so that the product after it cannot overflow; the entry size is
    // known to be nonzero from the check above.
    if (count > fileSize / eh.e_shentsize || !InFile(eh.e_shoff, count * eh.e_shentsize, fileSize) ||
        namesIndex >= count) {
        return ERROR_BAD_EXE_FORMAT;
    }

    Elf64_Shdr namesHeader;
    // A SHT_NOBITS section occupies no space in the file, so it has no names to read.
    if (!header(namesIndex, &namesHeader) || namesHeader.sh_type == SHT_NOBITS ||
        namesHeader.sh_size > kMaxNames || !InFile(namesHeader.sh_offset, namesHeader.sh_size, fileSize)) {
        return ERROR_BAD_EXE_FORMAT;
    }
    std::vector<char> names(namesHeader.sh_size + 1, '\0');  // the extra 0 ends a damaged last name
    if (!file.Read(namesHeader.sh_offset, names.data(), namesHeader.sh_size)) return ERROR_BAD_EXE_FORMAT;

    for (uint64_t i = 0; i < count; ++i) {
        Elf64_Shdr sh;
        if (!header(i, &sh)) return ERROR_BAD_EXE_FORMAT;
        // A name offset outside the table skips that section without rejecting the file. The first
        // section with a matching name is the one used.
        if (sh.sh_name >= namesHeader.sh_size || std::strcmp(names.data() + sh.sh_name, name) != 0) continue;
        if (sh.sh_type == SHT_NOBITS || sh.sh_size > kMaxSection ||
            !InFile(sh.sh_offset, sh.sh_size, fileSize)) {
            return ERROR_BAD_EXE_FORMAT;
        }
        // An empty section is a success with no bytes, unlike a missing one.
        bytes->resize(sh.sh_size);
        if (!file.Read(sh.sh_offset, bytes->data(), sh.sh_size)) {
            bytes->clear();
            return ERROR_BAD_EXE_FORMAT;
        }
        return ERROR_SUCCESS;
    }
    return ERROR_RESOURCE_DATA_NOT_FOUND;
}

}  // namespace hs::modules
