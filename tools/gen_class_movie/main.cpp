// gen_class_movie: builds the built-in class movie from the library sources
// and writes it, compressed, as a C++ file that the engine compiles in.
//
//   gen_class_movie OUT.cpp SOURCE...
//
// The sources are concatenated in the order given, their $NAMES replaced by
// the script-visible names and native numbers of the engine, their macros
// expanded, and the text assembled into the one frame's actions of a
// version-6 movie, which is compressed with zlib. The tool is built from the
// assembler and movie writer sources alone, so the engine can contain its
// output without a cycle in the build.
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "authoring/action_assembler.h"
#include "authoring/assembler_macros.h"
#include "authoring/movie_writer.h"
#include "format/record_codes.h"
#include "script/names.h"
#include "script/native_ids.h"
#include "script/object.h"

namespace qvz {
namespace {

std::map<std::string, std::string> LibraryConstants() {
    std::map<std::string, std::string> c;
#define NAME(n) c[#n] = n
#define NUMBER(n) c[#n] = std::to_string(int64_t(n))
    NAME(NAN_TEXT); NAME(INFINITY_TEXT); NAME(OBJECT_TEXT);
    NAME(TO_TEXT_METHOD); NAME(VALUE_METHOD);
    NAME(OBJECT_CLASS); NAME(ARRAY_CLASS); NAME(CLIP_CLASS); NAME(NUMBER_CLASS); NAME(BOOLEAN_CLASS);
    NAME(STRING_CLASS);
    NAME(PROTO_LINK_MEMBER); NAME(PROTOTYPE_MEMBER); NAME(CONSTRUCTOR_MEMBER); NAME(SELF_MEMBER);
    NAME(ARGUMENTS_MEMBER); NAME(CALLEE_MEMBER); NAME(LENGTH_MEMBER); NAME(NATIVE_REGISTRY_NAME);
    NAME(MATH_OBJECT); NAME(PRIMITIVE_VALUE_MEMBER);
    NAME(IS_CONSTRUCTING_FUNCTION); NAME(SET_MEMBER_FLAGS_FUNCTION); NAME(HIDE_GLOBALS_FUNCTION);
    NAME(TEXT_OF_FUNCTION); NAME(NUMBER_OF_FUNCTION); NAME(FLAG_OF_FUNCTION); NAME(RECORD_OF_FUNCTION);
    NAME(ESCAPE_FUNCTION); NAME(UNESCAPE_FUNCTION); NAME(READ_INTEGER_FUNCTION); NAME(READ_NUMBER_FUNCTION);
    NAME(IS_NOT_NUMBER_FUNCTION); NAME(IS_BOUNDED_FUNCTION);
    NAME(MEMBER_NAMES_METHOD);
    NAME(LIST_ADD_METHOD); NAME(LIST_ADD_FIRST_METHOD); NAME(LIST_REMOVE_LAST_METHOD);
    NAME(LIST_REMOVE_FIRST_METHOD); NAME(LIST_JOINED_METHOD); NAME(LIST_FLIP_METHOD);
    NAME(LIST_PORTION_METHOD); NAME(LIST_COMBINED_METHOD); NAME(LIST_ORDER_METHOD); NAME(LIST_SEPARATOR);
    NAME(TEXT_LETTER_METHOD); NAME(TEXT_CODE_METHOD); NAME(TEXT_FIND_METHOD); NAME(TEXT_FIND_LAST_METHOD);
    NAME(TEXT_PART_METHOD); NAME(TEXT_BETWEEN_METHOD); NAME(TEXT_PIECES_METHOD); NAME(TEXT_UPPER_METHOD);
    NAME(TEXT_LOWER_METHOD); NAME(TEXT_OF_CODES_FUNCTION);
    NAME(CALC_PI); NAME(CALC_EULER); NAME(CALC_LN2); NAME(CALC_LN10); NAME(CALC_SQRT2); NAME(CALC_SQRT_HALF);
    NAME(CLIP_RUN_METHOD); NAME(CLIP_HALT_METHOD); NAME(CLIP_FORWARD_METHOD); NAME(CLIP_BACK_METHOD);
    NAME(CLIP_STOP_AT_METHOD); NAME(CLIP_RUN_FROM_METHOD); NAME(CLIP_COPY_AS_METHOD);
    NAME(CLIP_DISCARD_METHOD); NAME(CLIP_BEGIN_DRAG_METHOD); NAME(CLIP_END_DRAG_METHOD);
    c["NUMBER_TYPE_NAME"] = TYPE_NAMES[0];
    c["UNDEFINED_TYPE_NAME"] = TYPE_NAMES[6];
    NAME(FUNCTION_TYPE_NAME);
    for (int i = 0; i < 20; i++) c["CALC_METHOD_" + std::to_string(i)] = CALC_METHODS[i];
    NAME(CLIP_ATTACH_METHOD); NAME(CLIP_EXCHANGE_DEPTH_METHOD); NAME(CLIP_TO_STAGE_METHOD);
    NAME(CLIP_FROM_STAGE_METHOD); NAME(CLIP_HITS_METHOD); NAME(CLIP_EXTENT_METHOD);
    NAME(CLIP_BYTES_TOTAL_METHOD); NAME(CLIP_BYTES_LOADED_METHOD);
    NAME(TARGET_MEMBER); NAME(COLOR_CLASS); NAME(COLOR_SET_RGB_METHOD); NAME(COLOR_GET_RGB_METHOD);
    NAME(COLOR_SET_TRANSFORM_METHOD); NAME(COLOR_GET_TRANSFORM_METHOD);
    NAME(KEYS_OBJECT); NAME(KEYS_IS_DOWN_METHOD); NAME(KEYS_IS_TOGGLED_METHOD); NAME(KEYS_LAST_CODE_METHOD);
    NAME(KEYS_LAST_CHARACTER_METHOD);
    for (size_t i = 0; i < std::size(KEY_CONSTANTS); i++) {
        c["KEY_NAME_" + std::to_string(i)] = KEY_CONSTANTS[i].name;
        c["KEY_CODE_" + std::to_string(i)] = std::to_string(KEY_CONSTANTS[i].code);
    }
    NAME(SOUND_CLASS); NUMBER(NATIVE_SOUND);
    for (int i = 0; i < 9; i++) c["SOUND_METHOD_" + std::to_string(i)] = SOUND_METHODS[i];
    NAME(POINTER_OBJECT); NAME(POINTER_SHOW_METHOD); NAME(POINTER_HIDE_METHOD);
    NAME(FOCUS_OBJECT); NAME(FOCUS_BEGIN_METHOD); NAME(FOCUS_END_METHOD); NAME(FOCUS_CARET_METHOD);
    NAME(FOCUS_PATH_METHOD); NAME(FOCUS_SET_METHOD); NAME(FOCUS_SELECT_METHOD); NAME(REPAINT_FUNCTION);
    NUMBER(NATIVE_SELECTION); NUMBER(NATIVE_KEYBOARD); NUMBER(NATIVE_REPAINT); NUMBER(NATIVE_CLIP);
    NUMBER(NATIVE_COLOR); NUMBER(NATIVE_MOUSE);
    NUMBER(CLIP_ATTACH); NUMBER(CLIP_EXCHANGE_DEPTH); NUMBER(CLIP_TO_STAGE); NUMBER(CLIP_FROM_STAGE);
    NUMBER(CLIP_HIT_TEST); NUMBER(CLIP_BOUNDS); NUMBER(CLIP_BYTES_TOTAL); NUMBER(CLIP_BYTES_LOADED);
    NUMBER(KEY_LAST_CHARACTER); NUMBER(KEY_LAST_CODE); NUMBER(KEY_IS_DOWN); NUMBER(KEY_IS_TOGGLED);
    NUMBER(MOUSE_SHOW); NUMBER(MOUSE_HIDE);
    NUMBER(COLOR_SET_RGB); NUMBER(COLOR_SET_TRANSFORM); NUMBER(COLOR_GET_RGB); NUMBER(COLOR_GET_TRANSFORM);
    NUMBER(SELECTION_BEGIN); NUMBER(SELECTION_END); NUMBER(SELECTION_CARET); NUMBER(SELECTION_FOCUS_PATH);
    NUMBER(SELECTION_SET_FOCUS); NUMBER(SELECTION_SET);
    NAME(DATE_CLASS); NAME(VALUE_MEMBER); NAME(DATE_VALUE_FUNCTION); NAME(DATE_COMPOSE_UTC_FUNCTION);
    for (int i = 0; i < DATE_METHOD_COUNT; i++) {
        c["DATE_METHOD_" + std::to_string(i)] = DATE_METHODS[i];
        if (DATE_UTC_METHODS[i]) c["DATE_UTC_METHOD_" + std::to_string(i)] = DATE_UTC_METHODS[i];
    }
    NUMBER(NATIVE_GLOBAL_FUNCTIONS); NUMBER(NATIVE_MATH); NUMBER(NATIVE_CONSTRUCTING);
    NUMBER(NATIVE_CONVERSION); NUMBER(NATIVE_MEMBER_FLAGS); NUMBER(NATIVE_STRING_CASE);
    NUMBER(NATIVE_DATE); NUMBER(DATE_STAMP);
    NAME(SOCKET_CLASS); NAME(SOCKET_CONNECT_METHOD); NAME(SOCKET_SEND_METHOD); NAME(SOCKET_CLOSE_METHOD);
    NUMBER(NATIVE_SOCKET); NUMBER(SOCKET_CONNECT); NUMBER(SOCKET_SEND); NUMBER(SOCKET_CLOSE);
    NAME(LOADER_CLASS); NAME(LOADER_LOAD_METHOD); NAME(LOADER_SEND_METHOD); NAME(LOADER_SEND_AND_LOAD_METHOD);
    NAME(LOADER_READ_VALUES_METHOD); NAME(TEXT_ARRIVED_METHOD); NAME(LOADED_MEMBER); NAME(DONE_METHOD);
    NUMBER(NATIVE_LOADER); NUMBER(LOADER_LOAD); NUMBER(LOADER_SEND); NUMBER(LOADER_SEND_AND_LOAD);
    NUMBER(LOADER_READ_VALUES);
    NAME(MARKUP_CLASS); NAME(MARKUP_SPLIT_METHOD); NUMBER(NATIVE_MARKUP); NUMBER(MARKUP_SPLIT);
    NUMBER(NATIVE_LIST); NUMBER(LIST_ORDER); NUMBER(LIST_ADD);
    NUMBER(NATIVE_TEXT); NUMBER(TEXT_KEEP_CLASS);
    NUMBER(DATE_CONSTRUCTION_VALUE); NUMBER(DATE_COMPOSE_UNIVERSAL);
    NUMBER(GLOBAL_ESCAPE); NUMBER(GLOBAL_UNESCAPE); NUMBER(GLOBAL_PARSE_INTEGER); NUMBER(GLOBAL_PARSE_NUMBER);
    NUMBER(MATH_IS_NAN); NUMBER(MATH_IS_FINITE);
    NUMBER(CONVERT_TO_TEXT); NUMBER(CONVERT_TO_NUMBER); NUMBER(CONVERT_TO_BOOLEAN); NUMBER(CONVERT_TO_OBJECT);
    NUMBER(CONVERT_RADIX_TEXT);
    NUMBER(FLAGS_OF_OBJECT); NUMBER(FLAGS_OF_CALLING_CLIP);
    NUMBER(PF_HIDDEN); NUMBER(PF_PERMANENT); NUMBER(PF_READ_ONLY);
    c["PF_HIDDEN_PERMANENT"] = std::to_string(PF_HIDDEN | PF_PERMANENT);
#undef NAME
#undef NUMBER
    return c;
}

bool ReadFile(const char* path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream text;
    text << in.rdbuf();
    out = text.str();
    return true;
}

// Line numbers of errors refer to the concatenated text; name the file.
std::string Locate(const std::string& error, const std::vector<std::pair<std::string, int>>& starts) {
    int line = 0;
    if (std::sscanf(error.c_str(), "line %d", &line) != 1) return error;
    for (size_t i = starts.size(); i-- > 0;)
        if (line > starts[i].second)
            return starts[i].first + ":" + std::to_string(line - starts[i].second) + error.substr(error.find(':'));
    return error;
}

int Run(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: gen_class_movie OUT.cpp SOURCE...\n");
        return 2;
    }
    std::string source;
    std::vector<std::pair<std::string, int>> starts;
    int lines = 0;
    for (int i = 2; i < argc; i++) {
        std::string text;
        if (!ReadFile(argv[i], text)) {
            std::fprintf(stderr, "gen_class_movie: cannot read %s\n", argv[i]);
            return 1;
        }
        if (!text.empty() && text.back() != '\n') text += '\n';
        starts.emplace_back(argv[i], lines);
        for (char ch : text) lines += ch == '\n';
        source += text;
    }
    MacroResult expanded = ExpandMacros(source, LibraryConstants());
    if (!expanded.ok()) {
        std::fprintf(stderr, "gen_class_movie: %s\n", Locate(expanded.error, starts).c_str());
        return 1;
    }
    AssemblyResult actions = AssembleActions(expanded.text);
    if (!actions.ok()) {
        std::fprintf(stderr, "gen_class_movie: expanded %s\n", actions.error.c_str());
        return 1;
    }
    MovieHeader header;
    header.version = 6;
    MovieWriter writer(header);
    writer.Record(TAG_FRAME_ACTIONS, actions.bytes);
    writer.FrameEnd();
    std::vector<uint8_t> movie = writer.Finish();
    std::vector<uint8_t> packed(compressBound(uLong(movie.size())));
    uLongf packedLength = uLongf(packed.size());
    if (compress2(packed.data(), &packedLength, movie.data(), uLong(movie.size()), 9) != Z_OK) {
        std::fprintf(stderr, "gen_class_movie: compression failed\n");
        return 1;
    }
    std::string out;
    out += "// Generated by tools/gen_class_movie from library/; do not edit.\n";
    out += "#include \"script/builtin_classes.h\"\n\nnamespace qvz {\n\nconst uint8_t BUILTIN_CLASS_MOVIE[] = {";
    char b[16];
    for (uLongf i = 0; i < packedLength; i++) {
        std::snprintf(b, sizeof b, "%s0x%02x,", i % 12 ? " " : "\n    ", packed[i]);
        out += b;
    }
    out += "\n};\nconst size_t BUILTIN_CLASS_MOVIE_LENGTH = sizeof BUILTIN_CLASS_MOVIE;\n";
    out += "const size_t BUILTIN_CLASS_MOVIE_INFLATED = " + std::to_string(movie.size()) + ";\n\n}  // namespace qvz\n";
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file.flush()) {
        std::fprintf(stderr, "gen_class_movie: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}

}  // namespace
}  // namespace qvz

int main(int argc, char** argv) { return qvz::Run(argc, argv); }
