// Chained hash table of owned style keys; nodes come from AllocBlock.
#include "text/font_name_table.h"

#include <cstring>

#include "geom/pool.h"
#include "text/text_format.h"

namespace qvz {

// Maps style keys to font definitions and answers font lookups for text formats from them.
// RegisterFontName and FindStyled build keys through the same BuildStyleKey, so a font is found
// under the name and style it was registered with. A node owns its key text but only borrows the
// font pointer, so the definition must outlive its use through the table. TableFontCatalog copies
// the view it finds out to the caller.
struct FontNameTable::Node {
    Node* next;
    const FontDefinition* font;
    char key[1];  // zero-terminated, allocated to length
};

namespace {

uint32_t HashKey(const char* key) {
    // 32-bit FNV-1a. Reading bytes as unsigned gives the same hash whether or not plain char is
    // signed.
    uint32_t h = 2166136261u;
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(key); *p; ++p) {
        h = (h ^ *p) * 16777619u;
    }
    return h;
}

// Key = 0x20 + style bits, then the name, in a buffer of `room` bytes.
void BuildStyleKey(char* key, size_t room, const char* name, uint32_t styleBits) {
    // Bold plus italic gives 0x20 + 0x03 = 0x23. The base keeps the first character nonzero, so a
    // plain style does not end the key at once.
    key[0] = char(0x20 + (styleBits & FONT_STYLE_BITS));
    // Two bytes of the room are set aside for the style character and the terminator; a longer
    // name is cut.
    size_t length = strnlen(name, room - 2);
    memcpy(key + 1, name, length);
    key[1 + length] = 0;
}

}  // namespace

bool FontNameTable::Insert(const char* key, const FontDefinition* font) {
    if (Find(key)) return false;
    size_t length = strlen(key);
    // Room for the node up to `key`, the text and its terminator, in one block.
    Node* node = static_cast<Node*>(AllocBlock(offsetof(Node, key) + length + 1));
    if (!node) return false;
    memcpy(node->key, key, length + 1);
    node->font = font;
    uint32_t slot = HashKey(key) % BUCKETS;
    node->next = buckets_[slot];
    buckets_[slot] = node;
    ++count_;
    return true;
}

const FontDefinition* FontNameTable::Find(const char* key) const {
    for (Node* node = buckets_[HashKey(key) % BUCKETS]; node; node = node->next) {
        if (strcmp(node->key, key) == 0) return node->font;
    }
    return nullptr;
}

const FontDefinition* FontNameTable::FindStyled(const char* name, uint32_t styleBits) const {
    char key[TEXT_FORMAT_NAME_ROOM + 2];
    BuildStyleKey(key, sizeof key, name, styleBits);
    return Find(key);
}

void FontNameTable::Clear() {
    for (Node*& head : buckets_) {
        while (head) {
            // The link must be read before its node is freed.
            Node* next = head->next;
            FreeBlock(head);
            head = next;
        }
    }
    count_ = 0;
}

void RegisterFontName(FontNameTable& names, const FontDefinition* font, const char* name,
                      uint32_t styleBits) {
    char key[258];
    BuildStyleKey(key, sizeof key, name, styleBits);
    // The result is dropped on purpose of the first-come rule: a repeated key leaves the earlier
    // font in place.
    names.Insert(key, font);
}

bool TableFontCatalog::FindStyled(const char* name, uint32_t styleBits, FontDefinition* font) const {
    const FontDefinition* found = names.FindStyled(name, styleBits);
    if (found) *font = *found;
    return found != nullptr;
}

bool FindFormatFont(const FontCatalog& catalog, const TextFormat& format, FontDefinition* font) {
    bool isFont = false;
    bool found = catalog.FindExport(format.fontName, font, &isFont)
                     ? isFont
                     : catalog.FindStyled(format.fontName, format.flags & FONT_STYLE_BITS, font);
    // Checked last, so an exported font without layout fails as well and does not fall back to the
    // style key.
    return found && FontHasLayout(*font);
}

}  // namespace qvz
