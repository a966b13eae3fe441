// Image properties of the layout file: a decimal index (or three) into ImageFactory's image-name
// list, resolved to paths and loaded into images.
#pragma once

#include <windows.h>

class Image;
class Image3Grid;

// The path of the entry the text's index names, terminated, in a buffer of `size` characters (the
// rest zero-filled). E_INVALIDARG for a null buffer or text or a size below 1; E_FAIL when the
// factory cannot be had, the index has no entry, or the name does not fit (the buffer then holds
// an empty text).
HRESULT ResolveImageProperty(wchar_t* buffer, int size, const wchar_t* text);

// Image::Initialize of the resolved path (absolute, at (0, 0), cached). When the property cannot
// be resolved the image is left as it was.
HRESULT InitImageByProperty(Image* image, const wchar_t* text);

// Three indices (left, middle, right; missing ones 0) into Image3Grid::Initialize with the
// rectangle (0, 0, 0, 0) and absolute paths; the widget sets the rectangle later.
HRESULT InitImage3GridByProperty(Image3Grid* grid, const wchar_t* text);
