// What the qorImage tests share: test pictures on the handset, pixels of bitmaps, and the
// independent decode that PNG results are held against.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qorimage_test {

// A bitmap's pixels from the top row down, one uint32_t each: 32 and 24 bits as 0xAARRGGBB
// (0 alpha for 24), 16 bits as the raw word, 1 bit as 0 or 1.
struct Picture {
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
    bool topDown = false;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[size_t(y) * width + x]; }
};

// False (with the reason in the test's output) when the handle is no DIB section.
bool ReadDib(HBITMAP bitmap, Picture* picture);

// A bottom-up 32-bit DIB section holding these pixels (0xAARRGGBB, from the top row down).
HBITMAP MakeDib32(int width, int height, const std::vector<uint32_t>& pixels);
// The same picture in 16 bits 5-6-5, or 24 bits, from words or 0x00RRGGBB values.
HBITMAP MakeDib16(int width, int height, const std::vector<uint16_t>& pixels);
HBITMAP MakeDib24(int width, int height, const std::vector<uint32_t>& pixels);

// Files of the shared test data (hs::testing::TestDataDir()).
std::string TestDataPath(const std::string& relative);
std::vector<std::string> FilesIn(const std::string& hostFolder, const std::string& extension);
std::string ReadHostFile(const std::string& hostPath);

// Writes the bytes to a file of the handset's file system and returns its CE path.
std::wstring PutHandsetFile(const std::wstring& cePath, const std::string& bytes);

// The PNG's colour type and bit depth from its header; false when the header is unreadable.
bool PngHeader(const std::string& bytes, int* colourType, int* bitDepth);

// libpng's simplified decode of the bytes to B, G, R, A (with the file's colour-space chunks left
// out: no gamma), then premultiplied by the table rule.
bool ReferenceDecode(const std::string& bytes, Picture* picture);

// A PNG of 8-bit RGBA pixels (0xAARRGGBB) written by libpng, interlaced or not. Stored (level 0)
// compression keeps the rows' bytes visible in the IDAT chunk.
enum class Interlace { None, Adam7 };
enum class Compression { Default, Stored };
std::string EncodeRgbaPng(int width, int height, const std::vector<uint32_t>& pixels, Interlace interlace,
                          Compression compression = Compression::Default);

// Chunks of a PNG: the offset of a chunk's length field, found by type; npos when missing.
size_t FindChunk(const std::string& png, const char* type);
// Writes the chunk's CRC again after its data was changed.
void FixChunkCrc(std::string* png, size_t chunk);

}  // namespace qorimage_test
