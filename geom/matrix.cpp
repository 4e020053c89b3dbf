// Matrix inversion, rect transformation and stroke width scaling. Inversion
// normalises the terms so that the determinant keeps about 30 significant
// bits whatever the matrix's scale, and forms it in 64 bits.
#include "geom/matrix.h"

#include "geom/vector.h"

namespace qvz {

namespace {

// p >> shift (shift > 0), adding the last bit shifted out.
int64_t RoundShift(int64_t p, int shift) { return (p >> shift) + ((p >> (shift - 1)) & 1); }

// v · 2^s for s >= 0, v >> -s (arithmetic) otherwise; the normalisation
// keeps the result below 2^30 in magnitude.
int32_t ScaleTerm(int32_t v, int s) {
    return static_cast<int32_t>(s >= 0 ? int64_t{v} * (int64_t{1} << s) : int64_t{v} >> -s);
}

Matrix InvertScale(const Matrix& m) {
    Matrix r;
    r.a = FixedDiv(FIXED_ONE, m.a);
    r.d = FixedDiv(FIXED_ONE, m.d);
    r.b = 0;
    r.c = 0;
    r.tx = WrapNeg(FixedMul(r.a, m.tx));
    r.ty = WrapNeg(FixedMul(r.d, m.ty));
    return r;
}

}  // namespace

Matrix MatrixInvert(const Matrix& m) {
    // A zero matrix has no inverse worth saturating: it inverts to the identity.
    using geom_internal::Magnitude;
    uint32_t bits = Magnitude(m.a) | Magnitude(m.b) | Magnitude(m.c) | Magnitude(m.d);
    if (bits == 0) return MatrixIdentity();
    if (m.b == 0 && m.c == 0) return InvertScale(m);
    int k = 0;
    while (bits < (1u << 24)) {
        bits <<= 6;
        k += 6;
    }
    while (bits < (1u << 29)) {
        bits <<= 1;
        k += 1;
    }
    int g = 2 * (16 - k);

    // Each rounded product lies in [-2^30 + 1, 2^30], so det fits in 32 bits.
    int32_t det;
    if (g > 0) {
        det = static_cast<int32_t>(RoundShift(int64_t{m.a} * m.d, g) -
                                   RoundShift(int64_t{m.b} * m.c, g));
    } else {
        det = m.a * m.d - m.b * m.c;  // every term is below 2^14 here
        g = 0;
    }
    if (det == 0) return MatrixIdentity();

    const int s = 16 - g;
    Matrix r;
    r.a = FixedDiv(ScaleTerm(m.d, s), det);
    r.b = WrapNeg(FixedDiv(ScaleTerm(m.b, s), det));
    r.c = WrapNeg(FixedDiv(ScaleTerm(m.c, s), det));
    r.d = FixedDiv(ScaleTerm(m.a, s), det);
    r.tx = 0;
    r.ty = 0;
    Point t = MatrixTransformVector(r, {m.tx, m.ty});
    r.tx = WrapNeg(t.x);
    r.ty = WrapNeg(t.y);
    return r;
}

Rect MatrixTransformRect(const Matrix& m, const Rect& r) {
    if (r.IsEmpty()) return r;
    Rect out = RectFromPoint(MatrixTransformPoint(m, RectAnchor(r, 0)));
    for (int corner = 1; corner < 4; ++corner) {
        RectAddPoint(out, MatrixTransformPoint(m, RectAnchor(r, corner)));
    }
    return out;
}

int32_t MatrixScaleWidth(const Matrix& m, int32_t width) {
    constexpr Fixed INVERSE_SQRT2 = 46341;  // 0xB505
    int32_t scaled = FixedMul(VectorLength(MatrixTransformVector(m, {width, width})), INVERSE_SQRT2);
    if (width > 0 && scaled < 1) scaled = 1;
    return scaled;
}

}  // namespace qvz
