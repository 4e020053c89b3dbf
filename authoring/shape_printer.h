// Prints the body of a shape or morph-shape definition (after its bounds)
// as the style and path lines that the shape encoder reads.
#pragma once

#include <string>
#include <vector>

#include "format/tag_reader.h"

namespace qvz {

// Appends the lines inside the shape's braces. False when the bytes do not
// decode within the record (the caller prints the record raw).
bool PrintShapeBody(TagReader& reader, bool withAlpha, std::vector<std::string>& lines);

// The same for a morph shape: from the offset field to the end of the record.
bool PrintMorphBody(TagReader& reader, std::vector<std::string>& lines);

}  // namespace qvz
