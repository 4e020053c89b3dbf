// Statement compiler of the movie source. Each statement line becomes one
// record (framed short unless its body needs the long header or the line
// starts with `long`); block statements read their lines up to the matching
// "}". Nesting of clip blocks is capped so that no source recurses without
// bound.
#include "authoring/source_compiler.h"

#include <algorithm>
#include <map>

#include "authoring/edit_field_source.h"
#include "authoring/media_import.h"
#include "authoring/shape_encoder.h"
#include "authoring/source_values.h"
#include "authoring/text_records.h"
#include "format/record_codes.h"

namespace qvz {

namespace {

// Compiles movie source into record bytes. The source is lexed into lines, and one compiler object
// walks them with a shared line index: the block loop takes a line, the keyword table picks a
// reader, the reader fills a body and returns its code, and the statement step frames the result.
// Readers of braced blocks move the same index past their closing line before returning. Errors go
// into one shared slot that the loops test, so compilation ends soon after the first failure, and
// bytes produced since then are dropped with it.
constexpr int MAX_CLIP_NESTING = 16;
// The short header has six bits for the length, and the value 63 is taken as the sign that a
// 32-bit length follows.
constexpr uint32_t SHORT_LENGTH_LIMIT = 0x3F;

// A closing brace counts as the end of a block when it stands alone on its line.
bool IsBlockEnd(const SourceLine& line) {
    return line.tokens.size() == 1 && line.tokens[0].kind == TokenKind::CLOSE;
}

// Holds references to the lines, the options and the error slot, so all three must outlive it. The
// line index and the embedded fonts carry over from statement to statement, which makes one object
// good for one compilation.
class Compiler {
public:
    Compiler(const std::vector<SourceLine>& lines, const CompileOptions& options,
             SourceError& error)
        : lines_(lines), options_(options), error_(error) {}

    bool Movie(std::vector<uint8_t>& movie);
    // Compiles bare records without a "movie" line. An empty source succeeds with no bytes, and
    // the frame count is dropped because no header stores it.
    bool Records(std::vector<uint8_t>& records) {
        int frames = 0;
        Block(records, 0, false, frames);
        return !error_.Set();
    }

