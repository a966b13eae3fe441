/*
 * Turns the raw bytes of a location privacy request into the names and the HTML that the prompt
 * shows. DecodeNames picks the SUPL or UMTS layout by the request's Event, reads lengths and
 * coding from it, and passes each name to DecodeName, which chooses packed 7-bit, UCS-2 or code
 * page text. PromptHtml then joins the names, escaped, with the caller's text. The lengths come
 * from the request, so reads are bounded by the field sizes below. The decoders return 1 on
 * success and 0 on refusal, and a name that cannot be decoded becomes empty.
 */
#include "name_decoding.h"

#include <cstring>
#include <vector>

#include "shield_trace.h"

namespace gpsshield {

namespace {

// GSM 03.38 default alphabet; escape shows as a no-break space, which the fix-up reads.
constexpr char16_t kGsmAlphabet[128] = {
    0x0040, 0x00A3, 0x0024, 0x00A5, 0x00E8, 0x00E9, 0x00F9, 0x00EC, 0x00F2, 0x00E7, 0x000A, 0x00D8, 0x00F8,
    0x000D, 0x00C5, 0x00E5, 0x0394, 0x005F, 0x03A6, 0x0393, 0x039B, 0x03A9, 0x03A0, 0x03A8, 0x03A3, 0x0398,
    0x039E, 0x00A0, 0x00C6, 0x00E6, 0x00DF, 0x00C9, 0x0020, 0x0021, 0x0022, 0x0023, 0x00A4, 0x0025, 0x0026,
    0x0027, 0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F, 0x0030, 0x0031, 0x0032, 0x0033,
    0x0034, 0x0035, 0x0036, 0x0037, 0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F, 0x00A1,
    0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047, 0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D,
    0x004E, 0x004F, 0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057, 0x0058, 0x0059, 0x005A,
    0x00C4, 0x00D6, 0x00D1, 0x00DC, 0x00A7, 0x00BF, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F, 0x0070, 0x0071, 0x0072, 0x0073, 0x0074,
    0x0075, 0x0076, 0x0077, 0x0078, 0x0079, 0x007A, 0x00E4, 0x00F6, 0x00F1, 0x00FC, 0x00E0,
};

// Bytes reserved for each name or address in the record. A length byte can claim up to 255, so
// these bound what is read.
constexpr int kRequestorField = 63;
constexpr int kSuplClientField = 63;
constexpr int kUmtsClientField = 256;
constexpr int kExtAddressField = 20;
constexpr int kHtmlLimit = 260;

// Copies instead of casting because the offset need not be aligned; the bytes are taken in the
// machine's own order.
uint32_t ReadWord(const uint8_t* bytes) {
    uint32_t value;
    std::memcpy(&value, bytes, 4);
    return value;
}

// One name by its coding: `field` bytes at most are ever read.
std::wstring DecodeName(const uint8_t* data, int length, int field, uint32_t coding, int gsmCapacity) {
    if (length <= 0) return L"";
    if (coding == 27 || coding == 30) {
        std::vector<wchar_t> text(size_t(gsmCapacity), 0);
        // Seven bytes carry eight characters, hence 8 * length / 7. With a capacity of 70, 61
        // bytes give 69 characters and fit with the terminator; 62 give 70, the decoder refuses
        // and the name stays empty.
        if (!DecodeAlphabet7(text.data(), gsmCapacity, data, field, 8 * length / 7)) {
            SHIELD_TRACE(L"DecodeAlphabet7 Failed");
            return L"";
        }
        DecodeAlphabet7_HotFix(text.data());
        return text.data();
    }
    if (coding == 29) {
        // A name that fills its field would be read past it: it stays empty.
        if (length >= field) return L"";
        // One unit per byte is more than UCS-2 needs, so the capacity check in DecodeUCS2 passes
        // for any length below the field.
        std::vector<wchar_t> text(size_t(field) + 1, 0);
        if (!DecodeUCS2(text.data(), field + 1, data, length)) {
            SHIELD_TRACE(L"DecodeUCS2 failed");
            return L"";
        }
        std::wstring decoded = text.data();
        return decoded.empty() ? decoded : decoded.substr(1);  // without the byte-order mark
    }
    // Any other coding is read as code page text that ends at the first zero, the stated length or
    // the field's end, whichever comes first.
    const int bytes = length < field ? length : field;
    int end = 0;
    while (end < bytes && data[end] != 0) ++end;
    if (end == 0) return L"";
    // The first call only counts. With an explicit length no terminator is included, so `chars` is
    // the exact size of the string filled below.
    const int chars = MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), end, nullptr, 0);
    if (chars <= 0) {
        SHIELD_TRACE(L"new strBuffer failed");
        return L"";
    }
    std::wstring text(size_t(chars), L'\0');
    MultiByteToWideChar(CP_ACP, 0, reinterpret_cast<const char*>(data), end, text.data(), chars);
    return text;
}

