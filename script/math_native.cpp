// The math class dispatcher: one number in, one number (or boolean) out.
// Missing arguments are NaN; nothing here fails.
#include <cmath>

#include "script/native_classes.h"
#include "script/random.h"
#include "script/text_helpers.h"

namespace qvz {

// The explicit NaN test is needed because x < y is false when either side is NaN, so the
// conditional alone would return y: x NaN and y 3 would give 3. A call with one argument arrives
// with y as NaN and so yields NaN.
static double Smaller(int count, double x, double y) {
    if (count == 0) return -HUGE_VAL;
    if (IsNaN(x) || IsNaN(y)) return NAN;
    return x < y ? x : y;
}

static double Larger(int count, double x, double y) {
    if (count == 0) return HUGE_VAL;
    if (IsNaN(x) || IsNaN(y)) return NAN;
    return x > y ? x : y;
}

void MathNative(NativeCall& call) {
    ScriptEngine& engine = *call.engine;
    // Both conversions run before the switch, x first, so arguments are converted even for methods
    // that ignore them, such as MATH_RANDOM.
    double x = call.count >= 1 ? ToNumber(engine.Rules(), call.arguments[0]) : NAN;
    double y = call.count >= 2 ? ToNumber(engine.Rules(), call.arguments[1]) : NAN;
    double r = NAN;
    switch (call.data) {
    case MATH_ABS: r = Abs(x); break;
    case MATH_MIN: r = Smaller(call.count, x, y); break;
    case MATH_MAX: r = Larger(call.count, x, y); break;
    case MATH_SIN: r = Sin(x); break;
    case MATH_COS: r = Cos(x); break;
    case MATH_ATAN2: r = Atan2(x, y); break;  // the first argument is the y coordinate
    case MATH_TAN: r = Tan(x); break;
    case MATH_EXP: r = Exp(x); break;
    case MATH_LOG: r = Log(x); break;
    case MATH_SQRT: r = Sqrt(x); break;
    case MATH_ROUND: r = NearestInteger(x); break;
    case MATH_RANDOM: r = Random31(engine.Host().Milliseconds()) * RANDOM_SCALE; break;
    case MATH_FLOOR: r = Floor(x); break;
    case MATH_CEIL: r = Ceil(x); break;
    case MATH_ATAN: r = Atan(x); break;
    case MATH_ASIN: r = Asin(x); break;
    case MATH_ACOS: r = Acos(x); break;
    case MATH_POWER: r = Power(x, y); break;
    // The two predicates return at once, because the SetNumber after the switch would overwrite
    // their boolean result.
    case MATH_IS_NAN: SetBoolean(call.result, IsNaN(x)); return;
    case MATH_IS_FINITE: SetBoolean(call.result, !IsNaN(x) && InfinitySign(x) == 0); return;
    // An unknown method number keeps the initial r, so the script receives NaN.
    default: break;
    }
    SetNumber(call.result, r);
}

}  // namespace qvz
