// The editfield statement: flag words, then the optional groups in record
// order, then the variable name and the initial text.
#include "authoring/edit_field_source.h"

#include "authoring/source_values.h"
#include "format/edit_field_record.h"

namespace qvz {

namespace {

// Translates edit text fields between their source statement and the body of their definition
// record. Both directions share one table of behaviour words, so a word added there is parsed and
// printed alike. Compiling gathers the whole statement first, because the flag word is written
// ahead of the groups it announces, and touches the output once the line has proved right.
// Printing decodes the record and emits the groups in the order the compiler accepts them.
struct FlagWord {
    const char* word;
    uint32_t flag;
};

// The behaviour flags a statement names by word; the presence flags follow
// from its groups.
const FlagWord EDIT_FLAG_WORDS[] = {
    {"readonly", EDIT_READ_ONLY}, {"password", EDIT_PASSWORD}, {"multiline", EDIT_MULTILINE},
    {"wordwrap", EDIT_WORD_WRAP}, {"outlines", EDIT_OUTLINES}, {"html", EDIT_HTML},
    {"border", EDIT_BORDER},      {"noselect", EDIT_NO_SELECT},
};

// The printer starts from this set to learn which bits it can express. A new optional group needs
// its bit here too, or records that use it print as an empty string.
constexpr uint32_t PRESENCE_FLAGS = EDIT_HAS_FONT | EDIT_HAS_MAX_LENGTH | EDIT_HAS_COLOR | EDIT_HAS_TEXT |
                                    EDIT_HAS_LAYOUT;

std::string Number(int64_t n) { return std::to_string(n); }

}  // namespace

bool CompileEditField(TokenCursor& cursor, BitWriter& body) {
    auto id = uint32_t(cursor.Integer("character id", 0, 0xFFFF));
    if (!cursor.Accept("bounds")) return cursor.Fail("expected bounds");
    Rect bounds = cursor.ReadRect();
    EditFieldRecord r;
    // The table is scanned again until a pass accepts nothing, so the words may come in any order.
    // For "html border readonly" the first pass takes html and border, the second readonly, and
    // the third ends the loop.
    for (bool more = true; more;) {
        more = false;
        for (const FlagWord& f : EDIT_FLAG_WORDS) {
            if (cursor.Accept(f.word)) r.flags |= f.flag, more = true;
        }
    }
    if (cursor.Accept("font")) {
        r.flags |= EDIT_HAS_FONT;
        r.fontId = uint16_t(cursor.Integer("font id", 0, 0xFFFF));
        if (!cursor.Accept("height")) return cursor.Fail("expected height");
        r.fontHeight = uint16_t(cursor.Integer("height", 0, 0xFFFF));
    }
    if (cursor.Accept("colour")) r.flags |= EDIT_HAS_COLOR, r.color = cursor.Colour(true);
    if (cursor.Accept("maxlength")) {
        r.flags |= EDIT_HAS_MAX_LENGTH;
        r.maxLength = uint16_t(cursor.Integer("maximum length", 0, 0xFFFF));
    }
    if (cursor.Accept("layout")) {
        r.flags |= EDIT_HAS_LAYOUT;
        r.alignment = uint8_t(cursor.Integer("alignment", 0, 255));
        r.leftMargin = uint16_t(cursor.Integer("left margin", 0, 0xFFFF));
        r.rightMargin = uint16_t(cursor.Integer("right margin", 0, 0xFFFF));
        r.indent = int16_t(cursor.Integer("indent", -32768, 32767));
        r.leading = int16_t(cursor.Integer("leading", -32768, 32767));
    }
    if (!cursor.Accept("var")) return cursor.Fail("expected var");
    std::string name = cursor.String("the variable name");
    std::string text;
    if (cursor.Accept("text")) r.flags |= EDIT_HAS_TEXT, text = cursor.String("the initial text");
    cursor.ExpectEnd();
    // The readers above are not checked one by one; a failure in one of them surfaces here, while
    // the body is still untouched.
    if (cursor.Failed()) return false;
    // Strings are stored up to a terminating zero, so a zero inside the name would end it early
    // and its rest would be read as the initial text.
    if (name.find('\0') != std::string::npos || text.find('\0') != std::string::npos) {
        return cursor.Fail("a field's texts cannot hold a zero byte");
    }
    body.WriteU16(id);
    body.WriteRect(bounds);
    body.WriteU16(r.flags);
    // The groups follow the flag word without markers of their own, so their order here is part of
    // the format.
    if (r.flags & EDIT_HAS_FONT) body.WriteU16(r.fontId), body.WriteU16(r.fontHeight);
    if (r.flags & EDIT_HAS_COLOR) body.WriteRGBA(r.color, true);
    if (r.flags & EDIT_HAS_MAX_LENGTH) body.WriteU16(r.maxLength);
    if (r.flags & EDIT_HAS_LAYOUT) {
        body.WriteU8(r.alignment);
        body.WriteU16(r.leftMargin);
        body.WriteU16(r.rightMargin);
        // Negative values are stored as two's complement: an indent of -20 becomes 65516.
        body.WriteU16(uint16_t(r.indent));
        body.WriteU16(uint16_t(r.leading));
    }
    body.WriteString(name);
    if (r.flags & EDIT_HAS_TEXT) body.WriteString(text);
    return true;
}

std::string PrintEditField(TagReader& reader) {
    std::string out = "editfield " + Number(reader.ReadU16());
    Rect b = reader.ReadRect();
    out += " bounds " + Number(b.xmin) + " " + Number(b.xmax) + " " + Number(b.ymin) + " " + Number(b.ymax);
    EditFieldRecord r;
    ReadEditFieldRecord(reader, &r);
    uint32_t named = PRESENCE_FLAGS;
    for (const FlagWord& f : EDIT_FLAG_WORDS) {
        if (r.flags & f.flag) out += std::string(" ") + f.word;
        named |= f.flag;
    }
    // A set bit with neither a word nor a group would be lost in the statement, so the record is
    // given up.
    if (r.flags & ~named) return "";
    if (r.flags & EDIT_HAS_FONT) out += " font " + Number(r.fontId) + " height " + Number(r.fontHeight);
    if (r.flags & EDIT_HAS_COLOR) out += " colour " + FormatColour(r.color, true);
    if (r.flags & EDIT_HAS_MAX_LENGTH) out += " maxlength " + Number(r.maxLength);
    if (r.flags & EDIT_HAS_LAYOUT) {
        out += " layout " + Number(r.alignment) + " " + Number(r.leftMargin) + " " + Number(r.rightMargin) +
               " " + Number(r.indent) + " " + Number(r.leading);
    }
    out += " var " + QuoteString(std::string_view(r.variableName.bytes, size_t(r.variableName.length)));
    if (r.flags & EDIT_HAS_TEXT) {
        out += " text " + QuoteString(std::string_view(r.initialText.bytes, size_t(r.initialText.length)));
    }
    return out;
}

}  // namespace qvz
