// The tables of field markup names.
#include "text/markup_names.h"

namespace qvz {

const char* const MARKUP_TAG_NAMES[MARKUP_TAG_COUNT + 1] = {
    "p", "/p", "br", "cr", "a", "font", "b", "i", "u", "/a", "/font", "/b", "/i", "/u", "",
};

const char* const MARKUP_ALIGN_NAMES[3] = {"left", "right", "center"};

// 0xA0 is the no-break space of the single-byte code page.
const MarkupEntity ENTITY_TABLE[] = {
    {'&', "amp"}, {'<', "lt"}, {'>', "gt"}, {'"', "quot"}, {'\'', "apos"}, {0xA0, "nbsp"}, {0, ""},
};

namespace {

char LowerAscii(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

}  // namespace

bool MarkupNameEquals(const char* a, const char* b) {
    for (; *a && LowerAscii(*a) == LowerAscii(*b); ++a, ++b) {
    }
    return LowerAscii(*a) == LowerAscii(*b);
}

int32_t FindMarkupTag(const char* name) {
    for (int32_t i = 0; MARKUP_TAG_NAMES[i][0]; ++i) {
        if (MarkupNameEquals(name, MARKUP_TAG_NAMES[i])) return i;
    }
    return -1;
}

}  // namespace qvz
