// The action assembler: a line tokenizer, item encoders, and a fix-up pass
// that fills branch offsets, block sizes and automatic pools once every
// position is known.
#include "authoring/action_assembler.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

#include "format/opcodes.h"

namespace qvz {

namespace {

// Text is stored decoded: a STRING holds its contents without the quotes and with escapes
// resolved, a WORD keeps its spelling and has at least one character. The kind keeps the word null
// and the string "null" apart.
struct Token {
    enum Kind { WORD, STRING, OPEN, CLOSE } kind;
    std::string text;
    std::string prefix;  // for prefixed strings such as p"..."
};

// Scans left to right and stops at a semicolon that is outside a string. Braces and quotes end a
// word, so they need no spaces around them. On failure `out` still holds the tokens found so far,
// and Run then ignores them.
bool TokenizeLine(std::string_view line, std::vector<Token>& out, std::string& error) {
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (c == ';') break;
        if (c == ' ' || c == '\t' || c == '\r') {
            i++;
            continue;
        }
        if (c == '{' || c == '}') {
            out.push_back({c == '{' ? Token::OPEN : Token::CLOSE, std::string(1, c), ""});
            i++;
            continue;
        }
        std::string prefix;
        size_t start = i;
        // Looks ahead over letters, digits and underscores. If the run ends at a quote it is the
        // string's prefix, empty for a plain string. Otherwise the scan starts again from `start`
        // as a word, because words may hold characters such as ':' or '-' that stop this run.
        while (i < line.size() && (std::isalnum(static_cast<unsigned char>(line[i])) || line[i] == '_') && line[i] != '"')
            i++;
        if (i < line.size() && line[i] == '"' ) {
            prefix = std::string(line.substr(start, i - start));
            i++;
            std::string text;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                // The character after a backslash is consumed here, before the quote test sees it,
                // so \" adds a quote instead of ending the string.
                if (d == '\\' && i < line.size()) {
                    char e = line[i++];
                    if (e == 'n') text += '\n';
                    else if (e == 't') text += '\t';
                    else if (e == 'r') text += '\r';
                    else if (e == 'x' && i + 2 <= line.size()) {
                        // Takes two digits and no more, so \x412 is the letter A followed by the
                        // digit 2. The disassembler's Quote writes the same fixed width.
                        text += char(std::strtol(std::string(line.substr(i, 2)).c_str(), nullptr, 16));
                        i += 2;
                    } else text += e;
                } else {
                    text += d;
                }
            }
            if (!closed) {
                error = "unterminated string";
                return false;
            }
            out.push_back({Token::STRING, text, prefix});
            continue;
        }
        // The first character has already failed the tests for blanks, braces, quotes and
        // semicolons, so this loop moves on by at least one. Without that the outer loop would not
        // end.
        i = start;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != ';' && line[i] != '{' &&
               line[i] != '}' && line[i] != '"' && line[i] != '\r')
            i++;
        out.push_back({Token::WORD, std::string(line.substr(start, i - start)), ""});
    }
    return true;
}

// Base 0 lets the prefix choose the radix: 16, 0x10 and 020 all give 16. errno is cleared first
// because strtoll sets it on overflow but does not reset it, and `*end` rejects trailing text such
// as 12ab. `out` is left alone on failure.
bool ParseInt(const std::string& text, int64_t& out) {
    if (text.empty()) return false;
    errno = 0;
    char* end = nullptr;
    long long v = std::strtoll(text.c_str(), &end, 0);
    if (errno || *end) return false;
    out = v;
    return true;
}

// The digits are a bit pattern, not a value: single:0x3f800000 is the number 1.0. Demanding the 0x
// prefix lets Item fall back to decimal text for singles.
bool ParseHexBits(const std::string& text, uint64_t& out) {
    if (text.size() < 3 || text[0] != '0' || text[1] != 'x') return false;
    errno = 0;
    char* end = nullptr;
    out = std::strtoull(text.c_str(), &end, 16);
    return !errno && !*end;
}

// Spaces are dropped before pairing, so "01 02" and "0102" give the same two bytes, and an empty
// string gives none. Bytes before a bad pair stay in `out`, which is why callers fill a local
// vector and copy it to the output after success.
bool ParseHexBytes(const std::string& text, std::vector<uint8_t>& out) {
    std::string digits;
    for (char c : text)
        if (c != ' ') digits += c;
    if (digits.size() % 2) return false;
    for (size_t i = 0; i < digits.size(); i += 2) {
        char* end = nullptr;
        std::string pair = digits.substr(i, 2);
        long v = std::strtol(pair.c_str(), &end, 16);
        if (*end) return false;
        out.push_back(uint8_t(v));
    }
    return true;
}

