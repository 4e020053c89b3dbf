// The movie loader fed in pieces of every size: header checks, the one
// buffer, header parsing, frame counting and data events; text downloads
// with their growth, terminator and failure paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "authoring/movie_writer.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "geom/pool.h"

namespace qvz {
namespace {

// Counts the loader's calls and answers its questions from plain fields, so a test sets levelZero
// or seekResult and then watches which calls follow.
class RecordingHooks : public LoaderHooks {
public:
    int dataEvents = 0;
    int starts = 0;
    int viewUpdates = 0;
    bool levelZero = true;
    bool scriptsEnabled = false;
    int seekResult = STEP_NEED_DATA;
    std::vector<std::string> texts;
    std::vector<bool> results;

    void DispatchDataEvent(MovieRoot&) override { dataEvents++; }
    bool IsLevelZero(const MovieRoot&) override { return levelZero; }
    bool ScriptsEnabled() override { return scriptsEnabled; }
    int SeekToFirstFrame(MovieRoot&) override { return seekResult; }
    // Enabling scripts here is what keeps a later CheckFirstFrame from starting the movie a second
    // time.
    void StartMovie(MovieRoot&) override {
        starts++;
        scriptsEnabled = true;
    }
    void UpdateViewAndInvalidate(MovieRoot&) override { viewUpdates++; }
    void DeliverText(const LoadTarget&, char* text, size_t length, bool success) override {
        results.push_back(success);
        texts.push_back(text ? std::string(text, length) : std::string("<none>"));
        // The zero stands one past the reported length and is not counted in it.
        if (text) {
            EXPECT_EQ(text[length], 0);
        }
        FreeText(text);
    }
};

// Three frames with a different record in each, then the timeline end. The 100-byte body of the
// last is too long for the six-bit length field, so both record header forms occur.
std::vector<uint8_t> ThreeFrameMovie() {
    MovieWriter writer;
    BitWriter colour;
    colour.WriteRGBA(PackRGBA(1, 2, 3, 255), false);
    writer.Record(TAG_BACKGROUND_COLOUR, colour);
    writer.FrameEnd();
    BitWriter label;
    label.WriteString("second");
    writer.Record(TAG_FRAME_NAME, label);
    writer.FrameEnd();
    writer.Record(TAG_FRAME_ACTIONS, std::vector<uint8_t>(100, 0));  // long header
    writer.FrameEnd();
    writer.TimelineEnd();
    return writer.Finish();
}

void PushInPieces(MovieRoot& movie, const std::vector<uint8_t>& bytes, size_t piece) {
    for (size_t at = 0; at < bytes.size(); at += piece)
        movie.PushBytes(bytes.data() + at, std::min(piece, bytes.size() - at));
}

// Ends of the FRAME_END records of a movie, found independently of the loader.
std::vector<size_t> FrameEndOffsets(const std::vector<uint8_t>& bytes, size_t firstRecord) {
    std::vector<size_t> ends;
    size_t at = firstRecord;
    while (at + 2 <= bytes.size()) {
        // Low byte first; the low six bits are the length and the rest is the code. A word of 0x43
        // would be code 1 with a body of 3 bytes.
        uint32_t word = bytes[at] | bytes[at + 1] << 8;
        size_t length = word & 0x3F;
        size_t header = 2;
        // A full length field is a marker: the real length follows in four bytes. For the 100-byte
        // record this moves on by 6 + 100 = 106.
        if (length == 0x3F) {
            length = bytes[at + 2] | bytes[at + 3] << 8 | bytes[at + 4] << 16 |
                     size_t(bytes[at + 5]) << 24;
            header = 6;
        }
        at += header + length;
        // The position has already moved past the record, so what is stored is the offset just
        // after the frame end.
        if ((word >> 6) == TAG_FRAME_END) ends.push_back(at);
    }
    return ends;
}

// However the bytes are cut, the loaded state must be the same. Only the number of data events
// depends on the pieces, and it is worked out separately for each size.
TEST(MovieRootPieces, SameStateForEveryPieceSize) {
    std::vector<uint8_t> bytes = ThreeFrameMovie();
    const size_t pieces[] = {1, 2, 7, 8, 21, 1024, bytes.size()};
    for (size_t piece : pieces) {
        RecordingHooks hooks;
        MovieRoot movie(&hooks);
        PushInPieces(movie, bytes, piece);
        SCOPED_TRACE("piece " + std::to_string(piece));
        EXPECT_EQ(movie.loadStatus, LOAD_OK);
        EXPECT_TRUE(movie.headerParsed);
        EXPECT_EQ(movie.limit, int32_t(bytes.size()));
        EXPECT_EQ(movie.declaredLength, int32_t(bytes.size()));
        EXPECT_EQ(movie.lastFrameLoaded, ALL_FRAMES_LOADED);
        EXPECT_EQ(movie.frameCount, 3);
        EXPECT_EQ(movie.frameRect.xmax, 550 * 20);
        EXPECT_EQ(movie.frameInterval, 83);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.end(), movie.buffer));
        // Data events: one per frame end held while the movie was incomplete.
        size_t lastIncomplete = ((bytes.size() - 1) / piece) * piece;
        auto ends = FrameEndOffsets(bytes, size_t(movie.startPosition));
        // For 100 bytes in pieces of 50, lastIncomplete is (99 / 50) * 50 = 50, the bytes held
        // before the final push. A frame end at 60 would arrive with the completing piece and not
        // count; a movie pushed whole gives 0 and no events.
        int expected = int(std::count_if(ends.begin(), ends.end(),
                                         [&](size_t end) { return end <= lastIncomplete; }));
        EXPECT_EQ(hooks.dataEvents, expected);
        movie.FinishLoad(true);
        // Finishing successfully sends one more event, whatever came before.
        EXPECT_EQ(hooks.dataEvents, expected + 1);
    }
}

