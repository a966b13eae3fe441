// The platform's device calls in every process: device and service handles, I/O controls and
// activation, each one request to the device host over the channel.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "handset/debug.h"
#include "handset/devices.h"
#include "handset/host/calls.h"
#include "handset/host/devices.h"
#include "handset/host/files.h"
#include "handset/host/gps_selftest.h"
#include "handset/host/handles.h"
#include "handset/host/kernel.h"
#include "handset/host/root.h"
#include "handset/host/text.h"
#include "wire.h"

namespace hs::devices {

namespace {

// The channel set by SetChannel, if there is one; lock guards the pointer only, not the calls made
// through it.
struct ChannelSlot {
    std::mutex lock;
    std::shared_ptr<Channel> channel;
};

ChannelSlot& TheSlot() {
    static ChannelSlot* slot = new ChannelSlot;  // device handles may close from static destructors
    return *slot;
}

// The handset's own channel: kernel calls to the host's endpoint, found again when a new host has
// taken the place of the one that was found before.
class KernelChannel : public Channel {
public:
    DWORD Call(const std::string& request, size_t replyCapacity, std::string* reply) override {
        // The first pass may use a remembered endpoint whose host is gone. NoServer then clears
        // it, and the second pass looks for a new host. With no endpoint to be found the call
        // fails at once, without waiting for one.
        for (int attempt = 0; attempt < 2; ++attempt) {
            kernel::EndpointId endpoint = endpoint_.load();
            if (!endpoint) {
                endpoint = kernel::FindEndpoint(kHostEndpoint);
                if (!endpoint) return ERROR_SERVICE_NOT_ACTIVE;
                endpoint_ = endpoint;
            }
            // The reply must have its full size before its data pointer is handed over, since the
            // kernel call writes straight into it. On success it is cut to the bytes that really
            // came back.
            reply->assign(replyCapacity, '\0');
            kernel::CallRequest call;
            call.function = kHostCallFunction;
            call.in = request.data();
            call.inBytes = uint32_t(request.size());
            call.out = reply->data();
            call.outBytes = uint32_t(replyCapacity);
            kernel::CallReply answer;
            const kernel::CallStatus status = kernel::Call(endpoint, call, &answer, INFINITE);
            if (status == kernel::CallStatus::Ok) {
                reply->resize(answer.outBytes);
                return ERROR_SUCCESS;
            }
            if (status != kernel::CallStatus::NoServer && status != kernel::CallStatus::ServerGone) {
                return kernel::CallStatusError(status);  // the host is there; the call could not be made
            }
            // Clears the endpoint only if it is still the one that failed, so a newer one found by
            // another thread meanwhile is kept.
            endpoint_.compare_exchange_strong(endpoint, 0);
            // Only an endpoint that was gone before the call may have a successor worth asking.
            if (status == kernel::CallStatus::ServerGone) return ERROR_SERVICE_NOT_ACTIVE;
        }
        return ERROR_SERVICE_NOT_ACTIVE;
    }

private:
    std::atomic<kernel::EndpointId> endpoint_{0};
};

// Hands out a shared pointer of its own, so a channel replaced during a call lives until that call
// ends. The lock is released before the call, so slow calls do not block each other.
std::shared_ptr<Channel> CurrentChannel() {
    static const std::shared_ptr<Channel>* handset = new std::shared_ptr<Channel>(new KernelChannel);
    ChannelSlot& slot = TheSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    return slot.channel ? slot.channel : *handset;
}

// Room for the reply: its head and the bytes the request can bring back.
size_t ReplyCapacity(const wire::Request& request) {
    // A Read of 100 bytes needs the head plus 100. For IoControl the size comes from request.out,
    // so the caller's output buffer must be in the request before Call. The other sizes do not
    // depend on the request.
    switch (request.op) {
        case wire::Op::Read:
            return wire::kReplyHeadBytes + size_t(request.value);
        case wire::Op::IoControl:
            return wire::kReplyHeadBytes + request.out.size();
        case wire::Op::ServiceHandle:
        case wire::Op::List:
            return wire::kReplyHeadBytes + wire::kMaxTextReplyBytes;
        default:
            return wire::kReplyHeadBytes;
    }
}

// One call to the host. Without a host the reply says so: the device host is not running.
wire::Reply Call(const wire::Request& request) {
    // Channel failures and the host's own errors both end up in reply.error, so callers have one
    // field to check.
    wire::Reply reply;
    std::shared_ptr<Channel> channel = CurrentChannel();
    std::string answer;
    if (DWORD error = channel->Call(wire::Encode(request), ReplyCapacity(request), &answer);
        error != ERROR_SUCCESS) {
        reply.error = error;
    } else if (!wire::Decode(answer, &reply)) {
        // Drops whatever Decode may have filled in before it gave up, so that no half-read reply
        // gets out.
        reply = {};
        reply.error = ERROR_INVALID_DATA;
    }
    return reply;
}

// A 4-byte input that is a kernel object handle of this process (an event the driver is to set)
// travels with the object's handset-wide id as well, since the host cannot read this process's
// handles.
uint64_t CallerEvent(const void* in, DWORD inBytes) {
    // The size alone picks the candidates: exactly 4 bytes, not zero. Copying with memcpy avoids
    // relying on the alignment of the caller's buffer.
    if (!in || inBytes != sizeof(DWORD)) return 0;
    DWORD word;
    std::memcpy(&word, in, sizeof word);
    return word ? kernel::GlobalObjectId(reinterpret_cast<HANDLE>(uintptr_t(word))) : 0;
}

// Success leaves the last error as it was, as the platform's calls do.
BOOL Result(DWORD error) {
    if (error == ERROR_SUCCESS) return TRUE;
    SetLastError(error);
    return FALSE;
}

// An open of a device or of a service's context in the host; closing the handle closes it there.
class DeviceFile : public files::FileObject {
public:
    explicit DeviceFile(uint64_t openId) : openId_(openId) {}
    // Runs when the last owner lets go. The reply is ignored, as a destructor has no caller to
    // give an error to.
    ~DeviceFile() override {
        wire::Request request;
        request.op = wire::Op::Close;
        request.target = openId_;
        Call(request);
    }
    const char* Kind() const override { return "device"; }

