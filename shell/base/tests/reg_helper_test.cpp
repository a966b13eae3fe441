// CRegHelper: keys made on open, typed reads that keep the caller's default on failure, text
// values without a NUL, and writes that reach the registry as the other programs read it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/reg_helper.h"

namespace {

// WritesRoundTripAndReachTheRegistry opens this path a second time, so it must stay the key the
// fixture opens.
constexpr wchar_t kKey[] = L"Software\\Qor\\RegHelperTest";

// Each test gets its own helper, but all share one key and nothing here deletes its values. A test
// therefore writes what it reads, and no test may write a value named "Missing".
class RegHelperTest : public testing::Test {
protected:
    // If the open fails, the fatal assertion keeps the test body from running.
    void SetUp() override { ASSERT_TRUE(reg_.Open(HKEY_LOCAL_MACHINE, kKey)); }

    // Writes a value behind the helper's back, as another program would.
    void Raw(const wchar_t* name, DWORD type, const void* data, DWORD size) {
        // The type and byte count go to the registry as given, which allows values that the
        // helper's own setters would not write.
        ASSERT_EQ(RegSetValueExW(reg_.GetKey(), name, 0, type, static_cast<const BYTE*>(data), size),
                  ERROR_SUCCESS);
    }
    // The size counts the string's characters without the terminator c_str() adds. A NUL is stored
    // just when it is part of the string itself.
    void RawText(const wchar_t* name, const std::wstring& text, DWORD type = REG_SZ) {
        Raw(name, type, text.c_str(), DWORD(text.size() * sizeof(wchar_t)));
    }
    void RawDword(const wchar_t* name, DWORD value) { Raw(name, REG_DWORD, &value, sizeof(value)); }

    // The stored value's type and size as the registry reports them.
    bool Stored(const wchar_t* name, DWORD* type, DWORD* size) {
        // With a null data pointer the call reports type and size without copying the value.
        return RegQueryValueExW(reg_.GetKey(), name, nullptr, type, nullptr, size) == ERROR_SUCCESS;
    }

    CRegHelper reg_;
};

TEST(RegHelperOpenTest, CreatesAMissingKey) {
    HKEY probe = nullptr;
    // Asked of the API directly, because the helper's Open would create the key. The test needs a
    // registry where this key does not exist yet.
    ASSERT_NE(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Missing\\Deep", 0, 0, &probe),
              ERROR_SUCCESS);

    CRegHelper reg;
    EXPECT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Missing\\Deep"));
    EXPECT_NE(reg.GetKey(), nullptr);
    // The same open that failed before now succeeds, so the key is really in the registry and not
    // just a handle in the helper.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Missing\\Deep", 0, 0, &probe),
              ERROR_SUCCESS);
    RegCloseKey(probe);

    reg.Close();
    EXPECT_EQ(reg.GetKey(), nullptr);
    // A closed helper can be opened again, here under another root.
    EXPECT_TRUE(reg.OpenCurrentUser(L"Software\\Qor"));
    EXPECT_NE(reg.GetKey(), nullptr);
}

TEST(RegHelperOpenTest, RefusesMissingArgumentsAndKeepsTheKey) {
    CRegHelper reg;
    EXPECT_FALSE(reg.Open(nullptr, L"Software"));
    EXPECT_FALSE(reg.Open(HKEY_LOCAL_MACHINE, nullptr));
    EXPECT_EQ(reg.GetKey(), nullptr);
    ASSERT_TRUE(reg.Open(HKEY_LOCAL_MACHINE, L"Software"));
    HKEY held = reg.GetKey();
    // A refused Open must leave the earlier key open, not close it first.
    EXPECT_FALSE(reg.Open(HKEY_LOCAL_MACHINE, nullptr));
    EXPECT_EQ(reg.GetKey(), held);
}

