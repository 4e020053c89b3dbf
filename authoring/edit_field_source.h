// Edit text field definitions as source: the statement
//   editfield ID bounds X0 X1 Y0 Y1 [FLAG...] [font FID height H]
//     [colour #rrggbbaa] [maxlength N] [layout ALIGN LEFT RIGHT INDENT LEADING]
//     var "name" [text "initial"]
// where each FLAG is one of the behaviour words of EDIT_FLAG_WORDS. The
// printer writes a record in this form only when it reads back to the same
// bytes; anything else stays a raw record.
#pragma once

#include <string>

#include "authoring/bit_writer.h"
#include "authoring/source_cursor.h"
#include "format/tag_reader.h"

namespace qvz {

// Writes the body of the definition record; false when the line is wrong.
bool CompileEditField(TokenCursor& cursor, BitWriter& body);
// The statement for a definition body (the reader at its start), or "" when
// it holds what the statement cannot say.
std::string PrintEditField(TagReader& reader);

}  // namespace qvz
