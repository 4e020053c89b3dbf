// A cursor over the tokens of one source line, with the readers of the
// value forms. The first failure is kept (with its line) and later reads
// return zeros, so a statement can be read straight through and checked once.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/source_lexer.h"
#include "geom/types.h"

namespace qvz {

struct SourceError {
    int line = 0;
    std::string message;
    bool Set() const { return !message.empty(); }
};

class TokenCursor {
public:
    TokenCursor(const SourceLine& line, SourceError& error) : line_(line), error_(error) {}

    bool AtEnd() const { return index_ >= line_.tokens.size(); }
    bool Failed() const { return error_.Set(); }
    // Records the first error of the compilation at this line.
    bool Fail(const std::string& message);

    // The next token is a word equal to `word`; consumed when it is.
    bool Accept(const char* word);
    bool PeekWord(const char* word) const;
    bool PeekKind(TokenKind kind) const;
    std::string Word(const char* what);
    std::string String(const char* what);
    int64_t Integer(const char* what, int64_t minimum, int64_t maximum);
    // A decimal scaled by 2^fractionBits, within the signed range of `bits`.
    int64_t Scaled(const char* what, uint32_t fractionBits, uint32_t bits);
    RGBA Colour(bool withAlpha);
    Rect ReadRect();
    // "matrix a b c d tx ty" after its keyword.
    Matrix ReadMatrixTerms();
    // Terms of "cxform" after its keyword: optional "mul" and "add" groups.
    ColorTransform ReadColorTransformTerms(bool withAlpha);
    // Every remaining word as hex bytes.
    void HexBytes(std::vector<uint8_t>& bytes);
    void ExpectOpen();
    // Fails unless every token was read.
    void ExpectEnd();

private:
    const Token* Next(const char* what);

    const SourceLine& line_;
    SourceError& error_;
    size_t index_ = 0;
};

}  // namespace qvz
