// The service's entry points called as the device host calls them, in this process: no kit
// answers here, so the service object stays uninitialised.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>

#include "GeoSrvc.h"
#include "handset/devices.h"

namespace {

// Loads the service's DLL for each test and looks up its entry points by name, so the tests go
// through the exports rather than linking to the code.
class ServiceEntryTest : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryW(L"QorGeoSrvc.dll");
        ASSERT_NE(module_, nullptr);
        init_ = reinterpret_cast<PFN_DEVICE_INIT>(GetProcAddressW(module_, L"QGS_Init"));
        deinit_ = reinterpret_cast<PFN_DEVICE_DEINIT>(GetProcAddressW(module_, L"QGS_Deinit"));
        io_ = reinterpret_cast<PFN_DEVICE_IOCONTROL>(GetProcAddressW(module_, L"QGS_IOControl"));
        // A failed assertion here makes the framework skip the test body, so no test calls through
        // a null pointer.
        ASSERT_TRUE(init_ && deinit_ && io_);
    }
    void TearDown() override { FreeLibrary(module_); }

    // A well-formed request for any command; tests that need a bad one spoil a field afterwards.
    // The coordinates are set even for commands that take none.
    static GeoSrvcRequest Request(uint32_t command) {
        GeoSrvcRequest request{};
        request.cbSize = sizeof request;
        request.command = command;
        request.longitude = 13.405;
        request.latitude = 52.52;
        return request;
    }
    // Prepared with E_FAIL, so a reply the service did not touch can be told from one it filled
    // in.
    static GeoSrvcReply Reply() {
        GeoSrvcReply reply{};
        reply.cbSize = sizeof reply;
        reply.result = int32_t(E_FAIL);
        return reply;
    }

    HMODULE module_ = nullptr;
    PFN_DEVICE_INIT init_ = nullptr;
    PFN_DEVICE_DEINIT deinit_ = nullptr;
    PFN_DEVICE_IOCONTROL io_ = nullptr;
};

// Checks the size rules one at a time: each refused case breaks one of them and keeps the other
// values valid.
TEST_F(ServiceEntryTest, BadRequestsAreRefusedAndOthersAnsweredWith848Bytes) {
    struct Case {
        uint32_t cbSize;
        DWORD inBytes;
        DWORD outBytes;
        uint32_t command;
        BOOL ok;
    } cases[] = {
        {47, 48, 848, 2, FALSE}, {49, 48, 848, 2, FALSE},  // the record's own size decides
        {48, 47, 848, 2, FALSE},                           // shorter than the record: never read
        {48, 48, 847, 2, FALSE}, {48, 48, 0, 5, FALSE},    // no room for the reply
        {48, 48, 848, 7, TRUE},  {48, 48, 0, 6, TRUE},     // unknown command; one without a reply
    };
    for (const Case& c : cases) {
        GeoSrvcRequest request = Request(c.command);
        request.cbSize = c.cbSize;
        GeoSrvcReply reply = Reply();
        // The reply must stay byte for byte the same in each case, also in the two that succeed:
        // neither the unknown command nor command 6 writes one.
        GeoSrvcReply before = reply;
        DWORD actual = 0;
        // Cleared before each call, so an error left by the case before cannot satisfy the check
        // below.
        SetLastError(0);
        EXPECT_EQ(io_(1, IOCTL_SERVICE_CONTROL, reinterpret_cast<PBYTE>(&request), c.inBytes,
                      reinterpret_cast<PBYTE>(&reply), c.outBytes, &actual),
                  c.ok)
            << c.cbSize << " " << c.inBytes << " " << c.outBytes << " " << c.command;
        EXPECT_EQ(std::memcmp(&reply, &before, sizeof reply), 0);
        if (c.ok) {
            EXPECT_EQ(actual, 848u);
        } else {
            EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
        }
    }
    // A null request is refused even though its stated length is right.
    EXPECT_FALSE(io_(1, IOCTL_SERVICE_CONTROL, nullptr, 48, nullptr, 0, nullptr));
    // The host's own codes do nothing.
    EXPECT_TRUE(io_(1, IOCTL_SERVICE_REFRESH, nullptr, 0, nullptr, 0, nullptr));
    // Commands 2 to 5 without an output buffer do nothing and still report 848 bytes.
    GeoSrvcRequest request = Request(3);
    DWORD actual = 0;
    EXPECT_TRUE(io_(1, IOCTL_SERVICE_CONTROL, reinterpret_cast<PBYTE>(&request), 48, nullptr, 0, &actual));
    EXPECT_EQ(actual, 848u);
}

TEST_F(ServiceEntryTest, ThePositionBeforeAnyInitialiseIsNotReady) {
    DWORD_PTR context = init_(0, nullptr);
    ASSERT_NE(context, 0u);
    // The context is a pointer to a block whose first two words are 8 and 0xFFFFFFFF. The first
    // word is what the foreign block below gets wrong.
    EXPECT_EQ(reinterpret_cast<DWORD*>(context)[0], 8u);
    EXPECT_EQ(reinterpret_cast<DWORD*>(context)[1], 0xFFFFFFFFu);
    GeoSrvcRequest request = Request(2);
    GeoSrvcReply reply = Reply();
    // The call itself succeeds and the failure travels in the reply's result. It also shows that
    // the pointer for the returned length may be null.
    ASSERT_TRUE(io_(1, IOCTL_SERVICE_CONTROL, reinterpret_cast<PBYTE>(&request), 48,
                    reinterpret_cast<PBYTE>(&reply), 848, nullptr));
    EXPECT_EQ(uint32_t(reply.result), GEOSRVC_E_NOT_READY);

    // A context of another shape is not freed; the service's own is.
    DWORD other[2] = {7, 0};
    // This block lies on the stack, so freeing it would corrupt the heap. The call still reports
    // TRUE, so the return value does not tell whether anything was freed.
    EXPECT_TRUE(deinit_(reinterpret_cast<DWORD_PTR>(other)));
    EXPECT_EQ(other[0], 7u);
    EXPECT_TRUE(deinit_(context));
}

// Plants an old longitude first, so the test shows that QGS_Init clears a value left by an earlier
// run and not just that none exists.
TEST_F(ServiceEntryTest, InitEmptiesThePublishedPosition) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\QorGeoservice", 0, nullptr, 0, 0, nullptr,
                              &key, nullptr),
              ERROR_SUCCESS);
    const wchar_t old[] = L"13.4050000";
    // The size is in bytes and includes the terminator, as REG_SZ data should.
    RegSetValueExW(key, L"NetworkLon", 0, REG_SZ, reinterpret_cast<const BYTE*>(old), sizeof old);
    DWORD_PTR context = init_(0, nullptr);
    ASSERT_NE(context, 0u);
    wchar_t text[32] = L"x";
    DWORD size = sizeof text, type = 0;
    ASSERT_EQ(RegQueryValueExW(key, L"NetworkLon", nullptr, &type, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, DWORD(REG_SZ));
    // The value must still exist as a string but hold no bytes, not even a terminator. A deleted
    // value would already have failed the query above.
    EXPECT_EQ(size, 0u);
    RegCloseKey(key);
    deinit_(context);
}

}  // namespace