// Writes the output front to back and goes back to patch lengths, sizes and offsets. An object is
// good for one Run: labels, pools and the line count are not reset, and the bytes are moved out at
// the end.
class Assembler {
public:
    AssemblyResult Run(std::string_view source);
    explicit Assembler(std::vector<std::vector<std::string>> knownPools = {}) : knownPools_(std::move(knownPools)) {}
    // Lists the pools in the order they were declared. The second pass finds its strings by that
    // order, so it must not change.
    std::vector<std::vector<std::string>> PoolStrings() const {
        std::vector<std::vector<std::string>> all;
        for (const AutoPool& p : pools_) all.push_back(p.strings);
        return all;
    }

private:
    // A branch may name a label that comes later, so Statement writes a zero field and queues an
    // entry here for Finish. Positions are indexes into out_, which stay valid when the vector
    // reallocates.
    struct Fixup {
        enum Kind { BRANCH, BLOCK_SIZE, POOL_REF8, POOL_REF16 } kind;
        size_t at;          // where the field is written
        size_t base;        // position branches are relative to; start of a block
        std::string label;  // branch target
        size_t pool;        // index into pools_ for pool references
        std::string text;
        int line;
    };
    // A brace waiting for its `}`. blocks_ works as a stack, so a closing brace belongs to the
    // innermost open block. The size field lies before the body and can be filled once the body
    // has been written.
    struct Block {
        size_t sizeField;
        size_t bodyStart;
        int line;
    };
    struct AutoPool {
        std::vector<std::string> strings;  // in index order
    };

    std::vector<uint8_t> out_;
    std::map<std::string, size_t> labels_;
    std::vector<Fixup> fixups_;
    std::vector<Block> blocks_;
    std::vector<AutoPool> pools_;
    std::vector<std::vector<std::string>> knownPools_;
    int line_ = 0;
    std::string error_;

