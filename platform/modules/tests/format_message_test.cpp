// FormatMessageW and the local heap.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

namespace {

std::wstring System(DWORD id, DWORD flags = 0, DWORD language = 0) {
    wchar_t text[512];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS | flags, nullptr, id,
                             language, text, 512, nullptr);
    return n ? std::wstring(text, n) : L"<none>";
}

// Passes its variable arguments on as a va_list pointer, the form FormatMessageW expects without
// FORMAT_MESSAGE_ARGUMENT_ARRAY. Their types must match the inserts in the format, as the compiler
// checks neither.
std::wstring FromString(const wchar_t* format, DWORD flags, ...) {
    va_list args;
    va_start(args, flags);
    wchar_t text[256];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | flags, format, 0, 0, text, 256, &args);
    va_end(args);
    return n ? std::wstring(text, n) : L"<none>";
}

// Covers plain Win32 codes, one wrapped as an HRESULT, an HRESULT with its own text, and a text
// that keeps its %1.
TEST(MessageTexts, SystemTexts) {
    struct Case {
        DWORD id;
        const wchar_t* text;
    };
    for (Case c :
         {Case{ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified.\r\n"},
          Case{ERROR_ACCESS_DENIED, L"Access is denied.\r\n"},
          Case{ERROR_MOD_NOT_FOUND, L"The specified module could not be found.\r\n"},
          Case{static_cast<DWORD>(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)), L"Access is denied.\r\n"},
          Case{static_cast<DWORD>(E_FAIL), L"Unspecified error\r\n"},
          Case{ERROR_BAD_EXE_FORMAT, L"%1 is not a valid Win32 application.\r\n"}}) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(System(c.id), c.text);
    }
    // MAKELANGID(0x09, 0x01) is 0x0409, US English; naming it must give the same text as language
    // 0.
    EXPECT_EQ(System(ERROR_FILE_NOT_FOUND, 0, MAKELANGID(0x09, 0x01)),
              L"The system cannot find the file specified.\r\n");
}

TEST(MessageTexts, UnknownCodesAndLanguagesFail) {
    wchar_t text[64] = L"old";
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, 0x1234, 0, text, 64, nullptr), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MR_MID_NOT_FOUND));
    // A failed call must leave the caller's buffer as it was.
    EXPECT_STREQ(text, L"old");
    // The code is known but 0x0407, German, has no text, so the error names the language and not
    // the message.
    EXPECT_EQ(System(ERROR_ACCESS_DENIED, 0, 0x0407), L"<none>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_LANG_NOT_FOUND));
    // An insert with no arguments to fill it.
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_BAD_EXE_FORMAT, 0, text, 64, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

// The text has 19 characters, 17 and the line break, so it needs a buffer of 20 with the
// terminator; the returned count leaves the terminator out.
TEST(MessageTexts, BufferSizes) {
    const std::wstring denied = L"Access is denied.\r\n";
    wchar_t small[8];
    SetLastError(0);
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, small, 8, nullptr),
              0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    std::wstring exact(denied.size() + 1, L'#');
    EXPECT_EQ(FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM, nullptr, ERROR_ACCESS_DENIED, 0, exact.data(),
                             static_cast<DWORD>(exact.size()), nullptr),
              denied.size());
    EXPECT_STREQ(exact.c_str(), denied.c_str());

    // With FORMAT_MESSAGE_ALLOCATE_BUFFER the buffer argument is really the address of a pointer,
    // hence the cast. The caller owns the block and must release it with LocalFree.
    wchar_t* allocated = nullptr;
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                             ERROR_ACCESS_DENIED, 0, reinterpret_cast<LPWSTR>(&allocated), 0, nullptr);
    ASSERT_EQ(n, denied.size());
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(std::wstring(allocated), denied);
    EXPECT_GE(LocalSize(allocated), (denied.size() + 1) * sizeof(wchar_t));
    EXPECT_EQ(LocalFree(allocated), nullptr);
}

