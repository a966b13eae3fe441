// The seam between the platform's device calls (CreateFileW of "KBD1:", DeviceIoControl,
// ActivateService ...) and the device host that serves them: each call is one flat request that
// the channel carries to the host and one flat reply back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "handset/base.h"

namespace hs::devices {

class Channel {
public:
    virtual ~Channel() = default;
    // Carries one request to the device host and waits for its reply of at most `replyCapacity`
    // bytes. ERROR_SUCCESS, ERROR_SERVICE_NOT_ACTIVE when no host answers (none runs, or it ended
    // during the call), or the error of a call that could not be made.
    virtual DWORD Call(const std::string& request, size_t replyCapacity, std::string* reply) = 0;
};

// The channel the device calls of this process use; null puts back the handset's own, the
// kernel's calls to the endpoint kHostEndpoint. Tests put an in-process host here.
void SetChannel(std::shared_ptr<Channel> channel);

// The device host's endpoint, and the function of its calls.
constexpr wchar_t kHostEndpoint[] = L"DeviceHost";
constexpr uint32_t kHostCallFunction = 0x44455631;  // "DEV1"

// The built-in keyboard driver "KBD1:". kHookControl installs or removes a key hook (16 bytes: key
// number, key code byte and 3 bytes of padding, 1 to install or 0 to remove, flags). The handset's
// own kKeyPressControl presses a hardware key (input: the key code as a DWORD; output: a DWORD
// KeyPress): a hooked key goes to the hook's events "GetFromKeyEvent_<n>" (event data: the key
// code << 4, bit 0 set for the release) and waits for "SendBackToKeyEvent_<n>".
constexpr unsigned kHookControl = 0x000B2028u;
constexpr unsigned kKeyPressControl = 0x000B3C00u;
enum class KeyPress : unsigned {
    NotHooked = 0,  // no hook takes the key: the caller hands it to the foreground window
    Answered = 1,   // the hook answered the press and the release
    Unanswered = 2  // the hook's owner did not answer in time, or answered wrongly (traced)
};

// The built-in vibrator "LED1:": kVibrateControl takes a DWORD, the pulse's length in
// milliseconds (low 16 bits) and the motor's millivolts (high 16 bits). Each pulse becomes a line
// "pulse<TAB>MS<TAB>MILLIVOLTS" of VibratorLogPath(), then kVibratorRecordedEvent is set.
constexpr unsigned kVibrateControl = 0x80020020u;
constexpr wchar_t kVibratorRecordedEvent[] = L"Device.LED1.Recorded";
std::string VibratorLogPath();

// The built-in GPS driver "GPS0:" (handset/gps_privacy.h for its privacy controls). The handset's
// own kGpsPrivacyRequestControl queues a network's privacy request (input: the 692-byte record;
// output: a DWORD, the request's id) and sets the reader's event. Each answer becomes a line
// "answer<TAB>TIME<TAB>RESP<TAB>EVENT<TAB>TYPE<TAB>ok|differs" of GpsAnswerLogPath() (ok when its
// 688 bytes echo a request that was read and not yet answered), then kGpsAnswerRecordedEvent is set.
constexpr unsigned kGpsPrivacyRequestControl = 0x01076D00u;
constexpr wchar_t kGpsAnswerRecordedEvent[] = L"Device.GPS0.Answered";
std::string GpsAnswerLogPath();
// A request to delete the reference data becomes "reference<TAB>TIME<TAB>WHAT<TAB>RESERVED" there,
// then kGpsReferenceRecordedEvent is set.
constexpr wchar_t kGpsReferenceRecordedEvent[] = L"Device.GPS0.Reference";

// The handset's own control of its host (the handset tool's): the listing, one line per device
// "NAME<TAB>KIND<TAB>KEY<TAB>DLL<TAB>STATE<TAB>OPENS" (KIND built-in, driver or service; STATE
// running or failed); starting a driver or service by its key name below Services or
// Drivers\BuiltIn (its Init runs), and stopping one by its key name or device name (Deinit and
// unload), whoever activated it.
DWORD ListDevices(std::string* text);
DWORD StartDeviceByName(const std::wstring& name);
DWORD StopDeviceByName(const std::wstring& name);

}  // namespace hs::devices
