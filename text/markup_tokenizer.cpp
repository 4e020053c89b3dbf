// NextToken and DecodeEntities. The longer openers are tried before the
// shorter ones they begin with ("<![CDATA[" and "<!--" before "<!"), so each
// construct is read by its own rule whatever order they are listed in.
#include "text/markup_tokenizer.h"

#include <cstring>
#include <new>

#include "geom/pool.h"
#include "text/markup_names.h"

namespace qvz {

namespace {

bool IsMarkupSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A text shorter than the prefix fails at its terminator, so nothing past its end is read.
bool StartsWithIgnoringCase(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

// A copy of `length` bytes with entities decoded, into `out`.
bool CopyDecoded(OwnedText& out, const char* bytes, size_t length) {
    // Decoding works in the copy and leaves the tokenizer's input as it was. It never lengthens
    // the text, so the copy has room and is then cut to the new length.
    if (!out.Assign(bytes, length)) return false;
    out.Shorten(DecodeEntities(out.Data()));
    return true;
}

// The byte an entity name (of `length` bytes) stands for, or 0.
uint8_t NamedEntity(const char* name, size_t length) {
    for (const MarkupEntity* e = ENTITY_TABLE; e->character; ++e) {
        // The length is compared first, since the name runs on into the rest of the text: without
        // it "ampx" would match "amp". Case is ignored.
        if (strlen(e->name) == length && StartsWithIgnoringCase(name, e->name)) return e->character;
    }
    return 0;
}

// Writes the bytes of a numeric reference ("#" and the rest of the name);
// false, writing nothing, when it does not read as a number or would put a
// zero byte into the text.
bool NumericEntity(const char* name, size_t length, char*& write) {
    char digits[16];
    // The length counts the "#", so 2 is one digit and 15 fills the buffer with 14 characters and
    // the terminator.
    if (length < 2 || length >= sizeof digits) return false;
    memcpy(digits, name + 1, length - 1);
    digits[length - 1] = 0;
    int32_t value;
    // Decimal only: a hexadecimal form such as "#x41" stops at the x with no digit read, and stays
    // in the text as written.
    if (!ReadIntegerPrefix(digits, 10, &value)) return false;
    uint32_t bits = uint32_t(value);
    uint8_t high = uint8_t(bits >> 8), low = uint8_t(bits);
    // Above 255 the low 16 bits become two bytes, high first: 33600 is 0x8340 and gives 0x83,
    // 0x40. 256 is 0x0100 and is refused, since its low byte would end the text early.
    if (bits > 255 ? (high == 0 || low == 0) : low == 0) return false;
    if (bits > 255) *write++ = char(high);
    *write++ = char(low);
    return true;
}

}  // namespace

// Reads blanks, one optional sign and then digits up to the first character that is none in this
// radix, so "12px" gives 12. Without a digit it returns false and leaves *out alone.
bool ReadIntegerPrefix(const char* text, int32_t radix, int32_t* out) {
    while (IsMarkupSpace(*text)) ++text;
    bool negative = *text == '-';
    if (*text == '+' || *text == '-') ++text;
    uint32_t magnitude = 0;
    int32_t digitCount = 0;
    for (;; ++text, ++digitCount) {
        char c = *text;
        // 99 is above every radix that digits and letters can serve, so other characters, the
        // terminator among them, end the loop.
        int32_t digit = c >= '0' && c <= '9'   ? c - '0'
                        : c >= 'a' && c <= 'z' ? c - 'a' + 10
                        : c >= 'A' && c <= 'Z' ? c - 'A' + 10
                                               : 99;
        if (digit >= radix) break;
        // Unsigned, so a number that is too long wraps modulo 2^32, where signed overflow would be
        // undefined.
        magnitude = magnitude * uint32_t(radix) + uint32_t(digit);
    }
    if (digitCount == 0) return false;
    *out = int32_t(negative ? 0u - magnitude : magnitude);
    return true;
}

// Decodes in place and returns the new length. An entity is at least as long as the bytes it
// becomes, so write never passes read and unread text is not overwritten. Output is not scanned
// again: "&amp;lt;" becomes "&lt;" and stays so.
size_t DecodeEntities(char* text) {
    char* read = text;
    char* write = text;
    // The next ';' at or after `read`, or null when there is none: found
    // once and reused, so a text full of '&' is still read in one pass.
    const char* semicolon = strchr(text, ';');
    while (*read) {
        if (*read != '&' || !semicolon) {
            *write++ = *read++;
            continue;
        }
        // A semicolon already passed is of no use, so the next is looked for. When none is left,
        // the pointer stays null and the rest is copied without further searches.
        if (semicolon < read) semicolon = strchr(read, ';');
        if (!semicolon) continue;
        const char* name = read + 1;
        size_t length = size_t(semicolon - name);
        char* before = write;
        if (length > 0 && name[0] == '#') {
            NumericEntity(name, length, write);
        } else if (uint8_t byte = NamedEntity(name, length)) {
            *write++ = char(byte);
        }
        // Both decoders move write only on success. Otherwise just the '&' is copied and reading
        // goes on behind it, so in "&x&amp;" the second '&' still finds its entity.
        if (write != before) {
            read = const_cast<char*>(semicolon) + 1;
        } else {
            *write++ = *read++;
        }
    }
    *write = 0;
    return size_t(write - text);
}

void MarkupToken::Clear() {
    text.Reset();
    kind = 0;
    empty = 0;
    // The head is unlinked before it is destroyed, because the link to the rest lives inside it.
    while (MarkupAttribute* a = attributes) {
        attributes = a->next;
        a->~MarkupAttribute();
        FreeBlock(a);
    }
}

// Attributes are linked in at the front, so of two with the same name the later one in the tag
// wins. The result points into the token and is gone once the token is cleared or read into again.
const char* FindAttribute(const MarkupToken& token, const char* name) {
    for (const MarkupAttribute* a = token.attributes; a; a = a->next) {
        if (MarkupNameEquals(a->name.CStr(), name)) return a->value.CStr();
    }
    return nullptr;
}

bool MarkupTokenizer::SetInput(const char* text) {
    position_ = 0;
    if (text_.Assign(text, strlen(text))) return true;
    text_.Reset();
    return false;
}

void MarkupTokenizer::SetInput(OwnedText&& text) {
    text_ = static_cast<OwnedText&&>(text);
    position_ = 0;
}

// Gives one token per call and moves position_ past it. A status other than MARKUP_TOKEN_READ
// should end the reading, because a failed attribute can leave position_ inside its tag.
int32_t MarkupTokenizer::NextToken(MarkupToken& token) {
    for (;;) {
        token.Clear();
        const char* at = text_.CStr() + position_;
        if (!*at) return MARKUP_END;
        if (*at != '<') return ReadText(token);
        if (StartsWithIgnoringCase(at, CDATA_OPENER)) {
            return ReadClosed(token, strlen(CDATA_OPENER), "]]>", TOKEN_CDATA, true, MARKUP_OPEN_CDATA);
        }
        if (StartsWithIgnoringCase(at, COMMENT_OPENER)) {
            // The search starts behind the opener, so the opener's own dashes cannot serve as the
            // end. Comments give no token; the loop goes on to what follows.
            const char* end = strstr(at + strlen(COMMENT_OPENER), "-->");
            if (!end) return MARKUP_OPEN_COMMENT;
            position_ = size_t(end + 3 - text_.CStr());
            continue;
        }
        if (StartsWithIgnoringCase(at, PI_OPENER)) {
            return ReadClosed(token, strlen(PI_OPENER), "?>", TOKEN_PROCESSING, false,
                              MARKUP_OPEN_PROCESSING);
        }
        if (StartsWithIgnoringCase(at, DECLARATION_OPENER)) return ReadDeclaration(token);
        return ReadTag(token);
    }
}

int32_t MarkupTokenizer::ReadText(MarkupToken& token) {
    const char* start = text_.CStr() + position_;
    // The text is cut at '<' before entities are decoded, so an "&lt;" becomes a character of the
    // text and cannot start a tag.
    const char* end = strchr(start, '<');
    size_t length = end ? size_t(end - start) : strlen(start);
    if (!CopyDecoded(token.text, start, length)) return MARKUP_OUT_OF_MEMORY;
    token.kind = TOKEN_TEXT;
    position_ += length;
    return MARKUP_TOKEN_READ;
}

int32_t MarkupTokenizer::ReadClosed(MarkupToken& token, size_t openerLength, const char* closer,
                                    int32_t kind, bool contentOnly, int32_t unclosed) {
    const char* start = text_.CStr() + position_;
    const char* end = strstr(start + openerLength, closer);
    if (!end) return unclosed;
    const char* after = end + strlen(closer);
    // With contentOnly both delimiters are dropped: for a CDATA content of "ab", end lies 11 bytes
    // from start and the opener takes 9, which leaves 2. Otherwise they are kept. Entities are not
    // decoded in either case.
    bool copied = contentOnly ? token.text.Assign(start + openerLength, size_t(end - start) - openerLength)
                              : token.text.Assign(start, size_t(after - start));
    if (!copied) return MARKUP_OUT_OF_MEMORY;
    token.kind = kind;
    position_ = size_t(after - text_.CStr());
    return MARKUP_TOKEN_READ;
}

int32_t MarkupTokenizer::ReadDeclaration(MarkupToken& token) {
    const char* start = text_.CStr() + position_;
    const char* p = start + strlen(DECLARATION_OPENER);
    // Nested brackets are counted, so declarations inside a document type's internal subset do not
    // end the outer one. The '>' met at depth 0 does.
    for (int32_t depth = 0;; ++p) {
        if (!*p) return MARKUP_OPEN_DECLARATION;
        if (*p == '<') {
            ++depth;
        } else if (*p == '>') {
            if (depth == 0) break;
            --depth;
        }
    }
    if (!token.text.Assign(start, size_t(p + 1 - start))) return MARKUP_OUT_OF_MEMORY;
    token.kind = TOKEN_DECLARATION;
    position_ = size_t(p + 1 - text_.CStr());
    return MARKUP_TOKEN_READ;
}

int32_t MarkupTokenizer::ReadTag(MarkupToken& token) {
    // A slash ends the name only when '>' follows it. An end tag therefore keeps its leading slash
    // as part of the name, while a self-closed br is named just "br".
    const char* name = text_.CStr() + position_ + 1;
    const char* p = name;
    while (*p && !IsMarkupSpace(*p) && *p != '>' && !(p[0] == '/' && p[1] == '>')) ++p;
    if (!*p || p == name) return MARKUP_MALFORMED_TAG;
    if (!CopyDecoded(token.text, name, size_t(p - name))) return MARKUP_OUT_OF_MEMORY;
    token.kind = TOKEN_TAG;
    position_ = size_t(p - text_.CStr());
    for (;;) {
        const char* at = text_.CStr() + position_;
        while (IsMarkupSpace(*at)) ++at;
        position_ = size_t(at - text_.CStr());
        // The text ended before the tag was closed.
        if (!*at) return MARKUP_MALFORMED_TAG;
        if (*at == '>') {
            ++position_;
            return MARKUP_TOKEN_READ;
        }
        if (at[0] == '/' && at[1] == '>') {
            token.empty = 1;
            position_ += 2;
            return MARKUP_TOKEN_READ;
        }
        int32_t status = ReadAttribute(token);
        if (status != MARKUP_TOKEN_READ) return status;
    }
}

int32_t MarkupTokenizer::ReadAttribute(MarkupToken& token) {
    const char* name = text_.CStr() + position_;
    const char* p = name;
    while (*p && !IsMarkupSpace(*p) && *p != '=' && *p != '>') ++p;
    if (!*p || p == name) return MARKUP_MALFORMED_TAG;
    const char* nameEnd = p;
    while (IsMarkupSpace(*p)) ++p;
    // An attribute without a value, or with one that is not quoted, makes the whole tag malformed.
    if (*p != '=') return MARKUP_MALFORMED_TAG;
    ++p;
    while (IsMarkupSpace(*p)) ++p;
    char quote = *p;
    if (quote != '"' && quote != '\'') return MARKUP_MALFORMED_TAG;
    const char* value = ++p;
    // Runs to the same quote that opened the value, so the other kind may appear inside, and so
    // may '>'. The check for the terminator keeps an unclosed value from running past the text.
    for (; *p != quote; ++p) {
        if (*p == '<') return MARKUP_MALFORMED_TAG;
        if (!*p || *p == '\r' || *p == '\n') return MARKUP_BROKEN_VALUE;
    }
    // Moved on before anything is allocated, so that an attribute dropped below is passed over and
    // ReadTag goes on with the next one.
    position_ = size_t(p + 1 - text_.CStr());
    void* block = AllocBlock(sizeof(MarkupAttribute));
    if (!block) return MARKUP_OUT_OF_MEMORY;
    MarkupAttribute* attribute = new (block) MarkupAttribute;
    if (!CopyDecoded(attribute->name, name, size_t(nameEnd - name))) {
        attribute->~MarkupAttribute();
        FreeBlock(block);
        return MARKUP_OUT_OF_MEMORY;
    }
    if (!CopyDecoded(attribute->value, value, size_t(p - value))) {
        // A value that cannot be copied drops only this attribute.
        attribute->~MarkupAttribute();
        FreeBlock(block);
        return MARKUP_TOKEN_READ;
    }
    attribute->next = token.attributes;
    token.attributes = attribute;
    return MARKUP_TOKEN_READ;
}

}  // namespace qvz