// Stops one byte short of each frame end and then adds that byte, so a frame must count exactly
// when its last byte arrives. Before the first is complete the value is -1. After the third it is
// 2, not ALL_FRAMES_LOADED, because the timeline end has not arrived.
TEST(MovieRootPieces, FramesCountAsTheyArrive) {
    std::vector<uint8_t> bytes = ThreeFrameMovie();
    MovieRoot movie;
    auto ends = FrameEndOffsets(bytes, size_t(MovieHeaderLength(bytes[8])));
    size_t held = 0;
    for (size_t i = 0; i < ends.size(); i++) {
        movie.PushBytes(bytes.data() + held, ends[i] - 1 - held);
        EXPECT_EQ(movie.lastFrameLoaded, int32_t(i) - 1) << "frame " << i << " not yet held";
        movie.PushBytes(bytes.data() + ends[i] - 1, 1);
        held = ends[i];
        EXPECT_EQ(movie.lastFrameLoaded, int32_t(i));
        EXPECT_EQ(movie.scanPosition, int32_t(ends[i]));
    }
}

TEST(MovieRootHeader, DeclaredLengthsAndMagic) {
    struct Case {
        const char* name;
        std::vector<uint8_t> prefix;
        int32_t status;
    };
    // Bytes 4 to 7 are the declared length, low byte first. The smallest one accepted is 8, the
    // size of this prefix itself. A top byte of 0x80 makes it negative as a signed number, and
    // 0x7F keeps it positive but far too large to allocate.
    const Case cases[] = {
        {"length 7 rejected", {'Q', 'V', 'Z', 6, 7, 0, 0, 0}, LOAD_NOT_A_MOVIE},
        {"length 8 accepted", {'Q', 'V', 'Z', 6, 8, 0, 0, 0}, LOAD_OK},
        {"negative length rejected", {'Q', 'V', 'Z', 6, 0, 0, 0, 0x80}, LOAD_NOT_A_MOVIE},
        {"wrong first byte", {'X', 'V', 'Z', 6, 30, 0, 0, 0}, LOAD_NOT_A_MOVIE},
        {"wrong third byte", {'Q', 'V', 'X', 6, 30, 0, 0, 0}, LOAD_NOT_A_MOVIE},
        {"beyond the memory budget", {'Q', 'V', 'Z', 6, 0xFF, 0xFF, 0xFF, 0x7F}, LOAD_NO_MEMORY},
    };
    for (const Case& c : cases) {
        MovieRoot movie;
        // Fed one byte at a time, so the verdict must be reached with the eighth byte and no more
        // input.
        for (uint8_t byte : c.prefix) movie.PushBytes(&byte, 1);
        EXPECT_EQ(movie.loadStatus, c.status) << c.name;
        EXPECT_EQ(movie.buffer != nullptr, c.status == LOAD_OK) << c.name;
        EXPECT_FALSE(movie.headerParsed) << c.name;
    }
}

