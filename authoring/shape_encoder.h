// Compiles the body of a shape or morph-shape block (style definitions and
// paths) into the definition's bytes after its bounds. Every bit field gets
// the smallest width that holds its values; style index widths follow the
// style counts unless a `bits` line says otherwise.
#pragma once

#include <cstdint>
#include <vector>

#include "authoring/bit_writer.h"
#include "authoring/source_cursor.h"
#include "authoring/source_lexer.h"

namespace qvz {

// Lines from `index` up to the matching "}" (consumed) form the block.
// `withAlpha`: colours carry alpha (shape form 3).
void CompileShapeBlock(const std::vector<SourceLine>& lines, size_t& index, bool withAlpha,
                       BitWriter& out, SourceError& error);

// The same for a morph shape: styles, then `from { }` and `to { }`. Writes
// the offset field, the style arrays and both record lists.
void CompileMorphBlock(const std::vector<SourceLine>& lines, size_t& index, BitWriter& out,
                       SourceError& error);

}  // namespace qvz
