// The program table, LoadLibrary and GetProcAddress, DllMain, module handles and file names.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "../program_table.h"
#include "handset/host/debuglog.h"
#include "handset/host/modules.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "handset/testing/child_process.h"
#include "handset/testing/handset_test.h"
#include "recorder.h"

namespace {

using hs::modules::ResolveProgram;

// The newline that ends the last event makes no extra empty entry: "a\nb\n" gives {"a", "b"}, and
// empty text gives an empty list.
std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// Covers this process only, since the last ClearRecordedEvents. What a child program records
// reaches a test through its events file instead, see RunProgram.
std::vector<std::string> Events() {
    return Lines(RecordedEvents());
}

// A file that cannot be opened reads as an empty string, so a missing file shows up as a wrong
// content in the comparison and not as an error of its own.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs a built program of the handset with HS_MODTEST_EVENTS set and returns the events it wrote.
std::vector<std::string> RunProgram(const wchar_t* cePath, const std::vector<std::string>& args) {
    // An unresolved path is a failure but does not stop the run, because a function that returns a
    // value cannot use ASSERT_TRUE.
    std::string path;
    EXPECT_TRUE(ResolveProgram(cePath, &path));
    std::string events = hs::testing::TestRoot() + "/events.txt";
    // RecordEvent opens the file for appending, so lines left by an earlier run would otherwise
    // stand before those of this one.
    std::remove(events.c_str());
    // The file may be read only after Wait has returned: modules detach while the program exits,
    // and those lines come last.
    EXPECT_EQ(hs::testing::ChildProcess(path, args, {.env = {"HS_MODTEST_EVENTS=" + events}}).Wait(), 0);
    return Lines(ReadFile(events));
}

// The buffer starts as an empty string, so a call that writes nothing yields an empty name.
std::wstring FileName(HMODULE module) {
    wchar_t path[MAX_PATH] = L"";
    GetModuleFileNameW(module, path, MAX_PATH);
    return path;
}

// ---------------------------------------------------------------------------------------------
// The program table

TEST(ProgramTable, ResolvesCePathsAndBareNames) {
    // The two paths are the reference for the spellings below. They must differ, or a resolver
    // that gives one path for everything would pass.
    std::string program, library, path;
    ASSERT_TRUE(ResolveProgram(L"\\Windows\\ModTestProg.exe", &program));
    ASSERT_TRUE(ResolveProgram(L"ModTest.dll", &library));
    EXPECT_NE(program, library);
    // Letter case, a missing folder, a missing extension and forward slashes all have to lead to
    // the same host file.
    for (const wchar_t* name :
         {L"\\windows\\modtestprog.exe", L"ModTestProg.exe", L"MODTESTPROG", L"/Windows/ModTestProg.exe"}) {
        SCOPED_TRACE(hs::ToUtf8(name));
        ASSERT_TRUE(ResolveProgram(name, &path));
        EXPECT_EQ(path, program);
    }
    for (const wchar_t* name : {L"\\Windows\\ModTest.dll", L"modtest.DLL", L"modtest"}) {
        SCOPED_TRACE(hs::ToUtf8(name));
        ASSERT_TRUE(ResolveProgram(name, &path));
        EXPECT_EQ(path, library);
    }
    // Refused are a listed name in another folder, an empty name, a folder without a file, an
    // unlisted name, and a listed stem with the wrong extension: ModTestProg exists as .exe, so
    // asking for .dll must not find it.
    for (const wchar_t* name :
         {L"\\Temp\\ModTestProg.exe", L"", L"\\Windows\\", L"NoSuch.exe", L"ModTestProg.dll"}) {
        SCOPED_TRACE(hs::ToUtf8(name));
        EXPECT_FALSE(ResolveProgram(name, &path));
    }
    // A program the table does not list answers to the name GetModuleFileName gives it.
    ASSERT_TRUE(ResolveProgram(L"\\Windows\\platform_modules_tests.exe", &path));
    // Compares the files themselves and not the spelling of their paths, as /proc/self/exe is a
    // link to the running program.
    EXPECT_TRUE(std::filesystem::equivalent(path, "/proc/self/exe"));
}

// The phone's table names the phone's programs only; what tests start lives in the tests' table,
// which test processes read besides.
TEST(ProgramTable, ThePhonesTableHoldsNoTestProgram) {
    // Each table is built here from a single list file, so an entry can be traced to its list.
    // ProgramTable::Get() is the table this process really uses, and the loop checks that the
    // tests' entries have reached it.
    hs::modules::ProgramTable phone({hs::BinDir() + "/handset-programs.tsv"});
    hs::modules::ProgramTable tests({hs::BinDir() + "/handset-test-programs.tsv"});
    // With an empty table the loop below would pass without checking anything.
    ASSERT_FALSE(tests.entries().empty());
    for (const auto& entry : tests.entries()) {
        SCOPED_TRACE(hs::ToUtf8(entry.ceName));
        EXPECT_EQ(phone.Find(entry.ceName), nullptr);
        EXPECT_NE(hs::modules::ProgramTable::Get().Find(entry.ceName), nullptr);
    }
    for (const wchar_t* name : {L"ModTest.dll", L"ModTestProg.exe", L"HandsetKernelTestChild.exe"}) {
        EXPECT_NE(tests.Find(name), nullptr) << hs::ToUtf8(name);
    }
    // Shows that the phone's list was read at all; an empty table would also have answered nullptr
    // to each Find in the loop.
    EXPECT_NE(phone.Find(L"qorImage.dll"), nullptr);
}

TEST(ProgramTable, WindowsFolderListsEveryEntryAsAFile) {
    std::string path;
    ASSERT_TRUE(ResolveProgram(L"ModTest.dll", &path));  // the first use of the table
    std::string windows = hs::testing::TestRoot() + "/fs/Windows/";
    for (const char* name : {"ModTest.dll", "ModTestProg.exe", "ModFail.dll"}) {
        SCOPED_TRACE(name);
        struct stat st {};
        // lstat does not follow links, so an entry that is a symbolic link to the built program
        // would fail the S_ISREG check, where stat would let it pass.
        ASSERT_EQ(lstat((windows + name).c_str(), &st), 0);
        EXPECT_TRUE(S_ISREG(st.st_mode));
        EXPECT_EQ(ReadFile(windows + name), std::string("Handset program: ") + name + "\n");
    }
}

TEST(ProgramTable, WindowsEntriesReplaceLinksAndKeepFiles) {
    namespace fs = std::filesystem;
    fs::path dir = fs::path(hs::testing::TestRoot()) / "scratch";
    fs::create_directories(dir);
    // The entry to be written already exists as a link to a file outside the folder. Opening it
    // for writing would change the link's target, so the link itself has to give way to a regular
    // file.
    fs::create_symlink("/etc/passwd", dir / "ModTest.dll");
    // Stands for a file the user put there. It matches the entry ModTestProg.exe except for letter
    // case, which the platform ignores in file names, so it must keep its content and get no
    // second file beside it.
    std::ofstream(dir / "modtestprog.exe") << "mine";
    std::vector<hs::modules::ProgramEntry> entries(3);
    entries[0].ceName = L"ModTest.dll";
    entries[1].ceName = L"ModTestProg.exe";
    entries[2].ceName = L"New.dll";

    // One call meets all three cases: a link to replace, a file to keep and a name that is still
    // free.
    hs::modules::WriteWindowsEntries(dir.string(), entries);
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / "ModTest.dll")));
    EXPECT_EQ(ReadFile((dir / "ModTest.dll").string()), "Handset program: ModTest.dll\n");
    EXPECT_EQ(ReadFile((dir / "modtestprog.exe").string()), "mine");  // the same name in another case
    EXPECT_FALSE(fs::exists(dir / "ModTestProg.exe"));
    struct stat before {};
    ASSERT_EQ(stat((dir / "New.dll").c_str(), &before), 0);

    hs::modules::WriteWindowsEntries(dir.string(), entries);  // up to date: nothing is written again
    struct stat after {};
    ASSERT_EQ(stat((dir / "New.dll").c_str(), &after), 0);
    // A file deleted and created anew, or renamed into place, would as a rule have another inode
    // number.
    EXPECT_EQ(before.st_ino, after.st_ino);
    // The three are ModTest.dll, modtestprog.exe and New.dll; a temporary file left behind would
    // make it four.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 3);
}

