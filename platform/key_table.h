// Key events to the numbers scripts see. A desktop key event (an X keysym
// and the Shift and Caps Lock state) becomes a virtual-key code and a
// character; 19 virtual keys are also the key numbers 1..19 that buttons,
// focus moves and text fields act on (entry i of the table gives i + 1).
#pragma once

#include <cstdint>

namespace qvz {

// Virtual-key codes that scripts see.
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_NUMPAD0 = 0x60;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
// Punctuation keys of the US layout.
constexpr int VK_OEM_1 = 0xBA;       // ; :
constexpr int VK_OEM_PLUS = 0xBB;    // = +
constexpr int VK_OEM_COMMA = 0xBC;   // , <
constexpr int VK_OEM_MINUS = 0xBD;   // - _
constexpr int VK_OEM_PERIOD = 0xBE;  // . >
constexpr int VK_OEM_2 = 0xBF;       // / ?
constexpr int VK_OEM_3 = 0xC0;       // ` ~
constexpr int VK_OEM_4 = 0xDB;       // [ {
constexpr int VK_OEM_5 = 0xDC;       // \ |
constexpr int VK_OEM_6 = 0xDD;       // ] }
constexpr int VK_OEM_7 = 0xDE;       // ' "

constexpr int VIRTUAL_KEY_TABLE_SIZE = 19;
// Entry i is the virtual key of key number i + 1; 0 marks a number that no
// key gives (cut, copy, paste and select all come from menu commands).
extern const int VIRTUAL_KEY_TABLE[VIRTUAL_KEY_TABLE_SIZE];

// The key number 1..19 of a virtual key, or 0 when it is not in the table.
int KeyNumberForVirtualKey(int virtualKey);

// The virtual key of an X keysym (either case of a letter, shifted or not),
// or 0 for keys scripts do not see.
int VirtualKeyFromKeysym(uint32_t keysym);

struct TranslatedKey {
    int virtualKey = 0;
    int character = 0;  // 0: the key gives no character
};

// The character of a virtual key: the unshifted character of the US layout;
// letters are lower case unless exactly one of Shift and Caps Lock is on;
// with Shift and without Caps Lock the US shifted character replaces it.
TranslatedKey TranslateKey(int virtualKey, bool shift, bool capsLock);

}  // namespace qvz
