// The data links and the state values under HKLM\System\State that follow them.
#include <gtest/gtest.h>
#include <windows.h>

#include "handset/host/phone.h"

namespace {

using hs::phone::DataLink;

// Every case starts with the links down and no proxy, also when cases share a process.
class DataLinks : public ::testing::Test {
protected:
    void SetUp() override {
        for (DataLink link : {DataLink::Cellular, DataLink::WiFi, DataLink::Desktop}) {
            ASSERT_TRUE(hs::phone::SetDataLink(link, false));
        }
        ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));
    }
};

// A missing key, a missing value and a value of another type give 0xDEADBEEF, which matches no
// expected value, so a failed read shows up as a failed comparison.
DWORD StateValue(const wchar_t* key, const wchar_t* name) {
    DWORD value = 0xDEADBEEF, size = sizeof value, type = 0;
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, key, 0, 0, &h) != ERROR_SUCCESS) return 0xDEADBEEF;
    LONG rc = RegQueryValueExW(h, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size);
    RegCloseKey(h);
    return rc == ERROR_SUCCESS && type == REG_DWORD ? value : 0xDEADBEEF;
}

// Creates the key if it is not there yet. A fatal assertion leaves just this helper, so the case
// itself runs on after a failure here.
void SetStateValue(const wchar_t* key, const wchar_t* name, DWORD value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, 0, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExW(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value),
              ERROR_SUCCESS);
    RegCloseKey(h);
}

// ReadPublished and the table of steps fill this by position, so a change in the order of the
// members has to be made in both as well.
struct Published {
    DWORD cellularConnected, cellularCount, modemCount, networkCount, wifi, desktopCount;
    bool operator==(const Published&) const = default;
};

Published ReadPublished() {
    return {StateValue(L"System\\State\\Phone", L"Cellular System Connected"),
            StateValue(L"System\\State\\Connections\\Cellular", L"Count"),
            StateValue(L"System\\State\\Connections\\Modem", L"Count"),
            StateValue(L"System\\State\\Connections\\Network", L"Count"),
            StateValue(L"System\\State\\Hardware", L"WiFi"),
            StateValue(L"System\\State\\Connections\\Desktop", L"Count")};
}

TEST_F(DataLinks, StateValuesFollowEachLinkAndKeepTheOtherBits) {
    // Bits that are not the links' own stay as another service left them.
    SetStateValue(L"System\\State\\Phone", L"Status", 0x200);
    // The link's own bit is 0x10: with Wi-Fi up the value must read 0x3 + 0x10 = 0x13, and 0x3
    // again once it is down.
    SetStateValue(L"System\\State\\Hardware", L"WiFi", 0x3);

    // The steps build on one another: a row expects what the rows before it left, so they cannot
    // be reordered alone. The last takes down a link that is already down, and its count must stay
    // 0.
    struct Step {
        DataLink link;
        bool up;
        Published expected;
    } steps[] = {
        {DataLink::Cellular, true, {1, 1, 1, 0, 0x3, 0}}, {DataLink::WiFi, true, {1, 1, 1, 1, 0x13, 0}},
        {DataLink::Desktop, true, {1, 1, 1, 1, 0x13, 1}}, {DataLink::Cellular, false, {0, 0, 0, 1, 0x13, 1}},
        {DataLink::WiFi, false, {0, 0, 0, 0, 0x3, 1}},    {DataLink::Desktop, false, {0, 0, 0, 0, 0x3, 0}},
        {DataLink::Desktop, false, {0, 0, 0, 0, 0x3, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(hs::phone::DataLinkName(step.link)) + (step.up ? " on" : " off"));
        std::string error;
        ASSERT_TRUE(hs::phone::SetDataLink(step.link, step.up, &error)) << error;
        EXPECT_EQ(ReadPublished(), step.expected);
        hs::phone::DataLinks links;
        ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
        // The links read back must agree with the published values, so the two cannot drift apart
        // unnoticed.
        EXPECT_EQ(links.cellular, step.expected.cellularConnected == 1);
        EXPECT_EQ(links.wifi, step.expected.networkCount == 1);
        EXPECT_EQ(links.desktop, step.expected.desktopCount == 1);
    }
    // Cellular shares this key with the Status value, which must come through the seven steps
    // unchanged.
    EXPECT_EQ(StateValue(L"System\\State\\Phone", L"Status"), 0x200u);
}

TEST_F(DataLinks, ProxyTextIsKeptAndBadTextsChangeNothing) {
    hs::phone::DataLinks links;
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    EXPECT_FALSE(links.proxy);

    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(L"proxy.operator.example:8080")));
    // In turn: empty, one character over the limit of 255, and two texts with control characters.
    for (const std::wstring& bad :
         {std::wstring(), std::wstring(256, L'a'), std::wstring(L"a\nb"), std::wstring(L"tab\there")}) {
        std::string error;
        EXPECT_FALSE(hs::phone::SetProxyText(bad, &error));
        EXPECT_FALSE(error.empty());
    }
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    // The text set before the four refusals is still there, so a refused call does not clear or
    // cut it.
    EXPECT_EQ(links.proxy, L"proxy.operator.example:8080");

    // The limit counts characters and not bytes: U+4E2D takes three bytes in UTF-8, so this text
    // takes 765 and must still fit.
    ASSERT_TRUE(hs::phone::SetProxyText(std::wstring(255, L'\x4E2D')));  // the longest, not ASCII
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    EXPECT_EQ(links.proxy, std::wstring(255, L'\x4E2D'));

    // Removing the proxy takes nullopt; an empty text was refused above.
    ASSERT_TRUE(hs::phone::SetProxyText(std::nullopt));
    ASSERT_TRUE(hs::phone::ReadDataLinks(&links));
    EXPECT_FALSE(links.proxy);
}

}  // namespace
