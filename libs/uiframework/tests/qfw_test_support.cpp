/*
 * Gives the tests their raw material: files written under CE paths, DIB sections to fill and draw
 * on, and PNG pictures built in memory. The two PNG makers fill an R, G, B, A byte array and pass
 * it to EncodeRgba, which has libpng append its output to a string that WriteFile can store.
 * InstallTestSkins copies host files through InstallFile, which ends in the same WriteFile. A Dib
 * must outlive a DibDC made on it.
 */
#include "qfw_test_support.h"

#include <png.h>

#include <cstring>

namespace qfwtest {

// Replaces a file that is already there. Inside, the leading :: picks the Win32 call, which this
// function's own name would otherwise hide.
void WriteFile(const std::wstring& cePath, const std::string& bytes) {
    HANDLE file =
        CreateFileW(cePath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    ::WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
    CloseHandle(file);
}

Dib::Dib(int w, int h, int bitsPerPixel) : width(w), height(h), bpp(bitsPerPixel) {
    if (bitsPerPixel == 16) {
        bitmap = CreateDIB16(nullptr, w, h, &bits, TRUE, 16);
        return;
    }
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    // A negative height makes the rows run top-down, so that Pixel32(0, 0) is the top left pixel.
    info.bmiHeader.biHeight = -h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = static_cast<WORD>(bitsPerPixel);
    info.bmiHeader.biCompression = BI_RGB;
    bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
}

Dib::~Dib() {
    if (bitmap) DeleteObject(bitmap);
}

void Dib::Fill32(DWORD value) {
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Pixel32(x, y) = value;
}

void Dib::Fill16(WORD value) {
    // Goes by Stride(), so the padding of a row stays untouched: at width 3 a row has 6 bytes of
    // pixels and takes 8.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) Pixel16(x, y) = value;
}

// m_dc is declared before m_previous and so is ready when SelectObject needs it.
DibDC::DibDC(Dib& dib) : m_dc(CreateCompatibleDC(nullptr)), m_previous(SelectObject(m_dc, dib.bitmap)) {}
DibDC::~DibDC() {
    // The Dib's bitmap has to leave the DC first, as GDI does not delete a bitmap that is still
    // selected.
    SelectObject(m_dc, m_previous);
    DeleteDC(m_dc);
}

namespace {
// libpng calls this for each piece of output; the io pointer is EncodeRgba's string.
void Append(png_structp png, png_bytep data, png_size_t length) {
    static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

std::string EncodeRgba(int width, int height, const std::vector<BYTE>& rgba) {
    std::string out;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_set_write_fn(png, &out, Append, nullptr);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<BYTE*>(&rgba[static_cast<size_t>(y * width * 4)]));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}
}  // namespace

std::string PngOfColumns(int width, int height, DWORD (*colour)(int x)) {
    std::vector<BYTE> rgba(static_cast<size_t>(width * height * 4));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const DWORD c = colour(x);  // 0xAARRGGBB, not premultiplied
            BYTE* p = &rgba[static_cast<size_t>((y * width + x) * 4)];
            // For example, 0x80FF4000 is stored as FF, 40, 00, 80.
            p[0] = static_cast<BYTE>(c >> 16);
            p[1] = static_cast<BYTE>(c >> 8);
            p[2] = static_cast<BYTE>(c);
            p[3] = static_cast<BYTE>(c >> 24);
        }
    return EncodeRgba(width, height, rgba);
}

std::string SolidPng(int width, int height, BYTE r, BYTE g, BYTE b, BYTE a) {
    std::vector<BYTE> rgba(static_cast<size_t>(width * height * 4));
    for (size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = r;
        rgba[i + 1] = g;
        rgba[i + 2] = b;
        rgba[i + 3] = a;
    }
    return EncodeRgba(width, height, rgba);
}

}  // namespace qfwtest

#include <fstream>
#include <sstream>

namespace qfwtest {

void InstallFile(const std::string& hostPath, const std::wstring& cePath) {
    // Binary mode keeps the bytes as they are. A missing or empty host file gives an empty CE
    // file.
    std::ifstream in(hostPath, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    WriteFile(cePath, bytes.str());
}

// The skin gains the qfw_ prefix on the way; the pictures keep their names.
void InstallTestSkins() {
    InstallFile(std::string(QFW_TEST_SKINS) + "/gallery.xml", L"\\Windows\\qfw_gallery.xml");
    InstallFile(std::string(QFW_TEST_PICTURES) + "/qfw_caption.png", L"\\Windows\\qfw_caption.png");
    InstallFile(std::string(QFW_TEST_PICTURES) + "/qfw_caption_qvga.png", L"\\Windows\\qfw_caption_qvga.png");
    InstallFile(std::string(QFW_TEST_PICTURES) + "/qfw_button.png", L"\\Windows\\qfw_button.png");
}

}  // namespace qfwtest