TEST(ProgramTable, NeverWritesThroughALinkedWindowsFolder) {
    namespace fs = std::filesystem;
    std::string root = hs::RootDir();  // the handset, before the table's first use in this process
    // Lies beside the test's root and not in it, so it is truly outside the handset. The process
    // id keeps test processes running side by side from sharing the folder.
    fs::path outside =
        fs::path(hs::testing::TestRoot()).parent_path() / ("outside-" + std::to_string(getpid()));
    fs::create_directories(outside);
    // A link cannot be created where something already exists, so the real Windows folder goes
    // first.
    fs::remove_all(fs::path(root) / "fs" / "Windows");
    fs::create_directory_symlink(outside, fs::path(root) / "fs" / "Windows");
    std::string path;
    // Only the writing of the entries is given up. The lookup itself must still work, as it does
    // not need the folder.
    EXPECT_TRUE(ResolveProgram(L"ModTest.dll", &path));
    EXPECT_TRUE(fs::is_empty(outside));
    // Removes the link and not what it points to. It goes before the folder, so that no link to a
    // missing folder is left in the handset.
    fs::remove(fs::path(root) / "fs" / "Windows");
    fs::remove_all(outside);
}

// ---------------------------------------------------------------------------------------------
// LoadLibrary and GetProcAddress

