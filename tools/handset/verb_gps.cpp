// handset gps request ... | gps answers | bubbles | bubble press ID COMMAND: the network's privacy
// requests to "GPS0:", the privacy driver's answers, and the bubbles that ask the user.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

#include "handset/gps_privacy.h"
#include "handset/host/bubbles.h"
#include "handset/host/devices.h"
#include "handset/host/text.h"
#include "verbs.h"
#include "windows.h"

namespace handset_tool {

namespace {

constexpr uint32_t kCodingGsm = 27;
constexpr uint32_t kCodingUcs2 = 29;
constexpr uint32_t kCodingCodePage = 0;

// GSM 03.38 septets of the characters the default alphabet shares with ASCII; "~" is escaped.
std::vector<uint8_t> GsmSeptets(const std::wstring& text) {
    std::vector<uint8_t> septets;
    for (wchar_t c : text) {
        if (c == L'@') {
            septets.push_back(0x00);
        } else if (c == L'$') {
            septets.push_back(0x02);
        } else if (c == L'_') {
            septets.push_back(0x11);
        } else if (c == L'~') {
            septets.push_back(0x1B);
            septets.push_back(0x3D);
        } else if ((c >= L'A' && c <= L'Z') || (c >= L'a' && c <= L'z') || (c >= L'0' && c <= L'9') ||
                   (c >= L' ' && c <= L'?' && c != L'$')) {
            septets.push_back(uint8_t(c));
        } else {
            septets.push_back(uint8_t('?'));
        }
    }
    return septets;
}

std::vector<uint8_t> PackSeptets(const std::vector<uint8_t>& septets) {
    std::vector<uint8_t> bytes;
    uint32_t bits = 0;
    int count = 0;
    for (uint8_t s : septets) {
        bits |= uint32_t(s & 0x7F) << count;
        count += 7;
        while (count >= 8) {
            bytes.push_back(uint8_t(bits));
            bits >>= 8;
            count -= 8;
        }
    }
    if (count > 0) bytes.push_back(uint8_t(bits));
    return bytes;
}

std::vector<uint8_t> Encode(const std::string& utf8, uint32_t coding) {
    const std::wstring text = hs::FromUtf8(utf8);
    if (coding == kCodingGsm) return PackSeptets(GsmSeptets(text));
    if (coding == kCodingUcs2) {
        std::vector<uint8_t> bytes = {0xFE, 0xFF};
        for (char16_t unit : hs::ToUtf16(text)) {
            bytes.push_back(uint8_t(unit >> 8));
            bytes.push_back(uint8_t(unit));
        }
        return bytes;
    }
    const int size =
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), nullptr, 0, nullptr, nullptr);
    std::vector<uint8_t> bytes(size_t(size > 0 ? size : 0));
    if (size > 0)
        WideCharToMultiByte(CP_ACP, 0, text.c_str(), int(text.size()), reinterpret_cast<char*>(bytes.data()),
                            size, nullptr, nullptr);
    return bytes;
}

std::vector<uint8_t> SemiOctets(const std::string& digits) {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < digits.size(); i += 2) {
        const uint8_t low = uint8_t(digits[i] - '0');
        const uint8_t high = i + 1 < digits.size() ? uint8_t(digits[i + 1] - '0') : 0x0F;
        bytes.push_back(uint8_t(low | (high << 4)));
    }
    return bytes;
}

