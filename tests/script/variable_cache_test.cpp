// The engine's shortcuts change no result: thousands of random action
// lists run once with a shortcut and once without, and every host-log
// line, variable and stack value of the two runs must agree. The variable
// cache meets lists that read, write, declare, erase and shadow variables
// in clips, locals, scope blocks and prototypes; deferred arguments objects
// meet lists of function definitions and calls that read, write and shadow
// the arguments object, its members and the parameters; and calls on clips
// run in clips whose paths read back to themselves or to another clip
// (duplicate, unnamed, special and dotted names, legacy movies).
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "random_action_lists.h"

namespace qvz {
namespace {

TEST(VariableCache, RandomListsGiveTheSameResultsWithAndWithoutTheCache) {
    for (uint32_t seed = 0; seed < 3000; seed++) {
        std::string source = RandomList(seed, Piece);
        std::string cached = ListRun().Outcome(source, true);
        std::string uncached = ListRun().Outcome(source, false);
        ASSERT_EQ(cached, uncached) << "list " << seed << ":\n" << source;
    }
}

TEST(FastCalls, RandomCallListsGiveTheSameResultsWithAndWithoutTheFastPath) {
    for (uint32_t seed = 0; seed < 3000; seed++) {
        std::string source = RandomList(seed, CallPiece);
        uint32_t version = seed % 5 ? 6 : 4;
        std::string fast = ListRun().Outcome(source, true, true, true, seed, version);
        std::string slow = ListRun().Outcome(source, true, false, true, seed, version);
        ASSERT_EQ(fast, slow) << "list " << seed << " in clip " << seed << " of version " << version << ":\n" << source;
    }
}

}  // namespace
}  // namespace qvz
