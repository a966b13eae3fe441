/*
 * Makes the inputs of the image tests and the values their results are compared with. Bitmaps are
 * built from pixel lists that start at the top row, and ReadDib turns a DIB section back into such
 * a list, whatever its row order in memory. On the PNG side, pictures are encoded with libpng,
 * single chunks can be found and resealed after a change, and ReferenceDecode produces the
 * expected premultiplied pixels through libpng's simplified API and the premultiply table.
 */
#include "image_test_support.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "handset/testing/handset_test.h"
#include "premultiply.h"

namespace qorimage_test {

bool ReadDib(HBITMAP bitmap, Picture* picture) {
    DIBSECTION dib = {};
    // For a bitmap that is no DIB section GetObjectW fills in only the smaller BITMAP part, so the
    // returned size tells the two kinds apart.
    if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != static_cast<int>(sizeof dib) || !dib.dsBm.bmBits) {
        ADD_FAILURE() << "not a DIB section";
        return false;
    }
    // Filled locally and moved out at the end, so the caller's picture is untouched on failure.
    Picture p;
    p.width = dib.dsBm.bmWidth;
    p.height = dib.dsBm.bmHeight;
    p.bitsPerPixel = dib.dsBm.bmBitsPixel;
    // A negative height in the info header marks rows stored from the top down.
    p.topDown = dib.dsBmih.biHeight < 0;
    const uint8_t* bits = static_cast<const uint8_t*>(dib.dsBm.bmBits);
    size_t stride = static_cast<size_t>(dib.dsBm.bmWidthBytes);
    for (int y = 0; y < p.height; ++y) {
        // In a bottom-up bitmap of height 3, picture row 0 is memory row 2.
        const uint8_t* row = bits + stride * size_t(p.topDown ? y : p.height - 1 - y);
        for (int x = 0; x < p.width; ++x) {
            uint32_t value = 0;
            switch (p.bitsPerPixel) {
                case 32:
                    // The bytes B, G, R, A read as a little-endian word give 0xAARRGGBB.
                    std::memcpy(&value, row + 4 * x, 4);
                    break;
                case 24:
                    value = row[3 * x] | row[3 * x + 1] << 8 | row[3 * x + 2] << 16;
                    break;
                case 16:
                    value = row[2 * x] | row[2 * x + 1] << 8;
                    break;
                case 1:
                    // The leftmost pixel is the highest bit of its byte: x = 9 is in byte 1,
                    // shifted down by 6.
                    value = (row[x / 8] >> (7 - x % 8)) & 1;
                    break;
                default:
                    ADD_FAILURE() << "unexpected depth " << p.bitsPerPixel;
                    return false;
            }
            p.pixels.push_back(value);
        }
    }
    *picture = std::move(p);
    return true;
}

namespace {

HBITMAP MakeDib(int width, int height, WORD bits, bool bitfields, void** memory) {
    // BITMAPINFO declares room for a single colour entry, while BI_BITFIELDS needs three masks
    // right after the header.
    struct {
        BITMAPINFOHEADER header;
        DWORD masks[3];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = width;
    // A positive height makes the section bottom-up, which is why the Make functions write their
    // rows from the far end.
    info.header.biHeight = height;
    info.header.biPlanes = 1;
    info.header.biBitCount = bits;
    // Plain BI_RGB at 16 bits would mean 5-5-5, so 5-6-5 has to be requested through the masks.
    // With BI_RGB the masks are not used.
    info.header.biCompression = bitfields ? BI_BITFIELDS : BI_RGB;
    info.masks[0] = 0xF800;
    info.masks[1] = 0x07E0;
    info.masks[2] = 0x001F;
    HBITMAP bitmap =
        CreateDIBSection(NULL, reinterpret_cast<const BITMAPINFO*>(&info), DIB_RGB_COLORS, memory, NULL, 0);
    EXPECT_NE(bitmap, nullptr);
    return bitmap;
}

size_t Stride(int width, int bits) {
    // DIB rows are padded to whole 32-bit units: three pixels of 24 bits are 72 bits, (72 + 31) /
    // 32 = 3 units, so 12 bytes of which 9 hold pixels.
    return size_t((width * bits + 31) / 32 * 4);
}

}  // namespace

HBITMAP MakeDib32(int width, int height, const std::vector<uint32_t>& pixels) {
    void* memory = nullptr;
    HBITMAP bitmap = MakeDib(width, height, 32, false, &memory);
    if (!bitmap) return NULL;
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(memory) + Stride(width, 32) * (height - 1 - y),
                    &pixels[size_t(y) * width], size_t(width) * 4);
    }
    return bitmap;
}

