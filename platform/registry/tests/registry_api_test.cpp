// The platform's registry calls: names, paths, sizes, errors, enumeration.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "handset/errors.h"
#include "handset/host/handles.h"
#include "handset/host/registry.h"
#include "handset/host/text.h"
#include "handset/registry.h"

namespace {

// A key below HKLM\SOFTWARE\Test that the test owns, closed at the end.
class Key {
public:
    // Creates the key or opens it if it exists. The result is kept in rc_ because a fatal gtest
    // assertion cannot be used in a constructor; a test that depends on the key can assert on
    // rc().
    explicit Key(const wchar_t* path, HKEY root = HKEY_LOCAL_MACHINE) {
        DWORD disposition = 0;
        rc_ = RegCreateKeyExW(root, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key_, &disposition);
    }
    ~Key() {
        // This closes the handle and does not delete the key, so what a test wrote stays in the
        // registry afterwards. That is why tests use different subkeys of SOFTWARE\Test.
        if (key_) RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;
    HKEY get() const { return key_; }
    LONG rc() const { return rc_; }

private:
    HKEY key_ = nullptr;
    LONG rc_;
};

// A null name writes the key's default value.
LONG SetDword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
}

// Sizes are in bytes of the caller's WCHAR, which is 4 bytes wide here: "abc" passes 12 bytes
// without the terminator and 16 with it. Counting the extra character stays in bounds because
// c_str() ends in a NUL.
LONG SetText(HKEY key, const wchar_t* name, const std::wstring& text, bool withNul, DWORD type = REG_SZ) {
    auto size = static_cast<DWORD>((text.size() + (withNul ? 1 : 0)) * sizeof(WCHAR));
    return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()), size);
}

// Reads the bytes as the registry stores them, past the conversion that RegQueryValueExW does for
// text. Tests use it to compare the stored form with what a caller gets. The path is taken below
// HKEY_LOCAL_MACHINE.
std::string Stored(const wchar_t* path, const wchar_t* name, DWORD* type = nullptr) {
    std::string data;
    DWORD t = 0;
    EXPECT_EQ(hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, path, name, &t, &data), ERROR_SUCCESS);
    if (type) *type = t;
    return data;
}

// Returns the subkey names in enumeration order, each followed by a semicolon, so one string
// comparison checks names, order and count. A key without subkeys gives an empty string.
std::wstring EnumKeyNames(HKEY key) {
    std::wstring names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
        // The count goes in as the buffer's capacity and comes back as the name's length, so it
        // must be reset for each index. If it kept the length of a short name, a longer one after
        // it would not fit.
        DWORD cch = 256;
        LONG rc = RegEnumKeyExW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        // Without this break an error other than the end of the list would repeat for index after
        // index and the loop would not finish.
        if (rc != ERROR_SUCCESS) break;
        names += std::wstring(name, cch) + L";";
    }
    return names;
}

// The same walk over value names. Type and data pointers are null, so the values' contents play no
// part.
std::wstring EnumValueNames(HKEY key) {
    std::wstring names;
    WCHAR name[256];
    for (DWORD i = 0;; ++i) {
        DWORD cch = 256;
        LONG rc = RegEnumValueW(key, i, name, &cch, nullptr, nullptr, nullptr, nullptr);
        if (rc == ERROR_NO_MORE_ITEMS) break;
        EXPECT_EQ(rc, ERROR_SUCCESS);
        if (rc != ERROR_SUCCESS) break;
        names += std::wstring(name, cch) + L";";
    }
    return names;
}