    DWORD Read(void* buffer, DWORD bytes, DWORD* done) override {
        *done = 0;
        // Checked before the request is built, because the length also sets the size of the reply
        // buffer in ReplyCapacity.
        if (bytes > wire::kMaxBufferBytes) return ERROR_INVALID_PARAMETER;
        wire::Request request = Target(wire::Op::Read);
        request.value = bytes;
        wire::Reply reply = Call(request);
        if (reply.error != ERROR_SUCCESS) return reply.error;
        // A reply longer than the caller's buffer is refused before the copy, which would
        // otherwise write past its end. A shorter one is a normal short read.
        if (reply.out.size() > bytes) return ERROR_INVALID_DATA;
        std::memcpy(buffer, reply.out.data(), reply.out.size());
        *done = DWORD(reply.out.size());
        return ERROR_SUCCESS;
    }

    DWORD Write(const void* data, DWORD bytes, DWORD* done) override {
        *done = 0;
        if (bytes > wire::kMaxBufferBytes) return ERROR_INVALID_PARAMETER;
        wire::Request request = Target(wire::Op::Write);
        request.in.assign(static_cast<const char*>(data), bytes);
        wire::Reply reply = Call(request);
        // The count is the one the host reports, which need not equal bytes; on failure it stays
        // 0.
        if (reply.error == ERROR_SUCCESS) *done = reply.actual;
        return reply.error;
    }

    DWORD Seek(int64_t distance, DWORD method, uint64_t* position) override {
        // Device::Seek takes a 32-bit LONG in the host, so a distance such as 3000000000 is
        // refused here instead of being cut to another value.
        if (distance < INT32_MIN || distance > INT32_MAX) return ERROR_INVALID_PARAMETER;
        wire::Request request = Target(wire::Op::Seek);
        request.code = method;
        request.value = distance;
        wire::Reply reply = Call(request);
        if (reply.error == ERROR_SUCCESS) *position = reply.actual;
        return reply.error;
    }

