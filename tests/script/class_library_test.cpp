// The class library at work: scripts that construct every class, call its
// methods (prototype methods, list and text methods, number text, Calc and
// the global functions) and store the results in variables, which the
// tests read back as text.
#include <string>
#include <vector>

#include "code_page_guard.h"
#include "platform/clock.h"
#include "platform/time_zone.h"
#include "script/names.h"
#include "script/native_ids.h"
#include "script_fixture.h"

namespace qvz {
namespace {

// Assembler snippets that leave one value on the stack. Arguments are
// snippets too; `Item` makes one of a push item.
std::string Item(const std::string& item) { return "values_load " + item + "\n"; }
// The text goes to the assembler unchanged, so escapes written with a doubled backslash in C++ are
// resolved there and not by the C++ compiler.
std::string Quote(const std::string& text) { return "\"" + text + "\""; }
std::string Text(const std::string& text) { return Item(Quote(text)); }
// Pushes the name and lets var_read replace it with the variable's value.
std::string Get(const std::string& name) { return Text(name) + "var_read\n"; }

// Pushes the last argument first and the count on top: {1, 2} becomes 2, 1, count 2, which leaves
// the first argument right below the count. The loop tests i before lowering it, so an empty list
// pushes just a count of 0.
std::string Arguments(const std::vector<std::string>& args) {
    std::string s;
    for (size_t i = args.size(); i-- > 0;) s += args[i];
    return s + Item(std::to_string(args.size()));
}
// The object is pushed after the arguments and their count, and the name last, as method_invoke
// expects. In a nested call the argument snippets therefore run before the snippet that makes the
// object.
std::string Method(const std::string& object, const std::string& name, const std::vector<std::string>& args = {}) {
    return Arguments(args) + object + Text(name) + "method_invoke\n";
}
// Same layout as a function call, with the class name on top, but the value left behind is the new
// object.
std::string New(const std::string& cls, const std::vector<std::string>& args = {}) {
    return Arguments(args) + Text(cls) + "construct_by_name\n";
}
std::string Call(const std::string& function, const std::vector<std::string>& args = {}) {
    return Arguments(args) + Text(function) + "function_invoke\n";
}
std::string Member(const std::string& object, const std::string& name) {
    return object + Text(name) + "member_read\n";
}
// The name goes beneath the value, because var_write takes the value from the top. The value
// snippet may use the stack freely above the name as long as it ends with exactly one value more.
std::string Assign(const std::string& name, const std::string& value) {
    return Text(name) + value + "var_write\n";
}
// Seventeen significant digits carry a double through text without loss, so 0.1 or pi reaches the
// engine as the same number that C++ holds.
std::string Num(double d) {
    char b[40];
    std::snprintf(b, sizeof b, "%.17g", d);
    return Item(b);
}

// Starts every test with the class library already built, then lets Evaluate turn a pair of
// snippets into the text of one result. The engine and the root clip last for the whole test, so
// variables and settings made by one Evaluate are seen by the next, which some tests use and
// others avoid by assigning their variables again.
class ClassLibrary : public ScriptFixture {
protected:
    // The host gets its engine and its global clip before Start, since the classes are built
    // through that clip. RunActions then runs the class script, before a test can add scripts of
    // its own.
    void SetUp() override {
        host.engine = &engine;
        host.AddGlobalClip();
        Start(6);
        RunActions(engine, false);  // the class script
        ASSERT_EQ(engine.stack.Count(), 0u);
    }