HBITMAP MakeDib16(int width, int height, const std::vector<uint16_t>& pixels) {
    void* memory = nullptr;
    HBITMAP bitmap = MakeDib(width, height, 16, true, &memory);
    if (!bitmap) return NULL;
    for (int y = 0; y < height; ++y) {
        std::memcpy(static_cast<uint8_t*>(memory) + Stride(width, 16) * (height - 1 - y),
                    &pixels[size_t(y) * width], size_t(width) * 2);
    }
    return bitmap;
}

HBITMAP MakeDib24(int width, int height, const std::vector<uint32_t>& pixels) {
    void* memory = nullptr;
    HBITMAP bitmap = MakeDib(width, height, 24, false, &memory);
    if (!bitmap) return NULL;
    for (int y = 0; y < height; ++y) {
        // Only the pixel bytes of a row are written; the padding behind them is left alone.
        uint8_t* row = static_cast<uint8_t*>(memory) + Stride(width, 24) * (height - 1 - y);
        for (int x = 0; x < width; ++x) {
            uint32_t v = pixels[size_t(y) * width + x];
            row[3 * x] = v & 0xFF;
            row[3 * x + 1] = (v >> 8) & 0xFF;
            row[3 * x + 2] = (v >> 16) & 0xFF;
        }
    }
    return bitmap;
}

std::string TestDataPath(const std::string& relative) {
    return hs::testing::TestDataDir() + "/" + relative;
}

std::vector<std::string> FilesIn(const std::string& hostFolder, const std::string& extension) {
    std::vector<std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(hostFolder)) {
        if (entry.is_regular_file() && entry.path().extension() == extension)
            files.push_back(entry.path().string());
    }
    // Directory iteration has no specified order; sorting gives the tests the same sequence on
    // each run.
    std::sort(files.begin(), files.end());
    return files;
}

std::string ReadHostFile(const std::string& hostPath) {
    std::ifstream file(hostPath, std::ios::binary);
    // A file that cannot be opened is recorded as a test failure, and the caller gets an empty
    // string.
    EXPECT_TRUE(file.good()) << hostPath;
    return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::wstring PutHandsetFile(const std::wstring& cePath, const std::string& bytes) {
    // CREATE_ALWAYS replaces a file left at the same path by an earlier test.
    HANDLE file =
        CreateFileW(cePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr));
    EXPECT_EQ(written, bytes.size());
    // The file was opened with no sharing, so it must be closed before the code under test can
    // open it.
    CloseHandle(file);
    return cePath;
}

bool PngHeader(const std::string& bytes, int* colourType, int* bitDepth) {
    // Signature, IHDR length and type, width, height, then depth and colour type.
    if (bytes.size() < 26 || bytes.compare(12, 4, "IHDR") != 0) return false;
    *bitDepth = static_cast<uint8_t>(bytes[24]);
    *colourType = static_cast<uint8_t>(bytes[25]);
    return true;
}

