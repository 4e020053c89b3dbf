// The markup class in a playing movie: split(text, into) builds the token
// objects with the player's tokenizer, numbered in text order, and gives
// the final status; tokens before an error stay.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "actions_line.h"
#include "geom/pool.h"
#include "platform/clock.h"
#include "player/player.h"
#include "player/player_clip_host.h"
#include "script/names.h"
#include "script/object.h"
#include "scripted_player.h"

namespace qvz {
namespace {

const char* const HEADER =
    "movie version 6 rect 0 2000 0 2000 rate 10 frames 2\nbackground #000000\n";

// "kind value selfClosed [name=value ...]" of a token object, attributes in
// the order of the attributes object's members ("-" when it is missing).
std::string Describe(ScriptEngine& engine, ScriptObject* token) {
    auto text = [&](ScriptObject* object, const char* name) {
        ScriptValue v;
        GetMember(engine, object, name, v);
        char* t = ToString(Conversions{false, true, nullptr}, v);
        std::string s = t ? t : "(null)";
        FreeText(t);
        DestroyValue(v);
        return s;
    };
    std::string s = text(token, KIND_MEMBER) + " " + text(token, VALUE_MEMBER) + " " +
                    text(token, EMPTY_MEMBER) + " [";
    MemberNode* props = FindMember(token, ATTRIBUTES_MEMBER);
    if (!props || !props->value.IsObject()) return s + "-]";
    for (MemberNode* m = props->value.object->first; m; m = m->next) {
        if (m != props->value.object->first) s += " ";
        s += std::string(m->name) + "=" + text(props->value.object, m->name);
    }
    return s + "]";
}

struct SplitCase {
    const char* name;
    const char* markup;  // no double quotes: it goes into an assembler text
    const char* status;
    const char* tokens;
};

const SplitCase SPLIT_CASES[] = {
    {"ThreeTokensNumberedFromZero", "<p>hi</p>", "0", "1 p no []|3 hi no []|1 /p no []"},
    {"AttributesAreStoredLastFirst", "<a x='1' y='2' z='3'/>", "0", "1 a yes [z=3 y=2 x=1]"},
    {"TheFirstOfTwoEqualNamesWins", "<a x='1' y='2' x='3'>", "0", "1 a no [x=1 y=2]"},
    {"EntitiesAreDecodedInTextAndValues", "<b t='&lt;&amp;'>1 &lt; 2</b>", "0",
     "1 b no [t=<&]|3 1 < 2 no []|1 /b no []"},
    {"EmptyTagAndOtherKinds", "<?go now?><!DOCTYPE d><![CDATA[x<y]]><e/>", "0",
     "4 <?go now?> no []|5 <!DOCTYPE d> no []|6 x<y no []|1 e yes []"},
    {"EmptyTextGivesNoTokens", "", "0", ""},
    {"TextEndingInsideATagKeepsTheTokensBefore", "<a>b<c", "-6", "1 a no []|3 b no []"},
    {"UnclosedCommentIsItsOwnError", "x<!-- y", "-5", "3 x no []"},
};

class PlayerMarkupSplitTest : public ::testing::Test {
protected:
    VirtualClock clock;
    PlayerHost host;
    Player player{clock, host};
    PlayerClipHost scripts{player};
    std::vector<uint8_t> movie;

    void SetUp() override { ASSERT_TRUE(scripts.ready); }

    // r = new Record(); status = new Markup().split(...), the arguments
    // pushed last first, `r` naming the record.
    void Split(const std::string& pushedArguments, int count) {
        std::string split = std::string("values_load \"r\" 0 \"") + OBJECT_CLASS +
                            "\"\nconstruct_by_name\nvar_write\nvalues_load \"status\"\n" +
                            pushedArguments + "values_load " + std::to_string(count) + " 0 \"" +
                            MARKUP_CLASS + "\"\nconstruct_by_name\nvalues_load \"" +
                            MARKUP_SPLIT_METHOD + "\"\nmethod_invoke\nvar_write";
        LoadMovieSource(player, std::string(HEADER) + Actions(split) + "frame\nend\n", movie);
    }
    void Split(const std::string& markup) {
        Split("values_load \"r\"\nvar_read\nvalues_load \"" + markup + "\"\n", 2);
    }

    std::string Tokens() {
        ScriptValue r;
        GetVariable(scripts.engine, &player, "r", r);
        EXPECT_TRUE(r.IsObject());
        std::string s;
        for (int i = 0; r.IsObject(); i++) {
            MemberNode* token = FindMember(r.object, std::to_string(i).c_str());
            if (!token || !token->value.IsObject()) break;
            s += (i ? "|" : "") + Describe(scripts.engine, token->value.object);
        }
        DestroyValue(r);
        return s;
    }
};

class PlayerMarkupTest : public PlayerMarkupSplitTest,
                         public ::testing::WithParamInterface<SplitCase> {};

TEST_P(PlayerMarkupTest, SplitsIntoTokenObjects) {
    const SplitCase& c = GetParam();
    Split(c.markup);
    EXPECT_EQ(RootVariableText(scripts.engine, player, "status"), c.status);
    EXPECT_EQ(Tokens(), c.tokens);
}

// Only (text, record) is split: one argument, three, or a second that is
// no object leave the result unset and the record empty.
TEST_F(PlayerMarkupSplitTest, SplitNeedsATextAndARecord) {
    const struct {
        const char* name;
        const char* pushed;
        int count;
    } refusals[] = {
        {"one argument", "values_load \"<a>\"\n", 1},
        {"a number to split into", "values_load 5 \"<a>\"\n", 2},
        {"three arguments", "values_load 1 \"r\"\nvar_read\nvalues_load \"<a>\"\n", 3},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        Split(refusal.pushed, refusal.count);
        EXPECT_EQ(RootVariableText(scripts.engine, player, "status"), "(undefined)");
        EXPECT_EQ(Tokens(), "");
    }
}

// Token objects that cannot be made end the split as out of memory, with
// the tokens made before kept.
TEST_F(PlayerMarkupSplitTest, ExhaustedMemoryEndsAsOutOfMemory) {
    std::string markup;
    for (int i = 0; i < 5000; i++) markup += "<a/>";
    std::string record =
        std::string("values_load \"r\" 0 \"") + OBJECT_CLASS + "\"\nconstruct_by_name\nvar_write";
    std::string split = std::string("values_load \"status\" \"r\"\nvar_read\nvalues_load \"") +
                        markup + "\" 2 0 \"" + MARKUP_CLASS +
                        "\"\nconstruct_by_name\nvalues_load \"" + MARKUP_SPLIT_METHOD +
                        "\"\nmethod_invoke\nvar_write";
    LoadMovieSource(
        player, std::string(HEADER) + Actions(record) + "frame\n" + Actions(split) + "frame\nend\n",
        movie);
    size_t budget = MemoryBudget();
    SetMemoryBudget(PlatformBytesInUse() + (64 << 10));
    clock.Advance(player.frameInterval);
    player.Tick(true);
    SetMemoryBudget(budget);
    EXPECT_EQ(RootVariableText(scripts.engine, player, "status"), "-7");
    std::string tokens = Tokens();
    EXPECT_EQ(tokens.substr(0, 10), "1 a yes []");
    EXPECT_LT(tokens.size(), 5000 * 11 - 1);
}

INSTANTIATE_TEST_SUITE_P(Cases, PlayerMarkupTest, ::testing::ValuesIn(SPLIT_CASES),
                         [](const ::testing::TestParamInfo<SplitCase>& param) {
                             return param.param.name;
                         });

}  // namespace
}  // namespace qvz
