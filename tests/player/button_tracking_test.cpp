// The button state machine on a stage without a renderer: tables of pointer
// inputs (button under the pointer, pressed) and the (actions queued, sound
// slots started) each input gives, for both definition forms, menu buttons,
// neighbouring buttons and key conditions; the visual states' children; and
// definitions whose sizes and offsets lead outside them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/button_fixture.h"
#include "player/button_tracking.h"
#include "core/core_fixture.h"

namespace qvz::test {
namespace {

constexpr uint32_t SHAPE_ID = 1;
constexpr uint32_t BUTTON_A = 5;
constexpr uint32_t BUTTON_B = 6;
constexpr uint32_t MENU_BUTTON = 7;
constexpr uint32_t FORM1_BUTTON = 8;
constexpr uint32_t OUTER_BUTTON = 9;  // shows BUTTON_B in its over state

// The player's part: buttons show their states and the tracker lets go of
// the instances that go.
class ButtonHooks : public RecordingHooks {
public:
    // ButtonPlaced dereferences this, so the stage sets it before the movie places its first
    // button.
    DisplayList* list = nullptr;
    ButtonTracker tracker;
    // The qvz:: prefix is needed: inside this method a plain ButtonPlaced would name the method
    // itself and not the free function that shows the button's state.
    void ButtonPlaced(DisplayObject& button, bool showsState) override {
        qvz::ButtonPlaced(*list, tracker, button, showsState);
    }
    void InstanceGone(DisplayObject& instance) override { tracker.InstanceGone(instance); }
    void InstanceUnloading(DisplayObject& leaving) override { tracker.InstanceUnloading(leaving); }
    void InstanceReplaced(DisplayObject& fresh, DisplayObject& kept) override {
        tracker.InstanceReplaced(fresh, kept);
    }
};

// Nine blocks, one per transition, each queuing "<prefix><bit>"; one block
// answering key 'k'; every state shows the shape at its own layer.
std::vector<uint8_t> NineBlockButton(uint32_t id, const std::string& prefix, uint32_t menuFlags) {
    // Each block's text names the transition that ran it: with prefix "a", bit 0 queues "a0" and
    // bit 8 queues "a8". An expected string in the tables therefore reads as a list of
    // transitions.
    std::vector<ButtonAction> actions;
    for (int t = 0; t < BUTTON_TRANSITIONS; t++) actions.push_back({1u << t, TextBytes(prefix + std::to_string(t))});
    actions.push_back({KeyCondition('k'), TextBytes(prefix + "key")});
    // All four records show the same shape, so the layer alone tells the states apart. A child's
    // depth is the button's depth plus the layer: the button at depth 10 has child 11 when up, 12
    // when over and 13 when down, and 14 would mean that the hit area was shown.
    std::vector<ButtonPart> parts = {{BUTTON_SHOWS_UP, SHAPE_ID, 1},
                                     {BUTTON_SHOWS_OVER, SHAPE_ID, 2},
                                     {BUTTON_SHOWS_DOWN, SHAPE_ID, 3},
                                     {BUTTON_HIT_AREA, SHAPE_ID, 4}};
    return ButtonForm2Body(id, menuFlags, parts, actions);
}

// A small movie holding all the test buttons, wired to the hooks and the tracker. The list and the
// movie keep pointers to other members of the same object, so a stage must stay where it was
// built. Members are destroyed in reverse order, so the movie goes first and the hooks it reports
// to go last.
struct ButtonStage {
    ButtonHooks hooks;
    DisplayList list;
    MovieRoot movie;
    DisplayObject* a = nullptr;
    DisplayObject* b = nullptr;
    DisplayObject* menu = nullptr;
    DisplayObject* form1 = nullptr;
    DisplayObject* outer = nullptr;