int Send(const GPS_READ_NOTIFY_VERIFY& request) {
    HANDLE gps = CreateFileW(L"GPS0:", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (gps == INVALID_HANDLE_VALUE)
        return Failure("gps", "GPS0: does not open (handset boot starts the device host)");
    DWORD id = 0;
    const BOOL sent = DeviceIoControl(gps, hs::devices::kGpsPrivacyRequestControl,
                                      const_cast<GPS_READ_NOTIFY_VERIFY*>(&request), sizeof request, &id,
                                      sizeof id, nullptr, nullptr);
    CloseHandle(gps);
    if (!sent) return Failure("gps", "GPS0: refused the request");
    std::printf("%u\n", unsigned(id));
    return 0;
}

int Request(const Args& args) {
    if (args.size() == 3 && args[1] == "--raw") {
        std::ifstream in(args[2], std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) return Failure("gps", args[2] + " cannot be read");
        if (bytes.size() != sizeof(GPS_READ_NOTIFY_VERIFY))
            return UsageError(
                "gps", "a raw request is 692 bytes, " + args[2] + " has " + std::to_string(bytes.size()));
        GPS_READ_NOTIFY_VERIFY request;
        std::memcpy(&request, bytes.data(), sizeof request);
        return Send(request);
    }
    int type = 0;
    if (args.size() < 3 || (args[1] != "supl" && args[1] != "umts") || !ParseInteger(args[2], 0, 255, &type))
        return UsageError("gps", "expected request supl|umts TYPE [options] or request --raw FILE");
    const bool supl = args[1] == "supl";
    std::string requestor, client, ext;
    bool hasRequestor = false, hasClient = false;
    uint32_t coding = kCodingCodePage;
    for (size_t i = 3; i < args.size(); i += 2) {
        if (i + 1 >= args.size()) return UsageError("gps", args[i] + " needs a value");
        const std::string& option = args[i];
        const std::string& value = args[i + 1];
        int number = 0;
        if (option == "--requestor") {
            requestor = value;
            hasRequestor = true;
        } else if (option == "--client") {
            client = value;
            hasClient = true;
        } else if (option == "--coding") {
            if (value == "gsm") {
                coding = kCodingGsm;
            } else if (value == "ucs2") {
                coding = kCodingUcs2;
            } else if (value == "cp") {
                coding = kCodingCodePage;
            } else if (ParseInteger(value, 0, 0x7FFFFFFF, &number)) {
                coding = uint32_t(number);
            } else {
                return UsageError("gps", "--coding is gsm, ucs2, cp or a number");
            }
        } else if (option == "--ext" && !supl) {
            if (value.empty() || value.size() > 40 ||
                value.find_first_not_of("0123456789") != std::string::npos)
                return UsageError("gps", "--ext is 1 to 40 digits");
            ext = value;
        } else {
            return UsageError("gps", "unknown option " + option);
        }
    }
    GPS_READ_NOTIFY_VERIFY request{};
    request.Event = supl ? GPS_NOTIFY_VERIFY_EVENT_SUPL_REQ : GPS_NOTIFY_VERIFY_EVENT_UMTS_CP_REQ;
    auto* record = reinterpret_cast<uint8_t*>(&request);
    const uint32_t notificationType = uint32_t(type);
    std::memcpy(record + 4, &notificationType, 4);
    std::memcpy(record + (supl ? kSuplDataCodingSchema : kUmtsDataCodingSchema), &coding, 4);
    struct Name {
        bool given;
        const std::string& text;
        size_t offset, lengthOffset, field;
    } names[] = {
        {hasRequestor, requestor, supl ? kSuplRequestorId : kUmtsRequestorId,
         supl ? kSuplRequestorIdLength : kUmtsRequestorIdLength, 63},
        {hasClient, client, supl ? kSuplClientName : kUmtsClientName,
         supl ? kSuplClientNameLength : kUmtsClientNameLength, size_t(supl ? 63 : 256)},
    };
    for (const Name& name : names) {
        if (!name.given) continue;
        const std::vector<uint8_t> bytes = Encode(name.text, coding);
        if (bytes.size() > name.field)
            return UsageError("gps", "a name of " + std::to_string(bytes.size()) +
                                         " bytes does not fit its " + std::to_string(name.field) +
                                         " (--raw sends any bytes)");
        std::memcpy(record + name.offset, bytes.data(), bytes.size());
        record[name.lengthOffset] = uint8_t(bytes.size());
    }
    if (!ext.empty()) {
        const std::vector<uint8_t> bytes = SemiOctets(ext);
        std::memcpy(record + kUmtsExtClientAddress, bytes.data(), bytes.size());
        record[kUmtsExtClientAddressLength] = uint8_t(bytes.size());
    }
    return Send(request);
}

int Answers() {
    std::ifstream in(hs::devices::GpsAnswerLogPath());
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("answer\t", 0) == 0) std::printf("%s\n", line.c_str() + 7);
    }
    return 0;
}

}  // namespace

int RunGps(const Args& args) {
    if (int code; RunGpsSelfTest(args, &code)) return code;
    if (!args.empty() && args[0] == "request") return Request(args);
    if (args.size() == 1 && args[0] == "answers") return Answers();
    return UsageError("gps", "expected request ... or answers");
}

int RunBubbles(const Args& args) {
    if (!args.empty()) return UsageError("bubbles", "expected no arguments");
    for (const hs::shell::ShownBubble& bubble : hs::shell::ShownBubbles()) {
        std::string buttons;
        for (const auto& [label, command] : bubble.buttons)
            buttons += (buttons.empty() ? "" : " ") + hs::ToUtf8(label) + "=" + std::to_string(command);
        std::printf("%u\t%s\t%s\t%s\t%s\n", unsigned(bubble.id), hs::ToUtf8(bubble.clsid).c_str(),
                    hs::ToUtf8(bubble.title).c_str(), hs::ToUtf8(bubble.body).c_str(), buttons.c_str());
    }
    return 0;
}

int RunBubble(const Args& args) {
    int id = 0, command = 0;
    if (args.size() != 3 || args[0] != "press" || !ParseInteger(args[1], 0, 0x7FFFFFFF, &id) ||
        !ParseInteger(args[2], 0, 0xFFFF, &command))
        return UsageError("bubble", "expected press ID COMMAND");
    switch (hs::shell::PressBubble(DWORD(id), DWORD(command))) {
        case ERROR_SUCCESS:
            return 0;
        case ERROR_NOT_FOUND:
            return Failure("bubble", "no bubble " + args[1] + " is shown");
        default:
            return Failure("bubble", "bubble " + args[1] + " has no button of command " + args[2]);
    }
}

}  // namespace handset_tool