TEST(Modules, LoadLibraryTakesThePlatformsSpellings) {
    // This load holds one reference for the whole test. Each load in the loop is paired with its
    // own free, so the module stays in place until the FreeLibrary near the end.
    HMODULE module = LoadLibraryW(L"\\Windows\\ModTest.dll");
    ASSERT_NE(module, nullptr);
    for (const wchar_t* name :
         {L"\\windows\\modtest.dll", L"ModTest.dll", L"modtest", L"/Windows/ModTest.dll"}) {
        SCOPED_TRACE(hs::ToUtf8(name));
        HMODULE again = LoadLibraryW(name);
        EXPECT_EQ(again, module);
        EXPECT_TRUE(FreeLibrary(again));
    }
    // GetModuleHandleW adds no reference, so no FreeLibrary belongs to this call.
    EXPECT_EQ(GetModuleHandleW(L"MODTEST.DLL"), module);
    EXPECT_TRUE(DisableThreadLibraryCalls(module));
    EXPECT_TRUE(FreeLibrary(module));
    EXPECT_FALSE(DisableThreadLibraryCalls(reinterpret_cast<HMODULE>(0x1234)));
}

TEST(Modules, UnknownModulesFail) {
    for (const wchar_t* name : {L"NoSuch.dll", L"\\Program Files\\ModTest.dll", L"\\Windows\\NoSuch"}) {
        SCOPED_TRACE(hs::ToUtf8(name));
        // Clears the last error, so that the code read afterwards must come from this load and not
        // from the round before.
        SetLastError(0);
        EXPECT_EQ(LoadLibraryW(name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
        // Comes after the GetLastError check because a failed GetModuleHandleW sets the last error
        // too.
        EXPECT_EQ(GetModuleHandleW(name), nullptr);
    }
    EXPECT_EQ(LoadLibraryW(nullptr), nullptr);
    // The library exists, so the failure comes from the flags alone: a value that is not supported
    // is refused and not ignored.
    EXPECT_EQ(LoadLibraryExW(L"ModTest.dll", nullptr, 0x100), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    EXPECT_FALSE(FreeLibrary(reinterpret_cast<HMODULE>(0x1234)));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST(Modules, ExportsByNameAndByOrdinal) {
    HMODULE module = LoadLibraryW(L"ModTest.dll");
    ASSERT_NE(module, nullptr);
    auto add = reinterpret_cast<int (*)(int, int)>(GetProcAddressW(module, L"ModTestAdd"));
    ASSERT_NE(add, nullptr);
    EXPECT_EQ(add(2, 3), 5);
    // The function pointers have different types, so both are turned into plain addresses before
    // they are compared.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, "ModTestAdd")), reinterpret_cast<void*>(add));
    // An ordinal travels as a small number in place of the name pointer. GetProcAddress must
    // recognise it both as the wide pointer MAKEINTRESOURCE makes and, in the next check, as a
    // narrow one.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, MAKEINTRESOURCE(1))),
              reinterpret_cast<void*>(add));
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddress(module, reinterpret_cast<LPCSTR>(MAKEINTRESOURCE(1)))),
              reinterpret_cast<void*>(add));
    auto name = reinterpret_cast<const wchar_t* (*)()>(GetProcAddress(module, MAKEINTRESOURCE(2)));
    ASSERT_NE(name, nullptr);
    EXPECT_STREQ(name(), L"ModTest");

    // NONAME: found by its ordinal only.
    auto hidden = reinterpret_cast<int (*)()>(GetProcAddress(module, MAKEINTRESOURCE(3)));
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(hidden(), 240);
    EXPECT_NE(GetProcAddressW(module, L"ModTestByNameOnly"), nullptr);

    struct Missing {
        LPCWSTR name;
    };
    // Four ways to miss: a NONAME export asked for by name, an ordinal the module does not give,
    // an unknown name, and a function of a linked library. A plain dlsym on a module also searches
    // the libraries it links, so the last one needs care in the lookup.
    for (Missing m : {Missing{L"ModTestHidden"}, Missing{MAKEINTRESOURCE(9)}, Missing{L"NoSuchFunction"},
                      Missing{L"RecordEvent"} /* exported by a library ModTest links, not by ModTest */}) {
        SetLastError(0);
        EXPECT_EQ(GetProcAddressW(module, m.name), nullptr);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    }
    EXPECT_TRUE(FreeLibrary(module));
}

TEST(Modules, PlatformLibrariesAreServedByTheHandset) {
    HMODULE core = LoadLibraryW(L"coredll.dll");
    ASSERT_NE(core, nullptr);
    // The address must be that of the function this test is linked with, so that a call through
    // the pointer and a direct call work on the same last error.
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(core, L"GetLastError")),
              reinterpret_cast<void*>(&GetLastError));
    EXPECT_EQ(GetProcAddressW(core, L"malloc"), nullptr);  // the handset's, not what it links
    EXPECT_EQ(FileName(core), L"\\Windows\\coredll.dll");
    HMODULE ayg = LoadLibraryW(L"\\Windows\\AYGSHELL.DLL");
    ASSERT_NE(ayg, nullptr);
    EXPECT_NE(ayg, core);  // each platform library has its own ordinals
    EXPECT_EQ(GetModuleHandleW(L"aygshell"), ayg);
    EXPECT_TRUE(FreeLibrary(ayg));
    EXPECT_TRUE(FreeLibrary(core));

    // The mechanism behind them: ordinals of a platform library served by a module.
    HMODULE alias = LoadLibraryW(L"HsTestAlias.dll");
    ASSERT_NE(alias, nullptr);
    EXPECT_EQ(reinterpret_cast<void*>(GetProcAddressW(alias, MAKEINTRESOURCE(7))),
              reinterpret_cast<void*>(&RecorderPing));
    EXPECT_EQ(GetProcAddressW(alias, MAKEINTRESOURCE(8)), nullptr);
    // The library is known by its own name, although the function behind its ordinal lives in the
    // recorder.
    EXPECT_EQ(FileName(alias), L"\\Windows\\HsTestAlias.dll");
}

