// Printing then compiling gives the movie back byte for byte, for regular
// movies and for encodings the compiler would never choose; each case also
// checks which form the printer picked.
#include <gtest/gtest.h>

#include <functional>

#include "authoring/movie_writer.h"
#include "authoring/source_compiler.h"
#include "authoring/source_printer.h"
#include "format/record_codes.h"
#include "test_support.h"

namespace qvz {
namespace {

using test::Bytes;
using test::Hex;

// Runs the callback on an empty BitWriter and hands back its bytes, so a case can lay out a record
// body field by field, including widths the compiler would not pick.
std::vector<uint8_t> Body(const std::function<void(BitWriter&)>& write) {
    BitWriter body;
    write(body);
    return body.TakeBytes();
}

// Minimal movie with the given records between a label and the end.
std::vector<uint8_t> Movie(const std::function<void(MovieWriter&)>& records) {
    // The given records come first, then one frame end and the timeline end. The end record is the
    // last two bytes, which the short-framed case below relies on when it inserts before them.
    MovieWriter movie;
    records(movie);
    movie.FrameEnd();
    movie.TimelineEnd();
    return movie.Finish();
}

// Body of a form 1 shape up to and including its style tables: id 1, a rectangle, one solid fill,
// no lines. The callback goes on with the two 4-bit index widths and then the shape records; it
// also has to write the six zero bits that end them.
std::vector<uint8_t> Shape(const std::function<void(BitWriter&)>& records) {
    return Body([&](BitWriter& b) {
        b.WriteU16(1);
        b.WriteRect({0, 100, 0, 100});
        b.WriteU8(1);  // one solid fill
        b.WriteU8(0);
        b.WriteRGBA(PackRGBA(1, 2, 3, 255), false);
        b.WriteU8(0);  // no line styles
        records(b);
    });
}

struct RoundTripCase {
    const char* name;
    std::vector<uint8_t> movie;
    // Matching bytes alone would not tell a statement from a raw record, since both can compile
    // back to the same movie; this piece pins down which one was printed.
    const char* printed;  // a piece of the listing that shows the chosen form
};

// Most movies go through MovieWriter; the lambdas called on the spot patch the finished bytes, set
// the declared length or write the file by hand, for what plain records cannot express.
std::vector<RoundTripCase> RoundTripCases() {
    std::vector<RoundTripCase> cases;
    cases.push_back({"labels, background and frames", Movie([](MovieWriter& m) {
                         m.Record(TAG_BACKGROUND_COLOUR, Bytes("102030"));
                         m.Record(TAG_FRAME_NAME, Body([](BitWriter& b) { b.WriteString("go"); }));
                     }),
                     "background #102030"});
    cases.push_back({"edit field definition", Movie([](MovieWriter& m) {
                         m.Record(TAG_EDIT_FIELD, Body([](BitWriter& b) {
                             b.WriteU16(3);
                             b.WriteRect({0, 100, 0, 100});
                             b.WriteU16(0x0B81);  // font, text, outlines, html, border
                             // The fields after the flags appear just when their flag is set, in a
                             // fixed order; the variable name between font and text has no flag
                             // and is there even when empty.
                             b.WriteU16(1);
                             b.WriteU16(240);
                             b.WriteString("a.b");
                             b.WriteString("<b>\"x\"</b>");
                         }));
                     }),
                     "editfield 3 bounds 0 100 0 100 outlines html border font 1 height 240 var \"a.b\" text "
                     "\"<b>\\\"x\\\"</b>\""});
    cases.push_back({"edit field with a flag the statement has no word for", Movie([](MovieWriter& m) {
                         m.Record(TAG_EDIT_FIELD, Body([](BitWriter& b) {
                             b.WriteU16(3);
                             b.WriteRect({0, 100, 0, 100});
                             // With no word for this bit, an editfield statement would lose it, so
                             // the whole record has to fall back to raw hex.
                             b.WriteU16(0x4000);
                             b.WriteString("");
                         }));
                     }),
                     "record 37 "});
    cases.push_back({"long framing of a short body", Movie([](MovieWriter& m) {
                         // The last argument asks for the long header on an empty body, which the
                         // listing must keep with the word "long".
                         m.Record(TAG_FRAME_END, {}, true);
                     }),
                     "long frame"});
    cases.push_back({"unknown code", Movie([](MovieWriter& m) { m.Record(99, Bytes("0102")); }),
                     "record 99 0102"});
    cases.push_back({"short-framed bitmap record", [] {
                         std::vector<uint8_t> movie = Movie([](MovieWriter&) {});
                         std::vector<uint8_t> record = Bytes("0105 01");  // code 20, short
                         // Goes in before the two-byte end record. The insertion happens after
                         // Finish, so the declared length does not count these three bytes, and
                         // the listing has to carry that header over as well.
                         movie.insert(movie.end() - 2, record.begin(), record.end());
                         return movie;
                     }(),
                     "short record 20 01"});
    cases.push_back({"truncated final record", [] {
                         std::vector<uint8_t> movie = Movie([](MovieWriter&) {});
                         std::vector<uint8_t> partial = Bytes("c518 0102");  // 5 bytes promised
                         // The header word 0x18c5 is code 99 with length 5, but two bytes follow.
                         // This cannot be read as a record, so the bytes are kept as a tail after
                         // the timeline end.
                         movie.insert(movie.end(), partial.begin(), partial.end());
                         return movie;
                     }(),
                     "tail c5180102"});
    cases.push_back({"declared length differs from the file", [] {
                         MovieWriter m;
                         m.FrameEnd();
                         return m.Finish(1000);
                     }(),
                     "length 1000"});
    cases.push_back({"frame rectangle with a wide field", [] {
                         BitWriter file;
                         file.WriteBytes("QVZ", 3);
                         file.WriteU8(6);
                         // Eight bytes of signature, version and length; six of rectangle, as 5 +
                         // 4 * 10 = 45 bits round up to 48; four of rate and frame count; two for
                         // the frame record.
                         file.WriteU32(8 + 6 + 4 + 2);
                         // The largest value, 60, needs just seven bits with its sign. Compiling a
                         // "rect" would choose that width and change the bytes, so the printer has
                         // to give the header as hex.
                         file.WriteBits(10, 5);  // 10-bit fields for small values
                         for (int i = 0; i < 4; i++) file.WriteSignedBits(i * 20, 10);
                         file.FlushBits();
                         file.WriteU16(12 << 8);
                         file.WriteU16(1);
                         file.WriteU16(TAG_FRAME_END << 6);
                         return file.TakeBytes();
                     }(),
                     "movie version 6 header 50000a05 01e0000c 0100"});
    cases.push_back({"place with a scale flag but unit scale", Movie([](MovieWriter& m) {
                         m.Record(TAG_PLACE_SIMPLE, Body([](BitWriter& b) {
                                      b.WriteU16(1);
                                      b.WriteU16(1);
                                      // The flag says that a scale follows, though both factors
                                      // are 1. The compiler writes no scale for an identity
                                      // matrix, so a place statement would come out shorter than
                                      // this body.
                                      b.WriteBits(1, 1);
                                      b.WriteBits(18, 5);
                                      b.WriteSignedBits(FIXED_ONE, 18);
                                      b.WriteSignedBits(FIXED_ONE, 18);
                                      b.WriteBits(0, 1);
                                      // A field width of 0 means that no translation bits follow.
                                      b.WriteBits(0, 5);
                                  }));
                     }),
                     "record 4 "});
    cases.push_back({"place flagged with every field", Movie([](MovieWriter& m) {
                         m.Record(TAG_PLACE_FLAGGED, Body([](BitWriter& b) {
                                      // Sets each flag but the top one, which announces event
                                      // handlers. The fields have to follow in the order written
                                      // here.
                                      b.WriteU8(0x7F);
                                      b.WriteU16(4);
                                      b.WriteU16(2);
                                      // The short decimals of the listing must compile back to the
                                      // same fixed-point values: 7 / 65536 prints as 0.0001, which
                                      // is 6.55 units and rounds to 7 again.
                                      b.WriteMatrix({FIXED_ONE / 2, -FIXED_ONE / 3, 7, FIXED_ONE, 40, -60});
                                      ColorTransform ct;
                                      ct.flags = CXFORM_HAS_ADD | CXFORM_HAS_MULTIPLY;
                                      // The factors left alone keep their default of 256, which
                                      // stands for 1, and so appear in the listing beside the 128.
                                      ct.redMul = 128;
                                      ct.alphaAdd = -20;
                                      b.WriteColorTransform(ct, true);
                                      b.WriteU16(300);
                                      b.WriteString("box");
                                      b.WriteU16(9);
                                  }));
                     }),
                     "place2 depth 4 modify id 2 matrix 0.5 -0.33333 0.0001 1 40 -60 cxform mul "
                     "128 256 256 256 add 0 0 0 -20 ratio 300 name \"box\" clipdepth 9"});
    cases.push_back({"clip events with an explicit mask", Movie([](MovieWriter& m) {
                         // The handler's own flags are 0x0004 but the declared mask is 0x8000. The
                         // compiler would derive the mask from the handler, so the listing has to
                         // state it.
                         m.Record(TAG_PLACE_FLAGGED,
                                  Bytes("80 0100 0000 0080 0400 02000000 0700 0000"));
                     }),
                     "events mask 0x8000 {"});
    cases.push_back({"clip events with leading records", Movie([](MovieWriter& m) {
                         // The word after the depth is 0x0040 where the regular blocks hold zero,
                         // and the last four bytes are too few for a handler's flags and length.
                         // The block is kept as hex.
                         m.Record(TAG_PLACE_FLAGGED, Bytes("80 0100 4000 0000 0100 0000"));
                     }),
                     "events 40000000 01000000"});
    cases.push_back({"shape with style index widths wider than needed", Movie([](MovieWriter& m) {
                         m.Record(TAG_SHAPE_FORM1, Shape([](BitWriter& b) {
                                      // One fill style needs a 1-bit index. The width is written
                                      // as "bits 4 0", so the shape still prints as a statement.
                                      b.WriteBits(4, 4);  // fill index width 4
                                      b.WriteBits(0, 4);
                                      b.WriteBits(0, 1);
                                      b.WriteBits(0x02, 5);
                                      // The index takes the four bits declared above; another
                                      // width here would shift all that follows.
                                      b.WriteBits(1, 4);
                                      b.WriteBits(0, 6);
                                  }));
                     }),
                     "bits 4 0"});
    cases.push_back({"shape with an edge wider than needed", Movie([](MovieWriter& m) {
                         m.Record(TAG_SHAPE_FORM1, Shape([](BitWriter& b) {
                                      b.WriteBits(1, 4);
                                      b.WriteBits(0, 4);
                                      b.WriteBits(3, 2);   // straight edge
                                      // The stored width is two less than the real one, so 10
                                      // means 12 bits, while a delta of 5 needs four. Edges have
                                      // no word for their width, so the shape becomes a raw
                                      // record.
                                      b.WriteBits(10, 4);  // 12-bit deltas
                                      b.WriteBits(1, 1);
                                      b.WriteSignedBits(5, 12);
                                      b.WriteSignedBits(5, 12);
                                      b.WriteBits(0, 6);
                                  }));
                     }),
                     "record 2 "});
    cases.push_back({"shape whose records run past the record", Movie([](MovieWriter& m) {
                         m.Record(TAG_SHAPE_FORM1, Shape([](BitWriter& b) {
                                      b.WriteBits(1, 4);
                                      b.WriteBits(0, 4);
                                      // Ten bits are used, leaving six in the second byte: too few
                                      // for an edge's width, direction and deltas, and there is no
                                      // end record.
                                      b.WriteBits(3, 2);  // an edge and nothing after it
                                  }));
                     }),
                     "record 2 "});
    cases.push_back({"clip with a truncated last record", Movie([](MovieWriter& m) {
                         // A whole frame record, then a header promising five bytes with one
                         // present. The tail belongs to the clip, so it is printed indented inside
                         // its block.
                         m.Record(TAG_CLIP_DEFINITION, Bytes("0300 0100 4000 c518 01"));
                     }),
                     "  tail c51801"});
    cases.push_back({"label without its terminator", Movie([](MovieWriter& m) {
                         // A label statement would add the zero byte that is missing here, so the
                         // bytes are given raw.
                         m.Record(TAG_FRAME_NAME, Bytes("6162"));
                     }),
                     "record 43 6162"});
    cases.push_back({"remove with trailing bytes", Movie([](MovieWriter& m) {
                         // The depth takes two bytes; a remove statement would drop the third.
                         m.Record(TAG_REMOVE_AT_DEPTH, Bytes("010000"));
                     }),
                     "record 28 010000"});
    return cases;
}

TEST(SourcePrinter, DumpThenCompileGivesTheSameBytes) {
    for (const RoundTripCase& c : RoundTripCases()) {
        std::string text;
        std::string error;
        ASSERT_TRUE(PrintMovie(c.movie, PrintOptions(), text, error)) << c.name;
        EXPECT_NE(text.find(c.printed), std::string::npos) << c.name << "\n" << text;
        std::vector<uint8_t> compiled;
        SourceError compileError;
        // Default options suffice, as the listing holds all data as text. The listing goes into
        // the failure message, since the error's line number refers to it.
        ASSERT_TRUE(CompileMovieSource(text, CompileOptions(), compiled, compileError))
            << c.name << ": " << compileError.line << ": " << compileError.message << "\n" << text;
        EXPECT_EQ(Hex(compiled), Hex(c.movie)) << c.name << "\n" << text;
    }
}

TEST(SourcePrinter, CommentsGiveOffsetCodeNameAndLength) {
    std::vector<uint8_t> movie = Movie([](MovieWriter& m) {
        m.Record(TAG_BACKGROUND_COLOUR, Bytes("102030"));
        m.Record(99, std::vector<uint8_t>(40, 0xAB));
    });
    std::string text;
    std::string error;
    ASSERT_TRUE(PrintMovie(movie, PrintOptions(), text, error));
    // Offsets point at a record's header: 0x15 plus two header bytes and a body of three gives
    // 0x1a for the next, and that plus 2 + 40 gives 0x44 for the frame.
    EXPECT_NE(text.find("background #102030  ; @0x000015 code 9 BACKGROUND_COLOUR length 3\n"),
              std::string::npos)
        << text;
    // A long hex run continues on further lines; the comment stays on the first.
    EXPECT_NE(text.find("abababab \\  ; @0x00001a code 99 UNKNOWN length 40\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("frame  ; @0x000044 code 1 FRAME_END length 0 (frame 0)\n"),
              std::string::npos)
        << text;
}

TEST(SourcePrinter, RejectsWhatIsNotAMovie) {
    // The inputs fail in different ways but share one message: no bytes; a signature out of order;
    // a declared length of 7, less than the eight bytes before the rectangle; a rectangle whose
    // width field of 31 promises 124 bits that are not there.
    const char* inputs[] = {"", "515a56 06 15000000", "51565a 06 07000000 00 0000 0000",
                            "51565a 06 15000000 f8"};
    for (const char* hex : inputs) {
        std::string text;
        std::string error;
        EXPECT_FALSE(PrintMovie(Bytes(hex), PrintOptions(), text, error)) << hex;
        EXPECT_EQ(error, "not a movie");
    }
}

}  // namespace
}  // namespace qvz
