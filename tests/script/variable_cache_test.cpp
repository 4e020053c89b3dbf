// The engine's shortcuts change no result: thousands of random action
// lists run once with a shortcut and once without, and every host-log
// line, variable and stack value of the two runs must agree. The variable
// cache meets lists that read, write, declare, erase and shadow variables
// in clips, locals, scope blocks and prototypes; deferred arguments objects
// meet lists of function definitions and calls that read, write and shadow
// the arguments object, its members and the parameters; and calls on clips
// run in clips whose paths read back to themselves or to another clip
// (duplicate, unnamed, special and dotted names, legacy movies). The member
// cache meets lists that build records, lists and constructed objects,
// chain them through prototype links (cycles too), add, overwrite and
// erase members on them and their prototypes and read members, under both
// case regimes and in legacy movies.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "random_action_lists.h"
#include "script/names.h"

namespace qvz {
namespace {

// Variables holding the objects of a member list, and the names its
// members take: the prototype link, the list size, indices, a name in two
// cases.
const std::string SHARED = std::string("F.") + PROTOTYPE_MEMBER;
const char* const HOLDERS[] = {"o", "p", "q", SHARED.c_str()};
const char* const MEMBER_NAMES[] = {"x", "X", "y", "x", PROTO_LINK_MEMBER, LENGTH_MEMBER, "0", PROTOTYPE_MEMBER};
const char* const MEMBER_VALUES[] = {"1", "\"t\"", "null", "undefined", "\"p\"\nvar_read", "\"q\"\nvar_read",
                                     "\"o\"\nvar_read"};

const std::string LINK = std::string("p\"") + PROTO_LINK_MEMBER + "\"";

// Pushes the object a holder names.
std::string Holder(const std::string& holder) {
    if (holder == SHARED)
        return "values_load \"F\"\nvar_read\nvalues_load \"" + std::string(PROTOTYPE_MEMBER) + "\"\nmember_read\n";
    return "values_load \"" + holder + "\"\nvar_read\n";
}

// One piece of a member list: an object made, a member written, linked,
// erased or read (names from the pool mostly, which read as one shared
// text each time, as the cache needs; reads come twice, so that the second
// can come from the cache), a change of case regime.
std::string MemberPiece(Random& r) {
    std::string holder = r.Pick(HOLDERS);
    std::string name = std::string(r.Below(5) ? "p\"" : "\"") + r.Pick(MEMBER_NAMES) + "\"";
    std::string value = r.Pick(MEMBER_VALUES);
    const char* const made[] = {"0\nrecord_build", "0\nlist_build", "0 \"F\"\nconstruct_by_name"};
    std::string read = Holder(holder) + "values_load " + name + "\nmember_read\n";
    switch (r.Below(16)) {
    case 0: return "values_load \"" + std::string(r.Pick(HOLDERS)) + "\" " + r.Pick(made) + "\nvar_write\n";
    case 1:
    case 2:
    case 3: return Holder(holder) + "values_load " + name + " " + value + "\nmember_write\n";
    case 4:
    case 5: return Holder(holder) + "values_load " + LINK + " " + value + "\nmember_write\n";
    case 6: return Holder(holder) + "values_load " + name + "\nmember_erase\n" + LoggedResult("erased");
    case 7: return "strict_set " + std::to_string(r.Below(2)) + "\n";
    default: return read + LoggedResult("read") + read + LoggedResult("again");
    }
}

// A member list: the holders made and chained first (o to p to q), so
// that most reads find objects and go up prototype links.
std::string MemberList(uint32_t seed) {
    std::string list = RandomList(seed, MemberPiece);  // its pool declaration comes first
    size_t afterPool = list.find('\n') + 1;
    return list.substr(0, afterPool) + "function_declare \"F\" {\n}\nvalues_load \"o\" 0\nrecord_build\nvar_write\n"
           "values_load \"p\" 0\nlist_build\nvar_write\nvalues_load \"q\" 0 \"F\"\nconstruct_by_name\nvar_write\n"
           "values_load \"o\"\nvar_read\nvalues_load " + LINK + " \"p\"\nvar_read\nmember_write\n"
           "values_load \"p\"\nvar_read\nvalues_load " + LINK + " \"q\"\nvar_read\nmember_write\n" +
           list.substr(afterPool);
}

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

TEST(MemberCache, RandomMemberListsGiveTheSameResultsWithAndWithoutTheCache) {
    for (uint32_t seed = 0; seed < 3000; seed++) {
        std::string source = MemberList(seed);
        RunSettings settings;
        settings.version = seed % 7 ? 6 : 4;
        std::string cached = ListRun().Outcome(source, settings);
        settings.cacheMembers = false;
        std::string uncached = ListRun().Outcome(source, settings);
        ASSERT_EQ(cached, uncached) << "list " << seed << " of version " << settings.version << ":\n" << source;
    }
}

}  // namespace
}  // namespace qvz
