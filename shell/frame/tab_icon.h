// TabIcon: one tab's three picture-and-mask pairs, made by the frame from the tab's layout entry
// and owned by the tab strip.
#pragma once

#include <windows.h>

class ImageFactory;

class TabIcon {
public:
    TabIcon() = default;
    TabIcon(const TabIcon&) = delete;
    TabIcon& operator=(const TabIcon&) = delete;
    virtual ~TabIcon();  // deletes every bitmap it holds

    HBITMAP tabIcon = nullptr;  // "tab_icon": centred on the slider
    HBITMAP tabIconMask = nullptr;
    HBITMAP stripIcon = nullptr;  // "tab_bg_icon": the tab's cell of the icon strip
    HBITMAP stripIconMask = nullptr;
    HBITMAP bigIcon = nullptr;  // "big_icon": while the slider is dragged
    HBITMAP bigIconMask = nullptr;
};

// Loads an image (and its mask, when a name and a slot are given) by name, outside the image cache,
// into 16-bit bitmaps. On success the slots' previous bitmaps are deleted and replaced; on failure
// nothing changes. True only when every requested bitmap was made.
bool LoadBitmapPair(ImageFactory* factory, const wchar_t* imageName, const wchar_t* maskName,
                    HBITMAP* imageSlot, HBITMAP* maskSlot);

// A 16-bit bitmap of the picture's natural size, drawn on black. A draw that fails is tried once
// more on a fresh decoding of `name` (when factory and name are given). Null on failure.
HBITMAP ImageToBitmap(IImage* image, ImageFactory* factory, const wchar_t* name);

// A bitmap `width` wide and as high as the middle picture, starting black: the left picture at 0,
// the right one at the right edge, the middle one repeated between them and cut to fit. Pictures
// are indices of the layout's image list; -1 means no part (the middle one is required).
HBITMAP CreateThreePartBitmap(int left, int middle, int right, int width);