    // Runs `setup`, then stores `value` in a variable and returns its text.
    std::string Evaluate(const std::string& setup, const std::string& value) {
        // Setup and value are joined into one script, so labels and functions in the setup share a
        // run with the expression that uses them.
        Run(setup + Assign("result", value));
        // An expression that leaves a value behind, or takes one too many, is reported with the
        // stack's contents. The stack is then cleared so that one bad case does not disturb those
        // after it.
        EXPECT_EQ(engine.stack.Count(), 0u) << Stack();
        ClearStack();
        return Var(root, "result");
    }
};

// One row of a table: `setup` must leave the stack as it found it, while `value` must leave
// exactly one value, which is compared as text.
struct Case {
    const char* name;
    std::string setup;
    std::string value;
    const char* expected;
};

TEST_F(ClassLibrary, Lists) {
    // Cases that change the list put this in their setup, so each of them starts from a new 1, 2,
    // 3.
    std::string abc = Assign("a", New(ARRAY_CLASS, {Num(1), Num(2), Num(3)}));
    std::string joined = LIST_JOINED_METHOD;
    // One number passed to the list class is a size, so {3} gives three empty places, joined as
    // two commas. Some setups call a method for its effect and must then use up its result.
    // Assign("x", method) stores it in x, whereas a method followed by Assign("x", "") takes the
    // result as the name: after add, the new size 4 names a variable that receives the text "x".
    // Either way the stack ends up even.
    std::vector<Case> cases = {
        {"elements", "", Method(New(ARRAY_CLASS, {Num(1), Num(2), Num(3)}), joined, {Text("-")}), "1-2-3"},
        {"one number is a size", "", Member(New(ARRAY_CLASS, {Num(3)}), LENGTH_MEMBER), "3"},
        {"empty places", "", Method(New(ARRAY_CLASS, {Num(3)}), joined), ",,"},
        {"one text is an element", "", Method(New(ARRAY_CLASS, {Text("x")}), joined), "x"},
        {"called as a function", "", Method(Call(ARRAY_CLASS, {Num(4), Num(5)}), joined), "4,5"},
        {"as text", "", Text("") + New(ARRAY_CLASS, {Num(1), Text("b")}) + "text_join\n", "1,b"},
        {"add gives the size", abc, Method(Get("a"), LIST_ADD_METHOD, {Num(4), Num(5)}), "5"},
        {"after add", abc + Method(Get("a"), LIST_ADD_METHOD, {Num(4)}) + Assign("x", ""), Method(Get("a"), joined),
         "1,2,3,4"},
        {"add of nothing gives the size", abc, Method(Get("a"), LIST_ADD_METHOD), "3"},
        // On a record whose length is a word, add stores under that word.
        {"add stores under the length's text",
         Assign("r", New(OBJECT_CLASS)) + Get("r") + Text(LENGTH_MEMBER) + Text("k") + "member_write\n" + Get("r") +
             Text(LIST_ADD_METHOD) + Member(Member(Get(ARRAY_CLASS), PROTOTYPE_MEMBER), LIST_ADD_METHOD) +
             "member_write\n",
         Method(Get("r"), LIST_ADD_METHOD, {Num(5)}) + Member(Get("r"), "k") + "text_join\n", "k5"},
        {"removeLast", abc, Method(Get("a"), LIST_REMOVE_LAST_METHOD), "3"},
        {"after removeLast", abc + Assign("x", Method(Get("a"), LIST_REMOVE_LAST_METHOD)), Method(Get("a"), joined),
         "1,2"},
        {"removeLast of empty", "", Method(New(ARRAY_CLASS), LIST_REMOVE_LAST_METHOD), "unset"},
        {"removeFirst", abc, Method(Get("a"), LIST_REMOVE_FIRST_METHOD), "1"},
        {"after removeFirst", abc + Assign("x", Method(Get("a"), LIST_REMOVE_FIRST_METHOD)),
         Method(Get("a"), joined), "2,3"},
        {"addFirst gives the size", abc, Method(Get("a"), LIST_ADD_FIRST_METHOD, {Num(8), Num(9)}), "5"},
        {"after addFirst", abc + Assign("x", Method(Get("a"), LIST_ADD_FIRST_METHOD, {Num(8), Num(9)})),
         Method(Get("a"), joined), "8,9,1,2,3"},
        {"flip", abc, Method(Method(Get("a"), LIST_FLIP_METHOD), joined), "3,2,1"},
        {"flip of four", "", Method(Method(New(ARRAY_CLASS, {Num(1), Num(2), Num(3), Num(4)}), LIST_FLIP_METHOD), joined),
         "4,3,2,1"},
        {"portion from", abc, Method(Method(Get("a"), LIST_PORTION_METHOD, {Num(1)}), joined), "2,3"},
        {"portion from the end", abc, Method(Method(Get("a"), LIST_PORTION_METHOD, {Num(-2)}), joined), "2,3"},
        {"portion range", abc, Method(Method(Get("a"), LIST_PORTION_METHOD, {Num(0), Num(2)}), joined), "1,2"},
        {"portion clamped", abc, Method(Method(Get("a"), LIST_PORTION_METHOD, {Num(-9), Num(9)}), joined), "1,2,3"},
        {"combined", abc,
         Method(Method(Get("a"), LIST_COMBINED_METHOD, {New(ARRAY_CLASS, {Num(4), Num(5)}), Num(6)}), joined),
         "1,2,3,4,5,6"},
        {"combined keeps the list", abc + Assign("x", Method(Get("a"), LIST_COMBINED_METHOD, {Num(4)})),
         Method(Get("a"), joined), "1,2,3"},
        {"order by text", "",
         Method(Method(New(ARRAY_CLASS, {Text("b"), Num(10), Text("a"), Num(9), Text("c")}), LIST_ORDER_METHOD),
                joined),
         "10,9,a,b,c"},
        {"order by a function",
         "function_declare \"byNumber\" \"p\" \"q\" {\n" + Get("p") + Get("q") + "num_difference\nfunction_exit\n}\n",
         Method(Method(New(ARRAY_CLASS, {Num(10), Num(9), Num(100), Num(1), Num(-3), Num(9)}), LIST_ORDER_METHOD,
                       {Get("byNumber")}),
                joined),
         "-3,1,9,9,10,100"},
        {"order keeps equal elements in their order",
         "function_declare \"byFirst\" \"p\" \"q\" {\n" + Method(Get("p"), TEXT_LETTER_METHOD, {Num(0)}) +
             Method(Get("q"), TEXT_LETTER_METHOD, {Num(0)}) + "text_below\nbranch_when_true less\n" +
             Method(Get("q"), TEXT_LETTER_METHOD, {Num(0)}) + Method(Get("p"), TEXT_LETTER_METHOD, {Num(0)}) +
             "text_below\nbranch_when_true more\nvalues_load 0\nfunction_exit\n"
             "less:\nvalues_load -1\nfunction_exit\nmore:\nvalues_load 1\nfunction_exit\n}\n",
         Method(Method(New(ARRAY_CLASS, {Text("b1"), Text("a1"), Text("c1"), Text("b2"), Text("a2"), Text("b3")}),
                       LIST_ORDER_METHOD, {Get("byFirst")}),
                joined),
         "a1,a2,b1,b2,b3,c1"},
        {"order of nothing", "", Method(Method(New(ARRAY_CLASS), LIST_ORDER_METHOD), joined), ""},
        {"size member", abc + Text("a") + "var_read\n" + Text(LENGTH_MEMBER) + Num(1) + "member_write\n",
         Method(Get("a"), joined), "1"},
    };
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.setup, c.value), c.expected) << c.name;
}

// The order of comparisons and what each comparison is given are part of
// what a movie sees: a comparison that logs its arguments pins them, and
// results that are not numbers below 0 keep the left element first.
TEST_F(ClassLibrary, OrderComparesInMergeOrder) {
    // Makes a script function that appends "p:q " to the variable log on each call and then leaves
    // `result` as its answer.
    auto logged = [](const std::string& name, const std::string& result) {
        return "function_declare \"" + name + "\" \"p\" \"q\" {\n" +
               Assign("log", Get("log") + Get("p") + "text_join\n" + Text(":") + "text_join\n" + Get("q") +
                                 "text_join\n" + Text(" ") + "text_join\n") +
               result + "function_exit\n}\n";
    };
    // This is the setup of each case, so log starts empty each time and holds the comparisons of
    // one sort only.
    std::string functions = Assign("log", Text("")) + logged("byNumber", Get("p") + Get("q") + "num_difference\n") +
                            logged("byWord", Text("x")) + Assign("notFunction", Num(3));
    // The sorted list comes first and log is read last, after the sort has filled it; the two are
    // joined around a bar.
    auto sorted = [](const std::vector<std::string>& elements, const std::string& compare) {
        return Method(Method(New(ARRAY_CLASS, elements), LIST_ORDER_METHOD, {Get(compare)}), LIST_JOINED_METHOD) +
               Text("|") + "text_join\n" + Get("log") + "text_join\n";
    };
    struct OrderCase {
        const char* name;
        std::vector<std::string> elements;
        const char* compare;
        const char* expected;
    };
    // The first argument of a comparison is the head of the right run and the second that of the
    // left; the right one goes first only on a number below 0. For 5 3 8 1 9 2 7 the pairs come
    // first (3:5, 1:8, 2:9, with 7 alone), then 3 5 merges with 1 8 (1:3, 8:3, 8:5) and 2 9 with
    // 7, and last the two halves. A sort that compares in another order gives the same list but a
    // different log.
    std::vector<OrderCase> cases = {
        {"seven numbers", {Num(5), Num(3), Num(8), Num(1), Num(9), Num(2), Num(7)}, "byNumber",
         "1,2,3,5,7,8,9|3:5 1:8 2:9 1:3 8:3 8:5 7:2 7:9 2:1 2:3 7:3 7:5 7:8 9:8 "},
        {"equal elements", {Num(2), Num(1), Num(2), Num(1), Num(2)}, "byNumber", "1,1,2,2,2|1:2 1:2 1:1 1:2 2:2 2:1 2:1 2:2 2:2 "},
        {"a text result keeps the order", {Num(3), Num(1), Num(2)}, "byWord", "3,1,2|1:3 2:3 2:1 "},
        {"a compare that is no function", {Num(3), Num(1), Num(2)}, "notFunction", "3,1,2|"},
    };
    for (const OrderCase& c : cases)
        EXPECT_EQ(Evaluate(functions, sorted(c.elements, c.compare)), c.expected) << c.name;
}

