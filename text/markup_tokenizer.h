// The tag-syntax tokenizer of field markup: a forgiving reader of tags with
// quoted attributes, empty-element tags, text with entities, comments,
// processing instructions, declarations and character-data sections. It
// never reads past the zero that ends its text, and every token it returns
// owns its text and attributes until the next NextToken or Clear.
#pragma once

#include <cstddef>
#include <cstdint>

#include "geom/owned_text.h"

namespace qvz {

constexpr int32_t TOKEN_TAG = 1;
constexpr int32_t TOKEN_TEXT = 3;
constexpr int32_t TOKEN_PROCESSING = 4;
constexpr int32_t TOKEN_DECLARATION = 5;
constexpr int32_t TOKEN_CDATA = 6;

// Statuses of NextToken; scripts see these numbers.
constexpr int32_t MARKUP_TOKEN_READ = 0;
constexpr int32_t MARKUP_END = -1;
constexpr int32_t MARKUP_OPEN_CDATA = -2;
constexpr int32_t MARKUP_OPEN_PROCESSING = -3;
constexpr int32_t MARKUP_OPEN_DECLARATION = -4;
constexpr int32_t MARKUP_OPEN_COMMENT = -5;
constexpr int32_t MARKUP_MALFORMED_TAG = -6;
constexpr int32_t MARKUP_OUT_OF_MEMORY = -7;
constexpr int32_t MARKUP_BROKEN_VALUE = -8;

struct MarkupAttribute {
    MarkupAttribute* next = nullptr;
    OwnedText name;
    OwnedText value;
};

struct MarkupToken {
    OwnedText text;
    int32_t kind = 0;
    int32_t empty = 0;  // 1 when the tag ended with "/>"
    // Newest first: the list holds the attributes in reverse order.
    MarkupAttribute* attributes = nullptr;

    MarkupToken() = default;
    MarkupToken(const MarkupToken&) = delete;
    MarkupToken& operator=(const MarkupToken&) = delete;
    ~MarkupToken() { Clear(); }
    void Clear();
};

class MarkupTokenizer {
public:
    // Reads a copy of the zero-terminated `text`; false when it cannot be
    // copied (the tokenizer is then empty).
    bool SetInput(const char* text);
    // Takes over text (an AllocBlock string of `length` bytes and a zero).
    void SetInput(OwnedText&& text);
    int32_t NextToken(MarkupToken& token);

private:
    int32_t ReadText(MarkupToken& token);
    int32_t ReadTag(MarkupToken& token);
    int32_t ReadAttribute(MarkupToken& token);
    int32_t ReadDeclaration(MarkupToken& token);
    // A construct from the '<' through `closer`, or its content only.
    int32_t ReadClosed(MarkupToken& token, size_t openerLength, const char* closer,
                       int32_t kind, bool contentOnly, int32_t unclosed);

    OwnedText text_;
    size_t position_ = 0;
};

// The value of the first attribute of the list named `name` (ASCII case
// ignored), so the later of two equal names in the text wins; or null.
const char* FindAttribute(const MarkupToken& token, const char* name);

// Leading white space, a sign and digits below `radix` (up to 36), then any
// text; false without a digit. The value wraps as unsigned 32-bit.
bool ReadIntegerPrefix(const char* text, int32_t radix, int32_t* out);

// Rewrites the zero-terminated `text` in place with its entities decoded
// and returns its new length (never longer).
size_t DecodeEntities(char* text);

}  // namespace qvz
