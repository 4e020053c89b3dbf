// The opcode table: one row per handled opcode with its mnemonic and operand
// descriptor (conversion kinds of operands 0..2 in nibbles, result kind in
// bits 12-14).
#include "format/opcodes.h"

#include <cstring>

namespace qvz {

namespace {

// Describes the script opcodes in one list of rows and answers lookups in both directions. The
// short constants here and D build each row's descriptor. From the rows, Tables fills two arrays
// indexed by opcode, which serve OperandDescriptor and OpcodeMnemonic without a search;
// OpcodeOfMnemonic goes the other way by walking the rows themselves. All of it is constant data,
// so nothing has to be set up before a lookup and there is no state to share.
constexpr uint16_t B = CONVERT_BOOL, N = CONVERT_NUM, S = CONVERT_STR, V = CONVERT_RAW, P = CONVERT_PRIM;

// Packs the kinds with operand 0 lowest: D(1, 2, 3, 4) gives 0x4321. Each value must fit in four
// bits, or it would spill into its neighbour's field.
constexpr uint16_t D(uint16_t x, uint16_t y, uint16_t z, uint16_t result) {
    return uint16_t(x | y << 4 | z << 8 | result << 12);
}

// The mnemonic points at a string literal, which lives as long as the program, so the pointer can
// be copied into Tables and handed to callers.
struct OpcodeRow {
    uint8_t code;
    const char* mnemonic;
    uint16_t descriptor;
};

// A new opcode needs just a row here; both lookup directions pick it up. Rows may stand in any
// order, since Tables places them by code. Codes must be unique, because a later row would replace
// an earlier one in Tables, while the search by mnemonic stops at the first match. A descriptor of
// 0 says that no operand or result is described.
constexpr OpcodeRow OPCODES[] = {
    {OP_END, "end", 0},
    {OP_FRAME_FORWARD, "frame_forward", 0},
    {OP_FRAME_BACK, "frame_back", 0},
    {OP_TIMELINE_RUN, "timeline_run", 0},
    {OP_TIMELINE_HALT, "timeline_halt", 0},
    {OP_QUALITY_FLIP, "quality_flip", 0},
    {OP_SOUNDS_SILENCE, "sounds_silence", 0},
    {OP_NUM_SUM, "num_sum", D(N, N, 0, RESULT_NUM)},
    {OP_NUM_DIFFERENCE, "num_difference", D(N, N, 0, RESULT_NUM)},
    {OP_NUM_PRODUCT, "num_product", D(N, N, 0, RESULT_NUM)},
    {OP_NUM_QUOTIENT, "num_quotient", D(N, N, 0, RESULT_NUM)},
    {OP_NUM_SAME, "num_same", D(N, N, 0, RESULT_BOOL)},
    {OP_NUM_BELOW, "num_below", D(N, N, 0, RESULT_BOOL)},
    {OP_BOTH_TRUE, "both_true", D(B, B, 0, RESULT_BOOL)},
    {OP_EITHER_TRUE, "either_true", D(B, B, 0, RESULT_BOOL)},
    {OP_NEGATE_TRUTH, "negate_truth", D(B, 0, 0, RESULT_BOOL)},
    {OP_TEXT_SAME, "text_same", D(S, S, 0, RESULT_BOOL)},
    {OP_TEXT_SIZE, "text_size", D(S, 0, 0, RESULT_NUM)},
    {OP_TEXT_SLICE, "text_slice", D(N, N, S, RESULT_VALUE)},
    {OP_NUM_INTEGER_PART, "num_integer_part", D(N, 0, 0, RESULT_NUM)},
    {OP_VAR_READ, "var_read", D(S, 0, 0, RESULT_VALUE)},
    {OP_VAR_WRITE, "var_write", D(V, S, 0, RESULT_NONE)},
    {OP_TARGET_SWITCH_DYNAMIC, "target_switch_dynamic", D(S, 0, 0, RESULT_NONE)},
    {OP_TEXT_JOIN, "text_join", D(S, S, 0, RESULT_VALUE)},
    {OP_CLIP_ATTR_READ, "clip_attr_read", D(N, S, 0, RESULT_VALUE)},
    {OP_CLIP_ATTR_WRITE, "clip_attr_write", D(V, N, S, RESULT_NONE)},
    {OP_CLIP_COPY, "clip_copy", D(N, S, S, RESULT_NONE)},
    {OP_CLIP_DISCARD, "clip_discard", D(S, 0, 0, RESULT_NONE)},
    {OP_DRAG_BEGIN, "drag_begin", D(S, N, N, RESULT_NONE)},
    {OP_DRAG_END, "drag_end", 0},
    {OP_TEXT_BELOW, "text_below", D(S, S, 0, RESULT_BOOL)},
    {OP_RANDOM_BELOW, "random_below", D(N, 0, 0, RESULT_NUM)},
    {OP_WIDE_TEXT_SIZE, "wide_text_size", D(S, 0, 0, RESULT_NUM)},
    {OP_TEXT_FIRST_CODE, "text_first_code", D(S, 0, 0, RESULT_NUM)},
    {OP_CODE_TO_TEXT, "code_to_text", D(N, 0, 0, RESULT_VALUE)},
    {OP_ELAPSED_MS, "elapsed_ms", D(0, 0, 0, RESULT_NUM)},
    {OP_WIDE_TEXT_SLICE, "wide_text_slice", D(N, N, S, RESULT_VALUE)},
    {OP_WIDE_FIRST_CODE, "wide_first_code", D(S, 0, 0, RESULT_NUM)},
    {OP_WIDE_CODE_TO_TEXT, "wide_code_to_text", D(N, 0, 0, RESULT_VALUE)},
    {OP_MEMBER_ERASE, "member_erase", D(S, V, 0, RESULT_BOOL)},
    {OP_VAR_ERASE, "var_erase", D(S, 0, 0, RESULT_BOOL)},
    {OP_LOCAL_ASSIGN, "local_assign", D(V, S, 0, RESULT_NONE)},
    {OP_FUNCTION_INVOKE, "function_invoke", D(S, N, 0, RESULT_NONE)},
    {OP_FUNCTION_EXIT, "function_exit", 0},
    {OP_NUM_REMAINDER, "num_remainder", D(N, N, 0, RESULT_NUM)},
    {OP_CONSTRUCT_BY_NAME, "construct_by_name", D(S, N, 0, RESULT_NONE)},
    {OP_LOCAL_DECLARE, "local_declare", D(S, 0, 0, RESULT_NONE)},
    {OP_LIST_BUILD, "list_build", D(N, 0, 0, RESULT_VALUE)},
    {OP_RECORD_BUILD, "record_build", D(N, 0, 0, RESULT_VALUE)},
    {OP_KIND_NAME, "kind_name", D(V, 0, 0, RESULT_VALUE)},
    {OP_CLIP_PATH_TEXT, "clip_path_text", D(V, 0, 0, RESULT_VALUE)},
    {OP_NAMES_LIST, "names_list", D(S, 0, 0, RESULT_NONE)},
    {OP_MIXED_SUM, "mixed_sum", D(P, P, 0, RESULT_NUM)},
    {OP_MIXED_BELOW, "mixed_below", D(V, V, 0, RESULT_BOOL)},
    {OP_MIXED_SAME, "mixed_same", D(V, V, 0, RESULT_BOOL)},
    {OP_AS_NUMBER, "as_number", D(N, 0, 0, RESULT_NUM)},
    {OP_AS_TEXT, "as_text", D(S, 0, 0, RESULT_VALUE)},
    {OP_TOP_COPY, "top_copy", D(0, 0, 0, RESULT_VALUE)},
    {OP_TOP_EXCHANGE, "top_exchange", D(V, V, 0, RESULT_NONE)},
    {OP_MEMBER_READ, "member_read", D(S, V, 0, RESULT_VALUE)},
    {OP_MEMBER_WRITE, "member_write", D(V, S, V, RESULT_NONE)},
    {OP_NUM_STEP_UP, "num_step_up", D(N, 0, 0, RESULT_NUM)},
    {OP_NUM_STEP_DOWN, "num_step_down", D(N, 0, 0, RESULT_NUM)},
    {OP_METHOD_INVOKE, "method_invoke", D(S, V, N, RESULT_NONE)},
    {OP_CONSTRUCT_BY_METHOD, "construct_by_method", D(S, V, N, RESULT_NONE)},
    {OP_BITS_AND, "bits_and", D(N, N, 0, RESULT_NUM)},
    {OP_BITS_OR, "bits_or", D(N, N, 0, RESULT_NUM)},
    {OP_BITS_XOR, "bits_xor", D(N, N, 0, RESULT_NUM)},
    {OP_BITS_SHIFT_LEFT, "bits_shift_left", D(N, N, 0, RESULT_NUM)},
    {OP_BITS_SHIFT_RIGHT, "bits_shift_right", D(N, N, 0, RESULT_NUM)},
    {OP_BITS_SHIFT_RIGHT_UNSIGNED, "bits_shift_right_unsigned", D(N, N, 0, RESULT_NUM)},
    {OP_FRAME_JUMP_FIXED, "frame_jump_fixed", 0},
    {OP_URL_OPEN_FIXED, "url_open_fixed", 0},
    {OP_REGISTER_SAVE, "register_save", 0},
    {OP_POOL_DECLARE, "pool_declare", 0},
    {OP_STRICT_SET, "strict_set", 0},
    {OP_FRAME_AWAIT_FIXED, "frame_await_fixed", 0},
    {OP_TARGET_SWITCH_FIXED, "target_switch_fixed", 0},
    {OP_FRAME_JUMP_NAMED, "frame_jump_named", 0},
    {OP_FRAME_AWAIT_DYNAMIC, "frame_await_dynamic", D(S, 0, 0, RESULT_NONE)},
    {OP_SCOPE_ENTER, "scope_enter", D(V, 0, 0, RESULT_NONE)},
    {OP_VALUES_LOAD, "values_load", 0},
    {OP_BRANCH_ALWAYS, "branch_always", 0},
    {OP_URL_OPEN_DYNAMIC, "url_open_dynamic", 0},
    {OP_FUNCTION_DECLARE, "function_declare", D(0, 0, 0, RESULT_VALUE)},
    {OP_BRANCH_WHEN_TRUE, "branch_when_true", D(B, 0, 0, RESULT_NONE)},
    {OP_FRAME_ACTIONS_RUN, "frame_actions_run", D(S, 0, 0, RESULT_NONE)},
    {OP_FRAME_JUMP_DYNAMIC, "frame_jump_dynamic", D(S, 0, 0, RESULT_NONE)},
};

struct Tables {
    // One slot for each value of a uint8_t, so an opcode byte from a stream can index both arrays
    // without a range check. Opcodes with no row keep a descriptor of 0, the same as rows that
    // describe nothing, so the descriptor alone cannot tell whether an opcode is handled.
    uint16_t descriptors[256] = {};
    // Null marks an opcode with no row.
    const char* mnemonics[256] = {};
    constexpr Tables() {
        for (const OpcodeRow& row : OPCODES) {
            descriptors[row.code] = row.descriptor;
            mnemonics[row.code] = row.mnemonic;
        }
    }
};

// Built at compile time, so it can be read even while other static objects are being initialised.
constexpr Tables TABLES;

}  // namespace

uint16_t OperandDescriptor(uint8_t opcode) { return TABLES.descriptors[opcode]; }
// Returns null for an opcode with no row, so the result needs a test before it is used as a
// string.
const char* OpcodeMnemonic(uint8_t opcode) { return TABLES.mnemonics[opcode]; }

// Takes a length, so the mnemonic may be a slice of a longer text without its own zero. Lengths
// are compared first, which keeps memcmp within both strings and stops a prefix from matching:
// "num_s" with length 5 does not find "num_sum". A zero or negative length matches no row.
int OpcodeOfMnemonic(const char* mnemonic, int length) {
    for (const OpcodeRow& row : OPCODES)
        if (int(std::strlen(row.mnemonic)) == length && std::memcmp(row.mnemonic, mnemonic, size_t(length)) == 0)
            return row.code;
    // The result is an int so that -1 stays apart from the opcodes 0 to 255; test for it before
    // narrowing to a byte.
    return -1;
}

}  // namespace qvz