TEST(RegHelperOpenTest, PathSpellingsReachTheSameKey) {
    const wchar_t* spellings[] = {L"Software\\Qor\\Paths", L"\\Software\\Qor\\Paths",
                                  L"Software\\\\Qor\\\\Paths", L"\\\\Software\\Qor\\\\Paths"};
    CRegHelper writer;
    ASSERT_TRUE(writer.Open(HKEY_LOCAL_MACHINE, spellings[0]));
    // Open creates missing keys, so its success alone would not show that two spellings meet.
    // Reading this marker back through the others does.
    ASSERT_TRUE(writer.SetDWORD(L"Marker", 0x5150));
    for (const wchar_t* path : spellings) {
        SCOPED_TRACE(testing::Message() << path);
        CRegHelper reader;
        ASSERT_TRUE(reader.Open(HKEY_LOCAL_MACHINE, path));
        DWORD value = 0;
        EXPECT_TRUE(reader.QueryDWORD(L"Marker", &value));
        EXPECT_EQ(value, 0x5150u);
    }
}

// Without an open key the queries also have to leave the caller's variables as they were, which
// the checks at the end compare with the starting values.
TEST(RegHelperNoKeyTest, EveryOperationFails) {
    CRegHelper reg;
    DWORD dword = 3;
    int integer = 4;
    bool flag = true;
    wchar_t text[8] = L"keep";
    CStr str(L"keep");
    BYTE* data = nullptr;
    BYTE bytes[2] = {1, 2};
    EXPECT_FALSE(reg.QueryDWORD(L"v", &dword));
    EXPECT_FALSE(reg.QueryInt(L"v", &integer));
    EXPECT_FALSE(reg.QueryBool(L"v", &flag));
    EXPECT_FALSE(reg.QueryString(L"v", text, 8));
    EXPECT_FALSE(reg.QueryCStr(L"v", str));
    EXPECT_FALSE(reg.QueryBinary(L"v", &data));
    EXPECT_FALSE(reg.SetDWORD(L"v", 1));
    EXPECT_FALSE(reg.SetInt(L"v", 1));
    EXPECT_FALSE(reg.SetBool(L"v", true));
    EXPECT_FALSE(reg.SetString(L"v", L"x"));
    EXPECT_FALSE(reg.SetBinary(L"v", bytes, 2));
    EXPECT_EQ(dword, 3u);
    EXPECT_EQ(integer, 4);
    EXPECT_TRUE(flag);
    EXPECT_STREQ(text, L"keep");
    EXPECT_STREQ(str.GetBuffer(), L"keep");
    EXPECT_EQ(data, nullptr);
}

TEST_F(RegHelperTest, DwordReadsNeedADwordAndKeepTheDefault) {
    RawText(L"Text", L"5");
    RawDword(L"Dword", 7);
    DWORD four = 0x01020304;
    // Four bytes, the size of a DWORD, so it is the type and not the length that must make the
    // read fail.
    Raw(L"Binary", REG_BINARY, &four, sizeof(four));
    struct Case {
        const wchar_t* name;
        bool found;
        DWORD value;
    };
    // The text "5" is not converted to a number, and a null name fails like a missing value.
    const Case cases[] = {{L"Text", false, 0},
                          {L"Missing", false, 0},
                          {L"Binary", false, 0},
                          {L"Dword", true, 7},
                          {nullptr, false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.name ? c.name : L"(null)"));
        // 99 and -99 match no stored value, so a result that was written by mistake shows up.
        DWORD dword = 99;
        int integer = -99;
        EXPECT_EQ(bool(reg_.QueryDWORD(c.name, &dword)), c.found);
        EXPECT_EQ(bool(reg_.QueryInt(c.name, &integer)), c.found);
        EXPECT_EQ(dword, c.found ? c.value : 99u);
        EXPECT_EQ(integer, c.found ? int(c.value) : -99);
    }
}

TEST_F(RegHelperTest, BoolIsOneOrMoreAsASignedNumber) {
    struct Case {
        DWORD stored;
        bool value;
    };
    // The cases lie around the signed limits: 0x7FFFFFFF is the largest positive number and true,
    // while 0xFFFFFFFF is -1 and 0x80000000 the smallest number, both below 1 and so false.
    for (const Case& c : {Case{0, false}, Case{1, true}, Case{2, true}, Case{0x7FFFFFFF, true},
                          Case{0xFFFFFFFF, false}, Case{0x80000000, false}}) {
        SCOPED_TRACE(c.stored);
        RawDword(L"Flag", c.stored);
        // Starts as the opposite of the expected answer, so a query that succeeds without writing
        // the result fails the test.
        bool value = !c.value;
        EXPECT_TRUE(reg_.QueryBool(L"Flag", &value));
        EXPECT_EQ(value, c.value);
    }
    // Replaces the DWORD under the same name with text; the query must now fail and keep the
    // caller's true.
    RawText(L"Flag", L"1");
    bool kept = true;
    EXPECT_FALSE(reg_.QueryBool(L"Flag", &kept));
    EXPECT_TRUE(kept);
}

