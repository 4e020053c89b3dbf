// The movie printer: movie bytes in, source text out, in the syntax the
// compiler reads. A record is printed in its structured form only when that
// text compiles back to the record's exact bytes (framing and bit widths
// included); otherwise it is printed raw. So compiling the printed text
// always gives the input back, byte for byte.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "authoring/action_syntax.h"

namespace qvz {

struct PrintOptions {
    // Gives actions their block form; null prints actions as hex.
    ActionSyntax* actions = nullptr;
};

// Returns false with `error` set when the bytes are not a movie.
bool PrintMovie(const std::vector<uint8_t>& movie, const PrintOptions& options, std::string& out,
                std::string& error);

}  // namespace qvz