TEST(RegistryNames, PathSpellingsNameTheSameKey) {
    Key made(L"SOFTWARE\\Test\\Paths\\Leaf");
    ASSERT_EQ(made.rc(), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(made.get(), L"Mark", 42), ERROR_SUCCESS);
    // The spellings vary case, leading backslashes, doubled separators and a trailing backslash.
    // All six have to reach the one key made above, so empty path parts must be dropped rather
    // than treated as names.
    const wchar_t* spellings[] = {
        L"SOFTWARE\\Test\\Paths\\Leaf",   L"software\\TEST\\paths\\LEAF",
        L"\\SOFTWARE\\Test\\Paths\\Leaf", L"SOFTWARE\\\\Test\\Paths\\\\Leaf",
        L"SOFTWARE\\Test\\Paths\\Leaf\\", L"\\\\SOFTWARE\\Test\\Paths\\Leaf",
    };
    for (const wchar_t* path : spellings) {
        SCOPED_TRACE(testing::Message() << "path " << hs::ToUtf8(path));
        HKEY key = nullptr;
        ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, path, 0, 0, &key), ERROR_SUCCESS);
        DWORD value = 0, size = sizeof value, type = 0;
        EXPECT_EQ(RegQueryValueExW(key, L"mark", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS);
        EXPECT_EQ(value, 42u);
        EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
        RegCloseKey(key);
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path, 0, nullptr, 0, 0, nullptr, &key, &disposition),
                  ERROR_SUCCESS);
        // Creating through a variant spelling has to report an existing key. REG_CREATED_NEW_KEY
        // here would mean the variant had produced a second key beside the first.
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
        RegCloseKey(key);
    }
}

