// Record printer. Each record is decoded with the player's field readers into
// the lines of its statement; the lines are compiled again and kept only when
// they give the record's bytes, else the record is printed as
// `record CODE <hex>`. Every record line carries a comment with its offset,
// code, name and body length. Clip bodies are printed recursively up to a
// fixed nesting depth, deeper ones raw.
#include "authoring/source_printer.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "authoring/edit_field_source.h"
#include "authoring/shape_printer.h"
#include "authoring/source_compiler.h"
#include "authoring/source_lexer.h"
#include "authoring/source_values.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "format/tag_reader.h"

namespace qvz {

namespace {

// Turns the bytes of a movie into source lines and checks them as it goes. PrintMovie validates
// the prefix, has PrintHeader write the opening line, then hands the remaining bytes to
// Printer::Records. Records cuts them into records, asks Structured for a statement and lets
// Compiles decide whether that statement may stand. A clip sends its body back through Records one
// level deeper. A false from Structured leads to the raw form, so its helpers may give up halfway.
constexpr int MAX_PRINT_NESTING = 16;
constexpr const char* INDENT = "  ";

using Lines = std::vector<std::string>;

class Printer {
public:
    explicit Printer(const PrintOptions& options) : options_(options) {}

    // The records of data[start, size) and any incomplete bytes after them.
    void Records(const uint8_t* data, int32_t size, int32_t start, int64_t base, int depth,
                 Lines& out);

private:
    // False asks for the raw form and may leave half-built lines behind, which Records overwrites.
    // True promises at least one entry in lines, because Records edits lines[0].
    bool Structured(int32_t code, TagReader& body, int64_t base, int depth, Lines& lines);
    bool PlaceFlagged(TagReader& r, Lines& lines);
    bool ClipEvents(TagReader& r, std::string& head, Lines& lines);
    void Actions(const uint8_t* bytes, size_t length, std::string& head, Lines& lines);
    bool Clip(TagReader& r, int64_t base, int depth, Lines& lines);
    bool Names(TagReader& r, std::string& text);
    bool Compiles(const Lines& lines, const uint8_t* bytes, size_t length);

