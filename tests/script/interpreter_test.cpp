// The interpreter over assembled frame actions in version 4 and version 6
// movies: conversions through opcodes, contexts and calls, targets, frame
// waits, typed items, limits and the faults it must survive.
#include <cmath>

#include "authoring/action_assembler.h"
#include "script/names.h"
#include "script_fixture.h"

namespace qvz {
namespace {

using InterpreterTest = ScriptFixture;

// Most sources appear once per version, so a change to one regime's rules shows up beside the row
// for the other. The expected text lists the whole stack from the bottom up. Rows that turn on
// strict conversions turn them off again in the same source, because all rows share one engine and
// a flag left on would change the rows after it. Worked numbers: 321 wraps to 321 - 256 = 65,
// which is "A"; -8 shifted right unsigned by 28 keeps the top four bits, 15; 4294967296.5 wraps to
// 0.
TEST_F(InterpreterTest, ConversionsThroughOpcodesInEachRegime) {
    struct Case {
        const char* source;
        uint32_t version;
        const char* stack;
    } cases[] = {
        {"values_load \"12 \"\nas_number", 4, "12"},
        {"values_load \"12 \"\nas_number", 6, "NotNumber"},
        {"values_load \"\"\nas_number", 4, "0"},
        {"values_load \"\"\nas_number", 6, "NotNumber"},
        {"values_load undefined\nas_number", 4, "0"},
        {"values_load undefined\nas_number", 6, "0"},
        {"strict_set 1\nvalues_load undefined\nas_number\nstrict_set 0", 6, "NotNumber"},
        // Strict rules never apply in a legacy context.
        {"strict_set 1\nvalues_load undefined\nas_number\nstrict_set 0", 4, "0"},
        {"values_load \"10\" \"9\"\nmixed_below", 6, "T"},
        {"values_load 10 9\nmixed_below", 6, "F"},
        {"values_load 1 0\nnum_quotient", 4, "\"(divide by zero)\""},
        {"values_load 1 0\nnum_quotient", 6, "Unbounded"},
        {"values_load 0 0\nnum_quotient", 6, "NotNumber"},
        {"num_sum", 6, "0"},
        {"values_load true\nas_text", 4, "\"1\""},
        {"values_load true\nas_text", 6, "\"yes\""},
        {"values_load \"a\" 1\nmixed_sum", 6, "\"a1\""},
        {"values_load 321\ncode_to_text\nvalues_load 0\ncode_to_text", 6, "\"A\" \"\""},
        {"values_load \"abc\" \"abd\"\ntext_below\nvalues_load \"ab\" \"a\"\ntext_below", 6, "T F"},
        {"values_load \"hello\" 2 3\ntext_slice", 6, "\"ell\""},
        {"values_load -8 1\nbits_shift_right\nvalues_load -8 28\nbits_shift_right_unsigned", 6, "-4 15"},
        {"values_load 1 31\nbits_shift_left\nvalues_load 4294967296.5\nnum_integer_part", 6, "-2147483648 0"},
        {"values_load 7 -3\nnum_remainder\nvalues_load 5 0\nnum_remainder", 6, "1 NotNumber"},
    };
    for (const Case& c : cases) {
        Run(c.source, c.version);
        EXPECT_EQ(Stack(), c.stack) << c.source << " v" << c.version;
        // The bare num_sum row expects 0 from an empty stack, so anything left by the row before
        // it would be taken as an operand.
        ClearStack();
    }
}

// "x" converts to no number, so these comparisons have NaN on one side. num_below still answers
// true, whichever side it is on, while mixed_below answers undefined. A shared comparison helper
// must keep the two results apart.
TEST_F(InterpreterTest, NaNInTheTwoLessThanOpcodes) {
    Run("values_load 1 \"x\"\nnum_below\nvalues_load \"x\" 1\nnum_below\nvalues_load 1 \"x\"\nmixed_below");
    EXPECT_EQ(Stack(), "T T undef");
}

TEST_F(InterpreterTest, TypedItemsRegistersAndDoubleWordOrder) {
    // register_save leaves its value on the stack, which gives the first 5, and reg:1 gives the
    // second. Registers 4 and 9, pool entry 7 and item type 12 yield nothing, and such an item
    // repeats the one pushed before it: hence the third 5 and the doubled "s", "p0" and 7. Any
    // nonzero bool byte, here 7, loads as true.
    Run("values_load 5\nregister_save 1\nregister_save 4\nvalues_load reg:1 reg:4 \"s\" reg:9\n"
        "bytes \"96 09 00 06 00 00 f0 3f 00 00 00 00\"\n"
        "pool_declare \"p0\"\nvalues_load pool:0 pool:7 single:1.5 null false bool:7 7 type:12");
    EXPECT_EQ(Stack(), "5 5 5 \"s\" \"s\" 1 \"p0\" \"p0\" 1.5 null F T 7 7");
}

TEST_F(InterpreterTest, VariablesInFrameActionsAndSlashPaths) {
    FakeClip* a = host.AddChild(root, "a");
    FakeClip* b = host.AddChild(a, "b");
    // The nameless child has to be the last clip added, since the path check further down picks it
    // with host.clips.back().
    host.AddChild(a, "", 2, false);
    // Dots and slashes both separate clips in version 6, and the colon comes before the variable
    // name. A path without a colon that leads to a clip reads as the clip itself, so "/a" gives a
    // clip value and clip_path_text can turn "/a/b" into its dotted path.
    Run("values_load \"x\" 3\nvar_write\n"
        "values_load \"a.b:y\" 4\nvar_write\n"
        "values_load \"/a\"\nvar_read\n"
        "values_load \"a/b:y\"\nvar_read\n"
        "values_load \"/a/b\"\nvar_read\nclip_path_text");
    EXPECT_EQ(Var(root, "x"), "3");
    EXPECT_EQ(Var(b, "y"), "4");
    EXPECT_EQ(Stack(), "clip:_layer0.a 4 \"_layer0.a.b\"");
    // A clip without a name is written as "?" so that the path keeps one part for each clip.
    // TargetPath returns text that the caller has to give back with FreeText.
    char* unnamed = TargetPath(engine, host.clips.back().get(), '/');
    EXPECT_STREQ(unnamed, "/a/?");
    FreeText(unnamed);
    char* dotted = TargetPath(engine, root, '.');
    EXPECT_STREQ(dotted, "_layer0");
    FreeText(dotted);
}

// Both readings of "a.b" exist as clips, one child with a dot in its name and one nested pair, so
// a write under the wrong rule lands in a real clip and is noticed instead of being lost.
TEST_F(InterpreterTest, LegacyPathsTreatDotsAsNameCharacters) {
    FakeClip* dotted = host.AddChild(root, "a.b");
    FakeClip* a = host.AddChild(root, "a");
    FakeClip* b = host.AddChild(a, "b");
    Run("values_load \"a.b:v\" 1\nvar_write\nvalues_load \"/a/b:w\" 2\nvar_write", 4);
    EXPECT_EQ(Var(dotted, "v"), "1");
    EXPECT_EQ(Var(b, "w"), "2");
    // The text that reached the child named "a.b" in version 4 now walks from a to b. The version
    // of the running list decides this, not the clips that are present.
    Run("values_load \"a.b:v\" 5\nvar_write", 6);
    EXPECT_EQ(Var(b, "v"), "5");
}

TEST_F(InterpreterTest, ExitSemanticsOfTheThreeContextKinds) {
    // f returns 7 and its 99 is not reached. Maker's returned 5 is dropped in favour of the new
    // object, whose member k then reads as 1. The exit in the frame actions takes 42 off the stack
    // and ends the list before 1000 is loaded.
    Run("function_declare \"f\" {\n values_load 7\n function_exit\n values_load 99\n}\n"
        "function_declare \"g\" {\n values_load 8\n}\n"
        "function_declare \"Maker\" {\n values_load \"self\"\n var_read\n values_load \"k\" 1\n member_write\n"
        " values_load 5\n function_exit\n}\n"
        "values_load 0 \"f\"\nfunction_invoke\n"
        "values_load 0 \"g\"\nfunction_invoke\n"
        "values_load 0 \"Maker\"\nconstruct_by_name\nvalues_load \"k\"\nmember_read\n"
        "values_load 42\nfunction_exit\nvalues_load 1000");
    // g leaves 8 and its call yields undefined; the constructor yields its object.
    EXPECT_EQ(Stack(), "7 8 undef 1");
    ClearStack();
    // Exit in frame actions ends only that list; the next one runs.
    Queue("values_load 1 2\nfunction_exit\nvalues_load 3", 6, root);
    // Both lists are queued before either runs. The exit pops 2 and skips the load of 3, leaving
    // 1, and the second list adds 4 on top of it because lists share one stack.
    Queue("values_load 4", 6, root);
    RunActions(engine, false);
    EXPECT_EQ(Stack(), "1 4");
}

TEST_F(InterpreterTest, ArgumentsParametersAndAssignmentsInFunctions) {
    FakeClip* a = host.AddChild(root, "a");
    // Arguments are taken from the top of the stack after the name and the count, so 10 becomes p,
    // 20 becomes q and 30 is reachable only as element 2 of args. The function runs for clip a, so
    // its write of x goes there and not to the root. It returns nothing, and var_erase consumes
    // that undefined result as a name, which gives the final F.
    Run("function_declare \"f\" \"p\" \"q\" {\n"
        " values_load \"x\" 1\n var_write\n"
        " values_load \"p\"\n var_read\n values_load \"q\"\n var_read\n"
        " values_load \"args\"\n var_read\n values_load \"size\"\n member_read\n"
        " values_load \"args\"\n var_read\n values_load \"2\"\n member_read\n"
        "}\n"
        "values_load 30 20 10 3 \"f\"\nfunction_invoke\nvar_erase",
        6, a);
    EXPECT_EQ(Var(a, "x"), "1");
    EXPECT_EQ(Var(root, "x"), "(none)");
    EXPECT_EQ(Stack(), "10 20 3 30 F");
    ClearStack();
    // One argument for two parameters leaves q undefined. The first undef is the value h read and
    // left behind, the second is the result of the call.
    Run("function_declare \"h\" \"p\" \"q\" {\n values_load \"q\"\n var_read\n}\nvalues_load 1 1 \"h\"\nfunction_invoke");
    EXPECT_EQ(Stack(), "undef undef");
}

TEST_F(InterpreterTest, TargetOverrideLastsOneListAndCrossesCalls) {
    FakeClip* a = host.AddChild(root, "a");
    // f was declared in the root before the target changed, so the call has to name it as "/:f".
    // The write of "after" shows that the override is still in force once the call has returned.
    Run("function_declare \"f\" {\n values_load \"inner\" 1\n var_write\n}\n"
        "target_switch_fixed \"a\"\nvalues_load \"t\" 1\nvar_write\n"
        "values_load 0 \"/:f\"\nfunction_invoke\npop_marker:\nvalues_load \"after\" 2\nvar_write");
    // A separate Run is a separate list, so the target is the root again although the list before
    // it did not switch back.
    Run("values_load \"next\" 3\nvar_write");
    EXPECT_EQ(Var(a, "t"), "1");
    EXPECT_EQ(Var(a, "after"), "2");
    EXPECT_EQ(Var(root, "next"), "3");
    // Switching to an empty target inside the same list goes back to the clip the list belongs to.
    Run("target_switch_fixed \"a\"\ntarget_switch_fixed \"\"\nvalues_load \"back\" 4\nvar_write");
    EXPECT_EQ(Var(root, "back"), "4");
}

TEST_F(InterpreterTest, FrameWaitsSkipRecordsAcrossBranches) {
    // With lastLoaded at 2, frame 5 is missing and frame 1 is present. A wait on a missing frame
    // skips the given number of records in the order they are met, and a label is no record.
    root->lastLoaded = 2;
    // A count of 2 skips the branch and the load of "skipped", so "ran" comes next. The second
    // wait is for a loaded frame and skips nothing.
    Run("frame_await_fixed 5 2\nbranch_always far\nvalues_load \"skipped\"\nfar:\nvalues_load \"ran\"\n"
        "frame_await_fixed 1 1\nvalues_load \"loaded\"");
    EXPECT_EQ(Stack(), "\"ran\" \"loaded\"");
    ClearStack();
    // A count of 1 skips just the branch. The jump to far is therefore not made and "skipped" is
    // loaded.
    Run("frame_await_fixed 5 1\nbranch_always far\nvalues_load \"skipped\"\nfar:\nvalues_load \"ran\"");
    EXPECT_EQ(Stack(), "\"skipped\" \"ran\"");
}

TEST_F(InterpreterTest, TimelineOpcodesReachTheHost) {
    root->labels["intro"] = 4;
    // Frame numbers in fixed jumps count from zero, those in dynamic jumps from one, so the text
    // "2" reaches the host as frame 1. The label "none" is unknown and produces no event, which is
    // why five jump opcodes give four entries.
    Run("frame_jump_fixed 3\nframe_forward\nframe_jump_named \"intro\"\nframe_jump_named \"none\"\n"
        "values_load \"2\"\nframe_jump_dynamic 1");
    std::vector<std::string> expected = {"goto  3", "goto  4", "goto  4", "goto  1"};
    EXPECT_EQ(host.events, expected);
    EXPECT_TRUE(root->isPlaying);
}

TEST_F(InterpreterTest, AnotherFramesActionsRunAsACall) {
    FakeClip* a = host.AddChild(root, "a");
    // The host's table counts frames from zero, so index 2 holds the actions that a script calls
    // as frame 3.
    host.frameActions[2] = AssembleActions("values_load \"here\" 1\nvar_write\nvalues_load \"inside\"\nend").bytes;
    // The called list runs at once with clip a as its target, so "here" is written to a and
    // "inside" is on the stack before "after". Frame 9 has no actions, and calling it pushes
    // nothing.
    Run("values_load \"a:3\"\nframe_actions_run\nvalues_load \"after\"\nvalues_load \"a:9\"\nframe_actions_run");
    EXPECT_EQ(Var(a, "here"), "1");
    EXPECT_EQ(Stack(), "\"inside\" \"after\"");
}

TEST_F(InterpreterTest, HostCommandsAreLoggedInOrder) {
    Run("url_open_fixed \"host:quit\" \"\"\nurl_open_fixed \"host:unknownName\" \"arg 1\"\n"
        "values_load \"host:fullview\" \"yes\"\nurl_open_dynamic 0\n"
        "url_open_fixed \"http://example.invalid/\" \"_self\"");
    // Requests wait in the queue until this call, which carries out the host commands in order and
    // returns what is left, here the one ordinary address. The returned list belongs to the caller
    // and is released with FreeURLRequest.
    URLRequest* rest = ProcessQueuedRequests(engine);
    EXPECT_EQ(hostLog.lines, "quit\t\nunknownName\targ 1\nfullview\tyes\n");
    ASSERT_NE(rest, nullptr);
    EXPECT_STREQ(rest->url.Get(), "http://example.invalid/");
    EXPECT_EQ(rest->next, nullptr);
    FreeURLRequest(rest);
}

TEST_F(InterpreterTest, HostCommandsReachTheSinkByName) {
    struct RecordingSink : HostCommandSink {
        std::string log;
        void HostCommand(const char* name, const char* argument) override {
            log += std::string(name) + "\t" + argument + "\n";
        }
    } sink;
    engine.hostSink = &sink;
    // The "host:" prefix is matched without regard to case and is cut off before the sink sees the
    // name. A number argument arrives as text, 1.5 as "1.5".
    Run("url_open_fixed \"HOST:trapkeys\" \"yes\"\nvalues_load \"host:save\" 1.5\nurl_open_dynamic 0");
    URLRequest* rest = ProcessQueuedRequests(engine);
    EXPECT_EQ(rest, nullptr);
    EXPECT_EQ(sink.log, "trapkeys\tyes\nsave\t1.5\n");
}

TEST_F(InterpreterTest, ListsAndRecordsTakeStackCountsSafely) {
    // The count is on top and the elements are popped from there, so "b", loaded last, becomes
    // element 0. A count of -1 builds nothing: it yields undefined and leaves the 5 below it in
    // place.
    Run("values_load \"a\" \"b\" 2\nlist_build\nregister_save 0\nvalues_load \"0\"\nmember_read\n"
        "values_load reg:0 \"size\"\nmember_read\nvalues_load 5 -1\nlist_build");
    EXPECT_EQ(Stack(), "\"b\" 2 5 undef");
    ClearStack();
    // A huge count does not pop for billions of steps; it fails outright.
    Run("values_load 1 2147483647\nlist_build\nvalues_load 2147483647\nrecord_build");
    EXPECT_EQ(Stack(), "1 undef undef");
    ClearStack();
    // Each member takes a name and then its value, with the count of members on top.
    Run("values_load \"k\" 9 1\nrecord_build\nvalues_load \"k\"\nmember_read");
    EXPECT_EQ(Stack(), "9");
}

TEST_F(InterpreterTest, ScopeBlocksLimitsAndLifetime) {
    // Nine nested blocks: the ninth is skipped without running.
    std::string source = "values_load 0\nrecord_build\nregister_save 0\nvalues_load \"v\" 1\nmember_write\n";
    // Each level enters the same object again, which is enough to fill the limit of eight and
    // still lets the read inside find v.
    for (int i = 0; i < 8; i++) source += "values_load reg:0\nscope_enter {\n";
    source += "values_load \"v\"\nvar_read\nvalues_load reg:0\nscope_enter {\nvalues_load \"ninth\"\n}\n";
    for (int i = 0; i < 8; i++) source += "}\n";
    // This read comes after the closing braces, in the clip, where no v exists. Its undef shows
    // that the eight open blocks were left and that skipping the ninth did not upset their count.
    source += "values_load \"v\"\nvar_read\n";
    Run(source);
    EXPECT_EQ(Stack(), "1 undef");
    ClearStack();
    // A block left open by the end of a list does not reach the next list.
    Queue("values_load 0\nrecord_build\nregister_save 0\nvalues_load \"w\" 1\nmember_write\n"
          "values_load reg:0\nscope_enter size:0", 6, root);
    // If the scope from the first list were still open, w would read as 1 through its object.
    Queue("values_load \"w\"\nvar_read", 6, root);
    RunActions(engine, false);
    EXPECT_EQ(Stack(), "undef");
}

TEST_F(InterpreterTest, MalformedListsEndSafely) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* stack;
    } cases[] = {
        {"no end opcode", {0x96, 0x02, 0x00, 0x07, 0x01}, ""},
        {"no end after a record", {0x96, 0x05, 0x00, 0x07, 0x01, 0, 0, 0}, "1"},
        {"length past the end", {0x96, 0x09, 0x00, 0x07, 0x01, 0, 0, 0}, ""},
        {"branch out of the list", {0x99, 0x02, 0x00, 0x00, 0x10, 0x00}, ""},
        {"branch backwards out", {0x99, 0x02, 0x00, 0xF0, 0xFF, 0x00}, ""},
        {"function body past the end", {0x9B, 0x05, 0x00, 0x00, 0x00, 0x00, 0x40, 0x00, 0x00}, ""},
        {"scope block past the end", {0x94, 0x02, 0x00, 0x40, 0x00, 0x00}, ""},
        {"pool count above the strings", {0x88, 0x04, 0x00, 0xFF, 0xFF, 'a', 0, 0x96, 0x04, 0x00, 0x08, 0x00,
                                          0x08, 0x01, 0x00}, "\"a\" \"a\""},
    };
    for (const Case& c : cases) {
        // The bytes go to the queue directly instead of through the assembler, so the reader meets
        // each broken length and offset exactly as written. Just two rows leave values: a complete
        // load still counts when the list ends without an end opcode, while a record whose length
        // runs past the list is not carried out at all.
        QueueActions(engine, c.bytes.data(), uint32_t(c.bytes.size()), root);
        RunActions(engine, false);
        EXPECT_EQ(Stack(), c.stack) << c.name;
        ClearStack();
    }
}

