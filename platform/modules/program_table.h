// The handset's program table: <BinDir()>/handset-programs.tsv, written by the build, one line
// "CE-name<TAB>host-path" per program and library of \Windows\. A test process also reads the
// tests' own table (the programs and modules that only tests start), which HANDSET_TEST_PROGRAMS
// names; the phone's table never lists them.
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace hs::modules {

struct ProgramEntry {
    std::wstring ceName;   // "Pelara2D.exe"
    std::string hostPath;  // the built file
    dev_t device = 0;      // identity of the built file when it existed at load
    ino_t inode = 0;
    bool optional = false;  // only there once installed ("<name>\t<path>\toptional")
};

class ProgramTable {
public:
    // The table of this process, read at first use; Get also runs EnsureWindowsEntries, which may
    // build the handset. Reverse lookups (a file's CE name) use Loaded, which never touches the root:
    // they run while the handset is being built (the debug output names its program).
    static const ProgramTable& Get();
    static const ProgramTable& Loaded();

    // The tables in order; the first line of a name wins. A missing table is empty.
    explicit ProgramTable(const std::vector<std::string>& tablePaths);

    const std::vector<ProgramEntry>& entries() const { return entries_; }
    // By CE file name, without case.
    const ProgramEntry* Find(std::wstring_view ceName) const;
    // By the identity of a built file (any path to it).
    const ProgramEntry* FindByFile(const std::string& hostPath) const;

private:
    void Read(const std::string& tablePath);
    std::vector<ProgramEntry> entries_;
};

// The file name that a CE path of \Windows\ (or a bare name) gives; false for any other folder or
// an empty name. Both separators are accepted.
bool WindowsFileName(std::wstring_view cePath, std::wstring* name);
bool HasExtension(std::wstring_view name);

// The CE name of a built file the table does not list: "foo" -> "foo.exe" for a program,
// "libfoo.so" -> "foo.dll" for a library.
std::wstring SynthesizedCeName(const std::string& hostPath, bool isProgram);

// Creates the missing entries of the table in the given host folder (the handset's \Windows\),
// but for the optional ones.
void WriteWindowsEntries(const std::string& windowsDir, const std::vector<ProgramEntry>& entries);

}  // namespace hs::modules
