// Tests' registry writes: one value set under a key made when missing, or deleted (no data).
#pragma once

#include <gtest/gtest.h>
#include <windows.h>

inline void PutValue(HKEY root, const wchar_t* subKey, const wchar_t* name, DWORD type, const void* data,
                     DWORD size) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(root, subKey, 0, nullptr, 0, 0, nullptr, &key, nullptr), ERROR_SUCCESS);
    if (data == nullptr)
        RegDeleteValueW(key, name);
    else
        EXPECT_EQ(RegSetValueExW(key, name, 0, type, static_cast<const BYTE*>(data), size), ERROR_SUCCESS);
    RegCloseKey(key);
}