TEST_F(InterpreterTest, NestedRunsAbortAtTheLimit) {
    // Converting the object calls its value method, which converts the
    // object again: every level is a nested run.
    Run("values_load \"o\" 0\nrecord_build\nvar_write\n"
        "function_declare \"\" {\n values_load \"o\"\n var_read\n values_load 1\n mixed_sum\n}\n"
        "register_save 1\nvalues_load \"o\"\nvar_read\nvalues_load \"asValue\" reg:1\nmember_write\n"
        "values_load \"o\"\nvar_read\nvalues_load 1\nmixed_sum\nvalues_load \"done\" 1\nvar_write");
    // The depth and the context pointer are checked too because an abort has to unwind each nested
    // run on its way out. "done" stays unset since the outermost list stops as well.
    EXPECT_TRUE(engine.abortScripts);
    EXPECT_EQ(engine.runDepth, 0);
    EXPECT_EQ(engine.contextTop, nullptr);
    EXPECT_EQ(Var(root, "done"), "(none)");
    ClearStack();
    // The abort outlasts the run that caused it: a list queued later does not run, and the write
    // index of 0 shows that it is not left waiting in the queue either.
    Run("values_load \"later\" 1\nvar_write");
    EXPECT_EQ(Var(root, "later"), "(none)");
    EXPECT_EQ(engine.mainQueue.writeIndex, 0u);
}

