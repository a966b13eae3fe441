/*
 * Finds the pixel density a picture file states and gives it in dots per inch. ReadResolution
 * picks a reader by the sniffed format; the PNG and JPEG readers walk from header to header,
 * checking each length against the bytes left, and the BMP reader looks at fixed offsets. What
 * they find passes through Stated, and every other way out returns the default Resolution.
 */
#include "resolution.h"

#include <cstring>

namespace hs::imaging {

namespace {

constexpr double kInchesPerMetre = 0.0254;
constexpr double kCentimetresPerInch = 2.54;

uint32_t Big32(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
uint16_t Big16(const uint8_t* p) {
    return uint16_t(p[0] << 8 | p[1]);
}
int32_t Little32(const uint8_t* p) {
    return int32_t(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24);
}

// Both counts must be positive: a zero or negative one drops the pair, so a caller never gets one
// stated axis beside a default one.
Resolution Stated(double x, double y) {
    Resolution r;
    if (x > 0 && y > 0) {
        r.x = x;
        r.y = y;
        r.stated = true;
    }
    return r;
}

// pHYs comes before the first IDAT; unit 1 is the metre, 0 only an aspect ratio.
Resolution FromPng(FileBytes file) {
    // Skips the signature. The file must hold at least these eight bytes, or the unsigned
    // subtraction below would wrap.
    size_t at = 8;
    // Twelve bytes are the length, type and checksum of a chunk without data.
    while (file.size() - at >= 12) {
        uint32_t length = Big32(&file[at]);
        const uint8_t* type = &file[at + 4];
        if (std::memcmp(type, "IDAT", 4) == 0 || std::memcmp(type, "IEND", 4) == 0) break;
        // Comparing with what is left, instead of adding to the position, cannot overflow, and it
        // keeps the position within the file.
        if (length > file.size() - at - 12) break;
        if (std::memcmp(type, "pHYs", 4) == 0) {
            if (length < 9) break;
            const uint8_t* data = &file[at + 8];
            if (data[8] != 1) break;
            // 3780 pixels per metre come out as 96.012 dpi.
            return Stated(Big32(data) * kInchesPerMetre, Big32(data + 4) * kInchesPerMetre);
        }
        at += 12 + size_t(length);
    }
    return {};
}

// The JFIF segment is the first APP0; units 1 are dots per inch, 2 per centimetre.
Resolution FromJpeg(FileBytes file) {
    size_t at = 2;
    while (file.size() - at >= 4) {
        if (file[at] != 0xFF) break;
        uint8_t marker = file[at + 1];
        if (marker == 0xFF) {  // fill byte
            ++at;
            continue;
        }
        if (marker == 0xDA || marker == 0xD9) break;  // scan data or end: no more headers
        size_t length = Big16(&file[at + 2]);
        // The length counts its own two bytes but not the marker, hence the minimum of two.
        if (length < 2 || length > file.size() - at - 2) break;
        const uint8_t* data = &file[at + 4];
        // Sixteen is the length of a JFIF segment without a thumbnail, so the units and both
        // densities lie inside it. An APP0 of another kind is stepped over.
        if (marker == 0xE0 && length >= 16 && std::memcmp(data, "JFIF\0", 5) == 0) {
            uint8_t units = data[7];
            double x = Big16(data + 8), y = Big16(data + 10);
            if (units == 1) return Stated(x, y);
            if (units == 2) return Stated(x * kCentimetresPerInch, y * kCentimetresPerInch);
            break;
        }
        at += 2 + length;
    }
    return {};
}

// BITMAPINFOHEADER and its successors carry the counts at bytes 38 and 42; the 12-byte core
// header has none.
Resolution FromBmp(FileBytes file) {
    // The vertical count ends at byte 45.
    if (file.size() < 46) return {};
    uint32_t headerSize = uint32_t(Little32(&file[14]));
    if (headerSize < 40) return {};
    return Stated(Little32(&file[38]) * kInchesPerMetre, Little32(&file[42]) * kInchesPerMetre);
}

}  // namespace

Resolution ReadResolution(FileBytes file) {
    switch (SniffFormat(file)) {
        case FileFormat::Png:
            return FromPng(file);
        case FileFormat::Jpeg:
            return FromJpeg(file);
        case FileFormat::Bmp:
            return FromBmp(file);
        case FileFormat::Gif:
        case FileFormat::Unknown:
            break;
    }
    return {};
}

}  // namespace hs::imaging
