// The host's drivers and services as every process sees them: loading from the registry, the
// entry points and their contexts, flat buffers, and the failures that must stay contained.
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "../wire.h"
#include "devices_fixture.h"
#include "host_endpoint.h"
#include "handset/host/text.h"

namespace devices_test {
namespace {

using DeviceHost = DevicesTest;
using hs::devices::wire::Decode;
using hs::devices::wire::Encode;
using hs::devices::wire::Op;

HANDLE OpenDevice(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The driver is followed through one whole life, and its log is the witness. Context 9 goes into
// TST_Init, which returns 0x5000 + 9 = 20489; that number must come back in the open, service
// control and deinit calls.
TEST_F(DeviceHost, ActivatedServiceServesItsEntryPoints) {
    RegisterTestDriver(L"Services\\TestService", 3);
    SetDword(L"Services\\TestService", L"Context", 9);
    HANDLE activation = ActivateService(L"TestService", 0);
    ASSERT_NE(activation, nullptr);
    EXPECT_EQ(DriverLog(), "init 9\n");
    // A second activation finds it running.
    HANDLE again = ActivateService(L"testservice", 0);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(DriverLog(), "init 9\n");
    CloseHandle(again);

    // The driver was registered with index 3 and prefix TST; the lower-case spelling shows that
    // device names match without regard to case.
    HANDLE file = OpenDevice(L"tst3:");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const char in[] = "ping";
    char out[8] = {};
    DWORD returned = 0;
    // Only 4 bytes go in, without the terminator. The string comparison below works because the
    // rest of the output was zeroed and stays so.
    ASSERT_TRUE(DeviceIoControl(file, 1, (void*)in, 4, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(returned, 4u);
    EXPECT_STREQ(out, "ping");

    DWORD done = 0;
    ASSERT_TRUE(WriteFile(file, "abc", 3, &done, nullptr));
    EXPECT_EQ(done, 3u);
    // The driver's data is "driver data", 11 characters. Seeking to 7 skips "driver " and leaves
    // 4, so a read that asks for 16 bytes returns "data" with a count of 4.
    ASSERT_EQ(SetFilePointer(file, 7, nullptr, FILE_BEGIN), 7u);
    char read[16] = {};
    ASSERT_TRUE(ReadFile(file, read, sizeof read, &done, nullptr));
    EXPECT_EQ(std::string(read, done), "data");
    // TST_Seek answers a negative offset with 0xFFFFFFFF, the same value as
    // INVALID_SET_FILE_POINTER.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);

    // The service handle reaches IOControl with the device context; host codes pass through.
    wchar_t dll[32] = {};
    DWORD dllChars = 32;
    HANDLE service = GetServiceHandle(const_cast<LPWSTR>(L"TST3:"), dll, &dllChars);
    ASSERT_NE(service, INVALID_HANDLE_VALUE);
    EXPECT_STREQ(dll, L"devtestdrv.dll");
    EXPECT_TRUE(ServiceIoControl(service, IOCTL_SERVICE_REFRESH, nullptr, 0, nullptr, 0, nullptr, nullptr));
    CloseHandle(service);
    CloseHandle(file);
    ASSERT_TRUE(DeactivateDevice(activation));
    CloseHandle(activation);

    // 3221225472 is 0xC0000000, read and write access together, and 119 is the open context 0x77.
    // The service control carries 20489 instead of 119 because it went through no open, and there
    // is no second open or close line for it. Echo, read and seek leave no lines, as the driver
    // does not log them.
    EXPECT_EQ(DriverLog(), "init 9\nopen 20489 3221225472\nwrite abc\nioctl 20489 " +
                               std::to_string(IOCTL_SERVICE_REFRESH) +
                               " in null out null\nclose 119\ndeinit 20489\n");
    EXPECT_EQ(OpenDevice(L"TST3:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// The keys are registered out of order on purpose: the list must follow the Order values, not the
// order of registration. A driver that cannot load must not stop those after it.
TEST_F(DeviceHost, StartLoadsDriversInOrderThenServicesThatLoadAtStart) {
    RegisterTestDriver(L"Drivers\\BuiltIn\\Second", 2);
    SetDword(L"Drivers\\BuiltIn\\Second", L"Order", 20);
    RegisterTestDriver(L"Drivers\\BuiltIn\\First", 1);
    SetDword(L"Drivers\\BuiltIn\\First", L"Order", 10);
    RegisterTestDriver(L"Drivers\\BuiltIn\\NoIndex", -1);  // takes the first free index
    SetText(L"Drivers\\BuiltIn\\Missing", L"Dll", L"nosuchdriver.dll");
    SetText(L"Drivers\\BuiltIn\\Missing", L"Prefix", L"MIS");
    // Index 1 already belongs to First, whose Order of 10 comes before 30, so this driver must not
    // appear as a second TST1:.
    RegisterTestDriver(L"Drivers\\BuiltIn\\Clash", 1);
    SetDword(L"Drivers\\BuiltIn\\Clash", L"Order", 30);
    RegisterTestDriver(L"Services\\AtStart", 0);
    // This flag keeps the service out of the start; its name opens only after ActivateService
    // below.
    RegisterTestDriver(L"Services\\OnDemand", 5, hs::devices::DeviceManager::kLoadOnActivate);
    devices_->LoadAtStart();

    // The image's own drivers and services load too; these are the test's.
    std::string names;
    for (const auto& item : devices_->List()) {
        if (item.kind == hs::devices::DeviceKind::BuiltIn || hs::ToUtf8(item.name).rfind("TST", 0) == 0)
            names += hs::ToUtf8(item.name) + " ";
    }
    // First (10) and Second (20) hold indexes 1 and 2, so NoIndex gets 3. TST0: stands last
    // although its index is the lowest, because services load after all drivers.
    EXPECT_EQ(names, "KBD1: LED1: TST1: TST2: TST3: TST0: ");
    EXPECT_EQ(OpenDevice(L"MIS1:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(OpenDevice(L"TST5:"), INVALID_HANDLE_VALUE);
    HANDLE onDemand = ActivateService(L"OnDemand", 0);
    ASSERT_NE(onDemand, nullptr);
    HANDLE file = OpenDevice(L"TST5:");
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    CloseHandle(file);
}

TEST_F(DeviceHost, ActivationErrorsAreReported) {
    SetText(L"Services\\NoPrefix", L"Dll", L"devtestdrv.dll");
    SetText(L"Services\\NoInit", L"Dll", L"devtestdrv.dll");
    SetText(L"Services\\NoInit", L"Prefix", L"XYZ");
    // NoInit fails on its entry point: the DLL exists, but its exports begin with TST_, so there
    // is no XYZ_Init to find. The last name would climb out of the Services key and is refused
    // like an empty one.
    struct Case {
        const wchar_t* service;
        DWORD error;
    } cases[] = {
        {L"Absent", ERROR_SERVICE_DOES_NOT_EXIST}, {L"NoPrefix", ERROR_INVALID_DATA},
        {L"NoInit", ERROR_PROC_NOT_FOUND},         {L"", ERROR_INVALID_PARAMETER},
        {L"..\\Drivers", ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        // Clearing the error first keeps a code left by the previous case from passing for this
        // one.
        SetLastError(0);
        EXPECT_EQ(ActivateService(c.service, 0), nullptr) << hs::ToUtf8(c.service);
        EXPECT_EQ(GetLastError(), c.error) << hs::ToUtf8(c.service);
    }
    // A missing driver key reports a different error from a missing service. KBD1: below is an
    // open device name, yet it is no service and so has no service handle.
    EXPECT_EQ(ActivateDeviceEx(L"Drivers\\BuiltIn\\Absent", nullptr, 0, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(GetServiceHandle(const_cast<LPWSTR>(L"KBD1:"), nullptr, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_DOES_NOT_EXIST));
}

TEST_F(DeviceHost, OutputBufferKeepsWhatTheDriverLeavesAndErrorsComeBack) {
    RegisterTestDriver(L"Drivers\\BuiltIn\\Test", 1);
    // The path is accepted with a leading backslash as well.
    HANDLE activation = ActivateDeviceEx(L"\\Drivers\\BuiltIn\\Test", nullptr, 0, nullptr);
    ASSERT_NE(activation, nullptr);
    // Another process cannot unload what this one activated.
    channel_->callerPid = GetCurrentProcessId() + 1;
    EXPECT_FALSE(DeactivateDevice(activation));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
    channel_->callerPid = GetCurrentProcessId();
    HANDLE file = OpenDevice(L"TST1:");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);

    unsigned char out[8];
    // The fill of 0x11 tells bytes the driver wrote from bytes it left alone. Code 2 writes four,
    // so the other four must return with the caller's own values, and the count must change from
    // 99 to 4.
    std::memset(out, 0x11, sizeof out);
    DWORD returned = 99;
    ASSERT_TRUE(DeviceIoControl(file, 2, nullptr, 0, out, sizeof out, &returned, nullptr));
    EXPECT_EQ(returned, 4u);
    const unsigned char expected[8] = {0xAB, 0xAB, 0xAB, 0xAB, 0x11, 0x11, 0x11, 0x11};
    EXPECT_EQ(std::memcmp(out, expected, 8), 0);

    // Code 4 sets its error inside the driver; the caller must see that same error in its own
    // thread.
    EXPECT_FALSE(DeviceIoControl(file, 4, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_BAD_LENGTH));
    // A pointer without bytes is refused before it travels; NULL buffers stay NULL for the driver.
    EXPECT_FALSE(DeviceIoControl(file, 9, nullptr, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    char one = 0;
    EXPECT_TRUE(DeviceIoControl(file, 9, &one, 1, nullptr, 0, nullptr, nullptr));
    EXPECT_NE(DriverLog().find("ioctl 119 9 in 1 out null"), std::string::npos) << DriverLog();
    // Overlapped calls are refused, even with a valid handle and a code the driver accepts.
    OVERLAPPED overlapped{};
    EXPECT_FALSE(DeviceIoControl(file, 9, nullptr, 0, nullptr, 0, nullptr, &overlapped));
    EXPECT_FALSE(DeviceIoControl(INVALID_HANDLE_VALUE, 9, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(file);
    EXPECT_TRUE(DeactivateDevice(activation));
    // The first call ended the activation but not the handle: a second deactivation fails, and the
    // handle still has to be closed.
    EXPECT_FALSE(DeactivateDevice(activation));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    CloseHandle(activation);
}

TEST_F(DeviceHost, AFaultingDriverIsFailedAndTheOthersKeepWorking) {
    RegisterTestDriver(L"Drivers\\BuiltIn\\Test", 1);
    devices_->LoadAtStart();
    HANDLE file = OpenDevice(L"TST1:");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Code 3 writes to an unmapped address. The host must survive that and turn it into an error
    // for the caller.
    EXPECT_FALSE(DeviceIoControl(file, 3, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    char one = 0;
    // Code 9 succeeds on a healthy driver, so this failure shows that one fault puts the whole
    // driver out of use. It stays in the list, marked as failed.
    EXPECT_FALSE(DeviceIoControl(file, 9, &one, 1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_GEN_FAILURE));
    bool failedListed = false;
    for (const auto& item : devices_->List()) failedListed |= item.name == L"TST1:" && item.failed;
    EXPECT_TRUE(failedListed);
    CloseHandle(file);

    HANDLE led = OpenDevice(L"LED1:");
    ASSERT_NE(led, INVALID_HANDLE_VALUE);
    DWORD pulse = 20;
    EXPECT_TRUE(DeviceIoControl(led, hs::devices::kVibrateControl, &pulse, 4, nullptr, 0, nullptr, nullptr));
    CloseHandle(led);
}

// Handles opened while the host lived report ERROR_SERVICE_NOT_ACTIVE once it is gone, while
// opening by name reports a missing file. Closing an old handle must still succeed, so callers can
// clean up.
TEST_F(DeviceHost, ADeadHostFailsEveryCallAtOnce) {
    HANDLE kbd = OpenDevice(L"KBD1:");
    ASSERT_NE(kbd, INVALID_HANDLE_VALUE);
    channel_->hostAlive = false;
    DWORD code = 0x5C;
    EXPECT_FALSE(DeviceIoControl(kbd, hs::devices::kKeyPressControl, &code, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(ActivateService(L"qorDevService", 0), nullptr);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    EXPECT_EQ(GetServiceHandle(const_cast<LPWSTR>(L"QGS0"), nullptr, nullptr), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    // Without a host a device name names nothing.
    EXPECT_EQ(OpenDevice(L"LED1:"), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
    EXPECT_TRUE(CloseHandle(kbd));

    // A new host does not know the old one's opens.
    channel_->hostAlive = true;
    // The request goes straight to the server, past the client calls, because it needs a target
    // number that no open has handed out.
    hs::devices::wire::Request request;
    request.op = Op::IoControl;
    request.target = 0x12345678;
    hs::devices::wire::Reply reply;
    ASSERT_TRUE(Decode(server_->Serve(Encode(request), GetCurrentProcessId()), &reply));
    EXPECT_EQ(reply.error, DWORD(ERROR_DEV_NOT_EXIST));
}

// The refused call must not harm the open: once the caller's id is set back, the same handle and
// the same control work again.
TEST_F(DeviceHost, AnOpenServesOnlyTheProcessThatMadeIt) {
    HANDLE kbd = OpenDevice(L"KBD1:");
    ASSERT_NE(kbd, INVALID_HANDLE_VALUE);
    channel_->callerPid = GetCurrentProcessId() + 1;
    DWORD code = 0x5C;
    EXPECT_FALSE(DeviceIoControl(kbd, hs::devices::kKeyPressControl, &code, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
    channel_->callerPid = GetCurrentProcessId();
    EXPECT_TRUE(DeviceIoControl(kbd, hs::devices::kKeyPressControl, &code, 4, nullptr, 0, nullptr, nullptr));
    CloseHandle(kbd);
}

// Six threads call into the driver while the main thread unloads it. After 50 served calls the
// unload is sure to meet a busy driver. Every caller that got a handle must end with
// ERROR_DEV_NOT_EXIST, so refused has to equal opened and other has to stay 0.
TEST_F(DeviceHost, NoCallRunsInADriverAfterItsDeinit) {
    RegisterTestDriver(L"Services\\TestService", 0);
    HANDLE activation = ActivateService(L"TestService", 0);
    ASSERT_NE(activation, nullptr);
    std::atomic<int> opened{0}, served{0}, refused{0}, other{0};
    HANDLE busy = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::vector<std::thread> callers;
    for (int t = 0; t < 6; ++t) {
        callers.emplace_back([&] {
            HANDLE file = OpenDevice(L"TST0:");
            if (file == INVALID_HANDLE_VALUE) return;  // it came after the driver went
            ++opened;
            char one = 0;
            // Each caller goes on until the driver is gone under it.
            for (int i = 0; i < 1'000'000; ++i) {
                if (DeviceIoControl(file, 9, &one, 1, nullptr, 0, nullptr, nullptr)) {
                    // The atomic increment gives each call its own number, so exactly one thread
                    // sees 50 and sets the event.
                    if (++served == 50) SetEvent(busy);
                } else {
                    ++(GetLastError() == ERROR_DEV_NOT_EXIST ? refused : other);
                    break;
                }
            }
            CloseHandle(file);
        });
    }
    ASSERT_EQ(WaitForSingleObject(busy, 10000), WAIT_OBJECT_0);
    ASSERT_TRUE(DeactivateDevice(activation));
    for (std::thread& caller : callers) caller.join();
    CloseHandle(activation);
    CloseHandle(busy);
    EXPECT_EQ(other.load(), 0);
    EXPECT_EQ(refused.load(), opened.load());
    // The log is read after all threads have joined, so it also covers their closes: a TST_Close
    // that ran after the unload would stand behind the deinit line.
    const std::string log = DriverLog();
    // Deinit is the driver's last call, however many calls were in flight when it came.
    EXPECT_EQ(log.substr(log.rfind('\n', log.size() - 2) + 1), "deinit 20480\n");
}

TEST_F(DeviceHost, TheHandsetsCallsReachTheHostsEndpoint) {
    // With the fixture's channel taken out, the calls below have to travel through the endpoint
    // itself.
    hs::devices::SetChannel(nullptr);
    hs::devices::HostEndpoint endpoint(*server_);
    DWORD error = 0;
    ASSERT_TRUE(endpoint.Open(&error)) << error;
    // One endpoint per handset: a second host does not start.
    hs::devices::HostEndpoint second(*server_);
    EXPECT_FALSE(second.Open(&error));
    endpoint.Serve();

    RegisterTestDriver(L"Services\\TestService", 0);
    HANDLE activation = ActivateService(L"TestService", 0);
    ASSERT_NE(activation, nullptr);
    HANDLE file = OpenDevice(L"TST0:");
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    // Five of the six bytes are offered and three are echoed, so the last two dashes must survive
    // the trip through the endpoint.
    char out[6] = "-----";
    DWORD returned = 0;
    ASSERT_TRUE(DeviceIoControl(file, 1, (void*)"abc", 3, out, 5, &returned, nullptr));
    EXPECT_EQ(std::string(out, 5), "abc--");
    EXPECT_EQ(returned, 3u);
    char read[64] = {};
    DWORD done = 0;
    ASSERT_TRUE(ReadFile(file, read, sizeof read, &done, nullptr));
    EXPECT_GT(done, 0u);

    endpoint.Stop();
    // The file is still open here; a stopped endpoint must look to its user just like a dead host.
    EXPECT_FALSE(DeviceIoControl(file, 1, (void*)"abc", 3, out, 5, &returned, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SERVICE_NOT_ACTIVE));
    CloseHandle(file);
    CloseHandle(activation);
}

TEST(DeviceWire, MalformedRequestsAreRefused) {
    hs::devices::wire::Request request;
    request.op = Op::IoControl;
    request.name = L"QGS0:";
    request.in = "0123456789";
    request.out = std::string(8, 'x');
    const std::string bytes = Encode(request);
    hs::devices::wire::Request back;
    ASSERT_TRUE(Decode(bytes, &back));
    EXPECT_EQ(back.name, L"QGS0:");
    EXPECT_EQ(back.in, request.in);
    EXPECT_EQ(back.out, request.out);
    // The message is 48 bytes of head, 5 of name, 10 of input and 8 of output, 71 in all. The
    // first three cuts end inside the head; the last, at 70, has a whole head but lacks one byte
    // of output.
    for (size_t cut : {size_t(0), size_t(10), size_t(47), bytes.size() - 1}) {
        EXPECT_FALSE(Decode(std::string_view(bytes).substr(0, cut), &back)) << cut;
    }
    EXPECT_FALSE(Decode(bytes + "!", &back));
    std::string huge = bytes;
    const uint32_t tooBig = hs::devices::wire::kMaxBufferBytes + 1;
    // The input's length lies behind four 4-byte fields, two 8-byte fields and the name's length:
    // 16 + 16 + 4 = 36.
    std::memcpy(huge.data() + 36, &tooBig, 4);  // the input's length
    EXPECT_FALSE(Decode(huge, &back));

    hs::devices::DeviceManager devices;
    hs::devices::HostServer server(devices);
    hs::devices::wire::Reply reply;
    // Even bytes that cannot be decoded get a well-formed reply that carries the error.
    ASSERT_TRUE(Decode(server.Serve("garbage", 1), &reply));
    EXPECT_EQ(reply.error, DWORD(ERROR_INVALID_PARAMETER));
}

}  // namespace
}  // namespace devices_test