TEST_F(ClassLibrary, LongListsSortAndGrow) {
    // 300 numbers in a scrambled order, sorted by a function.
    std::string fill = Assign("a", New(ARRAY_CLASS)) + Assign("i", Num(0)) +
                       "fill:\n" + Method(Get("a"), LIST_ADD_METHOD,
                                          {Get("i") + Num(7) + "num_product\n" + Num(300) + "num_remainder\n"}) +
                       Text("x") + "top_exchange\nvar_write\n" + Text("i") + Get("i") + "num_step_up\nvar_write\n" +
                       Get("i") + Num(300) + "num_below\nbranch_when_true fill\n" +
                       "function_declare \"byNumber\" \"p\" \"q\" {\n" + Get("p") + Get("q") +
                       "num_difference\nfunction_exit\n}\n" +
                       Assign("x", Method(Get("a"), LIST_ORDER_METHOD, {Get("byNumber")}));
    // The setup stored i * 7 % 300 for i from 0 to 299. As 7 and 300 share no factor, each number
    // from 0 to 299 occurs once, so after sorting the element at index k is k. The setup uses
    // top_exchange to bring the name x beneath the size that add returned.
    EXPECT_EQ(Evaluate(fill, Member(Get("a"), "0") + Text(",") + "text_join\n" + Member(Get("a"), "150") +
                                 "text_join\n" + Text(",") + "text_join\n" + Member(Get("a"), "299") + "text_join\n"),
              "0,150,299");
    // Joined in pairs: 300 texts of 790 digits in all, in order.
    EXPECT_EQ(Evaluate("", Member(Method(Get("a"), LIST_JOINED_METHOD, {Text("")}), LENGTH_MEMBER)), "790");
    // The setup is empty because the sorted list is still in variable "a". These two checks look
    // at the start and the end of the joined text.
    EXPECT_EQ(Evaluate("", Method(Method(Get("a"), LIST_JOINED_METHOD), TEXT_PART_METHOD, {Num(0), Num(10)})),
              "0,1,2,3,4,");
    EXPECT_EQ(Evaluate("", Method(Method(Get("a"), LIST_JOINED_METHOD), TEXT_PART_METHOD, {Num(-7)})), "298,299");
}

TEST_F(ClassLibrary, Texts) {
    // part takes a start and a count, so (1, 3) of hello is "ell", while between takes two
    // positions, the second not included, and swaps them when they are reversed: (3, 1) gives
    // positions 1 and 2, "el". A negative start counts from the end for part but is raised to 0
    // for between. Outside the text, letter gives an empty text and code gives not-a-number.
    std::vector<Case> cases = {
        {"size", "", Member(Text("hello"), LENGTH_MEMBER), "5"},
        {"letter", "", Method(Text("hello"), TEXT_LETTER_METHOD, {Num(1)}), "e"},
        {"letter outside", "", Method(Text("hello"), TEXT_LETTER_METHOD, {Num(5)}), ""},
        {"letter below", "", Method(Text("hello"), TEXT_LETTER_METHOD, {Num(-1)}), ""},
        {"code", "", Method(Text("AB"), TEXT_CODE_METHOD, {Num(1)}), "66"},
        {"code outside", "", Method(Text("AB"), TEXT_CODE_METHOD, {Num(2)}), NAN_TEXT},
        {"find", "", Method(Text("banana"), TEXT_FIND_METHOD, {Text("an")}), "1"},
        {"find from", "", Method(Text("banana"), TEXT_FIND_METHOD, {Text("an"), Num(2)}), "3"},
        {"find nothing", "", Method(Text("banana"), TEXT_FIND_METHOD, {Text("x")}), "-1"},
        {"find longer", "", Method(Text("ab"), TEXT_FIND_METHOD, {Text("abc")}), "-1"},
        {"findLast", "", Method(Text("banana"), TEXT_FIND_LAST_METHOD, {Text("an")}), "3"},
        {"findLast nothing", "", Method(Text("banana"), TEXT_FIND_LAST_METHOD, {Text("nab")}), "-1"},
        {"part", "", Method(Text("hello"), TEXT_PART_METHOD, {Num(1), Num(3)}), "ell"},
        {"part to the end", "", Method(Text("hello"), TEXT_PART_METHOD, {Num(-3)}), "llo"},
        {"between", "", Method(Text("hello"), TEXT_BETWEEN_METHOD, {Num(3), Num(1)}), "el"},
        {"between to the end", "", Method(Text("hello"), TEXT_BETWEEN_METHOD, {Num(2)}), "llo"},
        {"between clamped", "", Method(Text("hello"), TEXT_BETWEEN_METHOD, {Num(-4), Num(99)}), "hello"},
        {"pieces", "", Method(Method(Text("a,b,,c"), TEXT_PIECES_METHOD, {Text(",")}), LIST_JOINED_METHOD, {Text("|")}),
         "a|b||c"},
        {"pieces of letters", "",
         Method(Method(Text("abc"), TEXT_PIECES_METHOD, {Text("")}), LIST_JOINED_METHOD, {Text("|")}), "a|b|c"},
        {"pieces without separator", "", Member(Method(Text("a,b"), TEXT_PIECES_METHOD), LENGTH_MEMBER), "1"},
        {"pieces by a word", "",
         Method(Method(Text("1::2::3"), TEXT_PIECES_METHOD, {Text("::")}), LIST_JOINED_METHOD, {Text("+")}), "1+2+3"},
        {"upper", "", Method(Text("MiXed 1"), TEXT_UPPER_METHOD), "MIXED 1"},
        {"lower", "", Method(Text("MiXed 1"), TEXT_LOWER_METHOD), "mixed 1"},
        {"of codes", "", Method(Get(STRING_CLASS), TEXT_OF_CODES_FUNCTION, {Num(72), Num(105)}), "Hi"},
        {"called as a function", "", Call(STRING_CLASS, {Num(2.5)}), "2.5"},
        {"without argument", "", Call(STRING_CLASS), ""},
        {"object as text", "", Text("<") + New(STRING_CLASS, {Text("x")}) + "text_join\n", "<x"},
        {"object's size", "", Member(New(STRING_CLASS, {Text("four")}), LENGTH_MEMBER), "4"},
        {"members hidden", "", Method(Method(New(STRING_CLASS, {Text("ab")}), MEMBER_NAMES_METHOD), LIST_JOINED_METHOD),
         ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.setup, c.value), c.expected) << c.name;
}

