/*
 * Turns the index text of a layout property into picture paths and loads them. Each function goes
 * through ImageFactory's name list, which must be filled beforehand, or every index fails. The
 * names are resolved before any loading starts, so a bad index leaves the image or grid untouched.
 */
#include "base/image_property.h"

#include "base/image.h"
#include "base/image3grid.h"
#include "base/image_factory.h"
#include "base/property_values.h"

namespace {

constexpr int kPathChars = 260;

}  // namespace

HRESULT ResolveImageProperty(wchar_t* buffer, int size, const wchar_t* text) {
    if (buffer == nullptr || text == nullptr || size < 1) return E_INVALIDARG;
    buffer[0] = L'\0';
    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) return E_FAIL;
    // Text that does not start with a number gives 0 and so picks the first entry.
    const wchar_t* name = factory->GetImageName(int(_wtol(text)));
    if (name == nullptr) return E_FAIL;
    size_t length = wcslen(name);
    // A name of 259 characters fits a buffer of 260; one of 260 does not, as the terminator needs
    // a place.
    if (length >= size_t(size)) return E_FAIL;  // never an unterminated name
    wmemcpy(buffer, name, length);
    wmemset(buffer + length, L'\0', size_t(size) - length);
    return S_OK;
}

HRESULT InitImageByProperty(Image* image, const wchar_t* text) {
    if (image == nullptr || text == nullptr) return E_INVALIDARG;
    wchar_t path[kPathChars] = {};
    HRESULT hr = ResolveImageProperty(path, kPathChars, text);
    if (FAILED(hr)) return hr;
    return image->Initialize(path, 0, 0, 0, TRUE);
}

HRESULT InitImage3GridByProperty(Image3Grid* grid, const wchar_t* text) {
    if (grid == nullptr || text == nullptr) return E_INVALIDARG;
    int indices[3] = {0, 0, 0};
    // Numbers missing from the text keep the 0 set above and mean the first entry.
    ParseIntList(indices, 3, text, nullptr);
    ImageFactory* factory = ImageFactory::Instance();
    if (factory == nullptr) return E_FAIL;
    const wchar_t* left = factory->GetImageName(indices[0]);
    const wchar_t* middle = factory->GetImageName(indices[1]);
    const wchar_t* right = factory->GetImageName(indices[2]);
    if (left == nullptr || middle == nullptr || right == nullptr) return E_FAIL;
    // With a width of 0 there is no space between the ends, so no tiles exist until SetRect is
    // called.
    return grid->Initialize(left, middle, right, 0, 0, 0, 0, 0);
}
