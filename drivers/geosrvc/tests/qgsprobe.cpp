// qgsprobe [--repeat N] REQ...: sends requests to "QGS0:" as the geo client library does and prints
// one line per request: BOOL, returned length, result, then the position or the texts.
//   1[:LOCALE]          initialise (the locale as given, exact case)
//   2 | 6               network position | deinitialise
//   3:LON,LAT | 4:LON,LAT | 5:LON,LAT    city name, city name extended, address
//   raw:FILE[:INLEN:OUTLEN]             the file's bytes as the request, with these lengths
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "GeoSrvc.h"
#include "handset/devices.h"
#include "handset/host/text.h"

namespace {

// Stops at the first zero or after `units` characters, whichever comes first, so a field filled to
// its end without a terminator is still read within its bounds.
std::string Text(const char16_t* field, size_t units) {
    std::u16string text;
    for (size_t i = 0; i < units && field[i]; ++i) text += field[i];
    return hs::ToUtf8(hs::FromUtf16(text));
}

// Turns one command-line word into a request, sends it and prints the reply. The numbered forms
// fill a GeoSrvcRequest; the raw form replaces the input bytes and may also change both lengths
// passed to the service.
bool Probe(HANDLE service, const std::string& spec) {
    std::vector<uint8_t> in(sizeof(GeoSrvcRequest), 0);
    DWORD inBytes = sizeof(GeoSrvcRequest), outBytes = sizeof(GeoSrvcReply);
    GeoSrvcRequest request{};
    request.cbSize = sizeof request;
    if (spec.rfind("raw:", 0) == 0) {
        std::string rest = spec.substr(4);
        unsigned inLength = 0, outLength = 0;
        const size_t colon = rest.find(':');
        // Both numbers must parse for the lengths to count: "raw:a.bin:48:847" sends 48 bytes and
        // offers 847, while in "raw:a.bin:48" the whole rest is taken as the file name.
        const bool lengths = colon != std::string::npos &&
                             std::sscanf(rest.c_str() + colon + 1, "%u:%u", &inLength, &outLength) == 2;
        std::ifstream file(rest.substr(0, lengths ? colon : std::string::npos), std::ios::binary);
        in.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        inBytes = lengths ? inLength : DWORD(in.size());
        if (lengths) outBytes = outLength;
        // A stated length beyond the file's end is padded with zeros, so the service is not
        // pointed past the buffer. A shorter one just announces fewer bytes than the buffer holds.
        if (in.size() < inBytes) in.resize(inBytes, 0);
    } else {
        // The conversion stops at the colon, so "3:13.4,52.5" gives command 3.
        request.command = uint32_t(std::strtoul(spec.c_str(), nullptr, 10));
        const size_t colon = spec.find(':');
        if (colon != std::string::npos) {
            const std::string argument = spec.substr(colon + 1);
            if (request.command == 1) {
                const std::u16string locale = hs::ToUtf16(hs::FromUtf8(argument));
                // The record was zeroed, so a locale shorter than 11 units is followed by zeros; a
                // longer one is cut at 11.
                std::memcpy(request.wszLocale, locale.data(), std::min<size_t>(locale.size(), 11) * 2);
            } else {
                std::sscanf(argument.c_str(), "%lf,%lf", &request.longitude, &request.latitude);
            }
        }
        std::memcpy(in.data(), &request, sizeof request);
    }
    // The client's own preparation: zeroed, its size and E_FAIL.
    std::vector<uint8_t> out(std::max<size_t>(outBytes, sizeof(GeoSrvcReply)), 0);
    GeoSrvcReply reply{};
    reply.cbSize = sizeof reply;
    reply.result = int32_t(E_FAIL);
    // The buffer holds a whole reply even if a raw request offers less, so this copy and the one
    // after the call stay inside it.
    std::memcpy(out.data(), &reply, sizeof reply);
    DWORD actual = 0;
    const BOOL ok = ServiceIoControl(service, IOCTL_SERVICE_CONTROL, in.data(), inBytes,
                                     outBytes ? out.data() : nullptr, outBytes, &actual, nullptr);
    // Read back whether or not the call succeeded: where the service wrote nothing, the line shows
    // the E_FAIL set above.
    std::memcpy(&reply, out.data(), sizeof reply);
    std::printf("%d %u 0x%08X %.7f,%.7f %s|%s|%s|%s\n", ok ? 1 : 0, unsigned(actual), unsigned(reply.result),
                reply.longitude, reply.latitude, Text(reply.text1, 260).c_str(),
                Text(reply.text2, 50).c_str(), Text(reply.text3, 50).c_str(), Text(reply.text4, 50).c_str());
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    int repeat = 1;
    int first = 1;
    // The option counts only as the first argument and with a value after it. A value that is not
    // a number becomes 0, and then no request is sent.
    if (argc > 2 && std::strcmp(argv[1], "--repeat") == 0) {
        repeat = std::atoi(argv[2]);
        first = 3;
    }
    HANDLE service = GetServiceHandle(const_cast<LPWSTR>(L"QGS0:"), nullptr, nullptr);
    if (service == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "qgsprobe: QGS0: is not running\n");
        return 1;
    }
    for (int r = 0; r < repeat; ++r) {
        // One handle serves the whole run, and the list is sent in order each round: two requests
        // with --repeat 3 print six lines.
        for (int i = first; i < argc; ++i) Probe(service, argv[i]);
    }
    std::fflush(stdout);
    CloseHandle(service);
    return 0;
}