TEST_F(ClassLibrary, DoubleByteTextsUnderShiftJis) {
    // Made before the first script, so that each text below is measured in double-byte characters.
    // SetUp has already built the classes under the other code page.
    ShiftJisForThisTest shiftJis;
    // The doubled backslashes leave the escapes to the assembler. The expected values further down
    // are written with single ones and so hold the raw bytes.
    const std::string text = "a\\x82\\xa0b";
    EXPECT_EQ(Evaluate("", Member(Text(text), LENGTH_MEMBER)), "3");
    // The code of a double-byte character is its lead byte times 256 plus its trail byte: 0x82a0
    // is 33440.
    EXPECT_EQ(Evaluate("", Method(Text(text), TEXT_CODE_METHOD, {Num(1)})), "33440");
    EXPECT_EQ(Evaluate("", Method(Text(text), TEXT_FIND_METHOD, {Text("b")})), "2");
    EXPECT_EQ(Evaluate("", Method(Text(text), TEXT_LETTER_METHOD, {Num(1)})), "\x82\xa0");
    EXPECT_EQ(Evaluate("", Method(Get(STRING_CLASS), TEXT_OF_CODES_FUNCTION, {Num(0x82a0)})), "\x82\xa0");
}

// A text of 2^20 characters built by doubling `unit` (two characters), in
// variable "s" of the root clip.
std::string DoubledText(const std::string& unit) {
    // The test stands at the end of the loop, so the body runs for i = 0 to 18. That is 19
    // doublings of two characters, 2 * 2^19 = 2^20.
    std::string s = Assign("s", Text(unit)) + Assign("i", Num(0)) + "double:\n" +
                    Assign("s", Get("s") + Get("s") + "text_join\n") + Assign("i", Get("i") + "num_step_up\n") +
                    Get("i") + Num(19) + "num_below\nbranch_when_true double\n";
    return s;
}

// Sums code(i) over every `step`-th position of "s", forward from 0 and
// then backward, into variable "sum"; and counts the positions visited.
std::string SumOfCodes(int step) {
    // The loop tests after adding, so it reads at least one position and leaves i at the first
    // multiple of `step` that is not below the length.
    std::string forward = Assign("i", Num(0)) + Assign("sum", Num(0)) + "forward:\n" +
                          Assign("sum", Get("sum") + Method(Get("s"), TEXT_CODE_METHOD, {Get("i")}) + "num_sum\n") +
                          Assign("i", Get("i") + Num(step) + "num_sum\n") + Get("i") +
                          Member(Get("s"), LENGTH_MEMBER) + "num_below\nbranch_when_true forward\n";
    // Stepping back before reading makes the last position of the forward pass the first one here.
    // The loop goes on while i is at least `step`, so position 0 is read last and i never becomes
    // negative.
    std::string backward = "backward:\n" + Assign("i", Get("i") + Num(step) + "num_difference\n") +
                           Assign("sum", Get("sum") + Method(Get("s"), TEXT_CODE_METHOD, {Get("i")}) + "num_sum\n") +
                           Get("i") + Num(step) + "num_below\nnegate_truth\nbranch_when_true backward\n";
    return forward + backward;
}

// Text methods on a long text index it rather than walking it: a loop
// over 2^20 characters reads each byte once to index it (double-byte text)
// or not at all, and the results are those of the short-text rules.
TEST_F(ClassLibrary, LongTextsAreIndexedOnce) {
    // An odd step lands on even and odd positions in turn, so both the one-byte and the
    // double-byte characters are read.
    constexpr int STEP = 97;
    constexpr double CHARACTERS = 1 << 20;
    // Character k of the doubled "a" + one double-byte character.
    auto code = [](int k) { return k % 2 == 0 ? 0x61 : 0x82a0; };
    double expected = 0;
    int k = 0;
    // Follows the script's two loops: up to 1048570, the last multiple of 97 below 2^20, and then
    // back down from that same position to 0.
    for (; k < CHARACTERS; k += STEP) expected += code(k);
    for (k -= STEP; k >= 0; k -= STEP) expected += code(k);
    {
        // The inner block ends the Shift-JIS setting before the single-byte half of the test.
        ShiftJisForThisTest shiftJis;
        Run(DoubledText("a\\x82\\xa0") + SumOfCodes(STEP));
        // The sum is a whole number well within the exact range of a double; the cast drops the
        // decimals that to_string would add.
        EXPECT_EQ(Var(root, "sum"), std::to_string(int64_t(expected)));
        EXPECT_EQ(Evaluate("", Member(Get("s"), LENGTH_MEMBER)), "1048576");
        // Position 1048573 is odd, so the last three characters are a double-byte one, the letter
        // and another double-byte one. The search below starts at the same place and finds the
        // letter one further on.
        EXPECT_EQ(Evaluate("", Method(Get("s"), TEXT_PART_METHOD, {Num(CHARACTERS - 3)})), "\x82\xa0" "a\x82\xa0");
        EXPECT_EQ(Evaluate("", Method(Get("s"), TEXT_FIND_METHOD, {Text("a"), Num(CHARACTERS - 3)})), "1048574");
        // The text is 2^19 units of 3 bytes, 1572864 in all. Reaching exactly that after thousands
        // of reads in both directions, a length, a part and a search shows that no byte was
        // indexed twice, and that the shorter texts made by doubling were not indexed.
        EXPECT_EQ(engine.characterIndex.BytesIndexed(), 3u << 19);
    }
    // Single-byte text needs no index.
    Run(DoubledText("ab") + SumOfCodes(STEP));
    EXPECT_EQ(Evaluate("", Method(Get("s"), TEXT_LETTER_METHOD, {Num(CHARACTERS - 1)})), "b");
    // In a text of repeated "ab" the last "ba" starts at the b before the final pair, 1048573.
    EXPECT_EQ(Evaluate("", Method(Get("s"), TEXT_FIND_LAST_METHOD, {Text("ba")})), "1048573");
    // The count has not moved since the double-byte half, so the second text added nothing to the
    // index.
    EXPECT_EQ(engine.characterIndex.BytesIndexed(), 3u << 19);
}