    ButtonStage() {
        // The wiring comes before any bytes are pushed, because placing the buttons during the
        // load and seek already calls the hooks.
        hooks.list = &list;
        list.hooks = &hooks;
        movie.displayList = &list;
        movie.dictionary.hooks = &hooks;
        MovieWriter w;
        w.Record(TAG_SHAPE_FORM1, ShapeBody(SHAPE_ID));
        w.Record(TAG_BUTTON_FORM2, NineBlockButton(BUTTON_A, "a", 0));
        // Slot 1 (entering) is empty; the others name sounds 100, 102, 103.
        w.Record(TAG_BUTTON_SOUNDS, ButtonSoundsBody(BUTTON_A, {100, 0, 102, 103}));
        w.Record(TAG_BUTTON_FORM2, NineBlockButton(BUTTON_B, "b", 0));
        // The last argument, 1, makes this a menu button: it reacts to a pointer that arrives or
        // leaves with the button held, which the others ignore on arrival.
        w.Record(TAG_BUTTON_FORM2, NineBlockButton(MENU_BUTTON, "m", 1));
        w.Record(TAG_BUTTON_SOUNDS, ButtonSoundsBody(MENU_BUTTON, {200, 201, 0, 0}));
        // A single record serves as both the up state and the hit area, and the one block of
        // actions carries no condition of its own.
        w.Record(TAG_BUTTON_FORM1, ButtonForm1Body(FORM1_BUTTON, {{BUTTON_SHOWS_UP | BUTTON_HIT_AREA, SHAPE_ID, 1}},
                                                   TextBytes("release")));
        // The inner button sits at layer 5 of the over state, so it exists at depth 55 only while
        // the outer button is over. Entering has no block here, so that step yields an empty
        // string.
        w.Record(TAG_BUTTON_FORM2, ButtonForm2Body(OUTER_BUTTON, 0,
                                                   {{BUTTON_SHOWS_UP, SHAPE_ID, 1}, {BUTTON_SHOWS_OVER, BUTTON_B, 5}},
                                                   {{1u << T_LEAVE, TextBytes("oleave")}}));
        w.Record(TAG_PLACE_FLAGGED, Place(BUTTON_A, 10));
        w.Record(TAG_PLACE_FLAGGED, Place(BUTTON_B, 20));
        w.Record(TAG_PLACE_FLAGGED, Place(MENU_BUTTON, 30));
        w.Record(TAG_PLACE_FLAGGED, Place(FORM1_BUTTON, 40));
        w.Record(TAG_PLACE_FLAGGED, Place(OUTER_BUTTON, 50));
        w.FrameEnd();
        w.TimelineEnd();
        Bytes file = w.Finish();
        movie.PushBytes(file.data(), file.size());
        // The instances exist only once frame 0 has been reached, so the lookups by depth have to
        // follow the seek.
        movie.Seek(0, false);
        a = At(10), b = At(20), menu = At(30), form1 = At(40), outer = At(50);
    }

    DisplayObject* At(int32_t depth) const {
        DisplayObject* child = DisplayList::ChildAtOrAfter(movie.instance, depth);
        // The lookup returns the next child when the depth itself is empty. Without the
        // comparison, a missing button at 10 would pass for the one at 20.
        return child && child->depth == depth ? child : nullptr;
    }

