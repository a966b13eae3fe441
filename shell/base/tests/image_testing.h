// What the image tests share: PNG pictures written into the handset's file system, an imaging
// factory in the COM class table that counts decodings and can make draws fail, and the trace
// lines of this process.
#pragma once

#include <png.h>
#include <windows.h>
#include <zlib.h>

#include <atomic>
#include <cstdint>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "handset/host/com.h"
#include "handset/host/debuglog.h"
#include "handset/host/text.h"

// Makes pictures for tests and watches how the code under test decodes and draws them. After
// InstallCountingFactory, a request for the imaging factory class yields a CountingFactory, which
// passes creation calls to the real factory and wraps each resulting picture in a CountingImage;
// both record into the shared Counters. A test installs first, sets failingPictures if it wants
// failures, runs its code, reads Count() and ends with RemoveCountingFactory. WritePng and
// TraceCount stand apart from this and need no install.
HS_COM_INTERFACE(IImage, IID_IImage, IUnknown);
HS_COM_INTERFACE(IImagingFactory, IID_IImagingFactory, IUnknown);

namespace image_testing {

struct Rgba {
    uint8_t r, g, b, a;
};
using PixelAt = std::function<Rgba(int x, int y)>;

// A PNG of width x height; pixelsPerMetre 0 writes no pHYs (96 dpi).
inline void WritePng(const wchar_t* cePath, int width, int height, const PixelAt& pixel,
                     uint32_t pixelsPerMetre = 0) {
    // A failed ASSERT leaves this function alone, so the calling test carries on unless it checks
    // for the failure.
    std::vector<uint8_t> rgba;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgba p = pixel(x, y);
            rgba.insert(rgba.end(), {p.r, p.g, p.b, p.a});
        }
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGBA;
    png_alloc_size_t size = 0;
    // Given no memory, libpng reports the size needed; the second call encodes and sets size to
    // the bytes written.
    ASSERT_TRUE(png_image_write_to_memory(&image, nullptr, &size, 0, rgba.data(), 0, nullptr));
    std::vector<uint8_t> file(size);
    ASSERT_TRUE(png_image_write_to_memory(&image, file.data(), &size, 0, rgba.data(), 0, nullptr));
    file.resize(size);
    if (pixelsPerMetre != 0) {
        // Nine data bytes: x and y density, high byte first, then unit 1 for the metre. 3780
        // (about 96 dpi) becomes 00 00 0E C4, twice.
        std::vector<uint8_t> chunk = {0, 0, 0, 9, 'p', 'H', 'Y', 's'};
        for (int n = 0; n < 2; ++n) {
            for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(pixelsPerMetre >> (8 * i)));
        }
        chunk.push_back(1);
        // The CRC covers type and data, 4 + 9 = 13 bytes, but not the length field.
        uint32_t crc = uint32_t(crc32(0, &chunk[4], 13));
        for (int i = 3; i >= 0; --i) chunk.push_back(uint8_t(crc >> (8 * i)));
        // 33 is the 8-byte signature plus the 25 bytes of IHDR; pHYs has to stand before the image
        // data.
        file.insert(file.begin() + 33, chunk.begin(), chunk.end());  // after IHDR
    }
    HANDLE out =
        CreateFileW(cePath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(out, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    ASSERT_TRUE(WriteFile(out, file.data(), DWORD(file.size()), &written, nullptr));
    CloseHandle(out);
}

inline PixelAt Solid(Rgba colour) {
    return [colour](int, int) { return colour; };
}

// ---------------------------------------------------------------------------------------------
// The counting factory

struct Counters {
    std::atomic<int> decodes{0};
    // The next this-many pictures made fail every draw; later ones draw.
    std::atomic<int> failingPictures{0};
    std::atomic<int> draws{0};
    // Has meaning only while lastHadSource is true; a draw without a source rectangle leaves the
    // old value here.
    RECT lastSource{};
    bool lastHadSource = false;
};
inline Counters& Count() {
    static Counters counters;
    return counters;
}

// Takes over the caller's reference to real and releases it when destroyed. Thumbnails come back
// unwrapped, so draws on them are not counted.
class CountingImage final : public hs::com::Object<IImage> {
public:
    CountingImage(IImage* real, bool failing) : real_(real), failing_(failing) {}
    ~CountingImage() override { real_->Release(); }

    HRESULT STDMETHODCALLTYPE GetPhysicalDimension(SIZE* size) override {
        return real_->GetPhysicalDimension(size);
    }
    HRESULT STDMETHODCALLTYPE GetImageInfo(ImageInfo* info) override { return real_->GetImageInfo(info); }
    HRESULT STDMETHODCALLTYPE Draw(HDC hdc, const RECT* dst, const RECT* src) override {
        // Counted before failing_ is looked at, so failed draws are included.
        ++Count().draws;
        Count().lastHadSource = src != nullptr;
        if (src) Count().lastSource = *src;
        return failing_ ? E_FAIL : real_->Draw(hdc, dst, src);
    }
    HRESULT STDMETHODCALLTYPE GetThumbnailImage(UINT w, UINT h, IImage** thumb) override {
        return real_->GetThumbnailImage(w, h, thumb);
    }

private:
    IImage* real_;
    bool failing_;
};

inline IImagingFactory*& RealFactory() {
    static IImagingFactory* real = nullptr;
    return real;
}

class CountingFactory final : public hs::com::Object<IImagingFactory> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** object) {
        return hs::com::CreateInstance<CountingFactory>(outer, riid, object);
    }
    HRESULT STDMETHODCALLTYPE CreateImageFromStream(IStream* stream, IImage** image) override {
        return Wrap(RealFactory()->CreateImageFromStream(stream, image), image);
    }
    HRESULT STDMETHODCALLTYPE CreateImageFromFile(const WCHAR* name, IImage** image) override {
        return Wrap(RealFactory()->CreateImageFromFile(name, image), image);
    }
    HRESULT STDMETHODCALLTYPE CreateImageFromBuffer(const void* buffer, UINT size, IImage** image) override {
        return Wrap(RealFactory()->CreateImageFromBuffer(buffer, size, image), image);
    }

