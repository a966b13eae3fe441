// The program list: which Start-menu entries it shows and in what order, and each entry's icon kind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "handset/files.h"
#include "handset/handles.h"
#include "handset/registry.h"
#include "handset/state_notify.h"
#include "program_list.h"

namespace {

using listlauncher::IconKind;

// Builds Start menus out of small files on the handset's disk and checks what the program list
// makes of them. The fixture's tests run Fill over a whole folder tree and compare names, order
// and paths. The two icon tests need no list: one passes icon sources straight to
// KindOfIconSource, the other writes Start-menu registry entries and calls ResolveIcon on single
// shortcuts. The files must exist before the calls, because the results depend on which pictures
// and shortcuts are found on disk.
void Touch(const std::wstring& path, const char* text = "17#\\Windows\\calc.exe") {
    HANDLE file =
        CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE) << std::string(path.begin(), path.end());
    DWORD written = 0;
    WriteFile(file, text, DWORD(strlen(text)), &written, nullptr);
    CloseHandle(file);
}

// Removes the folder as well as what is in it, children first. On a missing folder the search and
// the removal simply fail, so it can be called without checking.
void RemoveTree(const std::wstring& folder) {
    WIN32_FIND_DATAW data{};
    HANDLE search = FindFirstFileW((folder + L"\\*").c_str(), &data);
    if (search != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring name = data.cFileName, path = folder + L"\\" + name;
            if (name == L"." || name == L"..") continue;
            if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileW(path.c_str());
        } while (FindNextFileW(search, &data));
        // The search is closed before the folder is removed, since an open search handle can keep
        // a directory in use.
        FindClose(search);
    }
    RemoveDirectoryW(folder.c_str());
}

// A Start menu of 13 shortcuts around what the list must leave out.
class ProgramListTest : public ::testing::Test {
protected:
    const std::wstring start_ = L"\\Windows\\Start Menu";
    const std::wstring programs_ = L"\\Windows\\Start Menu\\Programs";

    void SetUp() override {
        RemoveTree(start_);
        // Parents stand before their children, because CreateDirectoryW makes one level at a time.
        // The empty name makes the Start menu folder itself.
        for (const wchar_t* folder :
             {L"", L"\\Programs", L"\\Programs\\Games", L"\\Programs\\Qor Debug Tools",
              L"\\Programs\\Games\\Qor Debug Tools", L"\\Programs\\More", L"\\qor debug tools"})
            ASSERT_TRUE(CreateDirectoryW((start_ + folder).c_str(), nullptr));
        // Nine of the 13 entries come from here. "Notes.lnk.bak" is one of them and appears as
        // "Notes.lnk", so the list takes a name that does not end in ".lnk" and drops its last
        // extension.
        for (const wchar_t* name :
             {L"Contacts.lnk", L"Co-op Tools.lnk", L"calendar.lnk", L"Banana.lnk", L"apple.lnk",
              L"Notes.lnk.bak", L"Games\\Solitaire.lnk", L"Games\\Bubble Breaker.lnk", L"More\\Inside.lnk"})
            Touch(programs_ + L"\\" + name);
        // Beside Programs: the names left out below differ from these by case only.
        for (const wchar_t* name : {L"Today.lnk", L"Zeta.lnk", L"Icon.lnk", L"qor debug tools\\Lower.lnk"})
            Touch(start_ + L"\\" + name);
        // Left out: the debug tools wherever they are, icon.lnk and other files. (The handset keeps no
        // hidden attribute, so hidden entries cannot be made here.)
        Touch(programs_ + L"\\Qor Debug Tools\\Registry Editor.lnk");
        // A debug folder one level deeper, so leaving out just the one directly below Programs
        // would not be enough.
        Touch(programs_ + L"\\Games\\Qor Debug Tools\\Probe.lnk");
        Touch(programs_ + L"\\icon.lnk");
        Touch(programs_ + L"\\Games\\icon.lnk");
        Touch(programs_ + L"\\readme.txt");
    }
};

TEST_F(ProgramListTest, TheStartMenuIsSearchedWholeButTheDebugToolsAndSortedAsStrings) {
    listlauncher::CProgramList list;
    list.Fill();
    std::vector<std::wstring> names;
    for (size_t i = 0; i < list.Count(); ++i) names.push_back(list.At(i).displayName);
    // Ignoring case; a hyphen is a symbol before the letters ("Co-op" before "Contacts"); "Icon.lnk"
    // and the lower-case folder differ from the names left out by case.
    const std::vector<std::wstring> expected = {
        L"apple",  L"Banana", L"Bubble Breaker", L"calendar",  L"Co-op Tools", L"Contacts", L"Icon",
        L"Inside", L"Lower",  L"Notes.lnk",      L"Solitaire", L"Today",       L"Zeta"};
    // Comparing the whole vector catches a wrong order, a missing name, an extra one and a
    // duplicate at once.
    EXPECT_EQ(names, expected);
    for (size_t i = 0; i < list.Count(); ++i) {
        // An entry from a subfolder shows that the path keeps the folder it was found in, which
        // the display name does not tell.
        if (list.At(i).displayName == L"Solitaire") {
            EXPECT_EQ(list.At(i).path, programs_ + L"\\Games\\Solitaire.lnk");
        }
    }
}

TEST_F(ProgramListTest, NoStartMenuGivesAnEmptyList) {
    // Takes away the folder SetUp has just built, so Fill has nothing to search.
    RemoveTree(start_);
    listlauncher::CProgramList list;
    list.Fill();
    EXPECT_EQ(list.Count(), 0u);
}

