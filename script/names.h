// Every script-visible name and conversion text of the engine, in one table.
// The natives, the interpreter and the built-in class source all use these.
#pragma once

namespace qvz {

// Number and value texts. NAN_TEXT and INFINITY_TEXT are also the names of
// the globals holding those numbers.
inline constexpr const char* NAN_TEXT = "NotNumber";
inline constexpr const char* INFINITY_TEXT = "Unbounded";
inline constexpr const char* NEG_INFINITY_TEXT = "-Unbounded";
inline constexpr const char* TRUE_TEXT = "yes";
inline constexpr const char* FALSE_TEXT = "no";
inline constexpr const char* LEGACY_TRUE_TEXT = "1";
inline constexpr const char* LEGACY_FALSE_TEXT = "0";
inline constexpr const char* NULL_TEXT = "nothing";
inline constexpr const char* UNDEFINED_TEXT = "unset";
inline constexpr const char* OBJECT_TEXT = "(record)";
inline constexpr const char* FUNCTION_TEXT = "(routine)";
inline constexpr const char* DIVISION_ERROR_TEXT = "(divide by zero)";

// One per value tag, in tag order.
inline constexpr const char* TYPE_NAMES[7] = {"num", "flag", "text", "record", "clip", "nothing", "unset"};
inline constexpr const char* FUNCTION_TYPE_NAME = "routine";

// The variable every level's root clip gets when the level is made, and its
// text: which player runs the movie.
inline constexpr const char* PLAYER_MARK_VARIABLE = "playerVersion";
inline constexpr const char* PLAYER_MARK_TEXT = "QVZ Linux 1,0,0";

// Methods called by conversions.
inline constexpr const char* TO_TEXT_METHOD = "asText";
inline constexpr const char* VALUE_METHOD = "asValue";

// Classes of the global object.
inline constexpr const char* OBJECT_CLASS = "Record";
inline constexpr const char* ARRAY_CLASS = "List";
inline constexpr const char* CLIP_CLASS = "Clip";
inline constexpr const char* NUMBER_CLASS = "Num";
inline constexpr const char* BOOLEAN_CLASS = "Flag";
inline constexpr const char* STRING_CLASS = "Text";

// Members with a meaning to the engine.
inline constexpr const char* PROTO_LINK_MEMBER = "inherits";
inline constexpr const char* PROTOTYPE_MEMBER = "shared";
inline constexpr const char* CONSTRUCTOR_MEMBER = "maker";
inline constexpr const char* SELF_MEMBER = "self";
inline constexpr const char* ARGUMENTS_MEMBER = "args";
inline constexpr const char* CALLEE_MEMBER = "invoked";
inline constexpr const char* LENGTH_MEMBER = "size";
inline constexpr const char* SCROLL_MEMBER = "topLine";
inline constexpr const char* MAX_SCROLL_MEMBER = "lastTopLine";
inline constexpr const char* NATIVE_REGISTRY_NAME = "nativeMethod";

// Clip names in paths. LEVEL0_NAME is LEVEL_PREFIX followed by 0.
inline constexpr const char* PARENT_NAME = "_up";
inline constexpr const char* ROOT_NAME = "_top";
inline constexpr const char* LEVEL_PREFIX = "_layer";
inline constexpr const char* LEVEL_PREFIX_ALT = "_lyr";
inline constexpr const char* LEVEL0_NAME = "_layer0";
inline constexpr const char* LEGACY_SUFFIX_A = ".topLine";
inline constexpr const char* LEGACY_SUFFIX_B = ".lastTopLine";
// Path component of a clip without a name.
inline constexpr const char* UNNAMED_CLIP = "?";

// Clip properties by index (without their leading '_').
inline constexpr int PROPERTY_COUNT = 22;
inline constexpr const char* PROPERTY_NAMES[PROPERTY_COUNT] = {
    "posX",    "posY",     "scaleW",       "scaleH",    "frameNow",    "frameTotal",
    "opacity", "shown",    "extentW",      "extentH",   "angle",       "path",
    "framesReady", "instance", "dropPath", "sourceURL", "smoothing",   "focusOutline",
    "soundLead", "qualityName", "pointerX", "pointerY"};

// Quality names and codes: bits 0-1 quality, bit 3 automatic, bit 4 best.
struct QualityName {
    const char* name;
    int code;
};
inline constexpr QualityName QUALITY_NAMES[] = {
    {"coarse", 0}, {"normal", 1}, {"fine", 2}, {"finest", 2 | 0x10},
    {"auto-coarse", 0 | 0x08}, {"auto-fine", 2 | 0x08}, {nullptr, 0}};

// Address prefixes and schemes.
inline constexpr const char* HOST_COMMAND_PREFIX = "host:";
// Edit text fields: the handler a field runs after an edit is its variable's
// name with this suffix; a markup link with the prefix calls a function; a
// link without a target opens in this window.
inline constexpr const char* FIELD_CHANGE_SUFFIX = "_edited";
inline constexpr const char* SCRIPT_LINK_PREFIX = "call:";
inline constexpr const char* DEFAULT_LINK_TARGET = "_self";
inline constexpr const char* PRINT_URL_PREFIX = "printout:";
inline constexpr const char* PRINT_BITMAP_URL_PREFIX = "printbits:";
// What may follow a print prefix: the print area per page, or over all pages.
inline constexpr const char* PRINT_SUFFIX_EACH_FRAME = "eachframe";
inline constexpr const char* PRINT_SUFFIX_ALL_FRAMES = "allframes";
// Frame labels: the frames that are the pages, the frame giving the area.
inline constexpr const char* PRINT_LABEL = "printpage";
inline constexpr const char* PRINT_BOUNDS_LABEL = "printarea";
inline constexpr const char* PRINT_DOCUMENT_NAME = "QVZ movie";
inline constexpr const char* NO_DATA_SCHEME = "inline";

// The built-in class library: the math object, the hidden member that keeps
// a primitive's value, globals, and the methods of each class.
inline constexpr const char* MATH_OBJECT = "Calc";
inline constexpr const char* PRIMITIVE_VALUE_MEMBER = "held";
inline constexpr const char* IS_CONSTRUCTING_FUNCTION = "isConstructing";
inline constexpr const char* SET_MEMBER_FLAGS_FUNCTION = "setMemberFlags";
// Held by the class script only while it hides the globals, then deleted.
inline constexpr const char* HIDE_GLOBALS_FUNCTION = "hideGlobals";
inline constexpr const char* TEXT_OF_FUNCTION = "textOf";
inline constexpr const char* NUMBER_OF_FUNCTION = "numberOf";
inline constexpr const char* FLAG_OF_FUNCTION = "flagOf";
inline constexpr const char* RECORD_OF_FUNCTION = "recordOf";
inline constexpr const char* ESCAPE_FUNCTION = "escapeText";
inline constexpr const char* UNESCAPE_FUNCTION = "unescapeText";
inline constexpr const char* READ_INTEGER_FUNCTION = "readInteger";
inline constexpr const char* READ_NUMBER_FUNCTION = "readNumber";
inline constexpr const char* IS_NOT_NUMBER_FUNCTION = "isNotNumber";
inline constexpr const char* IS_BOUNDED_FUNCTION = "isBounded";
// Record methods (besides TO_TEXT_METHOD and VALUE_METHOD).
inline constexpr const char* MEMBER_NAMES_METHOD = "memberNames";
// List methods.
inline constexpr const char* LIST_ADD_METHOD = "add";
inline constexpr const char* LIST_ADD_FIRST_METHOD = "addFirst";
inline constexpr const char* LIST_REMOVE_LAST_METHOD = "removeLast";
inline constexpr const char* LIST_REMOVE_FIRST_METHOD = "removeFirst";
inline constexpr const char* LIST_JOINED_METHOD = "joined";
inline constexpr const char* LIST_FLIP_METHOD = "flip";
inline constexpr const char* LIST_PORTION_METHOD = "portion";
inline constexpr const char* LIST_COMBINED_METHOD = "combined";
inline constexpr const char* LIST_ORDER_METHOD = "order";
inline constexpr const char* LIST_SEPARATOR = ",";
// Text methods; lengths are in characters of the code page.
inline constexpr const char* TEXT_LETTER_METHOD = "letter";
inline constexpr const char* TEXT_CODE_METHOD = "code";
inline constexpr const char* TEXT_FIND_METHOD = "find";
inline constexpr const char* TEXT_FIND_LAST_METHOD = "findLast";
inline constexpr const char* TEXT_PART_METHOD = "part";
inline constexpr const char* TEXT_BETWEEN_METHOD = "between";
inline constexpr const char* TEXT_PIECES_METHOD = "pieces";
inline constexpr const char* TEXT_UPPER_METHOD = "upper";
inline constexpr const char* TEXT_LOWER_METHOD = "lower";
inline constexpr const char* TEXT_OF_CODES_FUNCTION = "ofCodes";
// Calc methods and constants.
inline constexpr const char* CALC_METHODS[20] = {
    "magnitude", "least",     "greatest",  "sine",      "cosine",    "angleOf",  "tangent",
    "exponential", "naturalLog", "squareRoot", "nearest", "randomFraction", "roundDown", "roundUp",
    "arcTangent", "arcSine",  "arcCosine", "raise",     "isNotNumber", "isBounded"};
inline constexpr const char* CALC_PI = "pi";
inline constexpr const char* CALC_EULER = "euler";
inline constexpr const char* CALC_LN2 = "lnTwo";
inline constexpr const char* CALC_LN10 = "lnTen";
inline constexpr const char* CALC_SQRT2 = "rootTwo";
inline constexpr const char* CALC_SQRT_HALF = "rootHalf";
// Clip methods: the timeline opcodes on the clip they are called on.
inline constexpr const char* CLIP_RUN_METHOD = "run";
inline constexpr const char* CLIP_HALT_METHOD = "halt";
inline constexpr const char* CLIP_FORWARD_METHOD = "forward";
inline constexpr const char* CLIP_BACK_METHOD = "back";
inline constexpr const char* CLIP_STOP_AT_METHOD = "stopAt";
inline constexpr const char* CLIP_RUN_FROM_METHOD = "runFrom";
inline constexpr const char* CLIP_COPY_AS_METHOD = "copyAs";
inline constexpr const char* CLIP_DISCARD_METHOD = "discard";
inline constexpr const char* CLIP_BEGIN_DRAG_METHOD = "beginDrag";
inline constexpr const char* CLIP_END_DRAG_METHOD = "endDrag";
// Clip methods of the clip dispatcher.
inline constexpr const char* CLIP_ATTACH_METHOD = "attach";
inline constexpr const char* CLIP_EXCHANGE_DEPTH_METHOD = "exchangeDepth";
inline constexpr const char* CLIP_TO_STAGE_METHOD = "toStage";
inline constexpr const char* CLIP_FROM_STAGE_METHOD = "fromStage";
inline constexpr const char* CLIP_HITS_METHOD = "hits";
inline constexpr const char* CLIP_EXTENT_METHOD = "extent";
inline constexpr const char* CLIP_BYTES_TOTAL_METHOD = "byteCount";
inline constexpr const char* CLIP_BYTES_LOADED_METHOD = "bytesArrived";
// Members of the objects the natives read and make: a point, bounds
// (left, right, top, bottom), a sound transform (left-from-left,
// left-from-right, right-from-right, right-from-left) and the clip a
// sound or colour object controls.
inline constexpr const char* POINT_X_MEMBER = "x";
inline constexpr const char* POINT_Y_MEMBER = "y";
inline constexpr const char* BOUNDS_MEMBER_NAMES[4] = {"left", "right", "top", "bottom"};
inline constexpr const char* TRANSFORM_MEMBER_NAMES[4] = {"ll", "lr", "rr", "rl"};
inline constexpr const char* TARGET_MEMBER = "forClip";
inline constexpr const char* SOUND_ID_MEMBER = "soundId";
// Colour transform members: a channel letter (red, green, blue, alpha)
// followed by "a" (multiplier, percent) or "b" (offset).
inline constexpr const char COLOR_CHANNEL_LETTERS[5] = "rgbo";
// Tint, the colour class: Tint(clip) controls that clip's colours.
inline constexpr const char* COLOR_CLASS = "Tint";
inline constexpr const char* COLOR_SET_RGB_METHOD = "setColour";
inline constexpr const char* COLOR_GET_RGB_METHOD = "colour";
inline constexpr const char* COLOR_SET_TRANSFORM_METHOD = "setTerms";
inline constexpr const char* COLOR_GET_TRANSFORM_METHOD = "terms";
// Audio, the sound class: Audio(clip) shapes and stops that clip's sounds,
// Audio() the whole player's.
inline constexpr const char* SOUND_CLASS = "Audio";
inline constexpr const char* SOUND_METHODS[9] = {"balance", "mix", "loudness", "setBalance", "setMix",
                                                 "setLoudness", "silence", "useExport", "play"};
// Keys, the keyboard object, with virtual-key numbers as constants.
inline constexpr const char* KEYS_OBJECT = "Keys";
inline constexpr const char* KEYS_IS_DOWN_METHOD = "isHeld";
inline constexpr const char* KEYS_IS_TOGGLED_METHOD = "isLatched";
inline constexpr const char* KEYS_LAST_CODE_METHOD = "lastCode";
inline constexpr const char* KEYS_LAST_CHARACTER_METHOD = "lastCharacter";
struct KeyConstant {
    const char* name;
    int code;
};
inline constexpr KeyConstant KEY_CONSTANTS[] = {
    {"backspace", 8}, {"tab", 9},       {"enter", 13},     {"shift", 16},   {"control", 17}, {"capsLock", 20},
    {"escape", 27},   {"space", 32},    {"pageUp", 33},    {"pageDown", 34}, {"end", 35},    {"home", 36},
    {"left", 37},     {"up", 38},       {"right", 39},     {"down", 40},    {"insert", 45},  {"delete", 46}};
// Pointer, the mouse pointer object.
inline constexpr const char* POINTER_OBJECT = "Pointer";
inline constexpr const char* POINTER_SHOW_METHOD = "reveal";
inline constexpr const char* POINTER_HIDE_METHOD = "conceal";
// Focus, the keyboard focus and text selection object.
inline constexpr const char* FOCUS_OBJECT = "Focus";
inline constexpr const char* FOCUS_BEGIN_METHOD = "selectionStart";
inline constexpr const char* FOCUS_END_METHOD = "selectionEnd";
inline constexpr const char* FOCUS_CARET_METHOD = "caret";
inline constexpr const char* FOCUS_PATH_METHOD = "current";
inline constexpr const char* FOCUS_SET_METHOD = "moveTo";
inline constexpr const char* FOCUS_SELECT_METHOD = "select";
// The repaint request, a global function.
inline constexpr const char* REPAINT_FUNCTION = "repaintNow";

// The date class. A moment keeps its time value (milliseconds since 1970
// UTC, NaN when invalid) in VALUE_MEMBER. Methods by method number, local
// and universal forms; null where a number has no method of that form.
inline constexpr const char* DATE_CLASS = "Moment";
inline constexpr const char* VALUE_MEMBER = "value";
inline constexpr const char* DATE_VALUE_FUNCTION = "valueOfParts";
inline constexpr const char* DATE_COMPOSE_UTC_FUNCTION = "composeUtc";
inline constexpr const char* WEEKDAY_ABBREVIATIONS[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
inline constexpr const char* MONTH_ABBREVIATIONS[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
inline constexpr const char* DATE_ZONE_LABEL = " UTC";
inline constexpr const char* DATE_INVALID_TEXT = "(no such moment)";
inline constexpr int DATE_METHOD_COUNT = 21;
inline constexpr const char* DATE_METHODS[DATE_METHOD_COUNT] = {
    "year", "shortYear", "month", "dayOfMonth", "weekday", "hour", "minute", "second", "millisecond",
    "putYear", "putMonth", "putDayOfMonth", "putHour", "putMinute", "putSecond", "putMillisecond",
    "stamp", "putStamp", "zoneOffset", TO_TEXT_METHOD, "putShortYear"};
inline constexpr const char* DATE_UTC_METHODS[DATE_METHOD_COUNT] = {
    "yearUtc", "shortYearUtc", "monthUtc", "dayOfMonthUtc", "weekdayUtc", "hourUtc", "minuteUtc", "secondUtc",
    "millisecondUtc", "putYearUtc", "putMonthUtc", "putDayOfMonthUtc", "putHourUtc", "putMinuteUtc",
    "putSecondUtc", "putMillisecondUtc", nullptr, nullptr, nullptr, "asTextUtc", "putShortYearUtc"};

// The socket class: a connection to a server exchanging zero-terminated
// text messages. Its object's script reacts through the three callbacks;
// a host name is checked as the address SOCKET_HOST_PREFIX + host.
inline constexpr const char* SOCKET_CLASS = "Wire";
inline constexpr const char* SOCKET_CONNECT_METHOD = "open";
inline constexpr const char* SOCKET_SEND_METHOD = "say";
inline constexpr const char* SOCKET_CLOSE_METHOD = "shut";
inline constexpr const char* CONNECTED_METHOD = "whenOpened";
inline constexpr const char* CLOSED_METHOD = "whenShut";
inline constexpr const char* TEXT_ARRIVED_METHOD = "whenText";
inline constexpr const char* SOCKET_HOST_PREFIX = "http://";

// The text-loading class: text fetched into an object, or its own text sent
// as a form. TEXT_ARRIVED_METHOD hears the text (unset on failure); the
// bytes members count what has arrived and what was announced (-1: not
// known). Its default completion reads the text as variables into the
// object, sets LOADED_MEMBER and calls DONE_METHOD(ok).
inline constexpr const char* LOADER_CLASS = "Courier";
inline constexpr const char* LOADER_LOAD_METHOD = "fetch";
inline constexpr const char* LOADER_SEND_METHOD = "post";
inline constexpr const char* LOADER_SEND_AND_LOAD_METHOD = "postAndFetch";
inline constexpr const char* LOADER_READ_VALUES_METHOD = "readValues";
inline constexpr const char* LOADED_MEMBER = "arrived";
inline constexpr const char* BYTES_LOADED_MEMBER = "bytesIn";
inline constexpr const char* BYTES_TOTAL_MEMBER = "bytesAll";
inline constexpr const char* DONE_METHOD = "whenDone";

// The markup class: split(text, into) turns a markup text into token
// objects numbered from "0" in `into`, each with its kind (1 tag, 3 text,
// 4 processing instruction, 5 declaration, 6 character data), its text in
// VALUE_MEMBER, the empty-element flag and an object of its attributes.
inline constexpr const char* MARKUP_CLASS = "Markup";
inline constexpr const char* MARKUP_SPLIT_METHOD = "split";
inline constexpr const char* KIND_MEMBER = "kind";
inline constexpr const char* EMPTY_MEMBER = "selfClosed";
inline constexpr const char* ATTRIBUTES_MEMBER = "props";

}  // namespace qvz
