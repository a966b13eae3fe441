// The geo service, the location kit and the GPS privacy driver on a booted handset, reached from
// another process as the geo client library and the network reach them.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "GeoSrvc.h"
#include "handset/gps_privacy.h"
#include "handset/notification_bubbles.h"
#include "handset/host/devices.h"
#include "handset/host/init.h"
#include "handset/host/registry.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "tool_runner.h"
#include "windows.h"

namespace {

using tool_runner::RunTool;

void SetDword(const std::wstring& key, const std::wstring& name, DWORD value) {
    ASSERT_EQ(hs::registry::SetStoredValue(HKEY_LOCAL_MACHINE, key, name, REG_DWORD,
                                           std::string_view(reinterpret_cast<const char*>(&value), 4)),
              ERROR_SUCCESS);
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::wstring Text(const char16_t* field, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units && field[i]; ++i) text += field[i];
    return hs::FromUtf16(text);
}

class GeoOnBootedHandset : public ::testing::Test {
protected:
    void SetUp() override {
        RunTool({"reg", "delete", "HKLM\\Init", "Launch50"});
        RunTool({"reg", "delete", "HKLM\\Init", "Depend50"});
        SetDword(L"System\\State\\Connections", L"Count", 1);
        tool_runner::Result boot = RunTool({"boot"});
        ASSERT_EQ(boot.exit, 0) << boot.err;
        HANDLE started = CreateEventW(nullptr, TRUE, FALSE, hs::init::StartedEventName(20).c_str());
        ASSERT_EQ(WaitForSingleObject(started, 10000), WAIT_OBJECT_0);
        CloseHandle(started);
    }
    void TearDown() override { RunTool({"stop"}); }

    static void GiveConsent() {
        SetDword(L"SOFTWARE\\Google\\cll", L"tos accepted", 1);
        SetDword(L"SOFTWARE\\Google\\cll\\permission list\\services.exe", L"services.exe", 1);
        HANDLE kit = GetServiceHandle(const_cast<LPWSTR>(L"CLL0:"), nullptr, nullptr);
        ASSERT_NE(kit, INVALID_HANDLE_VALUE);
        ASSERT_TRUE(ServiceIoControl(kit, IOCTL_SERVICE_REFRESH, nullptr, 0, nullptr, 0, nullptr, nullptr));
        CloseHandle(kit);
    }

