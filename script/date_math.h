// Calendar arithmetic of the date class on time values (milliseconds since
// 1970-01-01 00:00 UTC, as doubles): days, years, months, time of day, the
// composition of a time from parts, and the local time of the zone rules.
// Every function is total and loop-free: NaN propagates, a non-finite
// time has no components (NaN), and the year comes in closed form, so even
// an unclipped 1e300 costs a few operations.
#pragma once

#include <cstdint>

#include "platform/clock.h"
#include "platform/time_zone.h"

namespace qvz {

constexpr double MS_PER_DAY = 86400000.0;
constexpr double MS_PER_HOUR = 3600000.0;
constexpr double MS_PER_MINUTE = 60000.0;
constexpr double MS_PER_SECOND = 1000.0;
// The largest distance from 1970 of a valid time.
constexpr double TIME_LIMIT = 8.64e15;

// The remainder of a by b in 0 .. b (b > 0); NaN for a non-finite a.
double PositiveModulo(double a, double b);

double Day(double t);
double TimeWithinDay(double t);
double DayFromYear(double y);
double TimeFromYear(double y);
double YearFromTime(double t);
bool InLeapYear(double t);
// 0 = January; NaN when the time has no valid day in its year.
double MonthFromTime(double t);
// 1 .. 31; NaN as for the month.
double DateFromTime(double t);
// The three at once.
struct CalendarDay {
    double year, month, date;
};
CalendarDay CalendarDayOf(double t);
// 0 = Sunday.
double WeekDay(double t);
double HourFromTime(double t);
double MinFromTime(double t);
double SecFromTime(double t);
double MsFromTime(double t);

// Each argument cut toward zero; no test for finiteness.
double MakeTime(double hour, double minute, double second, double ms);
double MakeDay(double year, double month, double date);
double MakeDate(double day, double time);
// NaN for NaN, infinities and |t| > TIME_LIMIT, else t cut toward zero.
double TimeClip(double t);

// The local time of a wall clock and a zone's rules. The standard offset
// (LocalTZA) is read again whenever the UTC minute of the wall clock has
// changed since it was read; the daylight-saving part comes from the
// zone's rules at each instant: it is whatever the offset in force then
// differs from the standard offset now, so local times agree with the C
// library's conversion for every instant, in every zone.
class LocalTimeRules {
public:
    // Null pointers mean the system's clock and zone.
    void Use(const WallClock* clock, const TimeZone* zone);
    // Drops the cached offsets (after the zone's rules changed).
    void Forget();

    double Now();
    double LocalTZA();
    double DaylightSavingTA(double t);
    double LocalTime(double t);
    double UTC(double t);

private:
    // DaylightSavingTA with the standard offset already read.
    double DaylightPart(double t, double standard);
    int32_t OffsetAt(int64_t utcSeconds);

    const WallClock* clock_ = nullptr;
    const TimeZone* zone_ = nullptr;
    int64_t standardMinute_ = INT64_MIN;  // the UTC minute LocalTZA was read in
    double localTZA_ = 0;
    // The last instant asked about: reading several parts of one time asks
    // the zone once.
    int64_t offsetSecond_ = INT64_MIN;
    int32_t offset_ = 0;
};

}  // namespace qvz
