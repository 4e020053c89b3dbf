// iconv conversion from the two code pages to UTF-32; one descriptor per
// code page is opened on first use and kept for the process (used from the
// player's thread only).
#include "platform/font_codepage.h"

#include <iconv.h>

#include <atomic>
#include <cerrno>

namespace qvz {

namespace {

std::atomic<AnsiCodePage> ansiCodePage{AnsiCodePage::WINDOWS_1252};

iconv_t OpenDecoder(bool shiftJis) {
    static iconv_t windows1252 = iconv_open("UTF-32LE", "CP1252");
    static iconv_t shiftJisDecoder = iconv_open("UTF-32LE", "CP932");
    return shiftJis ? shiftJisDecoder : windows1252;
}

char32_t FromLittleEndian(const unsigned char* p) {
    return char32_t(p[0]) | char32_t(p[1]) << 8 | char32_t(p[2]) << 16 | char32_t(p[3]) << 24;
}

// Windows-1252 is single-byte: its 256 characters are decoded once.
struct SingleByteTable {
    char32_t characters[256];
    SingleByteTable() {
        iconv_t decoder = OpenDecoder(false);
        for (uint32_t b = 0; b < 256; ++b) {
            char in[1] = {char(b)};
            unsigned char buffer[4];
            char* inPtr = in;
            char* outPtr = reinterpret_cast<char*>(buffer);
            size_t inLeft = 1, outLeft = sizeof buffer;
            if (decoder != iconv_t(-1)) iconv(decoder, nullptr, nullptr, nullptr, nullptr);
            bool ok = decoder != iconv_t(-1) &&
                      iconv(decoder, &inPtr, &inLeft, &outPtr, &outLeft) != size_t(-1) && outLeft == 0;
            characters[b] = ok ? FromLittleEndian(buffer) : REPLACEMENT_CHARACTER;
        }
    }
};

int32_t DecodeSingleByte(const uint8_t* bytes, int32_t count, char32_t* out, int32_t room) {
    static const SingleByteTable table;
    int32_t n = count < room ? count : room;
    for (int32_t i = 0; i < n; ++i) out[i] = table.characters[bytes[i]];
    return n;
}

int32_t DecodeDoubleByte(const uint8_t* bytes, int32_t count, char32_t* out, int32_t room) {
    iconv_t decoder = OpenDecoder(true);
    if (decoder == iconv_t(-1)) return 0;
    iconv(decoder, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes));
    size_t inLeft = size_t(count);
    int32_t written = 0;
    while (inLeft > 0 && written < room) {
        unsigned char buffer[4];
        char* outPtr = reinterpret_cast<char*>(buffer);
        size_t outLeft = sizeof buffer;
        // One code point at a time: the output buffer holds exactly one.
        size_t result = iconv(decoder, &in, &inLeft, &outPtr, &outLeft);
        if (outLeft == 0) {
            out[written++] = FromLittleEndian(buffer);
        } else if (result == size_t(-1) && (errno == EILSEQ || errno == EINVAL)) {
            // Undefined or incomplete sequence: one replacement, skip a byte.
            out[written++] = REPLACEMENT_CHARACTER;
            ++in;
            --inLeft;
            iconv(decoder, nullptr, nullptr, nullptr, nullptr);
        } else {
            break;
        }
    }
    return written;
}

}  // namespace

void SetAnsiCodePage(AnsiCodePage page) { ansiCodePage = page; }
AnsiCodePage CurrentAnsiCodePage() { return ansiCodePage; }

bool IsMultibyteCodePage() { return CurrentAnsiCodePage() == AnsiCodePage::SHIFT_JIS; }

bool IsLeadByte(unsigned char b) {
    if (!IsMultibyteCodePage()) return false;
    // Shift-JIS (code page 932) lead bytes.
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

int32_t DecodeCodePage(const uint8_t* bytes, int32_t count, bool shiftJis, char32_t* out,
                       int32_t room) {
    if (count <= 0 || room <= 0) return 0;
    if (shiftJis || CurrentAnsiCodePage() == AnsiCodePage::SHIFT_JIS) {
        return DecodeDoubleByte(bytes, count, out, room);
    }
    return DecodeSingleByte(bytes, count, out, room);
}

}  // namespace qvz
