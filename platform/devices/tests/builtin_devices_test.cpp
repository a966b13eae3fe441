// The platform's own devices of the host: the keyboard's hardware-key hook and the vibrator.
#include <fstream>
#include <sstream>
#include <thread>

#include "devices_fixture.h"
#include "handset/host/kernel.h"

namespace devices_test {
namespace {

using BuiltInDevices = DevicesTest;
using hs::devices::KeyPress;

// The event names in HookOwner end in this number; change them together.
constexpr DWORD kKeyNumber = 26;
constexpr BYTE kKeyCode = 0x5C;

HANDLE OpenDevice(const wchar_t* name) {
    return CreateFileW(name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

// The hook record as the shell hands it to the keyboard driver.
struct HookRecord {
    DWORD keyNumber = kKeyNumber;
    BYTE keyCode = kKeyCode;
    BYTE padding[3] = {};
    DWORD enable = 1;
    DWORD flags = 0x10000;
};
// The driver reads raw bytes, so the layout matters: number at 0, code at 4, three bytes of
// padding, enable at 8, flags at 12.
static_assert(sizeof(HookRecord) == 16);

// A smaller `bytes` only understates the length; the record behind it is whole.
BOOL SetHook(HANDLE kbd, DWORD enable, DWORD bytes = sizeof(HookRecord)) {
    HookRecord record;
    record.enable = enable;
    return DeviceIoControl(kbd, hs::devices::kHookControl, &record, bytes, nullptr, 0, nullptr, nullptr);
}

// The request itself must succeed whether or not the key is hooked; the verdict comes back in the
// output word. Its starting value keeps an unwritten outcome from reading as 0.
DWORD Press(HANDLE kbd, DWORD keyCode) {
    DWORD outcome = 0xFFFF;
    DWORD returned = 0;
    EXPECT_TRUE(DeviceIoControl(kbd, hs::devices::kKeyPressControl, &keyCode, sizeof keyCode, &outcome,
                                sizeof outcome, &returned, nullptr));
    EXPECT_EQ(returned, sizeof outcome);
    return outcome;
}

// The hook's owner as the shell is: it answers each event with (key byte << 4) | 9, or `answer`.
class HookOwner {
public:
    explicit HookOwner(int events, DWORD answerBits = 0x9)
        : get_(CreateEventW(nullptr, FALSE, FALSE, L"GetFromKeyEvent_26")),
          back_(CreateEventW(nullptr, FALSE, FALSE, L"SendBackToKeyEvent_26")),
          thread_([this, events, answerBits] {
              for (int i = 0; i < events; ++i) {
                  // The limit lets the thread end, and the join return, when fewer events arrive
                  // than were expected.
                  if (WaitForSingleObject(get_, 5000) != WAIT_OBJECT_0) return;
                  const DWORD data = GetEventData(get_);
                  seen << std::hex << data << " ";
                  // For 0x5c0 the key byte is 0x5c, so the default answer is 0x5c9; 0x5c1 gets the
                  // same. The data is set before the signal so that it is there when the driver
                  // wakes.
                  SetEventData(back_, (((data >> 4) & 0xFF) << 4) | answerBits);
                  SetEvent(back_);
              }
          }) {}
    // The thread uses both handles, so it has to end before they are closed. It may already have
    // been joined by Seen.
    ~HookOwner() {
        if (thread_.joinable()) thread_.join();
        CloseHandle(get_);
        CloseHandle(back_);
    }
    // Joining first makes sure the text is complete and no longer being written. Call it once
    // only, as a second join would throw.
    std::string Seen() {
        thread_.join();
        thread_ = std::thread();
        return seen.str();
    }

private:
    HANDLE get_;
    HANDLE back_;
    std::thread thread_;
    std::ostringstream seen;
};

TEST_F(BuiltInDevices, AHookedKeyGoesToTheHooksEventsAndBack) {
    HANDLE kbd = OpenDevice(L"KBD1:");
    ASSERT_NE(kbd, INVALID_HANDLE_VALUE);
    {
        HookOwner owner(2);
        // The hook is set once and outlives this owner. The next two blocks recreate the events
        // under the same names and press again without hooking.
        ASSERT_TRUE(SetHook(kbd, 1));
        EXPECT_EQ(Press(kbd, kKeyCode), DWORD(KeyPress::Answered));
        // One press makes two events with the key code above the low digit, which is 0 in the
        // first and 1 in the second.
        EXPECT_EQ(owner.Seen(), "5c0 5c1 ");
        // Another key is nobody's hook: the caller gives it to the foreground window.
        EXPECT_EQ(Press(kbd, 0x5B), DWORD(KeyPress::NotHooked));
    }
    {
        // The key byte is still right here; only the low bits differ, giving 0x5c1 where 0x5c9 is
        // expected.
        HookOwner owner(2, 0x1);  // a wrong answer word
        EXPECT_EQ(Press(kbd, kKeyCode), DWORD(KeyPress::Unanswered));
    }
    {
        HookOwner owner(0);  // the events exist, nobody answers
        EXPECT_EQ(Press(kbd, kKeyCode), DWORD(KeyPress::Unanswered));
    }
    // Its owner gone (no events), the hook is dropped.
    EXPECT_EQ(Press(kbd, kKeyCode), DWORD(KeyPress::NotHooked));
    // No owner's events exist at this point, and setting and clearing the hook must succeed all
    // the same.
    ASSERT_TRUE(SetHook(kbd, 1));
    ASSERT_TRUE(SetHook(kbd, 0));
    EXPECT_EQ(Press(kbd, kKeyCode), DWORD(KeyPress::NotHooked));
    CloseHandle(kbd);
}

TEST_F(BuiltInDevices, AShortHookRecordIsRefusedUnread) {
    HANDLE kbd = OpenDevice(L"KBD1:");
    ASSERT_NE(kbd, INVALID_HANDLE_VALUE);
    // With the events present, a hook set by mistake would show as Unanswered below instead of
    // NotHooked.
    HookOwner owner(0);
    // Nothing, the key number alone, and one byte less than the full record.
    for (DWORD bytes : {0u, 4u, 15u}) {
        EXPECT_FALSE(SetHook(kbd, 1, bytes)) << bytes;
        EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    }
    EXPECT_EQ(Press(kbd, kKeyCode), DWORD(KeyPress::NotHooked));
    EXPECT_FALSE(DeviceIoControl(kbd, 0x12345, nullptr, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    CloseHandle(kbd);
}

// A built-in device that keeps the caller's event, as a device that signals waiting requests does.
class EventKeeper : public hs::devices::Device {
public:
    DWORD Open(DWORD, DWORD, DWORD_PTR* openContext) override {
        *openContext = 1;
        return ERROR_SUCCESS;
    }
    DWORD IoControl(DWORD_PTR, DWORD, uint8_t*, DWORD, uint8_t*, DWORD, DWORD*) override {
        // The id is kept after the request returns, so the test can signal the event later as a
        // device would.
        event = hs::devices::CallerEventId();
        return ERROR_SUCCESS;
    }
    uint64_t event = 0;
};

TEST_F(BuiltInDevices, AnEventHandleInTheInputNamesTheCallersEvent) {
    auto keeper = std::make_shared<EventKeeper>();
    devices_->AddBuiltIn(L"EVT0:", keeper);
    HANDLE device = OpenDevice(L"EVT0:");
    ASSERT_NE(device, INVALID_HANDLE_VALUE);
    HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    // The request carries the handle as a 32-bit word, so it is narrowed before it is sent.
    const DWORD handleWord = DWORD(reinterpret_cast<uintptr_t>(event));
    ASSERT_TRUE(DeviceIoControl(device, 1, (void*)&handleWord, 4, nullptr, 0, nullptr, nullptr));
    ASSERT_NE(keeper->event, 0u);
    EXPECT_TRUE(hs::kernel::SignalEventById(keeper->event));
    // With a zero timeout, the signal has to be there already.
    EXPECT_EQ(WaitForSingleObject(event, 0), WAIT_OBJECT_0);

    // Four bytes that are no handle, or more than four, name nothing.
    const DWORD notAHandle = 12345;
    // The id left by the request before was nonzero, so reading 0 shows that this one replaced it.
    ASSERT_TRUE(DeviceIoControl(device, 1, (void*)&notAHandle, 4, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(keeper->event, 0u);
    // The first word is a valid handle; only the length of eight bytes makes the input name
    // nothing.
    const DWORD two[2] = {handleWord, 0};
    ASSERT_TRUE(DeviceIoControl(device, 1, (void*)two, 8, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(keeper->event, 0u);
    CloseHandle(event);
    CloseHandle(device);
}

TEST_F(BuiltInDevices, TheVibratorRecordsEachPulse) {
    // Created before the first pulse, so the named event exists when the driver signals it.
    HANDLE recorded = CreateEventW(nullptr, FALSE, FALSE, hs::devices::kVibratorRecordedEvent);
    HANDLE led = CreateFileW(L"LED1:", GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(led, INVALID_HANDLE_VALUE);
    for (DWORD word : {DWORD(50 + 3000 * 65536), DWORD(20 + 2600 * 65536)}) {
        ASSERT_TRUE(
            DeviceIoControl(led, hs::devices::kVibrateControl, &word, 4, nullptr, 0, nullptr, nullptr));
        // The event resets itself, so each wait takes the signal of one pulse before the next is
        // sent.
        EXPECT_EQ(WaitForSingleObject(recorded, 5000), WAIT_OBJECT_0);
    }
    WORD half = 50;
    EXPECT_FALSE(DeviceIoControl(led, hs::devices::kVibrateControl, &half, 2, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_PARAMETER));
    // The input is too short here as well, but an unknown code is refused before the length is
    // looked at.
    EXPECT_FALSE(DeviceIoControl(led, 0x80020024, &half, 2, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_SUPPORTED));
    CloseHandle(led);
    CloseHandle(recorded);

    std::ifstream log(hs::devices::VibratorLogPath());
    std::string text((std::istreambuf_iterator<char>(log)), std::istreambuf_iterator<char>());
    // Two lines exactly: neither refused request left a trace in the log.
    EXPECT_EQ(text, "pulse\t50\t3000\npulse\t20\t2600\n");
}

}  // namespace
}  // namespace devices_test
