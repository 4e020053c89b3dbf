// Prints action bytes in the assembler's syntax so that assembling the text
// gives the same bytes back. Records whose payload does not decode exactly
// are printed as `raw`, bytes that form no record as `bytes`.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qvz {

std::string DisassembleActions(const uint8_t* bytes, size_t length, int indent = 0);

}  // namespace qvz