// The names come from the network and go into HTML, so markup characters are replaced: "<b>"
// becomes "&lt;b&gt;" and shows as text. Control characters, line breaks among them, are dropped.
void AppendEscaped(std::wstring* html, const std::wstring& text) {
    for (wchar_t c : text) {
        if (c < 0x20 || c == 0x7F) continue;
        switch (c) {
            case L'&':
                *html += L"&amp;";
                break;
            case L'<':
                *html += L"&lt;";
                break;
            case L'>':
                *html += L"&gt;";
                break;
            case L'"':
                *html += L"&quot;";
                break;
            default:
                *html += c;
                break;
        }
    }
}

}  // namespace

// Unpacks 7-bit characters, lowest bits first, until `characters` are written or `maxBytes` are
// used up. Bits left from one byte stay in the accumulator, and the next byte goes above them:
// 0xE8 gives 0x68 'h' and leaves 1, then 0x32 shifted by 1 makes 0x65 'e'. Output needs room for
// the terminator too; on refusal it is left untouched.
int DecodeAlphabet7(wchar_t* output, int capacity, const uint8_t* data, int maxBytes, int characters) {
    if (!output || !capacity || !data || !maxBytes || !characters || capacity < characters + 1) return 0;
    uint32_t accumulator = 0;
    int shift = 0, written = 0;
    for (int used = 0; used < maxBytes && written < characters; ++used) {
        accumulator |= uint32_t(data[used]) << shift;
        output[written++] = kGsmAlphabet[accumulator & 0x7F];
        shift += 1;
        accumulator >>= 7;
        // After seven bytes the seven leftover bits are a whole character, the eighth. It is
        // written without reading another byte, and the cycle starts afresh.
        if (shift > 6 && written < characters) {
            output[written++] = kGsmAlphabet[accumulator & 0x7F];
            accumulator = 0;
            shift = 0;
        }
    }
    output[written] = 0;
    return 1;
}

// The default alphabet has no tilde; it is sent as an escape followed by "=". That pair is joined
// into "~", and a no-break space before anything else stays.
void DecodeAlphabet7_HotFix(wchar_t* text) {
    if (text == nullptr || text[0] == 0) return;
    SHIELD_TRACE(L"HotFix before: %s", text);
    std::wstring fixed;
    for (const wchar_t* at = text; *at; ++at) {
        // Looking one unit ahead stays in bounds: at[0] is not zero, so at[1] is at worst the
        // terminator.
        if (at[0] == 0x00A0 && at[1] == L'=') {
            fixed += L'~';
            ++at;
        } else {
            fixed += *at;
        }
    }
    // Each replacement shortens the text, so the result fits back into the caller's buffer.
    wmemcpy(text, fixed.c_str(), fixed.size() + 1);
    SHIELD_TRACE(L"HotFix after: %s", text);
}

// Reads big-endian if the data starts with FE FF, and little-endian otherwise. The mark itself is
// written as the first character, so FE FF 00 41 gives 0xFEFF and 'A'; DecodeName removes it.
int DecodeUCS2(wchar_t* output, int capacity, const uint8_t* data, int bytes) {
    if (!output || !capacity || !data || !bytes) return 0;
    int characters = bytes / 2;
    if (bytes % 2) {
        ++characters;
        SHIELD_TRACE(L"Strange UCS2 count byte : %d", bytes);
    }
    if (characters + 1 > capacity) return 0;
    const bool bigEndian = bytes >= 2 && data[0] == 0xFE && data[1] == 0xFF;
    int i = 0;
    for (; i < bytes / 2; ++i) {
        const uint8_t a = data[2 * i], b = data[2 * i + 1];
        output[i] = bigEndian ? wchar_t((a << 8) | b) : wchar_t((b << 8) | a);
    }
    if (bytes % 2) {
        const uint8_t last = data[bytes - 1];
        output[i++] = bigEndian ? wchar_t(last) : wchar_t(last << 8);
    }
    output[i] = 0;
    return 1;
}

