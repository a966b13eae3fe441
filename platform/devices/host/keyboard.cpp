/*
 * Keeps a table of key hooks and plays key presses to their owners. SetHook adds or removes an
 * entry; Press finds the entry for a key code and uses SendEvent twice, for press and release.
 * Each exchange runs over two named events that must already exist: data goes out on one and the
 * answer comes back on the other. lock_ guards the table, and pressLock_ lets one press run at a
 * time.
 */
#include "keyboard.h"

#include <cstring>
#include <string>

#include "handset/host/devices.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "host_trace.h"

namespace hs::devices {

namespace {
constexpr DWORD kHookRecordBytes = 16;
constexpr DWORD kReleaseBit = 0x1;
constexpr DWORD kAnswerBits = 0x8 | 0x1;

DWORD ReadDword(const uint8_t* at) {
    DWORD value;
    std::memcpy(&value, at, sizeof value);
    return value;
}

class EventHandle {
public:
    explicit EventHandle(const std::wstring& name)
        : handle_(OpenEventW(EVENT_ALL_ACCESS, FALSE, name.c_str())) {}
    ~EventHandle() {
        if (handle_) CloseHandle(handle_);
    }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};
}  // namespace

// Each open gets the same context, which IoControl ignores, so all callers share one table of
// hooks.
DWORD KeyboardDriver::Open(DWORD, DWORD, DWORD_PTR* openContext) {
    *openContext = 1;
    return ERROR_SUCCESS;
}

DWORD KeyboardDriver::IoControl(DWORD_PTR, DWORD code, uint8_t* in, DWORD inBytes, uint8_t* out,
                                DWORD outBytes, DWORD* actual) {
    switch (code) {
        case kHookControl:
            return SetHook(in, inBytes);
        case kKeyPressControl: {
            // The output is optional; the outcome goes there, and an unhooked or unanswered key
            // still returns ERROR_SUCCESS.
            if (!in || inBytes < sizeof(DWORD) || (out && outBytes < sizeof(DWORD)))
                return ERROR_INVALID_PARAMETER;
            DWORD outcome = Press(ReadDword(in));
            if (out) {
                std::memcpy(out, &outcome, sizeof outcome);
                *actual = sizeof outcome;
            }
            return ERROR_SUCCESS;
        }
        default:
            return ERROR_NOT_SUPPORTED;
    }
}

DWORD KeyboardDriver::SetHook(const uint8_t* in, DWORD inBytes) {
    // The whole record or nothing: a shorter input is never read past its end.
    if (!in || inBytes < kHookRecordBytes) {
        Trace(L"KBD1: a hook record needs %u bytes, %u given", unsigned(kHookRecordBytes), unsigned(inBytes));
        return ERROR_INVALID_PARAMETER;
    }
    // The record has the hook's number at 0, the key code byte at 4, the enable word at 8 and one
    // more DWORD at 12. The number is the table's key, so installing it again replaces the hook,
    // and removing an absent one succeeds.
    const DWORD keyNumber = ReadDword(in);
    const DWORD enable = ReadDword(in + 8);
    std::lock_guard<std::mutex> guard(lock_);
    if (enable) {
        hooks_[keyNumber] = Hook{in[4], ReadDword(in + 12)};
    } else {
        hooks_.erase(keyNumber);
    }
    Trace(L"KBD1: hook %u for key 0x%02X %ls", unsigned(keyNumber), unsigned(in[4]),
          enable ? L"installed" : L"removed");
    return ERROR_SUCCESS;
}

bool KeyboardDriver::SendEvent(DWORD keyNumber, DWORD data, DWORD expected) {
    EventHandle get(L"GetFromKeyEvent_" + std::to_wstring(keyNumber));
    EventHandle back(L"SendBackToKeyEvent_" + std::to_wstring(keyNumber));
    if (!get.get() || !back.get()) return false;
    // Drops an answer left from an earlier exchange that timed out, which would otherwise end this
    // wait at once.
    ResetEvent(back.get());
    // Set before the signal, so that the woken owner finds this data.
    SetEventData(get.get(), data);
    SetEvent(get.get());
    if (WaitForSingleObject(back.get(), answerMs_) != WAIT_OBJECT_0) {
        Trace(L"KBD1: hook %u did not answer event 0x%X", unsigned(keyNumber), unsigned(data));
        return false;
    }
    const DWORD answer = GetEventData(back.get());
    if (answer != expected) {
        Trace(L"KBD1: hook %u answered 0x%X, not 0x%X", unsigned(keyNumber), unsigned(answer),
              unsigned(expected));
        return false;
    }
    return true;
}

DWORD KeyboardDriver::Press(DWORD keyCode) {
    std::lock_guard<std::mutex> one(pressLock_);
    DWORD keyNumber = 0;
    bool hooked = false;
    {
        // lock_ is released before the waits, so hooks can change while an owner is slow to
        // answer.
        std::lock_guard<std::mutex> guard(lock_);
        for (const auto& [number, hook] : hooks_) {
            if (hook.keyCode == keyCode) {
                keyNumber = number;
                hooked = true;
                break;
            }
        }
    }
    if (!hooked) return DWORD(KeyPress::NotHooked);
    if (!EventHandle(L"GetFromKeyEvent_" + std::to_wstring(keyNumber)).get()) {
        // Its owner has gone without removing it: the key is nobody's hook any more.
        std::lock_guard<std::mutex> guard(lock_);
        hooks_.erase(keyNumber);
        return DWORD(KeyPress::NotHooked);
    }
    // Key code 0x72 gives 0x720: the press sends 0x720, the release 0x721, and both must be
    // answered with 0x729.
    const DWORD keyBits = (keyCode & 0xFF) << 4;
    const bool pressed = SendEvent(keyNumber, keyBits, keyBits | kAnswerBits);
    // Sent even when the press got no answer, so a silent owner costs two waits of answerMs_.
    const bool released = SendEvent(keyNumber, keyBits | kReleaseBit, keyBits | kAnswerBits);
    return DWORD(pressed && released ? KeyPress::Answered : KeyPress::Unanswered);
}

}  // namespace hs::devices
