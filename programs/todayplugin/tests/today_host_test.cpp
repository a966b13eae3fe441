// The item inside the Today screen: the host loads it by ordinal 240 beside a library without one,
// and a reload after the item was disabled leaves no item window behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <windows.h>

#include "handset/today.h"

namespace {

void SetItem(const std::wstring& name, const std::wstring& dll, DWORD order, DWORD enabled) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Microsoft\\Today\\Items\\" + name).c_str(), 0,
                              nullptr, 0, 0, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegSetValueExW(key, L"DLL", 0, REG_SZ, reinterpret_cast<const BYTE*>(dll.c_str()),
                   DWORD((dll.size() + 1) * sizeof(wchar_t)));
    const DWORD type = TODAY_ITEM_TYPE_CUSTOM;
    RegSetValueExW(key, L"Type", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&type), sizeof type);
    RegSetValueExW(key, L"Order", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order), sizeof order);
    RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&enabled), sizeof enabled);
    RegCloseKey(key);
}

BOOL CALLBACK CollectItems(HWND window, LPARAM found) {
    wchar_t name[64] = L"";
    GetClassNameW(window, name, 64);
    if (std::wstring(name) == L"QorPelara2DToday")
        reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
    return TRUE;
}

std::vector<HWND> ItemWindows(HWND today) {
    std::vector<HWND> found;
    EnumChildWindows(today, CollectItems, reinterpret_cast<LPARAM>(&found));
    return found;
}

// An item of the image that the screen draws itself, switched off.
void SwitchOff(const std::wstring& name) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, (L"Software\\Microsoft\\Today\\Items\\" + name).c_str(), 0, 0,
                            &key),
              ERROR_SUCCESS);
    const DWORD off = 0;
    RegSetValueExW(key, L"Enabled", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&off), sizeof off);
    RegCloseKey(key);
}

TEST(TodayHostTest, HostsTheItemAndDropsItWhenDisabled) {
    // The image's own items are off, so that the item switches nothing off and nothing is broadcast.
    for (const wchar_t* builtIn : {L"Date", L"Owner Info", L"Messaging"}) SwitchOff(builtIn);
    SetItem(L"Lumetra", L"\\Windows\\Pelara2DPlugin.dll", 1, 1);
    SetItem(L"Broken", L"\\Windows\\PelaraDesktop.dll", 0, 1);  // loads, but has no ordinal 240
    HKEY home = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\Pelara2D\\Home", 0, nullptr, 0, 0, nullptr,
                              &home, nullptr),
              ERROR_SUCCESS);
    const std::wstring extra = L"Broken";  // kept on, so that nothing is broadcast
    RegSetValueExW(home, L"ExtraPlugin", 0, REG_SZ, reinterpret_cast<const BYTE*>(extra.c_str()),
                   DWORD((extra.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(home);

    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, L"SYSTEM/ShellAPIReady");
    ASSERT_NE(ready, nullptr);
    PROCESS_INFORMATION host{};
    ASSERT_TRUE(CreateProcessW(L"\\Windows\\shell32.exe", nullptr, nullptr, nullptr, FALSE, 0, nullptr,
                               nullptr, nullptr, &host));
    ASSERT_EQ(WaitForSingleObject(ready, 10000), WAIT_OBJECT_0);
    HWND today = FindWindowW(L"DesktopExplorerWindow", nullptr);
    ASSERT_NE(today, nullptr);

    std::vector<HWND> items = ItemWindows(today);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_FALSE(IsWindowVisible(items[0])) << "the item waits for the phone hidden";
    EXPECT_EQ(SendMessageW(items[0], WM_USER + 1, 0, 0), 0);

    SetItem(L"Lumetra", L"\\Windows\\Pelara2DPlugin.dll", 1, 0);
    SendMessageW(today, WM_WININICHANGE, TODAY_RELOAD_ITEMS, 0);
    EXPECT_TRUE(ItemWindows(today).empty());

    PostMessageW(today, WM_CLOSE, 0, 0);
    EXPECT_EQ(WaitForSingleObject(host.hProcess, 10000), WAIT_OBJECT_0);
    CloseHandle(host.hProcess);
    CloseHandle(host.hThread);
    CloseHandle(ready);
}

}  // namespace
