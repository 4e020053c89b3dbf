// The compiler's output for each statement form, checked byte for byte
// against hand-encoded records, and its error reports.
#include <gtest/gtest.h>

#include "authoring/source_compiler.h"
#include "test_support.h"

namespace qvz {
namespace {

using test::Bytes;
using test::Hex;

// One statement form and the records it must become. The sources are compiled without a movie
// header line, so the expected bytes hold no file header either.
struct RecordCase {
    const char* name;
    const char* source;
    // Hex in which spaces just group the fields. Rectangles are bit-packed: 0 20 0 20 is a 5-bit
    // field width of 6, since 20 needs six bits with its sign, then four 6-bit values. That makes
    // 29 bits, padded to 32, hence 300a00a0.
    const char* expected;
};

// A record starts with a 16-bit little-endian word, code << 6 | body length: "remove 5 depth 3"
// has code 5 and four body bytes, so 0x0144, written 4401. Strings end in a zero byte. Bitmap
// records take the long header even when short, unless the source says "short". A clip's count
// comes from the frame records inside it, and its closing brace adds no end record. An events
// block without an explicit mask gets the flags of its handlers as its mask.
const RecordCase RECORD_CASES[] = {
    {"frame end", "frame", "4000"},
    {"timeline end", "end", "0000"},
    {"label", "label \"ab\"", "c30a 616200"},
    {"label escapes", "label \"\\\"\\x01\"", "c30a 220100"},
    {"background", "background #102030", "4302 102030"},
    {"place simple, identity", "place 1 depth 2 matrix 1 0 0 1 0 0", "0501 0100 0200 00"},
    {"place simple with translation and colour add",
     "place 1 depth 2 matrix 1 0 0 1 20 -20 cxform add 1 2 3", "0901 0100 0200 0ca580 8ca6"},
    {"place flagged with id and name", "place2 depth 1 id 2 name \"x\"", "8706 22 0100 0200 7800"},
    {"place flagged modify with ratio and clip depth", "place2 depth 3 modify ratio 7 clipdepth 9",
     "8706 51 0300 0700 0900"},
    {"place flagged with an event handler", "place2 depth 1 events {\n on load 07\n}",
     "9006 80 0100 0000 0100 0100 01000000 07 0000"},
    {"place flagged with a declared event mask and raw block",
     "place2 depth 1 events 0000 ffff 0000", "8906 80 0100 0000 ffff 0000"},
    {"remove with id", "remove 5 depth 3", "4401 0500 0300"},
    {"remove at depth", "remove depth 3", "0207 0300"},
    {"clip counts its frames", "clip 5 {\n frame\n}", "c609 0500 0100 4000"},
    {"solid shape with one edge",
     "shape 1 form 1 bounds 0 20 0 20 {\n fillstyle solid #ff0000\n move 0 0 fill0 1\n line 20 0\n}",
     "9100 0100 300a00a0 01 00ff0000 00 10 0c1d0500"},
    {"export", "export 1 \"a\"", "060e 0100 0100 6100"},
    {"import", "import \"l\" 2 \"b\"", "48 0e 6c00 0100 0200 6200"},
    {"frame actions as hex", "actions 0700", "0203 0700"},
    {"drop a character", "drop 7", "c200 0700"},
    {"menu button: one part, a release-or-key record",
     "button 9 menu {\n part up|hit 1 layer 2\n on release key 49 0700\n}",
     "9308 0900 01 0a00 09 0100 0200 00 00 00 0000 0862 0700"},
    {"lossless bitmap with a colour table", "bitmap 4 lossless format 3 width 3 height 2 colours 2 789c",
     "3f05 0a000000 0400 03 0300 0200 01 789c"},
    {"lossless 32-bit bitmap with alpha", "bitmap 4 lossless alpha format 5 width 1 height 1 00",
     "3f09 08000000 0400 05 0100 0100 00"},
    {"JPEG bitmap with its own tables", "bitmap 4 jpeg ffd8", "7f05 04000000 0400 ffd8"},
    {"play a sound plainly", "playsound 3", "c303 0300 00"},
    {"play a sound with every parameter",
     "playsound 3 mode 2 in 10 out 20 loops 4 envelope 0 0 0 100 32768 16384",
     "de03 0300 2f 0a000000 14000000 0400 02 00000000 0000 0000 64000000 0080 0040"},
    {"edit field with every group",
     "editfield 2 bounds 0 20 0 20 readonly font 1 height 240 colour #01020304 maxlength 5 "
     "layout 2 10 20 -3 4 var \"v\" text \"t\"",
     "5f09 0200 300a00a0 8f20 0100 f000 01020304 0500 02 0a00 1400 fdff 0400 7600 7400"},
    {"edit field with only its variable", "editfield 2 bounds 0 20 0 20 var \"\"", "4909 0200 300a00a0 0000 00"},
    {"raw record by number", "record 99 0102", "c218 0102"},
    {"raw record by name", "record FRAME_END", "4000"},
    {"long framing of a short body", "long record 99 01", "ff18 01000000 01"},
    {"short framing of a bitmap record", "short record BITMAP_ZLIB 01", "0105 01"},
    {"bitmap records default to the long header", "record 20 01", "3f05 01000000 01"},
    {"tail bytes as they stand", "tail 0102", "0102"},
    {"semicolon inside a string is no comment", "label \"a;b\" ; the label", "c40a 613b6200"},
    {"continued line", "record 99 01 \\  ; first part\n  02", "c218 0102"},
    {"CRLF line ends and blank lines", "frame\r\n\r\nend\r\n", "4000 0000"},
};

TEST(SourceCompiler, EncodesEachStatementForm) {
    for (const RecordCase& c : RECORD_CASES) {
        std::vector<uint8_t> bytes;
        SourceError error;
        // A source that fails to compile stops the whole table, while wrong bytes are reported and
        // the loop goes on. The case name in the message tells which row it was.
        ASSERT_TRUE(CompileRecordSource(c.source, CompileOptions(), bytes, error))
            << c.name << ": " << error.line << ": " << error.message;
        EXPECT_EQ(Hex(bytes), Hex(Bytes(c.expected))) << c.name;
    }
}

// The short header has six bits for the length, and 63, all ones, is the mark that a 32-bit length
// follows. So 62 is the longest body that fits the short form.
TEST(SourceCompiler, BodiesOf63BytesTakeTheLongHeader) {
    // Two hex digits make one byte, so this is a body of 63 bytes of 0xaa.
    std::string source = "record 99 " + std::string(2 * 63, 'a');
    std::vector<uint8_t> bytes;
    SourceError error;
    ASSERT_TRUE(CompileRecordSource(source, CompileOptions(), bytes, error));
    // The header word is 99 << 6 | 63 = 0x18ff, followed by the real length, 0x3f, in four bytes.
    EXPECT_EQ(Hex(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6)), "ff183f000000");
    // Asking for the short header is an error here and not silently widened, since a 63 in its
    // length field would be read as the long form.
    EXPECT_FALSE(CompileRecordSource("short " + source, CompileOptions(), bytes, error));
}

TEST(SourceCompiler, MovieHeader) {
    std::vector<uint8_t> movie;
    SourceError error;
    // The rate is 8.8 fixed point: 12.5 * 256 = 3200 = 0x0c80, written 800c. The length is 18:
    // eight bytes up to and including itself, four of rectangle, two each for rate and count, and
    // two for the frame record.
    ASSERT_TRUE(CompileMovieSource("movie version 6 rect 0 20 0 20 rate 12.5\nframe\n",
                                   CompileOptions(), movie, error))
        << error.message;
    // Frame count 1 is counted from the frame records; the length is the file's.
    EXPECT_EQ(Hex(movie), Hex(Bytes("51565a 06 12000000 300a00a0 800c 0100 4000")));

    // A given length and raw header bytes are written as they stand: 99 goes into a file of 13
    // bytes, and the frame count is taken from the hex instead of being counted. The printer needs
    // this form to reproduce odd headers.
    ASSERT_TRUE(CompileMovieSource("movie version 4 length 99 header 00 0001 0000",
                                   CompileOptions(), movie, error));
    EXPECT_EQ(Hex(movie), Hex(Bytes("51565a 04 63000000 00 0001 0000")));
}

struct ErrorCase {
    const char* name;
    const char* source;
    // Counted from 1, blank lines included. For a block left open it is the last line of the
    // source, and for a morph without its second block the line of the closing brace.
    int line;
    const char* message;
};

// Limits behind some rows: a depth is an unsigned 16-bit field; with one fill style the valid
// indices are 0 and 1; edge deltas have at most 15 + 2 = 17 bits with the sign, so they end at
// 65535 and 70000 cannot be encoded.
const ErrorCase ERROR_CASES[] = {
    {"no header line", "frame", 1, "the source starts with the 'movie' header line"},
    {"unknown statement", "movie\nframe\nbogus 1", 3, "unknown statement 'bogus'"},
    {"unclosed clip", "movie\nclip 1 {\nframe\n", 3, "missing '}' at the end of the clip"},
    {"unknown button state", "movie\nbutton 1 {\n part up|side 2 layer 1\n}", 3, "unknown button state 'side'"},
    {"unknown button transition", "movie\nbutton 1 {\n on click 00\n}", 3, "unknown button transition 'click'"},
    {"stray brace", "movie\n}", 2, "'}' without an open block"},
    {"depth out of range", "movie\nplace 1 depth 70000 matrix 1 0 0 1 0 0", 2,
     "depth 70000 is out of range 0..65535"},
    {"unterminated string", "movie\n\nlabel \"abc", 3, "unterminated string"},
    {"fill index beyond the styles",
     "movie\nshape 1 form 1 bounds 0 1 0 1 {\n fillstyle solid #000000\n move 0 0 fill0 2\n}", 4,
     "fill0 index 2 is out of range 0..1"},
    {"edge too long",
     "movie\nshape 1 form 1 bounds 0 1 0 1 {\n line 70000 0\n}", 3,
     "edge delta is too large for one record; split the edge"},
    {"alpha colour in a form without alpha",
     "movie\nshape 1 form 2 bounds 0 1 0 1 {\n fillstyle solid #00000080\n}", 3,
     "this colour has no alpha: write #rrggbb"},
    {"fill type that contradicts its kind",
     "movie\nshape 1 form 1 bounds 0 1 0 1 {\n fillstyle solid type 0x10 #000000\n}", 3,
     "fill type does not match the fill kind 'solid'"},
    {"trailing words", "movie\nframe 3", 2, "unexpected '3'"},
    {"bad hex", "movie\nrecord 99 0g", 2, "expected hex bytes, not '0g'"},
    {"zero byte in a label", "movie\nlabel \"a\\x00\"", 2, "the label cannot hold a zero byte"},
    {"actions block without an assembler", "movie\nactions {\n push 1\n}", 2,
     "no action assembler is available: write the actions as hex bytes"},
    {"morph without its to block",
     "movie\nmorph 1 bounds 0 1 0 1 endbounds 0 1 0 1 {\n from {\n }\n}", 5,
     "a morph shape needs a 'from' and a 'to' block"},
};

TEST(SourceCompiler, ReportsErrorsWithTheirLine) {
    for (const ErrorCase& c : ERROR_CASES) {
        std::vector<uint8_t> movie;
        // Fresh for each case, so a line or message left by an earlier failure cannot satisfy the
        // checks.
        SourceError error;
        EXPECT_FALSE(CompileMovieSource(c.source, CompileOptions(), movie, error)) << c.name;
        EXPECT_EQ(error.line, c.line) << c.name;
        // The whole text must match, so rewording a compiler message means changing its row too.
        EXPECT_EQ(error.message, c.message) << c.name;
    }
}

}  // namespace
}  // namespace qvz
