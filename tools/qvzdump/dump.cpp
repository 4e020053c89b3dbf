// Reads a movie file and prints it as movie source.
#include "tools/qvzdump/dump.h"

#include <string>

#include "authoring/assembler_syntax.h"
#include "authoring/source_printer.h"

namespace qvz {

int DumpMovie(const std::vector<uint8_t>& bytes, FILE* out, FILE* errors) {
    std::string text;
    std::string error;
    AssemblerSyntax actions;
    PrintOptions options;
    options.actions = &actions;
    // The whole text is built in memory before anything goes to out, so when printing fails out
    // gets nothing and the message goes to errors alone.
    if (!PrintMovie(bytes, options, text, error)) {
        std::fprintf(errors, "qvzdump: %s\n", error.c_str());
        return 1;
    }
    std::fwrite(text.data(), 1, text.size(), out);
    return 0;
}

}  // namespace qvz
