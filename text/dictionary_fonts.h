// Fonts and static texts of a movie's character dictionary as the text code
// reads them: font entries as FontDefinition views, the dictionary's export
// and font tables as a FontCatalog, font ids as a FontDirectory.
#pragma once

#include "core/character_dictionary.h"
#include "text/field_host.h"
#include "text/font_definition.h"
#include "text/font_catalog.h"
#include "text/glyph_render.h"
#include "text/static_text.h"

namespace qvz {

// False (and *font untouched) unless `entry` is a font.
bool FontDefinitionOf(const CharacterEntry* entry, FontDefinition* font);
// False unless `entry` is a static text.
bool StaticTextOf(const CharacterEntry* entry, StaticTextDefinition* text);

// The name and style of the font `entry` as an edit field's format takes
// it; false unless it is a font with a name (a first-form font has one only
// through its name-and-style record).
bool FieldFontOf(const CharacterEntry* entry, FieldFont* font);

class DictionaryFonts : public FontCatalog, public FontDirectory {
public:
    explicit DictionaryFonts(const CharacterDictionary& dictionary) : dictionary_(dictionary) {}

    bool FindExport(const char* name, FontDefinition* font, bool* isFont) const override;
    bool FindStyled(const char* name, uint32_t styleBits, FontDefinition* font) const override;
    bool FontById(uint16_t id, FontDefinition* font) const override;

private:
    const CharacterDictionary& dictionary_;
};

}  // namespace qvz
