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

#include "script/names.h"
#include "script_fixture.h"

namespace qvz {
namespace {

// A small deterministic generator, so a failing list can be reproduced
// from its number.
struct Random {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
    uint32_t Below(uint32_t n) { return Next() % n; }
    template <typename T, size_t N>
    const T& Pick(const T (&items)[N]) {
        return items[Below(N)];
    }
};

const char* const NAMES[] = {"x", "X", "y", "a", "b", "n", "_x", "this", "__proto__", "length"};
const char* const VALUES[] = {"1", "2.5", "\"t\"", "\"a\"", "null", "undefined", "true"};

// One piece of a list: a few actions that leave the stack as they found it
// or push one value the log line after it reports.
std::string Piece(Random& r) {
    // Pool entries share one text wherever they are pushed, as cached names do.
    std::string name = std::string(r.Below(4) ? "p\"" : "\"") + r.Pick(NAMES) + "\"";
    std::string value = r.Pick(VALUES);
    switch (r.Below(16)) {
    case 0:
    case 1: return "values_load " + name + " " + value + "\nvar_write\n";
    case 2:
    case 3:
    case 4: return "values_load \"host:read\" " + name + "\nvar_read\nurl_open_dynamic 0\n";
    case 5: return "values_load " + name + "\nlocal_declare\n";
    case 6: return "values_load " + name + " " + value + "\nlocal_assign\n";
    case 7: return "values_load " + name + "\nvar_erase\nvalues_load \"host:erased\"\ntop_exchange\nurl_open_dynamic 0\n";
    case 8: return "values_load \"a\"\nvar_read\nvalues_load " + name + " " + value + "\nmember_write\n";
    case 9: return "values_load \"/a\"\ntarget_switch_dynamic\n";
    case 10: return "values_load \"\"\ntarget_switch_dynamic\n";
    case 11: return "strict_set " + std::to_string(r.Below(2)) + "\n";
    case 12: return "values_load \"host:top\" " + name + "\nvar_read\nurl_open_dynamic 0\nvalues_load " + name + "\nvar_read\n";
    case 13:
        return "values_load 0 \"" + std::string(r.Pick(NAMES)) + "\" " + value +
               " 1\nrecord_build\nscope_enter {\nvalues_load \"host:with\" " + name +
               "\nvar_read\nurl_open_dynamic 0\n}\n";
    case 14:
        return "function_declare \"f\" \"x\" {\nvalues_load \"host:call\" " + name +
               "\nvar_read\nurl_open_dynamic 0\nvalues_load " + name + " " + value + "\nlocal_assign\n" +
               "values_load \"host:again\" " + name + "\nvar_read\nurl_open_dynamic 0\nvalues_load " + name +
               " " + r.Pick(VALUES) + "\nvar_write\nvalues_load \"host:written\" " + name +
               "\nvar_read\nurl_open_dynamic 0\n}\n" +
               "values_load " + value + " 1 \"f\"\nfunction_invoke\nvalues_load \"host:result\"\ntop_exchange\n"
               "url_open_dynamic 0\nvalues_load " + value + " 1 \"f\"\nfunction_invoke\nvalues_load \"host:result\"\n"
               "top_exchange\nurl_open_dynamic 0\n";
    default:
        return "values_load \"o\" 0\nrecord_build\nvar_write\nvalues_load \"o\"\nvar_read\nvalues_load " + name +
               " " + value + "\nmember_write\nvalues_load \"o\"\nvar_read\nvalues_load \"__proto__\" \"o\"\nvar_read\n"
               "member_write\n";
    }
}

std::string RandomList(uint32_t seed, std::string (*piece)(Random&)) {
    Random r{seed * 2654435761u + 1};
    std::string source = "pool_declare auto\n";
    for (uint32_t i = 0, n = 4 + r.Below(24); i < n; i++) source += piece(r);
    return source;
}

// Names a function body reads and writes: parameters, the arguments
// object in either case and through paths, and its members.
const char* const CALL_NAMES[] = {"x",      "y",        "n",           "args",          "ARGS",
                                  "Args",   "args.length", "args.0",   "args:1",        "args.invoked",
                                  "this",   "ARGS.invoked.length", "xargs", "g", "where"};
const char* const PARAMETER_LISTS[] = {"", " \"x\"", " \"x\" \"y\"", " \"args\"", " \"n\" \"ARGS\"",
                                       " \"x\" \"y\" \"n\""};
const char* const CALL_VALUES[] = {"1", "\"t\"", "null", "undefined", "0\nrecord_build", "0\nlist_build"};

std::string LoggedRead(const std::string& tag, const std::string& name) {
    return "values_load \"host:" + tag + "\" \"" + name + "\"\nvar_read\nurl_open_dynamic 0\n";
}

// Logs the value on top of the stack and pops it.
std::string LoggedResult(const std::string& tag) {
    return "values_load \"host:" + tag + "\"\ntop_exchange\nurl_open_dynamic 0\n";
}

// A statement of a function body.
std::string BodyPiece(Random& r) {
    std::string name = r.Pick(CALL_NAMES);
    switch (r.Below(7)) {
    case 0:
    case 1: return LoggedRead("read", name);
    case 2: return "values_load \"" + name + "\"\nlocal_declare\n";
    case 3: return "values_load \"" + name + "\" " + r.Pick(CALL_VALUES) + "\nlocal_assign\n";
    case 4: return "values_load \"" + name + "\" " + r.Pick(CALL_VALUES) + "\nvar_write\n";
    case 5: return "values_load 7 1 \"g\"\nfunction_invoke\n" + LoggedResult("inner");
    default: return "values_load \"" + name + "\"\nvar_read\nfunction_exit\n";
    }
}

// Pushes `count` argument values, the count and the function's name.
std::string Arguments(Random& r, uint32_t count, const std::string& function = "f") {
    std::string source;
    for (uint32_t i = 0; i < count; i++) source += std::string("values_load ") + r.Pick(CALL_VALUES) + "\n";
    return source + "values_load " + std::to_string(count) + " \"" + function + "\"\n";
}


// Clips a call list switches its target to and calls f through.
const char* const CALL_CLIPS[] = {"", "/a", "/a/b", "/p.q", "_top.a", "/_top", "/x"};
// Paths to an f defined in another clip: the call runs in the clip the
// path's owner's own path reaches, or in the caller's target.
const char* const FUNCTION_PATHS[] = {"_top.a.f", "/a/b:f", "/p.q:f", "/_top:f", "_top.x.f"};

// One piece of a call list: a new definition of f (g, which f calls, reads
// its own arguments), a call or construction of f with up to ten
// arguments, logged with its result, or a change of target.
std::string CallPiece(Random& r) {
    switch (r.Below(7)) {
    case 5: return std::string("values_load \"") + r.Pick(CALL_CLIPS) + "\"\ntarget_switch_dynamic\n";
    case 6: return Arguments(r, r.Below(3), r.Pick(FUNCTION_PATHS)) + "function_invoke\n" + LoggedResult("path");
    case 0: {
        std::string source = std::string("function_declare \"f\"") + r.Pick(PARAMETER_LISTS) + " {\n";
        for (uint32_t i = 0, n = 1 + r.Below(5); i < n; i++) source += BodyPiece(r);
        return source + "}\n";
    }
    case 1:
        return "function_declare \"g\" \"n\" {\n" + LoggedRead("g", r.Pick(CALL_NAMES)) +
               "values_load \"args\"\nvar_read\nfunction_exit\n}\n";
    case 2: return Arguments(r, r.Below(11)) + "construct_by_name\n" + LoggedResult("made");
    default: return Arguments(r, r.Below(11)) + "function_invoke\n" + LoggedResult("result");
    }
}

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

// One run of one list in an engine of its own, a root and two children
// (one named like a variable).
class ListRun : public ScriptFixture {
public:
    // With `callTree`, more clips: a duplicate of "a" (each with a child
    // "b"), an unnamed clip and clips named like a path and like the root;
    // each clip's variable "where" tells it apart, and the list runs in the
    // clip numbered `place` of a movie of `version`.
    std::string Outcome(const std::string& source, bool cache, bool fastCalls = true, bool callTree = false,
                        uint32_t place = 0, uint32_t version = 6, bool cacheMembers = true) {
        SetUp();
        FakeClip* a = host.AddChild(root, "a");
        host.AddChild(root, "x");
        if (callTree) {
            FakeClip* twin = host.AddChild(root, "A");
            host.AddChild(a, "b");
            host.AddChild(twin, "b");
            host.AddChild(root, "", 1, false);
            host.AddChild(root, "p.q");
            host.AddChild(root, "_top");
            for (size_t i = 0; i < host.clips.size(); i++) {
                ScriptValue where;
                SetNumber(where, double(i));
                SetMember(host.clips[i]->vars, "where", where);
            }
        }
        engine.cacheVariables = cache;
        engine.fastCalls = fastCalls;
        engine.cacheMembers = cacheMembers;
        Run(source, version, host.clips[place % host.clips.size()].get());
        for (URLRequest* r = ProcessQueuedRequests(engine); r;) {  // host commands reach the log
            URLRequest* next = r->next;
            FreeURLRequest(r);
            r = next;
        }
        // Everything the run leaves behind: the host log, the stack, and
        // every variable of every clip with its attached name.
        std::string s = hostLog.lines + "|" + Stack() + "|";
        for (auto& clip : host.clips) {
            for (MemberNode* m = clip->vars ? clip->vars->first : nullptr; m; m = m->next) {
                char* t = ToString(Conversions{false, true, nullptr}, m->value);
                s += clip->name + "." + m->name + "=" + (t ? t : "(null)") + "@" + (m->value.name ? m->value.name : "") + ";";
                FreeText(t);
            }
        }
        TearDown();
        return s;
    }

private:
    void TestBody() override {}
};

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
        uint32_t version = seed % 7 ? 6 : 4;
        std::string cached = ListRun().Outcome(source, true, true, false, 0, version, true);
        std::string uncached = ListRun().Outcome(source, true, true, false, 0, version, false);
        ASSERT_EQ(cached, uncached) << "list " << seed << " of version " << version << ":\n" << source;
    }
}

}  // namespace
}  // namespace qvz
