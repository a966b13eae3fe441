// Reads an RFC 5322 message (.eml) with GMime: its header fields decoded to UTF-8 and its first
// text/plain and text/html bodies with their transfer encodings removed: the plain body in UTF-8,
// the HTML body as its bytes stand (its own charset declares them).
// Kept apart from the platform's headers: GMime's and the platform's names never meet.
#pragma once

#include <string>
#include <vector>

namespace handset_tool {

struct EmlAddress {
    std::string name;  // UTF-8, may be empty
    std::string address;
};

struct EmlMessage {
    std::string subject;
    std::vector<EmlAddress> from;
    std::vector<EmlAddress> to;
    std::vector<EmlAddress> cc;
    std::string plain;  // UTF-8; empty when there is none
    std::string html;
};

// False when the bytes are no message GMime can read.
bool ReadEml(const std::string& bytes, EmlMessage* message);

}  // namespace handset_tool