    // Statement readers (the table below maps keywords to them).
    int32_t FrameEnd(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t TimelineEnd(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Label(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Background(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t PlaceSimple(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t PlaceFlagged(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Remove(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Clip(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Shape(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Morph(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Export(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Import(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t FrameActions(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Bitmap(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Sound(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t PlaySound(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Drop(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Font(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t StaticText(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t EditField(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t RawRecord(TokenCursor& cursor, BitWriter& body, int depth);
    int32_t Button(TokenCursor& cursor, BitWriter& body, int depth);

private:
    void Block(std::vector<uint8_t>& out, int depth, bool nested, int& frames);
    void Statement(TokenCursor& cursor, std::vector<uint8_t>& out, int depth, int& frames);
    int32_t RecordBody(TokenCursor& cursor, const std::string& keyword,
                       std::vector<uint8_t>& body, int depth);
    void ClipEvents(TokenCursor& cursor, BitWriter& body);
    void ButtonPart(TokenCursor& cursor, BitWriter& parts);
    uint32_t ButtonConditions(TokenCursor& cursor);
    void Actions(TokenCursor& cursor, std::vector<uint8_t>& bytes);
    void Names(TokenCursor& cursor, BitWriter& body);
    void SoundStart(TokenCursor& cursor, BitWriter& body);
    int32_t Media(TokenCursor& cursor, bool bitmap, BitWriter& body);
    bool BlockLines(std::vector<SourceLine>& inner);
    void Keyword(TokenCursor& cursor, const char* word);
    std::string ZeroFreeString(TokenCursor& cursor, const char* what);

    std::string MediaPath(const std::string& name) const;

    const std::vector<SourceLine>& lines_;
    const CompileOptions& options_;
    // Fonts embedded so far, for the texts that use them.
    std::map<uint32_t, EmbeddedFont> fonts_;
    SourceError& error_;
    // The next line to read. While a statement is being read it already points past that
    // statement's line, which is where a block's first inner line stands.
    size_t index_ = 0;
};

// Reads the header line, compiles the rest as the outermost block and then puts the file together.
// The order matters, as the frame count and the file length are known only after the records
// exist.
bool Compiler::Movie(std::vector<uint8_t>& movie) {
    if (lines_.empty()) {
        error_.line = 1;
        error_.message = "the source starts with the 'movie' header line";
        return false;
    }
    TokenCursor cursor(lines_[index_++], error_);
    if (!cursor.Accept("movie")) {
        cursor.Fail("the source starts with the 'movie' header line");
        return false;
    }
    uint32_t version = 6;
    Rect frameRect{0, 550 * 20, 0, 400 * 20};
    int64_t rateWord = 12 << 8;
    int64_t frameCount = -1;
    int64_t declared = -1;
    std::vector<uint8_t> rawHeader;
    bool haveRaw = false;
    // Header fields may come in any order, and a repeated field overrides the earlier one.
    while (!cursor.AtEnd() && !cursor.Failed()) {
        std::string key = cursor.Word("a header field");
        if (key == "version") version = uint32_t(cursor.Integer("version", 0, 255));
        else if (key == "rect") frameRect = cursor.ReadRect();
        else if (key == "rate") rateWord = cursor.Scaled("frame rate", 8, 17);
        else if (key == "frames") frameCount = cursor.Integer("frame count", 0, 0xFFFF);
        else if (key == "length") declared = cursor.Integer("declared length", 0, 0xFFFFFFFF);
        else if (key == "header") {
            cursor.HexBytes(rawHeader);
            haveRaw = true;
        } else {
            cursor.Fail("unknown header field '" + key + "'");
        }
    }
    // The field is an unsigned 8.8 number: 12 frames per second is 12 * 256 = 3072. A negative
    // rate has no form in it.
    if (rateWord < 0) cursor.Fail("the frame rate is 0 .. 255.996");
    if (error_.Set()) return false;
    std::vector<uint8_t> records;
    int frames = 0;
    Block(records, 0, false, frames);
    if (error_.Set()) return false;

    BitWriter file;
    file.WriteBytes("QVZ", 3);
    file.WriteU8(version);
    file.WriteU32(0);  // the declared length, patched below
    // Raw header bytes replace the rectangle, rate and frame count together, so those fields have
    // no effect when "header" is given.
    if (haveRaw) {
        file.WriteBytes(rawHeader);
    } else {
        file.WriteRect(frameRect);
        file.WriteU16(uint32_t(rateWord));
        file.WriteU16(uint32_t(frameCount >= 0 ? frameCount : frames));
    }
    file.WriteBytes(records);
    movie = file.TakeBytes();
    // A declared length is written even when it differs from the real one. The real length counts
    // the whole file with its header; 300 bytes are stored as 44, 1, 0, 0 from offset 4 on.
    uint32_t length = uint32_t(declared >= 0 ? declared : int64_t(movie.size()));
    for (int i = 0; i < 4; i++) movie[4 + size_t(i)] = uint8_t(length >> (8 * i));
    return true;
}

// Compiles statements into out until its block ends. The outermost block ends with the lines and a
// nested one with its closing brace; the other ending is an error in either case. The caller's
// frame counter grows with the frame ends found directly in this block.
void Compiler::Block(std::vector<uint8_t>& out, int depth, bool nested, int& frames) {
    while (!error_.Set()) {
        if (index_ >= lines_.size()) {
            if (nested) {
                error_.line = lines_.back().number;
                error_.message = "missing '}' at the end of the clip";
            }
            return;
        }
        const SourceLine& line = lines_[index_++];
        if (IsBlockEnd(line)) {
            if (!nested) {
                error_.line = line.number;
                error_.message = "'}' without an open block";
            }
            return;
        }
        TokenCursor cursor(line, error_);
        Statement(cursor, out, depth, frames);
    }
}

// Reads one line's optional framing word and keyword, then appends the finished record to out.
// Nothing is framed after an error, so a reader's -1 never becomes a record code.
void Compiler::Statement(TokenCursor& cursor, std::vector<uint8_t>& out, int depth,
                         int& frames) {
    bool forceLong = cursor.Accept("long");
    bool forceShort = !forceLong && cursor.Accept("short");
    std::string keyword = cursor.Word("a statement");
    if (cursor.Failed()) return;
    std::vector<uint8_t> body;
    // These bytes go into the stream as they stand, without a record header, which is why a
    // framing word makes no sense here.
    if (keyword == "tail") {
        if (forceLong || forceShort) cursor.Fail("'tail' has no framing");
        cursor.HexBytes(out);
        return;
    }
    int32_t code = RecordBody(cursor, keyword, body, depth);
    if (error_.Set()) return;
    bool longHeader = forceLong || (!forceShort && DefaultLongHeader(code, body.size()));
    // This can happen only after "short", since the default already picks the long header from 63
    // bytes on. A longer body would spill into the code's bits.
    if (!longHeader && body.size() >= SHORT_LENGTH_LIMIT) {
        cursor.Fail("a body of " + std::to_string(body.size()) + " bytes needs the long header");
        return;
    }
    if (code == TAG_FRAME_END) frames++;
    AppendRecord(out, code, body, longHeader);
}

// Each statement keyword has a reader that writes the record's body and
// returns its code (-1 after an error).
using StatementReader = int32_t (Compiler::*)(TokenCursor&, BitWriter&, int depth);

// Ties a keyword to the member function that reads the rest of its statement. A reader gets the
// nesting depth as well, though only the clip reader makes use of it.
struct StatementEntry {
    const char* keyword;
    StatementReader read;
};

// A new statement needs a reader with the common signature and an entry here; a keyword without an
// entry is reported as unknown.
const StatementEntry STATEMENTS[] = {
    {"frame", &Compiler::FrameEnd},         {"end", &Compiler::TimelineEnd},
    {"label", &Compiler::Label},            {"background", &Compiler::Background},
    {"place", &Compiler::PlaceSimple},      {"place2", &Compiler::PlaceFlagged},
    {"remove", &Compiler::Remove},          {"clip", &Compiler::Clip},
    {"shape", &Compiler::Shape},            {"morph", &Compiler::Morph},
    {"export", &Compiler::Export},          {"import", &Compiler::Import},
    {"button", &Compiler::Button},          {"actions", &Compiler::FrameActions},   {"bitmap", &Compiler::Bitmap},
    {"sound", &Compiler::Sound},            {"playsound", &Compiler::PlaySound},
    {"drop", &Compiler::Drop},              {"record", &Compiler::RawRecord},
    {"font", &Compiler::Font},              {"text", &Compiler::StaticText},
    {"editfield", &Compiler::EditField},
};

// Reads the statement after its keyword; the cursor must be at the end of
// its line afterwards (blocks have consumed their lines already).
int32_t Compiler::RecordBody(TokenCursor& cursor, const std::string& keyword,
                             std::vector<uint8_t>& bytes, int depth) {
    BitWriter body;
    int32_t code = -1;
    bool known = false;
    for (const StatementEntry& entry : STATEMENTS)
        if (keyword == entry.keyword) {
            code = (this->*entry.read)(cursor, body, depth);
            known = true;
        }
    if (!known) cursor.Fail("unknown statement '" + keyword + "'");
    // A block statement passes this too: its cursor still stands on the opening line, just after
    // the brace, however many lines the reader has consumed.
    cursor.ExpectEnd();
    bytes = body.TakeBytes();
    return code;
}

int32_t Compiler::FrameEnd(TokenCursor&, BitWriter&, int) { return TAG_FRAME_END; }

int32_t Compiler::TimelineEnd(TokenCursor&, BitWriter&, int) { return TAG_TIMELINE_END; }

int32_t Compiler::Label(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteString(ZeroFreeString(cursor, "the label"));
    return TAG_FRAME_NAME;
}

int32_t Compiler::Background(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteRGBA(cursor.Colour(false), false);
    return TAG_BACKGROUND_COLOUR;
}

// The colour transform is optional, but nothing in the body marks its presence. A reader of the
// record can tell it only from the bytes left after the matrix.
int32_t Compiler::PlaceSimple(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    Keyword(cursor, "depth");
    body.WriteU16(uint32_t(cursor.Integer("depth", 0, 0xFFFF)));
    Keyword(cursor, "matrix");
    body.WriteMatrix(cursor.ReadMatrixTerms());
    if (cursor.Accept("cxform")) body.WriteColorTransform(cursor.ReadColorTransformTerms(false), false);
    return TAG_PLACE_SIMPLE;
}

// The first word selects the record: "depth" removes by depth alone, while an id in front of it
// gives the form that stores the id before the depth.
int32_t Compiler::Remove(TokenCursor& cursor, BitWriter& body, int) {
    int32_t code = TAG_REMOVE_AT_DEPTH;
    if (!cursor.Accept("depth")) {
        code = TAG_REMOVE_WITH_ID;
        body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
        Keyword(cursor, "depth");
    }
    body.WriteU16(uint32_t(cursor.Integer("depth", 0, 0xFFFF)));
    return code;
}

int32_t Compiler::Shape(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    Keyword(cursor, "form");
    int64_t form = cursor.Integer("shape form", 1, 3);
    Keyword(cursor, "bounds");
    body.WriteRect(cursor.ReadRect());
    cursor.ExpectOpen();
    cursor.ExpectEnd();
    // The block is read only if the opening line was right; otherwise the encoder would start on
    // lines whose brace may never have been opened. On success it leaves the index after the
    // closing brace.
    if (!error_.Set()) CompileShapeBlock(lines_, index_, form == 3, body, error_);
    return form == 1 ? TAG_SHAPE_FORM1 : form == 2 ? TAG_SHAPE_FORM2 : TAG_SHAPE_FORM3;
}

int32_t Compiler::Morph(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    Keyword(cursor, "bounds");
    body.WriteRect(cursor.ReadRect());
    Keyword(cursor, "endbounds");
    body.WriteRect(cursor.ReadRect());
    cursor.ExpectOpen();
    cursor.ExpectEnd();
    // As with plain shapes, the encoder takes over the shared line index and must return it past
    // the block's end.
    if (!error_.Set()) CompileMorphBlock(lines_, index_, body, error_);
    return TAG_MORPH;
}

int32_t Compiler::Export(TokenCursor& cursor, BitWriter& body, int) {
    Names(cursor, body);
    return TAG_EXPORT_NAMES;
}

int32_t Compiler::Import(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteString(ZeroFreeString(cursor, "the library address"));
    Names(cursor, body);
    return TAG_IMPORT_NAMES;
}

int32_t Compiler::FrameActions(TokenCursor& cursor, BitWriter& body, int) {
    std::vector<uint8_t> actions;
    Actions(cursor, actions);
    body.WriteBytes(actions);
    return TAG_FRAME_ACTIONS;
}

// "bitmap ID "file"", "bitmap ID jpeg HEX" or
// "bitmap ID lossless [alpha] format F width W height H [colours N] HEX".
int32_t Compiler::Bitmap(TokenCursor& cursor, BitWriter& body, int) {
    constexpr uint32_t LAST_MAPPED_FORMAT = 3;
    body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    // A quoted string means a media file. The id is already in the body, and the importer supplies
    // both the remaining bytes and the record code.
    if (cursor.PeekKind(TokenKind::STRING)) return Media(cursor, true, body);
    int32_t code = TAG_BITMAP_JPEG_OWN_TABLES;
    if (cursor.Accept("lossless")) {
        code = cursor.Accept("alpha") ? TAG_BITMAP_ZLIB_ALPHA : TAG_BITMAP_ZLIB;
        Keyword(cursor, "format");
        uint32_t format = uint32_t(cursor.Integer("bitmap format", 0, 255));
        body.WriteU8(format);
        Keyword(cursor, "width");
        body.WriteU16(uint32_t(cursor.Integer("width", 0, 0xFFFF)));
        Keyword(cursor, "height");
        body.WriteU16(uint32_t(cursor.Integer("height", 0, 0xFFFF)));
        if (format <= LAST_MAPPED_FORMAT) {
            Keyword(cursor, "colours");
            // Stored as one less than the count, so that 256 colours fit in a byte as 255.
            body.WriteU8(uint32_t(cursor.Integer("colour count", 1, 256) - 1));
        }
    } else if (!cursor.Accept("jpeg")) {
        // Reading goes on after this failure, which is harmless: the recorded error keeps the
        // statement step from framing the body.
        cursor.Fail("expected a file name, 'lossless' or 'jpeg'");
    }
    std::vector<uint8_t> data;
    cursor.HexBytes(data);
    body.WriteBytes(data);
    return code;
}

int32_t Compiler::PlaySound(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteU16(uint32_t(cursor.Integer("sound id", 0, 0xFFFF)));
    SoundStart(cursor, body);
    return TAG_PLAY_SOUND;
}

int32_t Compiler::Drop(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    return TAG_DROP_CHARACTER;
}

// "record CODE HEX": CODE is a record name or a number 0..1023.
int32_t Compiler::RawRecord(TokenCursor& cursor, BitWriter& body, int) {
    std::string name = cursor.Word("a record code");
    int64_t number = 0;
    // Names are tried before numbers. The limit of 1023 comes from the header word, which has ten
    // bits left for the code beside the six of the length.
    int32_t code = RecordCodeFromName(name.c_str());
    if (code < 0 && ParseInteger(name, number) && number >= 0 && number <= 1023)
        code = int32_t(number);
    if (code < 0 && !cursor.Failed()) cursor.Fail("unknown record code '" + name + "'");
    std::vector<uint8_t> raw;
    cursor.HexBytes(raw);
    body.WriteBytes(raw);
    return code;
}

void Compiler::Keyword(TokenCursor& cursor, const char* word) {
    if (!cursor.Accept(word)) cursor.Fail(std::string("expected '") + word + "'");
}

// Strings are stored with a terminating zero, so one inside the text would end it early and shift
// every field after it.
std::string Compiler::ZeroFreeString(TokenCursor& cursor, const char* what) {
    std::string text = cursor.String(what);
    if (text.find('\0') != std::string::npos)
        cursor.Fail(std::string(what) + " cannot hold a zero byte");
    return text;
}

int32_t Compiler::PlaceFlagged(TokenCursor& cursor, BitWriter& body, int) {
    Keyword(cursor, "depth");
    uint32_t depth = uint32_t(cursor.Integer("depth", 0, 0xFFFF));
    uint32_t flags = 0;
    // The flag byte leads the record but is complete only after the last option has been read, so
    // the fields wait in a buffer of their own.
    BitWriter fields;
    // The options are tried once, in the order of their flag bits, and the fields are stored in
    // that same order. A word out of order is left over and rejected at the end of the line.
    if (cursor.Accept("modify")) flags |= 0x01;
    if (cursor.Accept("id")) {
        flags |= 0x02;
        fields.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    }
    if (cursor.Accept("matrix")) {
        flags |= 0x04;
        fields.WriteMatrix(cursor.ReadMatrixTerms());
    }
    if (cursor.Accept("cxform")) {
        flags |= 0x08;
        fields.WriteColorTransform(cursor.ReadColorTransformTerms(true), true);
    }
    if (cursor.Accept("ratio")) {
        flags |= 0x10;
        fields.WriteU16(uint32_t(cursor.Integer("ratio", 0, 0xFFFF)));
    }
    if (cursor.Accept("name")) {
        flags |= 0x20;
        fields.WriteString(ZeroFreeString(cursor, "the instance name"));
    }
    if (cursor.Accept("clipdepth")) {
        flags |= 0x40;
        fields.WriteU16(uint32_t(cursor.Integer("clip depth", 0, 0xFFFF)));
    }
    if (cursor.Accept("events")) {
        flags |= 0x80;
        ClipEvents(cursor, fields);
    }
    body.WriteU8(flags);
    body.WriteU16(depth);
    body.WriteBytes(fields.Bytes());
    return TAG_PLACE_FLAGGED;
}

// "events HEX..." (the block as bytes) or "events [mask M] {" with one
// "on MASK ..." line a handler.
void Compiler::ClipEvents(TokenCursor& cursor, BitWriter& body) {
    // An explicit mask lets the source store a summary of events that differs from what the
    // handlers add up to; without one the union of their masks is written.
    bool haveMask = false;
    uint32_t mask = 0;
    if (cursor.Accept("mask")) {
        std::string text = cursor.Word("an event mask");
        haveMask = true;
        if (!cursor.Failed() && !ParseEventMask(text, mask)) cursor.Fail("bad event mask '" + text + "'");
    }
    if (!cursor.PeekKind(TokenKind::OPEN)) {
        // In the raw form the mask is part of the hex bytes, so a separate one would have nowhere
        // to go.
        if (haveMask) cursor.Fail("expected '{' after the event mask");
        std::vector<uint8_t> raw;
        cursor.HexBytes(raw);
        body.WriteBytes(raw);
        return;
    }
    cursor.ExpectOpen();
    cursor.ExpectEnd();
    BitWriter handlers;
    uint32_t unionMask = 0;
    while (!error_.Set()) {
        if (index_ >= lines_.size()) {
            error_.line = lines_.back().number;
            error_.message = "missing '}' at the end of the events";
            return;
        }
        const SourceLine& line = lines_[index_++];
        if (IsBlockEnd(line)) break;
        TokenCursor handler(line, error_);
        if (!handler.Accept("on")) {
            handler.Fail("expected 'on EVENTS' and the handler's actions");
            return;
        }
        std::string text = handler.Word("an event mask");
        uint32_t events = 0;
        // A handler for no events is refused because a zero event word is what ends the handler
        // list.
        if (!handler.Failed() && (!ParseEventMask(text, events) || events == 0))
            handler.Fail("bad event mask '" + text + "'");
        std::vector<uint8_t> actions;
        // The actions may be a block of their own. Reading them moves the shared index past that
        // block, so the loop goes on with the line after its brace.
        Actions(handler, actions);
        handlers.WriteU16(events);
        // The byte count goes before the actions, which is why they are assembled into a separate
        // buffer first.
        handlers.WriteU32(uint32_t(actions.size()));
        handlers.WriteBytes(actions);
        unionMask |= events;
    }
    body.WriteU16(0);  // no leading records
    body.WriteU16(haveMask ? mask : unionMask);
    body.WriteBytes(handlers.Bytes());
    body.WriteU16(0);  // end of the handlers
}

// The rest of an `actions` or `on` line: hex bytes, or "{" and a block of
// mnemonics for the action syntax.
void Compiler::Actions(TokenCursor& cursor, std::vector<uint8_t>& bytes) {
    if (!cursor.PeekKind(TokenKind::OPEN)) {
        cursor.HexBytes(bytes);
        return;
    }
    cursor.ExpectOpen();
    cursor.ExpectEnd();
    if (error_.Set()) return;
    // The index has already passed the opening line, so that line is one back. It must be noted
    // before the block is taken, because that moves the index to the block's end.
    int startLine = lines_[index_ - 1].number;
    std::vector<SourceLine> inner;
    if (!BlockLines(inner)) return;
    // Checked after the block has been taken, so hex actions compile without an action syntax and
    // a block reports a clear error at its opening line.
    if (!options_.actions) {
        error_.line = startLine;
        error_.message = "no action assembler is available: write the actions as hex bytes";
        return;
    }
    // The opening line is the fallback position for an error to which the assembler assigns no
    // line of its own.
    int line = startLine;
    std::string message;
    if (!options_.actions->Assemble(inner, bytes, line, message)) {
        error_.line = line;
        error_.message = message;
    }
}

// Takes the lines up to the "}" matching an open brace just read.
bool Compiler::BlockLines(std::vector<SourceLine>& inner) {
    // Starts at one for the brace the caller has read. Braces inside the block raise and lower the
    // count, so inner blocks are passed on whole.
    int depth = 1;
    while (index_ < lines_.size()) {
        const SourceLine& line = lines_[index_++];
        for (const Token& token : line.tokens) {
            if (token.kind == TokenKind::OPEN) depth++;
            if (token.kind == TokenKind::CLOSE) depth--;
        }
        // The depth is tested after a whole line. The line that brings it to zero must hold
        // nothing but the brace, since other words on it would belong neither to the block nor to
        // the statement.
        if (depth == 0) {
            if (!IsBlockEnd(line)) {
                error_.line = line.number;
                error_.message = "'}' closes the block on a line of its own";
                return false;
            }
            return true;
        }
        inner.push_back(line);
    }
    error_.line = lines_.back().number;
    error_.message = "missing '}' at the end of the actions";
    return false;
}

int32_t Compiler::Clip(TokenCursor& cursor, BitWriter& body, int depth) {
    uint32_t id = uint32_t(cursor.Integer("character id", 0, 0xFFFF));
    int64_t frameCount = -1;
    // A given frame count is stored as it is, even if the clip holds a different number of frames;
    // otherwise the frame ends are counted.
    if (cursor.Accept("frames")) frameCount = cursor.Integer("frame count", 0, 0xFFFF);
    cursor.ExpectOpen();
    cursor.ExpectEnd();
    if (error_.Set()) return -1;
    // The movie's own block has depth 0, so clips may be nested 16 deep: the sixteenth is read at
    // depth 15, and a seventeenth, at depth 16, fails here.
    if (depth >= MAX_CLIP_NESTING) {
        cursor.Fail("clips are nested too deeply");
        return -1;
    }
    std::vector<uint8_t> records;
    // The clip has its own counter, so its frames do not add to those of the timeline that
    // contains it.
    int frames = 0;
    Block(records, depth + 1, true, frames);
    body.WriteU16(id);
    body.WriteU16(uint32_t(frameCount >= 0 ? frameCount : frames));
    body.WriteBytes(records);
    return TAG_CLIP_DEFINITION;
}

// "button ID [menu] {" with "part STATES ID layer L [matrix ...] [cxform
// ...]" and "on CONDITIONS [key N] ..." lines: a second-form definition.
int32_t Compiler::Button(TokenCursor& cursor, BitWriter& body, int) {
    uint32_t id = uint32_t(cursor.Integer("character id", 0, 0xFFFF));
    uint32_t menu = cursor.Accept("menu") ? 1 : 0;
    cursor.ExpectOpen();
    cursor.ExpectEnd();
    BitWriter parts;
    // The handlers are kept until the block ends, because the last one is written differently from
    // the others and the parts must come first in the body.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> actions;
    while (!error_.Set()) {
        if (index_ >= lines_.size()) {
            error_.line = lines_.back().number;
            error_.message = "missing '}' at the end of the button";
            return -1;
        }
        const SourceLine& line = lines_[index_++];
        if (IsBlockEnd(line)) break;
        TokenCursor item(line, error_);
        if (item.Accept("part")) {
            ButtonPart(item, parts);
        } else if (item.Accept("on")) {
            uint32_t conditions = ButtonConditions(item);
            std::vector<uint8_t> bytes;
            Actions(item, bytes);
            actions.emplace_back(conditions, std::move(bytes));
        } else {
            item.Fail("expected 'part' or 'on' in a button");
        }
    }
    std::vector<uint8_t> partBytes = parts.TakeBytes();
    body.WriteU16(id);
    body.WriteU8(menu);
    // The offset counts from the start of this field: its own 2 bytes, the parts and the zero byte
    // that ends them. With 20 bytes of parts it is 23. Zero says that there are no actions.
    body.WriteU16(actions.empty() ? 0 : uint32_t(2 + partBytes.size() + 1));
    body.WriteBytes(partBytes);
    body.WriteU8(0);
    for (size_t i = 0; i < actions.size(); i++) {
        // The size covers the size field and the condition word, 4 bytes, as well as the actions.
        size_t size = 4 + actions[i].second.size();
        if (i + 1 < actions.size() && size > 0xFFFF) {
            cursor.Fail("a button's actions are longer than 65531 bytes");
            return -1;
        }
        // A size leads to the next handler and zero marks the last one. The last handler's length
        // is therefore not stored, and the 16-bit limit above does not apply to it.
        body.WriteU16(i + 1 == actions.size() ? 0 : uint32_t(size));
        body.WriteU16(actions[i].first);
        body.WriteBytes(actions[i].second);
    }
    return TAG_BUTTON_FORM2;
}

// Names joined with '|', each standing for bit i of names[i].
uint32_t NamedBits(TokenCursor& cursor, const std::string& text, const char* const* names, uint32_t count,
                   const char* what) {
    uint32_t bits = 0;
    // Cuts the text at each bar, the end of the text serving as the last one. "up|hit" with the
    // button states gives 1 for "up" and 8 for "hit", together 9. Running up to the text's size
    // inclusive makes an empty text or a trailing bar yield an empty name, which is refused.
    for (size_t at = 0; !cursor.Failed() && at <= text.size();) {
        size_t bar = std::min(text.find('|', at), text.size());
        std::string name = text.substr(at, bar - at);
        uint32_t bit = 0;
        for (uint32_t i = 0; i < count; i++)
            if (name == names[i]) bit = 1u << i;
        if (bit == 0) cursor.Fail(std::string("unknown ") + what + " '" + name + "'");
        bits |= bit;
        at = bar + 1;
    }
    return bits;
}

// Reads one part line and appends its record to the parts. The state flags come first, and at
// least one state is required, so a part never starts with the zero byte that ends the list.
void Compiler::ButtonPart(TokenCursor& cursor, BitWriter& parts) {
    static const char* const STATES[] = {"up", "over", "down", "hit"};
    std::string text = cursor.Word("the states of the part (up|over|down|hit)");
    uint32_t flags = NamedBits(cursor, text, STATES, 4, "button state");
    uint32_t character = uint32_t(cursor.Integer("character id", 0, 0xFFFF));
    Keyword(cursor, "layer");
    uint32_t layer = uint32_t(cursor.Integer("layer", 0, 0xFFFF));
    // The matrix and the colour transform have no presence flag in a part, so both are written in
    // every case, with their default values when the line leaves them out.
    Matrix matrix;
    if (cursor.Accept("matrix")) matrix = cursor.ReadMatrixTerms();
    ColorTransform colours;
    if (cursor.Accept("cxform")) colours = cursor.ReadColorTransformTerms(true);
    cursor.ExpectEnd();
    parts.WriteU8(flags);
    parts.WriteU16(character);
    parts.WriteU16(layer);
    parts.WriteMatrix(matrix);
    parts.WriteColorTransform(colours, true);
}

// Transition names joined with '|' (bits 0..8), then "key N" (bits 9..15).
uint32_t Compiler::ButtonConditions(TokenCursor& cursor) {
    static const char* const TRANSITIONS[] = {"enter",   "leave",      "press",     "release", "dragout",
                                              "dragin",  "releaseout", "menuenter", "menuexit"};
    uint32_t conditions = 0;
    // A key may stand alone, without a transition. The nine transitions fill bits 0 to 8.
    if (!cursor.PeekWord("key")) {
        std::string text = cursor.Word("the transitions (enter|leave|press|release|...)");
        conditions = NamedBits(cursor, text, TRANSITIONS, 9, "button transition");
    }
    // The key sits above the transitions: key 13 adds 13 * 512 = 6656, and the limit of 127 keeps
    // the result within 16 bits.
    if (cursor.Accept("key")) conditions |= uint32_t(cursor.Integer("key number", 1, 127)) << 9;
    return conditions;
}

// Pairs of a character id and a quoted name, preceded by their count.
void Compiler::Names(TokenCursor& cursor, BitWriter& body) {
    // The count precedes the pairs but is known only at the end of the line, so the pairs are
    // collected first.
    BitWriter pairs;
    uint32_t count = 0;
    while (!cursor.AtEnd() && !cursor.Failed()) {
        pairs.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
        pairs.WriteString(ZeroFreeString(cursor, "the name"));
        count++;
    }
    if (count > 0xFFFF) cursor.Fail("too many names in one record");
    body.WriteU16(count);
    body.WriteBytes(pairs.Bytes());
}

// "sound ID "file.wav"" or "sound ID format F samples N [delay D] HEX".
int32_t Compiler::Sound(TokenCursor& cursor, BitWriter& body, int) {
    body.WriteU16(uint32_t(cursor.Integer("character id", 0, 0xFFFF)));
    if (cursor.PeekKind(TokenKind::STRING)) return Media(cursor, false, body);
    constexpr uint32_t SOUND_MP3 = 2;
    if (!cursor.Accept("format")) cursor.Fail("expected a file name or 'format'");
    uint32_t format = uint32_t(cursor.Integer("sound format", 0, 255));
    Keyword(cursor, "samples");
    uint32_t samples = uint32_t(cursor.Integer("sample count", 0, 0xFFFFFFFF));
    body.WriteU8(format);
    body.WriteU32(samples);
    // The high four bits of the format byte name the codec. Compressed sound carries a start delay
    // between the sample count and the data, in the same place where the MP3 importer writes its
    // zero.
    if (format >> 4 == SOUND_MP3) {
        if (!cursor.Accept("delay")) cursor.Fail("a compressed sound gives its 'delay'");
        body.WriteU16(uint32_t(cursor.Integer("start delay", 0, 0xFFFF)));
    }
    std::vector<uint8_t> data;
    cursor.HexBytes(data);
    body.WriteBytes(data);
    return TAG_SOUND_DATA;
}

// Sound-start parameters: each field that is given sets its flag bit.
void Compiler::SoundStart(TokenCursor& cursor, BitWriter& body) {
    // The mode fills the high four bits of the flag byte and the presence bits the low four. Mode
    // 1 with "loops 3" gives 0x14, followed by the bytes 3 and 0.
    uint32_t mode = cursor.Accept("mode") ? uint32_t(cursor.Integer("start mode", 0, 15)) : 0;
    uint32_t flags = mode << 4;
    BitWriter fields;
    if (cursor.Accept("in")) {
        flags |= 0x01;
        fields.WriteU32(uint32_t(cursor.Integer("in-point", 0, 0xFFFFFFFF)));
    }
    if (cursor.Accept("out")) {
        flags |= 0x02;
        fields.WriteU32(uint32_t(cursor.Integer("out-point", 0, 0xFFFFFFFF)));
    }
    if (cursor.Accept("loops")) {
        flags |= 0x04;
        fields.WriteU16(uint32_t(cursor.Integer("loop count", 0, 0xFFFF)));
    }
    if (cursor.Accept("envelope")) {
        flags |= 0x08;
        BitWriter points;
        uint32_t count = 0;
        // The points run to the end of the line, three numbers each, so an envelope has to be the
        // last item of the statement.
        while (!cursor.AtEnd() && !cursor.Failed()) {
            points.WriteU32(uint32_t(cursor.Integer("envelope position", 0, 0xFFFFFFFF)));
            points.WriteU16(uint32_t(cursor.Integer("left level", 0, 0xFFFF)));
            points.WriteU16(uint32_t(cursor.Integer("right level", 0, 0xFFFF)));
            count++;
        }
        // The number of points is stored in a single byte.
        if (count > 255) cursor.Fail("an envelope has at most 255 points");
        fields.WriteU8(count);
        fields.WriteBytes(points.Bytes());
    }
    body.WriteU8(flags);
    body.WriteBytes(fields.Bytes());
}

// A definition made from a media file named by the next string.
std::string Compiler::MediaPath(const std::string& name) const {
    // The media directory goes in front of relative names. A name that starts with a slash, or an
    // empty directory setting, leaves the name as it was written.
    if (!options_.mediaDirectory.empty() && (name.empty() || name[0] != '/'))
        return options_.mediaDirectory + "/" + name;
    return name;
}

// "font ID "file" name "Name" [bold] [italic] chars "characters"": the
// outlines of those characters from a real font file.
int32_t Compiler::Font(TokenCursor& cursor, BitWriter& body, int) {
    FontRecordRequest request;
    request.id = uint16_t(cursor.Integer("font id", 0, 0xFFFF));
    std::string file = cursor.String("the font file name");
    request.path = MediaPath(file);
    Keyword(cursor, "name");
    request.name = ZeroFreeString(cursor, "the font name");
    request.bold = cursor.Accept("bold");
    request.italic = cursor.Accept("italic");
    Keyword(cursor, "chars");
    request.characters = ZeroFreeString(cursor, "the characters");
    // The values are checked together before the font file is opened, so a bad line is reported as
    // such and not as a font problem.
    if (cursor.Failed()) return -1;
    std::vector<uint8_t> bytes;
    std::string message;
    // The builder also gets the font table's entry for this id, which later text statements look
    // up. Indexing creates the entry even if building fails, but the error then ends the
    // compilation.
    if (!BuildFontRecord(request, bytes, fonts_[request.id], message)) {
        cursor.Fail(file + ": " + message);
        return -1;
    }
    body.WriteBytes(bytes);
    return TAG_FONT_FORM2;
}

// "text ID bounds X0 X1 Y0 Y1 font FID height H colour #rrggbb at X Y "text"":
// one line of static text in an embedded font.
int32_t Compiler::StaticText(TokenCursor& cursor, BitWriter& body, int) {
    TextRecordRequest request;
    request.id = uint16_t(cursor.Integer("character id", 0, 0xFFFF));
    Keyword(cursor, "bounds");
    request.bounds = cursor.ReadRect();
    Keyword(cursor, "font");
    request.fontId = uint16_t(cursor.Integer("font id", 0, 0xFFFF));
    Keyword(cursor, "height");
    request.height = int32_t(cursor.Integer("height", 1, 0xFFFF));
    Keyword(cursor, "colour");
    request.colour = cursor.Colour(false);
    Keyword(cursor, "at");
    request.x = int32_t(cursor.Integer("x", -32768, 32767));
    request.y = int32_t(cursor.Integer("y", -32768, 32767));
    request.text = ZeroFreeString(cursor, "the text");
    if (cursor.Failed()) return -1;
    // The font must be embedded earlier in the source. The table belongs to the whole compilation,
    // so a font defined inside a clip also serves texts after that clip.
    auto font = fonts_.find(request.fontId);
    if (font == fonts_.end()) {
        cursor.Fail("font " + std::to_string(request.fontId) + " is not embedded above");
        return -1;
    }
    std::vector<uint8_t> bytes;
    std::string message;
    if (!BuildTextRecord(request, font->second, bytes, message)) {
        cursor.Fail(message);
        return -1;
    }
    body.WriteBytes(bytes);
    return TAG_TEXT_FORM1;
}

int32_t Compiler::EditField(TokenCursor& cursor, BitWriter& body, int) {
    // A false result comes with an error already recorded through the cursor, so -1 needs no
    // message here.
    return CompileEditField(cursor, body) ? TAG_EDIT_FIELD : -1;
}

int32_t Compiler::Media(TokenCursor& cursor, bool bitmap, BitWriter& body) {
    std::string name = cursor.String("the file name");
    if (cursor.Failed()) return -1;
    std::string path = MediaPath(name);
    std::vector<uint8_t> file;
    std::string message;
    MediaRecord record;
    // The import runs only if the file could be read, and both steps share one message variable,
    // so the failure shown is that of the step that stopped.
    if (!ReadMediaFile(path, file, message) ||
        !(bitmap ? ImportBitmap(file, record, message) : ImportSound(file, record, message))) {
        cursor.Fail(name + ": " + message);
        return -1;
    }
    body.WriteBytes(record.body);
    return record.code;
}

// Runs the lexer and copies its line and message into the error slot on failure; on success the
// slot is left alone.
bool Lex(std::string_view source, std::vector<SourceLine>& lines, SourceError& error) {
    int line = 0;
    std::string message;
    if (LexSource(source, lines, line, message)) return true;
    error.line = line;
    error.message = message;
    return false;
}

}  // namespace

// Gives the framing used when the source does not name one. A body of 62 bytes is short unless its
// code demands the long header; 63 bytes always need the long one.
bool DefaultLongHeader(int32_t code, size_t bodyLength) {
    return bodyLength >= SHORT_LENGTH_LIMIT || RecordNeedsLongHeader(code);
}

// Appends the header word and the body, low byte first. Code 9 with 3 bytes gives 9 * 64 + 3 =
// 579, stored as 0x43, 0x02. The caller must ask for the long header from 63 bytes on, as nothing
// here checks the length.
void AppendRecord(std::vector<uint8_t>& out, int32_t code, const std::vector<uint8_t>& body,
                  bool longHeader) {
    uint32_t word = uint32_t(code) << 6 | (longHeader ? SHORT_LENGTH_LIMIT : uint32_t(body.size()));
    out.push_back(uint8_t(word));
    out.push_back(uint8_t(word >> 8));
    if (longHeader)
        for (int i = 0; i < 4; i++) out.push_back(uint8_t(body.size() >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
}

// Compiles a whole movie, header line included. The movie is assigned only on success; on failure
// the error holds the line and the message.
bool CompileMovieSource(std::string_view source, const CompileOptions& options,
                        std::vector<uint8_t>& movie, SourceError& error) {
    std::vector<SourceLine> lines;
    if (!Lex(source, lines, error)) return false;
    Compiler compiler(lines, options, error);
    return compiler.Movie(movie);
}

// Compiles statements without a header line. On failure the records may hold the statements
// finished before the error, so the result must be tested before they are used.
bool CompileRecordSource(std::string_view source, const CompileOptions& options,
                         std::vector<uint8_t>& records, SourceError& error) {
    std::vector<SourceLine> lines;
    if (!Lex(source, lines, error)) return false;
    Compiler compiler(lines, options, error);
    return compiler.Records(records);
}

}  // namespace qvz