// A program asking a platform library for a call the layer does not serve finds the name in the
// debug log, once.
TEST(Modules, AnUnservedCallOfAPlatformLibraryIsNamedInTheDebugLog) {
    HMODULE ayg = LoadLibraryW(L"aygshell.dll");
    ASSERT_NE(ayg, nullptr);
    // The same name is asked for in narrow and then in wide form. Both requests fail, but together
    // they may leave only one line in the log.
    EXPECT_EQ(GetProcAddress(ayg, "SHNotServedHere"), nullptr);
    EXPECT_EQ(GetProcAddressW(ayg, L"SHNotServedHere"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetProcAddressW(ayg, MAKEINTRESOURCE(9999)), nullptr);
    // A call that is served has to leave no line; the last check of the test looks for its name.
    EXPECT_NE(GetProcAddress(ayg, "RegistryGetDWORD"), nullptr);
    FreeLibrary(ayg);

    hs::debuglog::Reader reader(hs::debuglog::Follow::No);
    std::string log;
    ASSERT_TRUE(reader.ReadNew(&log));
    // Counts how often a text occurs by searching on from one character after each hit; a text
    // that does not occur gives 0.
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
    };
    EXPECT_EQ(count("GetProcAddress of \"SHNotServedHere\" in aygshell.dll is not supported"), 1u) << log;
    EXPECT_EQ(count("GetProcAddress of ordinal 9999 in aygshell.dll is not supported"), 1u) << log;
    EXPECT_EQ(count("RegistryGetDWORD"), 0u);
}

