// The date dispatcher: tables of (method, arguments, time, zone) against
// their exact results, with TZ set for each case; the arithmetic of
// unclipped and non-finite times; the standard offset's cache; and local
// time against the C library's own conversion over a sweep of instants in
// zones with and without daylight saving.
#include <gtest/gtest.h>

#include <cmath>
#include <ctime>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/time_zone.h"
#include "script/date_math.h"
#include "script/engine.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"
#include "zone_guard.h"

namespace qvz {
namespace {

// Runs the date dispatcher on small script objects that hold a time and compares each answer, as
// text, with a fixed string or with the C library's conversion. The fixture builds an engine on a
// controllable clock; its Call makes one dispatcher call on a fresh object, and RunTable feeds it
// rows, each in its own zone. A changed zone shows up only after the engine's cached local time is
// forgotten, so each zone switch is followed by Forget. Two further tests cover the calendar
// arithmetic by itself and the minute-long life of the cached standard offset.
constexpr int64_t NOW_MS = 1700000000000;  // 2023-11-14 22:13:20 UTC
// Added to a method number, it asks for the UTC reading instead of the local one: at time 0 in New
// York, DATE_WEEKDAY gives 3 and DATE_WEEKDAY + UTC_FORM gives 4.
constexpr uint32_t UTC_FORM = DATE_UNIVERSAL;

// Brings a result to text so that tables can compare numbers, strings and missing results alike. A
// value that is neither string nor number becomes UNDEFINED_TEXT, so such kinds cannot be told
// apart by these tests.
std::string TextOf(const ScriptValue& v) {
    if (v.IsString()) return v.text;
    if (v.tag != VALUE_NUMBER) return UNDEFINED_TEXT;
    // The text from NumberToText has to be handed back through FreeText, so it is copied into the
    // string first.
    char* t = NumberToText(v.number);
    std::string s = t;
    FreeText(t);
    return s;
}

struct DateCase {
    const char* name;
    const char* zone;
    uint32_t method;
    // Numbers only; NAN stands for an argument that is not a number, and an empty list for a call
    // without arguments.
    std::vector<double> args;
    double time;
    const char* result;
    // Left null, the stored time is not checked, which suits getters and setters whose result
    // alone is enough.
    const char* stored = nullptr;  // the moment's time afterwards, for setters
};

// GoogleTest builds a new fixture for each test, so engine, clock and cached offset do not carry
// over between tests. Within one test they are shared by all calls.
class DateDispatcher : public ::testing::Test {
protected:
    ScriptEngine engine;
    ClipHost host;
    VirtualClock clock;
    // Must stay declared after clock, since members are initialised in the order of declaration
    // and this one is built from clock.
    FollowingWallClock wall{clock, NOW_MS};

    void SetUp() override {
        ASSERT_TRUE(InitScriptEngine(engine, &host));
        // No zone object is passed, so local results follow the zone that ZoneForThisTest sets;
        // the standard offset test passes its own zone instead.
        engine.localTime.Use(&wall, nullptr);
    }
    void TearDown() override { ShutdownScriptEngine(engine); }

    // Calls the dispatcher on a moment holding `time` (on a number when
    // `onObject` is false); returns the result and, in `stored`, the
    // moment's time afterwards.
    std::string Call(uint32_t method, double time, const std::vector<double>& args, std::string* stored = nullptr,
                     bool onObject = true) {
        // The moment is made and given its time even when onObject is false. The dispatcher then
        // gets a plain number as this, and the moment only serves to fill stored.
        ScriptObject* moment = NewObject(engine, -1);
        ScriptValue v;
        SetNumber(v, time);
        SetMember(moment, VALUE_MEMBER, v);
        std::string result;
        {
            // The inner block ends the call and its argument values before the moment is read and
            // released. The result lives in the call, so its text is taken inside the block.
            NativeCall call;
            call.engine = &engine;
            std::vector<ScriptValue> values(args.size());
            for (size_t i = 0; i < args.size(); i++) SetNumber(values[i], args[i]);
            call.count = int32_t(args.size());
            // The call only points at the vector's elements, so the vector must not be resized or
            // destroyed before DateNative returns.
            call.arguments = values.data();
            if (onObject) {
                SetObjectRaw(call.thisValue, moment);
            } else {
                SetNumber(call.thisValue, time);
            }
            call.data = method;
            DateNative(call);
            result = TextOf(call.result);
        }
        if (stored) *stored = TextOf(FindMember(moment, VALUE_MEMBER)->value);
        Release(moment);
        return result;
    }

