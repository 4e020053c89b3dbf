// The local time zone's rules: the offset from UTC in force at an instant
// and the zone's standard offset. Offsets are seconds east of UTC (local =
// UTC + offset). The system's rules come from the C library (TZ and the
// zone database); the fixed rules let tests pin every offset.
#pragma once

#include <cstdint>

namespace qvz {

class TimeZone {
public:
    virtual ~TimeZone() = default;
    // The offset in force at `utcSeconds`, daylight saving included.
    virtual int32_t OffsetAt(int64_t utcSeconds) const = 0;
    // The offset of the zone's standard time as it stands at `utcSeconds`.
    virtual int32_t StandardOffset(int64_t utcSeconds) const = 0;
};

// The C library's zone. It reads TZ once; after changing TZ call tzset().
// Instants beyond the years it can represent take the offset of the
// nearest one it can.
class SystemTimeZone : public TimeZone {
public:
    int32_t OffsetAt(int64_t utcSeconds) const override;
    int32_t StandardOffset(int64_t utcSeconds) const override;
};

// A standard offset, and a daylight-saving shift in force from `shiftFrom`
// (inclusive) to `shiftUntil` (exclusive), both in UTC seconds.
class FixedTimeZone : public TimeZone {
public:
    explicit FixedTimeZone(int32_t standardOffset, int32_t shift = 0, int64_t shiftFrom = 0, int64_t shiftUntil = 0)
        : standard_(standardOffset), shift_(shift), from_(shiftFrom), until_(shiftUntil) {}
    int32_t OffsetAt(int64_t utcSeconds) const override {
        return utcSeconds >= from_ && utcSeconds < until_ ? standard_ + shift_ : standard_;
    }
    int32_t StandardOffset(int64_t) const override { return standard_; }

private:
    int32_t standard_, shift_;
    int64_t from_, until_;
};

}  // namespace qvz