    // What one input queued and started: actions joined by ' ', then the
    // sound ids in brackets.
    std::string Step(DisplayObject* under, bool pressed) {
        // Sounds left from placing or from direct Track calls are dropped, so the result holds
        // only the sounds of this input. Actions are not cleared here: any that an earlier call
        // left in the queue would appear in the result too.
        hooks.soundsStarted.clear();
        Track(list, hooks.tracker, under, pressed);
        return Drained();
    }
    std::string Drained() {
        std::string out;
        ActionEntry entry;
        // Taking entries empties the queue, so a second call returns only what was queued since.
        // The block is not treated as a terminated string; its length bounds the copy.
        while (list.actions.TakeNext(entry)) {
            if (!out.empty()) out += ' ';
            out.append(reinterpret_cast<const char*>(entry.block.start), size_t(entry.block.length));
        }
        // Each sound brings its own leading space, as in "a1 b0 [100]": two actions, then one
        // sound. A sound without any action would give " [100]", starting with a space.
        for (uint32_t sound : hooks.soundsStarted) out += " [" + std::to_string(sound) + "]";
        hooks.soundsStarted.clear();
        return out;
    }
    std::vector<int32_t> ChildDepths(const DisplayObject* button) const {
        std::vector<int32_t> depths;
        for (DisplayObject* c = button->firstChild; c; c = c->nextSibling) depths.push_back(c->depth);
        return depths;
    }
};

struct Input {
    char under;  // 'a', 'b', 'm', '1' or '-' for none
    bool pressed;
    // Empty when the input queues no action and starts no sound, which does not prove that the
    // state stayed the same: the first-form button changes state silently until its release.
    std::string expected;
};

struct Sequence {
    const char* name;
    std::vector<Input> inputs;
};

TEST(ButtonTracking, InputSequencesRunTheirTransitionsActionsAndSounds) {
    // The digits follow the transition bits: 0 enter, 1 leave, 2 press, 3 release inside, 4 drag
    // out, 5 drag back in, 6 release outside, 7 enter a menu button while pressed, 8 leave it
    // while pressed. Sound slot 0 plays on 1, 6 and 8, slot 1 on 7, slot 2 on 2 and slot 3 on 3.
    // One input may run two transitions: releasing over b after pressing a gives "a6 b0", and the
    // 100 belongs to a since b has no sounds.
    const std::vector<Sequence> sequences = {
        {"click", {{'a', false, "a0"}, {'a', true, "a2 [102]"}, {'a', false, "a3 [103]"}, {'-', false, "a1 [100]"}}},
        {"still pointer changes nothing", {{'a', false, "a0"}, {'a', false, ""}, {'a', true, "a2 [102]"}, {'a', true, ""}}},
        {"press, leave, return, leave, release outside",
         {{'a', false, "a0"}, {'a', true, "a2 [102]"}, {'-', true, "a4"}, {'a', true, "a5"}, {'-', true, "a4"},
          {'-', false, "a6 [100]"}}},
        {"pressed outside, released inside", {{'-', true, ""}, {'a', true, ""}, {'a', false, "a0"}}},
        {"across two neighbours", {{'a', false, "a0"}, {'b', false, "a1 b0 [100]"}, {'-', false, "b1"}}},
        {"held down across a neighbour", {{'a', false, "a0"}, {'a', true, "a2 [102]"}, {'b', true, "a4"},
                                          {'b', false, "a6 b0 [100]"}}},
        {"menu entered pressed, left pressed", {{'m', true, "m7 [201]"}, {'-', true, "m8 [200]"}}},
        {"menu to a neighbour while pressed", {{'m', true, "m7 [201]"}, {'a', true, "m8 [200]"}}},
        {"first form runs its actions on release inside only",
         {{'1', false, ""}, {'1', true, ""}, {'-', true, ""}, {'1', true, ""}, {'1', false, "release"}}},
    };
    for (const Sequence& sequence : sequences) {
        // Every sequence gets a fresh stage, because the tracker carries its state from one input
        // to the next and a sequence may end with a button still held.
        ButtonStage stage;
        auto under = [&](char c) -> DisplayObject* {
            switch (c) {
                case 'a': return stage.a;
                case 'b': return stage.b;
                case 'm': return stage.menu;
                case '1': return stage.form1;
                default: return nullptr;
            }
        };
        for (size_t i = 0; i < sequence.inputs.size(); i++) {
            const Input& input = sequence.inputs[i];
            EXPECT_EQ(stage.Step(under(input.under), input.pressed), input.expected)
                << sequence.name << ", input " << i;
        }
    }
}

TEST(ButtonTracking, TrackReportsWhetherAnythingChanged) {
    ButtonStage stage;
    // Starting idle with nothing under the pointer is no change. The same holds below for a
    // repeated input, while moving from one button to another counts as a change although both end
    // in the over state.
    EXPECT_FALSE(Track(stage.list, stage.hooks.tracker, nullptr, false));
    EXPECT_TRUE(Track(stage.list, stage.hooks.tracker, stage.a, false));
    EXPECT_FALSE(Track(stage.list, stage.hooks.tracker, stage.a, false));
    EXPECT_TRUE(Track(stage.list, stage.hooks.tracker, stage.b, false));
    EXPECT_EQ(stage.hooks.tracker.current, stage.b);
    EXPECT_EQ(stage.hooks.tracker.state, BUTTON_OVER);
}

TEST(ButtonTracking, EachVisualStateShowsItsRecordsAndNeverTheHitArea) {
    ButtonStage stage;
    DisplayObject* a = stage.a;
    EXPECT_EQ(stage.ChildDepths(a), (std::vector<int32_t>{11}));  // up
    stage.Step(a, false);
    EXPECT_EQ(stage.ChildDepths(a), (std::vector<int32_t>{12}));  // over
    stage.Step(a, true);
    EXPECT_EQ(stage.ChildDepths(a), (std::vector<int32_t>{13}));  // down
    // The button was pressed in the step before, so it stays the tracked one after the pointer
    // leaves. Its picture returns to layer 1, and only buttonState tells this apart from a plain
    // up state.
    stage.Step(nullptr, true);
    EXPECT_EQ(stage.ChildDepths(a), (std::vector<int32_t>{11}));  // pressed outside looks up
    EXPECT_EQ(a->buttonState, BUTTON_DOWN_OUTSIDE);
}

TEST(ButtonTracking, RemovingTheTrackedButtonStartsAgainFromIdle) {
    ButtonStage stage;
    stage.Step(stage.a, false);
    // The removal goes through the display list, not the tracker, which learns of it from the
    // hooks. The next step gives "b0" alone: no "a1" is queued for a button that is gone.
    stage.list.RemoveInstance(stage.a);
    EXPECT_EQ(stage.hooks.tracker.current, nullptr);
    EXPECT_EQ(stage.Step(stage.b, false), "b0");
}

// Leaving a button removes its over state's children: a button among them
// that the pointer moved onto is not entered.
TEST(ButtonTracking, AButtonRemovedByLeavingTheCurrentOneIsNotEntered) {
    ButtonStage stage;
    EXPECT_EQ(stage.Step(stage.outer, false), "");
    // The outer button stands at depth 50 and its over record has layer 5, hence 55.
    DisplayObject* inner = DisplayList::ChildAtOrAfter(stage.outer, 55);
    ASSERT_NE(inner, nullptr);
    ASSERT_TRUE(inner->ShowsKind(KIND_BUTTON));
    // Leaving the outer button comes first and takes the inner one away with the over state, so
    // "oleave" is queued without a "b0" after it. The inner pointer must not be used after this
    // step.
    EXPECT_EQ(stage.Step(inner, false), "oleave");
    EXPECT_EQ(stage.hooks.tracker.current, nullptr);
    EXPECT_EQ(stage.ChildDepths(stage.outer), (std::vector<int32_t>{51}));
}

TEST(ButtonTracking, KeyConditionsQueueTheFirstMatchingRecordOfEachButton) {
    ButtonStage stage;
    // No pointer input is needed before a key. The first-form button has no key condition and adds
    // nothing, so the result follows the array order of the other two.
    std::vector<DisplayObject*> buttons = {stage.a, stage.b, stage.form1};
    EXPECT_TRUE(RunKeyConditions(stage.list, buttons.data(), 3, 'k'));
    EXPECT_EQ(stage.Drained(), "akey bkey");
    EXPECT_FALSE(RunKeyConditions(stage.list, buttons.data(), 3, 'j'));
    // Blocks without a key carry 0 there: key 0 never matches.
    EXPECT_FALSE(RunKeyConditions(stage.list, buttons.data(), 3, 0));
    EXPECT_EQ(stage.Drained(), "");
}

// The walk of action records stays inside the definition whatever its
// offsets and sizes say.
TEST(ButtonRecords, ActionWalkStopsAtSizesThatLeadOutside) {
    // Each tail is a run of action records, and the expected text lists the action bytes the
    // reader returned, with '|' after each record. So "|" means one record with no actions, and ""
    // means no record at all.
    struct Case {
        const char* name;
        std::vector<uint8_t> tail;  // after the offset field and the empty record list
        std::string expected;
    };
    // A record is a 16-bit size and 16-bit conditions, low byte first, then the actions. The size
    // counts its own four header bytes, so "xx" needs 6. Size 0 marks the last record, whose
    // actions run to the end of the definition.
    auto record = [](uint32_t size, uint32_t conditions, const std::string& text) {
        std::vector<uint8_t> r = {uint8_t(size), uint8_t(size >> 8), uint8_t(conditions), uint8_t(conditions >> 8)};
        r.insert(r.end(), text.begin(), text.end());
        return r;
    };
    auto join = [](std::vector<uint8_t> x, const std::vector<uint8_t>& y) {
        x.insert(x.end(), y.begin(), y.end());
        return x;
    };
    const std::vector<Case> cases = {
        {"two records", join(record(6, 1, "xx"), record(0, 1, "yy")), "xx|yy|"},
        {"size past the end", join(record(6, 1, "xx"), record(200, 1, "yy")), "xx|"},
        {"size below the header", join(record(2, 1, "xx"), record(0, 1, "yy")), ""},
        {"last record without actions", record(0, 1, ""), "|"},
        {"header cut short", {4, 0, 1}, ""},
    };
    for (const Case& c : cases) {
        // The first two bytes are the offset, counted from the start of the definition, and the
        // third is the zero that ends the record list. The tail therefore begins at index 3.
        std::vector<uint8_t> definition = {3, 0, 0};  // offset 3: right after the empty list
        definition.insert(definition.end(), c.tail.begin(), c.tail.end());
        CharacterEntry entry;
        entry.kind = KIND_BUTTON;
        entry.definingCode = TAG_BUTTON_FORM2;
        // The view only points into the vector, so the vector must be complete by now and must
        // outlive the reader.
        entry.definition = ByteView{definition.data(), definition.data() + definition.size()};
        std::string walked;
        ButtonActionRecord r;
        for (ButtonActionReader reader(entry); reader.Next(r);)
            walked += std::string(reinterpret_cast<const char*>(r.actions.start), size_t(r.actions.length)) + "|";
        EXPECT_EQ(walked, c.expected) << c.name;
    }
}

TEST(ButtonRecords, OffsetsAndRecordListsEndAtTheDefinition) {
    // An offset past the end names no actions; a list without its zero byte
    // ends with the definition and a record cut by it is not used.
    BitWriter w;
    // The definition is far shorter than 500 bytes, so the action reader has nowhere to start and
    // its first Next returns false.
    w.WriteU16(500);
    w.WriteU8(BUTTON_SHOWS_UP);
    w.WriteU16(SHAPE_ID);
    w.WriteU16(1);
    w.WriteMatrix(Matrix());
    w.WriteColorTransform(ColorTransform(), true);
    // This second record stops after its flags and shape id, with no layer, matrix or colour
    // transform. The reader returns the whole record before it and then reports the end.
    w.WriteU8(BUTTON_SHOWS_OVER);
    w.WriteU16(SHAPE_ID);
    std::vector<uint8_t> definition = w.TakeBytes();
    CharacterEntry entry;
    entry.kind = KIND_BUTTON;
    entry.definingCode = TAG_BUTTON_FORM2;
    entry.definition = ByteView{definition.data(), definition.data() + definition.size()};
    ButtonActionRecord action;
    EXPECT_FALSE(ButtonActionReader(entry).Next(action));
    ButtonRecordReader records(entry);
    ButtonRecord part;
    ASSERT_TRUE(records.Next(part));
    EXPECT_EQ(part.layer, 1);
    EXPECT_FALSE(records.Next(part));
}

TEST(ButtonRecords, SoundSlotsSkipTheParametersOfEarlierSlots) {
    std::vector<uint8_t> body = ButtonSoundsBody(9, {100, 0, 102});
    CharacterEntry entry;
    // The body starts with the 16-bit button id, which is not part of the slots, so the view
    // begins two bytes in.
    entry.button.sounds = ByteView{body.data() + 2, body.data() + body.size()};
    TagReader slot;
    std::vector<uint32_t> ids;
    // 999 stands for a slot that did not open, to keep it apart from slot 1, which opens and holds
    // sound id 0. Only three ids were given, so the fourth slot yields 999. Reading 102 from slot
    // 2 shows that the walk stepped over slot 0 with its parameters and over the bare zero of slot
    // 1.
    for (int i = 0; i < BUTTON_SOUND_SLOTS; i++) ids.push_back(OpenSoundSlot(entry, i, slot) ? slot.ReadU16() : 999);
    EXPECT_EQ(ids, (std::vector<uint32_t>{100, 0, 102, 999}));
}

}  // namespace
}  // namespace qvz::test
