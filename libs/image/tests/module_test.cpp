// qorImage.dll as its clients load it: the exports by ordinal, the zone its DebLog copy
// registers at load, and a PNG decoded through the module.
#include <gtest/gtest.h>

#include "image_test_support.h"
#include "qorImage.h"

using namespace qorimage_test;

namespace {

// Holds a reference on qorImage.dll for the length of each test. One test reads the registry value
// left by loading it, the other fetches a function by ordinal and decodes a PNG with it, so the
// DLL and its export table are what is tested. If the load fails, the ASSERT in SetUp keeps the
// test body from running, and TearDown finds no module to free.
class QorImageModule : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"qorImage.dll");
        ASSERT_NE(module_, nullptr) << GetLastError();
    }
    void TearDown() override {
        if (module_) {
            EXPECT_TRUE(FreeLibrary(module_));
        }
    }
    HMODULE module_ = NULL;
};

TEST_F(QorImageModule, RegistersZone11AtLoad) {
    HKEY key = NULL;
    ASSERT_EQ(
        RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\DebLogger\\Zone\\qorImage", 0, KEY_READ, &key),
        ERROR_SUCCESS);
    DWORD type = REG_NONE, value = 0, size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(key, L"OutputEnable", nullptr, &type, reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, 1u);
    RegCloseKey(key);
}

TEST_F(QorImageModule, DecodesAPngThroughOrdinal4) {
    // MAKEINTRESOURCE makes GetProcAddress look up a number instead of a name. Nothing checks the
    // cast, so it has to match the function's real signature.
    auto load = reinterpret_cast<HBITMAP (*)(LPCWSTR)>(GetProcAddress(module_, MAKEINTRESOURCE(4)));
    ASSERT_NE(load, nullptr);
    std::wstring path = PutHandsetFile(L"\\Module.PNG", EncodeRgbaPng(1, 1, {0x80FF0000}, Interlace::None));
    HBITMAP bitmap = load(path.c_str());
    Picture picture;
    ASSERT_TRUE(ReadDib(bitmap, &picture));
    EXPECT_TRUE(picture.topDown);
    EXPECT_EQ(picture.pixels, std::vector<uint32_t>{0x80800000u});
    DeleteObject(bitmap);
}

}  // namespace