// Writes two digits per byte, low half first, as telephone numbers are packed: 0x21 becomes "12".
// Halves above 9 appear as A to F.
int DecodeSemiOctet(wchar_t* output, int capacity, const uint8_t* data, int bytes) {
    if (!output || !capacity || !data || !bytes || 2 * bytes + 1 > capacity) return 0;
    static const wchar_t kDigits[] = L"0123456789ABCDEF";
    int at = 0;
    for (int i = 0; i < bytes; ++i) {
        output[at++] = kDigits[data[i] & 0x0F];
        output[at++] = kDigits[data[i] >> 4];
    }
    output[at] = 0;
    return 1;
}

void Dump(const uint8_t* data, int length) {
    if (data == nullptr) {
        SHIELD_TRACE(L"Dump - pSrc==0, so return");
        return;
    }
    std::wstring line;
    for (int i = 0; i < length; ++i) {
        wchar_t hex[4];
        StringCchPrintfW(hex, 4, L"%02x", data[i]);
        line += hex;
        // Lines are split after 50 bytes; the rest follows after the loop, as an empty line if
        // nothing is left.
        if ((i + 1) % 50 == 0) {
            SHIELD_TRACE(L"ByteRawData:%s", line.c_str());
            line.clear();
        }
    }
    SHIELD_TRACE(L"ByteRawData:%s", line.c_str());
}

// The names' lengths are kept as the record states them, even if decoding fails or reads fewer
// bytes, because PromptHtml uses them to tell an absent name from an unreadable one.
RequestNames DecodeNames(const GPS_READ_NOTIFY_VERIFY& request) {
    // The record's offsets count from its start, the Event word included.
    const auto* record = reinterpret_cast<const uint8_t*>(&request);
    RequestNames names;
    names.notificationType = ReadWord(record + 4);
    const bool supl = request.Event == GPS_NOTIFY_VERIFY_EVENT_SUPL_REQ;
    const uint8_t* requestor = record + (supl ? kSuplRequestorId : kUmtsRequestorId);
    const uint8_t* client = record + (supl ? kSuplClientName : kUmtsClientName);
    names.requestorLength = record[supl ? kSuplRequestorIdLength : kUmtsRequestorIdLength];
    names.clientLength = record[supl ? kSuplClientNameLength : kUmtsClientNameLength];
    const uint32_t coding = ReadWord(record + (supl ? kSuplDataCodingSchema : kUmtsDataCodingSchema));
    const int clientField = supl ? kSuplClientField : kUmtsClientField;
    Dump(requestor, names.requestorLength < kRequestorField ? names.requestorLength : kRequestorField);
    Dump(client, names.clientLength < clientField ? names.clientLength : clientField);

    names.requestor = DecodeName(requestor, names.requestorLength, kRequestorField, coding, 70);
    names.client = DecodeName(client, names.clientLength, clientField, coding, 258);
    if (!supl) {
        int length = record[kUmtsExtClientAddressLength];
        // Twenty bytes make 40 digits and a terminator, well within the 70 units below.
        if (length > kExtAddressField) length = kExtAddressField;
        wchar_t address[70] = {};
        if (length > 0) {
            if (DecodeSemiOctet(address, 70, record + kUmtsExtClientAddress, length)) {
                names.externalAddress = address;
                SHIELD_TRACE(L"ExtClientAddress: %s", address);
            } else {
                SHIELD_TRACE(L"DecodeSemiOctet failed");
            }
        }
    }
    return names;
}

// Puts the client before the requestor. `noNames` appears only if both lengths are 0, so an
// unreadable name leaves just a space and still suppresses it. `body` is added unescaped and may
// carry markup.
std::wstring PromptHtml(const RequestNames& names, const std::wstring& noNames, const std::wstring& body) {
    std::wstring html = L"<html><body>";
    if (names.clientLength > 0) {
        AppendEscaped(&html, names.client);
        html += L" ";
    }
    if (names.requestorLength > 0) {
        AppendEscaped(&html, names.requestor);
        html += L" ";
    }
    if (names.clientLength == 0 && names.requestorLength == 0 && !noNames.empty()) {
        AppendEscaped(&html, noNames);
        html += L" ";
    }
    html += body;
    html += L"</body></html>";
    // Keeps 259 characters, leaving room for a terminator in 260. The cut is made at the end, so
    // long names cost the closing tags first and then the body.
    if (html.size() > size_t(kHtmlLimit) - 1) html.resize(size_t(kHtmlLimit) - 1);
    return html;
}

}  // namespace gpsshield