// ---------------------------------------------------------------------------------------------
// DllMain

TEST(Modules, DllMainRunsOnceForTheFirstLoadAndTheLastFree) {
    // Other tests of this process load ModTest too, and their events would stand before those
    // expected here.
    ClearRecordedEvents();
    HMODULE first = LoadLibraryW(L"ModTest.dll");
    HMODULE second = LoadLibraryW(L"\\Windows\\ModTest.dll");
    ASSERT_NE(first, nullptr);
    ASSERT_EQ(second, first);
    // One line for two loads. "reserved=null" is how DllMain tells a load by LoadLibrary from a
    // start with the process, and the file name in it shows that the module's handle already works
    // while it attaches.
    std::vector<std::string> attached{
        "ModTest attach reserved=null init=1 file=\\Windows\\ModTest.dll string=Hello"};
    EXPECT_EQ(Events(), attached);

    EXPECT_TRUE(FreeLibrary(first));
    // The first free takes the count from 2 to 1, so nothing detaches and the module can still be
    // found by name.
    EXPECT_EQ(Events(), attached);
    EXPECT_EQ(GetModuleHandleW(L"ModTest.dll"), first);

    // The second free brings the count to 0. Only now does DllMain see the detach, and the name is
    // unknown afterwards.
    EXPECT_TRUE(FreeLibrary(second));
    attached.push_back("ModTest detach reserved=null");
    EXPECT_EQ(Events(), attached);
    EXPECT_EQ(GetModuleHandleW(L"ModTest.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, RefusedAttachFailsTheLoadAndDetachesOnce) {
    ClearRecordedEvents();
    SetLastError(0);
    EXPECT_EQ(LoadLibraryW(L"ModFail.dll"), nullptr);
    // This code, unlike ERROR_MOD_NOT_FOUND, tells the caller that the library was found but its
    // DllMain refused to attach.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(Events(), (std::vector<std::string>{"ModFail attach", "ModFail detach"}));
    EXPECT_EQ(GetModuleHandleW(L"ModFail.dll"), nullptr);  // unloaded again
}

TEST(Modules, LinkedModuleAttachesAtStartAndModulesDetachAtExit) {
    // The reserved argument is set when the process starts or ends and null for LoadLibrary and
    // FreeLibrary. ModPlain shows both: it is loaded by a call, so it attaches with null, but it
    // is never freed, so it detaches with the process and sees it set.
    std::vector<std::string> expected{
        "ModTest attach reserved=set init=1 file=\\Windows\\ModTest.dll string=Hello",
        "program file=\\Windows\\ModTestProg.exe",
        "linked file=\\Windows\\ModTest.dll",
        "ModPlain attach reserved=null",
        "loaded",
        "main end",
        "ModPlain detach reserved=set",  // the reverse order of attaching
        "ModTest detach reserved=set",
    };
    // Needs a process of its own, because the first and the last lines are written before main
    // begins and after it returns.
    EXPECT_EQ(RunProgram(L"\\Windows\\ModTestProg.exe", {"load"}), expected);
}

// ---------------------------------------------------------------------------------------------
// Module handles and file names

TEST(Modules, ProgramHandleAndFileName) {
    HMODULE program = GetModuleHandleW(nullptr);
    ASSERT_NE(program, nullptr);
    EXPECT_EQ(program, hs::modules::ProgramInstance());
    // The program answers to its own full name as a library does, and with the same handle that a
    // null name gives.
    EXPECT_EQ(GetModuleHandleW(L"\\Windows\\platform_modules_tests.exe"), program);
    EXPECT_EQ(FileName(nullptr), L"\\Windows\\platform_modules_tests.exe");
    EXPECT_EQ(FileName(program), L"\\Windows\\platform_modules_tests.exe");
}

TEST(Modules, LibraryFileNameIsItsTableName) {
    // Loaded by a short name in lower case, yet the file name comes back with the folder, the
    // extension and the letter case of the table.
    HMODULE module = LoadLibraryW(L"modtest");
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(FileName(module), L"\\Windows\\ModTest.dll");
    EXPECT_TRUE(FreeLibrary(module));
    SetLastError(0);
    wchar_t path[MAX_PATH];
    // An unknown handle gives length 0 and ERROR_MOD_NOT_FOUND here, whereas FreeLibrary answers
    // ERROR_INVALID_HANDLE for the same value.
    EXPECT_EQ(GetModuleFileNameW(reinterpret_cast<HMODULE>(0x1234), path, MAX_PATH), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
}

TEST(Modules, ModuleFileNameTruncatesAsThePlatform) {
    const std::wstring full = L"\\Windows\\platform_modules_tests.exe";
    // The name has 35 characters. A buffer of 35 therefore gets all of them but no terminator and
    // counts as too small, while 36 is the first size that succeeds; the return value is 35 in
    // both cases.
    const DWORD length = static_cast<DWORD>(full.size());
    struct Case {
        DWORD size;
        DWORD result;
        bool terminated;
        DWORD error;
    };
    for (Case c : {Case{0, 0, false, ERROR_INSUFFICIENT_BUFFER}, Case{5, 5, false, ERROR_INSUFFICIENT_BUFFER},
                   Case{length, length, false, ERROR_INSUFFICIENT_BUFFER}, Case{length + 1, length, true, 0},
                   Case{MAX_PATH, length, true, 0}}) {
        SCOPED_TRACE(c.size);
        // The filler shows which places were written. At size 0 the check looks at buffer[0], at
        // size 5 at buffer[5], and both must still hold '#'.
        std::vector<wchar_t> buffer(MAX_PATH + 1, L'#');
        SetLastError(0);
        EXPECT_EQ(GetModuleFileNameW(nullptr, buffer.data(), c.size), c.result);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(std::wstring(buffer.data(), c.result), full.substr(0, c.result));
        EXPECT_EQ(buffer[c.result], c.terminated ? L'\0' : L'#');  // cut: nothing written past the size
    }
}

TEST(Modules, DataFileGivesResourcesWithoutRunningCode) {
    ClearRecordedEvents();
    HMODULE data = LoadLibraryExW(L"\\Windows\\ModPlain.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(data, nullptr);
    wchar_t text[16] = L"";
    EXPECT_EQ(LoadStringW(data, 1, text, 16), 5);
    EXPECT_STREQ(text, L"Plain");
    // A data file offers its resources only, so even a name the library really exports is not
    // found through this handle.
    EXPECT_EQ(GetProcAddressW(data, L"ModPlainValue"), nullptr);
    EXPECT_EQ(FileName(data), L"\\Windows\\ModPlain.dll");
    EXPECT_EQ(GetModuleHandleW(L"ModPlain.dll"), nullptr);  // its code was never loaded
    EXPECT_TRUE(FreeLibrary(data));
    // Neither the load nor the free may have run DllMain, which would have left an attach or
    // detach line.
    EXPECT_EQ(RecordedEvents(), std::string());

    // A program file, which cannot be loaded as a library, opens as a data file.
    HMODULE program = LoadLibraryExW(L"\\Windows\\ModTestProg.exe", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(program, nullptr);
    EXPECT_NE(FindResourceW(program, MAKEINTRESOURCE(1), RT_VERSION), nullptr);
    EXPECT_TRUE(FreeLibrary(program));
    EXPECT_EQ(LoadStringW(program, 1, text, 16), 0);  // freed: the handle names nothing now
}

}  // namespace
