// The elementary functions of scripts: division and remainder with their
// special values, powers, logarithms, trigonometry in radians and rounding.
// Every function is total: NaN and the infinities give defined results.
#pragma once

namespace qvz {

// a / b; ±Infinity for a non-zero a over 0 (or NaN), NaN for 0 or NaN over 0.
double NumberDivide(double a, double b);
// C fmod (sign of a); NaN when b is 0 or NaN.
double NumberRemainder(double a, double b);

// x^y: 1 for y zero or NaN; infinite exponents by |x| against 1; a zero
// base and integer exponents of a negative base as in arithmetic; NaN for a
// negative base with a fractional exponent. Rounded once.
double Power(double x, double y);
double Exp(double x);
// Natural logarithm: -Infinity at 0, NaN below.
double Log(double x);
double Sqrt(double x);
double Abs(double x);
double Sin(double x);
double Cos(double x);
double Tan(double x);
double Atan(double x);
// The angle of (x, y).
double Atan2(double y, double x);
double Asin(double x);
double Acos(double x);
double Ceil(double x);
double Floor(double x);
double TruncToward0(double x);
// Halves round up: 2.5 gives 3, -2.5 gives -2.
double NearestInteger(double x);

}  // namespace qvz