    // A null buffer with a length is refused, but a buffer with length 0 is allowed. The output
    // buffer's present content travels to the host as well, so the driver can see what the caller
    // put there.
    DWORD IoControl(DWORD code, const void* in, DWORD inBytes, void* out, DWORD outBytes, DWORD* returned) {
        if (inBytes > wire::kMaxBufferBytes || outBytes > wire::kMaxBufferBytes || (!in && inBytes) ||
            (!out && outBytes)) {
            return ERROR_INVALID_PARAMETER;
        }
        wire::Request request = Target(wire::Op::IoControl);
        request.code = code;
        // A null pointer and an empty buffer both give an empty string in the request; only these
        // flags let the host tell them apart.
        request.flags = (in ? wire::kHasIn : 0) | (out ? wire::kHasOut : 0);
        if (in) request.in.assign(static_cast<const char*>(in), inBytes);
        request.value = int64_t(CallerEvent(in, inBytes));
        if (out) request.out.assign(static_cast<const char*>(out), outBytes);
        wire::Reply reply = Call(request);
        // What the driver wrote comes back whether or not it reports success.
        if (out && reply.out.size() == outBytes) std::memcpy(out, reply.out.data(), outBytes);
        // The count is set on failure too, unlike in Read and Write, which report one only on
        // success.
        if (returned) *returned = reply.actual;
        return reply.error;
    }

private:
    wire::Request Target(wire::Op op) const {
        wire::Request request;
        request.op = op;
        request.target = openId_;
        return request;
    }

    uint64_t openId_;
};

// What ActivateService and ActivateDeviceEx give: the loaded driver, for DeactivateDevice.
// Closing the handle leaves the driver running.
class Activation : public HandleObject {
public:
    explicit Activation(uint64_t id) : id(id) {}
    const char* Kind() const override { return "activated device"; }
    const uint64_t id;
};

// The host's id for the open arrives in reply.value; DeviceFile sends it as the target of every
// later request, and with the Close at the end.
std::shared_ptr<files::FileObject> OpenDeviceFile(const files::DeviceOpenRequest& open, DWORD* error) {
    wire::Request request;
    request.op = wire::Op::Open;
    request.name = open.name;
    request.access = open.access;
    request.share = open.share;
    wire::Reply reply = Call(request);
    if (reply.error == ERROR_SERVICE_NOT_ACTIVE) {
        // No host, so no device: the name is not found, and the debug log says why.
        OutputDebugStringW((L"handset: " + open.name + L" cannot be opened: no device host runs\n").c_str());
        *error = ERROR_FILE_NOT_FOUND;
        return nullptr;
    }
    if (reply.error != ERROR_SUCCESS) {
        *error = reply.error;
        return nullptr;
    }
    return std::make_shared<DeviceFile>(reply.value);
}

// Initialising this constant is what registers OpenDeviceFile with the file layer, so device names
// reach the host without any explicit setup call. The value itself is not used here.
const int g_opener = files::AddDeviceOpener(OpenDeviceFile);

// Failure gives a null handle and sets the last error, while GetServiceHandle gives
// INVALID_HANDLE_VALUE; callers must test for the right one.
HANDLE Activate(wire::Op op, LPCWSTR key) {
    if (!key || !*key) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    wire::Request request;
    request.op = op;
    request.name = key;
    wire::Reply reply = Call(request);
    if (reply.error != ERROR_SUCCESS) {
        SetLastError(reply.error);
        return nullptr;
    }
    return AddHandle(std::make_shared<Activation>(reply.value));
}

}  // namespace

// Calls already under way finish on the old channel. Setting null brings back the kernel channel.
void SetChannel(std::shared_ptr<Channel> channel) {
    ChannelSlot& slot = TheSlot();
    std::lock_guard<std::mutex> guard(slot.lock);
    slot.channel = std::move(channel);
}

}  // namespace hs::devices

using hs::devices::wire::Op;

extern "C" BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                LPOVERLAPPED lpOverlapped) {
    // Only a handle that holds a DeviceFile is accepted, which covers opened devices and service
    // handles; an Activation is not one.
    auto device = hs::LookupHandleAs<hs::devices::DeviceFile>(hDevice);
    if (!device) return hs::devices::Result(ERROR_INVALID_HANDLE);
    if (lpOverlapped) return hs::devices::Result(ERROR_NOT_SUPPORTED);
    return hs::devices::Result(device->IoControl(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                                 nOutBufferSize, lpBytesReturned));
}

extern "C" HANDLE ActivateService(LPCWSTR lpszDevKey, DWORD) {
    return hs::devices::Activate(Op::ActivateService, lpszDevKey);
}

extern "C" HANDLE ActivateDeviceEx(LPCWSTR lpszDevKey, LPCVOID lpRegEnts, DWORD cRegEnts, LPVOID) {
    // Registry entries cannot be passed on to the host, so either argument being set is refused
    // rather than quietly ignored.
    if (lpRegEnts || cRegEnts) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return nullptr;
    }
    return hs::devices::Activate(Op::ActivateDevice, lpszDevKey);
}

