// The frame buffer across processes, its damage counter, the vertical blank, the PNG writer and
// the sink pump.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <atomic>
#include <cstring>
#include <future>
#include <thread>
#include <vector>

#include "handset/host/root.h"
#include "handset/host/screen.h"
#include "handset/testing/child_process.h"
#include "handset/testing/handset_test.h"
#include "screen_test_pattern.h"
#include "windows.h"

namespace {

using hs::screen::FrameBuffer;

// Codes of 128 and up become -1, which keeps them apart from the child's own answers: 0 for
// success, 1 for a wrong picture, 2 for bad arguments and 3 for no screen DC.
int RunChild(const char* what) {
    int rc = hs::testing::ChildProcess(hs::BinDir() + "/screen_test_child", {what}).Wait();
    return rc >= 128 ? -1 : rc;
}

// Counts sixtieths of a second from the monotonic clock's zero, the same way the frame buffer code
// does. The product is taken in 128 bits because nanoseconds times 60 would pass 64 bits after not
// quite five years of uptime.
int64_t FrameIndex() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    __int128 ns = __int128(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    return int64_t(ns * 60 / 1000000000);
}

// The picture in a PNG file, narrowed back to 5-6-5.
std::vector<uint16_t> ReadPng(const std::string& path, int* width, int* height) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    // libpng's simplified reader wants a zeroed record with its version set before the first call.
    image.version = PNG_IMAGE_VERSION;
    std::vector<uint16_t> out;
    // A file that cannot be read gives an empty vector and leaves width and height as they were.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return out;
    *width = int(image.width);
    *height = int(image.height);
    for (size_t i = 0; i + 2 < rgb.size(); i += 3) {
        // Keeps the top 5, 6 and 5 bits of the channels, so 255, 0, 0 becomes 0xF800 and the low
        // bits added by widening drop out.
        out.push_back(uint16_t(((rgb[i] & 0xF8) << 8) | ((rgb[i + 1] & 0xFC) << 3) | (rgb[i + 2] >> 3)));
    }
    return out;
}

}  // namespace

TEST(Screen, IsTheHandsetsSizeInOneSharedRegion) {
    FrameBuffer fb = hs::screen::Screen();
    ASSERT_NE(fb.pixels, nullptr);
    EXPECT_EQ(fb.width, 480);
    EXPECT_EQ(fb.height, 640);
    EXPECT_EQ(fb.stride, 480);
    EXPECT_EQ(hs::screen::Screen().pixels, fb.pixels);
}

// One process draws, another reads exactly those pixels; both ways round.
TEST(Screen, PixelsDrawnInOneProcessAreReadInAnother) {
    ASSERT_EQ(RunChild("draw"), 0);
    FrameBuffer fb = hs::screen::Screen();
    EXPECT_EQ(screen_test::Mismatches(fb), 0);

    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    // The child has already left the pattern on the screen. Blacking it out, and checking that it
    // is gone, means the second child can only pass on what this process draws.
    PatBlt(screen, 0, 0, fb.width, fb.height, BLACKNESS);
    ASSERT_GT(screen_test::Mismatches(fb), 0);
    screen_test::Draw(screen);
    DeleteDC(screen);
    EXPECT_EQ(RunChild("check"), 0);
}

TEST(Screen, DamageWakesAWaiterAndTimesOut) {
    // Read before the thread starts, so it does not matter whether the drawing or the wait comes
    // first: WaitForDamage compares the count with this value before it sleeps.
    uint32_t seen = hs::screen::DamageCount();
    // Nothing draws in these 20 ms, so the wait has to run out and answer false.
    EXPECT_FALSE(hs::screen::WaitForDamage(seen, 20));
    std::promise<bool> woke;
    std::thread waiter([&] { woke.set_value(hs::screen::WaitForDamage(seen, INFINITE)); });
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    SetPixel(screen, 1, 1, RGB(255, 255, 255));
    EXPECT_TRUE(woke.get_future().get());
    waiter.join();
    EXPECT_NE(hs::screen::DamageCount(), seen);
    // Drawing outside the screen reports nothing.
    uint32_t now = hs::screen::DamageCount();
    SetPixel(screen, -5, -5, 0);
    EXPECT_EQ(hs::screen::DamageCount(), now);
    DeleteDC(screen);
}

TEST(Screen, VerticalBlankStartsEachFrame) {
    for (int i = 0; i < 3; ++i) {
        // Taken before the wait, which ends at the start of the next frame. At 100 ms the index is
        // 6; the wait ends at 116,666,667 ns, where it is 7.
        int64_t before = FrameIndex();
        hs::screen::WaitForVerticalBlank();
        EXPECT_GT(FrameIndex(), before);
    }
}

TEST(Screen, PngHoldsExactlyThePixels) {
    // Any 5-6-5 picture: every value of a channel appears.
    std::vector<uint16_t> pixels(64 * 33);
    // Multiplying scatters neighbouring indexes over the 16 bits: 0 gives 0 and 1 gives 0x6EF3.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint16_t(i * 2654435761u >> 7);
    FrameBuffer picture{pixels.data(), 64, 33, 64};
    std::string path = hs::testing::TestRoot() + "/shot.png";
    std::string error;
    ASSERT_TRUE(hs::screen::WritePng(picture, path, &error)) << error;
    int w = 0, h = 0;
    EXPECT_EQ(ReadPng(path, &w, &h), pixels);
    EXPECT_EQ(w, 64);
    EXPECT_EQ(h, 33);

    // The frame buffer itself, through the sink the screenshot verb uses.
    HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
    screen_test::Draw(screen);
    DeleteDC(screen);
    hs::screen::PngSink sink(path);
    FrameBuffer fb = hs::screen::Screen();
    ASSERT_TRUE(sink.Present(fb)) << sink.error();
    std::vector<uint16_t> shown = ReadPng(path, &w, &h);
    // Comparing one unbroken run of pixels works because Screen() returns a stride equal to the
    // width.
    EXPECT_EQ(shown, std::vector<uint16_t>(fb.pixels, fb.pixels + size_t(fb.width) * fb.height));

    // The directory does not exist, so opening the temporary file already fails and the reason
    // must reach error.
    EXPECT_FALSE(hs::screen::WritePng(picture, hs::testing::TestRoot() + "/no/such/dir/shot.png", &error));
    EXPECT_FALSE(error.empty());
}

TEST(Screen, PumpPresentsAtStartAndAfterEachChange) {
    struct CountingSink : hs::screen::FrameSink {
        std::atomic<int> presents{0};
        std::promise<void> first;
        bool Present(const FrameBuffer&) override {
            // Only the first call may set the promise; setting it a second time would throw.
            if (++presents == 1) first.set_value();
            return true;
        }
    } sink;
    std::thread drawer([&] {
        // Holds the drawing back until the first picture has been presented, so that it cannot be
        // part of that picture and must cause a second.
        sink.first.get_future().wait();
        HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
        SetPixel(screen, 3, 3, RGB(1, 2, 3));
        DeleteDC(screen);
    });
    // PumpFrames asks this after each Present, so it returns as soon as the second picture is out.
    hs::screen::PumpFrames(sink, [&] { return sink.presents < 2; });
    drawer.join();
    EXPECT_EQ(sink.presents, 2);
}
