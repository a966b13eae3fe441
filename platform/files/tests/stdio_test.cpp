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