TEST_F(InterpreterTest, LongScriptCheckAsksThePrompt) {
    // Every clock reading is ten seconds later: the second check, after
    // 131072 actions, finds more than fifteen seconds gone.
    host.clockStep = 10000;
    // Two actions of setup and 21845 rounds of six make exactly 131072, so the stop falls between
    // two rounds, when only the first 0 is on the stack. Adding or removing an action in the loop
    // would change the expected stack.
    Run("values_load 0\nregister_save 0\ntop:\nvalues_load reg:0\nnum_step_up\nregister_save 0\n"
        "values_load 200000\nnum_below\nbranch_when_true top\nvalues_load \"done\"");
    EXPECT_TRUE(engine.abortScripts);
    EXPECT_EQ(Stack(), "0");
}

TEST_F(InterpreterTest, LongScriptGoesOnWhenTheUserSaysSo) {
    HeadlessScriptPrompt goOn(false);
    // The engine keeps only the address, so the prompt has to outlive the Run below. Built with
    // false, it lets the script continue: 200000 rounds of six actions go far past the point where
    // the test before this one stops.
    engine.prompt = &goOn;
    host.clockStep = 10000;
    Run("values_load 0\nregister_save 0\ntop:\nvalues_load reg:0\nnum_step_up\nregister_save 0\n"
        "values_load 200000\nnum_below\nbranch_when_true top\nvalues_load \"done\"");
    EXPECT_FALSE(engine.abortScripts);
    EXPECT_EQ(Stack(), "0 \"done\"");
}