// A declared length of 8 is used up by the prefix, so no room is left for the rest of the header.
// The load is not an error, but the frame values keep their defaults.
TEST(MovieRootHeader, LengthEightIsCompleteAndNeverParsed) {
    std::vector<uint8_t> prefix = {'Q', 'V', 'Z', 6, 8, 0, 0, 0};
    MovieRoot movie;
    movie.PushBytes(prefix.data(), prefix.size());
    EXPECT_EQ(movie.loadStatus, LOAD_OK);
    EXPECT_FALSE(movie.headerParsed);
    EXPECT_EQ(movie.lastFrameLoaded, -1);
    EXPECT_EQ(movie.frameInterval, DEFAULT_FRAME_INTERVAL);
}

// After a failure further bytes are ignored, even those of a good movie, until ResetMovie clears
// the status.
TEST(MovieRootHeader, StatusIsTerminal) {
    std::vector<uint8_t> bad = {'Q', 'V', 'Q', 6, 30, 0, 0, 0};
    std::vector<uint8_t> good = ThreeFrameMovie();
    MovieRoot movie;
    movie.PushBytes(bad.data(), bad.size());
    movie.PushBytes(good.data(), good.size());
    EXPECT_EQ(movie.loadStatus, LOAD_NOT_A_MOVIE);
    EXPECT_EQ(movie.buffer, nullptr);
    movie.ResetMovie();
    movie.PushBytes(good.data(), good.size());
    EXPECT_EQ(movie.loadStatus, LOAD_OK);
    EXPECT_EQ(movie.lastFrameLoaded, ALL_FRAMES_LOADED);
}

// The rate word has eight fraction bits, and the interval is 1000 / rate in whole milliseconds,
// rounded down. 24 << 8 gives 41, and 0x0C80 is 12.5 frames a second and gives 80. A rate of zero
// cannot be divided by and falls back to the default.
TEST(MovieRootHeader, RatesAndIntervals) {
    struct Case {
        uint32_t rateWord;
        int32_t interval;
    };
    const Case cases[] = {{12 << 8, 83}, {24 << 8, 41}, {1 << 8, 1000}, {0x1E00, 33},
                          {0x0C80, 80}, {0, DEFAULT_FRAME_INTERVAL}};
    for (const Case& c : cases) {
        MovieHeader header;
        header.rateWord = c.rateWord;
        MovieWriter writer(header);
        writer.FrameEnd();
        std::vector<uint8_t> bytes = writer.Finish();
        MovieRoot movie;
        movie.PushBytes(bytes.data(), bytes.size());
        // Eight more fraction bits: the word becomes a 16.16 value.
        EXPECT_EQ(movie.frameRate, Fixed(c.rateWord << 8)) << c.rateWord;
        EXPECT_EQ(movie.frameInterval, c.interval) << c.rateWord;
    }
}

