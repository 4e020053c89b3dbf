// The variable cache changes no result: thousands of random action lists,
// built from pieces that read, write, declare, erase and shadow variables
// in clips, locals, scope blocks and prototypes, run once with the cache
// and once without, and every host-log line, variable and stack value of
// the two runs must agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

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

std::string RandomList(uint32_t seed) {
    Random r{seed * 2654435761u + 1};
    std::string source = "pool_declare auto\n";
    for (uint32_t i = 0, n = 4 + r.Below(24); i < n; i++) source += Piece(r);
    return source;
}

// One run of one list in an engine of its own, a root and two children
// (one named like a variable).
class ListRun : public ScriptFixture {
public:
    std::string Outcome(const std::string& source, bool cache) {
        SetUp();
        host.AddChild(root, "a");
        host.AddChild(root, "x");
        engine.cacheVariables = cache;
        Run(source);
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
        std::string source = RandomList(seed);
        std::string cached = ListRun().Outcome(source, true);
        std::string uncached = ListRun().Outcome(source, false);
        ASSERT_EQ(cached, uncached) << "list " << seed << ":\n" << source;
    }
}

}  // namespace
}  // namespace qvz
