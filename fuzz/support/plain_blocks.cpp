// Linked into every fuzz target: blocks come straight from the platform
// allocator, so the address checker sees a use after free of any of them
// rather than only once a class chunk happens to be given back.
#include "geom/pool.h"

namespace {

const bool plainBlocks = (qvz::SetPlainBlocks(true), true);

}  // namespace
