// Elementary functions over doubles. The library's functions give results
// rounded once (pow, exp and log of the C library round correctly or within
// one unit); the rules here decide only the special values.
#include "script/number_helpers.h"

#include <cmath>

#include "script/value.h"

namespace qvz {

double NumberDivide(double a, double b) {
    if (b != 0 && !IsNaN(b)) return a / b;
    if (a != 0 && !IsNaN(a)) return a * HUGE_VAL;
    return NAN;
}

double NumberRemainder(double a, double b) {
    if (b != 0 && !IsNaN(b)) return std::fmod(a, b);
    return NAN;
}

double Power(double x, double y) {
    if (y == 0 || IsNaN(y)) return 1;
    int s = InfinitySign(y);
    if (std::fabs(x) < 1) s = -s;
    if (s != 0) {
        if (std::fabs(x) == 1 || IsNaN(x)) return NAN;
        return s > 0 ? HUGE_VAL : 0.0;
    }
    // Finite y: pow keeps zero bases, signs of odd integer exponents and
    // exact powers (10^15 is 1e15), and gives NaN for x < 0 with a
    // fractional y.
    return std::pow(x, y);
}

double Exp(double x) {
    if (InfinitySign(x) > 0) return HUGE_VAL;
    if (InfinitySign(x) < 0) return 0;
    return std::exp(x);
}

double Log(double x) { return std::log(x); }
double Sqrt(double x) { return std::sqrt(x); }
double Abs(double x) { return std::fabs(x); }
double Sin(double x) { return std::sin(x); }
double Cos(double x) { return std::cos(x); }
double Tan(double x) { return std::tan(x); }
double Atan(double x) { return Atan2(x, 1); }
double Atan2(double y, double x) { return std::atan2(y, x); }
double Asin(double x) { return Atan2(x, Sqrt(1 - x * x)); }
double Acos(double x) { return Atan2(Sqrt(1 - x * x), x); }
double Ceil(double x) { return std::ceil(x); }
double Floor(double x) { return std::floor(x); }
double TruncToward0(double x) { return x >= 0 ? Floor(x) : -Floor(-x); }

double NearestInteger(double x) {
    // floor(x + 0.5) would round the sum first (0.49999999999999994 and
    // odd integers above 2^52 would move up); comparing the fraction is exact.
    double down = Floor(x);
    return x - down >= 0.5 ? down + 1 : down;
}

}  // namespace qvz