TEST(MovieRootHeader, WideRectangleWaitsForTheWholeHeader) {
    MovieHeader header;
    header.frameRect = {-0x10000000, 0x0FFFFFFF, -5, 0x7FFFFFF};  // 30-bit fields
    MovieWriter writer(header);
    writer.FrameEnd();
    std::vector<uint8_t> bytes = writer.Finish();
    // The header length follows from byte 8 alone, so the loader can know how much to wait for
    // before the rectangle is complete.
    int32_t headerLength = MovieHeaderLength(bytes[8]);
    ASSERT_GT(headerLength, 21);
    MovieRoot movie;
    // One byte short, so that parsing has to wait for the very last header byte.
    movie.PushBytes(bytes.data(), size_t(headerLength - 1));
    EXPECT_FALSE(movie.headerParsed);
    movie.PushBytes(bytes.data() + headerLength - 1, 1);
    EXPECT_TRUE(movie.headerParsed);
    EXPECT_EQ(movie.frameRect.xmin, -0x10000000);
    EXPECT_EQ(movie.frameRect.ymax, 0x7FFFFFF);
    EXPECT_EQ(movie.frameCount, 1);
    EXPECT_EQ(movie.startPosition, headerLength);
}

// The whole movie is pushed, but the declared length ends one byte inside the header. The loader
// must honour that limit and not read on into bytes it was given beyond it.
TEST(MovieRootHeader, DeclaredLengthTooShortForTheHeaderNeverParses) {
    std::vector<uint8_t> bytes = ThreeFrameMovie();
    int32_t declared = MovieHeaderLength(bytes[8]) - 1;
    for (int i = 0; i < 4; i++) bytes[4 + i] = uint8_t(declared >> (8 * i));
    MovieRoot movie;
    movie.PushBytes(bytes.data(), bytes.size());
    EXPECT_EQ(movie.limit, declared);
    EXPECT_FALSE(movie.headerParsed);
}

TEST(MovieRootPieces, BytesBeyondTheDeclaredLengthAreDropped) {
    std::vector<uint8_t> bytes = ThreeFrameMovie();
    size_t length = bytes.size();
    bytes.resize(length + 100, 0xEE);
    MovieRoot movie;
    // With pieces of 7 the end of the movie may fall inside a piece, so the loader has to cut a
    // piece as well as ignore whole ones.
    PushInPieces(movie, bytes, 7);
    EXPECT_EQ(movie.limit, int32_t(length));
    EXPECT_EQ(movie.lastFrameLoaded, ALL_FRAMES_LOADED);
}

TEST(MovieRootPieces, TruncatedMovieKeepsTheFramesItHolds) {
    std::vector<uint8_t> bytes = ThreeFrameMovie();
    auto ends = FrameEndOffsets(bytes, size_t(MovieHeaderLength(bytes[8])));
    RecordingHooks hooks;
    MovieRoot movie(&hooks);
    // Two complete frames and three bytes of the third. Both frame ends arrive in one push and
    // still give two data events; the failed finish adds none.
    movie.PushBytes(bytes.data(), ends[1] + 3);
    movie.FinishLoad(false);
    EXPECT_EQ(movie.lastFrameLoaded, 1);
    EXPECT_EQ(hooks.dataEvents, 2);
}

TEST(MovieRootFirstFrame, StartsOnceWhenFrameZeroIsHeld) {
    std::vector<uint8_t> bytes = ThreeFrameMovie();
    struct Case {
        const char* name;
        bool levelZero;
        int seekResult;
        size_t held;
        int starts;
        int viewUpdates;
    };
    // The third case starts although the seek still asks for data, because with the whole movie
    // held no more can come. Off level zero, neither a start nor a view update is expected.
    const Case cases[] = {
        {"frame 0 reached", true, STEP_DONE, 30, 1, 1},
        {"waiting for data", true, STEP_NEED_DATA, 30, 0, 1},
        {"whole movie held", true, STEP_NEED_DATA, bytes.size(), 1, 1},
        {"not level zero", false, STEP_DONE, 30, 0, 0},
    };
    for (const Case& c : cases) {
        RecordingHooks hooks;
        hooks.levelZero = c.levelZero;
        hooks.seekResult = c.seekResult;
        MovieRoot movie(&hooks);
        movie.PushBytes(bytes.data(), c.held);
        movie.CheckFirstFrame();
        movie.CheckFirstFrame();  // scripts are enabled after a start
        EXPECT_EQ(hooks.starts, c.starts) << c.name;
        // A lower bound, as pushing bytes may update the view as well; the number of starts has to
        // match exactly.
        EXPECT_GE(hooks.viewUpdates, c.viewUpdates) << c.name;
    }
}

