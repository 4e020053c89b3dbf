// Calls: natives and script methods, constructors through methods, member
// enumeration, type names, URL requests built from clip variables, and a
// call's scope kept beyond the call.
#include <cmath>

#include "script/names.h"
#include "script_fixture.h"

namespace qvz {
namespace {

using CallTest = ScriptFixture;

// Runs short assembler scripts through the fixture's Run and compares what they leave on the
// stack, listed from the bottom up, with a text. A call takes its name from the top, then the
// argument count, then the arguments with the first one uppermost. Twice and the two dispatchers
// are natives that mix their registered data into the result, so a number shows which native ran
// and with what. Values left by register_save stay on the stack and appear in the expected texts.
void Twice(NativeCall& call) {
    double x = call.count > 0 ? ToNumber(call.engine->Rules(), call.arguments[0]) : 0;
    SetNumber(call.result, 2 * x + call.data);
}

TEST_F(CallTest, NativesRunAtOnce) {
    RegisterNative(engine, engine.global, "twice", Twice, 100);
    // The first call gives 2 * 4 + 100 = 108. The second passes two arguments, of which 8 is the
    // first, so it gives 116 and the 9 is dropped.
    Run("values_load 4 1 \"twice\"\nfunction_invoke\nvalues_load 0 \"missing\"\nfunction_invoke\n"
        "values_load 9 8 2 \"twice\"\nfunction_invoke\nvalues_load 0 \"nothing\"\nfunction_invoke");
    // Extra arguments are consumed; unknown names discard theirs.
    EXPECT_EQ(Stack(), "108 undef 116 undef");
}

void Dispatcher(NativeCall& call) { SetNumber(call.result, 1000 + call.data); }
void OtherDispatcher(NativeCall& call) { SetNumber(call.result, 2000 + call.data); }

// The first argument of nativeMethod is a class id and the second becomes the data of the function
// handed out. Id 3 with data 7 gives 1007, where 2007 would mean that the first entry for that id
// had been chosen.
TEST_F(CallTest, RegistryFunctionHandsOutDispatchers) {
    static const NativeClassEntry classes[] = {{3, OtherDispatcher}, {3, Dispatcher}, {4, OtherDispatcher}};
    engine.nativeClasses = classes;
    engine.nativeClassCount = 3;
    Run("values_load 7 3 2 \"nativeMethod\"\nfunction_invoke\nregister_save 0\n"
        "values_load \"f\" reg:0\nvar_write\nvalues_load 0 \"f\"\nfunction_invoke\n"
        "values_load 7 9 2 \"nativeMethod\"\nfunction_invoke\n"
        "values_load 3 1 \"nativeMethod\"\nfunction_invoke");
    // The last matching entry wins; unknown ids and wrong counts give undefined.
    EXPECT_EQ(Stack(), "object 1007 undef undef");
}

TEST_F(CallTest, MethodsSeeTheirObject) {
    // The function adds the base member of its self to its argument, 10 + 5 = 15. The other two
    // calls ask for a missing method and for a method of undefined.
    Run("values_load \"o\" 0\nrecord_build\nvar_write\n"
        "function_declare \"\" \"n\" {\n values_load \"self\"\n var_read\n values_load \"base\"\n member_read\n"
        " values_load \"n\"\n var_read\n num_sum\n function_exit\n}\nregister_save 0\n"
        "values_load \"o\"\nvar_read\nvalues_load \"add\" reg:0\nmember_write\n"
        "values_load \"o\"\nvar_read\nvalues_load \"base\" 10\nmember_write\n"
        "values_load 5 1 \"o\"\nvar_read\nvalues_load \"add\"\nmethod_invoke\n"
        "values_load 7 1 \"o\"\nvar_read\nvalues_load \"nope\"\nmethod_invoke\n"
        "values_load 3 4 2 undefined \"m\"\nmethod_invoke");
    EXPECT_EQ(Stack(), "object 15 undef undef");
}

// After the function itself, the stack shows that the constructor wrote to the new object, that
// the object's maker member is that very function, and then the type names of a function, an
// object, a number and a clip.
TEST_F(CallTest, ConstructorThroughAMethodAndTypeNames) {
    Run("values_load \"lib\" 0\nrecord_build\nvar_write\n"
        "function_declare \"\" {\n values_load \"self\"\n var_read\n values_load \"made\" true\n member_write\n}\n"
        "register_save 0\nvalues_load \"lib\"\nvar_read\nvalues_load \"Thing\" reg:0\nmember_write\n"
        "values_load 0 \"lib\"\nvar_read\nvalues_load \"Thing\"\nconstruct_by_method\nregister_save 1\n"
        "values_load \"made\"\nmember_read\n"
        "values_load reg:1\nvalues_load \"maker\"\nmember_read\nvalues_load reg:0\nmixed_same\n"
        "values_load reg:0\nkind_name\nvalues_load reg:1\nkind_name\nvalues_load 1\nkind_name\n"
        "values_load \"/\"\nvar_read\nkind_name");
    EXPECT_EQ(Stack(), "object T T \"routine\" \"record\" \"num\" \"clip\"");
}

// The null lies beneath the names, so a script that pops names until it meets null knows where the
// list ends.
TEST_F(CallTest, NamesListEnumeratesInOrder) {
    Run("values_load \"o\" \"b\" 2 \"a\" 1 2\nrecord_build\nvar_write\nvalues_load \"o\"\nnames_list");
    EXPECT_EQ(Stack(), "null \"a\" \"b\"");
    ClearStack();
    // The variable "o" is still there from the first script, since ClearStack empties only the
    // stack.
    Run("values_load \"v1\" 1\nvar_write\nvalues_load \"/\"\nnames_list");
    EXPECT_EQ(Stack(), "null \"o\" \"v1\"");
}

TEST_F(CallTest, URLRequestsCarryVariables) {
    // Five requests are made in five ways. Method 1 puts the variables in the address and adds the
    // missing slash after the host, method 2 sends them as data, and the variable whose name
    // starts with a dollar sign is left out of both.
    Run("values_load \"name\" \"a b\"\nvar_write\nvalues_load \"$secret\" 1\nvar_write\n"
        "values_load \"http://example.invalid\" \"_self\"\nurl_open_dynamic 1\n"
        "values_load \"http://example.invalid/form\" \"\"\nurl_open_dynamic 2\n"
        "values_load \"inline:x\" \"\"\nurl_open_dynamic 2\n"
        "values_load \"data.txt\" \"_layer3\"\nurl_open_dynamic 0x40\n"
        "values_load \"data.txt\" \"nowhere\"\nurl_open_dynamic 0x40");
    URLRequest* r = ProcessQueuedRequests(engine);
    ASSERT_NE(r, nullptr);
    EXPECT_STREQ(r->url.Get(), "http://example.invalid/?name=a+b");
    URLRequest* second = r->next;
    ASSERT_NE(second, nullptr);
    EXPECT_STREQ(second->data.Get(), "name=a+b");
    URLRequest* third = second->next;
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(third->data.Get(), nullptr);  // that scheme never carries data
    URLRequest* fourth = third->next;
    ASSERT_NE(fourth, nullptr);
    EXPECT_STREQ(fourth->window.Get(), "_layer3");
    EXPECT_EQ(fourth->flags & 0x40, 0);  // a level is no clip load
    EXPECT_EQ(fourth->next, nullptr);    // a clip that does not resolve drops the request
    while (r) {
        // The link is read before the request that holds it is freed.
        URLRequest* next = r->next;
        FreeURLRequest(r);
        r = next;
    }
}

}  // namespace
}  // namespace qvz