// The objects the engine makes for method calls on texts are those the
// class library's constructor makes: the same members in the same order
// with the same flags and values, the same bound name, the same results,
// under both case regimes and code pages.
TEST_F(ClassLibrary, TextObjectsMatchTheConstructors) {
    ASSERT_NE(engine.textClass, nullptr);
    const char* const texts[] = {"", "hello", "a\\x82\\xa0b", "MiXed 1,2"};
    // A text read from a variable is wrapped as well as literal ones, so that the bound name is
    // compared too.
    std::string script = Assign("named", Text("xyz"));
    // Stores the object made from text number i in variable w0, w1 and so on, where describe looks
    // for it.
    for (size_t i = 0; i < std::size(texts); i++)
        script += Assign("w" + std::to_string(i), Call(RECORD_OF_FUNCTION, {Text(texts[i])}));
    // "wn" holds the object made from the variable. "r" joins the results of method calls made
    // directly on texts, where the script itself creates no object.
    script += Assign("wn", Call(RECORD_OF_FUNCTION, {Get("named")})) +
              Assign("r", Method(Get("named"), TEXT_LETTER_METHOD, {Num(1)}) + Member(Text("four"), LENGTH_MEMBER) +
                              "text_join\n" + Method(Text("a,b"), TEXT_PIECES_METHOD, {Text(",")}) + "text_join\n" +
                              Method(Text("\\x82\\xa0q"), TEXT_CODE_METHOD, {Num(1)}) + "text_join\n");
    // Writes everything to be compared into one text: the results in "r", then for each object its
    // bound name and its members in stored order with flags and value. A difference in order alone
    // therefore fails too.
    auto describe = [&] {
        std::string s = Var(root, "r");
        // The loop runs one past the texts to take in "wn".
        for (size_t i = 0; i <= std::size(texts); i++) {
            std::string name = i < std::size(texts) ? "w" + std::to_string(i) : "wn";
            MemberNode* w = FindMember(root->vars, name.c_str());
            // Names the missing object and stops, since there is nothing to follow from there.
            if (!w || !w->value.IsObject()) return s + "|" + name + " is no object";
            ScriptObject* o = w->value.object;
            s += "|" + name + (o->boundName ? "@" + std::string(o->boundName.Get()) : "") + ":";
            for (MemberNode* m = FirstMember(o); m; m = m->next) {
                char* t = ToString(Conversions{false, true, nullptr}, m->value);
                s += std::string(m->name) + "/" + std::to_string(m->flags) + "=" + (t ? t : "(null)") + ";";
                FreeText(t);
            }
        }
        return s;
    };
    // Each pair of case regime and code page is tried, as both can change how names match and how
    // texts are measured.
    for (bool strict : {false, true})
        for (bool shiftJis : {false, true}) {
            SetAnsiCodePage(shiftJis ? AnsiCodePage::SHIFT_JIS : AnsiCodePage::WINDOWS_1252);
            std::string regime = strict ? "strict_set 1\n" : "strict_set 0\n";
            // The same script runs once with the objects made by the engine and once with those
            // made by the class library's constructor. The second run overwrites the variables, so
            // the first description has to be taken before it.
            engine.nativeTextObjects = true;
            Run(regime + script);
            std::string made = describe();
            engine.nativeTextObjects = false;
            Run(regime + script);
            EXPECT_EQ(made, describe()) << (strict ? "strict" : "loose") << (shiftJis ? ", Shift-JIS" : "");
            engine.nativeTextObjects = true;
        }
    // The last round leaves Shift-JIS and strict conversions on. The code page is not part of this
    // engine, so it is put back for the tests that follow.
    SetAnsiCodePage(AnsiCodePage::WINDOWS_1252);
    engine.strictConversions = false;
}