TEST(MessageTexts, LineWidths) {
    // The maximum width mask makes the text's own line breaks spaces; a width wraps at spaces.
    EXPECT_EQ(System(ERROR_ACCESS_DENIED, FORMAT_MESSAGE_MAX_WIDTH_MASK), L"Access is denied. ");
    // "The system cannot" is 17 characters and " find" would make 22, past the width of 20, so the
    // line breaks there. The closing space is the text's own line break, converted.
    EXPECT_EQ(System(ERROR_FILE_NOT_FOUND, 20), L"The system cannot\r\nfind the file\r\nspecified. ");
    // %n is a hard break and survives the mask, while the literal "\r\n" turns into a space.
    EXPECT_EQ(FromString(L"one%ntwo\r\nthree", FORMAT_MESSAGE_MAX_WIDTH_MASK), L"one\r\ntwo three");
}

TEST(MessageTexts, InsertsFromStrings) {
    EXPECT_EQ(FromString(L"%1 and %2", 0, L"first", L"second"), L"first and second");
    EXPECT_EQ(FromString(L"%2 before %1", 0, L"first", L"second"), L"second before first");
    // The part between exclamation marks is a printf format: 04X pads 0xAB to 00AB, and S takes a
    // narrow string in this wide call.
    EXPECT_EQ(FromString(L"%1!d! items, %2!04X!, %3!S!", 0, 12, 0xAB, "narrow"), L"12 items, 00AB, narrow");
    // %% gives one percent sign, and %0 ends the message, dropping what follows.
    EXPECT_EQ(FromString(L"100%% %1%0 ignored", 0, L"done"), L"100% done");
    EXPECT_EQ(FromString(L"keep %1 and %2!d!", FORMAT_MESSAGE_IGNORE_INSERTS), L"keep %1 and %2!d!");

    // Each insert takes one pointer-sized cell, whether it holds a string pointer or a number.
    DWORD_PTR array[] = {reinterpret_cast<DWORD_PTR>(L"x"), 42};
    wchar_t text[64];
    DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_STRING | FORMAT_MESSAGE_ARGUMENT_ARRAY, L"%1=%2!u!", 0, 0,
                             text, 64, reinterpret_cast<va_list*>(array));
    EXPECT_EQ(std::wstring(text, n), L"x=42");
}

TEST(LocalHeap, AllocateResizeAndFree) {
    auto* zeroed = static_cast<unsigned char*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(zeroed, nullptr);
    for (int i = 0; i < 64; ++i) ASSERT_EQ(zeroed[i], 0);
    EXPECT_EQ(LocalSize(zeroed), 64u);
    std::memset(zeroed, 0xAA, 64);

    // LMEM_MOVEABLE lets the block move, so only the returned pointer may be used from here on.
    auto* grown = static_cast<unsigned char*>(LocalReAlloc(zeroed, 4096, LMEM_MOVEABLE | LMEM_ZEROINIT));
    ASSERT_NE(grown, nullptr);
    EXPECT_EQ(LocalSize(grown), 4096u);
    // Byte 63 is the last of the old contents and must survive; LMEM_ZEROINIT clears only the
    // added bytes, from 64 on.
    EXPECT_EQ(grown[63], 0xAA);
    EXPECT_EQ(grown[64], 0);
    EXPECT_EQ(grown[4095], 0);
    // A fixed block does not move: growing it far fails and leaves it as it was.
    SetLastError(0);
    EXPECT_EQ(LocalReAlloc(grown, 1 << 20, LMEM_FIXED), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    EXPECT_EQ(LocalSize(grown), 4096u);
    EXPECT_EQ(LocalReAlloc(grown, 16, LMEM_FIXED), grown);  // shrinking stays in place
    EXPECT_EQ(LocalSize(grown), 16u);
    EXPECT_EQ(LocalFree(grown), nullptr);

    EXPECT_EQ(LocalFree(nullptr), nullptr);
    EXPECT_EQ(LocalAlloc(0x1000, 8), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    // The largest SIZE_T leaves no room for any bookkeeping, so a size sum that wrapped round
    // would show up here as a successful allocation.
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, static_cast<SIZE_T>(-1)), nullptr);
    alignas(16) char notOurs[64] = {};
    EXPECT_EQ(LocalFree(notOurs + 16), notOurs + 16);  // not a block of LocalAlloc: returned as failed
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

}  // namespace
