// The markup tokenizer: token kinds, statuses, attributes and entities.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "text/markup_tokenizer.h"

namespace qvz {
namespace {

// A token as "kind:text", with "/" for an empty tag and " name=value" for
// each attribute in the order of the text; a final status other than -1
// is written as "status N".
std::string Describe(const MarkupToken& token) {
    std::string out = std::to_string(token.kind) + ":" + token.text.CStr();
    if (token.empty) out += "/";
    std::vector<std::string> attributes;
    // The token's list holds the newest attribute first, so inserting each one at the front brings
    // back the order of the text, as the AttributesInTextOrder case shows.
    for (const MarkupAttribute* a = token.attributes; a; a = a->next) {
        attributes.insert(attributes.begin(), std::string(" ") + a->name.CStr() + "=" + a->value.CStr());
    }
    for (const std::string& a : attributes) out += a;
    return out;
}

// Reads one token after another into the same MarkupToken and turns each into a string before the
// next call overwrites it. MARKUP_END adds nothing to the list, while another final status is
// added as the last entry, so a case also checks the tokens read before a failure: "a<?x" gives
// "3:a" and then "status -3".
std::vector<std::string> Tokens(const char* text) {
    MarkupTokenizer tokenizer;
    EXPECT_TRUE(tokenizer.SetInput(text));
    MarkupToken token;
    std::vector<std::string> out;
    int32_t status;
    while ((status = tokenizer.NextToken(token)) == MARKUP_TOKEN_READ) out.push_back(Describe(token));
    if (status != MARKUP_END) out.push_back("status " + std::to_string(status));
    return out;
}

struct TokenCase {
    const char* name;
    const char* text;
    std::vector<std::string> tokens;
};

class MarkupTokens : public testing::TestWithParam<TokenCase> {};

TEST_P(MarkupTokens, ReadAsListed) { EXPECT_EQ(Tokens(GetParam().text), GetParam().tokens); }

// In the expected strings kind 1 is a tag, 3 text, 4 a processing instruction, 5 a declaration and
// 6 a CDATA section. In "<!x <y>" the only > closes the inner <y, so the declaration itself stays
// open and gives -4. A quoted value that meets a line break or the end of the text gives -8, and
// the other malformed tags listed give -6. The name of a case becomes part of the test's name, so
// it must be unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, MarkupTokens,
    testing::Values(
        TokenCase{"EmptyTextHasNoToken", "", {}},
        TokenCase{"TextAndTags", "a<b>c</b>", {"3:a", "1:b", "3:c", "1:/b"}},
        TokenCase{"WhiteSpaceIsText", " \n<br>", {"3: \n", "1:br"}},
        TokenCase{"EmptyElement", "<br/><br />", {"1:br/", "1:br/"}},
        TokenCase{"AttributesInTextOrder",
                  "<font face='Serif' size = \"12\"color=\"#FF0000\">",
                  {"1:font face=Serif size=12 color=#FF0000"}},
        TokenCase{"AttributeEntitiesDecoded", "<a href=\"x&quot;y&amp;\">", {"1:a href=x\"y&"}},
        TokenCase{"CommentSkipped", "a<!-- <b> -->b", {"3:a", "3:b"}},
        TokenCase{"CdataBeforeDeclaration", "<![CDATA[<x>&amp;]]>", {"6:<x>&amp;"}},
        TokenCase{"DeclarationWithSubset", "<!DOCTYPE d [<!ENTITY e '<>'>]>t",
                  {"5:<!DOCTYPE d [<!ENTITY e '<>'>]>", "3:t"}},
        TokenCase{"ProcessingInstruction", "<?xml version=\"1.0\"?>", {"4:<?xml version=\"1.0\"?>"}},
        TokenCase{"OpenersIgnoreCase", "<![cdata[x]]>", {"6:x"}},
        TokenCase{"UnclosedCdata", "<![CDATA[x", {"status -2"}},
        TokenCase{"UnclosedProcessing", "a<?x", {"3:a", "status -3"}},
        TokenCase{"UnclosedDeclaration", "<!x <y>", {"status -4"}},
        TokenCase{"UnclosedComment", "<!-- x", {"status -5"}},
        TokenCase{"TagReachesEnd", "<b", {"status -6"}},
        TokenCase{"EmptyTagName", "< b>", {"status -6"}},
        TokenCase{"AttributeWithoutValue", "<p align>", {"status -6"}},
        TokenCase{"UnquotedValue", "<p align=left>", {"status -6"}},
        TokenCase{"AttributeNameReachesEnd", "<p align", {"status -6"}},
        TokenCase{"LessThanInValue", "<p align=\"<\">", {"status -6"}},
        TokenCase{"LineBreakInValue", "<p align=\"a\nb\">", {"status -8"}},
        TokenCase{"ValueReachesEnd", "<p align=\"a", {"status -8"}},
        TokenCase{"TagAfterAttributesReachesEnd", "<p a=\"1\"", {"status -6"}}),
    [](const testing::TestParamInfo<TokenCase>& c) { return std::string(c.param.name); });

// ALIGN and align count as the same name. Both attributes stay in the token's list, and the lookup
// must return the value that came later in the text, or null for a name the tag does not have.
TEST(MarkupTokenizer, LaterOfTwoEqualAttributesWins) {
    MarkupTokenizer tokenizer;
    ASSERT_TRUE(tokenizer.SetInput("<p ALIGN=\"left\" align=\"right\">"));
    MarkupToken token;
    ASSERT_EQ(tokenizer.NextToken(token), MARKUP_TOKEN_READ);
    EXPECT_STREQ(FindAttribute(token, "align"), "right");
    EXPECT_EQ(FindAttribute(token, "face"), nullptr);
}

struct EntityCase {
    const char* name;
    const char* text;
    const char* decoded;
};

class Entities : public testing::TestWithParam<EntityCase> {};

TEST_P(Entities, Decode) {
    // DecodeEntities rewrites the characters in place, so it needs a writable copy of the case's
    // literal.
    std::string text = GetParam().text;
    size_t length = DecodeEntities(text.data());
    // Decoding does not change the size of the std::string, so the text is compared only up to its
    // zero terminator. For "&#65;" the string still has a size of 5 although the decoded text is
    // just "A".
    EXPECT_EQ(std::string(text.c_str()), GetParam().decoded);
    EXPECT_EQ(length, strlen(GetParam().decoded));
}

// A decimal code above 255 becomes two bytes, high byte first: 12354 is 0x3042 and gives 0x30
// 0x42. Codes 0 and 256 both have a zero low byte, which would end the text early, and stay as
// written. In "&# 66x;" the space before the digits and the tail after them are ignored. In
// "&&&amp;" the first two ampersands stay and only the third starts an entity.
INSTANTIATE_TEST_SUITE_P(
    Tokenizer, Entities,
    testing::Values(EntityCase{"NamedInAnyCase", "&AMP;&lt;&Gt;&quot;&apos;", "&<>\"'"},
                    EntityCase{"NoBreakSpace", "&nbsp;", "\xA0"},
                    EntityCase{"Decimal", "&#65;", "A"},
                    EntityCase{"DecimalDoubleByte", "&#12354;", "\x30\x42"},
                    EntityCase{"DecimalWithSpaceAndTail", "&# 66x;", "B"},
                    EntityCase{"ZeroStaysAsWritten", "&#0;&#256;", "&#0;&#256;"},
                    EntityCase{"UnknownNameStays", "&nope;", "&nope;"},
                    EntityCase{"NoSemicolonStays", "a & b", "a & b"},
                    EntityCase{"ManyAmpersandsThenOne", "&&&amp;", "&&&"},
                    EntityCase{"EmptyName", "&;", "&;"}),
    [](const testing::TestParamInfo<EntityCase>& c) { return std::string(c.param.name); });

}  // namespace
}  // namespace qvz
