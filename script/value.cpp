// Script values: ownership, conversions between kinds, number text and number
// parsing (bit-exact: every step is one rounded double operation), and the
// three comparison rules.
#include "script/value.h"

#include <cmath>
#include <cstring>
#include <utility>

#include "geom/pool.h"
#include "script/names.h"
#include "script/object.h"

namespace qvz {

void ScriptValue::Destroy() { DestroyValue(*this); }

// Releases only the payload and leaves the name alone, so every setter below can change a value
// while it keeps its variable name. The tag is reset as well, so a second drop releases nothing
// twice.
static void DropPayload(ScriptValue& v) {
    switch (v.tag) {
    case VALUE_STRING:
    case VALUE_CLIP: ReleaseSharedText(v.text); break;
    case VALUE_OBJECT: Release(v.object); break;
    default: break;
    }
    v.tag = VALUE_UNDEFINED;
    v.number = 0;
}

void DestroyValue(ScriptValue& v) {
    DropPayload(v);
    ClearValueName(v);
}

void ClearValueName(ScriptValue& v) {
    ReleaseSharedText(v.name);
    v.name = nullptr;
}

void SetNumber(ScriptValue& v, double d) {
    DropPayload(v);
    v.tag = VALUE_NUMBER;
    v.number = d;
}

void SetBoolean(ScriptValue& v, int32_t b) {
    DropPayload(v);
    v.tag = VALUE_BOOLEAN;
    v.boolean = b;
}

// Takes over one reference to `shared`.
static void SetSharedText(ScriptValue& v, uint32_t tag, char* shared) {
    // The caller's reference to `shared` is already taken here, so dropping the old payload cannot
    // free the text even when both are the same one. A null text, as when memory runs out, stops
    // after the drop and leaves v undefined.
    DropPayload(v);
    if (!shared) return;
    v.tag = tag;
    v.text = shared;
}

static char* SharedCopy(char* text, bool copy) { return copy ? NewSharedText(text) : AdoptAsSharedText(text); }

void SetString(ScriptValue& v, char* text, bool copy) { SetSharedText(v, VALUE_STRING, SharedCopy(text, copy)); }
void SetString(ScriptValue& v, const char* text) { SetSharedText(v, VALUE_STRING, NewSharedText(text)); }
void SetSharedString(ScriptValue& v, char* shared) { SetSharedText(v, VALUE_STRING, shared); }
void SetClipPath(ScriptValue& v, char* path, bool copy) { SetSharedText(v, VALUE_CLIP, SharedCopy(path, copy)); }
void SetSharedClipPath(ScriptValue& v, char* shared) { SetSharedText(v, VALUE_CLIP, shared); }

void SetNull(ScriptValue& v) {
    DropPayload(v);
    v.tag = VALUE_NULL;
}

void SetObjectRaw(ScriptValue& v, ScriptObject* object) {
    if (v.tag == VALUE_OBJECT && v.object == object) return;
    // Retained before the drop, because releasing v's old object could otherwise free the new one
    // when only the old one holds it.
    if (object) Retain(object);
    DropPayload(v);
    if (!object) return;
    v.tag = VALUE_OBJECT;
    v.object = object;
}

void SetValueName(ScriptValue& v, const char* name) {
    // The copy is made before the old name is released, so `name` may point into v's own name.
    char* copy = NewSharedText(name);
    ReleaseSharedText(v.name);
    v.name = copy;
}

void AdoptValueName(ScriptValue& v, char* name) {
    char* shared = AdoptAsSharedText(name);
    ReleaseSharedText(v.name);
    v.name = shared;
}

// Another reference to src's name in dst.
static void ShareValueName(ScriptValue& dst, const ScriptValue& src) {
    // The new reference comes first: both values may share one name text, and dst may hold its
    // last other reference.
    char* name = ShareText(src.name);
    ReleaseSharedText(dst.name);
    dst.name = name;
}

// Without withName, dst keeps the name it had; only the payload changes. Text payloads are shared,
// so the new reference is taken before the setter drops the old payload.
void CopyValue(ScriptValue& dst, const ScriptValue& src, bool withName) {
    if (&dst == &src) return;
    // dst may hold the only reference to src's object: keep it alive.
    ScriptObject* held = dst.tag == VALUE_OBJECT ? dst.object : nullptr;
    if (held) Retain(held);
    switch (src.tag) {
    case VALUE_NUMBER: SetNumber(dst, src.number); break;
    case VALUE_BOOLEAN: SetBoolean(dst, src.boolean); break;
    case VALUE_STRING:
    case VALUE_CLIP: SetSharedText(dst, src.tag, ShareText(src.text)); break;
    case VALUE_OBJECT: SetObjectRaw(dst, src.object); break;
    case VALUE_NULL: SetNull(dst); break;
    default: DropPayload(dst); break;
    }
    if (withName) ShareValueName(dst, src);
    // Released last, since src may be stored inside this object and its name is still read just
    // above.
    if (held) Release(held);
}

int32_t WrapToInt32(double d) {
    // Two's-complement bounds of int64: [-2^63, 2^63).
    if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
    // The range test has to come first, because casting an out-of-range double to int64_t is
    // undefined; NaN fails it too, as both comparisons are false. Going through unsigned keeps the
    // low 32 bits: 3000000000 gives -1294967296 and 4294967297.5 gives 1.
    return int32_t(uint32_t(uint64_t(int64_t(d))));
}

bool IsNaN(double d) {
    uint64_t bits;
    std::memcpy(&bits, &d, sizeof bits);
    // All exponent bits set with a nonzero fraction means NaN; a zero fraction there is an
    // infinity. The sign bit is ignored.
    return (bits & 0x7FF0000000000000ull) == 0x7FF0000000000000ull && (bits & 0x000FFFFFFFFFFFFFull);
}

int InfinitySign(double d) {
    if (d == HUGE_VAL) return 1;
    if (d == -HUGE_VAL) return -1;
    return 0;
}

// Raises by repeated squaring, lowest bit of |k| first: k = 5 (binary 101) multiplies by 10, then
// by 10^4. A negative k divides by the positive powers instead of multiplying by inexact
// fractions. Each step rounds, so another order of steps could change the last bits of number
// texts and parsed numbers.
double ScaleByPowerOfTen(int64_t k, double x) {
    double p = 10;
    // Negating as unsigned keeps the smallest int64_t defined, whose magnitude has no signed form.
    uint64_t m = k < 0 ? 0 - uint64_t(k) : uint64_t(k);
    while (m) {
        if (m & 1) {
            if (k > 0) x *= p;
            else x /= p;
        }
        m >>= 1;
        if (m) p *= p;
    }
    return x;
}

// ---- number text ----

namespace {

// Peels decimal digits off a scaled value: 3.25 gives 3 and leaves 2.5, then gives 2 and leaves 5.
// The state moves on with each call, so NumberToText must ask for digits strictly in output order.
struct DigitSource {
    double s;
    int Next() {
        int d = int(s);  // 0 <= s < 10 keeps this a digit
        if (d < 0) d = 0;
        if (d > 9) d = 9;
        s = (s - d) * 10;
        return d;
    }
};

struct TextBuffer {
    char bytes[64];
    int length = 0;
    void Add(char c) {
        // Keeps the last byte free for the terminator that NumberToText writes at `length`;
        // characters beyond that are dropped.
        if (length < int(sizeof bytes) - 1) bytes[length++] = c;
    }
};

}  // namespace

size_t IntegerText(int64_t i, char* out) {
    char digits[INTEGER_TEXT_SIZE];
    int n = 0;
    uint64_t v = i < 0 ? 0 - uint64_t(i) : uint64_t(i);
    // Digits come out lowest first and are reversed below. Testing at the end makes zero produce
    // one digit instead of an empty text.
    do {
        digits[n++] = char('0' + v % 10);
        v /= 10;
    } while (v);
    size_t length = 0;
    if (i < 0) out[length++] = '-';
    while (n) out[length++] = digits[--n];
    out[length] = 0;
    return length;
}

// Gives at most 15 significant digits. The general path estimates the decimal exponent n, scales x
// to one leading digit, writes 15 digits, rounds by the sixteenth, then trims zeros and the unused
// placeholder. For 0.1, n is -1 and s is 1; the buffer holds "00.100000000000000", is trimmed to
// "00.1" and returned as "0.1".
char* NumberToText(double x) {
    if (IsNaN(x)) return NewText(NAN_TEXT);
    if (InfinitySign(x) > 0) return NewText(INFINITY_TEXT);
    if (InfinitySign(x) < 0) return NewText(NEG_INFINITY_TEXT);
    // Integers below 10^15 (list positions, counters) are their digits, the
    // text the general path gives, which it takes far longer to make.
    if (std::fabs(x) < 1e15 && x == std::floor(x)) {
        // Zero always ends here, so the exponent estimate below never sees it. Negative zero also
        // becomes plain "0", since the integer cast loses its sign.
        char digits[INTEGER_TEXT_SIZE];
        return NewText(digits, IntegerText(int64_t(x), digits));
    }

    TextBuffer out;
    if (x < 0) {
        out.Add('-');
        x = -x;
    }
    // Index of the first character after the sign. Rounding and trimming stop here, so they never
    // touch a '-'.
    const int placeholder = out.length;
    int e = 0;
    std::frexp(x, &e);
    // Turns the binary exponent into a decimal one, rounded to the nearest integer. For 1234.5, e
    // is 11 and t about 3.01, so n is 3 and s is 1.2345. For 600.5, t is about 2.71, so n is 3 and
    // s only 0.6005; the correction below makes them 2 and 6.005.
    double t = (e - 1) * 0.30102999566398119521;
    int n = t >= 0 ? int(t + 0.5) : int(t - 0.5);
    double s = ScaleByPowerOfTen(-n, x);
    if (int(s) == 0) {
        // The estimate was one too high. When rounding makes the corrected
        // value reach 10, keep the first estimate and let the rounding carry
        // produce the leading digit.
        double corrected = ScaleByPowerOfTen(-(n - 1), x);
        if (corrected < 10) {
            n -= 1;
            s = corrected;
        }
    }

    DigitSource digits{s};
    int exponent = 0;
    out.Add('0');  // placeholder for a carry out of the leading digit
    if (n >= 0 && n <= 14) {
        int first = digits.Next();
        // The leading digit is zero when the first estimate was kept; it is left out because the
        // placeholder already stands in that position and takes the carry.
        if (first) out.Add(char('0' + first));
        for (int i = 0; i < n; i++) out.Add(char('0' + digits.Next()));
        out.Add('.');
        for (int i = 0; i < 14 - n; i++) out.Add(char('0' + digits.Next()));
    } else if (n >= -5 && n <= -1) {
        // Small values stay in plain notation: 0.00123 has n = -3, so two zeros follow the point
        // before the digits 123.
        out.Add('0');
        out.Add('.');
        for (int i = 0; i < -n - 1; i++) out.Add('0');
        for (int i = 0; i < 15; i++) out.Add(char('0' + digits.Next()));
    } else {
        int first = digits.Next();
        if (n >= 15 || first) out.Add(char('0' + first));
        out.Add('.');
        for (int i = 0; i < 14; i++) out.Add(char('0' + digits.Next()));
        exponent = n;
    }

    // The sixteenth digit decides the rounding. A carry moves left, turns each 9 into 0 and skips
    // the point, and ends at the first smaller digit, at the latest in the placeholder: "099.99"
    // would become "100.00".
    if (digits.Next() >= 5) {
        for (int i = out.length - 1; i >= placeholder; i--) {
            char c = out.bytes[i];
            if (c < '0' || c > '9') continue;
            if (c == '9') {
                out.bytes[i] = '0';
                continue;
            }
            out.bytes[i] = char(c + 1);
            break;
        }
    }
    while (out.length > placeholder && out.bytes[out.length - 1] == '0') out.length--;
    // Every branch wrote a point, which stops the zero trimming before it reaches integer digits;
    // it goes too when no fraction is left.
    if (out.length > placeholder && out.bytes[out.length - 1] == '.') out.length--;
    // Added after trimming, so zeros of the exponent itself survive. 1e15 is the first integer
    // written this way, as "1e+15".
    if (exponent) {
        out.Add('e');
        if (exponent > 0) out.Add('+');
        char digitsText[16];
        int count = 0;
        unsigned magnitude = exponent < 0 ? 0u - unsigned(exponent) : unsigned(exponent);
        if (exponent < 0) out.Add('-');
        do {
            digitsText[count++] = char('0' + magnitude % 10);
            magnitude /= 10;
        } while (magnitude);
        while (count) out.Add(digitsText[--count]);
    }
    out.bytes[out.length] = 0;
    const char* text = out.bytes;
    // A '0' directly before the point is the only integer digit and has to stay.
    if (out.bytes[placeholder] == '0' && out.bytes[placeholder + 1] != '.') {
        // Drop the unused placeholder, keeping a leading '-'.
        std::memmove(out.bytes + placeholder, out.bytes + placeholder + 1, size_t(out.length - placeholder));
        out.length--;
    }
    return NewText(text, size_t(out.length));
}

// ---- number parsing ----

static bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// Exponents beyond this give 0 or infinity for every digit anyway.
constexpr int64_t EXPONENT_LIMIT = int64_t(1) << 40;

// Skips leading blanks and reads a sign, digits with an optional point, and an exponent. Strict
// parsing refuses anything left over, while the other mode takes the longest prefix: "12px" fails
// or gives 12. `out` is written only on success.
bool ParseNumber(const char* text, bool strict, double& out) {
    if (!text) return false;
    const char* p = text;
    while (IsSpace(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    const char* first = p;
    int64_t integerDigits = 0;
    int64_t fractionDigits = 0;
    while (IsDigit(*p)) p++, integerDigits++;
    const char* digitsEnd = p;
    if (*p == '.') {
        p++;
        while (IsDigit(*p)) p++, fractionDigits++;
        digitsEnd = p;
    }
    // A point or a sign alone is no number, but "5." and ".5" are.
    if (integerDigits + fractionDigits == 0) return false;
    int64_t exponent = 0;
    if (*p == 'e' || *p == 'E') {
        p++;
        bool negativeExponent = false;
        if (*p == '+' || *p == '-') negativeExponent = *p++ == '-';
        while (IsDigit(*p)) {
            // Stops growing past the limit so that a long exponent cannot overflow, yet the loop
            // still consumes the remaining digits for the strict test.
            if (exponent < EXPONENT_LIMIT) exponent = exponent * 10 + (*p - '0');
            p++;
        }
        if (negativeExponent) exponent = -exponent;
    }
    if (strict && *p) return false;

    double sum = 0;
    // Power of ten of the first digit. For "12.5e1" it is 2 - 1 + 1 = 2, so the sum is 100 + 20 +
    // 5 = 125.
    int64_t k = integerDigits - 1 + exponent;
    for (const char* q = first; q < digitsEnd; q++) {
        if (*q == '.') continue;
        int digit = *q - '0';
        // A zero digit adds nothing; scaling it could give 0 x infinity.
        if (digit) sum += ScaleByPowerOfTen(k, double(digit));
        k--;
    }
    out = negative ? -sum : sum;
    return true;
}

static int DigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'z') return c - 'a' + 10;
    if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
    // Above the largest radix, 36, so any other character ends the digit loop in ParseInteger.
    return 99;
}

// Reads digits up to the first character that is none in this radix, so "12px" gives 12 in radix
// 10. The sum is a double: long texts lose low digits instead of wrapping around. No digit at all
// gives NaN.
double ParseInteger(const char* text, int radix) {
    if (radix < 2 || radix > 36 || !text) return NAN;
    const char* p = text;
    while (IsSpace(*p)) p++;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    double value = 0;
    bool any = false;
    for (; *p && DigitValue(*p) < radix; p++) {
        value = value * radix + DigitValue(*p);
        any = true;
    }
    if (!any) return NAN;
    return negative ? -value : value;
}

double ParseIntegerAutoRadix(const char* text) {
    if (!text) return NAN;
    const char* p = text;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    if (p[0] == '0' && p[1] == 'x') {
        // The sign was consumed before the prefix and is applied here: "-0x1F" gives -31.
        double v = ParseInteger(p + 2, 16);
        return negative ? -v : v;
    }
    if (p[0] == '0') {
        const char* q = p + 1;
        while (*q >= '0' && *q <= '7') q++;
        // Octal only when nothing but octal digits follow the zero. The whole text is passed on so
        // that ParseInteger handles the sign: "-017" gives -15, while "089" falls through to
        // decimal 89.
        if (!*q) return ParseInteger(text, 8);
    }
    return ParseInteger(text, 10);
}

// ---- conversions ----

int ToBoolean(const Conversions& cv, const ScriptValue& v) {
    switch (v.tag) {
    case VALUE_NUMBER: {
        double d = v.number;
        return !(IsNaN(d) || d == 0);
    }
    case VALUE_BOOLEAN: return v.boolean;
    case VALUE_STRING: {
        // Under strict rules any non-empty text is true, even "0". Otherwise the text counts as
        // its number, so "0" and "abc" are both false.
        if (cv.Strict()) return v.text[0] != 0;
        double d = ToNumber(cv, v);
        return !(IsNaN(d) || d == 0);
    }
    case VALUE_OBJECT:
    case VALUE_CLIP: return 1;
    default: return 0;
    }
}

double ToNumber(const Conversions& cv, const ScriptValue& v, bool forProperty) {
    // Legacy rules turn unreadable values into 0, but a conversion for a property still gives NaN.
    // The same condition picks lenient parsing below, so "12px" is 12 in one case and NaN in the
    // other.
    const double fallback = cv.legacy && !forProperty ? 0.0 : NAN;
    switch (v.tag) {
    case VALUE_NUMBER: return v.number;
    case VALUE_BOOLEAN: return v.boolean ? 1 : 0;
    case VALUE_STRING: {
        double d;
        if (ParseNumber(v.text, !(cv.legacy && !forProperty), d)) return d;
        return fallback;
    }
    case VALUE_OBJECT: {
        ScriptValue primitive;
        // Recurses only once, because ToPrimitive succeeds only with a value that is no object.
        // The primitive follows the plain rules, without forProperty.
        if (ToPrimitive(cv, v, primitive)) return ToNumber(cv, primitive, false);
        return fallback;
    }
    case VALUE_CLIP: return fallback;
    default:
        // Null and undefined count as 0 unless strict rules or a property conversion ask for NaN.
        if (forProperty || cv.Strict()) return NAN;
        return 0;
    }
}

char* ToString(const Conversions& cv, const ScriptValue& v) {
    switch (v.tag) {
    case VALUE_NUMBER: return NumberToText(v.number);
    case VALUE_BOOLEAN:
        if (cv.legacy) return NewText(v.boolean ? LEGACY_TRUE_TEXT : LEGACY_FALSE_TEXT);
        return NewText(v.boolean ? TRUE_TEXT : FALSE_TEXT);
    case VALUE_STRING:
    case VALUE_CLIP: return NewText(v.text);
    case VALUE_OBJECT: {
        ScriptValue result;
        if (cv.caller) cv.caller->CallMethod(*v.object, TO_TEXT_METHOD, result);
        // Only a string result is accepted; without a caller, or with any other result, the object
        // gets a fixed text for its kind. The returned text is always a new one, apart from
        // `result`, which is destroyed on return.
        if (result.tag == VALUE_STRING) return NewText(result.text);
        return NewText(IsFunctionObject(v.object) ? FUNCTION_TEXT : OBJECT_TEXT);
    }
    case VALUE_NULL: return NewText(NULL_TEXT);
    case VALUE_UNDEFINED: return NewText(cv.Strict() ? UNDEFINED_TEXT : "");
    default: return NewText("");
    }
}

bool ToPrimitive(const Conversions& cv, const ScriptValue& v, ScriptValue& out) {
    if (v.tag != VALUE_OBJECT) {
        CopyValue(out, v, true);
        return true;
    }
    ScriptObject* object = v.object;
    Retain(object);  // the method may drop every other reference
    // `out` may be the very value v refers to, so from here on only the local pointer is used. If
    // there is no caller, `out` stays undefined and the call still succeeds.
    DestroyValue(out);
    if (cv.caller) cv.caller->CallMethod(*object, VALUE_METHOD, out);
    Release(object);
    return out.tag != VALUE_OBJECT;
}

const char* TypeName(const ScriptValue& v) {
    if (v.tag == VALUE_OBJECT && IsFunctionObject(v.object)) return FUNCTION_TYPE_NAME;
    // A tag outside the enum is read as undefined, which keeps the table index in range.
    return v.tag <= VALUE_UNDEFINED ? TYPE_NAMES[v.tag] : TYPE_NAMES[VALUE_UNDEFINED];
}

bool NumbersEqual(double a, double b) {
    return InfinitySign(a) == InfinitySign(b) && !IsNaN(a) && !IsNaN(b) && a == b;
}

bool LooseEquals(const Conversions& cv, const ScriptValue& a0, const ScriptValue& b0) {
    // Works on copies, since the passes below rewrite the operands while the caller's values must
    // stay unchanged.
    ScriptValue a, b;
    CopyValue(a, a0, false);
    CopyValue(b, b0, false);
    // Each pass removes a boolean or an object, so few passes are needed.
    for (int pass = 0; pass < 4; pass++) {
        if (a.tag == b.tag) {
            switch (a.tag) {
            case VALUE_NUMBER: return NumbersEqual(a.number, b.number);
            case VALUE_BOOLEAN: return a.boolean == b.boolean;
            case VALUE_OBJECT: return a.object == b.object;
            case VALUE_STRING: return std::strcmp(a.text, b.text) == 0;
            case VALUE_CLIP: return EqualsIgnoringCase(a.text, b.text);
            default: return true;
            }
        }
        auto nullish = [](const ScriptValue& v) { return v.tag == VALUE_NULL || v.tag == VALUE_UNDEFINED; };
        if (nullish(a) && nullish(b)) return true;
        if ((a.tag == VALUE_NUMBER && b.tag == VALUE_STRING) || (a.tag == VALUE_STRING && b.tag == VALUE_NUMBER))
            return NumbersEqual(ToNumber(cv, a), ToNumber(cv, b));
        // Booleans become numbers and go round again: true against "1" becomes 1 against "1",
        // which the next pass compares as numbers.
        if (a.tag == VALUE_BOOLEAN) {
            SetNumber(a, a.boolean ? 1 : 0);
            continue;
        }
        if (b.tag == VALUE_BOOLEAN) {
            SetNumber(b, b.boolean ? 1 : 0);
            continue;
        }
        if (a.tag == VALUE_OBJECT || b.tag == VALUE_OBJECT) {
            ScriptValue pa, pb;
            if (!ToPrimitive(cv, a, pa) || !ToPrimitive(cv, b, pb)) return false;
            a = std::move(pa);
            b = std::move(pb);
            continue;
        }
        // Mixed pairs with no conversion between them, such as a string and a clip or null and a
        // number, are unequal.
        return false;
    }
    // The longest chain just fits: true against an object whose method returns true converts the
    // boolean, then the object, then its result, and compares 1 with 1 in the fourth pass.
    return false;
}

int TypedLess(const Conversions& cv, const ScriptValue& a0, const ScriptValue& b0) {
    ScriptValue a, b;
    // An operand that stays an object makes the answer 0, not the -1 kept for NaN.
    if (!ToPrimitive(cv, a0, a) || !ToPrimitive(cv, b0, b)) return 0;
    // Text order applies only when both are strings: "10" sorts before "9", but 10 against "9" is
    // compared as numbers.
    if (a.tag == VALUE_STRING && b.tag == VALUE_STRING) return CompareText(a.text, b.text) < 0 ? 1 : 0;
    double x = ToNumber(cv, a), y = ToNumber(cv, b);
    if (IsNaN(x) || IsNaN(y)) return -1;
    return x < y ? 1 : 0;
}

int CompareText(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    while (*x && *x == *y) x++, y++;
    return int(*x) - int(*y);
}

static char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c + 32) : c; }

bool EqualsIgnoringCase(const char* a, const char* b) {
    while (*a && LowerAscii(*a) == LowerAscii(*b)) a++, b++;
    // The loop stops at the first difference or at the end of a, so this holds only when both
    // texts end together.
    return LowerAscii(*a) == LowerAscii(*b);
}

bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    // A text shorter than the prefix fails at its terminator, so nothing is read past it; an empty
    // prefix always matches.
    for (; *prefix; text++, prefix++)
        if (LowerAscii(*text) != LowerAscii(*prefix)) return false;
    return true;
}

}  // namespace qvz
