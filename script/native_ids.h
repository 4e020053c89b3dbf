// Class ids and method numbers of the native dispatchers: the numbers the
// class library passes to the native registry function. Plain constants,
// so that the library's build tool can use them without the engine.
#pragma once

#include <cstdint>

namespace qvz {

// Class ids of the native registry. Dispatchers of later classes take the
// numbers after these.
enum NativeClassId : int32_t {
    NATIVE_GLOBAL_FUNCTIONS = 1,
    NATIVE_MATH = 2,
    NATIVE_CONSTRUCTING = 3,
    NATIVE_CONVERSION = 4,
    NATIVE_MEMBER_FLAGS = 5,
    NATIVE_STRING_CASE = 6,
};

// Method numbers of the global functions dispatcher.
enum GlobalFunctionMethod : uint32_t {
    GLOBAL_ESCAPE = 0,
    GLOBAL_UNESCAPE = 1,
    GLOBAL_PARSE_INTEGER = 2,
    GLOBAL_PARSE_NUMBER = 3,
};

// Method numbers of the math dispatcher.
enum MathMethod : uint32_t {
    MATH_ABS, MATH_MIN, MATH_MAX, MATH_SIN, MATH_COS, MATH_ATAN2, MATH_TAN, MATH_EXP, MATH_LOG,
    MATH_SQRT, MATH_ROUND, MATH_RANDOM, MATH_FLOOR, MATH_CEIL, MATH_ATAN, MATH_ASIN, MATH_ACOS,
    MATH_POWER, MATH_IS_NAN, MATH_IS_FINITE,
};

// Method numbers of the conversion dispatcher.
enum ConversionMethod : uint32_t {
    CONVERT_TO_TEXT = 0,
    CONVERT_TO_NUMBER = 1,
    CONVERT_TO_BOOLEAN = 2,
    CONVERT_TO_OBJECT = 3,
    CONVERT_RADIX_TEXT = 4,
};

// Method numbers of the member-flags dispatcher: 0 takes (object, names,
// flags); 1 takes (names, flags) for the variables object of the calling
// clip, which is how the class library reaches the global object (flags 0,
// which would make those variables a list, do nothing there).
enum MemberFlagsMethod : uint32_t {
    FLAGS_OF_OBJECT = 0,
    FLAGS_OF_CALLING_CLIP = 1,
};

}  // namespace qvz
