// Resources of loaded modules and version information of module files.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "handset/host/modules.h"
#include "handset/host/text.h"
#include "modtest_ids.h"

namespace {

// Each test gets ModTest.dll loaded afresh into module_ and runs with no language preference left
// over from the one before.
class ModTestResources : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"ModTest.dll");
        ASSERT_NE(module_, nullptr);
    }
    void TearDown() override {
        // The preference belongs to the process and not to the module, so unloading would not
        // reset it and the next test would get its strings in the wrong language.
        hs::modules::SetPreferredResourceLanguage(0);
        FreeLibrary(module_);
    }
    // Finds, loads and copies a resource. The length comes from SizeofResource because the data
    // may contain zero bytes, and "<missing>" tells a resource that was not found from an empty
    // one.
    std::string Bytes(LPCWSTR name, LPCWSTR type) {
        HRSRC found = FindResourceW(module_, name, type);
        if (!found) return "<missing>";
        const void* data = LockResource(LoadResource(module_, found));
        return std::string(static_cast<const char*>(data), SizeofResource(module_, found));
    }
    HMODULE module_ = nullptr;
};

TEST_F(ModTestResources, StringsPerLanguage) {
    wchar_t text[32];
    EXPECT_EQ(LoadStringW(module_, IDS_HELLO, text, 32), 5);
    EXPECT_STREQ(text, L"Hello");
    // The language id is made of the primary language 0x07 and the sublanguage 0x01 shifted left
    // by ten bits, which gives 0x0407, German.
    hs::modules::SetPreferredResourceLanguage(MAKELANGID(0x07, 0x01));
    EXPECT_EQ(LoadStringW(module_, IDS_HELLO, text, 32), 5);
    EXPECT_STREQ(text, L"Hallo");
    // The German strings have no block for ids 16 to 31: those come from the English one.
    EXPECT_EQ(LoadStringW(module_, IDS_SEVENTEEN, text, 32), 9);
    EXPECT_STREQ(text, L"Seventeen");

    // The name 1 means the block with ids 0 to 15, not the string with id 1.
    EXPECT_NE(FindResourceExW(module_, RT_STRING, MAKEINTRESOURCE(1), 0x0407), nullptr);
    EXPECT_NE(FindResourceExW(module_, RT_STRING, MAKEINTRESOURCE(1), 0x0409), nullptr);
    SetLastError(0);
    // FindResourceExW takes the language as given and falls back to no other, so a language
    // without this block is an error of its own kind.
    EXPECT_EQ(FindResourceExW(module_, RT_STRING, MAKEINTRESOURCE(1), 0x040C), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
}

// Writes the setting where the phone keeps it, in the registry of the current user. The resource
// lookup has to notice the new value without being told.
void SetUiLanguage(DWORD language) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, L"MUI", 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key, L"CurLang", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&language),
                             sizeof language),
              ERROR_SUCCESS);
    RegCloseKey(key);
}

// Strings follow the phone's user-interface language as it changes, falling back to the language's
// other sublanguages and then to English; an explicit preference overrides it.
TEST_F(ModTestResources, StringsFollowTheUiLanguage) {
    // Looks the string up anew at each call, as the answer depends on the setting at that moment.
    auto hello = [&] {
        wchar_t text[32] = L"";
        LoadStringW(module_, IDS_HELLO, text, 32);
        return std::wstring(text);
    };
    EXPECT_EQ(hello(), L"Hello");  // the handset starts in US English
    struct Case {
        DWORD language;
        std::wstring hello;
        std::wstring caption;
    };
    const Case cases[] = {
        {0x0404, L"\u4f60\u597d", L"\u6a19\u984c"},  // Chinese (Taiwan)
        {0x0409, L"Hello", L"Caption"},
        {0x0C04, L"\u4f60\u597d", L"\u6a19\u984c"},  // Chinese (Hong Kong): Taiwan's strings
        {0x0407, L"Hallo", L"Caption"},              // German has no caption: English's
        {0x0807, L"Hallo", L"Caption"},              // Swiss German: German's
        {0x040C, L"Hello", L"Caption"},              // French: none, English
        {0x0000, L"Hello", L"Caption"},              // no setting: US English
    };
    // The module stays loaded through all cases, so a language remembered from the load or from
    // the previous case would show here.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        SetUiLanguage(c.language);
        EXPECT_EQ(hello(), c.hello);
        wchar_t caption[32] = L"";
        LoadStringW(module_, IDS_CAPTION, caption, 32);
        EXPECT_EQ(caption, c.caption);
    }

    SetUiLanguage(0x0404);
    hs::modules::SetPreferredResourceLanguage(0x0407);
    EXPECT_EQ(hello(), L"Hallo");
    EXPECT_EQ(hs::modules::PreferredResourceLanguage(), 0x0407);
    // A preference of 0 means none. The setting in the registry was not touched by the preference,
    // so Chinese is back at once.
    hs::modules::SetPreferredResourceLanguage(0);
    EXPECT_EQ(hello(), L"\u4f60\u597d");
    EXPECT_EQ(hs::modules::PreferredResourceLanguage(), 0x0404);
    // A module with one language gives it whatever the setting.
    HMODULE plain = LoadLibraryW(L"ModPlain.dll");
    ASSERT_NE(plain, nullptr);
    wchar_t text[32] = L"";
    EXPECT_EQ(LoadStringW(plain, 1, text, 32), 5);
    EXPECT_STREQ(text, L"Plain");
    FreeLibrary(plain);
}