namespace {

uint32_t ReadBigEndian(const std::string& bytes, size_t at) {
    uint32_t v = 0;
    // The caller makes sure that four bytes are there. The cast to unsigned keeps bytes from 0x80
    // up from being sign-extended over the higher ones.
    for (size_t i = 0; i < 4; ++i) v = v << 8 | static_cast<uint8_t>(bytes[at + i]);
    return v;
}

// The PNG without its colour-space chunks, and with an sRGB chunk when asked: the simplified
// decode then gives the file's samples without gamma, as the library's reader and the image-file
// loader do. An 8-bit file declared sRGB is read as it stands; a 16-bit file without colour-space
// chunks counts as linear, and its linear read gives the samples as they stand.
std::string WithColourSpace(const std::string& png, bool srgb) {
    std::string out = png.substr(0, 8);
    for (size_t at = 8; at + 12 <= png.size();) {
        // A chunk takes 12 bytes besides its data: length, type and CRC, four each. The loop
        // therefore moves on even over empty chunks.
        size_t size = 12 + size_t(ReadBigEndian(png, at));
        std::string type = png.substr(at + 4, 4);
        if (type != "gAMA" && type != "cHRM" && type != "sRGB" && type != "iCCP") out += png.substr(at, size);
        // The new chunk goes directly behind IHDR because sRGB has to come before the palette and
        // the image data.
        if (type == "IHDR" && srgb) {
            size_t chunk = out.size();
            // The length 13 is given explicitly since the literal contains zero bytes: four of
            // length, four of type, one of data and four for the CRC, which FixChunkCrc then fills
            // in.
            out += std::string("\0\0\0\1sRGB\0\0\0\0\0", 13);
            FixChunkCrc(&out, chunk);
        }
        at += size;
    }
    return out;
}

bool SimplifiedRead(const std::string& bytes, png_uint_32 format, png_image* image,
                    std::vector<uint8_t>* buffer) {
    *image = {};
    image->version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_memory(image, bytes.data(), bytes.size())) return false;
    // The format has to be set between the two libpng calls: beginning the read fills in the
    // file's own format, and PNG_IMAGE_SIZE depends on the one chosen here.
    image->format = format;
    buffer->resize(PNG_IMAGE_SIZE(*image));
    if (png_image_finish_read(image, nullptr, buffer->data(), 0, nullptr)) return true;
    png_image_free(image);
    return false;
}

// A 16-bit sample to 8 bits, rounded (as png_set_scale_16 does).
uint32_t Scale16(uint32_t v) {
    // For 32768 this is (8355840 + 32895) >> 16 = 128, and 65535 gives 255.
    return (v * 255 + 32895) >> 16;
}

uint32_t Premultiplied(uint32_t a, uint32_t b, uint32_t g, uint32_t r) {
    // The index is alpha plus 256 times colour: alpha 128 and colour 200 give 200 * 128 / 255 =
    // 100.
    auto pm = [a](uint32_t c) { return uint32_t(qorimage::kPremultiplyTable[a + 256 * c]); };
    return pm(b) | pm(g) << 8 | pm(r) << 16 | a << 24;
}

}  // namespace

