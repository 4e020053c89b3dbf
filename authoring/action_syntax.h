// The seam through which action lists get a readable form. Without an
// ActionSyntax, actions are written and printed as hex bytes; an assembler
// that implements this interface turns `actions { ... }` blocks into bytes
// and back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/source_lexer.h"

namespace qvz {

class ActionSyntax {
public:
    virtual ~ActionSyntax() = default;
    // The lines of a block for `length` bytes of action records, or false
    // when the bytes have no such form (they are then printed as hex).
    virtual bool Disassemble(const uint8_t* bytes, size_t length,
                             std::vector<std::string>& lines) = 0;
    // Assembles the lines between the braces. On failure `errorLine` is the
    // number of the offending line and `error` the message.
    virtual bool Assemble(const std::vector<SourceLine>& lines, std::vector<uint8_t>& bytes,
                          int& errorLine, std::string& error) = 0;
};

}  // namespace qvz
