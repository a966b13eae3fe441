#include "program_table.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>

#include "handset/host/modules.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "running_program.h"

namespace hs::modules {

namespace {
// The name is later joined to a host folder, so it must be one plain path component: "..", "a\b"
// and "c:x" are all refused.
bool ValidCeName(const std::wstring& name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring::npos;
}

bool Identity(const std::string& path, dev_t* device, ino_t* inode) {
    struct stat st {};
    // stat follows links, so different paths to one file give the same pair. On failure the
    // outputs keep their old values.
    if (::stat(path.c_str(), &st) != 0) return false;
    *device = st.st_dev;
    *inode = st.st_ino;
    return true;
}

bool Exists(const std::string& path) {
    return ::access(path.c_str(), F_OK) == 0;
}

// Writes the marker beside its final place and renames it there, so that a reader never sees
// half a file and two processes of the handset can do this at once. The temporary file is made
// new (never a link someone left there), and rename replaces a link rather than following it.
void WriteMarker(const std::string& dir, const std::string& name, const std::wstring& ceName) {
    std::string tmp = dir + "/." + name + "." + std::to_string(::getpid()) + ".tmp";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0 && errno == EEXIST && ::unlink(tmp.c_str()) == 0) {  // left by a process that died
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    }
    std::string text = "Handset program: " + ToUtf8(ceName) + "\n";
    // A short write counts as a failure, so a truncated marker never reaches the rename.
    bool written = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) ::close(fd);
    if (!written) {
        std::fprintf(stderr, "handset: cannot write %s\n", tmp.c_str());
        // Without a descriptor the file is not this call's own, and it is left alone.
        if (fd >= 0) ::unlink(tmp.c_str());
        return;
    }
    if (::rename(tmp.c_str(), (dir + "/" + name).c_str()) != 0) {
        std::fprintf(stderr, "handset: cannot create %s/%s\n", dir.c_str(), name.c_str());
        ::unlink(tmp.c_str());
    }
}

