// Small GIFs written by the tests: a plain LZW encoder and the blocks around it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qor_animation::testing {

struct Rgb {
    uint8_t r, g, b;
};

// Has to pack exactly as DrawFrame does, since tests compare the results bit by bit. Pure green
// gives 0x07E0 here and 0x03E0 in To555.
inline uint16_t To565(Rgb c) {
    return static_cast<uint16_t>(((c.r & 0xF8) << 8) | ((c.g & 0xFC) << 3) | (c.b >> 3));
}
inline uint16_t To555(Rgb c) {
    return static_cast<uint16_t>(((c.r & 0xF8) << 7) | ((c.g & 0xF8) << 2) | (c.b >> 3));
}

// LZW codes of the GIF89a kind, packed least significant bit first into sub-blocks.
inline std::vector<uint8_t> LzwSubBlocks(const std::vector<uint8_t>& pixels, int minCode) {
    std::vector<uint8_t> bytes;
    uint32_t acc = 0;
    int nbits = 0;
    const int clear = 1 << minCode;
    // next is the number the coming dictionary entry gets; clear and clear + 1 are reserved.
    int width = minCode + 1, next = clear + 2;
    // Adds the code above the bits still waiting and moves out whole bytes. Fewer than 8 bits
    // remain afterwards, so a 12-bit code fits easily.
    auto emit = [&](int code) {
        acc |= static_cast<uint32_t>(code) << nbits;
        nbits += width;
        while (nbits >= 8) {
            bytes.push_back(static_cast<uint8_t>(acc));
            acc >>= 8;
            nbits -= 8;
        }
    };
    // Maps a known string's code plus one more pixel to the code of the longer string.
    std::map<std::pair<int, int>, int> dict;
    emit(clear);
    if (!pixels.empty()) {
        int w = pixels[0];
        // Extends the string while it is known. For pixels 1, 1, 1 with minCode 2 it emits 1,
        // defines entry 6 as 1 1 and then emits 6, which the decoder meets before it has that
        // entry.
        for (size_t i = 1; i < pixels.size(); ++i) {
            auto it = dict.find({w, pixels[i]});
            if (it != dict.end()) {
                w = it->second;
                continue;
            }
            emit(w);
            dict[{w, pixels[i]}] = next++;
            // The encoder is one entry ahead of the decoder, so it widens one entry later: at 9
            // for 3-bit codes, where ReadCodeRow widens when its counter reaches 8.
            if (next > (1 << width) && width < 12) ++width;
            if (next == 4096) {
                // The clear code must go out at the old width, before the width is reset.
                emit(clear);
                dict.clear();
                width = minCode + 1;
                next = clear + 2;
            }
            w = pixels[i];
        }
        emit(w);
    }
    emit(clear + 1);
    // The last partial byte is padded with zero bits.
    if (nbits > 0) bytes.push_back(static_cast<uint8_t>(acc));
    std::vector<uint8_t> out;
    // A block's length is one byte, so a block holds at most 255 bytes; the zero length at the end
    // closes the chain.
    for (size_t i = 0; i < bytes.size(); i += 255) {
        size_t n = std::min<size_t>(255, bytes.size() - i);
        out.push_back(static_cast<uint8_t>(n));
        out.insert(out.end(), bytes.begin() + static_cast<long>(i), bytes.begin() + static_cast<long>(i + n));
    }
    out.push_back(0);
    return out;
}

