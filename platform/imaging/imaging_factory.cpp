// The imaging factory's COM class: picture files, streams and buffers decoded into PictureImage.
#include <algorithm>
#include <new>
#include <vector>

#include "decoders.h"
#include "handset/errors.h"
#include "handset/files.h"
#include "handset/handles.h"
#include "handset/kernel.h"
#include "picture_image.h"

namespace hs::imaging {

namespace {

constexpr ULONG kStreamChunk = 64 * 1024;

// Success needs its own case: HRESULT_FROM_WIN32 of zero is S_OK, and a failed call that left no
// code would look like a success. It becomes E_FAIL instead.
HRESULT FromWin32(DWORD error) {
    if (error == ERROR_NOT_ENOUGH_MEMORY || error == ERROR_OUTOFMEMORY) return E_OUTOFMEMORY;
    return error == ERROR_SUCCESS ? E_FAIL : HRESULT_FROM_WIN32(error);
}

HRESULT ReadWholeFile(const WCHAR* path, std::vector<uint8_t>* bytes) {
    DWORD error = ERROR_SUCCESS;
    return ReadPictureFile(path, bytes, &error) ? S_OK : FromWin32(error);
}

// Reads from the stream's current position until a read brings no bytes. A short read is not taken
// as the end, since a stream may deliver less than was asked for.
HRESULT ReadWholeStream(IStream* stream, std::vector<uint8_t>* bytes) {
    try {
        for (;;) {
            size_t at = bytes->size();
            // Checked before each further read, so the buffer exceeds the limit by at most one
            // chunk. A stream of exactly 64 MiB passes: one more read returns 0 and ends the loop.
            if (at > kMaxPictureFileBytes) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
            bytes->resize(at + kStreamChunk);
            ULONG got = 0;
            HRESULT hr = stream->Read(bytes->data() + at, kStreamChunk, &got);
            if (FAILED(hr)) return hr;
            // Trims the chunk to what arrived: at 65536 with 100 bytes read, the size becomes
            // 65636. The min keeps a stream that reports more than it was asked for from growing
            // the buffer with bytes it never wrote.
            bytes->resize(at + std::min(got, kStreamChunk));
            if (got == 0) break;
        }
    } catch (const std::bad_alloc&) {
        // The exception becomes a result code here, so it does not cross the COM interface.
        return E_OUTOFMEMORY;
    }
    return bytes->empty() ? HRESULT_FROM_WIN32(ERROR_INVALID_DATA) : S_OK;
}

// The three methods differ only in where the bytes come from; each passes them to
// CreatePictureImage. They clear *image before any other check, so a caller finds null there after
// a failure.
class ImagingFactory final : public com::Object<IImagingFactory> {
public:
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppvObject) {
        return com::CreateInstance<ImagingFactory>(outer, riid, ppvObject);
    }

    HRESULT STDMETHODCALLTYPE CreateImageFromStream(IStream* stream, IImage** image) override {
        if (!image) return E_POINTER;
        *image = nullptr;
        if (!stream) return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        HRESULT hr = ReadWholeStream(stream, &bytes);
        return FAILED(hr) ? hr : CreatePictureImage(bytes, image);
    }

    HRESULT STDMETHODCALLTYPE CreateImageFromFile(const WCHAR* filename, IImage** image) override {
        if (!image) return E_POINTER;
        *image = nullptr;
        if (!filename || !*filename) return E_INVALIDARG;
        std::vector<uint8_t> bytes;
        HRESULT hr = ReadWholeFile(filename, &bytes);
        return FAILED(hr) ? hr : CreatePictureImage(bytes, image);
    }

    HRESULT STDMETHODCALLTYPE CreateImageFromBuffer(const void* buffer, UINT size, IImage** image) override {
        if (!image) return E_POINTER;
        *image = nullptr;
        if (!buffer) return E_INVALIDARG;
        if (size == 0 || size > kMaxPictureFileBytes) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
        // The span only views the caller's buffer, with no copy made here.
        return CreatePictureImage(FileBytes(static_cast<const uint8_t*>(buffer), size), image);
    }
};

const com::ClassRegistration kImagingFactoryClass(CLSID_ImagingFactory, nullptr, &ImagingFactory::Create);

}  // namespace

// Decodes into a DIB section that the local canvas owns, so a failed decode deletes it on return.
// The resolution is read from the file's bytes because the canvas keeps only pixels and size.
HRESULT CreatePictureImage(FileBytes file, IImage** image) {
    *image = nullptr;
    DibCanvas canvas;
    DWORD error = ERROR_SUCCESS;
    if (!DecodePicture(file, canvas, &error)) return FromWin32(error);
    return PictureImage::Create(canvas, ReadResolution(file), image);
}

}  // namespace hs::imaging
