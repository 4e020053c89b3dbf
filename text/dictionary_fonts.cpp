// Views over dictionary entries. A font's view starts at its offset table:
// position 0 of the definition, which runs to the defining record's end.
#include "text/dictionary_fonts.h"

#include "format/record_codes.h"

namespace qvz {

// Builds the view in a local and copies it out only after the checks have passed. The view borrows
// the dictionary's bytes and is valid only as long as the entry's definition is. A null entry is
// refused, which lets the lookups below pass on their results unchecked.
bool FontDefinitionOf(const CharacterEntry* entry, FontDefinition* font) {
    if (!entry || entry->kind != KIND_FONT || entry->definition.Empty()) return false;
    FontDefinition view;
    view.data = entry->definition.start;
    view.position = 0;
    view.end = entry->definition.Length();
    view.definingCode = entry->definingCode;
    view.fontFlags = uint16_t(entry->font.fontFlags);
    view.glyphCount = uint16_t(entry->font.glyphCount);
    *font = view;
    return true;
}

// Borrows the entry's bytes in the same way. The last member tells the second form of the text
// record from the first.
bool StaticTextOf(const CharacterEntry* entry, StaticTextDefinition* text) {
    if (!entry || entry->kind != KIND_TEXT || entry->definition.Empty()) return false;
    *text = StaticTextDefinition{entry->definition.start, 0, entry->definition.Length(),
                                 entry->definingCode == TAG_TEXT_FORM2};
    return true;
}

bool FieldFontOf(const CharacterEntry* entry, FieldFont* font) {
    if (!entry || entry->kind != KIND_FONT) return false;
    TagReader reader;
    uint32_t styleBits = 0;
    if (entry->definingCode == TAG_FONT_FORM2) {
        // The name-length byte lies nameOffset bytes before the offset table.
        const uint8_t* name = entry->definition.start - entry->font.nameOffset;
        if (!entry->definition.start || entry->font.nameOffset < 1) return false;
        // The reader ends where the offset table starts, so a name length that runs into the table
        // sets `overrun` and the function returns false.
        reader.Attach(name, entry->font.nameOffset);
        styleBits = entry->font.fontFlags;
        font->shiftJis = entry->font.fontFlags & FONT_SHIFT_JIS;
    } else if (!entry->font.fontInfo.Empty()) {
        reader = entry->font.fontInfo.Open();
    } else {
        return false;
    }
    auto length = int32_t(reader.ReadU8());
    // At most one byte less than the room is copied, which leaves space for the terminating zero.
    int32_t got = reader.ReadBytes(font->name, length < TEXT_FORMAT_NAME_ROOM ? length : TEXT_FORMAT_NAME_ROOM - 1);
    font->name[got] = 0;
    if (entry->definingCode != TAG_FONT_FORM2) {
        // A name too long for the buffer is cut, but its remaining bytes must still be passed
        // over, since the style byte follows the full name.
        reader.Skip(length - got);
        // In this record the style bits lie one place higher than the format flags, so they are
        // shifted down before the mask.
        styleBits = reader.ReadU8() >> 1;
    }
    font->styleFlags = styleBits & (FMT_BOLD | FMT_ITALIC);
    return !reader.overrun;
}

// True means that the name is exported, even as something other than a font. *isFont then tells
// whether `font` was filled.
bool DictionaryFonts::FindExport(const char* name, FontDefinition* font, bool* isFont) const {
    const CharacterEntry* entry = dictionary_.FindExport(name);
    if (!entry) return false;
    *isFont = FontDefinitionOf(entry, font);
    return true;
}

bool DictionaryFonts::FindStyled(const char* name, uint32_t styleBits, FontDefinition* font) const {
    return FontDefinitionOf(dictionary_.FindFont(name, styleBits), font);
}

bool DictionaryFonts::FontById(uint16_t id, FontDefinition* font) const {
    return FontDefinitionOf(dictionary_.Find(id), font);
}

}  // namespace qvz
