// Every ordinal table of the tree, read from its .def file, against what GetProcAddress answers.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "handset/host/modules.h"
#include "handset/host/text.h"

namespace {

namespace fs = std::filesystem;

// An ordinal of 0 means that the line gave none; ReadDef drops such exports.
struct Export {
    std::string name;
    WORD ordinal = 0;
    bool noName = false;
};

// A .def file may hold several LIBRARY lines. Its exports are kept once and are then checked
// against each library it names.
struct Table {
    fs::path file;
    std::vector<std::string> libraries;
    std::vector<Export> exports;  // those with an ordinal
};

// Reads line by line, with the first word deciding what a line is. Below EXPORTS, "Foo @12 NONAME"
// becomes the name Foo, ordinal 12 and noName true.
Table ReadDef(const fs::path& file) {
    Table table{file, {}, {}};
    std::ifstream in(file);
    bool inExports = false;
    for (std::string line; std::getline(in, line);) {
        // Cuts off a comment. Without a semicolon find gives npos, and substr then keeps the whole
        // line.
        line = line.substr(0, line.find(';'));
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        if (first == "LIBRARY") {
            std::string name;
            words >> name;
            table.libraries.push_back(name);
            inExports = false;
        } else if (first == "EXPORTS") {
            inExports = true;
        } else if (inExports) {
            Export e{first};
            std::string word;
            while (words >> word) {
                // The length check passes over a lone "@", for which std::stoi would get an empty
                // string and throw.
                if (word.size() > 1 && word[0] == '@') e.ordinal = WORD(std::stoi(word.substr(1)));
                if (word == "NONAME") e.noName = true;
            }
            if (e.ordinal) table.exports.push_back(e);
        }
    }
    return table;
}

std::vector<Table> AllTables() {
    std::vector<Table> tables;
    fs::path root(PELARA_SOURCE_DIR);
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        // Build folders and hidden ones hold no tables of ours.
        if (it->is_directory() && (name.rfind("build", 0) == 0 || name[0] == '.')) {
            // Keeps the iterator from going down into this folder; the walk goes on with the next
            // entry beside it.
            it.disable_recursion_pending();
        } else if (it->is_regular_file() && it->path().extension() == ".def") {
            tables.push_back(ReadDef(it->path()));
        }
    }
    // The order in which a directory is walked is not defined, so sorting makes failures come in
    // the same order on each run.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.file < b.file; });
    return tables;
}

TEST(OrdinalTables, EveryDefFileIsWhatGetProcAddressAnswers) {
    const std::vector<Table> tables = AllTables();
    // Guards against a wrong source folder, with which the loops below would check nothing and
    // pass.
    ASSERT_GE(tables.size(), 4u);
    // Counts the tables that name each library. One served by two tables rightly answers ordinals
    // that either table alone lacks, so the search for extra ordinals is left out for it.
    std::map<std::string, int> tablesOfLibrary;
    for (const Table& t : tables) {
        for (const std::string& library : t.libraries) ++tablesOfLibrary[library];
    }
    for (const Table& t : tables) {
        ASSERT_FALSE(t.libraries.empty()) << t.file << " names no library";
        for (const std::string& library : t.libraries) {
            SCOPED_TRACE(t.file.string() + ": " + library);
            // A library of software that not every phone carries is there once installed.
            hs::modules::InstallProgram(hs::FromUtf8(library) + L".dll");
            HMODULE module = LoadLibraryW(hs::FromUtf8(library).c_str());
            ASSERT_NE(module, nullptr);
            std::set<WORD> ordinals;
            for (const Export& e : t.exports) {
                SCOPED_TRACE(e.name + " @" + std::to_string(e.ordinal));
                // insert reports false for a value already in the set, which finds an ordinal used
                // twice within one table.
                EXPECT_TRUE(ordinals.insert(e.ordinal).second) << "ordinal given twice";
                FARPROC byOrdinal = GetProcAddressW(module, MAKEINTRESOURCE(e.ordinal));
                EXPECT_NE(byOrdinal, nullptr);
                FARPROC byName = GetProcAddress(module, e.name.c_str());
                if (e.noName) {
                    EXPECT_EQ(byName, nullptr);
                } else {
                    EXPECT_EQ(reinterpret_cast<void*>(byName), reinterpret_cast<void*>(byOrdinal));
                }
            }
            // A library that this table alone serves answers no other ordinal of its range.
            if (tablesOfLibrary[library] == 1 && !ordinals.empty()) {
                // Runs from the smallest ordinal to one past the largest. With 1, 2, 3 and 5 in
                // the table it checks that 4 and 6 are not answered.
                for (int o = *ordinals.begin(); o <= *ordinals.rbegin() + 1; ++o) {
                    if (!ordinals.count(WORD(o))) {
                        EXPECT_EQ(GetProcAddressW(module, MAKEINTRESOURCE(o)), nullptr) << "ordinal " << o;
                    }
                }
            }
            FreeLibrary(module);
        }
    }
}

}  // namespace
