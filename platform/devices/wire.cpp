/*
 * Turns requests and replies into flat byte strings and back. Each message is a fixed head that
 * holds the numbers and the lengths, followed by the variable parts without separators, so the
 * lengths alone say where each part starts. Both ends must therefore agree on the field order, the
 * byte order and the order of the parts.
 */
#include "wire.h"

#include <cstring>

#include "handset/host/text.h"

namespace hs::devices::wire {

namespace {
// Four 4-byte fields come before the 8-byte ones, so these start at offset 16 and no padding
// arises: 16 + 16 + 16 = 48.
struct RequestHead {
    uint32_t op;
    uint32_t code;
    uint32_t access;
    uint32_t share;
    uint64_t target;
    int64_t value;
    uint32_t nameBytes;
    uint32_t inBytes;
    uint32_t outBytes;
    uint32_t flags;
};
static_assert(sizeof(RequestHead) == 48);

// The reserved word fills what would be tail padding, so every byte sent has a defined value.
struct ReplyHead {
    uint32_t error;
    uint32_t actual;
    uint64_t value;
    uint32_t outBytes;
    uint32_t reserved;
};
static_assert(sizeof(ReplyHead) == kReplyHeadBytes);

template <class Head>
std::string WithHead(const Head& head, size_t extra) {
    std::string bytes(sizeof head, '\0');
    std::memcpy(bytes.data(), &head, sizeof head);
    bytes.reserve(sizeof head + extra);
    return bytes;
}
}  // namespace

// The name's length counts UTF-8 bytes, not wide characters, so it is taken after the conversion.
std::string Encode(const Request& request) {
    const std::string name = ToUtf8(request.name);
    RequestHead head{uint32_t(request.op),
                     request.code,
                     request.access,
                     request.share,
                     request.target,
                     request.value,
                     uint32_t(name.size()),
                     uint32_t(request.in.size()),
                     uint32_t(request.out.size()),
                     request.flags};
    std::string bytes = WithHead(head, name.size() + request.in.size() + request.out.size());
    bytes += name;
    bytes += request.in;
    bytes += request.out;
    return bytes;
}

std::string Encode(const Reply& reply) {
    ReplyHead head{reply.error, reply.actual, reply.value, uint32_t(reply.out.size()), 0};
    std::string bytes = WithHead(head, reply.out.size());
    bytes += reply.out;
    return bytes;
}

bool Decode(std::string_view bytes, Request* request) {
    RequestHead head;
    if (bytes.size() < sizeof head) return false;
    std::memcpy(&head, bytes.data(), sizeof head);
    // The limits are checked before the parts are cut out, and the sum is formed in size_t. The
    // total must match exactly: a missing byte and a surplus one are both refused, and the request
    // is left untouched.
    if (head.nameBytes > kMaxNameBytes || head.inBytes > kMaxBufferBytes || head.outBytes > kMaxBufferBytes ||
        bytes.size() != sizeof head + size_t(head.nameBytes) + head.inBytes + head.outBytes) {
        return false;
    }
    request->op = Op(head.op);
    request->code = head.code;
    request->access = head.access;
    request->share = head.share;
    request->target = head.target;
    request->value = head.value;
    request->flags = head.flags;
    size_t at = sizeof head;
    request->name = FromUtf8(bytes.substr(at, head.nameBytes));
    at += head.nameBytes;
    request->in.assign(bytes.substr(at, head.inBytes));
    at += head.inBytes;
    request->out.assign(bytes.substr(at, head.outBytes));
    return true;
}

bool Decode(std::string_view bytes, Reply* reply) {
    ReplyHead head;
    if (bytes.size() < sizeof head) return false;
    std::memcpy(&head, bytes.data(), sizeof head);
    if (head.outBytes > kMaxBufferBytes || bytes.size() != sizeof head + head.outBytes) return false;
    reply->error = head.error;
    reply->actual = head.actual;
    reply->value = head.value;
    reply->out.assign(bytes.substr(sizeof head, head.outBytes));
    return true;
}

}  // namespace hs::devices::wire