TEST_F(ModTestResources, LoadStringContract) {
    wchar_t text[32];
    // A buffer of 4 holds three characters and the terminator; the result counts the characters
    // without it.
    EXPECT_EQ(LoadStringW(module_, IDS_CAPTION, text, 4), 3);  // cut to the buffer, terminated
    EXPECT_STREQ(text, L"Cap");
    EXPECT_EQ(LoadStringW(module_, IDS_ESCAPES, text, 32), 19);
    EXPECT_STREQ(text, L"Tab\there \"quoted\" \u263A");

    const wchar_t* inPlace = nullptr;  // buffer size 0: a read-only pointer to the text
    // With size 0 the buffer argument is the address of a pointer, which is set to the text in the
    // module. The string is built with its length of 7, because text in a string block is not
    // followed by a terminator.
    EXPECT_EQ(LoadStringW(module_, IDS_CAPTION, reinterpret_cast<LPWSTR>(&inPlace), 0), 7);
    ASSERT_NE(inPlace, nullptr);
    EXPECT_EQ(std::wstring(inPlace, 7), L"Caption");

    // Id 5 falls in block 1, which exists but has no such string. Id 500 would be in block 32 and
    // 0xFFFF in block 4096.
    for (UINT missing : {5u, 500u, 0xFFFFu}) {  // in a block that exists, in one that does not
        SCOPED_TRACE(missing);
        // Old text in the buffer shows that a failed load leaves an empty string and not what was
        // there before.
        wcscpy(text, L"old");
        EXPECT_EQ(LoadStringW(module_, missing, text, 32), 0);
        EXPECT_STREQ(text, L"");
    }
    EXPECT_EQ(LoadStringW(module_, IDS_HELLO, nullptr, 32), 0);
    EXPECT_EQ(LoadStringW(reinterpret_cast<HINSTANCE>(0x1234), IDS_HELLO, text, 32), 0);

    // NULL is the program, which carries strings of its own.
    EXPECT_EQ(LoadStringW(nullptr, 7, text, 32), 14);
    EXPECT_STREQ(text, L"Program string");
    // The program has no string with the id of IDS_HELLO, and the loaded ModTest.dll must not fill
    // in for it.
    EXPECT_EQ(LoadStringW(nullptr, IDS_HELLO, text, 32), 0);
}

