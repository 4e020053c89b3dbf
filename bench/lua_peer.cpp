// The Lua 5.4 peer of the script benchmarks.
#include "bench/lua_peer.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

namespace qvz_bench {

// The state and its libraries are set up before the clock starts, but compiling the chunk is timed
// along with running it.
double RunLua(const char* source) {
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    auto start = std::chrono::steady_clock::now();
    // On failure Lua leaves the message on top of the stack, where index -1 finds it.
    if (luaL_dostring(L, source) != LUA_OK) {
        std::fprintf(stderr, "%s\n", lua_tostring(L, -1));
        std::abort();
    }
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lua_close(L);
    return seconds;
}

}  // namespace qvz_bench
