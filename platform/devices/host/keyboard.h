// The keyboard driver "KBD1:": hardware-key hooks by key code, and the handset's key presses
// that reach them through the hook's named events.
#pragma once

#include <map>
#include <mutex>

#include "device.h"

namespace hs::devices {

class KeyboardDriver : public Device {
public:
    // How long a hook's owner has to answer each event.
    static constexpr DWORD kAnswerMs = 2000;
    explicit KeyboardDriver(DWORD answerMs = kAnswerMs) : answerMs_(answerMs) {}

    DWORD Open(DWORD access, DWORD share, DWORD_PTR* openContext) override;
    DWORD IoControl(DWORD_PTR context, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out, DWORD outBytes,
                    DWORD* actual) override;

private:
    struct Hook {
        BYTE keyCode = 0;
        DWORD flags = 0;
    };
    DWORD SetHook(const uint8_t* in, DWORD inBytes);
    DWORD Press(DWORD keyCode);
    // Signals the hook's get event with `data` and waits for the answer; false when none came.
    bool SendEvent(DWORD keyNumber, DWORD data, DWORD expected);

    const DWORD answerMs_;
    std::mutex lock_;
    std::map<DWORD, Hook> hooks_;  // by key number
    std::mutex pressLock_;         // one press at a time, as one keyboard gives them
};

}  // namespace hs::devices
