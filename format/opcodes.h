// Action opcodes, their mnemonics (the constant's name in lower case without
// the prefix) and the operand descriptors the interpreter pops by.
#pragma once

#include <cstdint>

namespace qvz {

// Fixes the byte value that stands for an action and the small numbers that operand descriptors
// are built from. An opcode travels as a uint8_t: OperandDescriptor and OpcodeMnemonic take that
// byte and answer 0 or null for one without a handler. OpcodeOfMnemonic goes the other way and
// returns an int, because 0 is already OP_END and a miss needs a value outside the byte range.
// Mnemonics follow the constants' names, so renaming a constant calls for the same change in its
// mnemonic.
enum Opcode : uint8_t {
    OP_END = 0x00,
    OP_FRAME_FORWARD = 0x04,
    OP_FRAME_BACK = 0x05,
    OP_TIMELINE_RUN = 0x06,
    OP_TIMELINE_HALT = 0x07,
    OP_QUALITY_FLIP = 0x08,
    OP_SOUNDS_SILENCE = 0x09,
    OP_NUM_SUM = 0x0A,
    OP_NUM_DIFFERENCE = 0x0B,
    OP_NUM_PRODUCT = 0x0C,
    OP_NUM_QUOTIENT = 0x0D,
    OP_NUM_SAME = 0x0E,
    OP_NUM_BELOW = 0x0F,
    OP_BOTH_TRUE = 0x10,
    OP_EITHER_TRUE = 0x11,
    OP_NEGATE_TRUTH = 0x12,
    OP_TEXT_SAME = 0x13,
    OP_TEXT_SIZE = 0x14,
    OP_TEXT_SLICE = 0x15,
    OP_NUM_INTEGER_PART = 0x18,
    OP_VAR_READ = 0x1C,
    OP_VAR_WRITE = 0x1D,
    OP_TARGET_SWITCH_DYNAMIC = 0x20,
    OP_TEXT_JOIN = 0x21,
    OP_CLIP_ATTR_READ = 0x22,
    OP_CLIP_ATTR_WRITE = 0x23,
    OP_CLIP_COPY = 0x24,
    OP_CLIP_DISCARD = 0x25,
    OP_DRAG_BEGIN = 0x27,
    OP_DRAG_END = 0x28,
    OP_TEXT_BELOW = 0x29,
    OP_RANDOM_BELOW = 0x30,
    OP_WIDE_TEXT_SIZE = 0x31,
    OP_TEXT_FIRST_CODE = 0x32,
    OP_CODE_TO_TEXT = 0x33,
    OP_ELAPSED_MS = 0x34,
    OP_WIDE_TEXT_SLICE = 0x35,
    OP_WIDE_FIRST_CODE = 0x36,
    OP_WIDE_CODE_TO_TEXT = 0x37,
    OP_MEMBER_ERASE = 0x3A,
    OP_VAR_ERASE = 0x3B,
    OP_LOCAL_ASSIGN = 0x3C,
    OP_FUNCTION_INVOKE = 0x3D,
    OP_FUNCTION_EXIT = 0x3E,
    OP_NUM_REMAINDER = 0x3F,
    OP_CONSTRUCT_BY_NAME = 0x40,
    OP_LOCAL_DECLARE = 0x41,
    OP_LIST_BUILD = 0x42,
    OP_RECORD_BUILD = 0x43,
    OP_KIND_NAME = 0x44,
    OP_CLIP_PATH_TEXT = 0x45,
    OP_NAMES_LIST = 0x46,
    OP_MIXED_SUM = 0x47,
    OP_MIXED_BELOW = 0x48,
    OP_MIXED_SAME = 0x49,
    OP_AS_NUMBER = 0x4A,
    OP_AS_TEXT = 0x4B,
    OP_TOP_COPY = 0x4C,
    OP_TOP_EXCHANGE = 0x4D,
    OP_MEMBER_READ = 0x4E,
    OP_MEMBER_WRITE = 0x4F,
    OP_NUM_STEP_UP = 0x50,
    OP_NUM_STEP_DOWN = 0x51,
    OP_METHOD_INVOKE = 0x52,
    OP_CONSTRUCT_BY_METHOD = 0x53,
    OP_BITS_AND = 0x60,
    OP_BITS_OR = 0x61,
    OP_BITS_XOR = 0x62,
    OP_BITS_SHIFT_LEFT = 0x63,
    OP_BITS_SHIFT_RIGHT = 0x64,
    OP_BITS_SHIFT_RIGHT_UNSIGNED = 0x65,
    // From here on the values have the top bit set, while those above stop at 0x65. Held in a
    // signed char, 0x81 would read as -127 and compare below OP_END, so the byte has to stay
    // unsigned.
    OP_FRAME_JUMP_FIXED = 0x81,
    OP_URL_OPEN_FIXED = 0x83,
    OP_REGISTER_SAVE = 0x87,
    OP_POOL_DECLARE = 0x88,
    OP_STRICT_SET = 0x89,
    OP_FRAME_AWAIT_FIXED = 0x8A,
    OP_TARGET_SWITCH_FIXED = 0x8B,
    OP_FRAME_JUMP_NAMED = 0x8C,
    OP_FRAME_AWAIT_DYNAMIC = 0x8D,
    OP_SCOPE_ENTER = 0x94,
    OP_VALUES_LOAD = 0x96,
    OP_BRANCH_ALWAYS = 0x99,
    OP_URL_OPEN_DYNAMIC = 0x9A,
    OP_FUNCTION_DECLARE = 0x9B,
    OP_BRANCH_WHEN_TRUE = 0x9D,
    OP_FRAME_ACTIONS_RUN = 0x9E,
    OP_FRAME_JUMP_DYNAMIC = 0x9F,
};

// Operand conversion kinds (one nibble per operand) and result kinds.
constexpr uint16_t CONVERT_BOOL = 1;
// Kinds have to stay within 1 to 15 to fit a nibble and leave 0 naming no conversion.
constexpr uint16_t CONVERT_NUM = 2;
constexpr uint16_t CONVERT_STR = 3;
constexpr uint16_t CONVERT_RAW = 4;
constexpr uint16_t CONVERT_PRIM = 5;
// Results are numbered apart from conversions: 1 and 2 mean bool and number in both sets, but 3 is
// CONVERT_STR in one and RESULT_VALUE in the other.
constexpr uint16_t RESULT_NONE = 0;
constexpr uint16_t RESULT_BOOL = 1;
constexpr uint16_t RESULT_NUM = 2;
constexpr uint16_t RESULT_VALUE = 3;

// Descriptor of an opcode (0 for one without a handler).
uint16_t OperandDescriptor(uint8_t opcode);
// Mnemonic of a handled opcode, or null.
const char* OpcodeMnemonic(uint8_t opcode);
// Opcode of a mnemonic, or -1.
int OpcodeOfMnemonic(const char* mnemonic, int length);

}  // namespace qvz