bool RealFolder(const std::string& path) {
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder does not pass as a folder.
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The handset's \Windows\ on the host: the existing folder of that name in any case, else a new one;
// empty when there is no real folder (a link there would lead out of the root).
std::string WindowsDir() {
    std::string fs = RootPath("fs");
    ::mkdir(fs.c_str(), 0755);
    // The result of mkdir is ignored because an existing folder is the normal case; this check
    // decides.
    if (!RealFolder(fs)) return {};
    if (DIR* d = ::opendir(fs.c_str())) {
        std::string found;
        while (dirent* e = ::readdir(d)) {
            if (!EqualsNoCase(FromUtf8(e->d_name), L"Windows")) continue;
            // A link or file with a matching name does not end the search, since a real folder in
            // another case may still follow.
            if (RealFolder(fs + "/" + e->d_name)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(d);
        if (!found.empty()) return fs + "/" + found;
    }
    std::string dir = fs + "/Windows";
    ::mkdir(dir.c_str(), 0755);
    return RealFolder(dir) ? dir : std::string();
}

// True while this thread is creating the markers. Code reached from there may ask for the table
// again, and entering the same call_once a second time on one thread would deadlock.
thread_local bool t_ensuring = false;

// An optional entry is there once its file stands in \Windows\ (under the table's name).
bool Installed(const ProgramEntry& entry) {
    std::string dir = WindowsDir();
    struct stat st {};
    // A link of that name does not count as installed; only a regular file does.
    return !dir.empty() && ::lstat((dir + "/" + ToUtf8(entry.ceName)).c_str(), &st) == 0 &&
           S_ISREG(st.st_mode);
}
}  // namespace

ProgramTable::ProgramTable(const std::vector<std::string>& tablePaths) {
    for (const std::string& tablePath : tablePaths) Read(tablePath);
}

void ProgramTable::Read(const std::string& tablePath) {
    std::ifstream in(tablePath);
    std::string line;
    // A table that cannot be opened fails on the first read and so adds no entries.
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        size_t tab = line.find('\t');
        if (tab == std::string::npos) continue;
        ProgramEntry entry;
        std::wstring name = FromUtf8(line.substr(0, tab));
        // The name may be bare or start with \Windows\; only the bare file name is stored.
        if (!WindowsFileName(name, &entry.ceName) || !ValidCeName(entry.ceName)) continue;
        entry.hostPath = line.substr(tab + 1);
        // For "a.exe<TAB>/x/a<TAB>optional" the host path first holds "/x/a<TAB>optional" and is
        // cut to "/x/a". Another word in the third field is cut off as well but leaves the entry
        // mandatory.
        if (size_t flag = entry.hostPath.find('\t'); flag != std::string::npos) {
            entry.optional = entry.hostPath.substr(flag + 1) == "optional";
            entry.hostPath.resize(flag);
        }
        if (entry.hostPath.empty() || Find(entry.ceName)) continue;  // the first line of a name wins
        // If the file does not exist yet, device and inode stay 0, and FindByFile passes over the
        // entry.
        Identity(entry.hostPath, &entry.device, &entry.inode);
        entries_.push_back(std::move(entry));
    }
}

const ProgramTable& ProgramTable::Loaded() {
    // Built once, with the thread safety of a local static, and never freed, so entry pointers
    // stay valid even while the process exits.
    static const ProgramTable* table = [] {
        std::vector<std::string> tables{BinDir() + "/handset-programs.tsv"};
        if (const char* tests = std::getenv("HANDSET_TEST_PROGRAMS"); tests && *tests)
            tables.emplace_back(tests);
        return new ProgramTable(tables);
    }();
    return *table;
}

const ProgramTable& ProgramTable::Get() {
    const ProgramTable& table = Loaded();
    EnsureWindowsEntries();
    return table;
}

const ProgramEntry* ProgramTable::Find(std::wstring_view ceName) const {
    for (const ProgramEntry& e : entries_) {
        if (EqualsNoCase(e.ceName, ceName)) return &e;
    }
    return nullptr;
}

const ProgramEntry* ProgramTable::FindByFile(const std::string& hostPath) const {
    dev_t device;
    ino_t inode;
    if (!Identity(hostPath, &device, &inode)) return nullptr;
    for (const ProgramEntry& e : entries_) {
        // Inode 0 marks an entry that had no file when the table was read. A file replaced since
        // then has a new identity and no longer matches.
        if (e.inode != 0 && e.device == device && e.inode == inode) return &e;
    }
    return nullptr;
}

bool WindowsFileName(std::wstring_view cePath, std::wstring* name) {
    size_t cut = cePath.find_last_of(L"\\/");
    // "\Windows\foo.exe" splits into "\Windows" and "foo.exe". "\foo.exe" has an empty folder part
    // and is refused, and "\Windows\" fails below for its empty name.
    if (cut != std::wstring_view::npos) {
        std::wstring_view folder = cePath.substr(0, cut);
        if (!EqualsNoCase(folder, L"\\Windows") && !EqualsNoCase(folder, L"/Windows")) return false;
        cePath.remove_prefix(cut + 1);
    }
    if (cePath.empty()) return false;
    name->assign(cePath);
    return true;
}

bool HasExtension(std::wstring_view name) {
    return name.find(L'.') != std::wstring_view::npos;
}

std::wstring SynthesizedCeName(const std::string& hostPath, bool isProgram) {
    // Without a slash, npos + 1 wraps to 0 and the whole string is taken.
    std::string file = hostPath.substr(hostPath.find_last_of('/') + 1);
    if (isProgram) {
        std::wstring name = FromUtf8(file);
        if (name.size() < 4 || !EqualsNoCase(std::wstring_view(name).substr(name.size() - 4), L".exe")) {
            name += L".exe";
        }
        return name;
    }
    if (file.rfind("lib", 0) == 0 && file.size() > 3) file.erase(0, 3);
    // The cut is at the first ".so", so "libfoo.so.1" also becomes "foo.dll".
    size_t so = file.find(".so");
    if (so != std::string::npos && so > 0) file.erase(so);
    return FromUtf8(file) + L".dll";
}

// Lists the folder once, then writes a marker for each mandatory entry whose name is not taken, in
// any case. A regular file already there is kept whatever it contains.
void WriteWindowsEntries(const std::string& windowsDir, const std::vector<ProgramEntry>& entries) {
    struct Existing {
        std::string name;
        unsigned char type;  // DT_* of the entry itself
    };
    std::map<std::wstring, Existing> present;  // by folded name
    if (DIR* d = ::opendir(windowsDir.c_str())) {
        while (dirent* e = ::readdir(d)) {
            unsigned char type = e->d_type;
            // Some file systems do not report the type, so it is looked up without following
            // links. Whatever is neither file nor folder is filed as a link, as both are replaced
            // alike below.
            if (type == DT_UNKNOWN) {
                struct stat st {};
                if (::lstat((windowsDir + "/" + e->d_name).c_str(), &st) != 0) continue;
                type = S_ISREG(st.st_mode) ? DT_REG : S_ISDIR(st.st_mode) ? DT_DIR : DT_LNK;
            }
            present[LowerCase(FromUtf8(e->d_name))] = Existing{e->d_name, type};
        }
        ::closedir(d);
    }
    for (const ProgramEntry& entry : entries) {
        if (entry.optional) continue;  // installed on its own, or not at all
        auto it = present.find(LowerCase(entry.ceName));
        if (it != present.end()) {
            if (it->second.type == DT_REG) continue;
            if (it->second.type == DT_DIR) {
                std::fprintf(stderr, "handset: %s/%s is a folder, not the program of that name\n",
                             windowsDir.c_str(), it->second.name.c_str());
                continue;
            }
            ::unlink((windowsDir + "/" + it->second.name).c_str());  // a link or device: never left in place
        }
        WriteMarker(windowsDir, ToUtf8(entry.ceName), entry.ceName);
    }
}

void EnsureWindowsEntries() {
    static std::once_flag once;
    // This test must come before call_once. Other threads do not see the flag and wait there until
    // the markers are done.
    if (t_ensuring) return;
    std::call_once(once, [] {
        t_ensuring = true;
        // Get would come back into this function, so the table is taken from Loaded.
        const ProgramTable& table = ProgramTable::Loaded();
        // With an empty table the handset's root is not touched.
        if (!table.entries().empty()) {
            std::string dir = WindowsDir();
            if (!dir.empty()) WriteWindowsEntries(dir, table.entries());
        }
        t_ensuring = false;
    });
}

bool ResolveProgram(const std::wstring& cePath, std::string* hostPath) {
    std::wstring name;
    if (!WindowsFileName(cePath, &name)) return false;
    // The name as given goes first: "foo" tries "foo", "foo.exe" and "foo.dll" in that order,
    // while a name with a dot anywhere is tried only as it stands.
    std::vector<std::wstring> candidates{name};
    if (!HasExtension(name)) {
        candidates.push_back(name + L".exe");
        candidates.push_back(name + L".dll");
    }
    const ProgramTable& table = ProgramTable::Get();
    for (const std::wstring& candidate : candidates) {
        const ProgramEntry* entry = table.Find(candidate);
        if (entry && entry->optional && !Installed(*entry)) continue;
        // The file is tested now, since it may have appeared or gone after the table was read. An
        // entry without its file lets the next candidate have a try.
        if (entry && Exists(entry->hostPath)) {
            *hostPath = entry->hostPath;
            return true;
        }
    }
    // A program the table does not list (a test, a tool) still answers to the name it goes by.
    for (const std::wstring& candidate : candidates) {
        if (EqualsNoCase(candidate, ProgramCeNameOfProcess())) {
            *hostPath = ProgramHostPath();
            return true;
        }
    }
    return false;
}

bool InstallProgram(const std::wstring& ceName) {
    const ProgramEntry* entry = ProgramTable::Loaded().Find(ceName);
    std::string dir = WindowsDir();
    if (entry == nullptr || !entry->optional || dir.empty()) return false;
    // The table's spelling is used, not the caller's, because Installed looks for exactly that
    // name.
    WriteMarker(dir, ToUtf8(entry->ceName), entry->ceName);
    // WriteMarker reports no result, so success is read back from the folder.
    return Installed(*entry);
}

bool ProgramCeName(const std::string& hostPath, std::wstring* ceName) {
    // The match is by file identity, so a path through a link finds the entry too. When none
    // matches, ceName is left unchanged.
    const ProgramEntry* entry = ProgramTable::Loaded().FindByFile(hostPath);
    if (!entry) return false;
    *ceName = entry->ceName;
    return true;
}

}  // namespace hs::modules
