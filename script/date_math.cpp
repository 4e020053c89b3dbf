// The date class's arithmetic: the calendar of time values in closed form
// (day numbers in 64-bit integer arithmetic; beyond that, in doubles, from
// an estimate of the year corrected by at most two steps either way) and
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

// Below 2^52 doubles lie on a grid no coarser than 1, so remainders and
// leap-year tests of such values are exact without fmod.
constexpr double EXACT_INTEGERS = 4503599627370496.0;  // 2^52

bool IsLeapYear(double y) {
    if (std::fabs(y) < EXACT_INTEGERS) {
        auto n = int64_t(y);
        return n == y && n % 4 == 0 && (n % 100 != 0 || n % 400 == 0);
    }
    return std::fmod(y, 4) == 0 && (std::fmod(y, 100) != 0 || std::fmod(y, 400) == 0);
}

// Day numbers that 64-bit integers convert exactly, far beyond any valid
// time; beyond them the calendar is worked out in doubles.
constexpr double INTEGER_DAYS = 1e15;
constexpr int64_t DAYS_PER_ERA = 146097;           // 400 years
constexpr int64_t MARCH_FIRST_OF_YEAR_0 = 719468;  // days from 0000-03-01 to 1970-01-01

// The date of a day number in integer arithmetic: years counted from
// March within 400-year eras put each leap day at the end of its year.
CalendarDay CivilDay(int64_t day) {
    int64_t z = day + MARCH_FIRST_OF_YEAR_0;
    int64_t era = (z >= 0 ? z : z - (DAYS_PER_ERA - 1)) / DAYS_PER_ERA;
    int64_t dayOfEra = z - era * DAYS_PER_ERA;
    int64_t yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    int64_t dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    int64_t fromMarch = (5 * dayOfYear + 2) / 153;
    int64_t date = dayOfYear - (153 * fromMarch + 2) / 5 + 1;
    int64_t month = fromMarch < 10 ? fromMarch + 2 : fromMarch - 10;
    int64_t year = yearOfEra + era * 400 + (month <= 1 ? 1 : 0);
    return {double(year), double(month), double(date)};
}

// The year of a finite time beyond INTEGER_DAYS and the day within it.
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
    if (std::fabs(a) < EXACT_INTEGERS) {
        // Exact: a and b * floor(a / b) lie on a's grid of representable
        // values; a quotient rounded across an integer is one off, mended
        // by one step.
        double r = a - b * std::floor(a / b);
        if (r < 0) r += b;
        if (r >= b) r -= b;
        return r;
    }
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
    if (std::fabs(day) < INTEGER_DAYS) return CivilDay(int64_t(day)).year;
    // Within a year of the answer: leap days keep DayFromYear within two
    // days of 365.2425 days a year.
    double y = std::floor(day / 365.2425) + 1970;
    for (int i = 0; i < 2 && DayFromYear(y) > day; i++) y -= 1;
    for (int i = 0; i < 2 && DayFromYear(y + 1) <= day; i++) y += 1;
    return y;
}

bool InLeapYear(double t) { return IsLeapYear(YearFromTime(t)); }

CalendarDay CalendarDayOf(double t) {
    if (!std::isfinite(t)) return {NAN, NAN, NAN};
    double day = Day(t);
    if (std::fabs(day) < INTEGER_DAYS) return CivilDay(int64_t(day));
    YearDay yd = YearDayOf(t);
    int month = MonthOfDay(yd);
    if (month < 0) return {yd.year, NAN, NAN};
    return {yd.year, double(month), yd.dayInYear - MonthStart(month, yd.leap) + 1};
}

double MonthFromTime(double t) { return CalendarDayOf(t).month; }
double DateFromTime(double t) { return CalendarDayOf(t).date; }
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
    int64_t minute = (clock_ ? *clock_ : SystemClock()).UtcMinute();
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

double LocalTimeRules::DaylightSavingTA(double t) { return DaylightPart(t, LocalTZA()); }

double LocalTimeRules::DaylightPart(double t, double standard) {
    if (std::isnan(t)) return NAN;
    double seconds = std::floor(t / MS_PER_SECOND);
    if (seconds > SECONDS_LIMIT) seconds = SECONDS_LIMIT;
    if (seconds < -SECONDS_LIMIT) seconds = -SECONDS_LIMIT;
    return OffsetAt(int64_t(seconds)) * MS_PER_SECOND - standard;
}

double LocalTimeRules::LocalTime(double t) {
    double standard = LocalTZA();
    return t + standard + DaylightPart(t, standard);
}

double LocalTimeRules::UTC(double t) {
    double standard = LocalTZA();
    return t - standard - DaylightPart(t - standard, standard);
}

}  // namespace qvz
