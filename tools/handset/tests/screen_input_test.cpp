// The tool's screen, input and process verbs against a real window program of the handset:
// run, screenshot, tap, drag, key, ps, stop, and view without a display.
#include <png.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "handset/host/screen.h"
#include "handset/testing/handset_test.h"
#include "view_test_support.h"

namespace {

using hs::testing::TestRoot;
using tool_runner::Result;
using tool_runner::RunTool;
using view_test::TestWindow;

bool Contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

// A PNG as 0xRRGGBB pixels; empty when it cannot be read.
std::vector<uint32_t> ReadPng(const std::string& path, int* width, int* height) {
    // libpng's simplified interface wants the structure zeroed and its version set before the
    // first call.
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    // On failure width and height keep the caller's values, so callers set them to 0 first.
    if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
    // Set after the header is read, which fills in the file's own format, and before the buffer is
    // sized, since PNG_IMAGE_SIZE counts on it. Any PNG then comes out as three bytes per pixel.
    image.format = PNG_FORMAT_RGB;
    std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
    *width = int(image.width);
    *height = int(image.height);
    std::vector<uint32_t> out;
    for (size_t i = 0; i + 2 < rgb.size(); i += 3)
        out.push_back(uint32_t(rgb[i]) << 16 | rgb[i + 1] << 8 | rgb[i + 2]);
    return out;
}

// The reverse of ReadPng: 0x112233 is written as the bytes 11 22 33. There must be width * height
// pixels, because libpng takes the buffer's extent from those two numbers.
void WritePng(const std::string& path, const std::vector<uint32_t>& pixels, int width, int height) {
    std::vector<uint8_t> rgb;
    for (uint32_t p : pixels) rgb.insert(rgb.end(), {uint8_t(p >> 16), uint8_t(p >> 8), uint8_t(p)});
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = png_uint_32(width);
    image.height = png_uint_32(height);
    image.format = PNG_FORMAT_RGB;
    // The row stride of 0 tells libpng that the rows follow each other without gaps.
    png_image_write_to_file(&image, path.c_str(), 0, rgb.data(), 0, nullptr);
}

TEST(ScreenVerbs, ScreenshotGivesExactlyThePixelsTheWindowPainted) {
    TestWindow window("shot", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    const std::string shot = TestRoot() + "/shot.png";
    Result r = RunTool({"screenshot", shot});
    ASSERT_EQ(r.exit, 0) << r.err;
    EXPECT_EQ(r.out, "");

    int width = 0, height = 0;
    std::vector<uint32_t> actual = ReadPng(shot, &width, &height);
    // Also catches a picture that could not be read, whose width is still 0. The index arithmetic
    // below relies on this size.
    ASSERT_EQ(width, 480);
    ASSERT_EQ(height, 640);
    // Everything outside the window is expected to be black.
    std::vector<uint32_t> expected(actual.size(), 0);
    for (int y = 60; y < 60 + 48; ++y) {
        for (int x = 40; x < 40 + 64; ++x) {
            // Rows of 480 pixels follow each other, so the window's first pixel (40, 60) has index
            // 60 * 480 + 40 = 28840.
            expected[size_t(y) * 480 + size_t(x)] =
                view_test::Rgb888(view_test::PatternPixel(x - 40, y - 60));
        }
    }
    if (actual != expected) {
        // Both pictures beside each other, for a look.
        std::filesystem::create_directories("screenshot-mismatch");
        std::filesystem::copy_file(shot, "screenshot-mismatch/actual.png",
                                   std::filesystem::copy_options::overwrite_existing);
        WritePng("screenshot-mismatch/expected.png", expected, width, height);
        // The search needs no bounds check: both vectors have the same size and are known to
        // differ. The index is turned back into a point for the message, 28840 into (40, 60).
        size_t first = 0;
        while (actual[first] == expected[first]) ++first;
        FAIL() << "first difference at (" << first % 480 << ", " << first / 480 << "); see "
               << std::filesystem::absolute("screenshot-mismatch").string();
    }
}

TEST(ScreenVerbs, ScreenshotOfBadPathsFailsAndWritesNothing) {
    Result none = RunTool({"screenshot"});
    EXPECT_EQ(none.exit, 2);
    EXPECT_TRUE(Contains(none.err, "usage")) << none.err;
    Result two = RunTool({"screenshot", "a.png", "b.png"});
    EXPECT_EQ(two.exit, 2);

    const std::string missing = TestRoot() + "/no/such/folder/shot.png";
    // The form is right but the folder does not exist, so this is a failure with exit 1 and not a
    // usage error with exit 2.
    Result r = RunTool({"screenshot", missing});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Contains(r.err, "handset: screenshot: cannot write")) << r.err;
    EXPECT_FALSE(std::filesystem::exists(missing));
}

TEST(InputVerbs, TapIsAButtonDownAndUpInTheClientCoordinatesOfTheWindowUnderIt) {
    TestWindow window("tap", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    struct Bad {
        std::vector<std::string> args;
        int exit;
        const char* message;
    };
    // Columns run from 0 to 479 and rows from 0 to 639, so 480 and 640 are the first values
    // outside. A bad point or form gives exit 2; a good point with no window under it gives 1.
    const Bad bad[] = {
        {{"tap", "480", "10"}, 2, "(480, 10) is outside the screen (480x640)"},
        {{"tap", "10", "640"}, 2, "outside the screen"},
        {{"tap", "-1", "10"}, 2, "outside the screen"},
        {{"tap", "1x", "10"}, 2, "is not a point"},
        {{"tap", "10"}, 2, "usage"},
        {{"tap", "300", "300"}, 1, "no window takes the touch at (300, 300)"},
    };
    for (const Bad& b : bad) {
        Result r = RunTool(b.args);
        EXPECT_EQ(r.exit, b.exit) << b.args[1];
        EXPECT_TRUE(Contains(r.err, b.message)) << r.err;
    }
    Result r = RunTool({"tap", "50", "65"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The point less the window's corner: 50 - 40 = 10 and 65 - 60 = 5. The refused taps above
    // must not have added events before these two.
    EXPECT_EQ(window.InputOf(2), (std::vector<std::string>{"down 10 5", "up 10 5"}));
    // The window's bottom-right pixel is still the window's.
    ASSERT_EQ(RunTool({"tap", "103", "107"}).exit, 0);
    // 40 + 64 - 1 = 103 and 60 + 48 - 1 = 107, which is (63, 47) inside the window. Index 3 is the
    // release of this second tap.
    EXPECT_EQ(window.InputOf(4)[3], "up 63 47");

    // A window in front takes the touch where it covers the other, in its own coordinates.
    TestWindow front("front", 90, 100, 30, 30);
    ASSERT_TRUE(front.Ready());
    // (100, 105) lies in both windows: the front one covers columns 90 to 119 and rows 100 to 129,
    // the other one reaches column 103 and row 107.
    ASSERT_EQ(RunTool({"tap", "100", "105"}).exit, 0);
    EXPECT_EQ(front.InputOf(2), (std::vector<std::string>{"down 10 5", "up 10 5"}));
    // Still the four events of its own two taps, so the covered window got nothing.
    EXPECT_EQ(window.Input().size(), 4u);
}

TEST(InputVerbs, DragIsAStreamOfMovesAlongTheLine) {
    TestWindow window("drag", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    Result r = RunTool({"drag", "45", "65", "95", "95", "100"});
    ASSERT_EQ(r.exit, 0) << r.err;
    // The number of moves is not fixed, so the test waits for the final release and not for a
    // count.
    std::vector<std::string> input = window.InputUntil("up 55 35");
    // Guards the access to the last but one event below.
    ASSERT_GE(input.size(), 4u);
    EXPECT_EQ(input.front(), "down 5 5");
    // The pen reaches the end point by a move before it is lifted there.
    EXPECT_EQ(input[input.size() - 2], "move 55 35");
    int lastX = 5, moves = 0;
    // Leaves out the first event, the press, and the last, the release; all between them must be
    // moves.
    for (size_t i = 1; i + 1 < input.size(); ++i) {
        int x = -1, y = -1;
        ASSERT_EQ(std::sscanf(input[i].c_str(), "move %d %d", &x, &y), 2) << input[i];
        EXPECT_GE(x, lastX) << input[i];
        // The line climbs 30 rows over 50 columns: at x = 30 it is at 5 + 25 * 30 / 50 = 20. One
        // pixel either way is allowed for rounding.
        EXPECT_NEAR(y, 5 + (x - 5) * 30 / 50, 1) << input[i] << " is off the line";
        lastX = x;
        ++moves;
    }
    // A single jump to the end point would pass the checks above, but it is not a stream.
    EXPECT_GE(moves, 3);

    EXPECT_EQ(RunTool({"drag", "45", "65", "95", "995"}).exit, 2);
    EXPECT_EQ(RunTool({"drag", "45", "65", "95", "95", "-5"}).exit, 2);
    EXPECT_EQ(RunTool({"drag", "45", "65", "95"}).exit, 2);
}

TEST(InputVerbs, KeyIsAKeyDownAndUpToTheForegroundWindow) {
    // Tried before the window exists, while nothing can have the foreground.
    Result nobody = RunTool({"key", "up"});
    EXPECT_EQ(nobody.exit, 1);
    EXPECT_EQ(nobody.err, "handset: key: no window has the foreground\n");

    TestWindow window("key", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    struct Case {
        const char* name;
        std::vector<std::string> input;
    };
    // Lower-case letters and digits send a key with its character in the middle. Capital A, # and
    // the two-byte UTF-8 letter send a character alone; C3 A9 is U+00E9, which is 233. The action
    // key wraps a complete Enter press in its own down and up.
    const Case cases[] = {
        {"up", {"keydown 0x26", "keyup 0x26"}},
        {"down", {"keydown 0x28", "keyup 0x28"}},
        {"left", {"keydown 0x25", "keyup 0x25"}},
        {"right", {"keydown 0x27", "keyup 0x27"}},
        {"action", {"keydown 0x86", "keydown 0x0D", "char 13", "keyup 0x0D", "keyup 0x86"}},
        {"soft1", {"keydown 0x70", "keyup 0x70"}},
        {"soft2", {"keydown 0x71", "keyup 0x71"}},
        {"talk", {"keydown 0x72", "keyup 0x72"}},
        {"end", {"keydown 0x73", "keyup 0x73"}},
        {"home", {"keydown 0x5B", "keyup 0x5B"}},
        {"back", {"keydown 0x1B", "char 27", "keyup 0x1B"}},
        {"a", {"keydown 0x41", "char 97", "keyup 0x41"}},
        {"7", {"keydown 0x37", "char 55", "keyup 0x37"}},
        {"A", {"char 65"}},
        {"#", {"char 35"}},
        {"\xC3\xA9", {"char 233"}},
    };
    // Collects what all keys so far should have sent. The window's input is compared from its
    // beginning each time, so a stray event from an earlier key is noticed too.
    std::vector<std::string> all;
    for (const Case& c : cases) {
        Result r = RunTool({"key", c.name});
        ASSERT_EQ(r.exit, 0) << c.name << ": " << r.err;
        all.insert(all.end(), c.input.begin(), c.input.end());
        EXPECT_EQ(window.InputOf(all.size()), all) << c.name;
    }
    // Two letters, a key name in the wrong case, no text at all, and a control character.
    for (const char* bad : {"ab", "UP", "", "\t"}) {
        Result r = RunTool({"key", bad});
        EXPECT_EQ(r.exit, 2) << bad;
        EXPECT_TRUE(Contains(r.err, "unknown key")) << r.err;
    }
    // The refused names must not have sent anything.
    EXPECT_EQ(window.Input(), all);
}

TEST(ProcessVerbs, RunStartsAProgramByItsCePathAndPsListsItWithItsWindow) {
    for (const auto& args :
         std::vector<std::vector<std::string>>{{"run"}, {"run", ""}, {"ps", "-a"}, {"stop", "x"}}) {
        Result r = RunTool(args);
        EXPECT_EQ(r.exit, 2) << args[0];
        EXPECT_TRUE(Contains(r.err, "usage")) << r.err;
    }
    Result unknown = RunTool({"run", "NoSuchProgram.exe"});
    EXPECT_EQ(unknown.exit, 1);
    EXPECT_EQ(unknown.err, "handset: run: the handset has no program \"NoSuchProgram.exe\"\n");

    TestWindow window("ps", 10, 10, 20, 20);
    ASSERT_TRUE(window.Ready());
    // Also without the folder, and with an argument that holds a space.
    TestWindow bare("ps two", 40, 40, 8, 8, false, "viewtestwindow.exe");
    ASSERT_TRUE(bare.Ready());
    const std::string pid1 = std::to_string(window.pid()), pid2 = std::to_string(bare.pid());

    Result ps = RunTool({"ps"});
    ASSERT_EQ(ps.exit, 0) << ps.err;
    std::vector<std::string> lines = view_test::Lines(ps.out);
    auto has = [&](const std::string& line) {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    };
    // Both programs are listed with the same full path and spelling, although the second was
    // started by its bare lower-case name.
    EXPECT_TRUE(has("process " + pid1 + " \\Windows\\ViewTestWindow.exe")) << ps.out;
    EXPECT_TRUE(has("window " + pid1 + " \"ViewTest\" \"View test ps\"")) << ps.out;
    EXPECT_TRUE(has("process " + pid2 + " \\Windows\\ViewTestWindow.exe")) << ps.out;
    EXPECT_TRUE(has("window " + pid2 + " \"ViewTest\" \"View test ps two\"")) << ps.out;
    // Each window line follows its process's line.
    for (size_t i = 0; i < lines.size(); ++i) {
        // "window " is 7 characters long, so the process id runs from position 7 to the next
        // space.
        if (lines[i].rfind("window ", 0) != 0) continue;
        std::string pid = lines[i].substr(7, lines[i].find(' ', 7) - 7);
        size_t owner = i;
        while (owner > 0 && lines[owner].rfind("process ", 0) != 0) --owner;
        EXPECT_EQ(lines[owner].rfind("process " + pid + " ", 0), 0u) << ps.out;
    }
}

TEST(ProcessVerbs, StopClosesPolitelyAndTerminatesWhatIgnoresTheClose) {
    TestWindow polite("polite", 0, 0, 20, 20);
    // The last argument makes this window ignore the request to close.
    TestWindow stubborn("stubborn", 30, 0, 20, 20, true);
    ASSERT_TRUE(polite.Ready());
    ASSERT_TRUE(stubborn.Ready());

    Result stop = RunTool({"stop"});
    EXPECT_EQ(stop.exit, 0) << stop.err;
    std::vector<std::string> lines = view_test::Lines(stop.out);
    std::vector<std::string> expected = {
        "closed " + std::to_string(polite.pid()) + " \\Windows\\ViewTestWindow.exe",
        "terminated " + std::to_string(stubborn.pid()) + " \\Windows\\ViewTestWindow.exe"};
    // The tool reports in order of process id, and the program started first need not have the
    // lower one.
    if (polite.pid() > stubborn.pid()) std::swap(expected[0], expected[1]);
    EXPECT_EQ(lines, expected) << stop.err;

    // Both have ended by the time stop returns, with the code each ended with.
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(polite.process(), &code));
    // 0 is the code of a program that ended by itself, 1 that of the terminated one. A program
    // still running would give STILL_ACTIVE, 259.
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(GetExitCodeProcess(stubborn.process(), &code));
    EXPECT_EQ(code, 1u);
    EXPECT_EQ(polite.Input(), std::vector<std::string>{"close"});
    // The stubborn program was also asked to close before it was terminated.
    EXPECT_EQ(stubborn.Input(), std::vector<std::string>{"close"});

    // Nothing left: the tool says nothing, and ps lists no program but this test.
    Result again = RunTool({"stop"});
    EXPECT_EQ(again.exit, 0) << again.err;
    EXPECT_EQ(again.out, "");
    Result ps = RunTool({"ps"});
    EXPECT_FALSE(Contains(ps.out, "ViewTestWindow")) << ps.out;
    // The test itself is a program of the handset, and stop has left it running.
    EXPECT_TRUE(Contains(ps.out, "process " + std::to_string(getpid()) + " ")) << ps.out;
}

TEST(Idle, AHandsetWithAWindowOpenUsesNoCpu) {
    TestWindow window("idle", 40, 60, 64, 48);
    ASSERT_TRUE(window.Ready());
    // Read once the window is ready, so that the work of starting up is not counted.
    const long before = view_test::CpuTicks(window.pid());
    // The program waits in GetMessage all this time; the wait ends early only if it dies.
    ASSERT_EQ(WaitForSingleObject(window.process(), 300), WAIT_TIMEOUT);
    const long used = view_test::CpuTicks(window.pid()) - before;
    // One tick is tolerated, as the count moves in whole ticks.
    EXPECT_LE(used, 1) << used << " ticks of CPU in 300 ms";
}

TEST(ViewVerb, WithoutADisplaySaysSoAndBadArgumentsAreUsageErrors) {
    // Both variables are removed, so that a desktop on the machine running the test cannot supply
    // a display.
    Result r = RunTool({"view"}, {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt}});
    EXPECT_EQ(r.exit, 1);
    EXPECT_TRUE(Contains(r.err, "handset: view: there is no display")) << r.err;
    EXPECT_EQ(r.out, "");
    // A scale without its number, scales out of range (0 and 17), a number with a letter after it,
    // and a word that is no option.
    for (const auto& args : std::vector<std::vector<std::string>>{{"view", "--scale"},
                                                                  {"view", "--scale", "0"},
                                                                  {"view", "--scale", "2x"},
                                                                  {"view", "--scale", "17"},
                                                                  {"view", "now"}}) {
        Result bad = RunTool(args);
        EXPECT_EQ(bad.exit, 2) << args.back();
        EXPECT_TRUE(Contains(bad.err, "usage")) << bad.err;
    }
}

}  // namespace
