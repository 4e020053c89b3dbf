// Tokenizer of the movie source: words, quoted strings, #colours, braces,
// comments and line continuations.
#include "authoring/source_lexer.h"

#include <cctype>

namespace qvz {

namespace {

// Splits movie source into logical lines of tokens and, in the other direction, quotes bytes as a
// string literal. LexSource cuts the text at newlines and passes each physical line to LexLine,
// which sorts tokens by their first character and leaves string literals to LexString. A line that
// ends in a lone backslash keeps its SourceLine open, so the next physical line adds to the same
// tokens and text. The first error stops the work and is reported with its physical line number.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// '#' and the backslash count as word characters, so a#b is one word and '#' starts a colour only
// at the start of a token.
bool IsWordChar(char c) {
    return !std::isspace(static_cast<unsigned char>(c)) && c != ';' && c != '{' && c != '}' &&
           c != '"';
}

// Reads the string literal starting at text[i] (the opening quote).
bool LexString(std::string_view text, size_t& i, std::string& out, std::string& error) {
    // On success i ends just past the closing quote, where LexLine resumes. A ';' or brace inside
    // the quotes is consumed here and never seen as a comment or block.
    for (i++; i < text.size(); i++) {
        char c = text[i];
        if (c == '"') {
            i++;
            return true;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character leaves the loop and is reported as an unterminated
        // string; a literal cannot run on to the next line.
        if (++i >= text.size()) break;
        switch (text[i]) {
            case '\\': out += '\\'; break;
            case '"': out += '"'; break;
            case 'n': out += '\n'; break;
            case 't': out += '\t'; break;
            case 'x': {
                int hi = i + 1 < text.size() ? HexValue(text[i + 1]) : -1;
                int lo = i + 2 < text.size() ? HexValue(text[i + 2]) : -1;
                if (hi < 0 || lo < 0) {
                    error = "\\x needs two hex digits";
                    return false;
                }
                out += char(hi << 4 | lo);
                // Stops on the second digit, as the loop's own i++ steps past it. For \x41 the
                // digits 4 and 1 give 65, the letter A.
                i += 2;
                break;
            }
            default:
                error = std::string("unknown escape \\") + text[i];
                return false;
        }
    }
    error = "unterminated string";
    return false;
}

// Tokenizes one physical line; `continues` is set when it ends in '\'.
bool LexLine(std::string_view text, std::vector<Token>& tokens, std::string& bare,
             bool& continues, std::string& error) {
    continues = false;
    size_t i = 0;
    size_t end = text.size();
    while (i < end) {
        char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            i++;
            continue;
        }
        if (c == ';') {
            end = i;
            break;
        }
        Token token;
        if (c == '"') {
            token.kind = TokenKind::STRING;
            if (!LexString(text, i, token.text, error)) return false;
        } else if (c == '{' || c == '}') {
            token.kind = c == '{' ? TokenKind::OPEN : TokenKind::CLOSE;
            token.text = std::string(1, c);
            i++;
        } else if (c == '#') {
            token.kind = TokenKind::COLOUR;
            for (i++; i < text.size() && HexValue(text[i]) >= 0; i++) token.text += text[i];
            if (token.text.size() != 6 && token.text.size() != 8) {
                error = "a colour is #rrggbb or #rrggbbaa";
                return false;
            }
        } else {
            // The branches above have taken every character that cannot start a word, so at least
            // one is consumed and the outer loop always advances.
            size_t start = i;
            while (i < text.size() && IsWordChar(text[i])) i++;
            token.text = std::string(text.substr(start, i - start));
        }
        tokens.push_back(std::move(token));
    }
    if (!tokens.empty() && tokens.back().kind == TokenKind::WORD && tokens.back().text == "\\") {
        tokens.pop_back();
        continues = true;
    }
    // Appends what precedes the comment with its spacing intact, including a continuation
    // backslash.
    bare += text.substr(0, end);
    return true;
}

}  // namespace

bool LexSource(std::string_view source, std::vector<SourceLine>& lines, int& errorLine,
               std::string& error) {
    int number = 0;
    bool continuing = false;
    size_t start = 0;
    while (start < source.size()) {
        size_t stop = source.find('\n', start);
        if (stop == std::string_view::npos) stop = source.size();
        std::string_view text = source.substr(start, stop - start);
        // Accepts CRLF line ends as well as plain LF.
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        start = stop + 1;
        number++;
        // A continued statement keeps the number of its first physical line, whereas a lexing
        // error below gives the line it occurred on.
        if (!continuing) {
            lines.emplace_back();
            lines.back().number = number;
        }
        SourceLine& line = lines.back();
        bool continues = false;
        if (!LexLine(text, line.tokens, line.text, continues, error)) {
            errorLine = number;
            return false;
        }
        continuing = continues;
        // Blank and comment-only lines leave no entry, though they are still counted. An empty
        // line that continues must stay, because the next pass appends to lines.back().
        if (!continuing && line.tokens.empty()) lines.pop_back();
    }
    // Covers a source that ends right after a lone backslash, where the open line never received a
    // token.
    if (!lines.empty() && lines.back().tokens.empty()) lines.pop_back();
    return true;
}

// LexString reads the result back to the same bytes: a newline comes out as \x0a, not \n.
std::string QuoteString(std::string_view bytes) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string out = "\"";
    for (char c : bytes) {
        // Plain char may be signed; without the cast a byte such as 0xE9 could give a negative
        // index into DIGITS.
        auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u >= 0x7F) {
            out += "\\x";
            out += DIGITS[u >> 4];
            out += DIGITS[u & 15];
        } else {
            out += c;
        }
    }
    return out + "\"";
}

}  // namespace qvz
