// Objects: member order and flags, case rules, arrays growing and
// shrinking, prototype chains with cycles, and collection of cycles.
#include <string>

#include "script/names.h"
#include "script_fixture.h"

namespace qvz {
namespace {

using ObjectTest = ScriptFixture;

ScriptValue Number(double d) {
    ScriptValue v;
    SetNumber(v, d);
    return v;
}

// Collects the names through the engine's own stack: everything above the count taken at the start
// was pushed by PushMemberNames. The names are copied into the string before the entries are
// discarded, and whatever the caller had on the stack stays there.
std::string Names(ScriptEngine& engine, ScriptObject* o) {
    uint32_t before = engine.stack.Count();
    PushMemberNames(engine, o);
    std::string s;
    for (uint32_t i = before; i < engine.stack.Count(); i++) s += std::string(i > before ? "," : "") + engine.stack[i].text;
    while (engine.stack.Count() > before) Discard(engine);
    return s;
}

TEST_F(ObjectTest, MembersKeepInsertionOrderAndFlags) {
    ScriptObject* o = NewObject(engine, -1);
    SetMember(o, "zeta", Number(1));
    SetMember(o, "alpha", Number(2));
    // A hidden member exists and can be looked up, but it is left out when names are listed, so it
    // is absent from both expected lists.
    SetMember(o, "hidden", Number(3), false, PF_HIDDEN);
    SetMember(o, "fixed", Number(4), false, PF_READ_ONLY);
    SetMember(o, "kept", Number(5), false, PF_PERMANENT);
    SetMember(o, "zeta", Number(6));  // replacing keeps the position
    EXPECT_EQ(Names(engine, o), "zeta,alpha,fixed,kept");
    // A read-only member refuses the new value and reports false, so the caller can tell, and the
    // old 4 stays. Permanent members refuse deletion in the same way, and an empty name is refused
    // as a member.
    EXPECT_FALSE(SetMember(o, "fixed", Number(9)));
    EXPECT_EQ(FindMember(o, "fixed")->value.number, 4);
    EXPECT_FALSE(DeleteMember(o, "kept"));
    EXPECT_TRUE(DeleteMember(o, "alpha"));
    EXPECT_FALSE(SetMember(o, "", Number(1)));
    EXPECT_EQ(Names(engine, o), "zeta,fixed,kept");
    // NewObject hands its caller a reference, and this gives it back.
    Release(o);
}

TEST_F(ObjectTest, NamesIgnoreCaseUnlessStrict) {
    ScriptObject* o = NewObject(engine, -1);
    SetMember(o, "Name", Number(1));
    EXPECT_NE(FindMember(o, "name"), nullptr);
    // Strict mode compares names exactly, so "name" is no longer the member stored as "Name".
    // Setting it adds a second member instead of replacing the first, and both can then be found
    // under their own spelling.
    engine.strictConversions = true;
    EXPECT_EQ(FindMember(o, "name"), nullptr);
    SetMember(o, "name", Number(2));
    EXPECT_EQ(FindMember(o, "Name")->value.number, 1);
    EXPECT_EQ(FindMember(o, "name")->value.number, 2);
    engine.strictConversions = false;
    Release(o);
}

TEST_F(ObjectTest, ArraysGrowAndShrink) {
    ScriptObject* a = NewObject(engine, 2);
    // Storing index 5 extends the length to 5 + 1 = 6 although the elements between are not there.
    SetMember(a, "5", Number(5));
    EXPECT_EQ(a->arrayLength, 6);
    SetMember(a, "3", Number(3), false, PF_PERMANENT);
    SetMember(a, "1", Number(1));
    // Assigning the length deletes the elements from the new length on. With 1 that covers indexes
    // 1, 3 and 5, and only the permanent 3 is spared.
    SetMember(a, LENGTH_MEMBER, Number(1));
    EXPECT_EQ(a->arrayLength, 1);
    EXPECT_EQ(FindMember(a, "5"), nullptr);
    EXPECT_EQ(FindMember(a, "1"), nullptr);
    EXPECT_NE(FindMember(a, "3"), nullptr);  // permanent members survive
    // An index of 2^31-1 cannot extend the length: it stays unchanged
    // instead of wrapping and deleting every element.
    SetMember(a, "0", Number(0));
    SetMember(a, "2147483647", Number(7));
    EXPECT_EQ(a->arrayLength, 1);
    EXPECT_NE(FindMember(a, "0"), nullptr);
    // A length far beyond the members shrinks by walking the members.
    SetArrayLength(a, 2000000000, true);
    // The index is one below the length just set, so the length does not grow. Shrinking by
    // counting through the indexes would take two billion steps here.
    SetMember(a, "1999999999", Number(1));
    SetMember(a, "07", Number(1));  // not an element name
    // Elements 0 and 1999999999 go, but "07" stays, since a leading zero makes it an ordinary
    // member name that the length does not govern.
    SetArrayLength(a, 0, true);
    EXPECT_EQ(FindMember(a, "1999999999"), nullptr);
    EXPECT_EQ(FindMember(a, "0"), nullptr);
    EXPECT_NE(FindMember(a, "07"), nullptr);
    Release(a);
}

// Elements stored 0, 1, 2 … in order are kept dense; every way of reaching
// them sees the members an object of nodes would have, in the same order.
TEST_F(ObjectTest, DenseElementsBehaveAsMembers) {
    // Each step changes a fresh object holding "before" and the elements 0 to 3, and names is the
    // exact listing expected afterwards. The steps are chosen to hit the points where dense
    // storage may have to give way: removal inside the run, a gap, a flag on one element, a name
    // with a leading zero.
    struct Step {
        const char* name;
        void (*change)(ScriptObject* o);
        const char* names;  // PushMemberNames after the change
    };
    const Step steps[] = {
        {"appended in order", [](ScriptObject*) {}, "before,0,1,2,3"},
        {"overwritten in place", [](ScriptObject* o) { SetMember(o, "1", Number(10)); }, "before,0,1,2,3"},
        {"a new name comes after them", [](ScriptObject* o) { SetMember(o, "after", Number(0)); }, "before,0,1,2,3,after"},
        {"the last removed", [](ScriptObject* o) { EXPECT_TRUE(DeleteMember(o, "3")); }, "before,0,1,2"},
        {"one inside removed", [](ScriptObject* o) { EXPECT_TRUE(DeleteMember(o, "1")); }, "before,0,2,3"},
        {"a gap is not dense", [](ScriptObject* o) { SetMember(o, "5", Number(5)); }, "before,0,1,2,3,5"},
        {"a name that only looks like one", [](ScriptObject* o) { SetMember(o, "04", Number(4)); }, "before,0,1,2,3,04"},
        {"hidden by flags", [](ScriptObject* o) { FindMember(o, "0")->flags = PF_HIDDEN; }, "before,1,2,3"},
        {"shortened", [](ScriptObject* o) { SetMember(o, LENGTH_MEMBER, Number(2)); }, "before,0,1"},
    };
    for (const Step& step : steps) {
        ScriptObject* o = NewObject(engine, 0);
        // A plain member placed ahead of the elements shows whether the listing keeps insertion
        // order across the two kinds of storage.
        SetMember(o, "before", Number(-1));
        for (int i = 0; i < 4; i++) SetMember(o, std::to_string(i).c_str(), Number(i));
        step.change(o);
        EXPECT_EQ(Names(engine, o), step.names) << step.name;
        ScriptValue out;
        // No step removes element 0 or changes its value, so it must read as 0 in each row. That
        // includes the row that hides it: the flag affects the listing and not the lookup.
        EXPECT_TRUE(GetMember(engine, o, "0", out)) << step.name;
        EXPECT_EQ(out.number, 0) << step.name;
        Release(o);
    }
    // Through a prototype, and as a node when a caller asks for one.
    ScriptValue base;
    ASSERT_TRUE(NewObjectValue(engine, -1, base));
    // The values are twice the index, so a result of 4 for "2" can only be the element's value and
    // not its index.
    for (int i = 0; i < 3; i++) SetMember(base.object, std::to_string(i).c_str(), Number(i * 2));
    ScriptObject* derived = NewObject(engine, -1);
    SetMember(derived, PROTO_LINK_MEMBER, base, false, PF_HIDDEN);
    ScriptValue out;
    EXPECT_TRUE(GetMember(engine, derived, "2", out));
    EXPECT_EQ(out.number, 4);
    EXPECT_FALSE(GetMember(engine, derived, "3", out));
    // FindMember returns a node that the caller may change, so an element has to be available in
    // that form too. The count of 3 afterwards shows that asking for one neither loses an element
    // nor counts it twice.
    ASSERT_NE(FindMember(base.object, "1"), nullptr);
    EXPECT_EQ(FindMember(base.object, "1")->value.number, 2);
    EXPECT_EQ(MemberCount(base.object), 3u);
    Release(derived);
}

// What only dense elements hold is kept while reachable and freed with the
// next collection once it is not.
TEST_F(ObjectTest, CollectionSeesDenseElements) {
    // Counts are compared with this starting value because the engine already has registered
    // objects of its own.
    uint32_t base = engine.objectRegistry.count;
    ScriptValue list, element;
    NewObjectValue(engine, 0, list);
    NewObjectValue(engine, -1, element);
    SetMember(list.object, "0", element);
    SetMember(element.object, "back", list);  // a cycle through the element
    // The local references are dropped step by step, so that in the end the clip variable is the
    // only root. The element is then reachable solely through the dense storage of the list, and a
    // collector that looked at nodes alone would free it too early.
    DestroyValue(element);
    SetMember(root->vars, "held", list);
    DestroyValue(list);
    CollectGarbage(engine, true);
    EXPECT_EQ(engine.objectRegistry.count, base + 2);
    // Without the root, the list and the element keep only each other alive. Both must be gone
    // after one collection, which again requires the collector to follow the dense reference.
    DeleteMember(root->vars, "held");
    CollectGarbage(engine, true);
    EXPECT_EQ(engine.objectRegistry.count, base);
}

TEST_F(ObjectTest, PrototypeCyclesEndLookups) {
    ScriptValue a, b;
    ASSERT_TRUE(NewObjectValue(engine, -1, a));
    ASSERT_TRUE(NewObjectValue(engine, -1, b));
    // Each object is the other's prototype, so a walk up the chain has no natural end and relies
    // on the hop limit. The link is hidden and therefore adds nothing to the name listing below.
    SetMember(a.object, PROTO_LINK_MEMBER, b, false, PF_HIDDEN);
    SetMember(b.object, PROTO_LINK_MEMBER, a, false, PF_HIDDEN);
    SetMember(b.object, "inherited", Number(8));
    ScriptValue out;
    EXPECT_TRUE(GetMember(engine, a.object, "inherited", out));
    EXPECT_EQ(out.number, 8);
    // A name that is nowhere in the cycle has to come back as not found once the hops are used up.
    EXPECT_FALSE(GetMember(engine, a.object, "missing", out));
    uint32_t before = engine.stack.Count();
    PushMemberNames(engine, a.object);
    // The only visible member is "inherited" on b. Going round the cycle may list it again, but at
    // most one name can be added per hop, so the limit also bounds the pushes.
    EXPECT_LE(engine.stack.Count() - before, uint32_t(PROTO_HOP_LIMIT));
    ClearStack();
}

TEST_F(ObjectTest, CycleIsFreedByTheNextCollectionNotBefore) {
    uint32_t base = engine.objectRegistry.count;
    {
        // The inner block exists to end the lifetime of these two values. After it the objects
        // hold only each other, and their counts do not reach zero, so both are still registered
        // until the collection.
        ScriptValue a, b;
        NewObjectValue(engine, -1, a);
        NewObjectValue(engine, -1, b);
        SetMember(a.object, "other", b);
        SetMember(b.object, "other", a);
    }
    EXPECT_EQ(engine.objectRegistry.count, base + 2);
    CollectGarbage(engine, true);
    EXPECT_EQ(engine.objectRegistry.count, base);
}

TEST_F(ObjectTest, CollectionKeepsWhatRootsHold) {
    uint32_t base = engine.objectRegistry.count;
    ScriptValue onStack, inClip, pinned;
    NewObjectValue(engine, -1, onStack);
    NewObjectValue(engine, -1, inClip);
    NewObjectValue(engine, -1, pinned);
    // Each refers to itself, so counts alone would never free them.
    for (ScriptValue* v : {&onStack, &inClip, &pinned}) SetMember(v->object, "me", *v);
    // One object for each kind of root: the script stack, a clip's variables and a pin. With the
    // local values destroyed, nothing else refers to them from outside.
    Push(engine, onStack);
    SetMember(root->vars, "held", inClip);
    Pin(pinned.object);
    DestroyValue(onStack);
    DestroyValue(inClip);
    // The pointer is saved because the value is destroyed on the next line, while Unpin needs the
    // object later. The pin keeps it valid in between.
    ScriptObject* pinnedObject = pinned.object;
    DestroyValue(pinned);
    CollectGarbage(engine, true);
    EXPECT_EQ(engine.objectRegistry.count, base + 3);
    // Taking away all three roots leaves three objects that refer to themselves, and the next
    // collection has to bring the count back to where it started.
    ClearStack();
    DeleteMember(root->vars, "held");
    Unpin(pinnedObject);
    CollectGarbage(engine, true);
    EXPECT_EQ(engine.objectRegistry.count, base);
}

// The result is the level, or -1 for text that names none. A trailing slash is accepted, but a
// longer path needs the loose flag. 15998 is the highest level taken, and a long run of digits has
// to end in -1 instead of wrapping round to a number that looks valid. The prefix alone means
// level 0.
TEST_F(ObjectTest, LevelNumbersSaturateAndStayInRange) {
    struct Case {
        const char* text;
        bool loose;
        int32_t level;
    } cases[] = {
        {"_layer0", false, 0}, {"_LAYER12", false, 12}, {"_lyr3", false, 3}, {"_layer2/", false, 2},
        {"_layer2/x", false, -1}, {"_layer2/x", true, 2}, {"_layer15998", false, 15998},
        {"_layer15999", false, -1}, {"_layer99999999999999999999", false, -1}, {"_layer-1", false, -1},
        {"layer1", true, -1}, {"_layer", false, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(LevelNumber(c.text, c.loose), c.level) << c.text;
}

TEST_F(ObjectTest, DeepPathsAreWhole) {
    FakeClip* clip = root;
    for (int i = 0; i < 300; i++) clip = host.AddChild(clip, "c");
    char* path = TargetPath(engine, clip, '/');
    // Building a std::string from null is undefined, so the test must end here if no path came
    // back.
    ASSERT_NE(path, nullptr);
    // 300 clips of "/c" make 600 characters. The slash form starts at the root without naming its
    // level, so a shorter result would mean that the path was cut.
    EXPECT_EQ(std::string(path).size(), 600u);
    FreeText(path);
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

// A full name is the level, the path with slashes, a colon and the variable, whatever notation the
// script used. The leading part of each name is looked up from the given clip. Only levels 0 and 2
// exist here, so the "_layer3" row has to be built from the text alone, and "_top" is replaced by
// the level it stands for.
TEST_F(ObjectTest, FullVariableNames) {
    FakeClip* a = host.AddChild(root, "a");
    FakeClip* level2 = host.AddLevel(2, false);
    FakeClip* c = host.AddChild(level2, "c");
    struct Case {
        FakeClip* clip;
        const char* name;
        const char* full;
    } cases[] = {
        {a, "x", "_layer0/a:x"},
        {root, "x", "_layer0/:x"},
        {c, "x", "_layer2/c:x"},
        {root, "a.x", "_layer0/a:x"},
        // A path that does not resolve gives the textual form.
        {a, "nosuch.y", "_layer0/a/nosuch:y"},
        {a, "_layer3.p.q", "_layer3/p:q"},
        {a, "_top.nosuch.z", "_layer0/nosuch:z"},
    };
    for (const Case& k : cases) {
        char* full = FullVariableName(engine, k.clip, k.name);
        EXPECT_STREQ(full, k.full) << k.name;
        FreeText(full);
    }
    Run("values_load \"a.v\" 1\nvar_write", 6);
    MemberNode* v = FindMember(a->vars, "v");
    ASSERT_NE(v, nullptr);
    // The stored value carries its own full name, in the same form that FullVariableName gives. It
    // names the clip holding the variable, although the script wrote to it from the root.
    EXPECT_STREQ(v->value.name, "_layer0/a:v");
}

}  // namespace
}  // namespace qvz

#include "script/bindings.h"

namespace qvz {
namespace {

// Stands in for a text field and keeps the last text shown. The starting text differs from an
// empty string so that a field that was cleared can be told from one that was not touched.
struct Field : BoundField {
    std::string text = "(untouched)";
    bool focus = false;
    void ShowText(const char* t) override { text = t; }
    bool HasFocus() const override { return focus; }
};

TEST_F(ObjectTest, BoundFieldsFollowTheirVariables) {
    FakeClip* a = host.AddChild(root, "a");
    Field first, second, focused;
    focused.focus = true;
    ASSERT_TRUE(Bind(engine, "_layer0/a:v", &first));
    // Names of bindings ignore case, so this field joins the first one on the same variable. The
    // newest binding is put in front, which is why FirstBound returns second.
    ASSERT_TRUE(Bind(engine, "_LAYER0/A:V", &second));
    ASSERT_TRUE(Bind(engine, "_layer0/a:w", &focused));
    EXPECT_EQ(FirstBound(engine, "_layer0/a:v"), &second);
    Run("values_load \"a.v\" 5\nvar_write");
    EXPECT_EQ(first.text, "5");
    EXPECT_EQ(second.text, "5");
    // A change that is no script assignment leaves the focused field alone.
    ScriptValue seven;
    SetNumber(seven, 7);
    // Changes the variable directly, without a script assignment. RefreshBoundFields then passes
    // over the focused field, so text that is being edited is not overwritten.
    SetMember(a->vars, "w", seven, false);
    RefreshBoundFields(engine);
    EXPECT_EQ(focused.text, "(untouched)");
    // A script assignment does reach the field even while it has the focus.
    Run("values_load \"a.w\" 8\nvar_write");
    EXPECT_EQ(focused.text, "8");
    // With the front binding removed, first moves up, and second keeps its old 5 while first
    // follows the variable to 6.
    Unbind(engine, "_layer0/a:v", &second);
    EXPECT_EQ(FirstBound(engine, "_layer0/a:v"), &first);
    Run("values_load \"a.v\" 6\nvar_write");
    // Erasing a bound variable clears the field's text, again in spite of the focus.
    Run("values_load \"w\"\nvar_erase", 6, a);
    EXPECT_EQ(first.text, "6");
    EXPECT_EQ(second.text, "5");
    EXPECT_EQ(focused.text, "");
    // The fields are locals of this test while the engine belongs to the fixture, so the bindings
    // are removed before the fields go out of scope.
    Unbind(engine, "_layer0/a:v", &first);
    Unbind(engine, "_layer0/a:w", &focused);
    EXPECT_EQ(FirstBound(engine, "_layer0/a:v"), nullptr);
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

TEST_F(ObjectTest, FullNamesOfDeepClipsAreWhole) {
    FakeClip* clip = root;
    for (int i = 0; i < 300; i++) clip = host.AddChild(clip, "c");
    // "nosuch" does not resolve, so the name is put together from text, and this path has to cope
    // with a long clip path just as TargetPath does.
    char* full = FullVariableName(engine, clip, "nosuch.v");
    ASSERT_NE(full, nullptr);
    // "_layer0", 300 times "/c", then "/nosuch:v".
    EXPECT_EQ(std::string(full).size(), 7u + 600u + 9u);
    FreeText(full);
}

}  // namespace
}  // namespace qvz
