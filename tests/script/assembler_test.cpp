// The action assembler and disassembler: encodings, sizes, labels and
// their errors, and round trips of text and of arbitrary bytes.
#include <gtest/gtest.h>

#include <random>

#include "authoring/action_assembler.h"
#include "authoring/action_disassembler.h"

namespace qvz {
namespace {

// Feeds source text to AssembleActions and checks the exact bytes or the exact error, then sends
// bytes through DisassembleActions and back. This helper serves the cases that must assemble; it
// reports a failure without stopping the test and returns whatever bytes came out. The round trips
// compare bytes, not text, because different spellings can stand for the same encoding.
std::vector<uint8_t> Bytes(const char* source) {
    AssemblyResult r = AssembleActions(source);
    EXPECT_TRUE(r.ok()) << r.error;
    return r.bytes;
}

// Opcodes from 0x80 up carry a 16-bit little-endian length. The branch to top stores 0xFFFB, which
// is -5, counted from the end of its own five-byte record. A block body lies outside the record
// length: function_declare has 8 bytes of operands, the last two giving the body size 1. A double
// is stored high word first, and the repeated p"x" reuses pool index 0.
TEST(ActionAssembler, Encodings) {
    struct Case {
        const char* source;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"num_sum\nend", {0x0A, 0x00}},
        {"values_load \"a\" 7 null", {0x96, 0x09, 0x00, 0, 'a', 0, 7, 7, 0, 0, 0, 2}},
        {"values_load 1.0", {0x96, 0x09, 0x00, 6, 0x00, 0x00, 0xF0, 0x3F, 0, 0, 0, 0}},
        {"top: branch_always top", {0x99, 0x02, 0x00, 0xFB, 0xFF}},
        {"scope_enter {\n num_sum\n}", {0x94, 0x02, 0x00, 0x01, 0x00, 0x0A}},
        {"function_declare \"f\" \"a\" {\n end\n}", {0x9B, 0x08, 0x00, 'f', 0, 1, 0, 'a', 0, 1, 0, 0x00}},
        {"pool_declare auto\nvalues_load p\"x\" p\"y\" p\"x\"",
         {0x88, 0x06, 0x00, 2, 0, 'x', 0, 'y', 0, 0x96, 0x06, 0x00, 8, 0, 8, 1, 8, 0}},
        {"raw 0x17\nraw 0x85 \"01 02\"", {0x17, 0x85, 0x02, 0x00, 0x01, 0x02}},
        {"frame_await_fixed 10 2\nframe_jump_dynamic 2 5", {0x8A, 3, 0, 10, 0, 2, 0x9F, 3, 0, 2, 5, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(Bytes(c.source), c.bytes) << c.source;
}

// An unclosed block is reported at the line that opened it, not at the end of the source where it
// is noticed.
TEST(ActionAssembler, Errors) {
    struct Case {
        const char* source;
        const char* error;
    } cases[] = {
        {"num_sum\nbogus", "line 2: unknown mnemonic bogus"},
        {"branch_always nowhere", "line 1: unknown label nowhere"},
        {"a:\na:", "line 2: label defined twice: a"},
        {"scope_enter {\nnum_sum", "line 1: block not closed"},
        {"}", "line 1: '}' without a block"},
        {"values_load p\"x\"", "line 1: p\"...\" needs a pool_declare auto before it"},
        {"frame_jump_fixed 70000", "line 1: number out of range: 70000"},
        {"values_load \"open", "line 1: unterminated string"},
    };
    for (const Case& c : cases) EXPECT_EQ(AssembleActions(c.source).error, c.error) << c.source;
    std::string far = "branch_always far\n";
    // Each num_sum is one byte, so the label lies 40000 bytes ahead, beyond the 32767 that a
    // signed 16-bit offset can hold.
    for (int i = 0; i < 40000; i++) far += "num_sum\n";
    far += "far:";
    EXPECT_EQ(AssembleActions(far).error, "line 1: branch to far out of range");
}

TEST(ActionDisassembler, TextRoundTrips) {
    // The double given in hex is a NaN with a payload bit, which decimal text could not carry
    // through the round trip.
    const char* source =
        "pool_declare \"a\" \"b\"\n"
        "values_load \"x\\\"y\" 1.5 -3 single:0.25 null undefined reg:1 true bool:7 pool:1 pool16:300 "
        "double:0x7ff8000000000001 type:12\n"
        "L12:\n"
        "function_declare \"f\" \"p\" {\n"
        "  scope_enter {\n"
        "    num_sum\n"
        "  }\n"
        "  end\n"
        "}\n"
        "branch_when_true L12\n"
        "branch_always @3\n"
        "url_open_fixed \"host:quit\" \"\"\n"
        "raw 0x17\n"
        "end\n";
    std::vector<uint8_t> bytes = Bytes(source);
    std::string text = DisassembleActions(bytes.data(), bytes.size());
    EXPECT_EQ(Bytes(text.c_str()), bytes) << text;
    // Equal bytes alone would also pass if the function came out as raw data, so the text must
    // show it as a block.
    EXPECT_NE(text.find("function_declare \"f\" \"p\" {"), std::string::npos) << text;
}

TEST(ActionDisassembler, ArbitraryBytesRoundTrip) {
    // A fixed seed makes each run produce the same byte strings, so a failure can be repeated.
    std::mt19937 random(7);
    for (int round = 0; round < 300; round++) {
        std::vector<uint8_t> bytes(random() % 64);
        for (uint8_t& b : bytes) {
            // Lean towards real opcodes and small lengths.
            uint32_t r = random();
            // A third of the values become 0x80 to 0x9F, for example r = 9 gives 0x89. Of the
            // rest, one in five becomes 0 to 7, which keeps many lengths within the short buffer,
            // and the others take any byte.
            b = r % 3 == 0 ? uint8_t(0x80 + r % 0x20) : uint8_t(r % 5 == 0 ? (r >> 8) % 8 : r >> 8);
        }
        std::string text = DisassembleActions(bytes.data(), bytes.size());
        AssemblyResult back = AssembleActions(text);
        // Stops here on failure, as comparing bytes means nothing when the text did not assemble.
        ASSERT_TRUE(back.ok()) << back.error << "\n" << text;
        EXPECT_EQ(back.bytes, bytes) << text;
    }
}

}  // namespace
}  // namespace qvz
