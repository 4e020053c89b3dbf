// The system's zone rules through the C library, with TZ set for each
// case: the offset in force and the standard offset, north and south of
// the equator, in a zone without daylight saving and in one on a fixed
// offset all year; and the wall clock that follows a virtual clock.
#include <gtest/gtest.h>

#include "platform/clock.h"
#include "platform/time_zone.h"
#include "zone_guard.h"

namespace qvz {
namespace {

TEST(SystemTimeZone, OffsetsInForceAndStandard) {
    struct Case {
        const char* name;
        const char* zone;
        int64_t utcSeconds;
        int32_t offset;
        int32_t standard;
    } cases[] = {
        {"a northern summer", "America/New_York", 1625097600, -14400, -18000},
        {"a northern winter", "America/New_York", 1609459200, -18000, -18000},
        {"a southern summer", "Australia/Sydney", 1609459200, 39600, 36000},
        {"a southern winter", "Australia/Sydney", 1625097600, 36000, 36000},
        {"a quarter-hour zone", "Asia/Kathmandu", 1609459200, 20700, 20700},
        {"a year on one offset", "Europe/Moscow", 1325376000, 14400, 14400},
        {"UTC in summer", "UTC", 1625097600, 0, 0},
        {"beyond the representable years", "UTC", INT64_MAX, 0, 0},
    };
    SystemTimeZone system;
    for (const Case& c : cases) {
        ZoneForThisTest zone(c.zone);
        EXPECT_EQ(system.OffsetAt(c.utcSeconds), c.offset) << c.name;
        EXPECT_EQ(system.StandardOffset(c.utcSeconds), c.standard) << c.name;
    }
}

TEST(FollowingWallClock, StartsWhereToldAndMovesWithItsClock) {
    VirtualClock clock;
    FollowingWallClock wall(clock, 86400000);
    EXPECT_EQ(wall.UtcMs(), 86400000);
    EXPECT_EQ(wall.UtcMinute(), 1440);
    clock.Set(59999);
    EXPECT_EQ(wall.UtcMinute(), 1440);
    clock.Advance(1);
    EXPECT_EQ(wall.UtcMs(), 86460000);
    EXPECT_EQ(wall.UtcMinute(), 1441);
    FollowingWallClock before1970(clock, -60000 - 60000);
    EXPECT_EQ(before1970.UtcMinute(), -1);
}

}  // namespace
}  // namespace qvz
