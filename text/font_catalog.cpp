// Font lookup for text formats.
#include "text/font_catalog.h"

#include "text/text_format.h"

namespace qvz {

// Lets an export decide alone: a name exported by something other than a font fails here, without
// a try at the style key.
bool FindFormatFont(const FontCatalog& catalog, const TextFormat& format, FontDefinition* font) {
    bool isFont = false;
    bool found = catalog.FindExport(format.fontName, font, &isFont)
                     ? isFont
                     : catalog.FindStyled(format.fontName, format.flags & FONT_STYLE_BITS, font);
    return found && FontHasLayout(*font);
}

}  // namespace qvz
