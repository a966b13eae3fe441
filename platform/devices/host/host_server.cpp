/*
 * Turns one encoded request into one DeviceManager call and encodes what came of it. Failures
 * travel in the reply's error field, so bytes that cannot be decoded get an encoded reply too. For
 * a control call it also leaves the caller's process and event in thread-local variables, where a
 * driver reads them through CallerProcessId and CallerEventId.
 */
#include "host_server.h"

#include "../wire.h"
#include "handset/host/text.h"

namespace hs::devices {

namespace {
// Per thread, because calls are served on several threads at once. Only the IoControl case sets
// them, so they hold for a driver's IoControl on the serving thread; a thread the driver starts
// itself sees 0.
thread_local uint64_t t_callerEvent = 0;
thread_local DWORD t_callerPid = 0;
}  // namespace

DWORD CallerProcessId() {
    return t_callerPid;
}

uint64_t CallerEventId() {
    return t_callerEvent;
}

std::string HostServer::ListText(const std::vector<Listing>& list) {
    std::string text;
    for (const Listing& item : list) {
        const char* kind = item.kind == DeviceKind::BuiltIn  ? "built-in"
                           : item.kind == DeviceKind::Driver ? "driver"
                                                             : "service";
        text += ToUtf8(item.name) + "\t" + kind + "\t" + ToUtf8(item.key) + "\t" + ToUtf8(item.dll) + "\t" +
                (item.failed ? "failed" : "running") + "\t" + std::to_string(item.opens) + "\n";
    }
    return text;
}

std::string HostServer::Serve(std::string_view bytes, DWORD callerPid) {
    wire::Request request;
    wire::Reply reply;
    if (!wire::Decode(bytes, &request)) {
        reply.error = ERROR_INVALID_PARAMETER;
        return wire::Encode(reply);
    }
    switch (request.op) {
        case wire::Op::Open:
            reply.error = devices_.Open(request.name, request.access, request.share, callerPid, &reply.value);
            break;
        case wire::Op::Close:
            reply.error = devices_.Close(request.target, callerPid);
            break;
        case wire::Op::Read: {
            // Checked before the buffer is made: a negative length cast to size_t would ask for a
            // huge string.
            if (request.value < 0 || request.value > int64_t(wire::kMaxBufferBytes)) {
                reply.error = ERROR_INVALID_PARAMETER;
                break;
            }
            reply.out.assign(size_t(request.value), '\0');
            DWORD done = 0;
            reply.error =
                devices_.Read(request.target, callerPid, reply.out.data(), DWORD(reply.out.size()), &done);
            // Only the bytes read go back, and none after an error: 10 read of 100 asked gives 10
            // bytes of output.
            reply.out.resize(reply.error == ERROR_SUCCESS ? done : 0);
            break;
        }
        case wire::Op::Write:
            reply.error = devices_.Write(request.target, callerPid, request.in.data(),
                                         DWORD(request.in.size()), &reply.actual);
            break;
        case wire::Op::Seek:
            // A 64-bit offset outside LONG, such as 2147483648, is refused, as the cast below
            // would change it.
            if (request.value < INT32_MIN || request.value > INT32_MAX) {
                reply.error = ERROR_INVALID_PARAMETER;
                break;
            }
            reply.error =
                devices_.Seek(request.target, callerPid, LONG(request.value), request.code, &reply.actual);
            break;
        case wire::Op::IoControl: {
            // The flags keep a null pointer apart from a buffer of no bytes, since both have an
            // empty string here.
            auto* in =
                (request.flags & wire::kHasIn) ? reinterpret_cast<uint8_t*>(request.in.data()) : nullptr;
            // The driver writes straight into the request's out string, whose size is passed on as
            // the room it has.
            auto* out =
                (request.flags & wire::kHasOut) ? reinterpret_cast<uint8_t*>(request.out.data()) : nullptr;
            t_callerEvent = uint64_t(request.value);
            t_callerPid = callerPid;
            reply.error =
                devices_.IoControl(request.target, callerPid, request.code, in, DWORD(request.in.size()), out,
                                   DWORD(request.out.size()), &reply.actual);
            t_callerEvent = 0;
            // Needs the size of request.out, so it comes before the move. The whole buffer goes
            // back, whatever the count or the error says.
            if (reply.actual > request.out.size()) reply.actual = DWORD(request.out.size());
            reply.out = std::move(request.out);
            break;
        }
        case wire::Op::ActivateService:
            reply.error = devices_.ActivateService(request.name, callerPid, &reply.value);
            break;
        case wire::Op::ActivateDevice:
            reply.error = devices_.ActivateDevice(request.name, callerPid, &reply.value);
            break;
        case wire::Op::Deactivate:
            reply.error = devices_.Deactivate(request.target, callerPid);
            break;
        case wire::Op::ServiceHandle: {
            std::wstring dll;
            reply.error = devices_.OpenService(request.name, callerPid, &reply.value, &dll);
            reply.out = ToUtf8(dll);
            break;
        }
        case wire::Op::List:
            reply.out = ListText(devices_.List());
            break;
        case wire::Op::StartByName:
            reply.error = devices_.StartByName(request.name, &reply.value);
            break;
        case wire::Op::StopByName:
            reply.error = devices_.StopByName(request.name);
            break;
        default:
            reply.error = ERROR_INVALID_FUNCTION;
            break;
    }
    return wire::Encode(reply);
}

}  // namespace hs::devices