    // Held by reference, so the caller's options must outlive the printer; PrintMovie keeps both
    // within one call.
    const PrintOptions& options_;
};

std::string Comment(int64_t offset, int32_t code, int32_t length) {
    const char* name = RecordCodeName(code);
    char text[96];
    // snprintf cuts the text at 95 characters, so a long record name shortens the comment and
    // cannot run past the buffer.
    std::snprintf(text, sizeof text, "  ; @0x%06" PRIx64 " code %" PRId32 " %s length %" PRId32,
                  offset, code, name ? name : "UNKNOWN", length);
    return text;
}

std::string Hex(const uint8_t* bytes, size_t length) {
    return FormatHexBytes(bytes, length, "    ");
}

// The comment ends the first physical line of a statement (after its
// continuation mark, if the statement goes on).
void AddComment(std::string& statement, const std::string& comment) {
    size_t newline = statement.find('\n');
    statement.insert(newline == std::string::npos ? statement.size() : newline, comment);
}

// An entry can hold several physical lines when its hex wraps. Just the first of them moves; the
// continuation lines keep their own four spaces. Blocks pass 1 as from, which leaves the opening
// line where it is.
void Indent(Lines& lines, size_t from) {
    for (size_t i = from; i < lines.size(); i++) lines[i].insert(0, INDENT);
}

// base is the file position of data[0], so base plus a position in data is what the comments
// report. For a clip body at 0x20 the first nested record, after the four bytes of id and frame
// count, is reported at 0x24.
void Printer::Records(const uint8_t* data, int32_t size, int32_t start, int64_t base, int depth,
                      Lines& out) {
    TagReader reader;
    reader.data = data;
    reader.position = start;
    int frame = 0;
    while (reader.ReadRecordHeader(size) >= 0) {
        int32_t code = reader.recordCode;
        int32_t bodyStart = reader.position;
        int32_t length = reader.recordEnd - bodyStart;
        // A six-byte header is the long form. The same code and length can be framed either way,
        // so the choice has to survive into the text.
        bool longHeader = bodyStart - reader.recordStart == 6;
        int64_t offset = base + reader.recordStart;
        TagReader body;
        body.Attach(data + bodyStart, length);
        Lines lines;
        std::string framing;
        // The keyword appears just where the record departs from the framing that
        // DefaultLongHeader gives for its code and length; without it the recompiled header would
        // differ.
        if (longHeader != DefaultLongHeader(code, size_t(length)))
            framing = longHeader ? "long " : "short ";
        // A read past the body's end sets overrun and makes the text meaningless. The flag is
        // tested after Structured has done its reading, and before the cost of a compile.
        bool ok = Structured(code, body, base + bodyStart, depth, lines) && !body.overrun;
        if (ok) {
            lines[0].insert(0, framing);
            // The comparison starts at the record header, so the framing word must already be in
            // place. Nested records are compiled again with every enclosing clip: one that lies
            // three clips deep goes through up to four compiles.
            ok = Compiles(lines, data + reader.recordStart,
                          size_t(reader.recordEnd - reader.recordStart));
        }
        // Replaces whatever Structured left, including the lines of nested records, with one raw
        // statement made from the code and the body bytes.
        if (!ok) {
            lines.assign(1, framing + "record " + std::to_string(code) + " " +
                                Hex(data + bodyStart, size_t(length)));
            // With an empty body there is no hex after the code, so the separating space is
            // removed.
            if (length == 0) lines[0].pop_back();
        }
        std::string comment = Comment(offset, code, length);
        // Frames count from 0 and start afresh in each clip, since the counter is local to this
        // call. The second frame end of a timeline is marked (frame 1).
        if (code == TAG_FRAME_END && ok) comment += " (frame " + std::to_string(frame) + ")";
        AddComment(lines[0], comment);
        // Counted even when the record was printed raw, so later frame numbers stay right.
        if (code == TAG_FRAME_END) frame++;
        for (std::string& line : lines) out.push_back(std::move(line));
        // The body was read through a separate reader, so this one still stands at the body's
        // start and must be moved to the next header.
        reader.position = reader.recordEnd;
    }
    // Bytes that do not form a whole record are kept as a tail statement; dropping them would make
    // the recompiled movie shorter than the input.
    if (reader.position < size) {
        char note[64];
        std::snprintf(note, sizeof note, "  ; @0x%06" PRIx64 " incomplete record, %" PRId32 " bytes",
                      base + reader.position, size - reader.position);
        std::string line = "tail " + Hex(data + reader.position, size_t(size - reader.position));
        AddComment(line, note);
        out.push_back(line);
    }
}

// Uses the same action syntax as the printing, so that mnemonic blocks can be read back. A compile
// error counts as a plain no, and its message is dropped. Sizes are compared before memcmp, which
// keeps it inside both buffers.
bool Printer::Compiles(const Lines& lines, const uint8_t* bytes, size_t length) {
    std::string text;
    for (const std::string& line : lines) text += line + "\n";
    CompileOptions options;
    options.actions = options_.actions;
    std::vector<uint8_t> compiled;
    SourceError error;
    return CompileRecordSource(text, options, compiled, error) && compiled.size() == length &&
           std::memcmp(compiled.data(), bytes, length) == 0;
}

// Reads the fields in stored order and writes them as one statement. Body bytes left unread are
// not reported here: the text cannot carry them, so the comparison in Compiles fails and the
// record goes raw.
bool Printer::Structured(int32_t code, TagReader& r, int64_t base, int depth, Lines& lines) {
    std::string text;
    switch (code) {
        case TAG_FRAME_END: text = "frame"; break;
        case TAG_TIMELINE_END: text = "end"; break;
        case TAG_FRAME_NAME: text = "label " + QuoteString(r.ReadString()); break;
        case TAG_BACKGROUND_COLOUR: text = "background " + FormatColour(r.ReadRGBA(false), false); break;
        case TAG_PLACE_SIMPLE: {
            // One read per statement keeps the fields in order, because the operands of + may be
            // evaluated in either order.
            text = "place " + std::to_string(r.ReadU16());
            text += " depth " + std::to_string(r.ReadU16());
            text += " " + FormatMatrix(r.ReadMatrix());
            // The colour transform is optional and has no flag; its presence shows just by bytes
            // remaining after the matrix.
            if (r.BytesLeft() > 0) text += " " + FormatColorTransform(r.ReadColorTransform(false), false);
            break;
        }
        case TAG_PLACE_FLAGGED: return PlaceFlagged(r, lines);
        case TAG_REMOVE_WITH_ID: {
            text = "remove " + std::to_string(r.ReadU16());
            text += " depth " + std::to_string(r.ReadU16());
            break;
        }
        case TAG_REMOVE_AT_DEPTH: text = "remove depth " + std::to_string(r.ReadU16()); break;
        case TAG_CLIP_DEFINITION: return Clip(r, base, depth, lines);
        case TAG_SHAPE_FORM1:
        case TAG_SHAPE_FORM2:
        case TAG_SHAPE_FORM3: {
            int form = code == TAG_SHAPE_FORM1 ? 1 : code == TAG_SHAPE_FORM2 ? 2 : 3;
            text = "shape " + std::to_string(r.ReadU16()) + " form " + std::to_string(form);
            Rect b = r.ReadRect();
            text += " bounds " + std::to_string(b.xmin) + " " + std::to_string(b.xmax) + " " +
                    std::to_string(b.ymin) + " " + std::to_string(b.ymax) + " {";
            lines.push_back(text);
            if (!PrintShapeBody(r, form == 3, lines)) return false;
            // Indenting comes before the closing brace is added, and starts at 1, so both the
            // opening line and the brace stay at the outer level.
            Indent(lines, 1);
            lines.push_back("}");
            return true;
        }
        case TAG_MORPH: {
            text = "morph " + std::to_string(r.ReadU16());
            // The two rectangles are stored one after the other, so the order of the keys must
            // match the order of the reads.
            for (const char* key : {" bounds ", " endbounds "}) {
                Rect b = r.ReadRect();
                text += key + std::to_string(b.xmin) + " " + std::to_string(b.xmax) + " " +
                        std::to_string(b.ymin) + " " + std::to_string(b.ymax);
            }
            lines.push_back(text + " {");
            if (!PrintMorphBody(r, lines)) return false;
            Indent(lines, 1);
            lines.push_back("}");
            return true;
        }
        case TAG_EXPORT_NAMES:
            text = "export";
            if (!Names(r, text)) return false;
            break;
        case TAG_IMPORT_NAMES:
            text = "import " + QuoteString(r.ReadString());
            if (!Names(r, text)) return false;
            break;
        case TAG_SOUND_DATA: {
            constexpr uint32_t SOUND_MP3 = 2;
            text = "sound " + std::to_string(r.ReadU16());
            char format[8];
            uint32_t formatByte = r.ReadU8();
            std::snprintf(format, sizeof format, "0x%02x", formatByte);
            text += " format " + std::string(format) + " samples " + std::to_string(r.ReadU32());
            // The high four bits of the format byte name the codec, and MP3 data has an extra
            // 16-bit field in front. A byte of 0x2f gives 2 and prints a delay; 0x3f gives 3 and
            // does not.
            if (formatByte >> 4 == SOUND_MP3) text += " delay " + std::to_string(r.ReadU16());
            if (r.BytesLeft() > 0) text += " " + Hex(r.data + r.position, size_t(r.BytesLeft()));
            break;
        }
        case TAG_PLAY_SOUND: {
            text = "playsound " + std::to_string(r.ReadU16());
            uint32_t flags = r.ReadU8();
            // The high four bits are the mode, left out when zero; the low four say which fields
            // follow, in this order. Flags 0x15 print mode 1, then in and loops.
            if (flags >> 4) text += " mode " + std::to_string(flags >> 4);
            if (flags & 0x01) text += " in " + std::to_string(r.ReadU32());
            if (flags & 0x02) text += " out " + std::to_string(r.ReadU32());
            if (flags & 0x04) text += " loops " + std::to_string(r.ReadU16());
            if (flags & 0x08) {
                text += " envelope";
                uint32_t count = r.ReadU8();
                // The count comes from the record, so the loop also stops on overrun and does not
                // go on adding points that are not there.
                for (uint32_t i = 0; i < count && !r.overrun; i++) {
                    text += " " + std::to_string(r.ReadU32());
                    text += " " + std::to_string(r.ReadU16());
                    text += " " + std::to_string(r.ReadU16());
                }
            }
            break;
        }
        case TAG_BITMAP_ZLIB:
        case TAG_BITMAP_ZLIB_ALPHA: {
            constexpr uint32_t LAST_MAPPED_FORMAT = 3;
            text = "bitmap " + std::to_string(r.ReadU16()) + " lossless";
            if (code == TAG_BITMAP_ZLIB_ALPHA) text += " alpha";
            uint32_t format = r.ReadU8();
            text += " format " + std::to_string(format);
            text += " width " + std::to_string(r.ReadU16());
            text += " height " + std::to_string(r.ReadU16());
            // The byte holds the number of colours less one, so 255 prints as 256. Formats above 3
            // have no such byte, and reading one would take the first byte of the image data.
            if (format <= LAST_MAPPED_FORMAT) text += " colours " + std::to_string(r.ReadU8() + 1);
            if (r.BytesLeft() > 0) text += " " + Hex(r.data + r.position, size_t(r.BytesLeft()));
            break;
        }
        case TAG_BITMAP_JPEG_OWN_TABLES:
            text = "bitmap " + std::to_string(r.ReadU16()) + " jpeg";
            if (r.BytesLeft() > 0) text += " " + Hex(r.data + r.position, size_t(r.BytesLeft()));
            break;
        case TAG_DROP_CHARACTER: text = "drop " + std::to_string(r.ReadU16()); break;
        case TAG_EDIT_FIELD:
            text = PrintEditField(r);
            // An empty text means the field has no source form, and the record is printed raw.
            if (text.empty()) return false;
            break;
        case TAG_FRAME_ACTIONS: {
            text = "actions";
            Actions(r.data, size_t(r.recordEnd), text, lines);
            // Actions finishes text with a brace or hex while appending the block to lines, so the
            // opening line can be put in front just afterwards.
            lines.insert(lines.begin(), text);
            return true;
        }
        default: return false;
    }
    lines.push_back(text);
    return true;
}

// Appends id and name pairs. The stored count is not printed; if it promises more pairs than the
// body holds, the reader overruns and the result is false.
bool Printer::Names(TagReader& r, std::string& text) {
    uint32_t count = r.ReadU16();
    for (uint32_t i = 0; i < count && !r.overrun; i++) {
        text += " " + std::to_string(r.ReadU16());
        text += " " + QuoteString(r.ReadString());
    }
    return !r.overrun;
}

// Each flag bit announces one field, and the fields are read in the order of the tests. Flags 0x26
// give id, matrix and name. The result is always true; an overrun in r is left for Records to
// notice.
bool Printer::PlaceFlagged(TagReader& r, Lines& lines) {
    uint32_t flags = r.ReadU8();
    std::string text = "place2 depth " + std::to_string(r.ReadU16());
    if (flags & 0x01) text += " modify";
    if (flags & 0x02) text += " id " + std::to_string(r.ReadU16());
    if (flags & 0x04) text += " " + FormatMatrix(r.ReadMatrix());
    if (flags & 0x08) text += " " + FormatColorTransform(r.ReadColorTransform(true), true);
    if (flags & 0x10) text += " ratio " + std::to_string(r.ReadU16());
    if (flags & 0x20) text += " name " + QuoteString(r.ReadString());
    if (flags & 0x40) text += " clipdepth " + std::to_string(r.ReadU16());
    Lines handlers;
    if (flags & 0x80) {
        text += " events";
        // ClipEvents works on a copy, so when it gives up r still stands at the first event byte
        // and its overrun flag is untouched. The hex below then covers the whole event block.
        TagReader block = r;
        if (!ClipEvents(block, text, handlers)) {
            handlers.clear();
            text += " " + Hex(r.data + r.position, size_t(r.BytesLeft()));
        }
        r.position = r.recordEnd;
    }
    lines.push_back(text);
    for (std::string& line : handlers) lines.push_back(std::move(line));
    return true;
}

// The block form of clip actions: one zero leading word, the union mask,
// the handlers and their zero terminator filling the rest of the record.
bool Printer::ClipEvents(TagReader& r, std::string& head, Lines& lines) {
    if (r.ReadU16() != 0) return false;
    uint32_t mask = r.ReadU16();
    uint32_t unionMask = 0;
    while (!r.overrun) {
        uint32_t events = r.ReadU16();
        // A zero event mask is the terminator, not a handler.
        if (events == 0) break;
        uint32_t length = r.ReadU32();
        // The length must fit the bytes left before it is used as a pointer range or cast to a
        // signed step.
        if (r.overrun || length > uint32_t(r.BytesLeft())) return false;
        std::string line = "on " + FormatEventMask(events);
        Lines block;
        Actions(r.data + r.position, length, line, block);
        r.position += int32_t(length);
        lines.push_back(INDENT + line);
        for (std::string& inner : block) lines.push_back(INDENT + inner);
        unionMask |= events;
    }
    // The loop also ends on overrun, without a terminator. Bytes after the terminator have no
    // place in the block form either, so both cases are refused. head is not changed before this
    // point, which lets PlaceFlagged append hex to it.
    if (r.overrun || r.BytesLeft() != 0) return false;
    // The stored mask is normally the union of the handlers' masks and is then left out. Handlers
    // 0x01 and 0x10 give 0x11; a stored 0x13 would be printed.
    if (mask != unionMask) head += " mask " + FormatEventMask(mask);
    head += " {";
    lines.push_back("}");
    return true;
}

// Completes an `actions` or `on` line: a block of mnemonics when the action
// syntax gives one, hex otherwise.
void Printer::Actions(const uint8_t* bytes, size_t length, std::string& head, Lines& lines) {
    Lines mnemonics;
    // The mnemonics gather in a list of their own, so nothing from a failed disassembly reaches
    // lines.
    if (options_.actions && options_.actions->Disassemble(bytes, length, mnemonics)) {
        head += " {";
        for (std::string& line : mnemonics) lines.push_back(INDENT + line);
        lines.push_back("}");
        return;
    }
    if (length > 0) head += " " + Hex(bytes, length);
}

bool Printer::Clip(TagReader& r, int64_t base, int depth, Lines& lines) {
    // Top-level records have depth 0, so clips at depths 0 to 15 are opened and one at depth 16 is
    // printed raw. This bounds the recursion.
    if (depth >= MAX_PRINT_NESTING) return false;
    uint32_t id = r.ReadU16();
    uint32_t frames = r.ReadU16();
    if (r.overrun) return false;
    lines.push_back("clip " + std::to_string(id) + " frames " + std::to_string(frames) + " {");
    Records(r.data, r.recordEnd, r.position, base, depth + 1, lines);
    // Every enclosing clip shifts the nested lines once more as it returns, so the indentation
    // matches the nesting without passing it down.
    Indent(lines, 1);
    lines.push_back("}");
    return true;
}

void PrintHeader(const std::vector<uint8_t>& movie, int32_t headerEnd, Lines& out) {
    TagReader r;
    r.Attach(movie.data(), int32_t(movie.size()));
    r.position = 3;
    uint32_t version = r.ReadU8();
    uint32_t declared = r.ReadU32();
    Rect b = r.ReadRect();
    uint32_t rate = r.ReadU16();
    uint32_t count = r.ReadU16();
    std::string head = "movie version " + std::to_string(version);
    std::string fields = " rect " + std::to_string(b.xmin) + " " + std::to_string(b.xmax) + " " +
                         std::to_string(b.ymin) + " " + std::to_string(b.ymax) +
                         " rate " + FormatScaled(rate, 8) + " frames " + std::to_string(count);
    std::string length = " length " + std::to_string(declared);
    std::vector<uint8_t> compiled;
    SourceError error;
    // The trial states the length outright, because its source has no records and the stored value
    // describes the whole movie.
    bool exact = CompileMovieSource(head + fields + length, CompileOptions(), compiled, error) &&
                 compiled.size() == size_t(headerEnd) &&
                 std::memcmp(compiled.data(), movie.data(), compiled.size()) == 0;
    // A length equal to the file size can be left out of the text; any other value must be printed
    // to be kept.
    if (declared == movie.size()) length.clear();
    if (exact) {
        out.push_back(head + fields + length);
        return;
    }
    // The raw header bytes run to the end of the line.
    out.push_back(head + length + " header " + Hex(movie.data() + 8, size_t(headerEnd - 8)));
}

}  // namespace

bool PrintMovie(const std::vector<uint8_t>& movie, const PrintOptions& options, std::string& out,
                std::string& error) {
    // The loader's checks, on the whole file whatever its declared length.
    size_t size = movie.size();
    // The size test comes first, so the prefix bytes and the one after them exist before anything
    // below reads them.
    bool magic = size > size_t(MOVIE_PREFIX_LENGTH) && std::memcmp(movie.data(), "QVZ", 3) == 0;
    // Little-endian: bytes 10 01 00 00 (hex) give 0x110, or 272. A value with the top bit set
    // turns negative and fails the test against the prefix length.
    int32_t declared = magic ? int32_t(uint32_t(movie[4]) | uint32_t(movie[5]) << 8 |
                                       uint32_t(movie[6]) << 16 | uint32_t(movie[7]) << 24)
                             : 0;
    int32_t headerEnd = magic ? MovieHeaderLength(movie[MOVIE_PREFIX_LENGTH]) : 0;
    if (!magic || declared < MOVIE_PREFIX_LENGTH || size_t(headerEnd) > size ||
        size > size_t(INT32_MAX)) {
        error = "not a movie";
        return false;
    }
    Lines lines;
    PrintHeader(movie, headerEnd, lines);
    Printer printer(options);
    // The data begins at file offset 0, hence base 0, and the walk starts behind the header.
    printer.Records(movie.data(), int32_t(size), headerEnd, 0, 0, lines);
    out.clear();
    for (const std::string& line : lines) out += line + "\n";
    return true;
}

}  // namespace qvz