TEST_F(ModTestResources, RawResources) {
    std::string bitmap = Bytes(MAKEINTRESOURCE(IDB_LOGO), RT_BITMAP);  // without the file header
    // A bitmap resource starts with the 40-byte info header; the file header of a .bmp is not
    // stored. The other 16 bytes follow it.
    ASSERT_EQ(bitmap.size(), 40u + 16u);
    uint32_t headerSize;
    std::memcpy(&headerSize, bitmap.data(), 4);
    EXPECT_EQ(headerSize, 40u);

    // The length 8 is given because a plain C string would end at the zero byte after "blob".
    EXPECT_EQ(Bytes(MAKEINTRESOURCE(IDR_BLOB), RT_RCDATA), std::string("blob\x00\x01\x02\xff", 8));
    // A name of "#" and decimal digits means the same as the number, so "#200" finds IDR_BLOB.
    EXPECT_EQ(Bytes(L"#200", RT_RCDATA), std::string("blob\x00\x01\x02\xff", 8));
    // Names and types are compared without regard to case.
    EXPECT_EQ(Bytes(L"idr_skin", L"XmlSkin"), "<skin name=\"test\"/>\n");
    EXPECT_EQ(Bytes(MAKEINTRESOURCE(IDR_INLINE), RT_RCDATA), std::string("abCD\x07\x00\x00\x00", 8));

    const void* data = nullptr;
    DWORD size = 0;
    // FindResourceData takes the type before the name, the reverse of FindResourceW.
    ASSERT_TRUE(hs::modules::FindResourceData(module_, L"XMLSKIN", L"IDR_SKIN", &data, &size));
    EXPECT_EQ(std::string(static_cast<const char*>(data), size), "<skin name=\"test\"/>\n");

    struct Missing {
        LPCWSTR name;
        LPCWSTR type;
        DWORD error;
    };
    // A known type without the name and a type the module lacks give different errors. "#" without
    // digits and "#99999", which is above the largest id of 65535, count as names that are not
    // found.
    for (Missing m : {Missing{MAKEINTRESOURCE(999), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
                      Missing{MAKEINTRESOURCE(1), RT_MENU, ERROR_RESOURCE_TYPE_NOT_FOUND},
                      Missing{L"#", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
                      Missing{L"#99999", RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND}}) {
        SetLastError(0);
        EXPECT_EQ(FindResourceW(module_, m.name, m.type), nullptr);
        EXPECT_EQ(GetLastError(), m.error);
    }
    EXPECT_EQ(LoadResource(module_, reinterpret_cast<HRSRC>(0x1234)), nullptr);
    EXPECT_EQ(SizeofResource(module_, nullptr), 0u);
}

// ---------------------------------------------------------------------------------------------
// Version information

struct Version {
    // Set only at the very end of ReadVersion, so a version read halfway counts as none.
    bool ok = false;
    VS_FIXEDFILEINFO fixed{};
    std::map<std::wstring, std::wstring> strings;
    // The language is in the low word and the code page in the high word; 0 means that the file
    // gave no translation.
    DWORD translation = 0;
};

Version ReadVersion(const wchar_t* file, std::initializer_list<const wchar_t*> keys) {
    Version v;
    // Starts at 1 so that the zero the call must store can be seen.
    DWORD handle = 1;
    DWORD size = GetFileVersionInfoSizeW(file, &handle);
    EXPECT_EQ(handle, 0u);
    if (size == 0) return v;
    std::vector<DWORD> block(size / 4 + 1);
    if (!GetFileVersionInfoW(file, 0, size, block.data())) return v;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<LPVOID*>(&fixed), &length)) return v;
    EXPECT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    // Copied, because VerQueryValueW gives pointers into the block, and the block is gone when the
    // function returns.
    v.fixed = *fixed;
    for (const wchar_t* key : keys) {
        wchar_t* text = nullptr;
        // The block is named by language and code page in hex: 0409 is US English and 04B0 is
        // 1200, UTF-16.
        std::wstring path = std::wstring(L"\\StringFileInfo\\040904B0\\") + key;
        if (VerQueryValueW(block.data(), path.c_str(), reinterpret_cast<LPVOID*>(&text), &length)) {
            EXPECT_EQ(length, wcslen(text) + 1);  // characters, with the terminator
            // A key the file lacks makes no entry, and looking it up later gives an empty string.
            v.strings[key] = text;
        }
    }
    DWORD* translation = nullptr;
    if (VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<LPVOID*>(&translation),
                       &length) &&
        length == 4) {
        v.translation = *translation;
    }
    v.ok = true;
    return v;
}

TEST(VersionInfo, OfAProgramFile) {
    for (const wchar_t* file : {L"\\Windows\\ModTestProg.exe", L"\\windows\\modtestprog.exe"}) {
        Version v = ReadVersion(file, {L"FileVersion", L"ProductName", L"CompanyName"});
        ASSERT_TRUE(v.ok);
        EXPECT_EQ(v.fixed.dwSignature, VS_FFI_SIGNATURE);
        EXPECT_EQ(v.fixed.dwStrucVersion, VS_FFI_STRUCVERSION);
        // Each version number takes 16 bits with the first in the high word, so 0x00020005 is 2.5.
        // The LS half holds 1234 and 7, which together make the 2.5.1234.7 of the string below.
        EXPECT_EQ(v.fixed.dwFileVersionMS, 0x00020005u);
        EXPECT_EQ(v.fixed.dwFileVersionLS, (1234u << 16) | 7u);
        EXPECT_EQ(v.fixed.dwProductVersionMS, 0x00020005u);
        EXPECT_EQ(v.fixed.dwProductVersionLS, 0u);
        EXPECT_EQ(v.fixed.dwFileFlagsMask, 0x3Fu);
        EXPECT_EQ(v.fixed.dwFileFlags, VS_FF_PRERELEASE);
        EXPECT_EQ(v.fixed.dwFileOS, VOS_WINCE);
        EXPECT_EQ(v.fixed.dwFileType, VFT_APP);
        EXPECT_EQ(v.strings[L"FileVersion"], L"2.5.1234.7");
        EXPECT_EQ(v.strings[L"ProductName"], L"Pelara2D test program");
        EXPECT_EQ(v.strings[L"CompanyName"], L"Qor");
        EXPECT_EQ(v.translation, 0x04B00409u);  // language 0x0409, code page 1200
    }
}

