// Escaping and form text: the odd escapes ('%' at the end, "%0", a bad
// digit, '+'), empty texts giving no text, and form data read into an
// object and written back out.
#include <string>

#include "script/form_data.h"
#include "script_fixture.h"

namespace qvz {
namespace {

// Takes ownership of the text and frees it after copying. Null becomes "(undefined)", which keeps
// "no text" apart from an empty string in the comparisons.
std::string Take(char* text) {
    std::string out = text ? text : "(undefined)";
    FreeText(text);
    return out;
}

TEST(FormDataTest, EscapingAndUnescaping) {
    EXPECT_EQ(Take(URLEscapeText("a b&c=d/é", false)), "a%20b%26c%3Dd%2F%C3%A9");
    EXPECT_EQ(Take(URLEscapeText("a b", true)), "a+b");
    EXPECT_EQ(Take(URLEscapeText("", true)), "(undefined)");
    // A bad digit is swallowed together with its escape: "x%zyz" loses "%z" and keeps "yz", while
    // "x%4zy" loses "%4z" and keeps "y". An escape that yields a zero byte adds nothing, since it
    // would end the text early.
    struct Case {
        const char* escaped;
        const char* text;
    } cases[] = {
        {"a+b%20c", "a b c"},
        {"%41%6a", "Aj"},
        {"x%", "x"},
        {"x%0", "x"},
        {"x%zyz", "xyz"},
        {"x%4zy", "xy"},
        {"a%00b", "ab"},
        {"", "(undefined)"},
        {"%", "(undefined)"},
    };
    for (const Case& c : cases) EXPECT_EQ(Take(URLUnescapeText(c.escaped)), c.text) << c.escaped;
}

class FormDataObjectTest : public ScriptFixture {
protected:
    std::string Member(ScriptObject* o, const char* name) {
        // A missing member and a member of another type give different markers, so a failed
        // comparison shows which of the two happened.
        MemberNode* m = FindMember(o, name);
        if (!m) return "(none)";
        return m->value.tag == VALUE_STRING ? m->value.text : "(not a string)";
    }
};

TEST_F(FormDataObjectTest, ParseReadsPairsAsStrings) {
    ScriptObject* o = NewObject(engine, -1);
    // Pairs split at the first '=' before unescaping, so "a%3Db=c" becomes "a=b=c". A name without
    // '=' gets an empty string, a pair without a name is dropped, and "&&" adds nothing.
    ParseFormData(engine, o, "name=Ann+Lee&empty=&bare&=skipped&eq=a%3Db=c&pct=100%&&last=%41");
    EXPECT_EQ(Member(o, "name"), "Ann Lee");
    EXPECT_EQ(Member(o, "empty"), "");
    EXPECT_EQ(Member(o, "bare"), "");
    EXPECT_EQ(Member(o, "eq"), "a=b=c");
    EXPECT_EQ(Member(o, "pct"), "100");
    EXPECT_EQ(Member(o, "last"), "A");
    EXPECT_EQ(Member(o, ""), "(none)");

    ParseQueryIntoVariables(engine, o, "http://h/m.qvz?from=query&name=Bo");
    EXPECT_EQ(Member(o, "from"), "query");
    EXPECT_EQ(Member(o, "name"), "Bo");
    // A URL without '?' leaves the members as they were, so "from" keeps the value of the previous
    // call.
    ParseQueryIntoVariables(engine, o, "http://h/m.qvz");
    EXPECT_EQ(Member(o, "from"), "query");
    Release(o);
}

TEST_F(FormDataObjectTest, EncodeWritesWhatParseReadsBack) {
    ScriptObject* o = NewObject(engine, -1);
    ScriptValue v;
    SetString(v, "x & y = 1%");
    SetMember(o, "text", v);
    DestroyValue(v);
    SetNumber(v, 2.5);
    SetMember(o, "n", v);
    // This member has no flag: its name alone keeps it out of the encoded text, whereas "hidden"
    // is left out by PF_HIDDEN.
    SetMember(o, "$secret", v);
    SetMember(o, "hidden", v, false, PF_HIDDEN);
    // The text belongs to the caller and must be freed. It is parsed first, because the round trip
    // below reads from it.
    char* encoded = FormEncode(engine, o);
    ASSERT_NE(encoded, nullptr);
    EXPECT_STREQ(encoded, "text=x+%26+y+%3D+1%25&n=2%2E5");

    ScriptObject* back = NewObject(engine, -1);
    ParseFormData(engine, back, encoded);
    FreeText(encoded);
    EXPECT_EQ(Member(back, "text"), "x & y = 1%");
    EXPECT_EQ(Member(back, "n"), "2.5");
    ScriptObject* empty = NewObject(engine, -1);
    EXPECT_EQ(Take(FormEncode(engine, empty)), "(undefined)");
    Release(empty);
    Release(back);
    Release(o);
}

}  // namespace
}  // namespace qvz
