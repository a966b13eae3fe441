// CJFile's line reader and path helpers, and CJLinkedList's cursor.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "base/jfile.h"
#include "base/jlinked_list.h"

namespace {

// Writes the text as UTF-16 little-endian (characters above U+FFFF as surrogate pairs).
void WriteUtf16(const wchar_t* path, const std::wstring& text) {
    // No byte-order mark is added; a text that needs one starts with U+FEFF itself.
    std::string bytes;
    auto unit = [&](unsigned u) {
        bytes += char(u & 0xFF);
        bytes += char(u >> 8);
    };
    for (wchar_t c : text) {
        if (unsigned(c) > 0xFFFF) {
            // U+1F600 less 0x10000 is 0xF600: its upper bits give 0xD83D and its low ten bits
            // 0xDE00, written as 3D D8 00 DE.
            unit(0xD800 + ((unsigned(c) - 0x10000) >> 10));
            unit(0xDC00 + ((unsigned(c) - 0x10000) & 0x3FF));
        } else {
            unit(unsigned(c));
        }
    }
    HANDLE h = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(h, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    CloseHandle(h);
}

bool OpenToRead(CJFile& file, const wchar_t* path) {
    // OPEN_EXISTING makes a missing file a failure instead of creating it.
    return file.Open(path, OPEN_EXISTING, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
}

// Every line up to the end of the data, through a buffer that holds any line.
std::vector<std::wstring> ReadAll(const std::wstring& text) {
    WriteUtf16(L"\\lines.txt", text);
    CJFile file;
    std::vector<std::wstring> lines;
    // A marker line rather than an empty list, so a failed open cannot pass for the case that
    // expects no lines.
    if (!OpenToRead(file, L"\\lines.txt")) return {L"<not opened>"};
    wchar_t buffer[2048];
    // An empty line returns 0 and the end returns -1, so the loop must go on at 0.
    for (int n; (n = file.ReadLine(buffer, 2048)) >= 0;) {
        EXPECT_EQ(size_t(n), std::wcslen(buffer));
        EXPECT_FALSE(file.WasTruncated());
        lines.emplace_back(buffer, n);
    }
    // Nothing may run between the last ReadLine and this check, or the last error could be
    // overwritten.
    EXPECT_EQ(GetLastError(), DWORD(ERROR_HANDLE_EOF));
    return lines;
}

TEST(JFile, ReadLineSplitsLinesAndTellsEmptyLinesFromTheEnd) {
    // One call returns at most 1023 characters even when the buffer has room for more, so 2000
    // arrive as 1023 and 977, and ReadAll expects neither piece to be reported as truncated.
    const std::wstring x1023(1023, L'x'), long2000(2000, L'y'), line500(500, L'z');
    struct Case {
        const char* what;
        std::wstring text;
        std::vector<std::wstring> lines;
    } cases[] = {
        {"byte-order mark, CR LF and LF", L"\xFEFFone\r\ntwo\nthree", {L"one", L"two", L"three"}},
        {"empty lines", L"a\n\nb\n", {L"a", L"", L"b"}},
        {"a lone LF", L"\n", {L""}},
        {"nothing", L"", {}},
        {"CR is dropped wherever it stands", L"c\rd\r\n\r", {L"cd"}},
        {"2000 characters", long2000 + L"\n", {std::wstring(1023, L'y'), std::wstring(977, L'y')}},
        {"exactly the limit keeps its end", x1023 + L"\r\nnext", {x1023, L"next"}},
        {"characters above U+FFFF", L"a\U0001F600b\n", {L"a\U0001F600b"}},
    };
    // The rows also fix the edges: a final LF adds no empty line after it, and a lone CR after the
    // last LF yields no line.
    for (const Case& c : cases) EXPECT_EQ(ReadAll(c.text), c.lines) << c.what;

    // Lines that cross the reader's refills come back whole.
    std::wstring many;
    std::vector<std::wstring> expected;
    // The leading number makes a lost, repeated or swapped line show. The lines have 501 or 502
    // characters plus CR LF, 10070 units or 20140 bytes in all.
    for (int i = 0; i < 20; ++i) {
        std::wstring line = std::to_wstring(i) + line500;
        many += line + L"\r\n";
        expected.push_back(line);
    }
    EXPECT_EQ(ReadAll(many), expected);
}

TEST(JFile, ALineLongerThanTheBufferIsCutAndReported) {
    WriteUtf16(L"\\cut.txt", L"abcdefghijklmnopqrst\nshort\n");
    CJFile file;
    ASSERT_TRUE(OpenToRead(file, L"\\cut.txt"));
    // Room for 9 characters and the terminating null, so 11 of the 20 letters are dropped.
    wchar_t buffer[10];
    EXPECT_EQ(file.ReadLine(buffer, 10), 9);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_TRUE(file.WasTruncated());
    EXPECT_STREQ(buffer, L"abcdefghi");
    // The rest of the cut line is gone; the next line reads whole.
    EXPECT_EQ(file.ReadLine(buffer, 10), 5);
    // A whole line also clears the last error, so the ERROR_INSUFFICIENT_BUFFER of the cut line
    // does not linger.
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_FALSE(file.WasTruncated());
    EXPECT_STREQ(buffer, L"short");
    EXPECT_EQ(file.ReadLine(buffer, 10), -1);

    EXPECT_EQ(file.ReadLine(nullptr, 10), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    EXPECT_EQ(file.ReadLine(buffer, 0), -1);
    CJFile closed;
    EXPECT_EQ(closed.ReadLine(buffer, 10), -1);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(JFile, OpenKeepsTheFirstFileAndCloseLetsAnotherOpen) {
    WriteUtf16(L"\\first.txt", L"first\n");
    WriteUtf16(L"\\second.txt", L"second\n");
    CJFile file;
    EXPECT_FALSE(file.Close());
    // Failed opens must leave the object usable, since the same one opens first.txt next.
    EXPECT_FALSE(OpenToRead(file, L"\\missing.txt"));
    EXPECT_FALSE(file.Open(nullptr, OPEN_EXISTING, GENERIC_READ, 0));
    ASSERT_TRUE(OpenToRead(file, L"\\first.txt"));
    // Refused because a file is open already; the read below shows that the first file stays in
    // place.
    EXPECT_FALSE(OpenToRead(file, L"\\second.txt"));
    wchar_t buffer[16];
    EXPECT_EQ(file.ReadLine(buffer, 16), 5);
    EXPECT_STREQ(buffer, L"first");

    // Nothing read ahead of the first file shows in the second.
    EXPECT_TRUE(file.Close());
    ASSERT_TRUE(OpenToRead(file, L"\\second.txt"));
    EXPECT_EQ(file.ReadLine(buffer, 16), 6);
    EXPECT_STREQ(buffer, L"second");
    EXPECT_EQ(file.ReadLine(buffer, 16), -1);
}

TEST(JFile, ReadHandsOverTheFilesBytes) {
    WriteUtf16(L"\\bytes.txt", L"AB");
    CJFile file;
    // Eight bytes are asked for and the file has four, 41 00 42 00, so the count returned is what
    // the file held.
    char bytes[8] = {};
    EXPECT_EQ(file.Read(bytes, 8), 0u);  // no file
    ASSERT_TRUE(OpenToRead(file, L"\\bytes.txt"));
    EXPECT_EQ(file.Read(bytes, 8), 4u);
    // The explicit length is needed because the text contains null bytes.
    EXPECT_EQ(std::string(bytes, 4), std::string("A\0B\0", 4));
}

TEST(JFile, PathHelpers) {
    struct Case {
        const wchar_t* path;
        UINT capacity;
        BOOL result;
        const wchar_t* extension;
    } cases[] = {
        {L"\\My Pictures\\a.b.jpg", 16, TRUE, L"jpg"},
        {L"\\My Pictures\\noext", 16, FALSE, nullptr},
        {L"\\my.dir\\file", 16, FALSE, nullptr},  // the dot of a folder is no extension
        {L"name.", 16, TRUE, L""},
        {L"photo.jpeg", 3, FALSE, L"jp"},  // cut to fit: not the extension
    };
    for (const Case& c : cases) {
        // Filled afresh for each row: a null extension in the table means that GetExtension must
        // leave the buffer as it was. The cut row differs, as it returns FALSE yet writes "jp",
        // two characters and the null in a capacity of 3.
        wchar_t buffer[16] = L"untouched";
        EXPECT_EQ(CJFile::GetExtension(c.path, buffer, c.capacity), c.result) << c.path;
        EXPECT_STREQ(buffer, c.extension ? c.extension : L"untouched") << c.path;
    }
    wchar_t buffer[4];
    EXPECT_FALSE(CJFile::GetExtension(nullptr, buffer, 4));
    EXPECT_FALSE(CJFile::GetExtension(L"a.b", nullptr, 4));

    const wchar_t* text = L"a.b.c";
    // The dots stand at offsets 1 and 3, and the last one wins.
    EXPECT_EQ(CJFile::ReverseFind(text, L'.'), text + 3);
    EXPECT_EQ(CJFile::ReverseFind(text, L'x'), nullptr);
    EXPECT_EQ(CJFile::ReverseFind(static_cast<const wchar_t*>(nullptr), L'.'), nullptr);

    // An empty file is enough, as Exists goes by presence and not by content.
    WriteUtf16(L"\\here.txt", L"");
    EXPECT_TRUE(CJFile::Exists(L"\\here.txt"));
    EXPECT_FALSE(CJFile::Exists(L"\\not-here.txt"));
    EXPECT_FALSE(CJFile::Exists(nullptr));
}

TEST(JLinkedList, GetNextAfterTheLastIsFalseUntilResetCursor) {
    CJLinkedList<int> list;
    int* value = nullptr;
    EXPECT_FALSE(list.GetNext(&value));
    for (int i = 1; i <= 3; ++i) ASSERT_TRUE(list.AddTail(i));
    EXPECT_EQ(list.GetCount(), 3);
    EXPECT_FALSE(list.GetNext(&value));  // the cursor starts nowhere
    // Adding items does not place the cursor; ResetCursor has to come before the first GetNext.
    list.ResetCursor();
    for (int i = 1; i <= 3; ++i) {
        ASSERT_TRUE(list.GetNext(&value));
        EXPECT_EQ(*value, i);
    }
    EXPECT_FALSE(list.GetNext(&value));
    // Asked twice to show that the cursor stays past the end and does not wrap round to the first
    // item.
    EXPECT_FALSE(list.GetNext(&value));
    EXPECT_FALSE(list.GetNext(nullptr));
    list.ResetCursor();
    ASSERT_TRUE(list.GetNext(&value));
    EXPECT_EQ(*value, 1);

    list.RemoveAll();
    EXPECT_EQ(list.GetCount(), 0);
    EXPECT_FALSE(list.GetNext(&value));
    // On an emptied list even a reset cursor finds nothing.
    list.ResetCursor();
    EXPECT_FALSE(list.GetNext(&value));
}

}  // namespace
