// The picture decoders. Each takes a whole file in memory and fills a canvas; on any fault it
// answers false with *error (ERROR_INVALID_DATA for a damaged, truncated or oversized picture, or
// the canvas's own error) and leaves nothing allocated but what the canvas owns.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "canvas.h"
#include "handset/base.h"

namespace hs::imaging {

using FileBytes = std::span<const uint8_t>;

enum class FileFormat { Unknown, Bmp, Png, Jpeg, Gif };

// By the file's first bytes.
FileFormat SniffFormat(FileBytes file);

bool DecodeBmp(FileBytes file, Canvas& canvas, DWORD* error);
bool DecodePng(FileBytes file, Canvas& canvas, DWORD* error);
bool DecodeJpeg(FileBytes file, Canvas& canvas, DWORD* error);
bool DecodeGif(FileBytes file, Canvas& canvas, DWORD* error);
// A JPEG decoded at the smallest DCT scale (1/8, 1/4, 1/2) whose picture is still at least
// width x height, or whole when none is.
bool DecodeJpegCovering(FileBytes file, int width, int height, Canvas& canvas, DWORD* error);

// Whichever decoder the contents call for.
bool DecodePicture(FileBytes file, Canvas& canvas, DWORD* error);

// A BMP file as a bottom-up DIB section in its own depth where drawing has it (see imaging.h).
HBITMAP LoadBmpAsDib(FileBytes file, DWORD* error);

// Larger files and streams are refused unread: no accepted picture needs more.
constexpr uint64_t kMaxPictureFileBytes = uint64_t(64) << 20;

// A whole picture file of the handset's file system; false with the file error, or
// ERROR_INVALID_DATA for an empty or oversized file.
bool ReadPictureFile(LPCWSTR path, std::vector<uint8_t>* bytes, DWORD* error);

}  // namespace hs::imaging
