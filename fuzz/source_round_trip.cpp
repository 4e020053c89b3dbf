// Prints arbitrary bytes as movie source and compiles the text again: when
// the bytes are a movie at all, the compiled movie must be the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> movie(data, data + size);
    std::string text;
    std::string error;
    if (!qvz::PrintMovie(movie, qvz::PrintOptions(), text, error)) return 0;
    std::vector<uint8_t> compiled;
    qvz::SourceError compileError;
    if (!qvz::CompileMovieSource(text, qvz::CompileOptions(), compiled, compileError) ||
        compiled != movie)
        std::abort();
    return 0;
}