TEST_F(InterpreterTest, ActionLimitStopsAnEndlessLoopWithoutAClock) {
    // The clock stands still, as a headless run's does during a script.
    engine.longScriptActions = 300000;
    // 40000 rounds of six actions come to about 240000, under the limit of 300000. Two such runs
    // together would pass it, so the second one finishes only if the count starts again.
    Run("values_load 0\nregister_save 0\ntop:\nvalues_load reg:0\nnum_step_up\nregister_save 0\n"
        "values_load 40000\nnum_below\nbranch_when_true top\nvalues_load \"short\" 1\nvar_write");
    EXPECT_FALSE(engine.abortScripts);
    EXPECT_EQ(Var(root, "short"), "1");
    // Each run counts from its own start: the short loop again stays under.
    Run("values_load 0\nregister_save 0\ntop:\nvalues_load reg:0\nnum_step_up\nregister_save 0\n"
        "values_load 40000\nnum_below\nbranch_when_true top\nvalues_load \"again\" 1\nvar_write");
    EXPECT_FALSE(engine.abortScripts);
    Run("top:\nbranch_always top");
    EXPECT_TRUE(engine.abortScripts);
    EXPECT_EQ(engine.runDepth, 0);
}

TEST_F(InterpreterTest, ClipRemovingItselfStopsItsList) {
    // The depth matters: 0x4001 lies in the range that scripts may remove.
    FakeClip* a = host.AddChild(root, "a", 0x4001);
    // Once the clip is gone, the rest of its running list is dropped, and so is the second list
    // already queued for it. The root's list behind them still runs, so the queue has to skip
    // entries of a removed clip and not stop at them.
    Queue("values_load \"\"\nclip_discard\nvalues_load \"after\" 1\nvar_write", 6, a);
    Queue("values_load \"a\"\nvalues_load \"other\" 1\nvar_write", 6, a);
    Queue("values_load \"root\" 1\nvar_write", 6, root);
    RunActions(engine, false);
    ASSERT_EQ(host.removed.size(), 1u);
    EXPECT_EQ(Var(a, "after"), "(none)");
    EXPECT_EQ(Var(a, "other"), "(none)");
    EXPECT_EQ(Var(root, "root"), "1");
    // A timeline clip (depth below 0x4000) is not removed by scripts.
    FakeClip* placed = host.AddChild(root, "placed", 5);
    Run("values_load \"placed\"\nclip_discard", 6);
    // The count is still 1 from the first removal, so the clip at depth 5 was left alone.
    EXPECT_EQ(host.removed.size(), 1u);
    (void)placed;
}

TEST_F(InterpreterTest, RunningFunctionKeepsItsDefinition) {
    // The function deletes the only variable holding it while it runs.
    Run("function_declare \"f\" {\n values_load \"f\"\n var_erase\n values_load 3\n values_load 4\n num_sum\n}\n"
        "values_load 0 \"f\"\nfunction_invoke");
    EXPECT_EQ(Stack(), "T 7 undef");
}

}  // namespace
}  // namespace qvz