    // Keeps the first message and drops later ones. Returning false lets callers write `return
    // Fail(...)`. Run looks at error_ and not at the returned values, so a failure that bypasses
    // this method would go unnoticed.
    bool Fail(const std::string& what) {
        if (error_.empty()) error_ = "line " + std::to_string(line_) + ": " + what;
        return false;
    }
    void U8(uint32_t v) { out_.push_back(uint8_t(v)); }
    // Low byte first. U32 keeps that order by writing its low half first: 0x01020304 becomes 04 03
    // 02 01.
    void U16(uint32_t v) {
        out_.push_back(uint8_t(v));
        out_.push_back(uint8_t(v >> 8));
    }
    void U32(uint32_t v) {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void CString(const std::string& s) {
        out_.insert(out_.end(), s.begin(), s.end());
        out_.push_back(0);
    }
    // Opens a record with a length field; returns where the payload starts.
    size_t Open(uint8_t op) {
        U8(op);
        U16(0);
        return out_.size();
    }
    // Needs the value Open returned, because the length sits in the two bytes just before it. A
    // payload of 300 bytes stores 2c 01. The limit is tested first since the casts keep just the
    // low 16 bits.
    bool Close(size_t payloadStart) {
        size_t length = out_.size() - payloadStart;
        if (length > 0xFFFF) return Fail("record longer than 65535 bytes");
        out_[payloadStart - 2] = uint8_t(length);
        out_[payloadStart - 1] = uint8_t(length >> 8);
        return true;
    }

    bool Line(std::vector<Token>& tokens);
    bool Item(const Token& t);
    bool Statement(int op, std::vector<Token>& tokens, size_t& next);
    bool WantInt(const std::vector<Token>& tokens, size_t i, int64_t low, int64_t high, int64_t& out);
    bool Finish();
};

// Both bounds are inclusive, and they are what makes the narrowing casts in the callers lossless.
// A missing token gives the same message as one that is not a number.
bool Assembler::WantInt(const std::vector<Token>& tokens, size_t i, int64_t low, int64_t high, int64_t& out) {
    if (i >= tokens.size() || tokens[i].kind != Token::WORD || !ParseInt(tokens[i].text, out))
        return Fail("number expected");
    if (out < low || out > high) return Fail("number out of range: " + tokens[i].text);
    return true;
}

// Appends a type byte and then the value, if the type has one. The record must already be open, as
// its length is settled later by Close.
bool Assembler::Item(const Token& t) {
    if (t.kind == Token::STRING) {
        if (t.prefix.empty()) {
            U8(0);
            CString(t.text);
            return true;
        }
        if (t.prefix != "p") return Fail("unknown string prefix " + t.prefix);
        // The item belongs to the latest automatic pool in text order, whichever block either of
        // them is in.
        if (pools_.empty()) return Fail("p\"...\" needs a pool_declare auto before it");
        AutoPool& pool = pools_.back();
        // Equal strings share an index and a new one takes the next free index. Both passes meet
        // the items in the same order and so hand out the same indexes, which must match the
        // string list written by the second pass.
        size_t index = 0;
        while (index < pool.strings.size() && pool.strings[index] != t.text) index++;
        if (index == pool.strings.size()) pool.strings.push_back(t.text);
        if (index > 0xFFFF) return Fail("pool holds more than 65536 strings");
        // Index 255 is written as 08 ff and index 256 as 09 00 01. The width depends on the index
        // alone, so an item has the same size in both passes.
        if (index < 256) {
            U8(8);
            U8(uint32_t(index));
        } else {
            U8(9);
            U16(uint32_t(index));
        }
        return true;
    }
    if (t.kind != Token::WORD) return Fail("push item expected");
    const std::string& w = t.text;
    int64_t n;
    uint64_t bits;
    // Gives the rest of the word after the prefix, or null when the word does not start with it.
    // The pointer reaches into `w`, so it is zero-terminated and lives as long as the token.
    auto after = [&](const char* prefix) -> const char* {
        size_t len = std::strlen(prefix);
        return w.compare(0, len, prefix) == 0 ? w.c_str() + len : nullptr;
    };
    if (w == "null") return U8(2), true;
    if (w == "undefined") return U8(3), true;
    if (w == "true" || w == "false") return U8(5), U8(w == "true"), true;
    if (const char* r = after("reg:")) {
        if (!ParseInt(r, n) || n < 0 || n > 255) return Fail("bad register " + w);
        return U8(4), U8(uint32_t(n)), true;
    }
    // Accepts a whole byte, so that a stored boolean other than 0 or 1 can be written back
    // unchanged.
    if (const char* r = after("bool:")) {
        if (!ParseInt(r, n) || n < 0 || n > 255) return Fail("bad boolean byte " + w);
        return U8(5), U8(uint32_t(n)), true;
    }
    // Keeps the two-byte form even for a small index: pool16:5 is 09 05 00, while pool:5 is 08 05.
    // The separate spelling preserves the width when disassembled text is assembled again.
    if (const char* r = after("pool16:")) {
        if (!ParseInt(r, n) || n < 0 || n > 0xFFFF) return Fail("bad pool index " + w);
        return U8(9), U16(uint32_t(n)), true;
    }
    if (const char* r = after("pool:")) {
        if (!ParseInt(r, n) || n < 0 || n > 255) return Fail("bad pool index " + w);
        return U8(8), U8(uint32_t(n)), true;
    }
    // Writes the type byte with no value after it. Types 0 to 9 are refused because they have
    // spellings of their own.
    if (const char* r = after("type:")) {
        if (!ParseInt(r, n) || n < 10 || n > 255) return Fail("bad item type " + w);
        return U8(uint32_t(n)), true;
    }
    if (const char* r = after("single:")) {
        float f;
        if (ParseHexBits(r, bits)) {
            uint32_t b = uint32_t(bits);
            std::memcpy(&f, &b, 4);
        } else {
            char* end = nullptr;
            f = std::strtof(r, &end);
            // The test of `*r` catches `single:` with nothing after it, where `end` already points
            // at the terminator and `*end` would pass.
            if (*end || !*r) return Fail("bad single " + w);
        }
        uint32_t b;
        std::memcpy(&b, &f, 4);
        return U8(1), U32(b), true;
    }
    double d;
    if (const char* r = after("double:")) {
        if (!ParseHexBits(r, bits)) return Fail("bad double " + w);
        std::memcpy(&d, &bits, 8);
    } else {
        // A whole number gets the integer type when it fits 32 signed bits: 7 becomes 07 07 00 00
        // 00. 2147483648 is too large and becomes a double, as does 7.0, because ParseInt stops at
        // the dot. Words starting with 0x are also left to strtod.
        if (ParseInt(w, n) && w.find_first_of(".eE") == std::string::npos && n >= INT32_MIN && n <= INT32_MAX &&
            !(w.size() > 1 && w[0] == '0' && w[1] == 'x')) {
            return U8(7), U32(uint32_t(int32_t(n))), true;
        }
        char* end = nullptr;
        d = std::strtod(w.c_str(), &end);
        if (*end || w.empty()) return Fail("unknown push item " + w);
    }
    std::memcpy(&bits, &d, 8);
    U8(6);
    // The two words are swapped but the bytes inside each stay low first. 1.0 has the bits
    // 0x3ff0000000000000 and is written as 06 00 00 f0 3f 00 00 00 00.
    U32(uint32_t(bits >> 32));  // the high-order word first
    U32(uint32_t(bits));
    return true;
}

// On entry `i` is the first token after the mnemonic, and on success the first one not used, so
// Line can go on with another record. A failure may leave half a record in out_, which Run does
// not hand out.
bool Assembler::Statement(int op, std::vector<Token>& tokens, size_t& i) {
    int64_t n;
    // Null means no plain string here: the tokens ran out, or the token is of another kind or has
    // a prefix. The loops over string lists rely on this to stop.
    auto stringAt = [&](size_t k) -> const std::string* {
        return k < tokens.size() && tokens[k].kind == Token::STRING && tokens[k].prefix.empty() ? &tokens[k].text
                                                                                               : nullptr;
    };
    // Opcodes below 0x80 are a single byte with no length field, and take no operands.
    if (op < 0x80) {
        U8(uint32_t(op));
        return true;
    }
    size_t payload = Open(uint8_t(op));
    switch (op) {
    case OP_FRAME_JUMP_FIXED:
        if (!WantInt(tokens, i++, 0, 0xFFFF, n)) return false;
        U16(uint32_t(n));
        break;
    case OP_URL_OPEN_FIXED: {
        const std::string* url = stringAt(i++);
        const std::string* window = stringAt(i++);
        if (!url || !window) return Fail("url_open_fixed needs two strings");
        CString(*url);
        CString(*window);
        break;
    }
    case OP_REGISTER_SAVE:
    case OP_STRICT_SET:
    case OP_FRAME_AWAIT_DYNAMIC:
    case OP_URL_OPEN_DYNAMIC:
        if (!WantInt(tokens, i++, 0, 255, n)) return false;
        U8(uint32_t(n));
        break;
    case OP_POOL_DECLARE:
        if (i < tokens.size() && tokens[i].kind == Token::WORD && tokens[i].text == "auto") {
            i++;
            // The strings are known from the first pass; the second writes them.
            size_t k = pools_.size();
            // The pool starts empty in both passes and is filled again by later p"..." items. `k`
            // counts the automatic pools before it and picks the matching list of the first pass.
            // Without such a list the count is zero, so positions in the first pass are
            // provisional.
            pools_.push_back({});
            const std::vector<std::string>* known = k < knownPools_.size() ? &knownPools_[k] : nullptr;
            U16(known ? uint32_t(known->size()) : 0);
            if (known)
                for (const std::string& s : *known) CString(s);
            break;
        }
        {
            // The count comes before the strings, so it is reserved and patched. It cannot wrap
            // unnoticed: a string takes at least its zero byte, so 65536 of them exceed the record
            // limit that Close checks.
            size_t countAt = out_.size();
            U16(0);
            uint32_t count = 0;
            while (const std::string* s = stringAt(i)) {
                CString(*s);
                count++;
                i++;
            }
            out_[countAt] = uint8_t(count);
            out_[countAt + 1] = uint8_t(count >> 8);
        }
        break;
    case OP_FRAME_AWAIT_FIXED: {
        int64_t skip;
        if (!WantInt(tokens, i++, 0, 0xFFFF, n) || !WantInt(tokens, i++, 0, 255, skip)) return false;
        U16(uint32_t(n));
        U8(uint32_t(skip));
        break;
    }
    case OP_TARGET_SWITCH_FIXED:
    case OP_FRAME_JUMP_NAMED: {
        const std::string* s = stringAt(i++);
        if (!s) return Fail("string expected");
        CString(*s);
        break;
    }
    case OP_VALUES_LOAD:
        // Takes the rest of the line up to a brace. A second mnemonic on the same line would be
        // read as an item, but a closing brace may follow.
        while (i < tokens.size() && tokens[i].kind != Token::OPEN && tokens[i].kind != Token::CLOSE)
            if (!Item(tokens[i++])) return false;
        break;
    case OP_BRANCH_ALWAYS:
    case OP_BRANCH_WHEN_TRUE:
        if (i >= tokens.size() || tokens[i].kind != Token::WORD) return Fail("branch target expected");
        // A target with @ is the stored offset itself, so @-5 gives fb ff. The disassembler uses
        // this form when a branch does not lead to a record boundary.
        if (tokens[i].text[0] == '@') {
            if (!ParseInt(tokens[i].text.substr(1), n) || n < -32768 || n > 32767) return Fail("bad branch offset");
            U16(uint32_t(n) & 0xFFFF);
        } else {
            // Offsets count from the end of the two-byte field, which is where the next record
            // starts. For `loop: branch_when_true loop` at position 0 the field is at 3, the base
            // is 5 and the offset becomes -5.
            fixups_.push_back({Fixup::BRANCH, out_.size(), out_.size() + 2, tokens[i].text, 0, "", line_});
            U16(0);
        }
        i++;
        break;
    case OP_FRAME_JUMP_DYNAMIC: {
        if (!WantInt(tokens, i++, 0, 255, n)) return false;
        U8(uint32_t(n));
        int64_t bias;
        // The bit of value 2 announces a 16-bit number after the flag byte. Without it the record
        // ends there, and the disassembler decodes by the same rule.
        if (n & 2) {
            if (!WantInt(tokens, i++, 0, 0xFFFF, bias)) return false;
            U16(uint32_t(bias));
        }
        break;
    }
    case OP_FUNCTION_DECLARE:
    case OP_SCOPE_ENTER: {
        if (op == OP_FUNCTION_DECLARE) {
            const std::string* name = stringAt(i++);
            if (!name) return Fail("function name string expected (\"\" for none)");
            CString(*name);
            size_t countAt = out_.size();
            U16(0);
            uint32_t count = 0;
            while (const std::string* s = stringAt(i)) {
                CString(*s);
                count++;
                i++;
            }
            out_[countAt] = uint8_t(count);
            out_[countAt + 1] = uint8_t(count >> 8);
        }
        // The size field closes the payload, after the name and parameters if there are any. It
        // counts the body that follows the record, which the record's own length leaves out.
        size_t sizeField = out_.size();
        U16(0);
        // Stores the number as given and opens no block, so the records after it are ordinary ones
        // and no `}` belongs to it.
        if (i < tokens.size() && tokens[i].kind == Token::WORD && tokens[i].text.rfind("size:", 0) == 0) {
            if (!ParseInt(tokens[i].text.substr(5), n) || n < 0 || n > 0xFFFF) return Fail("bad block size");
            out_[sizeField] = uint8_t(n);
            out_[sizeField + 1] = uint8_t(n >> 8);
            i++;
            return Close(payload);
        }
        if (i >= tokens.size() || tokens[i].kind != Token::OPEN) return Fail("'{' or size:N expected");
        i++;
        // The header has to be closed before the block is pushed, so that its length excludes the
        // body and out_.size() is the body's first position.
        if (!Close(payload)) return false;
        blocks_.push_back({sizeField, out_.size(), line_});
        return true;
    }
    // Line handles `raw` itself, so this serves a mnemonic at or above 0x80 that has no case here.
    // Its payload is empty unless a hex string follows.
    default: {
        // raw records: the opcode came from `raw`
        if (const std::string* hex = stringAt(i)) {
            std::vector<uint8_t> bytes;
            if (!ParseHexBytes(*hex, bytes)) return Fail("bad hex bytes");
            out_.insert(out_.end(), bytes.begin(), bytes.end());
            i++;
        }
        break;
    }
    }
    return Close(payload);
}

// Goes on until the tokens run out, so labels, records and braces may share a line. Operands must
// stand on the line of their mnemonic, since Statement sees no other tokens, while open blocks
// carry over from line to line.
bool Assembler::Line(std::vector<Token>& tokens) {
    size_t i = 0;
    while (i < tokens.size()) {
        const Token& t = tokens[i];
        if (t.kind == Token::CLOSE) {
            if (blocks_.empty()) return Fail("'}' without a block");
            Block b = blocks_.back();
            blocks_.pop_back();
            // Counts everything after the header, including nested headers and bodies. With the
            // body starting at 5 and 17 bytes written, the size is 12.
            size_t size = out_.size() - b.bodyStart;
            if (size > 0xFFFF) return Fail("block longer than 65535 bytes");
            out_[b.sizeField] = uint8_t(size);
            out_[b.sizeField + 1] = uint8_t(size >> 8);
            i++;
            continue;
        }
        if (t.kind != Token::WORD) return Fail("mnemonic expected");
        const std::string& w = t.text;
        i++;
        // A label takes no space and stands for the position of whatever is written next. Two
        // names may share a position, but one name cannot have two.
        if (w.back() == ':') {
            std::string label = w.substr(0, w.size() - 1);
            if (!labels_.emplace(label, out_.size()).second) return Fail("label defined twice: " + label);
            continue;
        }
        if (w == "bytes") {
            if (i >= tokens.size() || tokens[i].kind != Token::STRING) return Fail("hex string expected");
            std::vector<uint8_t> bytes;
            if (!ParseHexBytes(tokens[i].text, bytes)) return Fail("bad hex bytes");
            out_.insert(out_.end(), bytes.begin(), bytes.end());
            i++;
            continue;
        }
        int op;
        // `raw 0x17` is one byte, and `raw 0x85 "01 02"` becomes 85 02 00 01 02, with the length
        // filled in by Close.
        if (w == "raw") {
            int64_t n;
            if (!WantInt(tokens, i++, 0, 255, n)) return false;
            op = int(n);
            if (op < 0x80) {
                U8(uint32_t(op));
                continue;
            }
            size_t payload = Open(uint8_t(op));
            if (i < tokens.size() && tokens[i].kind == Token::STRING) {
                std::vector<uint8_t> bytes;
                if (!ParseHexBytes(tokens[i].text, bytes)) return Fail("bad hex bytes");
                out_.insert(out_.end(), bytes.begin(), bytes.end());
                i++;
            }
            if (!Close(payload)) return false;
            continue;
        }
        op = OpcodeOfMnemonic(w.c_str(), int(w.size()));
        if (op < 0) return Fail("unknown mnemonic " + w);
        if (!Statement(op, tokens, i)) return false;
    }
    return true;
}

bool Assembler::Finish() {
    if (!blocks_.empty()) {
        // Moves the line number back to the one that opened the block, so the message points there
        // and not at the end of the text. The loop below does the same for branches.
        line_ = blocks_.back().line;
        return Fail("block not closed");
    }
    for (const Fixup& f : fixups_) {
        line_ = f.line;
        auto found = labels_.find(f.label);
        if (found == labels_.end()) return Fail("unknown label " + f.label);
        // A label at 20 with base 8 gives 12, and a label before the base gives a negative offset.
        // The unsigned casts below then store it as two's complement.
        int64_t offset = int64_t(found->second) - int64_t(f.base);
        if (offset < -32768 || offset > 32767) return Fail("branch to " + f.label + " out of range");
        out_[f.at] = uint8_t(uint32_t(offset));
        out_[f.at + 1] = uint8_t(uint32_t(offset) >> 8);
    }
    return true;
}

AssemblyResult Assembler::Run(std::string_view source) {
    size_t start = 0;
    // `<=` gives even an empty source one line, and it covers the text after the last newline. The
    // loop ends at the first error.
    while (start <= source.size() && error_.empty()) {
        size_t end = source.find('\n', start);
        if (end == std::string_view::npos) end = source.size();
        line_++;
        std::vector<Token> tokens;
        std::string tokenError;
        if (!TokenizeLine(source.substr(start, end - start), tokens, tokenError)) Fail(tokenError);
        else Line(tokens);
        start = end + 1;
    }
    if (error_.empty()) {
        line_++;
        Finish();
    }
    AssemblyResult result;
    result.error = error_;
    if (error_.empty()) result.bytes = std::move(out_);
    return result;
}

}  // namespace

AssemblyResult AssembleActions(std::string_view source) {
    // Pass one learns the strings of automatic pools; pass two writes them
    // in place, so every position and size is final when computed.
    Assembler first;
    // An error ends the work here, because the pool lists would be incomplete.
    AssemblyResult probe = first.Run(source);
    if (!probe.ok()) return probe;
    Assembler second(first.PoolStrings());
    return second.Run(source);
}

}  // namespace qvz
