// Decoded action lists run exactly as their bytes do: thousands of random
// lists run once from their decoded instructions and once through the byte
// reader, and every host-log line, variable and stack value must agree.
// Besides the variable and call lists of the cache tests, the lists here
// loop on registers, branch forward, backward and into the middle of
// records, skip records while frames are not loaded (over function
// declarations too), leave scope blocks by branches, push pool entries and
// items that yield nothing, and end on records that run past the list; and
// lists with random bytes overwritten run as well, under an action limit.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "random_action_lists.h"

namespace qvz {
namespace {

std::string Label(Random& r) { return "l" + std::to_string(r.Next()); }

std::string Logged(const std::string& tag, const std::string& items) {
    return "values_load \"host:" + tag + "\" " + items + "\nurl_open_dynamic 0\n";
}

// A piece of a list whose control flow the decoded form must follow.
std::string FlowPiece(Random& r) {
    std::string reg = std::to_string(r.Below(4));
    switch (r.Below(12)) {
    case 0: {  // a loop counted in a register, then the count
        std::string top = Label(r);
        return "values_load 0\nregister_save " + reg + "\nvalues_load \"host:start\"\ntop_exchange\n"
               "url_open_dynamic 0\n" + top + ":\nvalues_load reg:" + reg + "\nnum_step_up\nregister_save " + reg +
               "\nvalues_load " + std::to_string(r.Below(40)) + "\nnum_below\nbranch_when_true " + top + "\n" +
               Logged("loop", "reg:" + reg);
    }
    case 1: {  // a forward branch over a logged action, taken or not
        std::string over = Label(r);
        return "values_load " + std::string(r.Pick(VALUES)) + "\nbranch_when_true " + over + "\n" +
               Logged("passed", "1") + over + ":\n";
    }
    case 2:  // a raw offset: anywhere near, into the middle of records too
        return "branch_always @" + std::to_string(int32_t(r.Below(16)) - 3) + "\n" + Logged("after", "2") +
               "values_load 3\nnum_step_up\n";
    case 3:  // frames not loaded: the next records are skipped wherever they are
        return "frame_await_fixed " + std::to_string(r.Below(2) ? 20000 : 1) + " " + std::to_string(r.Below(4)) +
               "\n" + Logged("s1", "1") + "function_declare \"h\" {\n" + Logged("body", "reg:0") + "}\n" +
               Logged("s2", "2");
    case 4: {  // a branch out of a scope block, and a block that is skipped
        std::string out = Label(r);
        return "values_load \"x\" 9 1\nrecord_build\nscope_enter {\n" + Logged("inner", "\"x\"\nvar_read") +
               "values_load true\nbranch_when_true " + out + "\n}\n" + out + ":\n" + Logged("outer", "\"x\"\nvar_read") +
               "values_load 5\nscope_enter {\n" + Logged("never", "1") + "}\n";
    }
    case 5: {  // a function that recurses, resumed after each call
        std::string done = Label(r);
        return "function_declare \"k\" \"n\" {\nvalues_load \"n\"\nvar_read\nvalues_load 1\nnum_below\n"
               "branch_when_true " + done + "\nvalues_load \"n\"\nvar_read\nnum_step_down\nvalues_load 1 \"k\"\n"
               "function_invoke\nvalues_load \"n\"\nvar_read\nnum_sum\nfunction_exit\n" + done + ":\nvalues_load 0\n"
               "function_exit\n}\nvalues_load " + std::to_string(r.Below(6)) + " 1 \"k\"\nfunction_invoke\n" +
               LoggedResult("k");
    }
    case 6:  // pool entries in and out of range, the pool replaced
        return "pool_declare \"p0\" \"p1\"\n" + Logged("pool", "pool:" + std::to_string(r.Below(3))) +
               "pool_declare \"q0\"\n" + Logged("pool", "pool:" + std::to_string(r.Below(2)));
    case 7:  // items that yield nothing push the one before them again
        return Logged("again", std::string(r.Below(2) ? "\"v\" " : "") + "reg:4") +
               "raw 0x96 \"0A\"\nvalues_load \"host:raw\"\ntop_exchange\nurl_open_dynamic 0\n";
    case 8:  // a register kept across actions and calls
        return "values_load " + std::string(r.Pick(VALUES)) + "\nregister_save " + reg + "\nvalues_load 1 \"k\"\n"
               "function_invoke\n" + Logged("reg", "reg:" + reg);
    case 9:  // the number fast paths on every kind of operand
        return "values_load " + std::string(r.Pick(VALUES)) + " " + r.Pick(VALUES) + "\nnum_sum\n" +
               "values_load " + r.Pick(VALUES) + "\nnum_below\nnegate_truth\n" + LoggedResult("arith");
    case 10: {  // a backward branch over a declared function's body
        std::string back = Label(r);
        return "values_load 0\nregister_save 3\n" + back + ":\nvalues_load reg:3\nnum_step_up\nregister_save 3\n"
               "function_declare \"m\" {\n" + Logged("m", "reg:3") + "}\nvalues_load 3\nnum_below\n"
               "branch_when_true " + back + "\n" + Logged("m-done", "reg:3");
    }
    default: return Piece(r);
    }
}

// Runs `bytes` both ways and compares everything they leave behind.
void ExpectSameBothWays(const std::vector<uint8_t>& bytes, uint32_t version, const std::string& what,
                        uint16_t actionCounter = 0) {
    RunSettings settings;
    settings.version = version;
    settings.actionCounter = actionCounter;
    settings.actionLimit = 1;  // stops a list that loops after one check
    settings.decoded = true;
    std::string decoded = ListRun().OutcomeOfBytes(bytes, settings);
    settings.decoded = false;
    std::string read = ListRun().OutcomeOfBytes(bytes, settings);
    ASSERT_EQ(decoded, read) << what;
}

std::vector<uint8_t> Assembled(const std::string& source) {
    AssemblyResult a = AssembleActions(source + "\nend\n");
    EXPECT_TRUE(a.ok()) << a.error << "\n" << source;
    return a.bytes;
}

TEST(DecodedLists, RandomListsGiveTheSameResultsDecodedAndFromTheirBytes) {
    struct Kind {
        const char* name;
        std::string (*piece)(Random&);
    };
    const Kind kinds[] = {{"flow", FlowPiece}, {"variables", Piece}, {"calls", CallPiece}};
    for (const Kind& kind : kinds)
        for (uint32_t seed = 0; seed < 1500; seed++) {
            std::string source = RandomList(seed, kind.piece);
            uint32_t version = seed % 5 ? 6 : 4;
            ExpectSameBothWays(Assembled(source), version,
                               std::string(kind.name) + " list " + std::to_string(seed) + ":\n" + source);
            if (testing::Test::HasFatalFailure()) return;
        }
}

TEST(DecodedLists, LoadsRunWithTheActionAfterThemGiveTheSameResultsWhereverTheScriptsStop) {
    // Reads of a name just loaded, in the clip, in a scope block and just
    // after a block that ends between the load and the read, and numbers
    // loaded for arithmetic, with the check that stops the scripts falling
    // before, between and after each load and the action after it (and
    // nowhere, at the end).
    std::vector<uint8_t> bytes = Assembled(
        "values_load \"v\" 5\nvar_write\n" + Logged("a", "\"v\"\nvar_read") +
        "values_load \"v\" 6 1\nrecord_build\nscope_enter {\n" + Logged("b", "\"v\"\nvar_read") + "}\n" +
        Logged("c", "\"v\"\nvar_read") +
        "values_load \"host:d\" \"v\" 7 1\nrecord_build\nscope_enter {\nvalues_load \"v\"\n}\nvar_read\n"
        "url_open_dynamic 0\nvalues_load \"host:e\" 4\nvalues_load 3\nnum_sum\nvalues_load 9\nnum_below\n"
        "url_open_dynamic 0\n");
    for (uint32_t before = 1; before <= 48; before++)
        ExpectSameBothWays(bytes, 6, "stopped after " + std::to_string(before) + " actions", uint16_t(0x10000 - before));
}

TEST(DecodedLists, ListsWithOverwrittenBytesGiveTheSameResultsDecodedAndFromTheirBytes) {
    for (uint32_t seed = 0; seed < 1500; seed++) {
        Random r{seed * 2246822519u + 7};
        std::vector<uint8_t> bytes = Assembled(RandomList(seed, r.Below(2) ? FlowPiece : CallPiece));
        for (uint32_t i = 0, n = 1 + r.Below(4); i < n; i++) bytes[r.Below(uint32_t(bytes.size()))] = uint8_t(r.Next());
        if (r.Below(4) == 0) bytes.resize(r.Below(uint32_t(bytes.size())));  // cut inside a record
        ExpectSameBothWays(bytes, 6, "overwritten list " + std::to_string(seed));
        if (testing::Test::HasFatalFailure()) return;
    }
}

}  // namespace
}  // namespace qvz