TEST(VersionInfo, OfALibraryAndOfTheRunningProgram) {
    Version library = ReadVersion(L"ModTest.dll", {L"FileVersion"});
    ASSERT_TRUE(library.ok);
    EXPECT_EQ(library.fixed.dwFileVersionMS, 0x00030001u);
    // The third number is 0 and fills the high word, so the whole LS half is just the 42 of
    // 3.1.0.42.
    EXPECT_EQ(library.fixed.dwFileVersionLS, 42u);
    EXPECT_EQ(library.fixed.dwFileType, VFT_DLL);
    EXPECT_EQ(library.strings[L"FileVersion"], L"3.1.0.42");

    // As the logging library finds its program's version: by the name GetModuleFileNameW gives.
    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    Version program = ReadVersion(self, {L"FileDescription"});
    ASSERT_TRUE(program.ok);
    EXPECT_EQ(program.fixed.dwFileVersionMS, 0x00010000u);
    EXPECT_EQ(program.fixed.dwFileVersionLS, 3u);
    EXPECT_EQ(program.strings[L"FileDescription"], L"Tests of the modules");
}

TEST(VersionInfo, FilesWithoutVersionInformation) {
    struct Case {
        const wchar_t* file;
        DWORD error;
    };
    // The error tells a file that is there but has no version resource from one that is not there
    // at all.
    for (Case c : {Case{L"\\Windows\\ModPlain.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
                   Case{L"\\Windows\\coredll.dll", ERROR_RESOURCE_TYPE_NOT_FOUND},
                   Case{L"\\Windows\\NoSuch.exe", ERROR_FILE_NOT_FOUND},
                   Case{L"\\Temp\\x.exe", ERROR_FILE_NOT_FOUND}}) {
        SCOPED_TRACE(hs::ToUtf8(c.file));
        SetLastError(0);
        DWORD handle = 1;
        EXPECT_EQ(GetFileVersionInfoSizeW(c.file, &handle), 0u);
        EXPECT_EQ(GetLastError(), c.error);
        DWORD block[64];
        // A caller that skips the size query must be refused too, even with a buffer at hand.
        EXPECT_FALSE(GetFileVersionInfoW(c.file, 0, sizeof block, block));
    }
}

TEST(VersionInfo, QueriesThatFindNothing) {
    const wchar_t* file = L"\\Windows\\ModTestProg.exe";
    DWORD size = GetFileVersionInfoSizeW(file, nullptr);
    ASSERT_GT(size, 0u);
    std::vector<DWORD> block(size / 4 + 1);
    ASSERT_TRUE(GetFileVersionInfoW(file, 0, size, block.data()));
    // Both results start with values that are not zero, so the checks show that a failed query
    // clears them.
    LPVOID value = reinterpret_cast<LPVOID>(1);
    UINT length = 1;
    // Tried are a value missing from an existing block, a string table of another language, and a
    // block that does not exist.
    for (const wchar_t* path :
         {L"\\StringFileInfo\\040904B0\\NoSuchValue", L"\\StringFileInfo\\04070000", L"\\NoSuchBlock"}) {
        EXPECT_FALSE(VerQueryValueW(block.data(), path, &value, &length));
        EXPECT_EQ(value, nullptr);
        EXPECT_EQ(length, 0u);
    }
    // A block cut short by the caller's size never lets a query read past it.
    std::vector<DWORD> cut(16, 0xFFFFFFFF);
    // 60 bytes are 15 DWORDs. The call still succeeds with a part of the data, and the sixteenth
    // DWORD must keep its filler, which proves that nothing is written past the given size.
    ASSERT_TRUE(GetFileVersionInfoW(file, 0, 60, cut.data()));
    EXPECT_FALSE(VerQueryValueW(cut.data(), L"\\", &value, &length));
    EXPECT_EQ(cut[15], 0xFFFFFFFFu);
}

}  // namespace
