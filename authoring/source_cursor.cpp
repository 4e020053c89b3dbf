// Token readers of the movie source: each checks its token's form and range
// and reports "expected ..." at the line it is on.
#include "authoring/source_cursor.h"

#include <cstring>

#include "authoring/source_values.h"

namespace qvz {

// Turns the tokens of one source line into typed values. Next hands the tokens out in order, and
// the readers built on it check a token's kind, parse its text and test its range before
// returning. A mismatch goes through Fail, which keeps the first message in a SourceError the
// cursor holds by reference; from then on reads consume nothing and yield zeros, empty strings or
// defaults. A statement can thus be read straight through, but its values mean nothing until
// Failed() has been checked.
bool TokenCursor::Fail(const std::string& message) {
    if (!error_.Set()) {
        error_.line = line_.number;
        error_.message = message;
    }
    return false;
}

// Consumes the token whatever its kind, leaving the caller to judge it. The pointer aims into the
// line's own token vector, so it holds only while that vector is unchanged.
const Token* TokenCursor::Next(const char* what) {
    if (Failed()) return nullptr;
    if (AtEnd()) {
        Fail(std::string("expected ") + what + " at end of line");
        return nullptr;
    }
    return &line_.tokens[index_++];
}

bool TokenCursor::PeekKind(TokenKind kind) const {
    return !AtEnd() && line_.tokens[index_].kind == kind;
}

bool TokenCursor::PeekWord(const char* word) const {
    return PeekKind(TokenKind::WORD) && line_.tokens[index_].text == word;
}

// A mismatch is no error here: the token stays for the next reader, which is what makes optional
// keywords possible. After a failure it returns false, so optional groups are skipped.
bool TokenCursor::Accept(const char* word) {
    if (Failed() || !PeekWord(word)) return false;
    index_++;
    return true;
}

std::string TokenCursor::Word(const char* what) {
    const Token* token = Next(what);
    if (!token) return "";
    if (token->kind != TokenKind::WORD) {
        Fail(std::string("expected ") + what);
        return "";
    }
    return token->text;
}

// An empty result is ambiguous, because "" is a valid string; only Failed() tells it from an
// error.
std::string TokenCursor::String(const char* what) {
    const Token* token = Next(what);
    if (!token) return "";
    if (token->kind != TokenKind::STRING) {
        Fail(std::string("expected ") + what + " as a quoted string");
        return "";
    }
    return token->text;
}

int64_t TokenCursor::Integer(const char* what, int64_t minimum, int64_t maximum) {
    const Token* token = Next(what);
    if (!token) return 0;
    int64_t value = 0;
    // The kind is tested first, so a quoted "12" is refused whatever its text holds.
    if (token->kind != TokenKind::WORD || !ParseInteger(token->text, value)) {
        Fail(std::string("expected ") + what + " as an integer, not '" + token->text + "'");
        return 0;
    }
    if (value < minimum || value > maximum) {
        Fail(std::string(what) + " " + token->text + " is out of range " +
             std::to_string(minimum) + ".." + std::to_string(maximum));
        return 0;
    }
    return value;
}

int64_t TokenCursor::Scaled(const char* what, uint32_t fractionBits, uint32_t bits) {
    const Token* token = Next(what);
    if (!token) return 0;
    int64_t value = 0;
    if (token->kind != TokenKind::WORD || !ParseScaled(token->text, fractionBits, value)) {
        Fail(std::string("expected ") + what + " as a decimal number, not '" + token->text + "'");
        return 0;
    }
    // The range is tested after scaling and excludes the upper limit. With 31 bits the limit is
    // 2^30, so at 16 fraction bits 16384 becomes 1073741824 and is refused, while -16384 just
    // passes.
    int64_t limit = int64_t(1) << (bits - 1);
    if (value < -limit || value >= limit) {
        Fail(std::string(what) + " " + token->text + " is out of range");
        return 0;
    }
    return value;
}

RGBA TokenCursor::Colour(bool withAlpha) {
    const Token* token = Next("a colour");
    if (!token) return 0;
    RGBA colour = 0;
    if (token->kind != TokenKind::COLOUR || !ParseColour(token->text, colour)) {
        Fail("expected a colour #rrggbb" + std::string(withAlpha ? " or #rrggbbaa" : ""));
        return 0;
    }
    // The token text holds the digits without '#', so eight of them mean an alpha pair was
    // written. It is reported rather than silently dropped.
    if (!withAlpha && token->text.size() == 8) {
        Fail("this colour has no alpha: write #rrggbb");
        return 0;
    }
    return colour;
}

// Bit-packed fields hold at most 31 bits of magnitude plus the sign.
static constexpr int64_t PACKED_MIN = -(int64_t(1) << 30);
// The pair spans -1073741824 to 1073741823, so the casts to int32_t below lose nothing.
static constexpr int64_t PACKED_MAX = (int64_t(1) << 30) - 1;

// Each read is its own statement to fix the order xmin, xmax, ymin, ymax; as arguments of one call
// they could be evaluated in any order.
Rect TokenCursor::ReadRect() {
    Rect r;
    r.xmin = int32_t(Integer("xmin", PACKED_MIN, PACKED_MAX));
    r.xmax = int32_t(Integer("xmax", PACKED_MIN, PACKED_MAX));
    r.ymin = int32_t(Integer("ymin", PACKED_MIN, PACKED_MAX));
    r.ymax = int32_t(Integer("ymax", PACKED_MIN, PACKED_MAX));
    return r;
}

Matrix TokenCursor::ReadMatrixTerms() {
    Matrix m;
    // Scaling by 2^16 stores 1.5 as 98304.
    m.a = Fixed(Scaled("matrix a", 16, 31));
    m.b = Fixed(Scaled("matrix b", 16, 31));
    m.c = Fixed(Scaled("matrix c", 16, 31));
    m.d = Fixed(Scaled("matrix d", 16, 31));
    m.tx = int32_t(Integer("matrix tx", PACKED_MIN, PACKED_MAX));
    m.ty = int32_t(Integer("matrix ty", PACKED_MIN, PACKED_MAX));
    return m;
}

ColorTransform TokenCursor::ReadColorTransformTerms(bool withAlpha) {
    // The field width is 4 bits, so every term fits 15 signed bits.
    constexpr int64_t LOW = -(1 << 14);
    // Terms run from -16384 to 16383, which the int16_t casts hold without loss.
    constexpr int64_t HIGH = (1 << 14) - 1;
    ColorTransform ct;
    if (Accept("mul")) {
        ct.flags |= CXFORM_HAS_MULTIPLY;
        ct.redMul = int16_t(Integer("red multiply", LOW, HIGH));
        ct.greenMul = int16_t(Integer("green multiply", LOW, HIGH));
        ct.blueMul = int16_t(Integer("blue multiply", LOW, HIGH));
        if (withAlpha) ct.alphaMul = int16_t(Integer("alpha multiply", LOW, HIGH));
    }
    // The groups have a fixed order: in "add 1 2 3 mul 4 5 6" the word mul is left unread, for
    // ExpectEnd to report.
    if (Accept("add")) {
        ct.flags |= CXFORM_HAS_ADD;
        ct.redAdd = int16_t(Integer("red add", LOW, HIGH));
        ct.greenAdd = int16_t(Integer("green add", LOW, HIGH));
        ct.blueAdd = int16_t(Integer("blue add", LOW, HIGH));
        if (withAlpha) ct.alphaAdd = int16_t(Integer("alpha add", LOW, HIGH));
    }
    return ct;
}

void TokenCursor::HexBytes(std::vector<uint8_t>& bytes) {
    while (!Failed() && !AtEnd()) {
        const Token* token = Next("hex bytes");
        // No null check is needed, since the loop condition has ruled out both cases in which Next
        // returns null.
        if (token->kind != TokenKind::WORD || !ParseHexBytes(token->text, bytes)) {
            Fail("expected hex bytes, not '" + token->text + "'");
            return;
        }
    }
}

// Looks at the next token alone; anything after the brace is left for ExpectEnd.
void TokenCursor::ExpectOpen() {
    const Token* token = Next("'{'");
    if (token && token->kind != TokenKind::OPEN) Fail("expected '{' at the end of the line");
}

// Stays silent after a failure, when leftover tokens are merely a result of the reads that
// stopped.
void TokenCursor::ExpectEnd() {
    if (!Failed() && !AtEnd()) Fail("unexpected '" + line_.tokens[index_].text + "'");
}

}  // namespace qvz
