// The name table behind exports and fonts: ASCII case-insensitive keys,
// growth past its first buckets, replace-or-keep, removal by entry.
#include "core/name_table.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/character_dictionary.h"

namespace qvz {
namespace {

TEST(NameTable, FindsEveryKeyIgnoringCaseAcrossGrowth) {
    NameTable table;
    std::vector<CharacterEntry> entries(200);
    std::vector<std::string> names;
    for (int i = 0; i < 200; i++) names.push_back("Name" + std::to_string(i));
    // The last argument alternates between 0 and 1, and keys inserted either way must be found
    // alike.
    for (int i = 0; i < 200; i++)
        ASSERT_TRUE(table.Insert(names[i].c_str(), &entries[i], false, i % 2));
    for (int i = 0; i < 200; i++) {
        std::string upper = "NAME" + std::to_string(i);
        EXPECT_EQ(table.Find(upper.c_str()), &entries[i]) << upper;
    }
    // One past the last index; "Name20" is stored, so a lookup that accepted a prefix would fail
    // here.
    EXPECT_EQ(table.Find("name200"), nullptr);
    EXPECT_EQ(table.Find(""), nullptr);
}

TEST(NameTable, ReplaceOrKeepAndRemoveByEntry) {
    NameTable table;
    CharacterEntry a, b;
    table.Insert("key", &a, false, true);
    // Same key apart from case: with the third argument false the first entry stays, with true
    // (below) the new one takes its place.
    table.Insert("KEY", &b, false, true);
    EXPECT_EQ(table.Find("key"), &a);
    table.Insert("Key", &b, true, false);
    EXPECT_EQ(table.Find("key"), &b);
    // Now b sits under two names, and removing it must drop both while a stays under "third".
    table.Insert("other", &b, false, true);
    table.Insert("third", &a, false, true);
    table.RemoveValue(&b);
    EXPECT_EQ(table.Find("key"), nullptr);
    EXPECT_EQ(table.Find("other"), nullptr);
    EXPECT_EQ(table.Find("third"), &a);
    EXPECT_TRUE(NamesEqual("AbC", "aBc"));
    EXPECT_FALSE(NamesEqual("abc", "abcd"));
    // These bytes differ only by 0x20, just as 'A' and 'a' do.
    EXPECT_FALSE(NamesEqual("\xC4", "\xE4"));  // only ASCII letters fold
}

}  // namespace
}  // namespace qvz
