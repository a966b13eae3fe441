// _wfopen's modes, and wide text out on its streams.
#include <cerrno>
#include <cstdio>
#include <string>

#include "files_fixture.h"

namespace files_test {
namespace {

using Streams = FilesTest;

std::string ReadStream(FILE* f) {
    std::string text;
    char buffer[64];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
    return text;
}

TEST_F(Streams, ModesOpenCreateTruncateAndAppend) {
    errno = 0;
    EXPECT_EQ(_wfopen(L"\\Temp\\s.txt", L"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    FILE* f = _wfopen(L"\\temp\\S.txt", L"w");
    ASSERT_NE(f, nullptr);
    std::fputs("line\r\n", f);  // binary: the bytes go as they are
    std::fclose(f);
    EXPECT_EQ(ReadHost("Temp/S.txt"), "line\r\n");

    f = _wfopen(L"\\Temp\\s.txt", L"a");
    ASSERT_NE(f, nullptr);
    std::fseek(f, 0, SEEK_SET);
    std::fputs("more", f);  // appended whatever the position
    std::fclose(f);
    EXPECT_EQ(ReadHost("Temp/S.txt"), "line\r\nmore");

    f = _wfopen(L"\\Temp\\S.TXT", L"r+b");
    ASSERT_NE(f, nullptr);
    std::fputs("LINE", f);
    std::fseek(f, 0, SEEK_SET);
    EXPECT_EQ(ReadStream(f), "LINE\r\nmore");
    std::fclose(f);

    f = _wfopen(L"\\Temp\\S.txt", L"rt");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadStream(f), "LINE\r\nmore");
    EXPECT_EQ(std::fputs("x", f), EOF);  // read-only stream
    std::fclose(f);

    f = _wfopen(L"\\Temp\\S.txt", L"w+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(ReadStream(f), "");
    std::fclose(f);
    EXPECT_EQ(ReadHost("Temp/S.txt"), "");
    EXPECT_EQ(HostList("Temp"), (std::vector<std::string>{"S.txt"}));

    f = _wfopen(L"\\Temp\\new.bin", L"a+b");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    EXPECT_TRUE(HostExists("Temp/new.bin"));
}

// Small files are read through a buffer just over their size, larger ones as the host reads them:
// both must read, seek and tell alike, around the limit too, and see what was added meanwhile.
TEST_F(Streams, ReadOnlyStreamsReadSeekAndTellAtEverySize) {
    for (size_t size : {size_t(0), size_t(1), size_t(4095), size_t(16383), size_t(16384), size_t(40000)}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>('a' + i * 7 % 26);
        WriteHost("Temp/r.bin", bytes);
        FILE* f = _wfopen(L"\\Temp\\r.bin", L"rb");
        ASSERT_NE(f, nullptr);
        EXPECT_EQ(ReadStream(f), bytes);
        EXPECT_TRUE(std::feof(f));
        EXPECT_EQ(std::ftell(f), static_cast<long>(size));
        if (size > 1) {
            ASSERT_EQ(std::fseek(f, static_cast<long>(size / 2), SEEK_SET), 0);
            EXPECT_EQ(std::fgetc(f), static_cast<unsigned char>(bytes[size / 2]));
            ASSERT_EQ(std::fseek(f, -1, SEEK_END), 0);
            EXPECT_EQ(std::fgetc(f), static_cast<unsigned char>(bytes.back()));
            EXPECT_EQ(std::ungetc('!', f), '!');
            EXPECT_EQ(std::fgetc(f), '!');
        }
        // A writer that shares the file adds to it; the stream reads on past the old end.
        HANDLE writer = CreateFileW(L"\\Temp\\r.bin", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(writer, INVALID_HANDLE_VALUE);
        std::string more(5000, 'z');
        DWORD written = 0;
        ASSERT_EQ(SetFilePointer(writer, 0, nullptr, FILE_END), static_cast<DWORD>(size));
        ASSERT_TRUE(WriteFile(writer, more.data(), static_cast<DWORD>(more.size()), &written, nullptr));
        CloseHandle(writer);
        std::clearerr(f);
        ASSERT_EQ(std::fseek(f, static_cast<long>(size), SEEK_SET), 0);
        EXPECT_EQ(ReadStream(f), more);
        EXPECT_EQ(std::fputs("x", f), EOF);
        EXPECT_EQ(std::fclose(f), 0);
    }
}

TEST_F(Streams, BadModesAreRefused) {
    WriteHost("Temp/s.txt", "s");
    for (const wchar_t* mode : {L"", L"x", L"rw", L"r, ccs=UNICODE", L"wq"}) {
        errno = 0;
        EXPECT_EQ(_wfopen(L"\\Temp\\s.txt", mode), nullptr);
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(_wfopen(L"\\Temp\\s.txt", nullptr), nullptr);
    EXPECT_EQ(ReadHost("Temp/s.txt"), "s");
}

TEST_F(Streams, WideTextMixesWithNarrowTextOnOneStream) {
    FILE* f = _wfopen(L"\\Temp\\P2DPWMgr.log", L"w+");
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(fwprintf(f, L"[%02d:%02d] %s\r\n", 9, 5, L"wide"), 14);
    std::fprintf(f, "%.2d:%.2d narrow\n", 14, 5);
    // Wide text is written as wcstombs converts it; what the code page lacks becomes '?'.
    const wchar_t* text = L"\u00c4rger \u20ac\n";
    EXPECT_GE(fputws(text, f), 0);
    EXPECT_GE(fputws(L"\u4E2D\n", f), 0);
    std::fflush(f);
    std::fclose(f);
    char converted[16] = {};
    ASSERT_EQ(wcstombs(converted, text, sizeof converted), 8u);
    EXPECT_EQ(ReadHost("Temp/P2DPWMgr.log"),
              std::string("[09:05] wide\r\n14:05 narrow\n") + converted + "?\n");
    EXPECT_STREQ(converted, "\xc4rger \x80\n");
    EXPECT_EQ(fputws(nullptr, stdout), -1);
}

}  // namespace
}  // namespace files_test