private:
    static HRESULT Wrap(HRESULT hr, IImage** image) {
        // A failed creation counts as no decode and uses up no failing picture.
        if (FAILED(hr)) return hr;
        ++Count().decodes;
        // With failingPictures at 2, fetch_sub returns 2, 1, 0: two pictures fail and the third
        // draws. The counter goes on below zero, so assign it rather than add to it.
        bool failing = Count().failingPictures.fetch_sub(1) > 0;
        *image = new CountingImage(*image, failing);
        return hr;
    }
};

// Puts the counting factory in the imaging factory's place for the rest of this process (once)
// and starts COM on the calling thread until RemoveCountingFactory; the counters start at 0.
inline void InstallCountingFactory() {
    ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
    Count().decodes = 0;
    Count().failingPictures = 0;
    Count().draws = 0;
    Count().lastHadSource = false;
    // A second swap would fetch the counting factory as the real one, and its calls would forward
    // to themselves without end.
    if (RealFactory() != nullptr) return;
    ASSERT_EQ(CoCreateInstance(CLSID_ImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IImagingFactory,
                               reinterpret_cast<void**>(&RealFactory())),
              S_OK);
    ASSERT_TRUE(hs::com::RemoveClass(CLSID_ImagingFactory));
    ASSERT_TRUE(hs::com::AddClass(CLSID_ImagingFactory, nullptr, &CountingFactory::Create));
}

inline void RemoveCountingFactory() {
    CoUninitialize();
}

// ---------------------------------------------------------------------------------------------
// Traces

// How many of this process's debug-log lines so far are exactly `text`.
inline int TraceCount(const wchar_t* text) {
    std::string wanted = hs::ToUtf8(text);
    std::ifstream in(hs::debuglog::Path(), std::ios::binary);
    int count = 0;
    for (std::string line; std::getline(in, line);) {
        // Lines that do not parse and records of other processes are passed over. The count covers
        // the whole log, so compare before and after to judge one step.
        hs::debuglog::Record record;
        if (hs::debuglog::ParseRecord(line, &record) && record.pid == long(GetCurrentProcessId()) &&
            record.text == wanted) {
            ++count;
        }
    }
    return count;
}

}  // namespace image_testing