    // Each case in its zone: the result, and the stored time when given.
    void RunTable(const std::vector<DateCase>& cases) {
        for (const DateCase& c : cases) {
            ZoneForThisTest zone(c.zone);
            // The clock stands still between rows, and the standard offset is kept within a
            // minute. Without this, a row could be computed with the offset of the zone before it.
            engine.localTime.Forget();
            std::string stored;
            EXPECT_EQ(Call(c.method, c.time, c.args, &stored), c.result) << c.name;
            if (c.stored) {
                EXPECT_EQ(stored, c.stored) << c.name;
            }
        }
    }
};



constexpr const char* NEW_YORK = "America/New_York";
constexpr const char* BERLIN = "Europe/Berlin";
constexpr const char* UTC = "UTC";
// Being negative and not at midnight, it shows whether days are rounded down: the time is about
// -164.15 days, which must become day -165, 20 July, while cutting the fraction off would give 21
// July.
constexpr double MOON_LANDING = -14182940000;  // 1969-07-20 20:17:40 UTC, a Sunday

// Months count from 0, so {2021, 10, 7, 1, 30} is 7 November. That day 01:30 occurs in New York at
// 05:30 and at 06:30 UTC, and the expected 1636266600000 is the second. The single argument
// 1.728e16 is twice the 8.64e15 limit that putStamp applies, yet comes back unchanged.
TEST_F(DateDispatcher, ConstructionHelpers) {
    RunTable({
                 {"(99, 0) is 1 January 1999 local", NEW_YORK, DATE_CONSTRUCTION_VALUE, {99, 0}, 0, "915166800000"},
                 {"(2000, 0) is 1 January 2000 local", NEW_YORK, DATE_CONSTRUCTION_VALUE, {2000, 0}, 0,
                  "946702800000"},
                 {"month 12 is January of the next year", NEW_YORK, DATE_CONSTRUCTION_VALUE, {2021, 12}, 0,
                  "1641013200000"},
                 {"no arguments is now", NEW_YORK, DATE_CONSTRUCTION_VALUE, {}, 0, "1700000000000"},
                 {"one argument is kept unclipped", NEW_YORK, DATE_CONSTRUCTION_VALUE, {1.728e16}, 0, "1.728e+16"},
                 {"a local time in the spring gap is read as standard time", NEW_YORK, DATE_CONSTRUCTION_VALUE,
                  {2021, 2, 14, 2, 30}, 0, "1615703400000"},
                 {"a local time in the autumn overlap is the later instant", NEW_YORK, DATE_CONSTRUCTION_VALUE,
                  {2021, 10, 7, 1, 30}, 0, "1636266600000"},
                 {"composition in UTC", NEW_YORK, DATE_COMPOSE_UNIVERSAL, {99, 11, 31, 23, 59, 59, 999}, 0,
                  "946684799999"},
                 {"composition needs two arguments", NEW_YORK, DATE_COMPOSE_UNIVERSAL, {2000}, 0, "unset"},
    });
}

// The rows around the clock changes are one second apart. In spring 01:59:59 is followed by
// 03:00:00, so the hour goes from 1 to 3; in autumn 01:59:59 is followed by 01:00:00, so both rows
// give 1. The millisecond row needs a remainder rounded down: one millisecond before a whole
// second is 999, not -1.
TEST_F(DateDispatcher, Getters) {
    RunTable({
                 {"weekday of time 0 in UTC is Thursday", NEW_YORK, DATE_WEEKDAY + UTC_FORM, {}, 0, "4"},
                 {"weekday of time 0 in New York is Wednesday", NEW_YORK, DATE_WEEKDAY, {}, 0, "3"},
                 {"year before 1970", UTC, DATE_YEAR, {}, MOON_LANDING, "1969"},
                 {"month before 1970", UTC, DATE_MONTH, {}, MOON_LANDING, "6"},
                 {"day before 1970", UTC, DATE_DAY_OF_MONTH, {}, MOON_LANDING, "20"},
                 {"weekday before 1970", UTC, DATE_WEEKDAY, {}, MOON_LANDING, "0"},
                 {"hour before 1970", UTC, DATE_HOUR, {}, MOON_LANDING, "20"},
                 {"minute before 1970", UTC, DATE_MINUTE, {}, MOON_LANDING, "17"},
                 {"second before 1970", UTC, DATE_SECOND, {}, MOON_LANDING, "40"},
                 {"millisecond before 1970", UTC, DATE_MILLISECOND, {}, MOON_LANDING - 1, "999"},
                 {"short year of 1998", UTC, DATE_SHORT_YEAR, {}, 900965860000, "98"},
                 {"short year of 2021", UTC, DATE_SHORT_YEAR + UTC_FORM, {}, 1625140800000, "121"},
                 {"zone offset in a New York winter", NEW_YORK, DATE_ZONE_OFFSET, {}, 946702800000, "300"},
                 {"zone offset in a New York summer", NEW_YORK, DATE_ZONE_OFFSET, {}, 1621089000000, "240"},
                 {"no daylight saving in a UTC summer", UTC, DATE_ZONE_OFFSET, {}, 1625140800000, "0"},
                 {"hour of a UTC summer", UTC, DATE_HOUR, {}, 1625140800000, "12"},
                 {"the second before New York springs forward", NEW_YORK, DATE_HOUR, {}, 1615705199000, "1"},
                 {"the instant New York springs forward", NEW_YORK, DATE_HOUR, {}, 1615705200000, "3"},
                 {"offset before the spring", NEW_YORK, DATE_ZONE_OFFSET, {}, 1615705199000, "300"},
                 {"offset after the spring", NEW_YORK, DATE_ZONE_OFFSET, {}, 1615705200000, "240"},
                 {"the second before New York falls back", NEW_YORK, DATE_HOUR, {}, 1636264799000, "1"},
                 {"the instant New York falls back", NEW_YORK, DATE_HOUR, {}, 1636264800000, "1"},
                 {"a getter of an invalid moment", UTC, DATE_YEAR, {}, NAN, "NotNumber"},
                 {"the offset of an invalid moment", UTC, DATE_ZONE_OFFSET, {}, NAN, "NotNumber"},
                 {"an infinite time has no year", UTC, DATE_YEAR + UTC_FORM, {}, HUGE_VAL, "NotNumber"},
                 {"stamp gives the time unclipped", UTC, DATE_STAMP, {}, 1.728e16, "1.728e+16"},
    });
}

// A local setter changes the local parts and converts back with the offset of the new date. In the
// first row 10:30 on 15 May at UTC-4 becomes 10:30 on 15 January 2022 at UTC-5, which is 15:30
// UTC. Overflowing parts simply add up: 25 h, 61 min, 61 s and 1001 ms make 90000000 + 3660000 +
// 61000 + 1001 = 93722001.
TEST_F(DateDispatcher, Setters) {
    RunTable({
                 {"month 12 moves to January of the next year", NEW_YORK, DATE_PUT_MONTH, {12}, 1621089000000,
                  "1642260600000", "1642260600000"},
                 {"day 0 is the last day of the previous month", UTC, DATE_PUT_DAY_OF_MONTH, {0}, 1615809600000,
                  "1614513600000", "1614513600000"},
                 {"day 0 across daylight saving keeps the local time", NEW_YORK, DATE_PUT_DAY_OF_MONTH, {0},
                  1615824000000, "1614531600000"},
                 {"two-digit year setter: 98 is 1998", UTC, DATE_PUT_SHORT_YEAR, {98}, MOON_LANDING, "900965860000",
                  "900965860000"},
                 {"two-digit year setter in UTC", NEW_YORK, DATE_PUT_SHORT_YEAR + UTC_FORM, {98}, MOON_LANDING,
                  "900965860000"},
                 {"two-digit year setter leaves 100", UTC, DATE_PUT_SHORT_YEAR, {100}, MOON_LANDING,
                  "-58994106140000"},
                 {"year setter keeps 98", UTC, DATE_PUT_YEAR, {98}, MOON_LANDING, "-59057178140000"},
                 {"year setter in UTC keeps 98", NEW_YORK, DATE_PUT_YEAR + UTC_FORM, {98}, MOON_LANDING,
                  "-59057178140000"},
                 {"year before 1970 keeps the time of day", UTC, DATE_PUT_YEAR, {1950}, MOON_LANDING,
                  "-613798940000"},
                 {"month before 1970 keeps the time of day", UTC, DATE_PUT_MONTH, {0}, MOON_LANDING,
                  "-29821340000"},
                 {"day before 1970 keeps the time of day", UTC, DATE_PUT_DAY_OF_MONTH, {1}, MOON_LANDING,
                  "-15824540000"},
                 {"hours with every part overflowing", UTC, DATE_PUT_HOUR, {25, 61, 61, 1001}, 0, "93722001"},
                 {"minutes not given stay", UTC, DATE_PUT_HOUR, {1}, MOON_LANDING, "-14251340000"},
                 {"minutes NaN make the moment invalid", UTC, DATE_PUT_MINUTE, {NAN}, MOON_LANDING, "NotNumber",
                  "NotNumber"},
                 {"a setter of an invalid moment", UTC, DATE_PUT_DAY_OF_MONTH, {5}, NAN, "NotNumber", "NotNumber"},
                 {"a setter of an infinite time", UTC, DATE_PUT_SECOND, {5}, -HUGE_VAL, "NotNumber", "NotNumber"},
                 {"a setter beyond the time limit", UTC, DATE_PUT_YEAR, {300000}, 0, "NotNumber", "NotNumber"},
                 {"putStamp clips toward zero", UTC, DATE_PUT_STAMP, {-1.7}, 5, "-1", "-1"},
                 {"putStamp beyond the limit", UTC, DATE_PUT_STAMP, {8.64e15 + 1}, 5, "NotNumber", "NotNumber"},
    });
}

// Day and year are written without padding, while the clock and the offset use two digits per
// part: "Mar 7 09:05:03 UTC+0100". The half-hour zone checks that the offset's minutes are written
// too, and NaN and infinity both give DATE_INVALID_TEXT.
TEST_F(DateDispatcher, Texts) {
    RunTable({
                 {"9:05:03 on the 7th, local", BERLIN, DATE_TEXT, {}, 1615104303000,
                  "Sun Mar 7 09:05:03 UTC+0100 2021"},
                 {"the UTC form writes +0000", BERLIN, DATE_TEXT + UTC_FORM, {}, 1615104303000,
                  "Sun Mar 7 08:05:03 UTC+0000 2021"},
                 {"time 0 in New York", NEW_YORK, DATE_TEXT, {}, 0, "Wed Dec 31 19:00:00 UTC-0500 1969"},
                 {"after springing forward", NEW_YORK, DATE_TEXT, {}, 1615705200000,
                  "Sun Mar 14 03:00:00 UTC-0400 2021"},
                 {"a half-hour zone", "Asia/Kolkata", DATE_TEXT, {}, 0, "Thu Jan 1 05:30:00 UTC+0530 1970"},
                 {"a negative year", UTC, DATE_TEXT + UTC_FORM, {}, -62198755200000,
                  "Fri Jan 1 00:00:00 UTC+0000 -1"},
                 {"an invalid moment", UTC, DATE_TEXT, {}, NAN, DATE_INVALID_TEXT},
                 {"an infinite time", UTC, DATE_TEXT, {}, HUGE_VAL, DATE_INVALID_TEXT},
    });
}

TEST_F(DateDispatcher, NeedsAMoment) {
    ZoneForThisTest zone(UTC);
    EXPECT_EQ(Call(DATE_YEAR, 0, {}, nullptr, false), "unset");
    EXPECT_EQ(Call(DATE_PUT_STAMP, 0, {5}, nullptr, false), "unset");
    // A moment without a time value is at time 0.
    ScriptObject* bare = NewObject(engine, -1);
    // Built by hand because Call gives each moment a time value, and here that member has to be
    // absent.
    NativeCall call;
    call.engine = &engine;
    SetObjectRaw(call.thisValue, bare);
    call.data = DATE_YEAR + UTC_FORM;
    DateNative(call);
    EXPECT_EQ(TextOf(call.result), "1970");
    Release(bare);
}

TEST_F(DateDispatcher, HugeTimesTakeTheirYearInClosedForm) {
    ZoneForThisTest zone(UTC);
    double year = std::stod(Call(DATE_YEAR + UTC_FORM, 1e300, {}));
    // At 1e300 the year 1970 is far below the precision of a double, so the year is just the time
    // divided by the mean Gregorian year of 365.2425 days. The check is relative because the
    // digits cannot be exact.
    EXPECT_NEAR(year / (1e300 / (365.2425 * 86400000)), 1.0, 1e-12);
    std::string text = Call(DATE_TEXT, 1e20, {});
    // The year is the last word of the text. 1e20 ms is about 3168873850.68 mean years, and adding
    // 1970 and rounding down gives 3168875820.
    EXPECT_EQ(text.substr(text.rfind(' ') + 1), "3168875820");
    EXPECT_EQ(Call(DATE_YEAR, -1e300, {}).substr(0, 1), "-");
}

// The parts of every day of ±2,700 years compose back to that day, and
// the year of its first and last millisecond is the year of its parts.
TEST(DateMath, EveryDayRoundTripsThroughItsParts) {
    int failures = 0;
    for (int64_t day = -1000000; day <= 1000000; day++) {
        // At most 8.64e13 in size, so each of these times is a whole number that a double holds
        // exactly and the comparisons below need no tolerance.
        double t = double(day) * MS_PER_DAY;
        CalendarDay parts = CalendarDayOf(t);
        bool same = MakeDay(parts.year, parts.month, parts.date) == double(day) &&
                    YearFromTime(t + MS_PER_DAY - 1) == parts.year && parts.date >= 1 && parts.date <= 31;
        // The counter grows on each failing day, but only the first three are reported, which
        // keeps a broken calendar from printing up to two million lines.
        if (!same && failures++ < 3) ADD_FAILURE() << "day " << day;
    }
    EXPECT_EQ(failures, 0);
}

// Counts the readings of the standard offset.
class CountingZone : public TimeZone {
public:
    // Mutable because StandardOffset is const in the interface and still has to count.
    mutable int standardReadings = 0;
    int32_t standard = 3600;
    // Equal to the standard offset at each instant, so this zone has no daylight saving. Calls
    // here are not counted.
    int32_t OffsetAt(int64_t) const override { return standard; }
    int32_t StandardOffset(int64_t) const override {
        standardReadings++;
        return standard;
    }
};

TEST_F(DateDispatcher, StandardOffsetIsReadAgainInEachNewMinute) {
    CountingZone zone;
    engine.localTime.Use(&wall, &zone);
    // NOW_MS lies 20 s into a minute, so this sets the clock to 80000 ms and the wall time to
    // 1700000080000.
    clock.Set(40000 - NOW_MS % 60000 + 60000);  // 40 s into a minute
    EXPECT_EQ(Call(DATE_HOUR + UTC_FORM, 0, {}), "0");
    EXPECT_EQ(Call(DATE_HOUR, 0, {}), "1");
    // Taken after the first local call, so the test does not depend on how many readings that call
    // needed.
    int readings = zone.standardReadings;
    zone.standard = 7200;
    // Moves to 59.999 s, the last millisecond of the minute; the single millisecond added later
    // starts the next one.
    clock.Advance(19999);
    EXPECT_EQ(Call(DATE_HOUR, 0, {}), "1") << "the same minute keeps the offset";
    EXPECT_EQ(zone.standardReadings, readings);
    clock.Advance(1);
    // The new offset of 7200 s shows as -120, since the result is in minutes and negative east of
    // UTC.
    EXPECT_EQ(Call(DATE_ZONE_OFFSET, 0, {}), "-120");
    EXPECT_EQ(zone.standardReadings, readings + 1);
}

// Local parts and texts against localtime_r and strftime: every instant
// of a coarse sweep over two centuries and an hourly sweep over the
// daylight-saving changes of 2021 (at each hour and the second
// before it).
TEST_F(DateDispatcher, AgreesWithTheCLibrary) {
    std::vector<int64_t> instants;
    // The step is not a whole number of days, so the time of day shifts from one instant to the
    // next as well as the date.
    for (int64_t s = -2208988800; s < 4102444800; s += 9 * 86400 + 7 * 3600 + 13 * 60 + 17) instants.push_back(s);
    for (int64_t s = 1609459200; s < 1640995200; s += 3600) {
        instants.push_back(s);
        // Where a zone changes on a whole UTC hour, as New York does at 1615705200, the pair holds
        // the last second before the change and the first one after it.
        instants.push_back(s - 1);
    }
    for (const char* name : {"UTC", "America/New_York", "Europe/Berlin", "Australia/Sydney", "Asia/Kathmandu",
                             "America/St_Johns", "Europe/Moscow"}) {
        ZoneForThisTest zone(name);
        engine.localTime.Forget();
        int failures = 0;
        for (int64_t s : instants) {
            time_t when = time_t(s);
            tm local{};
            ASSERT_TRUE(localtime_r(&when, &local));
            // The extra 250 ms must not alter any part. Before 1970 that takes rounding down: for
            // s = -1 the time is -750 ms, whose second is 59, not 0.
            double t = double(s) * 1000 + 250;
            char expected[96], front[32], hms[16];
            // The day and month names are English as long as the program stays in the "C" locale
            // it starts in.
            std::strftime(front, sizeof front, "%a %b", &local);
            std::strftime(hms, sizeof hms, "%H:%M:%S", &local);
            // Division cuts toward zero, so the text drops the seconds of an offset: -12652 s
            // gives -210 minutes and is written as -0330.
            long minutes = local.tm_gmtoff / 60;
            std::snprintf(expected, sizeof expected, "%s %d %s UTC%c%02ld%02ld %d", front, local.tm_mday, hms,
                          minutes < 0 ? '-' : '+', std::labs(minutes) / 60, std::labs(minutes) % 60,
                          local.tm_year + 1900);
            std::string parts = Call(DATE_YEAR, t, {}) + "-" + Call(DATE_MONTH, t, {}) + "-" +
                                Call(DATE_DAY_OF_MONTH, t, {}) + " " + Call(DATE_WEEKDAY, t, {}) + " " +
                                Call(DATE_HOUR, t, {}) + ":" + Call(DATE_MINUTE, t, {}) + ":" +
                                Call(DATE_SECOND, t, {});
            std::string wanted = std::to_string(local.tm_year + 1900) + "-" + std::to_string(local.tm_mon) + "-" +
                                 std::to_string(local.tm_mday) + " " + std::to_string(local.tm_wday) + " " +
                                 std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
                                 std::to_string(local.tm_sec);
            // Offsets of local mean time have seconds: minutes with a fraction.
            ScriptValue offset;
            // The sign is turned on the integer, so an offset of 0 gives 0 and not a negative
            // zero. Going through TextOf writes fractions the same way as the dispatcher's result.
            SetNumber(offset, double(-local.tm_gmtoff) / 60);
            bool same = parts == wanted && Call(DATE_TEXT, t, {}) == expected &&
                        Call(DATE_ZONE_OFFSET, t, {}) == TextOf(offset);
            if (!same && failures++ < 3)
                ADD_FAILURE() << name << " at " << s << ": " << parts << " | " << Call(DATE_TEXT, t, {})
                              << ", the C library: " << wanted << " | " << expected;
        }
        EXPECT_EQ(failures, 0) << name;
    }
}

}  // namespace
}  // namespace qvz