TEST(RegistryNames, CaseIsIgnoredAndTheFirstSpellingKept) {
    Key parent(L"SOFTWARE\\Test\\Case");
    {
        // The second object opens the key that the first one made, so the parent must list one
        // subkey under the first spelling.
        Key child(L"SOFTWARE\\Test\\Case\\MixedCase");
        Key again(L"SOFTWARE\\TEST\\CASE\\MIXEDCASE");
    }
    EXPECT_EQ(EnumKeyNames(parent.get()), L"MixedCase;");
    ASSERT_EQ(SetDword(parent.get(), L"ValueName", 1), ERROR_SUCCESS);
    // The second write replaces the data but not the name: the value now holds 2 and is still
    // listed as ValueName.
    ASSERT_EQ(SetDword(parent.get(), L"VALUENAME", 2), ERROR_SUCCESS);
    EXPECT_EQ(EnumValueNames(parent.get()), L"ValueName;");
    DWORD value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(parent.get(), L"valuename", nullptr, nullptr, reinterpret_cast<BYTE*>(&value),
                               &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // Folding reaches beyond ASCII the way the phone folds names.
    ASSERT_EQ(SetDword(parent.get(), L"\u00C4rger", 3), ERROR_SUCCESS);
    // The two spellings differ in their first letter, U+00C4 against U+00E4, so folding only A to
    // Z would miss the match. With no data buffer the call just proves that the value is found.
    EXPECT_EQ(RegQueryValueExW(parent.get(), L"\u00E4RGER", nullptr, nullptr, nullptr, &size), ERROR_SUCCESS);
}

TEST(RegistryNames, ValueNamesHoldColonsSlashesAndSpaces) {
    Key key(L"SOFTWARE\\Test\\Names");
    // The list holds both "a" and "a\b" because a backslash in a value name is an ordinary
    // character, not a path separator as it is in key names.
    const wchar_t* names[] = {L"a",   L"a:b", L"a/b", L"KBD1:", L"http://host/x", L"Missed Call Count",
                              L"a\\b"};
    DWORD n = 0;
    for (const wchar_t* name : names) ASSERT_EQ(SetDword(key.get(), name, ++n), ERROR_SUCCESS);
    n = 0;
    // Reading starts after the last write. Had two names fallen together, the earlier one would
    // now show the later number: "a" must still be 1 after "a\b" was set to 7.
    for (const wchar_t* name : names) {
        DWORD value = 0, size = sizeof value;
        EXPECT_EQ(RegQueryValueExW(key.get(), name, nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
                  ERROR_SUCCESS)
            << hs::ToUtf8(name);
        EXPECT_EQ(value, ++n) << hs::ToUtf8(name);
    }
}

TEST(RegistryValues, DwordDataIsExactlyFourBytes) {
    Key key(L"SOFTWARE\\Test\\Dword");
    // Eight bytes, so that the oversized cases of 5 and 8 still point at valid memory.
    const BYTE bytes[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    struct Case {
        DWORD size;
        LONG expected;
    };
    // The one accepted size comes last, which leaves the value in place for the queries below.
    for (Case c : {Case{0, ERROR_INVALID_PARAMETER}, Case{2, ERROR_INVALID_PARAMETER},
                   Case{3, ERROR_INVALID_PARAMETER}, Case{5, ERROR_INVALID_PARAMETER},
                   Case{8, ERROR_INVALID_PARAMETER}, Case{4, ERROR_SUCCESS}}) {
        EXPECT_EQ(RegSetValueExW(key.get(), L"D", 0, REG_DWORD, bytes, c.size), c.expected)
            << "size " << c.size;
    }
    // Two bytes are too few for a DWORD. The call must report the 4 bytes needed and the type, and
    // must not hand over half of the number.
    DWORD value = 0, size = 2, type = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"D", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 0u);  // untouched
    size = 4;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"D", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    // The first four bytes, 1, 2, 3, 4, read as a little-endian number.
    EXPECT_EQ(value, 0x04030201u);
    // Big-endian DWORDs and other types are kept as given.
    EXPECT_EQ(RegSetValueExW(key.get(), L"Q", 0, REG_QWORD, bytes, 8), ERROR_SUCCESS);
    // The octal escape \10 is the byte 8.
    EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Dword", L"Q"), std::string("\1\2\3\4\5\6\7\10", 8));
}

TEST(RegistryValues, TextWithoutNulComesBackWithoutOne) {
    Key key(L"SOFTWARE\\Test\\Text");
    ASSERT_EQ(SetText(key.get(), L"Bare", L"abc", false), ERROR_SUCCESS);
    ASSERT_EQ(SetText(key.get(), L"Ended", L"abc", true), ERROR_SUCCESS);
    // Stored as the phone stores it: UTF-16LE, 2 bytes a character.
    EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Text", L"Bare"), std::string("a\0b\0c\0", 6));
    EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Text", L"Ended"), std::string("a\0b\0c\0\0\0", 8));

    WCHAR buffer[16];
    // The 0xEE fill makes stray writes visible. "Bare" fills elements 0 to 2, element 3 keeps the
    // zero set below, and element 4 must still hold the fill.
    std::memset(buffer, 0xEE, sizeof buffer);
    buffer[3] = 0;  // a reader that zero-fills gets the text terminated
    DWORD size = sizeof buffer, type = 0;
    ASSERT_EQ(RegQueryValueExW(key.get(), L"Bare", nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // The caller is told 12 bytes although 6 are stored, because sizes at the API count 4-byte
    // WCHARs and storage counts UTF-16 units.
    EXPECT_EQ(size, 3 * sizeof(WCHAR));
    EXPECT_EQ(std::wstring(buffer), L"abc");
    EXPECT_EQ(static_cast<uint32_t>(buffer[4]), 0xEEEEEEEEu);  // nothing written past the data

    // The previous call overwrote size with the data length, so the capacity has to be set again.
    size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key.get(), L"Ended", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4 * sizeof(WCHAR));
    EXPECT_EQ(std::wstring(buffer), L"abc");

    // Empty text, and a size that is not whole WCHARs.
    ASSERT_EQ(SetText(key.get(), L"Empty", L"", false), ERROR_SUCCESS);
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Empty", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 0u);
    // Six bytes are one and a half WCHARs, so the text cannot be converted. The query that follows
    // checks that the refused write did not leave a value behind.
    EXPECT_EQ(RegSetValueExW(key.get(), L"Odd", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"abc"), 6),
              ERROR_INVALID_PARAMETER);
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Odd", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryValues, TextBeyondTheBmpAndMultiStrings) {
    Key key(L"SOFTWARE\\Test\\Wide");
    std::wstring smile = L"x\U0001F600y";
    ASSERT_EQ(SetText(key.get(), L"Smile", smile, true), ERROR_SUCCESS);
    // The caller's text is four WCHARs, counting the NUL, but the character beyond the BMP takes
    // two UTF-16 units. That makes five units, or 10 bytes, in storage.
    EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Wide", L"Smile").size(), 10u);  // x, surrogate pair, y, NUL
    WCHAR buffer[8] = {};
    DWORD size = sizeof buffer;
    ASSERT_EQ(RegQueryValueExW(key.get(), L"Smile", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 4 * sizeof(WCHAR));
    EXPECT_EQ(std::wstring(buffer), smile);

    // The explicit length of 9 keeps the embedded NULs: 3 + 1 + 3 + 1 + 1. Built from the pointer
    // alone, the string would end after "one".
    std::wstring multi(L"one\0two\0\0", 9);
    ASSERT_EQ(
        RegSetValueExW(key.get(), L"Multi", 0, REG_MULTI_SZ, reinterpret_cast<const BYTE*>(multi.data()),
                       static_cast<DWORD>(multi.size() * sizeof(WCHAR))),
        ERROR_SUCCESS);
    WCHAR list[16] = {};
    size = sizeof list;
    DWORD type = 0;
    ASSERT_EQ(RegQueryValueExW(key.get(), L"Multi", nullptr, &type, reinterpret_cast<BYTE*>(list), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_MULTI_SZ));
    EXPECT_EQ(std::wstring(list, size / sizeof(WCHAR)), multi);

    // Binary data is not text, so it has to be stored byte for byte, with its zeros and odd length
    // intact.
    const BYTE binary[] = {0, 1, 0, 0xFF, 0};
    ASSERT_EQ(RegSetValueExW(key.get(), L"Bin", 0, REG_BINARY, binary, sizeof binary), ERROR_SUCCESS);
    EXPECT_EQ(Stored(L"SOFTWARE\\Test\\Wide", L"Bin"), std::string("\0\1\0\xFF\0", 5));
}

TEST(RegistryValues, SizeQueries) {
    Key key(L"SOFTWARE\\Test\\Sizes");
    ASSERT_EQ(SetText(key.get(), L"T", L"hello", true), ERROR_SUCCESS);
    // "hello" and its NUL are 6 WCHARs, or 24 bytes as the caller counts them.
    const DWORD full = 6 * sizeof(WCHAR);
    DWORD size = 0, type = 0;
    // No buffer: the size only.
    EXPECT_EQ(RegQueryValueExW(key.get(), L"T", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(size, full);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // Too small: the size needed, the buffer untouched.
    WCHAR buffer[8];
    // The fill shows whether a call that fails for lack of room wrote part of the text anyway.
    std::wmemset(buffer, L'#', 8);
    // One byte short is the tightest failing case; the exact size is tried next.
    size = full - 1;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"T", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, full);
    EXPECT_EQ(buffer[0], L'#');
    // Exactly right, and only the type.
    size = full;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"T", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(buffer), L"hello");
    type = 0;
    // With data and size both null the call is a plain query for the type, and type is cleared
    // first so that an old answer cannot pass.
    EXPECT_EQ(RegQueryValueExW(key.get(), L"T", nullptr, &type, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    // A buffer without a size is a caller's mistake.
    EXPECT_EQ(RegQueryValueExW(key.get(), L"T", nullptr, nullptr, reinterpret_cast<BYTE*>(buffer), nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST(RegistryValues, MissingValuesAndKeysAreErrors) {
    Key key(L"SOFTWARE\\Test\\Missing");
    // The start value of 7 is a marker: a query that fails must leave the caller's buffer as it
    // was.
    DWORD value = 7, size = sizeof value, type = 99;
    EXPECT_EQ(RegQueryValueExW(key.get(), L"Nope", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(value, 7u);
    EXPECT_EQ(RegDeleteValueW(key.get(), L"Nope"), ERROR_FILE_NOT_FOUND);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Missing\\Not\\There", 0, 0, &h),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Missing\\Not"), ERROR_FILE_NOT_FOUND);
    // The default value is a value like any other.
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A null name and an empty name mean the same default value. It is written through null, read
    // and deleted through "", and then found missing through null again.
    ASSERT_EQ(SetDword(key.get(), nullptr, 5), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key.get(), L"", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 5u);
    EXPECT_EQ(RegDeleteValueW(key.get(), L""), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(key.get(), nullptr, nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

// A live handle object that is not a registry key, used to check that the registry calls test the
// kind of object and not just whether the handle exists.
struct Probe : hs::HandleObject {
    const char* Kind() const override { return "probe"; }
};

TEST(RegistryKeys, WrongHandlesFail) {
    HKEY closed = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Handles", 0, nullptr, 0, 0, nullptr,
                              &closed, nullptr),
              ERROR_SUCCESS);
    // Closing turns this into a stale handle, one that was valid a moment ago.
    ASSERT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    HANDLE probe = hs::AddHandle(std::make_shared<Probe>());
    // The handles are null, a closed key, a live object of another kind, and two numbers that no
    // call here returned.
    HKEY wrong[] = {nullptr, closed, reinterpret_cast<HKEY>(probe), reinterpret_cast<HKEY>(uintptr_t(0x1234)),
                    reinterpret_cast<HKEY>(uintptr_t(0x80000003))};
    for (HKEY h : wrong) {
        SCOPED_TRACE(testing::Message() << "handle " << h);
        DWORD size = 0, value = 1;
        HKEY out = nullptr;
        WCHAR name[8];
        DWORD cch = 8;
        // The remaining arguments are well formed, so the handle is the one thing left to reject.
        // Each call has to notice it, the closing call included.
        EXPECT_EQ(RegQueryValueExW(h, L"x", nullptr, nullptr, nullptr, &size), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegSetValueExW(h, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
                  ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegOpenKeyExW(h, L"x", 0, 0, &out), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCreateKeyExW(h, L"x", 0, nullptr, 0, 0, nullptr, &out, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumKeyExW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegEnumValueW(h, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteValueW(h, L"x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegDeleteKeyW(h, L"x"), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegFlushKey(h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
        EXPECT_EQ(RegQueryInfoKeyW(h, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                   nullptr, nullptr, nullptr),
                  ERROR_INVALID_HANDLE);
    }
    EXPECT_NE(hs::LookupHandle(probe), nullptr);  // RegCloseKey left the other object alone
    // Closing a predefined root succeeds, although no open call produced it.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
}

TEST(RegistryKeys, DispositionAndIntermediateKeys) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    // One call makes the whole chain below Dispo. The disposition describes the last part, B, and
    // the open of Dispo\A further down shows that the key in between is a real one.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Dispo\\A\\B", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    HKEY sub = nullptr;
    ASSERT_EQ(RegCreateKeyExW(key, L"C", 0, nullptr, 0, 0, nullptr, &sub, &disposition), ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    RegCloseKey(sub);
    // C was made relative to an open handle and is now reached by its full path in other case, so
    // both routes must lead to the same key.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"software\\test\\dispo\\a\\b\\c", 0, nullptr, 0, 0,
                              nullptr, &sub, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    RegCloseKey(sub);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Dispo\\A", 0, 0, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    // Bad requests.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, nullptr, 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
    // Volatile keys are refused with an error instead of being quietly created as lasting ones.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\V", 0, nullptr, REG_OPTION_VOLATILE, 0,
                              nullptr, &key, nullptr),
              ERROR_NOT_SUPPORTED);
    // The limit under test is on one name: these 256 characters contain no backslash.
    std::wstring tooLong(256, L'k');
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, tooLong.c_str(), 0, nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_INVALID_PARAMETER);
}

TEST(RegistryKeys, EnumerationIsInNameOrderAndEnds) {
    Key key(L"SOFTWARE\\Test\\Enum");
    // The names go in out of order and in mixed case. The expected order ignores case and puts "b"
    // before the longer "B2"; sorting by raw character codes would give A, B2, b, c.
    for (const wchar_t* name : {L"b", L"A", L"c", L"B2"}) {
        HKEY sub = nullptr;
        ASSERT_EQ(RegCreateKeyExW(key.get(), name, 0, nullptr, 0, 0, nullptr, &sub, nullptr), ERROR_SUCCESS);
        RegCloseKey(sub);
        ASSERT_EQ(SetDword(key.get(), name, 1), ERROR_SUCCESS);
    }
    EXPECT_EQ(EnumKeyNames(key.get()), L"A;b;B2;c;");
    EXPECT_EQ(EnumValueNames(key.get()), L"A;b;B2;c;");

    // Room for one character and the NUL. Index 2 is "B2" in both lists, which needs three
    // elements, so the calls must fail instead of cutting the name short.
    WCHAR name[2];
    DWORD cch = 2;
    EXPECT_EQ(RegEnumKeyExW(key.get(), 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 2;
    EXPECT_EQ(RegEnumValueW(key.get(), 2, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    cch = 2;
    // Four entries have indexes 0 to 3, so index 4 is the first one past the end.
    EXPECT_EQ(RegEnumKeyExW(key.get(), 4, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);
    EXPECT_EQ(RegEnumValueW(key.get(), 4, name, &cch, nullptr, nullptr, nullptr, nullptr),
              ERROR_NO_MORE_ITEMS);

    // Value data through enumeration follows the query's rules.
    WCHAR vname[8];
    DWORD vcch = 8, type = 0, value = 0, size = 2;
    EXPECT_EQ(
        RegEnumValueW(key.get(), 0, vname, &vcch, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_MORE_DATA);
    EXPECT_EQ(size, 4u);
    // Only the name's capacity is reset: the failed call has already set size to the 4 bytes
    // needed, so the retry has enough room.
    vcch = 8;
    EXPECT_EQ(
        RegEnumValueW(key.get(), 0, vname, &vcch, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
        ERROR_SUCCESS);
    EXPECT_EQ(std::wstring(vname), L"A");
    EXPECT_EQ(value, 1u);

    DWORD subkeys = 0, maxSubkey = 0, values = 0, maxName = 0, maxData = 0;
    // Adds a fifth value with the longest name, 7 characters, and the largest data, 6 WCHARs
    // without a NUL. The maximum name lengths below count characters without the terminator, and
    // the data maximum counts bytes in the caller's WCHARs, 24 here.
    ASSERT_EQ(SetText(key.get(), L"Longest", L"123456", false), ERROR_SUCCESS);
    ASSERT_EQ(RegQueryInfoKeyW(key.get(), nullptr, nullptr, nullptr, &subkeys, &maxSubkey, nullptr, &values,
                               &maxName, &maxData, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subkeys, 4u);
    EXPECT_EQ(maxSubkey, 2u);
    EXPECT_EQ(values, 5u);
    EXPECT_EQ(maxName, 7u);
    EXPECT_EQ(maxData, 6 * sizeof(WCHAR));
}

TEST(RegistryKeys, DeletingAKeyTakesItsSubkeys) {
    {
        // The inner scope closes this handle before the delete, which leaves "held" as the test's
        // one open handle inside the subtree.
        Key deep(L"SOFTWARE\\Test\\Del\\A\\B\\C");
        ASSERT_EQ(SetDword(deep.get(), L"v", 1), ERROR_SUCCESS);
    }
    Key sibling(L"SOFTWARE\\Test\\Del\\A2");  // shares the prefix, not the subtree
    HKEY held = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Del\\A\\B", 0, 0, &held), ERROR_SUCCESS);
    // Deletes A together with B and C, although the path is spelled in other case and a handle to
    // B is still open.
    ASSERT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"software\\test\\del\\a"), ERROR_SUCCESS);
    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Del\\A\\B\\C", 0, 0, &h),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Test\\Del\\A2", 0, 0, &h), ERROR_SUCCESS);
    RegCloseKey(h);
    // A handle to a deleted key says so.
    DWORD value = 1, size = 4;
    // The held handle reports ERROR_KEY_DELETED, whereas opening the same place by path reports
    // ERROR_FILE_NOT_FOUND. The handle itself stays valid until closed, so the close below must
    // succeed.
    EXPECT_EQ(RegSetValueExW(held, L"x", 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
              ERROR_KEY_DELETED);
    EXPECT_EQ(RegQueryValueExW(held, L"x", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCreateKeyExW(held, L"x", 0, nullptr, 0, 0, nullptr, &h, nullptr), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(held), ERROR_SUCCESS);
    // Roots stay.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L""), ERROR_ACCESS_DENIED);
    // A lone backslash names the root itself, just as the empty path does.
    EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, L"\\"), ERROR_ACCESS_DENIED);
}

TEST(RegistryKeys, TheDeepestKeyThatCanBeMadeCanBeDeleted) {
    // The loop below appends "\k" until the path has 999 parts: SOFTWARE and 998 keys named k.
    std::wstring path = L"SOFTWARE";
    while (std::count(path.begin(), path.end(), L'\\') + 1 < 999) path += L"\\k";
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, 0, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    HKEY deeper = nullptr;
    // Two more levels would make 1001 parts. The depth has to be counted from the root and not
    // from the handle, since "one\more" is short by itself.
    EXPECT_EQ(RegCreateKeyExW(h, L"one\\more", 0, nullptr, 0, 0, nullptr, &deeper, nullptr),
              ERROR_INVALID_PARAMETER);
    RegCloseKey(h);
    // Deleting the topmost k has to remove all 998 levels in one call, so the depth that can be
    // created must also be one that deletion can handle.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\k"), ERROR_SUCCESS);
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\k", 0, 0, &h), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryNames, LineBreaksInNamesAreRefused) {
    Key key(L"SOFTWARE\\Test\\Breaks");
    DWORD value = 1;
    // The break is tried as CR, as LF, and as the entire name. Key names and value names are both
    // checked.
    for (const wchar_t* name : {L"a\rb", L"a\nb", L"\n"}) {
        HKEY h = nullptr;
        EXPECT_EQ(RegCreateKeyExW(key.get(), name, 0, nullptr, 0, 0, nullptr, &h, nullptr),
                  ERROR_INVALID_PARAMETER);
        EXPECT_EQ(RegSetValueExW(key.get(), name, 0, REG_DWORD, reinterpret_cast<BYTE*>(&value), 4),
                  ERROR_INVALID_PARAMETER);
    }
    // The export format is made of lines, and a name with a break in it would split its own line.
    // The export of the tree must still succeed after the refused calls.
    std::string text, error;
    EXPECT_TRUE(hs::registry::ExportRegText(HKEY_LOCAL_MACHINE, L"SOFTWARE", nullptr, &text, &error))
        << error;
}

TEST(RegistryKeys, RootsAreSeparateAndFlushWorks) {
    // The same path under three roots has to give three separate keys: 1 is written under the
    // first, 2 under the second, and the third must stay without the value.
    Key machine(L"SOFTWARE\\Test\\Roots", HKEY_LOCAL_MACHINE);
    Key user(L"SOFTWARE\\Test\\Roots", HKEY_CURRENT_USER);
    Key classes(L"SOFTWARE\\Test\\Roots", HKEY_CLASSES_ROOT);
    ASSERT_EQ(SetDword(machine.get(), L"v", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(user.get(), L"v", 2), ERROR_SUCCESS);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(classes.get(), L"v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    DWORD value = 0;
    size = 4;
    EXPECT_EQ(RegQueryValueExW(user.get(), L"v", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 2u);
    // Flushing is accepted on an opened key and, in the next line, directly on a predefined root.
    EXPECT_EQ(RegFlushKey(machine.get()), ERROR_SUCCESS);
    EXPECT_EQ(RegFlushKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
}

TEST(RegistryDefaults, TheNewPhoneCarriesItsDefaultKeys) {
    HKEY key = nullptr;
    // This test creates nothing, so the keys must already be in the registry when it starts. The
    // trailing backslash in the path is ignored.
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\", 0, 0, &key), ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"System\\State\\Phone", 0, 0, &key), ERROR_SUCCESS);
    // Starting at 9 ensures that the 0 expected below came from the query.
    DWORD status = 9, size = sizeof status;
    EXPECT_EQ(RegQueryValueExW(key, L"Status", nullptr, nullptr, reinterpret_cast<BYTE*>(&status), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(status, 0u);
    RegCloseKey(key);
}

}  // namespace