    static GeoSrvcReply Send(uint32_t command, double longitude = 0, double latitude = 0) {
        HANDLE service = GetServiceHandle(const_cast<LPWSTR>(L"QGS0:"), nullptr, nullptr);
        EXPECT_NE(service, INVALID_HANDLE_VALUE);
        GeoSrvcRequest request{};
        request.cbSize = sizeof request;
        request.command = command;
        request.longitude = longitude;
        request.latitude = latitude;
        GeoSrvcReply reply{};
        reply.cbSize = sizeof reply;
        reply.result = int32_t(E_FAIL);
        DWORD actual = 0;
        EXPECT_TRUE(ServiceIoControl(service, IOCTL_SERVICE_CONTROL, &request, sizeof request, &reply,
                                     sizeof reply, &actual, nullptr));
        EXPECT_EQ(actual, sizeof reply);
        CloseHandle(service);
        return reply;
    }
};

TEST_F(GeoOnBootedHandset, WithConsentTheCityOfAPositionComesFromTheKit) {
    GiveConsent();
    Send(GEOSRVC_INIT);
    GeoSrvcReply reply = Send(GEOSRVC_CITY_NAME_EX, 13.405, 52.52);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(Text(reply.text1, 50), L"Germany");
    EXPECT_EQ(Text(reply.text2, 50), L"DE");
    EXPECT_EQ(Text(reply.text3, 50), L"Berlin");
    EXPECT_EQ(Text(reply.text4, 50), L"Berlin");
    const std::string log = ReadFile(hs::RootPath("standins/CLL0.log"));
    EXPECT_NE(log.find("0\tservices.exe\t2\n"), std::string::npos) << log;
    EXPECT_NE(log.find("\t2\t5000\tservices.exe\t1\n"), std::string::npos) << log;

    // Far from any place of the gazetteer: the kit has nothing to say.
    EXPECT_EQ(uint32_t(Send(GEOSRVC_CITY_NAME_EX, -150, 0).result), GEOSRVC_E_NO_ANSWER);
    reply = Send(GEOSRVC_ADDRESS, 13.405, 52.52);
    EXPECT_EQ(reply.result, 0);
    EXPECT_EQ(Text(reply.text1, 260), L"Unter den Linden 1, Berlin, Germany");
}

TEST_F(GeoOnBootedHandset, WithoutConsentThePositionIsNotReady) {
    Send(GEOSRVC_INIT);
    EXPECT_EQ(uint32_t(Send(GEOSRVC_NETWORK_POSITION).result), GEOSRVC_E_NOT_READY);
    const std::string log = ReadFile(hs::RootPath("standins/CLL0.log"));
    EXPECT_NE(log.find("0\tservices.exe\trefused"), std::string::npos) << log;
}

std::string WaitForAnswer(HANDLE answered) {
    EXPECT_EQ(WaitForSingleObject(answered, 10000), WAIT_OBJECT_0);
    return ReadFile(hs::devices::GpsAnswerLogPath());
}

TEST_F(GeoOnBootedHandset, PrivacyRequestsAreAnsweredAtOnceOrByTheBubble) {
    HANDLE answered = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kGpsAnswerRecordedEvent);
    HANDLE gps = CreateFileW(L"GPS0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(gps, INVALID_HANDLE_VALUE);
    auto inject = [&](uint32_t type) {
        GPS_READ_NOTIFY_VERIFY request{};
        std::memcpy(request.NotifyVerifyInfo, &type, 4);
        for (size_t i = 4; i < GPS_PRIVACY_INFO_BYTES; ++i) request.NotifyVerifyInfo[i] = uint8_t(i * 7);
        // A plain client name the prompt can show.
        const char client[] = "<b>Yes</b>";
        std::memset(reinterpret_cast<uint8_t*>(&request) + kSuplDataCodingSchema, 0, 4);
        std::memcpy(reinterpret_cast<uint8_t*>(&request) + kSuplClientName, client, sizeof client - 1);
        reinterpret_cast<uint8_t*>(&request)[kSuplClientNameLength] = sizeof client - 1;
        reinterpret_cast<uint8_t*>(&request)[kSuplRequestorIdLength] = 0;
        DWORD id = 0;
        EXPECT_TRUE(DeviceIoControl(gps, hs::devices::kGpsPrivacyRequestControl, &request, sizeof request,
                                    &id, sizeof id, nullptr, nullptr));
    };
    // No settings: a request that needs no answer from the user is accepted at once, echoed whole.
    inject(GPS_NO_NOTIFY_NO_VERIFY);
    std::string log = WaitForAnswer(answered);
    EXPECT_NE(log.find("\t0\t0\t0\tok\n"), std::string::npos) << log;

    // One that asks: a bubble whose Yes accepts.
    HANDLE changedFirst = CreateEventW(nullptr, FALSE, FALSE, kBubblesChangedEvent);
    inject(GPS_USER_NOTIFY_VERIFY_NOT_ALLOW_NO_RESP);
    HANDLE changed = CreateEventW(nullptr, FALSE, FALSE, kBubblesChangedEvent);
    HKEY bubbles = nullptr;
    std::wstring name;
    while (name.empty() && WaitForSingleObject(changed, 10000) == WAIT_OBJECT_0) {
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Handset\\Bubbles", 0, 0, &bubbles) ==
            ERROR_SUCCESS) {
            wchar_t key[128];
            DWORD chars = 128;
            if (RegEnumKeyExW(bubbles, 0, key, &chars, nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS)
                name = key;
            RegCloseKey(bubbles);
        }
    }
    CloseHandle(changed);
    CloseHandle(changedFirst);
    ASSERT_FALSE(name.empty());
    const std::wstring path = L"Software\\Handset\\Bubbles\\" + name;
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, path, L"Body", &type, &data), ERROR_SUCCESS);
    std::wstring body = hs::FromUtf16LeBytes(data);
    EXPECT_NE(body.find(L"<b>Yes</b> "), std::wstring::npos);
    ASSERT_EQ(hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, path, L"Sink", &type, &data), ERROR_SUCCESS);
    const HWND sink = reinterpret_cast<HWND>(uintptr_t(std::stoull(hs::ToUtf8(hs::FromUtf16LeBytes(data)))));
    ASSERT_EQ(hs::registry::QueryStoredValue(HKEY_LOCAL_MACHINE, path, L"Id", &type, &data), ERROR_SUCCESS);
    const DWORD id = DWORD(std::stoul(hs::ToUtf8(hs::FromUtf16LeBytes(data))));
    ASSERT_TRUE(PostMessageW(sink, WM_COMMAND, 107, LPARAM(id)));
    log = WaitForAnswer(answered);
    EXPECT_NE(log.find("\t0\t0\t3\tok\n"), std::string::npos) << log;
    CloseHandle(gps);
    CloseHandle(answered);
}

}  // namespace
