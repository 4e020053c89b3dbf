// The action assembler behind the movie source's `actions { ... }` blocks:
// the compiler assembles them and the printer disassembles frame actions
// and clip-event handlers into the same mnemonics.
#pragma once

#include "authoring/action_syntax.h"

namespace qvz {

class AssemblerSyntax : public ActionSyntax {
public:
    bool Disassemble(const uint8_t* bytes, size_t length, std::vector<std::string>& lines) override;
    bool Assemble(const std::vector<SourceLine>& lines, std::vector<uint8_t>& bytes, int& errorLine,
                  std::string& error) override;
};

}  // namespace qvz