// The download is finished through FinishLoad, after which the tests do not touch the pointer
// again.
MovieRoot* NewTextDownload(RecordingHooks& hooks) {
    LoadTarget target;
    target.kind = LoadTarget::Kind::OBJECT;
    return MovieRoot::CreateTextDownload(&hooks, target);
}

// 3000 letters in pieces from one byte up to more than the whole text, with several sizes close to
// 2048. The last two sizes deliver everything in a single push, and 2049 splits it into 2049 and
// 951.
TEST(MovieRootText, PiecesOfEverySizeGiveTheSameText) {
    std::string text;
    for (int i = 0; i < 3000; i++) text += char('a' + i % 26);
    const size_t pieces[] = {1, 2049, 2048, 2050, 4097, 65536};
    for (size_t piece : pieces) {
        RecordingHooks hooks;
        MovieRoot* download = NewTextDownload(hooks);
        ASSERT_NE(download, nullptr);
        std::vector<uint8_t> bytes(text.begin(), text.end());
        PushInPieces(*download, bytes, piece);
        download->FinishLoad(true);
        ASSERT_EQ(hooks.texts.size(), 1u);
        EXPECT_EQ(hooks.texts[0], text) << piece;
        EXPECT_TRUE(hooks.results[0]);
    }
}

TEST(MovieRootText, PieceThatFillsTheSpareBytesExactlyStillGetsItsTerminator) {
    RecordingHooks hooks;
    MovieRoot* download = NewTextDownload(hooks);
    std::vector<uint8_t> first(10, 'x');
    download->PushBytes(first.data(), first.size());
    // For a text download declaredLength is the room in the buffer and limit the bytes held, so
    // the difference is what fits without growing. Filling it exactly leaves no place for the
    // closing zero, which DeliverText checks.
    int32_t spare = download->declaredLength - download->limit;
    std::vector<uint8_t> exact(size_t(spare), 'y');
    download->PushBytes(exact.data(), exact.size());
    download->FinishLoad(true);
    ASSERT_EQ(hooks.texts.size(), 1u);
    EXPECT_EQ(hooks.texts[0].size(), size_t(10 + spare));
}

// No bytes and success give an empty text, not null. A failed download delivers null even though
// three bytes had arrived.
TEST(MovieRootText, EmptyAndFailedDownloads) {
    RecordingHooks hooks;
    NewTextDownload(hooks)->FinishLoad(true);
    MovieRoot* failed = NewTextDownload(hooks);
    failed->PushBytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    failed->FinishLoad(false);
    ASSERT_EQ(hooks.texts.size(), 2u);
    EXPECT_EQ(hooks.texts[0], "");
    EXPECT_TRUE(hooks.results[0]);
    EXPECT_EQ(hooks.texts[1], "<none>");
    EXPECT_FALSE(hooks.results[1]);
}

TEST(MovieRootText, OutOfMemoryDeliversFailureNotTruncatedText) {
    RecordingHooks hooks;
    MovieRoot* download = NewTextDownload(hooks);
    download->PushBytes(reinterpret_cast<const uint8_t*>("abc"), 3);
    size_t budget = MemoryBudget();
    // Setting the budget to what is already in use makes the next growth fail, while the three
    // bytes held remain.
    SetMemoryBudget(PlatformBytesInUse());
    std::vector<uint8_t> large(100000, 'z');
    download->PushBytes(large.data(), large.size());
    // Restored before the checks, so that a failing one cannot leave later tests without memory.
    SetMemoryBudget(budget);
    EXPECT_EQ(download->loadStatus, LOAD_NO_MEMORY);
    download->PushBytes(large.data(), 10);  // ignored after the failure
    // The caller reports success, but the earlier memory failure decides and the result is still
    // false.
    download->FinishLoad(true);
    ASSERT_EQ(hooks.results.size(), 1u);
    EXPECT_FALSE(hooks.results[0]);
}

}  // namespace
}  // namespace qvz
