// The date class's arithmetic: the calendar of time values in closed form
// (a year is found from an estimate by at most two steps either way) and
// local time from a wall clock and a zone. A double is converted to an
// integer only after it is known finite and in range.
#include "script/date_math.h"

#include <cmath>

namespace qvz {

namespace {

// Days before each month in a common year.
constexpr double MONTH_STARTS[13] = {0, 31, 59, 90, 120, 151, 181, 212, 243, 273, 304, 334, 365};
// Seconds far enough from 1970 to hold every instant whose offset matters;
// the zone clamps further instants itself.
constexpr double SECONDS_LIMIT = 1e13;

double MonthStart(int month, bool leap) { return MONTH_STARTS[month] + (leap && month >= 2 ? 1 : 0); }

bool IsLeapYear(double y) {
    return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

// The year of a finite time and the day within it.
struct YearDay {
    double year;
    double dayInYear;
    bool leap;
};

YearDay YearDayOf(double t) {
    double year = YearFromTime(t);
    return {year, Day(t) - DayFromYear(year), IsLeapYear(year)};
}

// The month (0 .. 11) of a day within its year, or -1 outside the year
// (only for times so large that their days are no longer exact).
int MonthOfDay(const YearDay& yd) {
    if (!(yd.dayInYear >= 0 && yd.dayInYear < MonthStart(12, yd.leap))) return -1;
    int month = 0;
    while (month < 11 && yd.dayInYear >= MonthStart(month + 1, yd.leap)) month++;
    return month;
}

const SystemWallClock& SystemClock() {
    static const SystemWallClock clock;
    return clock;
}

const SystemTimeZone& SystemZone() {
    static const SystemTimeZone zone;
    return zone;
}

}  // namespace

double PositiveModulo(double a, double b) {
    if (!std::isfinite(a)) return NAN;
    double r = std::fmod(a, b);
    if (r < 0) r += b;
    return r < b ? r : 0;  // a tiny negative remainder rounds up to b
}

double Day(double t) { return std::floor(t / MS_PER_DAY); }
double TimeWithinDay(double t) { return PositiveModulo(t, MS_PER_DAY); }

double DayFromYear(double y) {
    return 365 * (y - 1970) + std::floor((y - 1969) / 4) - std::floor((y - 1901) / 100) +
           std::floor((y - 1601) / 400);
}

double TimeFromYear(double y) { return MS_PER_DAY * DayFromYear(y); }

double YearFromTime(double t) {
    if (!std::isfinite(t)) return NAN;
    double day = Day(t);
    // Within a year of the answer: leap days keep DayFromYear within two
    // days of 365.2425 days a year.
    double y = std::floor(day / 365.2425) + 1970;
    for (int i = 0; i < 2 && DayFromYear(y) > day; i++) y -= 1;
    for (int i = 0; i < 2 && DayFromYear(y + 1) <= day; i++) y += 1;
    return y;
}

bool InLeapYear(double t) { return IsLeapYear(YearFromTime(t)); }

double MonthFromTime(double t) {
    if (!std::isfinite(t)) return NAN;
    int month = MonthOfDay(YearDayOf(t));
    return month < 0 ? NAN : month;
}

double DateFromTime(double t) {
    if (!std::isfinite(t)) return NAN;
    YearDay yd = YearDayOf(t);
    int month = MonthOfDay(yd);
    return month < 0 ? NAN : yd.dayInYear - MonthStart(month, yd.leap) + 1;
}

double WeekDay(double t) { return PositiveModulo(Day(t) + 4, 7); }
double HourFromTime(double t) { return PositiveModulo(std::floor((t + 0.5) / MS_PER_HOUR), 24); }
double MinFromTime(double t) { return PositiveModulo(std::floor(t / MS_PER_MINUTE), 60); }
double SecFromTime(double t) { return PositiveModulo(std::floor(t / MS_PER_SECOND), 60); }
double MsFromTime(double t) { return PositiveModulo(t, MS_PER_SECOND); }

double MakeTime(double hour, double minute, double second, double ms) {
    return std::trunc(hour) * MS_PER_HOUR + std::trunc(minute) * MS_PER_MINUTE +
           std::trunc(second) * MS_PER_SECOND + std::trunc(ms);
}

double MakeDay(double year, double month, double date) {
    double m = std::trunc(month);
    double ym = std::trunc(year) + std::floor(m / 12);
    double mn = PositiveModulo(m, 12);
    if (std::isnan(mn) || std::isnan(ym)) return NAN;
    return DayFromYear(ym) + MonthStart(int(mn), IsLeapYear(ym)) + std::trunc(date) - 1;
}

double MakeDate(double day, double time) { return day * MS_PER_DAY + time; }

double TimeClip(double t) {
    if (std::isnan(t) || std::fabs(t) > TIME_LIMIT) return NAN;
    return std::trunc(t) + 0.0;  // no negative zero
}

void LocalTimeRules::Use(const WallClock* clock, const TimeZone* zone) {
    clock_ = clock;
    zone_ = zone;
    Forget();
}

void LocalTimeRules::Forget() {
    standardMinute_ = INT64_MIN;
    offsetSecond_ = INT64_MIN;
}

double LocalTimeRules::Now() { return double((clock_ ? *clock_ : SystemClock()).UtcMs()); }

double LocalTimeRules::LocalTZA() {
    int64_t now = (clock_ ? *clock_ : SystemClock()).UtcMs();
    int64_t minute = now / 60000 - (now % 60000 < 0);
    if (minute != standardMinute_) {
        const TimeZone& zone = zone_ ? *zone_ : SystemZone();
        localTZA_ = zone.StandardOffset(minute * 60) * MS_PER_SECOND;
        standardMinute_ = minute;
        offsetSecond_ = INT64_MIN;  // the zone may have been read anew
    }
    return localTZA_;
}

int32_t LocalTimeRules::OffsetAt(int64_t utcSeconds) {
    if (utcSeconds != offsetSecond_) {
        offset_ = (zone_ ? *zone_ : SystemZone()).OffsetAt(utcSeconds);
        offsetSecond_ = utcSeconds;
    }
    return offset_;
}

double LocalTimeRules::DaylightSavingTA(double t) {
    double standard = LocalTZA();
    if (std::isnan(t)) return NAN;
    double seconds = std::floor(t / MS_PER_SECOND);
    if (seconds > SECONDS_LIMIT) seconds = SECONDS_LIMIT;
    if (seconds < -SECONDS_LIMIT) seconds = -SECONDS_LIMIT;
    return OffsetAt(int64_t(seconds)) * MS_PER_SECOND - standard;
}

double LocalTimeRules::LocalTime(double t) { return t + LocalTZA() + DaylightSavingTA(t); }

double LocalTimeRules::UTC(double t) {
    double standard = LocalTZA();
    return t - standard - DaylightSavingTA(t - standard);
}

}  // namespace qvz
