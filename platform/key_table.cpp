// Key events to virtual keys, characters and key numbers, for the US layout.
#include "platform/key_table.h"

namespace qvz {

// Maps key symbols to virtual keys, and virtual keys to characters or key numbers, using constant
// tables and no stored state. VirtualKeyFromKeysym folds the plain and shifted symbols of a key
// into one code, so TranslateKey needs the Shift and Caps Lock state to choose the character
// again. The digit and punctuation tables serve both directions, so a change to them affects both
// functions.
const int VIRTUAL_KEY_TABLE[VIRTUAL_KEY_TABLE_SIZE] = {
    VK_LEFT,   VK_RIGHT, VK_HOME, VK_END,  VK_INSERT, VK_DELETE, VK_CLEAR,
    VK_BACK,   0,        0,       0,       0,         VK_RETURN, VK_UP,
    VK_DOWN,   VK_PRIOR, VK_NEXT, VK_TAB,  VK_ESCAPE,
};

int KeyNumberForVirtualKey(int virtualKey) {
    // Unused table entries are also 0, so without this test an unknown key would be reported as
    // number 9, the first empty slot.
    if (virtualKey == 0) return 0;
    for (int i = 0; i < VIRTUAL_KEY_TABLE_SIZE; i++)
        if (VIRTUAL_KEY_TABLE[i] == virtualKey) return i + 1;
    return 0;
}

namespace {

struct KeyPair {
    uint32_t from;
    int to;
};

// Keysyms of keys that give no ASCII character.
constexpr KeyPair FUNCTION_KEYSYMS[] = {
    {0xff08, VK_BACK},     {0xff09, VK_TAB},      {0xfe20, VK_TAB},      {0xff0b, VK_CLEAR},
    {0xff0d, VK_RETURN},   {0xff8d, VK_RETURN},   {0xff13, VK_PAUSE},    {0xff1b, VK_ESCAPE},
    {0xff50, VK_HOME},     {0xff51, VK_LEFT},     {0xff52, VK_UP},       {0xff53, VK_RIGHT},
    {0xff54, VK_DOWN},     {0xff55, VK_PRIOR},    {0xff56, VK_NEXT},     {0xff57, VK_END},
    {0xff63, VK_INSERT},   {0xffff, VK_DELETE},   {0xff95, VK_HOME},     {0xff96, VK_LEFT},
    {0xff97, VK_UP},       {0xff98, VK_RIGHT},    {0xff99, VK_DOWN},     {0xff9a, VK_PRIOR},
    {0xff9b, VK_NEXT},     {0xff9c, VK_END},      {0xff9d, VK_CLEAR},    {0xff9e, VK_INSERT},
    {0xff9f, VK_DELETE},   {0xffaa, VK_MULTIPLY}, {0xffab, VK_ADD},      {0xffad, VK_SUBTRACT},
    {0xffae, VK_DECIMAL},  {0xffaf, VK_DIVIDE},   {0xffe1, VK_SHIFT},    {0xffe2, VK_SHIFT},
    {0xffe3, VK_CONTROL},  {0xffe4, VK_CONTROL},  {0xffe5, VK_CAPITAL},  {0xffe9, VK_MENU},
    {0xffea, VK_MENU},
};

// US punctuation, unshifted and shifted, to the key that carries it.
struct PunctuationKey {
    char plain;
    char shifted;
    int virtualKey;
};
constexpr PunctuationKey PUNCTUATION[] = {
    {'\'', '"', VK_OEM_7}, {',', '<', VK_OEM_COMMA}, {'-', '_', VK_OEM_MINUS},
    {'.', '>', VK_OEM_PERIOD}, {'/', '?', VK_OEM_2}, {';', ':', VK_OEM_1},
    {'=', '+', VK_OEM_PLUS}, {'[', '{', VK_OEM_4}, {'\\', '|', VK_OEM_5},
    {']', '}', VK_OEM_6}, {'`', '~', VK_OEM_3},
};
// The position is the digit itself: index 2 holds '@', the shifted 2.
constexpr char SHIFTED_DIGITS[] = ")!@#$%^&*(";

int NumpadCharacter(int virtualKey) {
    if (virtualKey >= VK_NUMPAD0 && virtualKey <= VK_NUMPAD0 + 9) return '0' + (virtualKey - VK_NUMPAD0);
    switch (virtualKey) {
        case VK_MULTIPLY: return '*';
        case VK_ADD: return '+';
        case VK_SUBTRACT: return '-';
        case VK_DECIMAL: return '.';
        case VK_DIVIDE: return '/';
        default: return 0;
    }
}

// The unshifted character of a main-block key, 0 if it has none.
int PlainCharacter(int virtualKey) {
    // Digit and letter keys use their ASCII codes, so a letter comes back in upper case here and
    // TranslateKey lowers it when needed.
    if ((virtualKey >= '0' && virtualKey <= '9') || (virtualKey >= 'A' && virtualKey <= 'Z'))
        return virtualKey;
    for (const PunctuationKey& key : PUNCTUATION)
        if (key.virtualKey == virtualKey) return key.plain;
    switch (virtualKey) {
        case VK_SPACE: case VK_RETURN: case VK_BACK: case VK_TAB: case VK_ESCAPE:
            return virtualKey;
        default: return 0;
    }
}

int ShiftedCharacter(int plain) {
    if (plain >= '0' && plain <= '9') return SHIFTED_DIGITS[plain - '0'];
    for (const PunctuationKey& key : PUNCTUATION)
        if (key.plain == plain) return key.shifted;
    // Characters without a shifted form, such as space, pass through, and so does 0 for a key that
    // gives no character.
    return plain;
}

}  // namespace

int VirtualKeyFromKeysym(uint32_t keysym) {
    // Keypad digits and F1 to F12 are consecutive in both numberings, so an offset is enough:
    // 0xffc9 is 11 past 0xffbe and gives VK_F1 + 11.
    if (keysym >= 0xffb0 && keysym <= 0xffb9) return VK_NUMPAD0 + int(keysym - 0xffb0);
    if (keysym >= 0xffbe && keysym <= 0xffc9) return VK_F1 + int(keysym - 0xffbe);
    for (const KeyPair& pair : FUNCTION_KEYSYMS)
        if (pair.from == keysym) return pair.to;
    // Lower-case codes must not be returned as they are, because they overlap other virtual keys:
    // 'a' is 0x61, which is also keypad 1.
    if (keysym >= 'a' && keysym <= 'z') return int(keysym - 'a' + 'A');
    if ((keysym >= 'A' && keysym <= 'Z') || (keysym >= '0' && keysym <= '9') || keysym == ' ')
        return int(keysym);
    for (int digit = 0; digit < 10; digit++)
        if (uint32_t(uint8_t(SHIFTED_DIGITS[digit])) == keysym) return '0' + digit;
    // Punctuation needs the table for the same reason: '.' is 0x2E, the value of VK_DELETE, and
    // has to become VK_OEM_PERIOD.
    for (const PunctuationKey& key : PUNCTUATION)
        if (uint32_t(uint8_t(key.plain)) == keysym || uint32_t(uint8_t(key.shifted)) == keysym)
            return key.virtualKey;
    return 0;
}

TranslatedKey TranslateKey(int virtualKey, bool shift, bool capsLock) {
    TranslatedKey out;
    out.virtualKey = virtualKey;
    int c = NumpadCharacter(virtualKey);
    // Keypad characters are settled before the modifiers are looked at, so Shift and Caps Lock do
    // not change them.
    if (c != 0) {
        out.character = c;
        return out;
    }
    c = PlainCharacter(virtualKey);
    bool letter = c >= 'A' && c <= 'Z';
    // Equal states mean both off or both on, and either gives lower case. For other keys Caps Lock
    // cancels Shift: the 2 key gives '@' with Shift alone, but '2' with both.
    if (letter && shift == capsLock) c = c - 'A' + 'a';
    else if (!letter && shift && !capsLock) c = ShiftedCharacter(c);
    out.character = c;
    return out;
}

}  // namespace qvz
