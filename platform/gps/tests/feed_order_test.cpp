/*
 * Checks the text form of feed orders: writing and parsing must give back an equal order, and
 * malformed text must give none.
 */
#include <gtest/gtest.h>

#include "handset/host/gps.h"

namespace hs::gps {
namespace {

TEST(FeedOrder, OrdersReadBackAsTheyWereWritten) {
    FeedOrder fix{.mode = FeedOrder::Mode::Fix, .latitude = 52.52, .longitude = -13.405, .altitude = 34.5};
    // Sits on the limits of both ranges, which are inclusive, and leaves out the altitude.
    FeedOrder flat{.mode = FeedOrder::Mode::Fix, .latitude = -90, .longitude = 180};
    FeedOrder none;
    FeedOrder nofix{.mode = FeedOrder::Mode::NoFix, .elevations = {10, 3, 50}};
    FeedOrder empty{.mode = FeedOrder::Mode::NoFix};
    // The space in the name shows that only the first two spaces of a replay order separate
    // anything.
    FeedOrder replay{.mode = FeedOrder::Mode::Replay, .replayName = "/tmp/a walk.nmea", .loop = true};
    for (const FeedOrder& order : {fix, flat, none, nofix, empty, replay}) {
        const std::string text = FeedOrderText(order);
        EXPECT_EQ(ParseFeedOrder(text), order) << text;
    }
    EXPECT_EQ(FeedOrderText(fix), "fix 52.52 -13.405 34.5");
    EXPECT_EQ(FeedOrderText(flat), "fix -90 180");
    EXPECT_EQ(FeedOrderText(empty), "nofix ");
}

TEST(FeedOrder, MalformedOrdersAreRefused) {
    // Covers missing and surplus words, values just out of range, "nan", empty list items, and a
    // replay without a name or with an unknown mode.
    for (const char* text : {"", "fix", "fix 91 0 0", "fix 0 181 0", "fix 0", "fix 0 0 0 0", "fix 0 0 100001",
                             "fix nan 0 0", "nofix", "nofix 10,,3", "nofix 10,", "nofix 91", "nofix -1",
                             "nofix 1x", "replay", "replay loop", "replay loop ", "replay twice a", "gps"})
        EXPECT_FALSE(ParseFeedOrder(text)) << text;
}

}  // namespace
}  // namespace hs::gps