TEST_F(ClassLibrary, NumbersFlagsAndRecords) {
    // Radixes outside 2 to 36 fall back to decimal text, which is why radix 37 keeps the fraction
    // of 2.5. In the others the fraction is cut off and the rest wraps to 32 signed bits:
    // 3000000000 - 4294967296 = -1294967296, written as -4d2fa200, and 2^32 + 5 becomes 5, which
    // is 12 in radix 3. Number and flag objects keep their value in a member that listing the
    // names does not show.
    std::vector<Case> cases = {
        {"radix text", "", Method(Num(255), TO_TEXT_METHOD, {Num(16)}), "ff"},
        {"radix text of a negative fraction", "", Method(Num(-255.9), TO_TEXT_METHOD, {Num(2)}), "-11111111"},
        {"radix 1 is decimal", "", Method(Num(255), TO_TEXT_METHOD, {Num(1)}), "255"},
        {"radix 37 is decimal", "", Method(Num(2.5), TO_TEXT_METHOD, {Num(37)}), "2.5"},
        // Any radix but 10 writes the number wrapped to 32 bits.
        {"radix 2 of 1e308 wraps to zero", "", Method(Num(1e308), TO_TEXT_METHOD, {Num(2)}), "0"},
        {"radix 16 of 3e9 wraps negative", "", Method(Num(3000000000.0), TO_TEXT_METHOD, {Num(16)}), "-4d2fa200"},
        {"radix 36 of a fraction", "", Method(Num(123456.75), TO_TEXT_METHOD, {Num(36)}), "2n9c"},
        {"radix 3 of 2^32 + 5", "", Method(Num(4294967301.0), TO_TEXT_METHOD, {Num(3)}), "12"},
        {"number text", "", Method(New(NUMBER_CLASS, {Num(0.1)}), TO_TEXT_METHOD), "0.1"},
        {"number value", "", New(NUMBER_CLASS, {Text("7")}) + Num(1) + "num_sum\n", "8"},
        {"number as a function", "", Call(NUMBER_CLASS, {Text("12")}), "12"},
        {"number of nothing", "", Call(NUMBER_CLASS), "0"},
        {"held value hidden", "", Method(Method(New(NUMBER_CLASS, {Num(3)}), MEMBER_NAMES_METHOD), LIST_JOINED_METHOD),
         ""},
        {"flag text", "", Method(New(BOOLEAN_CLASS, {Num(1)}), TO_TEXT_METHOD), TRUE_TEXT},
        {"flag as a function", "", Call(BOOLEAN_CLASS, {Num(0)}), FALSE_TEXT},
        {"flag value", "", Method(New(BOOLEAN_CLASS, {Text("")}), VALUE_METHOD), FALSE_TEXT},
        {"record text", "", Text("") + New(OBJECT_CLASS) + "text_join\n", OBJECT_TEXT},
        {"record of text", "", Member(Call(OBJECT_CLASS, {Text("abc")}), LENGTH_MEMBER), "3"},
        {"member names",
         Assign("r", New(OBJECT_CLASS)) + Get("r") + Text("b") + Num(1) + "member_write\n" + Get("r") + Text("a") +
             Num(2) + "member_write\n",
         Method(Method(Get("r"), MEMBER_NAMES_METHOD), LIST_JOINED_METHOD), "b,a"},
        {"conversions", "",
         Call(TEXT_OF_FUNCTION, {Call(NUMBER_OF_FUNCTION, {Text("1.6e1")})}) + Call(FLAG_OF_FUNCTION, {Num(2)}) +
             "text_join\n",
         "16yes"},
    };
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.setup, c.value), c.expected) << c.name;
}

TEST_F(ClassLibrary, CalcAndGlobalFunctions) {
    // Picks a method by its place in CALC_METHODS, so the numbers in the cases depend on the order
    // of that table.
    auto calc = [](int method, std::vector<std::string> args) { return Method(Get(MATH_OBJECT), CALC_METHODS[method], args); };
    // Results with many digits are compared inside the script with num_same, so that the check is
    // on the number and not on how it is printed. The angle takes y before x, and twice the angle
    // of a point straight up must be pi. With no arguments least gives negative infinity and
    // greatest infinity, while a single argument gives not-a-number. An unfinished escape at the
    // end of a text, as in "c%2", is dropped.
    std::vector<Case> cases = {
        {"magnitude", "", calc(0, {Num(-3)}), "3"},
        {"least of none", "", calc(1, {}), NEG_INFINITY_TEXT},
        {"greatest of none", "", calc(2, {}), INFINITY_TEXT},
        {"least of one", "", calc(1, {Num(1)}), NAN_TEXT},
        {"least", "", calc(1, {Num(4), Num(-2)}), "-2"},
        {"greatest", "", calc(2, {Num(4), Num(-2)}), "4"},
        {"sine", "", calc(3, {Num(0)}), "0"},
        {"cosine", "", calc(4, {Num(0)}), "1"},
        {"angle of (x 0, y 1)", "", calc(5, {Num(1), Num(0)}) + Num(2) + "num_product\n" + Member(Get(MATH_OBJECT), CALC_PI) +
                                        "num_same\n", TRUE_TEXT},
        {"raise", "", calc(17, {Num(10), Num(15)}) + Num(1e15) + "num_same\n", TRUE_TEXT},
        {"raise a negative base", "", calc(17, {Num(-2), Num(3)}), "-8"},
        {"raise zero", "", calc(17, {Num(0), Num(2)}), "0"},
        {"nearest", "", calc(10, {Num(-2.5)}), "-2"},
        {"roundDown", "", calc(12, {Num(-0.5)}), "-1"},
        {"roundUp", "", calc(13, {Num(0.5)}), "1"},
        {"squareRoot", "", calc(9, {Num(16)}), "4"},
        {"naturalLog of 0", "", calc(8, {Num(0)}), NEG_INFINITY_TEXT},
        {"randomFraction", "", calc(11, {}) + Num(1) + "num_below\n", TRUE_TEXT},
        {"isNotNumber", "", calc(18, {Text("x")}), TRUE_TEXT},
        {"isBounded", "", calc(19, {Num(1)}), TRUE_TEXT},
        {"pi", "", Member(Get(MATH_OBJECT), CALC_PI) + Num(3.141592653589793) + "num_same\n", TRUE_TEXT},
        {"escape", "", Call(ESCAPE_FUNCTION, {Text("a b&")}), "a%20b%26"},
        {"escape of empty", "", Call(ESCAPE_FUNCTION, {Text("")}), UNDEFINED_TEXT},
        {"unescape", "", Call(UNESCAPE_FUNCTION, {Text("a%20b+c%2")}), "a b c"},
        {"unescape of empty", "", Call(UNESCAPE_FUNCTION, {Text("")}), UNDEFINED_TEXT},
        {"readInteger in a radix", "", Call(READ_INTEGER_FUNCTION, {Text("ff"), Num(16)}), "255"},
        {"readInteger hexadecimal", "", Call(READ_INTEGER_FUNCTION, {Text("0x1A")}), "26"},
        {"readInteger prefix", "", Call(READ_INTEGER_FUNCTION, {Text("12px")}), "12"},
        {"readNumber", "", Call(READ_NUMBER_FUNCTION, {Text("3.5e1")}), "35"},
        {"readNumber of words", "", Call(READ_NUMBER_FUNCTION, {Text("abc")}), NAN_TEXT},
        {"isNotNumber global", "", Call(IS_NOT_NUMBER_FUNCTION, {Num(1)}), FALSE_TEXT},
        {"isBounded global", "", Call(IS_BOUNDED_FUNCTION, {Get(INFINITY_TEXT)}), FALSE_TEXT},
    };
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.setup, c.value), c.expected) << c.name;
}

