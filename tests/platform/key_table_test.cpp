// The key table: keysyms to virtual keys, characters under Shift and Caps
// Lock, and the key numbers of the view.
#include <gtest/gtest.h>

#include "platform/key_table.h"

namespace qvz {
namespace {

// Tables of cases drive three lookups: a keysym to a virtual key, a virtual key with Shift and
// Caps Lock to a character, and a virtual key to a key number. No case depends on an earlier one.
// In all three a result of 0 means that there is no key, character or number. A failing case
// prints its name or its inputs.
TEST(KeyTable, KeysymsToVirtualKeys) {
    struct Case {
        const char* name;
        uint32_t keysym;
        int virtualKey;
    } cases[] = {
        {"lower letter", 'a', 'A'},       {"upper letter", 'Q', 'Q'},
        {"digit", '7', '7'},              {"shifted digit", '!', '1'},
        {"at sign", '@', '2'},            {"shifted paren", ')', '0'},
        {"quote", '\'', VK_OEM_7},        {"double quote", '"', VK_OEM_7},
        {"tilde", '~', VK_OEM_3},         {"left", 0xff51, VK_LEFT},
        {"keypad left", 0xff96, VK_LEFT}, {"back tab", 0xfe20, VK_TAB},
        {"keypad enter", 0xff8d, VK_RETURN}, {"keypad 3", 0xffb3, VK_NUMPAD0 + 3},
        {"F12", 0xffc9, VK_F1 + 11},      {"delete", 0xffff, VK_DELETE},
        {"space", ' ', VK_SPACE},         {"unknown keysym", 0x1000e9, 0},
    };
    // Shift is not part of the result: the quote and the double quote both give VK_OEM_7, so a
    // caller needs the Shift state from elsewhere.
    for (const Case& c : cases) EXPECT_EQ(VirtualKeyFromKeysym(c.keysym), c.virtualKey) << c.name;
}

TEST(KeyTable, CharactersUnderShiftAndCapsLock) {
    struct Case {
        int virtualKey;
        bool shift;
        bool capsLock;
        int character;
    } cases[] = {
        {'A', false, false, 'a'}, {'A', true, false, 'A'}, {'A', false, true, 'A'},
        {'A', true, true, 'a'},   {'1', true, true, '1'},  {'1', true, false, '!'},
        {'1', false, true, '1'},  {'2', true, false, '@'}, {'0', true, false, ')'},
        {VK_OEM_7, true, false, '"'},  {VK_OEM_7, false, false, '\''},
        {VK_OEM_5, true, false, '|'},  {VK_OEM_3, true, false, '~'},
        {VK_OEM_1, true, false, ':'},  {VK_OEM_PLUS, true, false, '+'},
        {VK_SPACE, true, false, ' '},  {VK_RETURN, false, false, 13},
        {VK_NUMPAD0 + 1, true, false, '1'}, {VK_LEFT, false, false, 0},
    };
    // Caps Lock reverses Shift on letters, so both together give 'a'. On the digit 1 it cancels
    // Shift, giving '1', but has no effect alone.
    for (const Case& c : cases) {
        TranslatedKey key = TranslateKey(c.virtualKey, c.shift, c.capsLock);
        EXPECT_EQ(key.character, c.character)
            << "vk " << c.virtualKey << " shift " << c.shift << " caps " << c.capsLock;
        // The virtual key comes back unchanged even where there is no character, as for VK_LEFT.
        EXPECT_EQ(key.virtualKey, c.virtualKey);
    }
}

TEST(KeyTable, KeyNumbersOfTheView) {
    struct Case {
        int virtualKey;
        int number;
    } cases[] = {
        {VK_LEFT, 1},  {VK_RIGHT, 2},  {VK_HOME, 3},   {VK_END, 4},     {VK_INSERT, 5},
        {VK_DELETE, 6}, {VK_CLEAR, 7}, {VK_BACK, 8},   {VK_RETURN, 13}, {VK_UP, 14},
        {VK_DOWN, 15}, {VK_PRIOR, 16}, {VK_NEXT, 17},  {VK_TAB, 18},    {VK_ESCAPE, 19},
        {'A', 0},      {VK_SPACE, 0},  {0, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KeyNumberForVirtualKey(c.virtualKey), c.number) << c.virtualKey;
    // Every key in the table gives back its own number.
    for (int i = 0; i < VIRTUAL_KEY_TABLE_SIZE; i++) {
        // Index i stands for key number i + 1, and a zero entry is an unused slot. A key listed
        // twice would fail here, as one lookup cannot return two numbers.
        if (VIRTUAL_KEY_TABLE[i] != 0) {
            EXPECT_EQ(KeyNumberForVirtualKey(VIRTUAL_KEY_TABLE[i]), i + 1);
        }
    }
}

}  // namespace
}  // namespace qvz