bool ReferenceDecode(const std::string& file, Picture* picture) {
    int colourType = 0, bitDepth = 0;
    if (!PngHeader(file, &colourType, &bitDepth)) return false;
    png_image image;
    std::vector<uint8_t> buffer;
    Picture p;
    p.bitsPerPixel = 32;
    p.topDown = true;
    if (bitDepth == 16) {
        // The 8-bit simplified read of interlaced 16-bit files goes wrong in libpng 1.6.39; the
        // linear read is right. Its colours come premultiplied by the 16-bit alpha: divided back.
        if (!SimplifiedRead(WithColourSpace(file, false), PNG_FORMAT_LINEAR_RGB_ALPHA, &image, &buffer))
            return false;
        // Copied rather than cast, so that the byte buffer is not read through a pointer to
        // another type.
        std::vector<uint16_t> samples(buffer.size() / 2);
        std::memcpy(samples.data(), buffer.data(), samples.size() * 2);
        for (size_t i = 0; i + 3 < samples.size(); i += 4) {
            uint32_t a16 = samples[i + 3];
            // Zero alpha would divide by zero, and its colours end up as 0 anyway. The largest
            // sum, 65535 * 65535 + 32767, still fits 32 bits. For example, alpha 32768 with colour
            // 16384 divides back to 32768, which scales to 128.
            auto colour = [a16](uint32_t c) { return a16 ? Scale16((c * 65535 + a16 / 2) / a16) : 0; };
            // The linear samples come as R, G, B, A, so blue is at i + 2; the 8-bit branch below
            // reads B, G, R, A.
            p.pixels.push_back(Premultiplied(Scale16(a16), colour(samples[i + 2]), colour(samples[i + 1]),
                                             colour(samples[i])));
        }
    } else {
        if (!SimplifiedRead(WithColourSpace(file, true), PNG_FORMAT_BGRA, &image, &buffer)) return false;
        for (size_t i = 0; i < buffer.size(); i += 4) {
            p.pixels.push_back(Premultiplied(buffer[i + 3], buffer[i], buffer[i + 1], buffer[i + 2]));
        }
    }
    p.width = static_cast<int>(image.width);
    p.height = static_cast<int>(image.height);
    *picture = std::move(p);
    return true;
}

namespace {

void AppendBytes(png_structp png, png_bytep data, png_size_t size) {
    // The io pointer is the output string that Encode hands to png_set_write_fn.
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), size);
}

bool Encode(std::string* out, int width, int height, const std::vector<uint8_t>& rgba, bool interlaced,
            bool stored) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // libpng reports errors by jumping back to this point, which then frees both structures. A
    // longjmp runs no destructors, so no local object that owns memory should be created below it.
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    png_set_write_fn(png, out, AppendBytes, nullptr);
    if (stored) png_set_compression_level(png, 0);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA,
                 interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    // Must come before the first row. It returns seven passes for Adam7 and one otherwise, and
    // each pass is fed all the full rows; libpng picks the pixels that belong to it.
    int passes = png_set_interlace_handling(png);
    for (int pass = 0; pass < passes; ++pass) {
        for (int y = 0; y < height; ++y) png_write_row(png, rgba.data() + size_t(y) * width * 4);
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

std::string EncodeRgbaPng(int width, int height, const std::vector<uint32_t>& pixels, Interlace interlace,
                          Compression compression) {
    std::vector<uint8_t> rgba;
    for (uint32_t v : pixels) {
        // PNG stores the channels as R, G, B, A, so the 0xAARRGGBB word is taken apart in that
        // order.
        rgba.push_back((v >> 16) & 0xFF);
        rgba.push_back((v >> 8) & 0xFF);
        rgba.push_back(v & 0xFF);
        rgba.push_back(v >> 24);
    }
    std::string bytes;
    EXPECT_TRUE(Encode(&bytes, width, height, rgba, interlace == Interlace::Adam7,
                       compression == Compression::Stored));
    return bytes;
}

size_t FindChunk(const std::string& png, const char* type) {
    // Chunks begin after the eight-byte signature. The search follows the length fields, so bytes
    // inside a chunk's data that happen to spell the type do not match.
    size_t at = 8;
    while (at + 12 <= png.size()) {
        if (png.compare(at + 4, 4, type) == 0) return at;
        at += 12 + size_t(ReadBigEndian(png, at));
    }
    return std::string::npos;
}

void FixChunkCrc(std::string* png, size_t chunk) {
    uint32_t length = ReadBigEndian(*png, chunk);
    // The CRC covers the type and the data but not the length field, hence the start at chunk + 4
    // and the size length + 4. The length field must already be right, since it also decides where
    // the CRC is written.
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(png->data() + chunk + 4), length + 4);
    // The CRC is stored with its highest byte first.
    for (int i = 0; i < 4; ++i) (*png)[chunk + 8 + length + i] = static_cast<char>(crc >> (24 - 8 * i));
}

}  // namespace qorimage_test
