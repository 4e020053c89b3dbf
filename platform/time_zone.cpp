// The system's zone rules through localtime_r, which is called in one place
// only. The standard offset is the offset at the nearest instant of the
// year around that keeps standard time.
#include "platform/time_zone.h"

#include <ctime>
#include <initializer_list>

namespace qvz {

namespace {

// Instants the C library converts on every system: from year 1 to the end
// of valid script times (year 275760), well inside a 32-bit tm_year.
constexpr int64_t EARLIEST_SECONDS = -62135596800;  // 0001-01-01 00:00 UTC
constexpr int64_t LATEST_SECONDS = 8640000000000;   // the end of valid script times
constexpr int64_t HALF_YEAR_SECONDS = 182 * 86400;

struct ZoneState {
    int32_t offset = 0;
    bool daylight = false;
};

// The zone's state at an instant: the one call of the C library's rules.
ZoneState StateAt(int64_t utcSeconds) {
    if (utcSeconds < EARLIEST_SECONDS) utcSeconds = EARLIEST_SECONDS;
    if (utcSeconds > LATEST_SECONDS) utcSeconds = LATEST_SECONDS;
    time_t when = time_t(utcSeconds);
    tm local{};
    if (!localtime_r(&when, &local)) return {};
    return {int32_t(local.tm_gmtoff), local.tm_isdst > 0};
}

}  // namespace

int32_t SystemTimeZone::OffsetAt(int64_t utcSeconds) const { return StateAt(utcSeconds).offset; }

int32_t SystemTimeZone::StandardOffset(int64_t utcSeconds) const {
    ZoneState now = StateAt(utcSeconds);
    if (!now.daylight) return now.offset;
    // Daylight saving lasts less than half a year, north or south.
    for (int64_t probe : {utcSeconds - HALF_YEAR_SECONDS, utcSeconds + HALF_YEAR_SECONDS}) {
        ZoneState other = StateAt(probe);
        if (!other.daylight) return other.offset;
    }
    return now.offset - 3600;  // a zone on daylight saving all year
}

}  // namespace qvz
