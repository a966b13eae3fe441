// The render cache: its picture's size, reuse and validity.
#include <gtest/gtest.h>

#include "frame/render_cache.h"

namespace {

TEST(RenderCacheTest, AnEmptyClientAreaGivesTheScreenWidthBy157AndTheSameSizeKeepsThePicture) {
    RenderCache cache;
    ASSERT_EQ(S_OK, cache.OnResize(nullptr, 0, 0, 0, 0));
    EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), cache.GetBounds().width);
    EXPECT_EQ(157, cache.GetBounds().height);

    // The last two arguments are a width and a height, not edges: the later call with 52 and 400
    // gives a height of 400, not 348.
    ASSERT_EQ(S_OK, cache.OnResize(nullptr, 0, 52, 480, 588));
    HBITMAP picture = cache.GetBitmap();
    ASSERT_NE(nullptr, picture);
    EXPECT_FALSE(cache.IsContentsValid());
    HDC screen = GetDC(nullptr);
    ASSERT_NE(nullptr, cache.BeginDraw(nullptr));
    cache.EndDraw(screen);
    EXPECT_TRUE(cache.IsContentsValid()) << "valid after the first copy";

    ASSERT_EQ(S_OK, cache.OnResize(nullptr, 0, 52, 480, 588));
    EXPECT_EQ(picture, cache.GetBitmap()) << "the same size reuses the picture";
    // Reusing the bitmap does not keep its contents valid; after a resize to the same size the
    // picture has to be drawn again.
    EXPECT_FALSE(cache.IsContentsValid());
    ASSERT_EQ(S_OK, cache.OnResize(nullptr, 0, 52, 480, 400));
    EXPECT_EQ(400, cache.GetBounds().height);
    ReleaseDC(nullptr, screen);
}

}  // namespace