// Moments in a zone one hour east of UTC without daylight saving, at a
// fixed time of day.
TEST_F(ClassLibrary, Moments) {
    // Both the present moment and the zone are fixed here, so the expected texts do not depend on
    // the machine that runs the test.
    VirtualClock clock;
    FollowingWallClock wall(clock, 1700000000000);
    FixedTimeZone zone(3600);
    // Goes before the first script, since "now" and the local parts in the cases are taken from
    // these two.
    engine.localTime.Use(&wall, &zone);
    auto moment = [](std::vector<std::string> args) { return New(DATE_CLASS, args); };
    std::string text = TO_TEXT_METHOD;
    // Months count from 0 and a year of 99 means 1999. Local midnight comes an hour before UTC
    // midnight, so 1 January 1999 is 915148800000 - 3600000 = 915145200000, while composeUtc
    // subtracts nothing. The zone offset is in minutes and negative to the east. Month 12 carries
    // over into January of the next year, 2021 to 2022. Setting the UTC hour to 23 on 1 January
    // gives local midnight of the 2nd, hence day 2.
    std::vector<Case> cases = {
        {"parts in local time", "", Method(moment({Num(2000), Num(0)}), text), "Sat Jan 1 00:00:00 UTC+0100 2000"},
        {"two-digit year", "", Method(moment({Num(99), Num(11), Num(31), Num(23), Num(59)}), text),
         "Fri Dec 31 23:59:00 UTC+0100 1999"},
        {"a time value", "", Method(moment({Num(0)}), DATE_UTC_METHODS[DATE_TEXT]),
         "Thu Jan 1 00:00:00 UTC+0000 1970"},
        {"now", "", Method(moment({}), DATE_METHODS[DATE_STAMP]), "1700000000000"},
        {"as a function", "", Call(DATE_CLASS, {Num(99), Num(0)}), "915145200000"},
        {"as a number", "", Call(NUMBER_OF_FUNCTION, {moment({Num(5)})}), "5"},
        {"as text", "", Call(TEXT_OF_FUNCTION, {moment({Num(-3600000)})}), "Thu Jan 1 00:00:00 UTC+0100 1970"},
        {"composeUtc", "", Method(Get(DATE_CLASS), DATE_COMPOSE_UTC_FUNCTION, {Num(2000), Num(0)}), "946684800000"},
        {"zone offset", "", Method(moment({Num(0)}), DATE_METHODS[DATE_ZONE_OFFSET]), "-60"},
        {"a setter changes the moment", Assign("m", moment({Num(2021), Num(4), Num(15)})) +
             Assign("x", Method(Get("m"), DATE_METHODS[DATE_PUT_MONTH], {Num(12)})),
         Method(Get("m"), text), "Sat Jan 15 00:00:00 UTC+0100 2022"},
        {"the UTC setter", Assign("m", moment({Num(0)})) +
             Assign("x", Method(Get("m"), DATE_UTC_METHODS[DATE_PUT_HOUR], {Num(23)})),
         Method(Get("m"), DATE_METHODS[DATE_DAY_OF_MONTH]), "2"},
        {"an invalid moment", "", Method(moment({Get(NAN_TEXT)}), text), DATE_INVALID_TEXT},
        {"the value is hidden", "", Method(Method(moment({Num(0)}), MEMBER_NAMES_METHOD), LIST_JOINED_METHOD), ""},
    };
    for (const Case& c : cases) EXPECT_EQ(Evaluate(c.setup, c.value), c.expected) << c.name;
}

// With strict conversions names match only in their exact case: the
// library spells every name as the engine does.
TEST_F(ClassLibrary, NamesMatchExactlyUnderStrictConversions) {
    // As the setup of each expression this turns strict conversions on in the same script that
    // then looks the names up.
    std::string strict = "strict_set 1\n";
    // Nested calls check several names at once, and a single misspelt one would break the chain:
    // the sorted a,b is combined with the pieces x,y.
    EXPECT_EQ(Evaluate(strict, Method(Method(Method(New(ARRAY_CLASS, {Text("b"), Text("a")}), LIST_ORDER_METHOD),
                                             LIST_COMBINED_METHOD, {Method(Text("x,y"), TEXT_PIECES_METHOD, {Text(",")})}),
                                      LIST_JOINED_METHOD)),
              "a,b,x,y");
    EXPECT_EQ(Evaluate(strict, Method(Num(10), TO_TEXT_METHOD, {Num(2)}) + Method(Text("q"), TEXT_UPPER_METHOD) +
                                   "text_join\n"),
              "1010Q");
    EXPECT_EQ(Evaluate(strict, Method(Get(MATH_OBJECT), CALC_METHODS[17], {Num(2), Num(10)})), "1024");
    engine.strictConversions = false;
}

// A movie's own variables named like the library's helpers hide the
// globals from the movie, not the helpers from the library.
TEST_F(ClassLibrary, MovieVariablesDoNotHideTheHelpers) {
    // Collects one assignment per helper name, each storing a plain text in the root clip's
    // variables.
    std::string shadows;
    for (const char* name : {IS_CONSTRUCTING_FUNCTION, SET_MEMBER_FLAGS_FUNCTION, TEXT_OF_FUNCTION, NUMBER_OF_FUNCTION,
                             FLAG_OF_FUNCTION, RECORD_OF_FUNCTION})
        shadows += Assign(name, Text("mine"));
    // Each part goes through a different piece of the library, giving "3", "1,2", "4", "yes" and
    // "5" in turn. A helper looked up among the movie's variables would be the text "mine", which
    // cannot be called.
    EXPECT_EQ(Evaluate(shadows, Member(Text("abc"), LENGTH_MEMBER) +
                                    Method(New(ARRAY_CLASS, {Num(1), Num(2)}), LIST_JOINED_METHOD) + "text_join\n" +
                                    Call(NUMBER_CLASS, {Text("4")}) + "text_join\n" +
                                    Method(New(BOOLEAN_CLASS, {Num(1)}), TO_TEXT_METHOD) + "text_join\n" +
                                    Call(STRING_CLASS, {Num(5)}) + "text_join\n"),
              "31,24yes5");
}

