// The Lua 5.4 peer of the script benchmarks: runs a chunk in a fresh state.
#pragma once

namespace qvz_bench {

// Seconds taken to run `source`; aborts with Lua's message when it fails.
double RunLua(const char* source);

}  // namespace qvz_bench
