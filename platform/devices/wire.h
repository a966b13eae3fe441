// The device host's requests and replies as flat bytes: one head of fixed-width fields, then the
// name (UTF-8), the caller's input bytes and its output buffer as the caller holds it (a driver may
// leave parts of it as they are); a reply is a head and the output buffer after the call.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "handset/base.h"
#include "handset/errors.h"

namespace hs::devices::wire {

// The most input or output one call carries; larger buffers are refused before they travel.
constexpr DWORD kMaxBufferBytes = 1u << 20;
constexpr size_t kMaxNameBytes = 1024;
// A reply's head, before its output bytes.
constexpr size_t kReplyHeadBytes = 24;
// Room for a reply whose size the caller cannot know (the module name, the device list).
constexpr size_t kMaxTextReplyBytes = 64 * 1024;

enum class Op : uint32_t {
    Open = 1,         // name, access, share -> value: open id
    Close,            // target: open id
    Read,             // target, value: bytes wanted -> out
    Write,            // target, in -> actual
    Seek,             // target, code: method, value: the distance as a signed 32-bit -> actual: position
    IoControl,        // target, code, in, out, flags, value: caller's event id -> out, actual
    ActivateService,  // name: the service's key name -> value: activation id
    ActivateDevice,   // name: key path below HKLM -> value: activation id
    Deactivate,       // target: activation id
    ServiceHandle,    // name: "QGS0:" -> value: open id on the service's device context, out: Dll
    List,             // -> out: one line per device (see Listing in the host)
    StartByName,      // name: a key name below Services or Drivers\BuiltIn (the handset's own control)
    StopByName,       // name: the key name or the device name of a loaded driver or service
};

// Which of the caller's buffers exist: a driver gets NULL exactly where the caller passed NULL.
constexpr DWORD kHasIn = 1;
constexpr DWORD kHasOut = 2;

struct Request {
    Op op = Op::Open;
    DWORD code = 0;
    DWORD access = 0;
    DWORD share = 0;
    uint64_t target = 0;
    int64_t value = 0;
    DWORD flags = 0;
    std::wstring name;
    std::string in;
    std::string out;
};

struct Reply {
    DWORD error = ERROR_SUCCESS;
    DWORD actual = 0;
    uint64_t value = 0;
    std::string out;
};

std::string Encode(const Request& request);
std::string Encode(const Reply& reply);
// False for bytes that are not a whole, well-formed record (short, lengths past the end, too big).
bool Decode(std::string_view bytes, Request* request);
bool Decode(std::string_view bytes, Reply* reply);

}  // namespace hs::devices::wire
