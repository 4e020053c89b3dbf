// The movie compiler: readable movie source in, movie bytes out. A source is
// a `movie` header line followed by one statement a record; blocks in braces
// hold clip bodies, shape paths and clip-event handlers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "authoring/action_syntax.h"
#include "authoring/source_cursor.h"

namespace qvz {

struct CompileOptions {
    // Reads `actions { ... }` blocks; null means actions are hex only.
    ActionSyntax* actions = nullptr;
    // Relative media file names (bitmaps, sounds) are found from here;
    // empty means the working directory.
    std::string mediaDirectory;
};

// A whole movie: header line and records.
bool CompileMovieSource(std::string_view source, const CompileOptions& options,
                        std::vector<uint8_t>& movie, SourceError& error);

// Record statements alone, as a clip body holds them (no header line).
bool CompileRecordSource(std::string_view source, const CompileOptions& options,
                         std::vector<uint8_t>& records, SourceError& error);

// Frames one record: the long header when `longHeader`, else the short one.
void AppendRecord(std::vector<uint8_t>& out, int32_t code, const std::vector<uint8_t>& body,
                  bool longHeader);

// The framing a record gets unless its statement says `long` or `short`.
bool DefaultLongHeader(int32_t code, size_t bodyLength);

}  // namespace qvz