namespace qvz {
namespace {

TEST_F(CallTest, AScopeKeptAsAFunctionsSelfOutlivesItsCall) {
    // f, a local of g, runs with g's scope as its self and keeps it; calls
    // after g's must not empty it or take it as their own scope.
    Run("function_declare \"g\" {\n values_load \"x\" 7\n local_assign\n"
        " values_load \"f\"\n function_declare \"\" {\n  values_load \"kept\" \"self\"\n  var_read\n  var_write\n }\n"
        " local_assign\n values_load 0 \"f\"\n function_invoke\n}\n"
        "function_declare \"h\" {\n values_load \"x\" 8\n local_assign\n}\n"
        "values_load 0 \"g\"\nfunction_invoke\nvalues_load 0 \"h\"\nfunction_invoke\n"
        "values_load \"kept\"\nvar_read\nvalues_load \"x\"\nmember_read");
    // The three undefined values are the results of f, g and h, which return nothing. The 7 is g's
    // x read through the kept scope; an 8 would mean that h had been given that scope.
    EXPECT_EQ(Stack(), "undef undef undef 7");
}

TEST_F(CallTest, ConversionCallAfterAbortUnwindsItsContext) {
    Run("values_load \"o\" 0\nrecord_build\nvar_write\n"
        "function_declare \"\" {\n values_load 5\n function_exit\n}\nregister_save 0\n"
        "values_load \"o\"\nvar_read\nvalues_load \"asValue\" reg:0\nmember_write");
    // register_save left the function on the stack, and the last check needs a stack that starts
    // empty.
    ClearStack();
    ScriptValue o;
    ASSERT_TRUE(GetVariable(engine, root, "o", o));
    // The conversion calls the object's asValue, which returns 5, so a script function runs here
    // from outside any script.
    EXPECT_EQ(ToNumber(engine.Rules(), o), 5);
    engine.abortScripts = true;
    EXPECT_EQ(ToNumber(engine.Rules(), o), 0);  // the call yields undefined
    // A call cut off by the abort must still remove the context it entered and whatever it pushed,
    // or later scripts would start on top of the remains.
    EXPECT_EQ(engine.contextTop, nullptr);
    EXPECT_EQ(engine.stack.Count(), 0u);
}

}  // namespace
}  // namespace qvz