TEST_F(ClassLibrary, MemberFlagsHideProtectAndMakeLists) {
    // Builds "r" again for each Evaluate, so that flags set in one check do not reach the next.
    std::string record = Assign("r", New(OBJECT_CLASS)) + Get("r") + Text("a") + Num(1) + "member_write\n" + Get("r") +
                         Text("b") + Num(2) + "member_write\n";
    // Only member "a" is named, so "b" stays visible and writable.
    std::string flags = Assign("x", Call(SET_MEMBER_FLAGS_FUNCTION, {Get("r"), New(ARRAY_CLASS, {Text("a")}),
                                                                     Num(PF_HIDDEN | PF_READ_ONLY)}));
    // Tries to overwrite the protected member; the result must still show 1 and not 9.
    std::string write = Get("r") + Text("a") + Num(9) + "member_write\n";
    // Joins the value of "a" with the visible names: "1" for the refused write, and just "b"
    // because "a" is hidden though still readable.
    EXPECT_EQ(Evaluate(record + flags + write, Member(Get("r"), "a") + Text(",") + "text_join\n" +
                                                   Method(Method(Get("r"), MEMBER_NAMES_METHOD), LIST_JOINED_METHOD) +
                                                   "text_join\n"),
              "1,b");
    // Flags 0 make an empty list; a call with two arguments does nothing.
    std::string empty = Assign("x", Call(SET_MEMBER_FLAGS_FUNCTION, {Get("r"), Item("null"), Num(0)}));
    // Leaves out the list of names, so the count of arguments is wrong and the record must not
    // gain a length.
    std::string wrong = Assign("x", Call(SET_MEMBER_FLAGS_FUNCTION, {Get("r"), Num(0)}));
    EXPECT_EQ(Evaluate(record + wrong, Member(Get("r"), LENGTH_MEMBER)), UNDEFINED_TEXT);
    EXPECT_EQ(Evaluate(record + empty, Member(Get("r"), LENGTH_MEMBER)), "0");
}

TEST_F(ClassLibrary, ClipMethodsActOnTheirClip) {
    // The methods are called on a child, so that acting on the clip running the script by mistake
    // would show on the root.
    FakeClip* kid = host.AddChild(root, "kid");
    kid->labels["end"] = 7;
    // The method's result and the name "x" are used up together by var_write. The calls below
    // leave their results on the stack until ClearStack at the end.
    Run(Method(Get("kid"), CLIP_HALT_METHOD) + Assign("x", ""));
    EXPECT_FALSE(kid->isPlaying);
    EXPECT_TRUE(root->isPlaying);
    Run(Method(Get("kid"), CLIP_RUN_FROM_METHOD, {Num(3)}));
    // Scripts count frames from 1 and the host from 0, so frame 3 is 2 here. A label gives the
    // host's number directly, as the jump to "end" at 7 shows.
    EXPECT_EQ(kid->frame, 2);
    EXPECT_TRUE(kid->isPlaying);
    Run(Method(Get("kid"), CLIP_STOP_AT_METHOD, {Text("end")}));
    EXPECT_EQ(kid->frame, 7);
    EXPECT_FALSE(kid->isPlaying);
    Run(Method(Get("kid"), CLIP_BACK_METHOD));
    // One step back from frame 7, where the label jump left the clip.
    EXPECT_EQ(kid->frame, 6);
    Run(Method(Get("kid"), CLIP_RUN_METHOD));
    EXPECT_TRUE(kid->isPlaying);
    // The arguments are the centre flag, then left, top, right and bottom in pixels. The right
    // edge, 0, is deliberately smaller than the left, 30.
    Run(Method(Get("kid"), CLIP_BEGIN_DRAG_METHOD, {Num(1), Num(30), Num(10), Num(0), Num(20)}));
    EXPECT_EQ(host.dragClip, kid);
    EXPECT_TRUE(host.dragLockCenter);
    // The host receives the x range and then the y range in twentieths of a pixel, each in rising
    // order: 30 and 0 become 0 and 600, 10 and 20 become 200 and 400.
    EXPECT_EQ(host.dragConstraint, (std::vector<int32_t>{0, 600, 200, 400}));
    Run(Method(Get("kid"), CLIP_END_DRAG_METHOD));
    EXPECT_EQ(host.dragClip, nullptr);
    // With the flag alone there is no rectangle, and the constraint of the earlier drag must not
    // linger.
    Run(Method(Get("kid"), CLIP_BEGIN_DRAG_METHOD, {Num(0)}));
    EXPECT_EQ(host.dragClip, kid);
    EXPECT_FALSE(host.dragLockCenter);
    EXPECT_TRUE(host.dragConstraint.empty());
    Run(Method(Get("kid"), CLIP_DISCARD_METHOD));
    EXPECT_TRUE(host.removed.empty());  // placed by its timeline
    // At this depth the clip counts as one placed by a script, which may be removed.
    kid->depth = 0x4000;
    Run(Method(Get("kid"), CLIP_DISCARD_METHOD));
    // A single entry also shows that the first call did not remove the clip late.
    EXPECT_EQ(host.removed, std::vector<FakeClip*>{kid});
    ClearStack();
}

// The list in the last check is made with one number, which is a size, so it holds no elements and
// its visible names are none.
TEST_F(ClassLibrary, GlobalsAndBuiltInMethodsAreHidden) {
    size_t members = 0;
    for (MemberNode* m = engine.global->first; m; m = m->next, members++)
        EXPECT_TRUE(m->flags & PF_HIDDEN) << m->name;
    // An empty set of globals would pass the loop above without a single check, so a minimum count
    // is required.
    EXPECT_GT(members, 15u);
    // The function that hides the globals must itself be out of a movie's reach once the class
    // script has run.
    EXPECT_EQ(FindMember(engine.global, HIDE_GLOBALS_FUNCTION), nullptr);
    // A loop over a new list finds only what the script stored.
    EXPECT_EQ(Evaluate(Assign("a", New(ARRAY_CLASS, {Num(5)})),
                       Method(Method(Get("a"), MEMBER_NAMES_METHOD), LIST_JOINED_METHOD)),
              "");
}

}  // namespace
}  // namespace qvz
