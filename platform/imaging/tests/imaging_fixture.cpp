/*
 * Moves bytes between host files, handset files and the tests, and takes a loaded bitmap apart so
 * that its pixels can be compared. ReadDib hides the storage order: callers see the top row first
 * whichever way the section lies. Failures are reported through gtest, so the helpers must run
 * inside a test.
 */
#include "imaging_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "handset/files.h"
#include "handset/handles.h"

namespace imaging_test {

Bytes ReadHostFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in.good()) << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteCeFile(const wchar_t* cePath, const Bytes& bytes) {
    HANDLE file =
        CreateFileW(cePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    // A failed assertion leaves this function only; the calling test goes on.
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(file, bytes.data(), DWORD(bytes.size()), &written, nullptr));
    ASSERT_EQ(written, bytes.size());
    CloseHandle(file);
}

std::string ToString(const Bgra& p) {
    char text[40];
    std::snprintf(text, sizeof text, "(b %d g %d r %d a %d)", p.b, p.g, p.r, p.a);
    return text;
}

DibPixels ReadDib(HBITMAP bitmap) {
    DibPixels out;
    DIBSECTION ds{};
    EXPECT_EQ(GetObjectW(bitmap, sizeof ds, &ds), int(sizeof ds));
    EXPECT_NE(ds.dsBm.bmBits, nullptr);
    if (!ds.dsBm.bmBits) return out;
    out.width = ds.dsBm.bmWidth;
    out.height = ds.dsBm.bmHeight;
    out.bits = ds.dsBm.bmBitsPixel;
    out.headerHeight = ds.dsBmih.biHeight;
    out.compression = ds.dsBmih.biCompression;
    auto* base = static_cast<const uint8_t*>(ds.dsBm.bmBits);
    for (int y = 0; y < out.height; ++y) {
        // In a bottom-up section of 12 rows, the top row is memory row 11.
        int memoryRow = out.headerHeight < 0 ? y : out.height - 1 - y;
        const uint8_t* row = base + size_t(memoryRow) * size_t(ds.dsBm.bmWidthBytes);
        // The whole stride is copied, so a row may end in padding bytes.
        out.rows.emplace_back(row, row + ds.dsBm.bmWidthBytes);
        if (out.bits == 32) {
            for (int x = 0; x < out.width; ++x) {
                const uint8_t* p = row + 4 * x;
                out.pixels.push_back(Bgra{p[0], p[1], p[2], p[3]});
            }
        }
    }
    return out;
}

}  // namespace imaging_test
