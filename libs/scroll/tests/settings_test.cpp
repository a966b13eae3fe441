// Defaults by the handset's screen and the tuning values under \Software\Qor\QorScroll.
#include <gtest/gtest.h>

#include <string>

#include "handset/host/root.h"
#include "handset/testing/handset_test.h"
#include "scroll_test_support.h"

namespace {

using namespace scrolltest;
using qorscroll::DefaultSettings;
using qorscroll::ScrollSettings;

// Used for DefaultSettings and for an instance that reads the screen itself, so both are held to
// the same numbers.
void ExpectSmallScreenDefaults(const ScrollSettings& s) {
    EXPECT_FLOAT_EQ(s.max_velocity, 1.6f);
    EXPECT_FLOAT_EQ(s.min_velocity, 0.8f);
    EXPECT_FLOAT_EQ(s.velocity_factor, 1.0f);
    EXPECT_EQ(s.dist_to_pan, 17);
    EXPECT_EQ(s.flick_span, 40);
    EXPECT_EQ(s.reverse_distance, 30);
}

void ExpectLargeScreenDefaults(const ScrollSettings& s) {
    EXPECT_FLOAT_EQ(s.max_velocity, 3.0f);
    EXPECT_FLOAT_EQ(s.min_velocity, 1.0f);
    EXPECT_FLOAT_EQ(s.velocity_factor, 2.0f);
    EXPECT_EQ(s.dist_to_pan, 42);
    EXPECT_EQ(s.flick_span, 100);
    EXPECT_EQ(s.reverse_distance, 80);
}

// Small means that the longer side is exactly 320, not at most 320: 200x320 is small, while
// 240x240 and 240x400 both get the large set.
TEST(ScrollDefaultsTest, ByTheScreensLongerSide) {
    struct Case {
        int cx, cy;
        bool small;
    } cases[] = {{240, 320, true},  {320, 240, true},  {320, 320, true},  {200, 320, true},
                 {480, 640, false}, {640, 480, false}, {480, 800, false}, {240, 400, false},
                 {320, 480, false}, {240, 240, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy);
        const ScrollSettings s = DefaultSettings(c.cx, c.cy);
        if (c.small) {
            ExpectSmallScreenDefaults(s);
        } else {
            ExpectLargeScreenDefaults(s);
        }
        EXPECT_EQ(s.init_time_period, 100u);
        EXPECT_DOUBLE_EQ(s.flickup_threshold, 0.4);
        EXPECT_DOUBLE_EQ(s.flickdown_threshold, 0.4);
        // No friction by default means that the physics object keeps its own value, 0.002.
        EXPECT_FALSE(s.friction.has_value());
    }
}

// A handset of the given size for this test process; false when the process already has one.
bool UseHandset(int width, int height) {
    std::string error;
    if (hs::CreateHandset(hs::testing::TestRoot(), hs::HandsetSize{width, height}, &error)) return true;
    // Creation also fails when the process already has a handset; that one will do if its size
    // matches.
    return hs::ScreenSize().width == width && hs::ScreenSize().height == height;
}

TEST(ScrollScreenTest, SmallHandsetGetsTheSmallSet) {
    // In a shared process, whichever of the two screen tests comes second finds a handset of the
    // other size and is skipped. Each needs a process of its own to run for certain.
    if (!UseHandset(240, 320)) GTEST_SKIP() << "this process runs on another handset";
    qorscroll::ScrollInstance scroll;
    ExpectSmallScreenDefaults(scroll.settings());
}

TEST(ScrollScreenTest, LargeHandsetGetsTheLargeSet) {
    if (!UseHandset(480, 640)) GTEST_SKIP() << "this process runs on another handset";
    qorscroll::ScrollInstance scroll;
    ExpectLargeScreenDefaults(scroll.settings());
    EXPECT_DOUBLE_EQ(scroll.physics().GetFriction(), 0.002);
}

class TuningTest : public ScrollFixture {
protected:
    void SetUp() override {
        ScrollFixture::SetUp();
        // The result is ignored, since the key needn't exist yet. Without the delete, values
        // written by an earlier test would show up as tuning in this one.
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\QorScroll");  // the handset may be shared
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"Software\\Qor\\QorScroll", 0, nullptr, 0, 0, nullptr,
                                  &key_, nullptr),
                  ERROR_SUCCESS);
    }
    void TearDown() override {
        RegCloseKey(key_);
        ScrollFixture::TearDown();
    }
    void SetDword(const wchar_t* name, DWORD value) {
        // A failed ASSERT leaves only this helper; the calling test is marked as failed but goes
        // on.
        ASSERT_EQ(
            RegSetValueExW(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof(value)),
            ERROR_SUCCESS);
    }
    void SetText(const wchar_t* name, const wchar_t* text) {
        // The size is in bytes and includes the terminating null, so "250" is written as four
        // characters.
        ASSERT_EQ(RegSetValueExW(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                 DWORD((wcslen(text) + 1) * sizeof(wchar_t))),
                  ERROR_SUCCESS);
    }
    // Starts from the large screen's defaults, so a value that the registry doesn't supply shows
    // up as that default.
    ScrollSettings Tuned() {
        ScrollSettings s = DefaultSettings(480, 640);
        qorscroll::ApplyRegistryTuning(&s);
        return s;
    }
    HKEY key_ = nullptr;
};