TEST_F(RegHelperTest, WritesRoundTripAndReachTheRegistry) {
    ASSERT_TRUE(reg_.SetDWORD(L"D", 0xDEADBEEF));
    // A registry DWORD has no sign: -5 is held as 0xFFFFFFFB and must come back as -5 through
    // QueryInt.
    ASSERT_TRUE(reg_.SetInt(L"I", -5));
    ASSERT_TRUE(reg_.SetBool(L"B", true));
    ASSERT_TRUE(reg_.SetBool(L"F", false));
    DWORD d = 0;
    int i = 0;
    EXPECT_TRUE(reg_.QueryDWORD(L"D", &d));
    EXPECT_EQ(d, 0xDEADBEEFu);
    EXPECT_TRUE(reg_.QueryInt(L"I", &i));
    EXPECT_EQ(i, -5);
    // Read as DWORDs, because the flags have to be stored as exactly 1 and 0 for readers that
    // don't use QueryBool.
    EXPECT_TRUE(reg_.QueryDWORD(L"B", &d));
    EXPECT_EQ(d, 1u);
    EXPECT_TRUE(reg_.QueryDWORD(L"F", &d));
    EXPECT_EQ(d, 0u);

    // A second helper on the same key sees what the first wrote.
    CRegHelper other;
    ASSERT_TRUE(other.Open(HKEY_LOCAL_MACHINE, kKey));
    EXPECT_TRUE(other.QueryInt(L"I", &i));
    EXPECT_EQ(i, -5);
    // The registry API takes a null name as the key's default value; the helper refuses it
    // instead.
    EXPECT_FALSE(reg_.SetDWORD(nullptr, 1));
}

TEST_F(RegHelperTest, SetStringStoresTheCharactersWithoutNul) {
    struct Case {
        const wchar_t* text;
        DWORD characters;
    };
    // A null text is stored like an empty one: a REG_SZ value of 0 bytes. "abc" takes 3 * 2 = 6
    // bytes.
    for (const Case& c : {Case{L"abc", 3}, Case{L"", 0}, Case{nullptr, 0}}) {
        SCOPED_TRACE(testing::Message() << (c.text ? c.text : L"(null)"));
        ASSERT_TRUE(reg_.SetString(L"S", c.text));
        DWORD type = 0;
        // Starts at 99 so that a reported size of 0 is known to come from the registry.
        DWORD size = 99;
        ASSERT_TRUE(Stored(L"S", &type, &size));
        EXPECT_EQ(type, DWORD(REG_SZ));
        EXPECT_EQ(size, c.characters * sizeof(wchar_t));
        CStr read(L"old");
        EXPECT_TRUE(reg_.QueryCStr(L"S", read));
        // An empty value replaces "old" with an empty string, not with a null one.
        EXPECT_FALSE(read.IsNull());
        EXPECT_STREQ(read.GetBuffer(), c.text ? c.text : L"");
    }
    EXPECT_FALSE(reg_.SetString(nullptr, L"x"));
}

TEST_F(RegHelperTest, QueryStringCutsToTheCapacity) {
    ASSERT_TRUE(reg_.SetString(L"S", L"abc"));
    struct Case {
        UINT capacity;
        const wchar_t* text;
    };
    // The capacity includes the NUL: 3 leaves room for "ab" and its terminator. A cut text still
    // counts as success, so the caller is not told of the loss.
    for (const Case& c : {Case{1, L""}, Case{2, L"a"}, Case{3, L"ab"}, Case{4, L"abc"}, Case{10, L"abc"}}) {
        SCOPED_TRACE(c.capacity);
        wchar_t buffer[10];
        wmemset(buffer, L'#', 10);
        EXPECT_TRUE(reg_.QueryString(L"S", buffer, c.capacity));
        EXPECT_STREQ(buffer, c.text);
        // The first element past the capacity must still hold its '#'. With capacity 10 the buffer
        // has no such element.
        if (c.capacity < 10) {
            EXPECT_EQ(buffer[c.capacity], L'#') << "wrote past the capacity";
        }
    }
    wchar_t untouched[2] = {L'#', L'#'};
    // With no room even for a NUL the query fails and writes nothing.
    EXPECT_FALSE(reg_.QueryString(L"S", untouched, 0));
    EXPECT_EQ(untouched[0], L'#');
    EXPECT_FALSE(reg_.QueryString(L"S", nullptr, 4));
}

