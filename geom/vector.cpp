// Vector length by table: max · √(1 + (min/max)²), with the square-root
// factor interpolated between 65 entries at steps of 1/64 of the ratio.
#include "geom/vector.h"

#include "geom/geom_tables.h"

namespace qvz {

int32_t VectorLengthWide(int64_t dx, int64_t dy) {
    uint64_t ax = static_cast<uint64_t>(dx < 0 ? -dx : dx);
    uint64_t ay = static_cast<uint64_t>(dy < 0 ? -dy : dy);
    uint64_t longer = ax > ay ? ax : ay;
    uint64_t shorter = ax > ay ? ay : ax;
    if (longer == 0) return 0;
    // t = shorter / longer in 16.16, at most 1.0, which uses the last entry alone.
    const uint32_t t = static_cast<uint32_t>(geom_internal::DivideMagnitudes(shorter, longer, false, 16));
    int64_t blend = int64_t{1024} * LENGTH_TABLE[LENGTH_TABLE_SIZE - 1];
    if (t < static_cast<uint32_t>(FIXED_ONE)) {
        const uint32_t i = t >> 10;
        const uint32_t f = t & 1023;
        blend = int64_t{1024 - f} * LENGTH_TABLE[i] + int64_t{f} * LENGTH_TABLE[i + 1];
    }
    uint64_t factor = static_cast<uint64_t>(blend >> 14);      // 1.0 .. √2 in 16.16
    uint64_t product = longer * factor;                        // < 2^33 · 2^17
    uint64_t length = (product >> 16) + ((product >> 15) & 1);
    return length > INT32_MAX ? INT32_MAX : static_cast<int32_t>(length);
}

Fixed VectorAngle(Point p, Point origin) {
    int64_t dx = int64_t{p.x} - origin.x;
    int64_t dy = int64_t{p.y} - origin.y;
    // A difference beyond 32 bits is halved with its partner: the direction,
    // which is all that matters here, is kept.
    if (dx < INT32_MIN || dx > INT32_MAX || dy < INT32_MIN || dy > INT32_MAX) {
        dx >>= 1;
        dy >>= 1;
    }
    return Atan2Deg(static_cast<int32_t>(dy), static_cast<int32_t>(dx), 16, 16);
}

}  // namespace qvz
