// Adapts the action assembler and disassembler to the movie source: block
// lines go to the assembler as one text, and its "line N: what" errors are
// mapped back to the source's own line numbers.
#include "authoring/assembler_syntax.h"

#include <cstdlib>

#include "authoring/action_assembler.h"
#include "authoring/action_disassembler.h"

namespace qvz {

bool AssemblerSyntax::Disassemble(const uint8_t* bytes, size_t length,
                                  std::vector<std::string>& lines) {
    std::string text = DisassembleActions(bytes, length);
    lines.clear();
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        if (end > start) lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    // The printer keeps this form only when assembling it gives the bytes back.
    return true;
}

bool AssemblerSyntax::Assemble(const std::vector<SourceLine>& lines, std::vector<uint8_t>& bytes,
                               int& errorLine, std::string& error) {
    std::string text;
    for (const SourceLine& line : lines) text += line.text + "\n";
    AssemblyResult result = AssembleActions(text);
    if (result.ok()) {
        bytes = std::move(result.bytes);
        return true;
    }
    // "line N: what", N counting the block's own lines from 1.
    errorLine = lines.empty() ? 0 : lines.front().number;
    error = result.error;
    const std::string prefix = "line ";
    if (result.error.compare(0, prefix.size(), prefix) == 0) {
        long n = std::strtol(result.error.c_str() + prefix.size(), nullptr, 10);
        size_t colon = result.error.find(": ");
        if (n >= 1 && size_t(n) <= lines.size()) errorLine = lines[size_t(n) - 1].number;
        if (colon != std::string::npos) error = result.error.substr(colon + 2);
    }
    return false;
}

}  // namespace qvz
