// handset led: the notification LEDs as programs read them (NLedGetDeviceInfo), then what "LED1:"
// recorded: the vibrator's pulses and the other LED's changes, in order.
//   led N off|on|blink notification|vibrator
//   pulse MS MILLIVOLTS
//   led N off|on|blink
#include <cstdio>
#include <fstream>

#include "handset/host/devices.h"
#include "handset/nled.h"
#include "verbs.h"

namespace handset_tool {

int RunLed(const Args& args) {
    if (!args.empty()) return UsageError("led", "expected no arguments");
    NLED_COUNT_INFO count{};
    if (!NLedGetDeviceInfo(NLED_COUNT_INFO_ID, &count)) return Failure("led", "the LEDs cannot be read");
    static const char* const kStates[] = {"off", "on", "blink"};
    for (UINT n = 0; n < count.cLeds; ++n) {
        NLED_SUPPORTS_INFO supports{.LedNum = n};
        NLED_SETTINGS_INFO settings{.LedNum = n};
        if (!NLedGetDeviceInfo(NLED_SUPPORTS_INFO_ID, &supports) ||
            !NLedGetDeviceInfo(NLED_SETTINGS_INFO_ID, &settings))
            return Failure(
                "led", "LED " + std::to_string(n) + " cannot be read (handset boot starts the device host)");
        const int state = settings.OffOnBlink >= 0 && settings.OffOnBlink <= 2 ? settings.OffOnBlink : 0;
        std::printf("led\t%u\t%s\t%s\n", unsigned(n), kStates[state],
                    supports.lCycleAdjust == -1 ? "vibrator" : "notification");
    }
    std::ifstream log(hs::devices::VibratorLogPath());
    for (std::string line; std::getline(log, line);) std::printf("%s\n", line.c_str());
    return 0;
}

}  // namespace handset_tool
