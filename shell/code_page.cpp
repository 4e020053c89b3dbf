// UTF-8 and code-page text through iconv; a character or byte the other
// side lacks drops only itself.
#include "shell/code_page.h"

#include <errno.h>
#include <iconv.h>

#include <algorithm>

namespace qvz {

namespace {

// Bytes of the UTF-8 sequence that starts with `lead` (1 for a stray byte).
size_t SequenceLength(unsigned char lead) {
    // The tests run from the highest lead down: 0xE2 fails this one, passes the next and gives 3.
    // Continuation bytes (0x80 to 0xBF) and 0xF8 upward start no sequence and count as one byte.
    if (lead >= 0xF0 && lead < 0xF8) return 4;
    if (lead >= 0xE0) return lead < 0xF0 ? 3 : 1;
    if (lead >= 0xC0) return 2;
    return 1;
}

}  // namespace

std::vector<int> Utf8ToCodePage(const std::string& utf8, const char* codePage) {
    std::vector<int> codes;
    iconv_t converter = iconv_open(codePage, "UTF-8");
    if (converter == iconv_t(-1)) return codes;
    for (size_t at = 0; at < utf8.size();) {
        // The length is cut to what is left, so a sequence broken off at the end of the text is
        // not read past it; it also stays within the four bytes of `in`.
        size_t length = std::min(SequenceLength(static_cast<unsigned char>(utf8[at])), utf8.size() - at);
        char in[4];
        for (size_t i = 0; i < length; i++) in[i] = utf8[at + i];
        char out[8];
        char* inPointer = in;
        char* outPointer = out;
        size_t inLeft = length, outLeft = sizeof out;
        // Each character is converted alone, from a reset state, so a failed one leaves nothing
        // behind for the next.
        iconv(converter, nullptr, nullptr, nullptr, nullptr);
        size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        size_t written = sizeof out - outLeft;
        if (result != size_t(-1) && inLeft == 0) {
            // Through unsigned char a byte such as 0xE9 becomes 233, not a negative code.
            if (written == 1) codes.push_back(static_cast<unsigned char>(out[0]));
            else if (written == 2)
                codes.push_back(static_cast<unsigned char>(out[0]) << 8 | static_cast<unsigned char>(out[1]));
        }
        at += length;
    }
    iconv_close(converter);
    return codes;
}

std::string CodesToBytes(const std::vector<int>& codes) {
    std::string bytes;
    for (int code : codes) {
        // A double-byte code such as 0x8140 goes out as 0x81, then 0x40.
        if (code >= 256) bytes += char(code >> 8);
        bytes += char(code & 0xFF);
    }
    return bytes;
}

std::string CodePageToUtf8(const std::string& bytes, const char* codePage) {
    std::string utf8;
    iconv_t converter = iconv_open("UTF-8", codePage);
    if (converter == iconv_t(-1)) return utf8;
    std::string in = bytes;
    char* inPointer = in.data();
    size_t inLeft = in.size();
    char out[256];
    while (inLeft > 0) {
        char* outPointer = out;
        size_t outLeft = sizeof out;
        size_t result = iconv(converter, &inPointer, &inLeft, &outPointer, &outLeft);
        utf8.append(out, sizeof out - outLeft);
        // E2BIG only means that `out` is full: its bytes are already appended, and the next round
        // continues with an empty buffer.
        if (result == size_t(-1) && errno != E2BIG) {
            // An undefined or cut-off sequence: skip one byte and go on.
            iconv(converter, nullptr, nullptr, nullptr, nullptr);
            ++inPointer;
            --inLeft;
        }
    }
    iconv_close(converter);
    return utf8;
}

}  // namespace qvz
