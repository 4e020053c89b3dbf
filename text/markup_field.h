// Field markup in and out: ParseMarkupIntoField inserts a markup text into
// a field with the formats its tags select; GenerateMarkup writes a range
// of a field back as markup that reads back into the same cells and
// formats.
#pragma once

#include <cstdint>

#include "geom/owned_text.h"

namespace qvz {

class EditText;

// The field's text is already empty and its caret at 0.
void ParseMarkupIntoField(EditText& field, const char* text);
OwnedText GenerateMarkup(EditText& field, int32_t from, int32_t to);

}  // namespace qvz
