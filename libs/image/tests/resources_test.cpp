// qorLoadImageFromResource and qorLoadIconFromResource on this program's own resources.
#include <gtest/gtest.h>

#include "image_test_ids.h"
#include "image_test_support.h"
#include "qorImage.h"

using namespace qorimage_test;

namespace {

// Loads a bitmap and an icon from the running program's own resources and checks what comes back.
// Self names the module to search; GetModuleHandleW adds no reference, so there is nothing to
// release. The loaded objects belong to the tests, which free them.
HINSTANCE Self() {
    return GetModuleHandleW(nullptr);
}

TEST(ResourceImages, ABitmapResourceLoadsAtItsOwnSizeAndPixels) {
    HBITMAP bitmap = qorLoadImageFromResource(Self(), IDB_PATTERN);
    ASSERT_NE(bitmap, nullptr);
    Picture picture;
    ASSERT_TRUE(ReadDib(bitmap, &picture));
    EXPECT_EQ(picture.width, 3);
    EXPECT_EQ(picture.height, 2);
    EXPECT_EQ(picture.bitsPerPixel, 24);
    // Six values for 3 x 2 pixels, as 0xRRGGBB; the top byte is 0 because 24-bit pixels carry no
    // alpha.
    const std::vector<uint32_t> expected = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF, 0x808080, 0x000000};
    EXPECT_EQ(picture.pixels, expected);
    EXPECT_TRUE(DeleteObject(bitmap));
}

TEST(ResourceImages, AnIconResourceLoadsAtItsOwnSize) {
    HICON icon = qorLoadIconFromResource(Self(), IDI_BADGE);
    ASSERT_NE(icon, nullptr);
    ICONINFO info = {};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour = {};
    ASSERT_EQ(GetObjectW(info.hbmColor, sizeof colour, &colour), static_cast<int>(sizeof colour));
    EXPECT_EQ(colour.bmWidth, 20);  // not the default 32 x 32
    EXPECT_EQ(colour.bmHeight, 20);
    // These two bitmaps are the caller's own, made by GetIconInfo, and have to be deleted apart
    // from the icon.
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    EXPECT_TRUE(DestroyIcon(icon));
}

TEST(ResourceImages, MissingResourcesGiveNull) {
    EXPECT_EQ(qorLoadImageFromResource(Self(), IDB_MISSING), nullptr);
    EXPECT_EQ(qorLoadIconFromResource(Self(), IDB_MISSING), nullptr);
    // The id exists, but as an icon, so the lookup has to go by type as well as by id.
    EXPECT_EQ(qorLoadImageFromResource(Self(), IDI_BADGE), nullptr) << "an icon is no bitmap";
}

}  // namespace