// Appends blocks in the order of the calls and validates nothing, so tests can also write
// malformed files.
class GifBuilder {
public:
    GifBuilder(int w, int h, const std::vector<Rgb>& global, const char* version = "GIF89a") {
        bytes_.assign(version, version + 6);
        Put16(w);
        Put16(h);
        int bits = TableBits(global.size());
        // Four colours need 2 bits and give 0x81; an empty list gives 0 and no table.
        bytes_.push_back(global.empty() ? 0 : static_cast<uint8_t>(0x80 | (bits - 1)));
        bytes_.push_back(0);
        bytes_.push_back(0);
        PutTable(global, bits);
    }
    // Disposal 2 with a transparent index gives the packed byte 0x09. A size above 4 is padded
    // with zeros, so the sub-block chain stays walkable and just the size is wrong.
    GifBuilder& Control(int disposal, int delay, int transparent = -1, int size = 4) {
        bytes_.insert(bytes_.end(), {0x21, 0xF9, static_cast<uint8_t>(size)});
        bytes_.push_back(static_cast<uint8_t>((disposal << 2) | (transparent >= 0 ? 1 : 0)));
        Put16(delay);
        bytes_.push_back(static_cast<uint8_t>(transparent >= 0 ? transparent : 0));
        for (int i = 4; i < size; ++i) bytes_.push_back(0);
        bytes_.push_back(0);
        return *this;
    }
    // Written as one sub-block with a one-byte length, so the text must have 1 to 255 characters.
    GifBuilder& Comment(const std::string& text) {
        bytes_.insert(bytes_.end(), {0x21, 0xFE, static_cast<uint8_t>(text.size())});
        bytes_.insert(bytes_.end(), text.begin(), text.end());
        bytes_.push_back(0);
        return *this;
    }
    // Pixels are given in row order; an interlaced frame is written in its pass order.
    GifBuilder& Image(int left, int top, int w, int h, const std::vector<uint8_t>& pixels,
                      bool interlaced = false, const std::vector<Rgb>& local = {}, int minCode = 2,
                      int minCodeByte = -1) {
        bytes_.push_back(0x2C);
        Put16(left);
        Put16(top);
        Put16(w);
        Put16(h);
        int bits = TableBits(local.size());
        bytes_.push_back(
            static_cast<uint8_t>((local.empty() ? 0 : 0x80 | (bits - 1)) | (interlaced ? 0x40 : 0)));
        PutTable(local, bits);
        std::vector<uint8_t> order;
        if (interlaced) {
            // Same pass order as in DrawFrame. The pixels must cover all w times h positions here,
            // as whole rows are copied out of them.
            const int start[4] = {0, 4, 2, 1}, step[4] = {8, 8, 4, 2};
            for (int p = 0; p < 4; ++p)
                for (int y = start[p]; y < h; y += step[p])
                    order.insert(order.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
        } else {
            order = pixels;
        }
        // The byte in the file can differ from the size the encoder uses, which lets a test write
        // 0 there.
        bytes_.push_back(static_cast<uint8_t>(minCodeByte >= 0 ? minCodeByte : minCode));
        auto blocks = LzwSubBlocks(order, minCode);
        bytes_.insert(bytes_.end(), blocks.begin(), blocks.end());
        return *this;
    }
    GifBuilder& Raw(std::initializer_list<uint8_t> raw) {
        bytes_.insert(bytes_.end(), raw);
        return *this;
    }
    // Each call with a trailer appends one more to the builder itself, so call it once per file.
    std::vector<uint8_t> Done(bool trailer = true) {
        if (trailer) bytes_.push_back(';');
        return bytes_;
    }

private:
    // Smallest count of at least 1 whose power of two holds n: 3 colours need 2 bits, 5 need 3.
    // The format stores this count less one, so it cannot be 0.
    static int TableBits(size_t n) {
        int bits = 1;
        while ((size_t{1} << bits) < n) ++bits;
        return bits;
    }
    void Put16(int v) {
        bytes_.push_back(static_cast<uint8_t>(v));
        bytes_.push_back(static_cast<uint8_t>(v >> 8));
    }
    void PutTable(const std::vector<Rgb>& table, int bits) {
        if (table.empty()) return;
        // The format knows only power-of-two table sizes, so missing colours are filled with
        // black.
        for (size_t i = 0; i < (size_t{1} << bits); ++i) {
            Rgb c = i < table.size() ? table[i] : Rgb{0, 0, 0};
            bytes_.insert(bytes_.end(), {c.r, c.g, c.b});
        }
    }
    std::vector<uint8_t> bytes_;
};

}  // namespace qor_animation::testing
