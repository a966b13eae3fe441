/*
 * Answers direct pulse requests and the LED get and set requests, and records the outcome as text
 * lines. A pulse line comes about in two ways: from one request word that holds both of its
 * numbers, or from switching the last LED on and later off, with the time between measured here.
 * The LED settings and the switch-on time are shared by all callers under lock_, while events and
 * recording wait until the lock is released.
 */
#include "vibrator.h"

#include <cmath>
#include <cstring>
#include <string>

#include "device_record.h"
#include "windows.h"

namespace hs::devices {

namespace {
constexpr unsigned kVibrator = kLedCount - 1;
// LED settings carry no voltage, so pulses timed from on to off are recorded with this one.
constexpr DWORD kRatedMillivolts = 3000;
}  // namespace

// Every open gets the same context and IoControl ignores it, so callers are not told apart.
DWORD VibratorDriver::Open(DWORD, DWORD, DWORD_PTR* openContext) {
    *openContext = 1;
    return ERROR_SUCCESS;
}

DWORD VibratorDriver::IoControl(DWORD_PTR, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out,
                                DWORD outBytes, DWORD* actual) {
    if (code == kLedSetControl) return SetLed(in, inBytes);
    if (code == kLedGetControl) {
        DWORD number = 0;
        // The number must be exactly one DWORD. It is copied out because a byte buffer need not be
        // aligned for it.
        if (!in || inBytes != sizeof number) return ERROR_INVALID_PARAMETER;
        std::memcpy(&number, in, sizeof number);
        if (number >= kLedCount) return ERROR_INVALID_PARAMETER;
        if (!out || outBytes < sizeof(NLED_SETTINGS_INFO)) return ERROR_INSUFFICIENT_BUFFER;
        std::lock_guard<std::mutex> guard(lock_);
        std::memcpy(out, &leds_[number], sizeof(NLED_SETTINGS_INFO));
        *actual = sizeof(NLED_SETTINGS_INFO);
        return ERROR_SUCCESS;
    }
    if (code != kVibrateControl) return ERROR_NOT_SUPPORTED;
    if (!in || inBytes < sizeof(DWORD)) return ERROR_INVALID_PARAMETER;
    DWORD word;
    std::memcpy(&word, in, sizeof word);
    // The low half is the first number and the high half the second: 0x0BB80032 gives "pulse", 50
    // and 3000.
    const std::string line =
        "pulse\t" + std::to_string(word & 0xFFFF) + "\t" + std::to_string(word >> 16) + "\n";
    RecordDeviceLine(VibratorLogPath(), line, kVibratorRecordedEvent, L"LED1:");
    return ERROR_SUCCESS;
}

DWORD VibratorDriver::SetLed(const uint8_t* in, DWORD inBytes) {
    NLED_SETTINGS_INFO settings;
    if (!in || inBytes != sizeof settings) return ERROR_INVALID_PARAMETER;
    std::memcpy(&settings, in, sizeof settings);
    if (settings.LedNum >= kLedCount || settings.OffOnBlink < 0 || settings.OffOnBlink > 2)
        return ERROR_INVALID_PARAMETER;
    const auto now = std::chrono::steady_clock::now();
    std::string line;
    bool switchedOn = false;
    {
        std::lock_guard<std::mutex> guard(lock_);
        NLED_SETTINGS_INFO& led = leds_[settings.LedNum];
        // For the vibrator only a change between off and not off counts. Going from on to blink
        // keeps the first start time, and a second off records nothing.
        const bool wasOn = led.OffOnBlink != 0;
        led = settings;
        if (settings.LedNum != kVibrator) {
            static const char* const kStates[] = {"off", "on", "blink"};
            line = "led\t" + std::to_string(settings.LedNum) + "\t" + kStates[settings.OffOnBlink] + "\n";
        } else if (!wasOn && settings.OffOnBlink != 0) {
            vibratorOn_ = now;
            switchedOn = true;
        } else if (wasOn && settings.OffOnBlink == 0) {
            // Rounded to whole milliseconds: off 120.4 ms after on is recorded as 120.
            const double ms = std::chrono::duration<double, std::milli>(now - vibratorOn_).count();
            line =
                "pulse\t" + std::to_string(std::lround(ms)) + "\t" + std::to_string(kRatedMillivolts) + "\n";
        }
    }
    if (switchedOn) {
        // This opens the named event if somebody already holds it. Otherwise the new event
        // vanishes with its signal at CloseHandle.
        if (HANDLE on = CreateEventW(nullptr, FALSE, FALSE, kVibratorOnEvent)) {
            SetEvent(on);
            CloseHandle(on);
        }
    }
    if (!line.empty()) RecordDeviceLine(VibratorLogPath(), line, kVibratorRecordedEvent, L"LED1:");
    return ERROR_SUCCESS;
}

}  // namespace hs::devices
