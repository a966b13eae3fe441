/*
 * Checks the conversions and lookups that need no dialog: volume to percent and back, ring types
 * against scripts and buttons, and the wait for a sound change. The tables hold edge values on
 * both sides of a step, and the wait runs on a counter instead of real time, so nothing here
 * sleeps.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "ring_type.h"
#include "sound_wait.h"
#include "volume.h"

namespace soundsettings {
namespace {

// Level 8 gives 8 * 100 / 15 = 53, truncated. 0x88888880 differs from an even pattern only in its
// lowest nibble and still has to give 40.
TEST(Volume, StoredValuesReadAsPercent) {
    const struct {
        DWORD value;
        int percent;
    } cases[] = {{0x00000000, 0},   {0x88888888, 53}, {0x12345678, 40}, {0x11111111, 6},
                 {0xFFFFFFFF, 100}, {0x88888880, 40}, {0x77777777, 46}};
    for (const auto& c : cases) EXPECT_EQ(VolumeToPercent(c.value), c.percent) << std::hex << c.value;
}

// The pairs 36 and 37, and 96 and 97, keep the same stored level but step the ring category's
// volume, since the two scales have different limits. 140 and -5 go past the ends.
TEST(Volume, PercentWritesLevelAndRingCategoryVolume) {
    const struct {
        int percent;
        DWORD value;
        DWORD initVol;
    } cases[] = {{0, 0x00000000, 0},   {1, 0x11111111, 1},   {36, 0x66666666, 1}, {37, 0x66666666, 2},
                 {53, 0x88888888, 2},  {57, 0x99999999, 3},  {96, 0xFFFFFFFF, 4}, {97, 0xFFFFFFFF, 5},
                 {100, 0xFFFFFFFF, 5}, {140, 0xFFFFFFFF, 5}, {-5, 0x00000000, 0}};
    for (const auto& c : cases) {
        EXPECT_EQ(PercentToVolume(c.percent), c.value) << c.percent;
        EXPECT_EQ(PercentToInitVol(c.percent), c.initVol) << c.percent;
    }
    // What is written reads back within one level.
    for (int p = 0; p <= 100; ++p) {
        // For example, 8 % is stored as level 2 and reads back as 13.
        const int back = VolumeToPercent(PercentToVolume(p));
        EXPECT_LE(std::abs(back - p), 6) << p;  // one level is 6.67 %
    }
}

TEST(RingType, ScriptsBothWays) {
    for (int type = 1; type <= 7; ++type) EXPECT_EQ(RingTypeFromScript(ScriptOfRingType(type)), type);
    EXPECT_STREQ(ScriptOfRingType(7), L"p");
    EXPECT_STREQ(ScriptOfRingType(6), L"c50apw3c150r");
    EXPECT_STREQ(ScriptOfRingType(0), L"");
    EXPECT_EQ(RingTypeFromScript(L"apw3"), 0);
    EXPECT_EQ(RingTypeFromScript(nullptr), 0);
    EXPECT_EQ(RingTypeTextId(5), 5005);
    EXPECT_EQ(RingTypeTextId(0), 0);
    // The chooser's buttons 101 to 106 stand for ring, ring once, increasing, vibrate only, vibrate
    // then ring, vibrate and ring; silent has none.
    const int buttons[] = {0, 101, 104, 105, 106, 103, 102};
    // The array is indexed by type - 1; its first entry, 0, is silent, which the way back skips.
    for (int type = 1; type <= 7; ++type) {
        EXPECT_EQ(RingTypeButton(type), buttons[type - 1]) << type;
        if (buttons[type - 1]) {
            EXPECT_EQ(RingTypeOfButton(buttons[type - 1]), type);
        }
    }
    EXPECT_EQ(RingTypeOfButton(0), 0);
    EXPECT_EQ(RingTypeOfButton(107), 0);
}

// The script type stays 7 throughout, so only the kind of sound can change the answer.
TEST(RingType, TheCurrentSoundOverridesTheScript) {
    EXPECT_EQ(EffectiveRingType(7, SoundKind::Vibrate), 3);
    EXPECT_EQ(EffectiveRingType(7, SoundKind::None), 1);
    EXPECT_EQ(EffectiveRingType(7, SoundKind::On), 7);
    EXPECT_EQ(SoundModeOf(L"*vibrate*"), 3);
    EXPECT_EQ(SoundModeOf(L"*none*"), 2);
    EXPECT_EQ(SoundModeOf(L"\\Windows\\Rings\\Ring1.wav"), 1);
    EXPECT_EQ(SoundModeOf(nullptr), 1);
}

// Reads fall at 500, 1000, 1500 ms and so on. A change after 1200 ms is missed twice and seen at
// 1500; one that never comes costs ten reads and a last sleep, 5500 ms.
TEST(WaitSoundApplied, CountsTheReadsBeforeTheChangeShows) {
    const struct {
        DWORD appliedAfterMs;  // 0xFFFFFFFFu: never
        int misses;
        DWORD slept;
    } cases[] = {{0, 0, 500}, {1200, 2, 1500}, {0xFFFFFFFFu, 10, 5500}};
    for (const auto& c : cases) {
        DWORD now = 0;
        auto read = [&] { return std::wstring(now >= c.appliedAfterMs ? L"*none*" : L"Ring1.wav"); };
        EXPECT_EQ(WaitSoundApplied(SoundKind::None, read, [&](DWORD ms) { now += ms; }), c.misses);
        EXPECT_EQ(now, c.slept);
    }
}

}  // namespace
}  // namespace soundsettings