TEST_F(TuningTest, ValuesOverrideTheDefaults) {
    // Friction, the velocity factor and the thresholds are stored in units of 0.0001: 30 is 0.003,
    // 15000 is 1.5 and 2500 is 0.25. The period and the pan distance are taken as they stand.
    SetDword(L"friction", 30);
    SetDword(L"velocity_factor", 15000);
    SetDword(L"flickup_threshold", 2500);
    SetDword(L"flickdown_threshold", 6000);
    SetDword(L"init_time_period", 250);
    SetDword(L"dist_to_pan", 25);
    const ScrollSettings s = Tuned();
    ASSERT_TRUE(s.friction.has_value());
    EXPECT_DOUBLE_EQ(*s.friction, 30 * 0.0001);
    EXPECT_FLOAT_EQ(s.velocity_factor, 1.5f);
    EXPECT_DOUBLE_EQ(s.flickup_threshold, double(float(2500 * 0.0001)));
    // The thresholds pass through a float on their way to double. 0.6 has no exact float, so
    // comparing with the plain double 0.6 would fail here; friction isn't narrowed and needs no
    // such cast.
    EXPECT_DOUBLE_EQ(s.flickdown_threshold, double(float(6000 * 0.0001)));
    EXPECT_EQ(s.init_time_period, 250u);
    EXPECT_EQ(s.dist_to_pan, 25);
    // Not tunable.
    EXPECT_EQ(s.flick_span, 100);
    EXPECT_EQ(s.reverse_distance, 80);

    auto scroll = Make(s);
    // Shows that the tuned friction gets past the settings and into the physics object.
    EXPECT_DOUBLE_EQ(scroll->physics().GetFriction(), 0.003);
}

TEST_F(TuningTest, UnreadableValuesKeepTheDefaults) {
    // The digits would be a valid period, but the value has the text type, so the default of 100
    // stays.
    SetText(L"init_time_period", L"250");
    // As a signed int this would be negative, so the default of 42 stays.
    SetDword(L"dist_to_pan", 0x80000000u);
    SetDword(L"friction", 0);  // no decay at all: the physics object keeps its own
    const ScrollSettings s = Tuned();
    EXPECT_EQ(s.init_time_period, 100u);
    EXPECT_EQ(s.dist_to_pan, 42);
    EXPECT_FLOAT_EQ(s.velocity_factor, 2.0f);
    EXPECT_DOUBLE_EQ(s.flickup_threshold, 0.4);
    auto scroll = Make(s);
    // The 0 never reaches the physics object, which would stop slowing a fling down with it.
    EXPECT_DOUBLE_EQ(scroll->physics().GetFriction(), 0.002);
}

TEST_F(TuningTest, ATunedPanDistanceDecidesTheStroke) {
    SetDword(L"dist_to_pan", 60);
    // The tuned settings are passed in explicitly, since Make() without arguments uses the plain
    // defaults and would ignore the registry.
    auto scroll = Make(Tuned());
    Recorder recorder;
    scroll->Init(&Recorder::Proc, recorder.user());
    // 50 pixels: a pan with the default of 42, a tap with 60.
    Feed(scroll.get(), {{Pen::kDown, 0, 100}, {Pen::kMove, 20, 150}, {Pen::kUp, 40, 150}});
    EXPECT_EQ(recorder.events, (std::vector<Event>{{0, 0, kStrokeX, 150}, {1, 0, kStrokeX, 150}}));
}

}  // namespace
