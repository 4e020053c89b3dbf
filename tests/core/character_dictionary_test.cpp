// The character dictionary: every definition code stored as the right kind
// with a bounded view of its record, unknown codes skipped, ids and chains,
// drops, exports, fonts, sidecar records of buttons and fonts, sounds.
#include <gtest/gtest.h>

#include "core/define_records.h"
#include "core_fixture.h"

namespace qvz::test {
namespace {

constexpr uint8_t START = 0xAB;  // first byte the kind's parser reads
constexpr uint8_t LAST = 0xCD;   // last byte of the record

// Joins byte pieces end to end, so a body can mix packed rectangles with literal marker bytes.
Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The rectangle gets a writer of its own, so it comes back as whole bytes and Concat can put
// marker bytes or a second rectangle straight after it.
Bytes RectBytes(Rect r) {
    BitWriter w;
    w.WriteRect(r);
    return w.TakeBytes();
}

// One record to define and what the dictionary should hold for it. The expected definingCode is 0
// for clips, sounds and bitmaps, and the record's own code for shapes, texts, morphs, edit fields,
// buttons and fonts.
struct DefinitionCase {
    const char* name;
    int32_t code;
    Bytes body;  // after the id
    uint8_t kind;
    uint8_t definingCode;
};

TEST(CharacterDictionary, EveryDefinitionCodeStoresItsKindAndView) {
    const Rect bounds{-20, 400, 10, 90};
    Bytes rect = RectBytes(bounds);
    // START sits right after the fields the dictionary reads for itself, so finding it at the
    // start of the view shows how far that reading went. In "font 2" these are two flag bytes,
    // name length 1, 'F' and glyph count 3 as two bytes. In "edit field" the rectangle alone is
    // consumed, so START is itself the first flag byte.
    std::vector<DefinitionCase> cases = {
        {"shape 1", TAG_SHAPE_FORM1, Concat({rect, {START, LAST}}), KIND_SHAPE, 2},
        {"shape 2", TAG_SHAPE_FORM2, Concat({rect, {START, LAST}}), KIND_SHAPE, 22},
        {"shape 3", TAG_SHAPE_FORM3, Concat({rect, {START, LAST}}), KIND_SHAPE, 32},
        {"text 1", TAG_TEXT_FORM1, Concat({rect, {START, LAST}}), KIND_TEXT, 11},
        {"text 2", TAG_TEXT_FORM2, Concat({rect, {START, LAST}}), KIND_TEXT, 33},
        {"morph", TAG_MORPH, Concat({rect, rect, {START, LAST}}), KIND_MORPH, 46},
        {"edit field", TAG_EDIT_FIELD, Concat({rect, {START, 0x00, LAST}}), KIND_EDIT_TEXT, 37},
        {"button 1", TAG_BUTTON_FORM1, {START, LAST}, KIND_BUTTON, 7},
        {"button 2", TAG_BUTTON_FORM2, {0x01, START, LAST}, KIND_BUTTON, 34},
        {"font 1", TAG_FONT_FORM1, {START, LAST}, KIND_FONT, 10},
        {"font 2", TAG_FONT_FORM2, {0x01, 0x00, 1, 'F', 3, 0, START, LAST}, KIND_FONT, 48},
        {"clip", TAG_CLIP_DEFINITION, {4, 0, START, LAST}, KIND_CLIP, 0},
        {"sound", TAG_SOUND_DATA, {0x0E, 2, 0, 0, 0, START, LAST}, KIND_SOUND, 0},
        {"bitmap jpeg", TAG_BITMAP_JPEG_SHARED, {START, LAST}, KIND_BITMAP, 0},
        {"bitmap zlib", TAG_BITMAP_ZLIB, {START, LAST}, KIND_BITMAP, 0},
        {"bitmap own tables", TAG_BITMAP_JPEG_OWN_TABLES, {START, LAST}, KIND_BITMAP, 0},
        {"bitmap jpeg alpha", TAG_BITMAP_JPEG_ALPHA, {START, LAST}, KIND_BITMAP, 0},
        {"bitmap zlib alpha", TAG_BITMAP_ZLIB_ALPHA, {START, LAST}, KIND_BITMAP, 0},
    };
    for (const DefinitionCase& c : cases) {
        SCOPED_TRACE(c.name);
        // A new stage per case, because id 7 is used again and the first record of an id is the
        // one that counts.
        Stage stage;
        stage.Load(OneFrameMovie({{c.code, IdBody(7, c.body)}}));
        // Loading alone is not relied on here: seeking to frame 0 runs the frame's records, and
        // the lookup comes after that.
        ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
        CharacterEntry* entry = stage.movie.dictionary.Find(7);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(entry->kind, c.kind);
        EXPECT_EQ(entry->definingCode, c.definingCode);
        EXPECT_EQ(entry->owner, &stage.movie);
        // The end pointer is one past the record, so the last byte is at end[-1].
        EXPECT_EQ(entry->definition.end[-1], LAST);
        // Bitmap views begin at the record header, while the views of the other kinds begin after
        // the fields already read. The low six bits 0x3F mark the long header form.
        if (c.kind == KIND_BITMAP) {
            // The decoder reads the long record header again.
            EXPECT_EQ(entry->definition.start[0], uint8_t((c.code << 6) | 0x3F));
            // Six header bytes (a 16-bit code word and a 32-bit length), two bytes of id, then
            // START and LAST: 10 bytes.
            EXPECT_EQ(entry->definition.Length(), 6 + 2 + 2);
        } else {
            EXPECT_EQ(entry->definition.start[0], START);
        }
        // A parser's reader ends with the defining record.
        TagReader parser = entry->OpenDefinition();
        // Stops one byte before the end, so the next read takes LAST without an overrun and the
        // one after it crosses the end. Such a read gives 0 and sets overrun instead of running
        // into the following record.
        parser.Skip(entry->definition.Length() - 1);
        EXPECT_EQ(parser.ReadU8(), LAST);
        EXPECT_FALSE(parser.overrun);
        EXPECT_EQ(parser.ReadU8(), 0u);
        EXPECT_TRUE(parser.overrun);
        // These kinds have their rectangle compared with the entry's bounds. For a morph this is
        // the first of its two rectangles; the second is checked through morphEndBounds in
        // KindSpecificFieldsAreStored.
        if (c.kind == KIND_SHAPE || c.kind == KIND_TEXT || c.kind == KIND_MORPH) {
            EXPECT_EQ(entry->bounds.xmin, bounds.xmin);
            EXPECT_EQ(entry->bounds.ymax, bounds.ymax);
        }
        // Definitions are views into the movie buffer, never copies.
        EXPECT_GE(entry->definition.start, stage.movie.buffer);
        // End may equal the end of the movie, since it points one past the last byte of the view.
        EXPECT_LE(entry->definition.end, stage.movie.buffer + stage.movie.declaredLength);
    }
}

TEST(CharacterDictionary, KindSpecificFieldsAreStored) {
    Stage stage;
    Bytes rect = RectBytes(Rect{0, 20, 0, 20});
    Bytes endRect = RectBytes(Rect{5, 60, 5, 70});
    // Six kinds in one movie, with a different value for each stored field, so that a field read
    // from the wrong offset shows up as a wrong number.
    stage.Load(OneFrameMovie({
        {TAG_BUTTON_FORM2, IdBody(1, {0x01, START})},
        {TAG_FONT_FORM2, IdBody(2, {0x03, 0x00, 2, 'A', 'b', 9, 0, START})},
        {TAG_CLIP_DEFINITION, IdBody(3, {5, 0, 1, 2, 3})},
        {TAG_SOUND_DATA, SoundBody(4, 0x2E, {9, 9, 9})},
        {TAG_MORPH, IdBody(5, Concat({rect, endRect, {START}}))},
        {TAG_EDIT_FIELD, IdBody(6, Concat({rect, {0x00, 0x01}}))},  // outlines: no device text
    }));
    ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
    CharacterDictionary& d = stage.movie.dictionary;
    EXPECT_EQ(d.Find(1)->button.flags, 1u);
    EXPECT_EQ(d.Find(2)->font.fontFlags, 3u);
    EXPECT_EQ(d.Find(2)->font.glyphCount, 9u);
    // Five bytes of the record body come before the name: two of id, two of flags and one of name
    // length.
    EXPECT_EQ(d.Find(2)->font.nameOffset, 1 + 2 + 2);
    // The record spells the name "Ab", so the match ignores letter case. The style 0x03 equals the
    // font's flags.
    EXPECT_EQ(d.FindFont("ab", 0x03), d.Find(2));
    EXPECT_EQ(d.Find(3)->clip.frameCount, 5);
    // The length covers the bytes after the id and the frame count, here 1, 2, 3.
    EXPECT_EQ(d.Find(3)->clip.streamLength, 3);
    const SoundInfo& sound = d.Find(4)->sound;
    // The high half of 0x2E is 2, and for that codec SoundBody puts a 16-bit delay of 7 before the
    // samples. The delay must be taken off the data: dataLength stays 3 and data[0] is the first
    // sample byte, 9.
    EXPECT_EQ(sound.format, 0x2Eu);
    EXPECT_EQ(sound.sampleCount, 3u);
    EXPECT_EQ(sound.startDelay, 7u);
    EXPECT_EQ(sound.dataLength, 3);
    EXPECT_EQ(sound.data[0], 9);
    EXPECT_EQ(d.Find(5)->morphEndBounds.xmax, 60);
    EXPECT_FALSE(stage.displayList.deviceTextPresent);
    // Of the six definitions the sound is the one that reaches the hooks, and it does so while the
    // frame is read, before anything plays it.
    EXPECT_EQ(stage.hooks.log, std::vector<std::string>{"sound defined 4"});
}

// The flag bytes are 0x00, 0x00 here and 0x00, 0x01 in the test above, so the low bit of the
// second byte decides. Defining the field is enough to set deviceTextPresent; nothing is placed.
TEST(CharacterDictionary, EditFieldWithoutOutlinesAsksForDeviceText) {
    Stage stage;
    stage.Load(
        OneFrameMovie({{TAG_EDIT_FIELD, IdBody(6, Concat({RectBytes({0, 1, 0, 1}), {0, 0}}))}}));
    stage.movie.Seek(0, false);
    EXPECT_TRUE(stage.displayList.deviceTextPresent);
}

TEST(CharacterDictionary, CodesWithoutHandlerAreSkipped) {
    // 1023 is the largest code that fits, since a record header leaves ten bits for it above the
    // six length bits.
    std::vector<int32_t> unknown = {16, 24, 25, 27, 29, 30, 31, 38, 40, 41,  42,  44,
                                    47, 49, 50, 51, 52, 53, 54, 55, 58, 200, 1023};
    for (int32_t code : unknown) {
        SCOPED_TRACE(code);
        EXPECT_FALSE(IsDefinitionCode(code));
        Stage stage;
        // The shape with id 8 follows the unknown record. It is found only if the skip covers
        // exactly the unknown body and lands on the next header.
        stage.Load(OneFrameMovie({{code, ShapeBody(7)}, {TAG_SHAPE_FORM1, ShapeBody(8)}}));
        EXPECT_EQ(stage.movie.Seek(0, false), STEP_DONE);
        EXPECT_EQ(stage.movie.dictionary.Find(7), nullptr);
        EXPECT_NE(stage.movie.dictionary.Find(8), nullptr);
    }
}

TEST(CharacterDictionary, IdsChainsAndDrops) {
    Stage stage;
    // The records run in order, and the order is the test: id 9 is defined, exported, dropped and
    // then defined again. A drop frees the id, so the second shape with id 9 is accepted, while
    // the second shape with id 5 meets a live entry and is ignored.
    stage.Load(OneFrameMovie({
        {TAG_SHAPE_FORM1, ShapeBody(0x05, Rect{0, 1, 0, 1})},
        {TAG_SHAPE_FORM1, ShapeBody(0x05, Rect{0, 2, 0, 2})},  // later record ignored
        {TAG_TEXT_FORM1, ShapeBody(0x85)},                     // same chain as 5
        {TAG_SHAPE_FORM1, ShapeBody(0x09, Rect{0, 1, 0, 1})},
        {TAG_EXPORT_NAMES, ExportBody({{0x09, "nine"}, {0x44, "undefined"}})},
        {TAG_DROP_CHARACTER, U16Body(0x09)},
        {TAG_SHAPE_FORM2, ShapeBody(0x09, Rect{0, 3, 0, 3})},
        {TAG_SHAPE_FORM1, ShapeBody(ID_EMPTY_CLIP)},
        {TAG_SHAPE_FORM1, ShapeBody(ID_LOADED_MOVIE)},
        {TAG_CLIP_DEFINITION, IdBody(ID_LEVEL_ROOT, {0, 0})},
        {TAG_SOUND_DATA, SoundBody(0x20, 0x40)},  // codec 4
    }));
    ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
    CharacterDictionary& d = stage.movie.dictionary;
    // The first rectangle for id 5 has xmax 1 and the ignored one has 2.
    EXPECT_EQ(d.Find(0x05)->bounds.xmax, 1);
    // 0x05 and 0x85 share a chain, so a lookup must compare the whole id and not stop at the first
    // entry there.
    EXPECT_EQ(d.Find(0x85)->kind, KIND_TEXT);
    CharacterEntry* redefined = d.Find(0x09);
    ASSERT_NE(redefined, nullptr);
    // 3 comes from the record after the drop; the dropped entry had 1.
    EXPECT_EQ(redefined->bounds.xmax, 3);
    EXPECT_EQ(redefined->definingCode, TAG_SHAPE_FORM2);
    // The dropped entry left the export table; an undefined id was never in it.
    EXPECT_EQ(d.FindExport("nine"), nullptr);
    EXPECT_EQ(d.FindExport("undefined"), nullptr);
    // The player's own ids are never taken by a movie.
    EXPECT_EQ(d.FindLocal(ID_EMPTY_CLIP), nullptr);
    EXPECT_EQ(d.FindLocal(ID_LOADED_MOVIE), nullptr);
    // The high half of 0x40 is 4. A sound with this codec gets no entry, so its id stays unknown.
    EXPECT_EQ(d.Find(0x20), nullptr);
    // The level's own entry is the player's.
    ASSERT_NE(d.FindLocal(ID_LEVEL_ROOT), nullptr);
    // The movie's clip record with this id did not replace the entry, whose kind would otherwise
    // be KIND_CLIP.
    EXPECT_EQ(d.FindLocal(ID_LEVEL_ROOT)->kind, KIND_LEVEL_ROOT);
}

TEST(CharacterDictionary, DroppedEntryStaysValidForItsInstance) {
    Stage stage;
    // The placement has to come before the drop, so that an instance already points at the entry
    // when its id is given up.
    stage.Load(OneFrameMovie({
        {TAG_SHAPE_FORM1, ShapeBody(3)},
        {TAG_PLACE_FLAGGED, Place(3, 1)},
        {TAG_DROP_CHARACTER, U16Body(3)},
        {TAG_TEXT_FORM1, ShapeBody(3)},
    }));
    ASSERT_EQ(stage.movie.Seek(0, false), STEP_DONE);
    DisplayObject* shown = stage.ChildAt(1);
    ASSERT_NE(shown, nullptr);
    // The instance keeps the old shape entry, marked as dropped, while the same id now leads to
    // the text entry. Freeing the entry at the drop would leave the display object with a dangling
    // pointer.
    EXPECT_TRUE(shown->character->dropped);
    EXPECT_EQ(shown->character->kind, KIND_SHAPE);
    EXPECT_EQ(stage.movie.dictionary.Find(3)->kind, KIND_TEXT);
}

TEST(CharacterDictionary, ExportsNameEntriesAndReplaceEarlierNames) {
    Stage stage;
    stage.Load(OneFrameMovie({
        {TAG_SHAPE_FORM1, ShapeBody(1)},
        {TAG_SHAPE_FORM1, ShapeBody(2)},
        {TAG_EXPORT_NAMES, ExportBody({{1, "Star"}})},
        {TAG_EXPORT_NAMES, ExportBody({{2, "star"}})},
    }));
    stage.movie.Seek(0, false);
    CharacterDictionary& d = stage.movie.dictionary;
    // Export names match without regard to case, so "star" takes over the name "Star" and "STAR"
    // finds the later entry.
    EXPECT_EQ(d.FindExport("STAR"), d.Find(2));
    // Losing the name in the table does not clear the string kept in the first entry.
    EXPECT_STREQ(d.Find(1)->exportName, "Star");
}

TEST(CharacterDictionary, FontNamesByStyle) {
    Stage stage;
    // Fonts 1 and 2 claim the same name and style to test who keeps the key. Font 2 then gets a
    // second name, to test what is still taken from a later record.
    stage.Load(OneFrameMovie({
        {TAG_FONT_FORM1, IdBody(1, {START})},
        // style byte 0x26: bold (0x02), italic (0x04) and 0x20.
        {TAG_FONT_NAME_STYLE, IdBody(1, {4, 'S', 'a', 'n', 's', 0x26})},
        {TAG_FONT_FORM1, IdBody(2, {START})},
        {TAG_FONT_NAME_STYLE, IdBody(2, {4, 'S', 'a', 'n', 's', 0x26})},  // key taken already
        {TAG_FONT_NAME_STYLE, IdBody(2, {4, 'M', 'o', 'n', 'o', 0x00})},
        {TAG_SHAPE_FORM1, ShapeBody(3)},
        {TAG_FONT_NAME_STYLE, IdBody(3, {1, 'X', 0})},  // not a font
        // A name longer than the record stops at the record's end.
        {TAG_FONT_FORM2, IdBody(4, {0x02, 0x00, 200, 'L', 'o', 'n', 'g'})},
    }));
    stage.movie.Seek(0, false);
    CharacterDictionary& d = stage.movie.dictionary;
    // The name record and the lookup number the style bits differently: the record's 0x26 is found
    // with 0x43. The same name with style 0x00 finds nothing, so style is part of the key.
    EXPECT_EQ(d.FindFont("sans", 0x43), d.Find(1));
    EXPECT_EQ(d.FindFont("Sans", 0x00), nullptr);
    // The second name record still adds a key for font 2, although its bytes are not the ones kept
    // in fontInfo.
    EXPECT_EQ(d.FindFont("Mono", 0x00), d.Find(2));
    // The first name record of a font is the one kept.
    EXPECT_EQ(d.Find(2)->font.fontInfo.start[1], 'S');
    EXPECT_EQ(d.FindFont("X", 0), nullptr);
    // The length byte says 200 but four bytes are left, so the name is cut to "Long".
    EXPECT_EQ(d.FindFont("Long", 0x02), d.Find(4));
}

TEST(CharacterDictionary, ButtonSidecarsKeepTheFirstRecordOnly) {
    Stage stage;
    stage.Load(OneFrameMovie({
        {TAG_BUTTON_FORM1, IdBody(1, {START})},
        {TAG_BUTTON_SOUNDS, IdBody(1, {0x11})},
        {TAG_BUTTON_SOUNDS, IdBody(1, {0x22})},
        {TAG_BUTTON_COLOUR, IdBody(1, {0x33})},
        {TAG_SHAPE_FORM1, ShapeBody(2)},
        {TAG_BUTTON_SOUNDS, IdBody(2, {0x44})},
        {TAG_BUTTON_COLOUR, IdBody(9, {0x55})},
    }));
    stage.movie.Seek(0, false);
    // Records for the shape with id 2 and for the undefined id 9 must leave this button as it was.
    const ButtonFields& button = stage.movie.dictionary.Find(1)->button;
    EXPECT_EQ(button.sounds.start[0], 0x11);
    // The view starts after the id, so the two-byte id is not counted.
    EXPECT_EQ(button.sounds.Length(), 1);
    EXPECT_EQ(button.colour.start[0], 0x33);
}

TEST(CharacterDictionary, BitmapInShortFramingIsIgnored) {
    BitWriter records;
    // A short header holds the length in its low six bits: 3, for two bytes of id and START.
    // Bitmap views include a long header for the decoder to read again, and this form has none.
    records.WriteU16(uint32_t(TAG_BITMAP_ZLIB) << 6 | 3);
    records.WriteU16(5);
    records.WriteU8(START);
    // A frame end with length 0, so the seek can complete frame 0 after the bitmap was passed
    // over.
    records.WriteU16(TAG_FRAME_END << 6);
    Stage stage;
    stage.Load(FileWithRecords(records.TakeBytes()));
    EXPECT_EQ(stage.movie.Seek(0, false), STEP_DONE);
    EXPECT_EQ(stage.movie.dictionary.Find(5), nullptr);
}

TEST(CharacterDictionary, FreeingWithdrawsSounds) {
    {
        Stage stage;
        stage.Load(OneFrameMovie(
            {{TAG_SOUND_DATA, SoundBody(4, 0x00)}, {TAG_DROP_CHARACTER, U16Body(4)}}));
        stage.movie.Seek(0, false);
        EXPECT_EQ(stage.movie.dictionary.Find(4), nullptr);
        stage.movie.ResetMovie();
        // The drop hides the sound from lookups, and by the end of the reset the hook has heard of
        // it once. A second "sound freed" would mean the dropped entry was released twice.
        EXPECT_EQ(stage.hooks.log, (std::vector<std::string>{"sound defined 4", "sound freed 4"}));
    }
}

TEST(CharacterDictionary, AliasChainsAreCapped) {
    CharacterDictionary a;
    CharacterDictionary b;
    CharacterEntry* x = a.Create(1);
    CharacterEntry* y = b.Create(1);
    // Find follows aliasOf while the kind is KIND_IMPORTED, so with both entries imported the two
    // links form a loop.
    x->kind = y->kind = KIND_IMPORTED;
    x->aliasOf = y;
    y->aliasOf = x;  // two libraries importing from each other
    // The capped walk gives up with null instead of running round the loop for ever.
    EXPECT_EQ(a.Find(1), nullptr);
    y->kind = KIND_SHAPE;
    // y still has its link back to x, but its kind is no longer imported, so the walk ends there
    // and returns y.
    EXPECT_EQ(a.Find(1), y);
}

}  // namespace
}  // namespace qvz::test
