// The names of field markup: tags, attributes, alignments, entities, the
// openers of the special constructs, and the texts the generator writes.
// Field markup is a small subset of HTML, so the tag, attribute and entity
// names are HTML's and the openers are XML's. The generator's texts and the
// parser's tables fit together: what one writes, the other reads back.
#pragma once

#include <cstdint>

namespace qvz {

// Indices into MARKUP_TAG_NAMES.
enum MarkupTag : int32_t {
    TAG_PARAGRAPH = 0,
    TAG_PARAGRAPH_END,
    TAG_LINE_BREAK,
    TAG_RETURN,
    TAG_ANCHOR,
    TAG_FONT,
    TAG_BOLD,
    TAG_ITALIC,
    TAG_UNDERLINE,
    TAG_ANCHOR_END,
    TAG_FONT_END,
    TAG_BOLD_END,
    TAG_ITALIC_END,
    TAG_UNDERLINE_END,
    MARKUP_TAG_COUNT
};

// Tag names by MarkupTag, ended by an empty name.
extern const char* const MARKUP_TAG_NAMES[MARKUP_TAG_COUNT + 1];
// The index of `name` (ASCII case ignored), or -1.
int32_t FindMarkupTag(const char* name);

constexpr const char* ALIGN_ATTRIBUTE = "align";
constexpr const char* LINK_ATTRIBUTE = "href";
// The same text as the target member of the script's link objects.
constexpr const char* TARGET_MEMBER = "target";
constexpr const char* FACE_ATTRIBUTE = "face";
constexpr const char* COLOR_ATTRIBUTE = "color";
constexpr const char* SIZE_ATTRIBUTE = "size";

// The names the parser's format stack keeps; an end tag is '/' and the name.
constexpr const char* PARAGRAPH_STACK_NAME = "p";
constexpr const char* ANCHOR_STACK_NAME = "a";
constexpr const char* FONT_STACK_NAME = "font";

// Alignment names in the order of the alignment values (left, right,
// centre), read and written alike.
extern const char* const MARKUP_ALIGN_NAMES[3];
inline constexpr const char* const (&MARKUP_ALIGN_OUT_NAMES)[3] = MARKUP_ALIGN_NAMES;

// One character byte and its entity name; a zero byte ends the table.
struct MarkupEntity {
    uint8_t character;
    const char* name;
};
extern const MarkupEntity ENTITY_TABLE[];

constexpr const char* PI_OPENER = "<?";
constexpr const char* DECLARATION_OPENER = "<!";
constexpr const char* CDATA_OPENER = "<![CDATA[";
constexpr const char* COMMENT_OPENER = "<!--";

constexpr const char* MARKUP_PARAGRAPH_START = "<p align=\"";
constexpr const char* MARKUP_ATTRIBUTE_END = "\">";
constexpr const char* MARKUP_PARAGRAPH_END = "</p>";
constexpr const char* MARKUP_FONT_START = "<font";
constexpr const char* MARKUP_FACE_START = " face=\"";
constexpr const char* MARKUP_SIZE_START = " size=\"";
constexpr const char* MARKUP_COLOR_START = " color=\"#";
constexpr const char* MARKUP_FONT_END = "</font>";
constexpr const char* MARKUP_ANCHOR_START = "<a href=\"";
constexpr const char* MARKUP_TARGET_START = "\" target=\"";
constexpr const char* MARKUP_ANCHOR_END = "</a>";
constexpr const char* MARKUP_BOLD_START = "<b>";
constexpr const char* MARKUP_ITALIC_START = "<i>";
constexpr const char* MARKUP_UNDERLINE_START = "<u>";
constexpr const char* MARKUP_BOLD_END = "</b>";
constexpr const char* MARKUP_ITALIC_END = "</i>";
constexpr const char* MARKUP_UNDERLINE_END = "</u>";

// True when a and b are equal ignoring ASCII case.
bool MarkupNameEquals(const char* a, const char* b);

}  // namespace qvz