TEST_F(RegHelperTest, TextsWithoutNulReadBack) {
    // The longest text the helper is expected to read: 4096 characters without a NUL succeed, one
    // more is refused rather than cut.
    const std::wstring full(4096, L'f');
    struct Case {
        const char* name;
        std::wstring stored;
        DWORD type;
        bool found;
        std::wstring read;
    };
    // The explicit lengths keep the NULs inside the strings: 4 stores "abc" with its terminator, 5
    // stores both parts of the multi text and its two closing NULs.
    const Case cases[] = {
        {"without NUL", L"abc", REG_SZ, true, L"abc"},
        {"with NUL", std::wstring(L"abc", 4), REG_SZ, true, L"abc"},
        {"one character", L"x", REG_SZ, true, L"x"},
        {"the whole buffer without NUL", full, REG_SZ, true, full},
        {"larger than the buffer", full + L"g", REG_SZ, false, L""},
        {"expandable", L"%TEMP%", REG_EXPAND_SZ, false, L""},
        {"multi", std::wstring(L"a\0b\0\0", 5), REG_MULTI_SZ, false, L""},
    };
    // A longer text written before leaves nothing behind in the shorter ones.
    RawText(L"T", std::wstring(100, L'z'));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawText(L"T", c.stored, c.type);
        CStr str(L"default");
        // Larger than the longest text, so the caller's capacity never decides the outcome.
        std::vector<wchar_t> buffer(5000, L'#');
        // Makes the buffer an empty string beforehand, which is what a refused read must leave and
        // what the failing cases list as their text.
        buffer[0] = L'\0';
        EXPECT_EQ(bool(reg_.QueryCStr(L"T", str)), c.found);
        EXPECT_EQ(bool(reg_.QueryString(L"T", buffer.data(), UINT(buffer.size()))), c.found);
        EXPECT_EQ(std::wstring(str.GetBuffer()), c.found ? c.read : L"default");
        EXPECT_EQ(std::wstring(buffer.data()), c.read);
    }
    CStr kept(L"default");
    EXPECT_FALSE(reg_.QueryCStr(L"Missing", kept));
    EXPECT_FALSE(reg_.QueryCStr(nullptr, kept));
    EXPECT_STREQ(kept.GetBuffer(), L"default");
}

TEST_F(RegHelperTest, QueryBinaryNeedsBinaryDataOfSomeSize) {
    const BYTE record[6] = {1, 2, 3, 4, 5, 6};
    ASSERT_TRUE(reg_.SetBinary(L"Record", record, sizeof(record)));
    BYTE* data = nullptr;
    // The query hands over an array that the caller frees with delete[]. It reports no length, so
    // the caller has to know the record's size, here 6 bytes.
    ASSERT_TRUE(reg_.QueryBinary(L"Record", &data));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(std::vector<BYTE>(data, data + 6), std::vector<BYTE>(record, record + 6));
    delete[] data;

    // Written directly, since SetBinary refuses a size of 0.
    Raw(L"Empty", REG_BINARY, record, 0);
    RawDword(L"Dword", 1);
    for (const wchar_t* name : {L"Empty", L"Dword", L"Missing"}) {
        SCOPED_TRACE(testing::Message() << name);
        BYTE* none = nullptr;
        EXPECT_FALSE(reg_.QueryBinary(name, &none));
        EXPECT_EQ(none, nullptr);
    }
    EXPECT_FALSE(reg_.QueryBinary(L"Record", nullptr));
    EXPECT_FALSE(reg_.SetBinary(L"Record", nullptr, 4));
    EXPECT_FALSE(reg_.SetBinary(L"Record", record, 0));
    EXPECT_FALSE(reg_.SetBinary(nullptr, record, 4));
}

}  // namespace
