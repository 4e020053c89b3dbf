// Owned arrays and texts: growth keeps contents, exhaustion leaves them as
// they were, moves hand the memory over exactly once (ASan checks frees).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "geom/block_array.h"
#include "geom/owned_text.h"
#include "geom/pool.h"

namespace qvz {
namespace {

// Restores the memory budget when a test ends.
struct BudgetGuard {
    // The budget is saved when the guard is constructed, so the guard has to be declared before
    // the budget is lowered. The destructor also runs when an ASSERT leaves the test early.
    size_t saved = MemoryBudget();
    ~BudgetGuard() { SetMemoryBudget(saved); }
};

TEST(BlockArray, PushesKeepEveryElementAcrossGrowth) {
    BlockArray<int32_t> items;
    // The values are three times the index, so an element that lands in the wrong slot during
    // growth does not match.
    for (int32_t i = 0; i < 5000; i++) ASSERT_TRUE(items.Push(i * 3));
    ASSERT_EQ(items.Count(), 5000u);
    for (int32_t i = 0; i < 5000; i++) EXPECT_EQ(items[i], i * 3);
    EXPECT_GE(items.Capacity(), items.Count());
}

TEST(BlockArray, PushWithinCapacityStopsAtTheReservedRoom) {
    BlockArray<int32_t> items;
    EXPECT_FALSE(items.PushWithinCapacity(1));  // no room reserved yet
    ASSERT_TRUE(items.Reserve(2));
    EXPECT_TRUE(items.PushWithinCapacity(1));
    EXPECT_TRUE(items.PushWithinCapacity(2));
    // The third push is refused instead of growing the array, and the checks below confirm that
    // count and capacity both stay at 2.
    EXPECT_FALSE(items.PushWithinCapacity(3));
    EXPECT_EQ(items.Count(), 2u);
    EXPECT_EQ(items.Capacity(), 2u);
    EXPECT_EQ(items[1], 2);
}

TEST(BlockArray, ResizeZeroesOnlyNewElements) {
    BlockArray<uint8_t> bytes;
    ASSERT_TRUE(bytes.Resize(3));
    bytes[0] = 7;
    // Clearing and pushing again puts 9 in slot 0 of a previously used array. The resize to 4 must
    // then leave that element alone and zero slots 1 to 3, whatever the storage held before.
    bytes.Clear();
    ASSERT_TRUE(bytes.Push(9));
    ASSERT_TRUE(bytes.Resize(4));
    EXPECT_EQ(bytes[0], 9);
    EXPECT_EQ(bytes[1], 0);
    EXPECT_EQ(bytes[3], 0);
}

TEST(BlockArray, RefusedGrowthLeavesTheArrayAsItWas) {
    BlockArray<uint64_t> items;
    for (uint64_t i = 0; i < 10; i++) ASSERT_TRUE(items.Push(i));
    const uint64_t* before = items.Data();
    {
        // The inner scope ends the guard early, so the normal budget is back before the array is
        // examined.
        BudgetGuard guard;
        // Setting the budget to what is already in use leaves no headroom for a new large block.
        SetMemoryBudget(PlatformBytesInUse());
        EXPECT_FALSE(items.Reserve(size_t(1) << 20));
        // At eight bytes an element this size does not fit in size_t, so it has to be refused and
        // not wrapped into a smaller request.
        EXPECT_FALSE(items.Reserve(SIZE_MAX / 4));
    }
    // The same address shows that the refused calls neither moved nor replaced the block.
    EXPECT_EQ(items.Data(), before);
    ASSERT_EQ(items.Count(), 10u);
    EXPECT_EQ(items[9], 9u);
}

TEST(BlockArray, MoveHandsTheElementsOver) {
    BlockArray<int16_t> a;
    ASSERT_TRUE(a.Push(5));
    BlockArray<int16_t> b(std::move(a));
    // The source is read after the move on purpose: it must be empty with a null pointer, so that
    // its destructor has nothing to free. It can also be assigned to again, as happens below.
    EXPECT_TRUE(a.Empty());
    EXPECT_EQ(a.Data(), nullptr);
    ASSERT_EQ(b.Count(), 1u);
    a = std::move(b);
    EXPECT_EQ(a[0], 5);
}

// The contents as a string of digits, for comparing edits at a glance.
std::string Digits(const BlockArray<char>& items) { return std::string(items.Data(), items.Count()); }

TEST(BlockArray, InsertRemoveAndTruncateClampToTheArray) {
    BlockArray<char> items;
    ASSERT_TRUE(items.Insert(0, "1256", 4));
    ASSERT_TRUE(items.Insert(2, "34", 2));
    EXPECT_EQ(Digits(items), "123456");
    ASSERT_TRUE(items.Insert(99, "7", 1));  // past the end appends
    EXPECT_EQ(Digits(items), "1234567");
    // The arguments are a start index and a count, so this drops "23" from "1234567".
    items.Remove(1, 2);
    EXPECT_EQ(Digits(items), "14567");
    items.Remove(3, 50);  // clamped to the end
    EXPECT_EQ(Digits(items), "145");
    items.Remove(3, 1);  // at the end: nothing
    items.Truncate(9);   // longer than the array: nothing
    EXPECT_EQ(Digits(items), "145");
    items.Truncate(1);
    EXPECT_EQ(Digits(items), "1");
}

TEST(BlockArray, RefusedInsertLeavesTheArrayAsItWas) {
    BlockArray<char> items;
    ASSERT_TRUE(items.Insert(0, "ab", 2));
    std::string huge(size_t(1) << 16, 'x');
    // Declared last, the guard is destroyed first, and the budget is restored before the array
    // releases its block.
    BudgetGuard guard;
    SetMemoryBudget(PlatformBytesInUse());
    EXPECT_FALSE(items.Insert(1, huge.data(), huge.size()));
    EXPECT_EQ(Digits(items), "ab");
}

TEST(OwnedText, KeepsItsLengthThroughCopiesMovesAndShortening) {
    OwnedText text;
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_STREQ(text.CStr(), "");
    // The explicit length is needed here, since measuring up to the first zero would give 1 and
    // not 4.
    ASSERT_TRUE(text.Assign("a\0bc", 4));  // an inner zero is kept
    EXPECT_EQ(text.Length(), 4u);
    EXPECT_EQ(text.Data()[3], 'c');
    OwnedText moved(std::move(text));
    EXPECT_EQ(text.Length(), 0u);
    EXPECT_EQ(moved.Length(), 4u);
    // CStr would read "a" even before this call because of the inner zero, so the length check is
    // what shows the cut.
    moved.Shorten(1);
    EXPECT_STREQ(moved.CStr(), "a");
    EXPECT_EQ(moved.Length(), 1u);
    moved.Shorten(3);  // never longer
    EXPECT_EQ(moved.Length(), 1u);
    // Reset takes over the block made by NewText and replaces the length of 1 with that of the new
    // text.
    moved.Reset(NewText("four"));
    EXPECT_EQ(moved.Length(), 4u);
    text = std::move(moved);
    EXPECT_EQ(text.Length(), 4u);
}

TEST(OwnedText, CopiesHoldTheirBytesAndNullIsNotEmpty) {
    OwnedText none;
    EXPECT_FALSE(none);
    // Assigning "" creates a real, empty text that tests true, unlike the null state of a new
    // object. Assigning nullptr further down also succeeds and returns to null.
    ASSERT_TRUE(none.Assign(""));
    ASSERT_TRUE(none);
    EXPECT_STREQ(none.Get(), "");
    OwnedText part(NewText("abcdef", 3));
    EXPECT_STREQ(part.Get(), "abc");
    OwnedText moved(std::move(part));
    EXPECT_FALSE(part);
    EXPECT_STREQ(moved.Get(), "abc");
    ASSERT_TRUE(moved.Assign(nullptr));
    EXPECT_FALSE(moved);
}

TEST(OwnedText, RefusedCopyKeepsTheOldText) {
    OwnedText text(NewText("kept"));
    BudgetGuard guard;
    SetMemoryBudget(PlatformBytesInUse());
    std::string huge(4096, 'x');
    // The old text must survive a refusal, so it cannot be released until the new copy has been
    // obtained.
    EXPECT_FALSE(text.Assign(huge.c_str()));
    EXPECT_STREQ(text.Get(), "kept");
}

}  // namespace
}  // namespace qvz
