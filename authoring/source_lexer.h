// Splits movie source text into logical lines of tokens. A line ending in a
// backslash continues on the next one; `;` starts a comment outside strings.
// A logical line keeps the number of its first physical line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qvz {

enum class TokenKind { WORD, STRING, COLOUR, OPEN, CLOSE };

struct Token {
    TokenKind kind = TokenKind::WORD;
    // A word as written, a string with its escapes decoded, a colour's hex
    // digits without the '#'.
    std::string text;
};

struct SourceLine {
    int number = 0;
    std::vector<Token> tokens;
    // The text of the line without its comment, for blocks whose contents
    // another syntax reads (action mnemonics).
    std::string text;
};

// Returns false with `errorLine` and `error` set on a malformed token.
bool LexSource(std::string_view source, std::vector<SourceLine>& lines, int& errorLine,
               std::string& error);

// A string literal that LexSource reads back as `bytes`.
std::string QuoteString(std::string_view bytes);

}  // namespace qvz