extern "C" HANDLE ActivateDevice(LPCWSTR lpszDevKey, DWORD) {
    return hs::devices::Activate(Op::ActivateDevice, lpszDevKey);
}

// Stops the driver through the id kept in the Activation. The handle itself stays open, and the
// caller still has to close it.
extern "C" BOOL DeactivateDevice(HANDLE hDevice) {
    auto activation = hs::LookupHandleAs<hs::devices::Activation>(hDevice);
    if (!activation) return hs::devices::Result(ERROR_INVALID_HANDLE);
    hs::devices::wire::Request request;
    request.op = Op::Deactivate;
    request.target = activation->id;
    return hs::devices::Result(hs::devices::Call(request).error);
}

extern "C" HANDLE GetServiceHandle(LPWSTR szPrefix, LPWSTR szDllName, DWORD* pdwDllBuf) {
    std::wstring name;
    std::wstring given = szPrefix ? szPrefix : L"";
    // The colon is optional for the caller: "ABC1" becomes "ABC1:" before the check. A null or
    // empty prefix stays empty and is left for IsDeviceName to judge.
    if (!given.empty() && given.back() != L':') given += L':';
    if (!hs::files::IsDeviceName(given, &name)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A name buffer without its size cannot be filled within bounds. The check comes before the
    // request, so no open is left behind in the host.
    if (szDllName && !pdwDllBuf) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    hs::devices::wire::Request request;
    request.op = Op::ServiceHandle;
    request.name = name;
    hs::devices::wire::Reply reply = hs::devices::Call(request);
    if (reply.error != ERROR_SUCCESS) {
        SetLastError(reply.error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = hs::AddHandle(std::make_shared<hs::devices::DeviceFile>(reply.value));
    if (pdwDllBuf) {
        const std::wstring dll = hs::FromUtf8(reply.out);
        // The capacity must be read before the needed length overwrites it. For a 10-character
        // name and a capacity of 8, the caller gets 11 back, 7 characters and the terminator.
        // Without szDllName only the length is given, so a caller can ask for the size first.
        const DWORD capacity = *pdwDllBuf;
        *pdwDllBuf = DWORD(dll.size() + 1);
        if (szDllName && capacity > 0) {
            const size_t n = std::min<size_t>(dll.size(), capacity - 1);
            std::wmemcpy(szDllName, dll.data(), n);
            szDllName[n] = L'\0';
        }
    }
    return handle;
}

// Service handles hold the same DeviceFile as device handles, so both calls share one path and its
// checks.
extern "C" BOOL ServiceIoControl(HANDLE hService, DWORD dwIoControlCode, LPVOID lpInBuf, DWORD nInBufSize,
                                 LPVOID lpOutBuf, DWORD nOutBufSize, LPDWORD lpBytesReturned,
                                 LPOVERLAPPED lpOverlapped) {
    return DeviceIoControl(hService, dwIoControlCode, lpInBuf, nInBufSize, lpOutBuf, nOutBufSize,
                           lpBytesReturned, lpOverlapped);
}

namespace hs::devices {

std::string VibratorLogPath() {
    return RootPath("devices/LED1.log");
}

std::string GpsAnswerLogPath() {
    return RootPath("devices/GPS0.log");
}

std::string GpsCallLogPath() {
    return RootPath("devices/GPS0.calls.log");
}

// On failure text keeps its old content, so the returned error must be checked first.
DWORD ListDevices(std::string* text) {
    wire::Request request;
    request.op = wire::Op::List;
    wire::Reply reply = Call(request);
    if (reply.error == ERROR_SUCCESS) *text = reply.out;
    return reply.error;
}

namespace {
// Unlike Activate, this sends an empty name as it is and returns the error directly, leaving the
// last error alone.
DWORD ByName(wire::Op op, const std::wstring& name) {
    wire::Request request;
    request.op = op;
    request.name = name;
    return Call(request).error;
}
}  // namespace

DWORD StartDeviceByName(const std::wstring& name) {
    return ByName(wire::Op::StartByName, name);
}

DWORD StopDeviceByName(const std::wstring& name) {
    return ByName(wire::Op::StopByName, name);
}

}  // namespace hs::devices