TEST(ProgramIcon, TheIconSourceGivesTheKindAndThePicture) {
    Touch(L"\\Windows\\k2_32.png");
    Touch(L"\\Windows\\Games_g2_32.png");
    Touch(L"\\Windows\\Games__32.png");
    // 9 + 246 + 4 = 259 characters, the longest path that fits a MAX_PATH buffer with its
    // terminator. Adding "_32" would make it 262, too long for such a buffer.
    const std::wstring tooLong = L"\\Windows\\" + std::wstring(246, L'x') + L".png";
    struct Case {
        std::wstring source;
        IconKind kind;
        const wchar_t* picture;
    };
    // The plain name is tried before the one with the folder. "\Windows\Games\k2.png" finds
    // k2_32.png, while g2.png has no g2_32.png and falls back to Games_g2_32.png. An empty base
    // name still counts: ".png" in Games leads to Games__32.png. "k2.png" gets no picture although
    // k2_32.png exists, because it has no backslash before the name.
    const Case cases[] = {
        {L"\\Windows\\k2.png", IconKind::Picture, L"\\windows\\k2_32.png"},
        {L"\\Windows\\Games\\g2.png", IconKind::Picture, L"\\windows\\Games_g2_32.png"},
        {L"\\Windows\\Games\\k2.png", IconKind::Picture, L"\\windows\\k2_32.png"},
        {L"\\k2.png", IconKind::Picture, L"\\windows\\k2_32.png"},
        {L"\\Windows\\k1.png", IconKind::Source, L""},
        {L"\\g2.png", IconKind::Source, L""},  // no folder to name the second picture
        {L"k2.png", IconKind::Source, L""},
        // Names too short for an extension give no picture name at all.
        {L"\\Windows\\Games\\a.p", IconKind::Source, L""},
        {L"\\Windows\\Games\\", IconKind::Source, L""},
        {L"\\Windows\\Games\\.png", IconKind::Picture, L"\\windows\\Games__32.png"},
        {tooLong, IconKind::Source, L""},
    };
    for (const Case& c : cases) {
        // Starts empty for each case, so a picture left over from the case before cannot satisfy
        // the check.
        std::wstring picture;
        EXPECT_EQ(listlauncher::KindOfIconSource(c.source, &picture), c.kind) << c.source.size();
        EXPECT_EQ(picture, c.picture) << c.source.size();
    }
}

TEST(ProgramIcon, TheStartMenuEntryOfAShortcutUnderProgramsDecidesItsKind) {
    const std::wstring programs = L"\\Windows\\Start Menu\\Programs";
    CreateDirectoryW(L"\\Windows\\Start Menu", nullptr);
    CreateDirectoryW(programs.c_str(), nullptr);
    CreateDirectoryW((programs + L"\\Games").c_str(), nullptr);
    Touch(L"\\Windows\\k2_32.png");
    const wchar_t* start = L"Security\\Shell\\StartInfo\\Start\\";
    // Stores an "Icon" value under the shortcut's path relative to Programs, so Games\Two.lnk has
    // a key Two.lnk below a key Games.
    auto entry = [&](const std::wstring& rel, const std::wstring& icon) {
        ASSERT_TRUE(
            SUCCEEDED(RegistrySetString(HKEY_LOCAL_MACHINE, (start + rel).c_str(), L"Icon", icon.c_str())));
    };
    entry(L"Games\\Two.lnk", L"\\Windows\\k2.png");
    entry(L"One.lnk", L"\\Windows\\k1.png");
    // 9 + 300 + 4 = 313 characters, more than MAX_PATH. The case below expects such an entry to
    // count as none: kind Shortcut and an empty source.
    entry(L"Long.lnk", L"\\Windows\\" + std::wstring(300, L'y') + L".png");
    // This key would match by file name alone. Its shortcut lies beside Programs and not below it,
    // so the entry must not be used.
    entry(L"Outside.lnk", L"\\Windows\\k2.png");
    struct Case {
        std::wstring path;
        bool shellKnows;
        IconKind kind;
        const wchar_t* source;
    };
    const Case cases[] = {
        {programs + L"\\Games\\Two.lnk", true, IconKind::Picture, L"\\Windows\\k2.png"},
        {programs + L"\\One.lnk", true, IconKind::Source, L"\\Windows\\k1.png"},
        {programs + L"\\None.lnk", true, IconKind::Shortcut, L""},
        {programs + L"\\Long.lnk", true, IconKind::Shortcut, L""},
        // The entry's key is found from the part behind the Programs folder only.
        {L"\\Windows\\Start Menu\\Outside.lnk", true, IconKind::Shortcut, L""},
        {programs + L"\\Missing.lnk", false, IconKind::Shortcut, L""},
    };
    for (const Case& c : cases) {
        // Missing.lnk is not created, which is what makes the shell know nothing of it. The others
        // need a real file even where they have no registry entry.
        if (c.shellKnows) Touch(c.path);
        listlauncher::ProgramEntry program;
        program.path = c.path;
        EXPECT_EQ(listlauncher::ResolveIcon(&program), c.shellKnows) << c.path.size();
        EXPECT_EQ(program.shellIcon != nullptr, c.shellKnows);
        EXPECT_EQ(program.kind, c.kind) << std::string(c.path.begin(), c.path.end());
        EXPECT_EQ(program.iconSource, c.source);
    }
}

}  // namespace
