// Equality and printing of the geometry value types, for test assertions.
#pragma once

#include <ostream>

#include "geom/types.h"

namespace qvz {

// The operators live in the same namespace as the types so that argument-dependent lookup finds
// them from inside GoogleTest's comparison templates.
inline bool operator==(Point p, Point q) { return p.x == q.x && p.y == q.y; }
inline bool operator==(const Rect& a, const Rect& b) {
    return a.xmin == b.xmin && a.xmax == b.xmax && a.ymin == b.ymin && a.ymax == b.ymax;
}
inline bool operator==(const RenderColor& p, const RenderColor& q) {
    return p.blue == q.blue && p.green == q.green && p.red == q.red && p.alpha == q.alpha;
}

// GoogleTest finds PrintTo through the argument's namespace and uses it in failure messages.
// Without these overloads it would fall back to dumping the raw bytes of the value.
inline void PrintTo(Point p, std::ostream* os) { *os << "(" << p.x << ", " << p.y << ")"; }
inline void PrintTo(const Rect& r, std::ostream* os) {
    *os << "{xmin " << r.xmin << ", xmax " << r.xmax << ", ymin " << r.ymin << ", ymax " << r.ymax
        << "}";
}
inline void PrintTo(const Matrix& m, std::ostream* os) {
    *os << "{a " << m.a << ", b " << m.b << ", c " << m.c << ", d " << m.d << ", tx " << m.tx
        << ", ty " << m.ty << "}";
}
// Channels are printed blue first, the order in which the tests write their initialisers.
inline void PrintTo(const RenderColor& c, std::ostream* os) {
    *os << "{b " << c.blue << ", g " << c.green << ", r " << c.red << ", a " << c.alpha << "}";
}

}  // namespace qvz
