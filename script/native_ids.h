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
    NATIVE_DATE = 7,
    NATIVE_SELECTION = 8,
    NATIVE_KEYBOARD = 9,
    NATIVE_REPAINT = 10,
    NATIVE_CLIP = 11,
    NATIVE_SOUND = 12,
    NATIVE_COLOR = 13,
    NATIVE_MOUSE = 14,
    NATIVE_LOADER = 20,
    NATIVE_SOCKET = 21,
    NATIVE_MARKUP = 22,
    NATIVE_LIST = 23,
    NATIVE_TEXT = 24,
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

// Method numbers of the clip dispatcher.
enum ClipMethod : uint32_t {
    CLIP_ATTACH = 0,
    CLIP_EXCHANGE_DEPTH = 1,
    CLIP_TO_STAGE = 2,
    CLIP_FROM_STAGE = 3,
    CLIP_HIT_TEST = 4,
    CLIP_BOUNDS = 5,
    CLIP_BYTES_TOTAL = 6,
    CLIP_BYTES_LOADED = 7,
};

// Method numbers of the keyboard dispatcher.
enum KeyboardMethod : uint32_t {
    KEY_LAST_CHARACTER = 0,
    KEY_LAST_CODE = 1,
    KEY_IS_DOWN = 2,
    KEY_IS_TOGGLED = 3,
};

// Method numbers of the mouse pointer dispatcher.
enum MouseMethod : uint32_t {
    MOUSE_SHOW = 0,
    MOUSE_HIDE = 1,
};

// Method numbers of the colour dispatcher.
enum ColorMethod : uint32_t {
    COLOR_SET_RGB = 0,
    COLOR_SET_TRANSFORM = 1,
    COLOR_GET_RGB = 2,
    COLOR_GET_TRANSFORM = 3,
};

// Method numbers of the sound dispatcher.
enum SoundMethod : uint32_t {
    SOUND_GET_PAN = 0,
    SOUND_GET_TRANSFORM = 1,
    SOUND_GET_VOLUME = 2,
    SOUND_SET_PAN = 3,
    SOUND_SET_TRANSFORM = 4,
    SOUND_SET_VOLUME = 5,
    SOUND_STOP = 6,
    SOUND_ATTACH = 7,
    SOUND_START = 8,
};

// Method numbers of the selection and focus dispatcher.
enum SelectionMethod : uint32_t {
    SELECTION_BEGIN = 0,
    SELECTION_END = 1,
    SELECTION_CARET = 2,
    SELECTION_FOCUS_PATH = 3,
    SELECTION_SET_FOCUS = 4,
    SELECTION_SET = 5,
};

// Method numbers of the date dispatcher. The getters (0 .. 8), setters
// (9 .. 15, 20) and the text (19) work in local time; DATE_UNIVERSAL added
// to any of them gives the UTC form. 256 and 257 are the constructor's
// helpers and need no moment.
enum DateMethod : uint32_t {
    DATE_YEAR, DATE_SHORT_YEAR, DATE_MONTH, DATE_DAY_OF_MONTH, DATE_WEEKDAY, DATE_HOUR, DATE_MINUTE,
    DATE_SECOND, DATE_MILLISECOND,
    DATE_PUT_YEAR, DATE_PUT_MONTH, DATE_PUT_DAY_OF_MONTH, DATE_PUT_HOUR, DATE_PUT_MINUTE, DATE_PUT_SECOND,
    DATE_PUT_MILLISECOND,
    DATE_STAMP, DATE_PUT_STAMP, DATE_ZONE_OFFSET, DATE_TEXT, DATE_PUT_SHORT_YEAR,
    DATE_UNIVERSAL = 128,
    DATE_CONSTRUCTION_VALUE = 256,
    DATE_COMPOSE_UNIVERSAL = 257,
};

// Method numbers of the text-loading dispatcher; LOADER_READ_VALUES reads
// a variables text into this object.
enum LoaderMethod : uint32_t {
    LOADER_LOAD = 0,
    LOADER_SEND = 1,
    LOADER_SEND_AND_LOAD = 2,
    LOADER_READ_VALUES = 3,
};

// Method numbers of the socket dispatcher.
enum SocketMethod : uint32_t {
    SOCKET_CONNECT = 0,
    SOCKET_SEND = 1,
    SOCKET_CLOSE = 2,
};

// Method numbers of the markup dispatcher.
enum MarkupMethod : uint32_t {
    MARKUP_SPLIT = 0,
};

// Method numbers of the list dispatcher.
enum ListMethod : uint32_t {
    LIST_ORDER = 0,
    LIST_ADD = 1,
};

// Method numbers of the text dispatcher: TEXT_KEEP_CLASS takes the class
// library's text constructor, once.
enum TextMethod : uint32_t {
    TEXT_KEEP_CLASS = 0,
};

}  // namespace qvz
