// The date class dispatcher. A moment object keeps its time value in
// VALUE_MEMBER; the getters take it apart in local time or UTC, the setters
// rebuild it from changed parts and store it clipped, and the text form
// names weekday, month, day, time, zone offset and year. 256 and 257 make
// time values from parts for the class's constructor. A time value that is
// not finite is an invalid moment: it has no parts and no text.
#include <cmath>
#include <cstring>

#include "script/date_math.h"
#include "script/names.h"
#include "script/native_classes.h"
#include "script/object.h"
#include "script/text_helpers.h"

namespace qvz {

namespace {

constexpr int MAX_DATE_ARGUMENTS = 7;
// Year, month, day of month, hours, minutes, seconds, milliseconds.
constexpr double COMPOSE_DEFAULTS[MAX_DATE_ARGUMENTS] = {0, 0, 1, 0, 0, 0, 0};
// Two-digit years of the constructor mean the 1900s.
constexpr double TWO_DIGIT_YEAR_BASE = 1900;
constexpr double TWO_DIGIT_YEAR_END = 100;

// Arguments up to the first undefined one, as numbers; the rest are NaN
// (or the composition defaults) and count as not given.
struct DateArguments {
    double value[MAX_DATE_ARGUMENTS];
    int given = 0;

    double operator[](int i) const { return value[i]; }
    double Or(int i, double fallback) const { return i < given ? value[i] : fallback; }
};

DateArguments ReadArguments(NativeCall& call, bool withDefaults) {
    DateArguments a;
    int count = call.count < MAX_DATE_ARGUMENTS ? call.count : MAX_DATE_ARGUMENTS;
    Conversions rules = call.engine->Rules();
    while (a.given < count && !call.arguments[a.given].IsUndefined()) {
        a.value[a.given] = ToNumber(rules, call.arguments[a.given]);
        a.given++;
    }
    for (int i = a.given; i < MAX_DATE_ARGUMENTS; i++) a.value[i] = withDefaults ? COMPOSE_DEFAULTS[i] : NAN;
    return a;
}

// The time of the parts, unconverted and unclipped.
double Compose(const DateArguments& a) {
    double year = a[0];
    if (year < TWO_DIGIT_YEAR_END) year += TWO_DIGIT_YEAR_BASE;
    return MakeDate(MakeDay(year, a[1], a[2]), MakeTime(a[3], a[4], a[5], a[6]));
}

double Getter(uint32_t method, double t) {
    switch (method) {
    case DATE_YEAR: return YearFromTime(t);
    case DATE_SHORT_YEAR: return YearFromTime(t) - TWO_DIGIT_YEAR_BASE;
    case DATE_MONTH: return MonthFromTime(t);
    case DATE_DAY_OF_MONTH: return DateFromTime(t);
    case DATE_WEEKDAY: return WeekDay(t);
    case DATE_HOUR: return HourFromTime(t);
    case DATE_MINUTE: return MinFromTime(t);
    case DATE_SECOND: return SecFromTime(t);
    default: return MsFromTime(t);
    }
}

// The new time of a setter from the (local or UTC) time t, before
// conversion and clipping; false for a number that is no setter.
bool Setter(uint32_t method, double t, const DateArguments& a, double& out) {
    switch (method) {
    case DATE_PUT_SHORT_YEAR:
    case DATE_PUT_YEAR: {
        double year = a[0];
        if (method == DATE_PUT_SHORT_YEAR && year >= 0 && year < TWO_DIGIT_YEAR_END) year += TWO_DIGIT_YEAR_BASE;
        out = MakeDate(MakeDay(year, a.Or(1, MonthFromTime(t)), a.Or(2, DateFromTime(t))), TimeWithinDay(t));
        return true;
    }
    case DATE_PUT_MONTH:
        out = MakeDate(MakeDay(YearFromTime(t), a[0], a.Or(1, DateFromTime(t))), TimeWithinDay(t));
        return true;
    case DATE_PUT_DAY_OF_MONTH:
        out = MakeDate(MakeDay(YearFromTime(t), MonthFromTime(t), a[0]), TimeWithinDay(t));
        return true;
    case DATE_PUT_HOUR:
        out = MakeDate(Day(t), MakeTime(a[0], a.Or(1, MinFromTime(t)), a.Or(2, SecFromTime(t)), a.Or(3, MsFromTime(t))));
        return true;
    case DATE_PUT_MINUTE:
        out = MakeDate(Day(t), MakeTime(HourFromTime(t), a[0], a.Or(1, SecFromTime(t)), a.Or(2, MsFromTime(t))));
        return true;
    case DATE_PUT_SECOND:
        out = MakeDate(Day(t), MakeTime(HourFromTime(t), MinFromTime(t), a[0], a.Or(1, MsFromTime(t))));
        return true;
    case DATE_PUT_MILLISECOND:
        out = MakeDate(Day(t), MakeTime(HourFromTime(t), MinFromTime(t), SecFromTime(t), a[0]));
        return true;
    default:
        return false;
    }
}

// A text of bounded length: the longest is the invalid text or a year
// written with an exponent.
class DateText {
public:
    void Append(const char* text) {
        size_t n = std::strlen(text);
        if (n > sizeof bytes_ - 1 - length_) n = sizeof bytes_ - 1 - length_;
        std::memcpy(bytes_ + length_, text, n);
        length_ += n;
    }
    void AppendInteger(int32_t n) {
        char digits[40];
        FormatInteger(n, 10, digits);
        Append(digits);
    }
    // At least two digits: a '0' before a value below 10.
    void AppendTwoDigits(int32_t n) {
        if (n < 10) Append("0");
        AppendInteger(n);
    }
    char* Take() { return NewText(bytes_, length_); }

private:
    char bytes_[96];
    size_t length_ = 0;
};

// The text of t (a local or UTC time) whose zone is `zoneMinutes` east of
// UTC; null when t is no valid moment or memory runs out.
char* TextOf(double t, int32_t zoneMinutes) {
    CalendarDay day = CalendarDayOf(t);
    double weekday = WeekDay(t);
    if (!(day.month >= 0 && day.month <= 11) || !(weekday >= 0 && weekday <= 6)) return nullptr;
    DateText text;
    text.Append(WEEKDAY_ABBREVIATIONS[int(weekday)]);
    text.Append(" ");
    text.Append(MONTH_ABBREVIATIONS[int(day.month)]);
    text.Append(" ");
    text.AppendInteger(int32_t(day.date));
    text.Append(" ");
    text.AppendTwoDigits(int32_t(HourFromTime(t)));
    text.Append(":");
    text.AppendTwoDigits(int32_t(MinFromTime(t)));
    text.Append(":");
    text.AppendTwoDigits(int32_t(SecFromTime(t)));
    text.Append(DATE_ZONE_LABEL);
    text.Append(zoneMinutes >= 0 ? "+" : "-");
    int32_t z = zoneMinutes >= 0 ? zoneMinutes : -zoneMinutes;
    text.AppendTwoDigits(z / 60);
    text.AppendTwoDigits(z % 60);
    text.Append(" ");
    if (std::fabs(day.year) <= INT32_MAX) {
        text.AppendInteger(int32_t(day.year));
    } else {
        // Only unclipped times are this far away.
        char* digits = NumberToText(day.year);
        if (!digits) return nullptr;
        text.Append(digits);
        FreeText(digits);
    }
    return text.Take();
}

void SetText(NativeCall& call, double t, double stored, bool universal) {
    // Offsets are below a day, so the minutes fit once they are finite.
    double minutes = universal ? 0 : std::trunc((t - stored) / MS_PER_MINUTE);
    char* text = std::isfinite(t) && std::isfinite(minutes) ? TextOf(t, int32_t(minutes)) : nullptr;
    if (text)
        SetString(call.result, text, false);
    else
        SetString(call.result, DATE_INVALID_TEXT);
}

void Store(NativeCall& call, ScriptObject* moment, double t) {
    ScriptValue v;
    SetNumber(v, t);
    SetMember(moment, VALUE_MEMBER, v, false, 0);
    SetNumber(call.result, t);
}

// 256: the time value of a new moment; 257: the UTC time of parts.
void ConstructionHelper(NativeCall& call) {
    LocalTimeRules& rules = call.engine->localTime;
    DateArguments a = ReadArguments(call, true);
    if (call.data == DATE_CONSTRUCTION_VALUE) {
        if (a.given == 0)
            SetNumber(call.result, rules.Now());
        else if (a.given == 1)
            SetNumber(call.result, a[0]);
        else
            SetNumber(call.result, rules.UTC(Compose(a)));
    } else if (a.given >= 2) {
        SetNumber(call.result, Compose(a));
    }
}

}  // namespace

void DateNative(NativeCall& call) {
    if (call.data == DATE_CONSTRUCTION_VALUE || call.data == DATE_COMPOSE_UNIVERSAL) {
        ConstructionHelper(call);
        return;
    }
    if (!call.thisValue.IsObject()) return;
    ScriptObject* moment = call.thisValue.object;
    LocalTimeRules& rules = call.engine->localTime;
    double stored = 0;
    if (MemberNode* m = FindMember(moment, VALUE_MEMBER)) stored = ToNumber(call.engine->Rules(), m->value);
    if (call.data == DATE_STAMP) {
        SetNumber(call.result, stored);
        return;
    }
    DateArguments a = ReadArguments(call, false);
    if (call.data == DATE_PUT_STAMP) {
        Store(call, moment, TimeClip(a[0]));
        return;
    }
    double t = std::isfinite(stored) ? stored : NAN;
    if (call.data == DATE_ZONE_OFFSET) {
        SetNumber(call.result, (t - rules.LocalTime(t)) / MS_PER_MINUTE);
        return;
    }
    uint32_t method = call.data;
    bool universal = method >= DATE_UNIVERSAL;
    if (universal) method -= DATE_UNIVERSAL;
    if (method >= DATE_METHOD_COUNT || method == DATE_STAMP || method == DATE_PUT_STAMP ||
        method == DATE_ZONE_OFFSET)
        return;
    if (method <= DATE_MILLISECOND && std::isnan(t)) {
        SetNumber(call.result, NAN);
        return;
    }
    if (!universal) t = rules.LocalTime(t);
    if (method <= DATE_MILLISECOND) {
        SetNumber(call.result, Getter(method, t));
    } else if (method == DATE_TEXT) {
        SetText(call, t, stored, universal);
    } else {
        double fresh;
        if (!Setter(method, t, a, fresh)) return;
        if (!universal) fresh = rules.UTC(fresh);
        Store(call, moment, TimeClip(fresh));
    }
}

}  // namespace qvz
