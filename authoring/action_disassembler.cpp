// The disassembler: a flat scan finds record boundaries and branch targets,
// then a nested walk prints records, with function and scope bodies as
// brace blocks where they end on a record boundary.
#include "authoring/action_disassembler.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <vector>

#include "format/opcodes.h"

namespace qvz {

namespace {

// All positions are offsets from the start of the input. An opcode below 0x80 has length 0 and
// `next` at start + 1; the others have a three-byte header before the payload.
struct Record {
    size_t start;
    uint8_t op;
    size_t payload;
    size_t length;
    size_t next;
};

std::string Hex(const uint8_t* p, size_t n) {
    std::string s;
    char b[4];
    for (size_t i = 0; i < n; i++) {
        std::snprintf(b, sizeof b, "%02x", p[i]);
        if (i) s += ' ';
        s += b;
    }
    return s;
}

// Bytes outside printable ASCII become \x and two digits, so a newline is \x0a. The fixed width
// keeps a digit that follows from being read as part of the escape.
std::string Quote(const char* text) {
    std::string s = "\"";
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        if (*p == '"' || *p == '\\') {
            s += '\\';
            s += char(*p);
        } else if (*p < 32 || *p >= 127) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02x", *p);
            s += b;
        } else {
            s += char(*p);
        }
    }
    return s + "\"";
}

// The top byte is widened to unsigned before its shift, because shifting it as an int could reach
// the sign bit. Neither reader checks bounds, so callers must.
uint32_t U32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16) | uint32_t(p[3]) << 24; }
uint16_t U16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }

// A zero-terminated string within [p, end).
bool CString(const uint8_t*& p, const uint8_t* end, std::string& out) {
    // The search stays within the payload, and an empty range fails. `p` moves past the terminator
    // on success and is left alone on failure.
    const uint8_t* q = static_cast<const uint8_t*>(std::memchr(p, 0, size_t(end - p)));
    if (!q) return false;
    out = Quote(reinterpret_cast<const char*>(p));
    p = q + 1;
    return true;
}

// Decimal text is used only if reading it back gives the same bits. Infinities and NaNs go
// straight to the hex form.
std::string DoubleText(double d) {
    char b[64];
    uint64_t bits;
    std::memcpy(&bits, &d, 8);
    if (std::isfinite(d)) {
        std::snprintf(b, sizeof b, "%.17g", d);
        std::string s = b;
        // Without a dot or exponent the assembler would read the text as an integer item: 7.0
        // prints as "7" and has to become "7.0".
        if (s.find_first_of(".e") == std::string::npos) s += ".0";
        double back = std::strtod(s.c_str(), nullptr);
        uint64_t backBits;
        std::memcpy(&backBits, &back, 8);
        if (backBits == bits) return s;
    }
    std::snprintf(b, sizeof b, "double:0x%016" PRIx64, bits);
    return b;
}

std::string SingleText(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, 4);
    char b[64];
    if (std::isfinite(f)) {
        std::snprintf(b, sizeof b, "single:%.9g", double(f));
        // Skips the seven characters of "single:" to read back the number alone.
        float back = std::strtof(b + 7, nullptr);
        uint32_t backBits;
        std::memcpy(&backBits, &back, 4);
        if (backBits == bits) return b;
    }
    std::snprintf(b, sizeof b, "single:0x%08" PRIx32, bits);
    return b;
}

// Appends the items with a space before each. False means a value was cut short, and the caller
// then prints the whole record as `raw`, so the partial text is dropped.
bool Items(const uint8_t* p, const uint8_t* end, std::string& out) {
    char b[32];
    while (p < end) {
        uint8_t type = *p++;
        size_t left = size_t(end - p);
        std::string item;
        switch (type) {
        case 0:
            if (!CString(p, end, item)) return false;
            break;
        case 1:
            if (left < 4) return false;
            item = SingleText(U32(p));
            p += 4;
            break;
        case 2: item = "null"; break;
        case 3: item = "undefined"; break;
        case 4:
            if (left < 1) return false;
            std::snprintf(b, sizeof b, "reg:%u", *p++);
            item = b;
            break;
        case 5:
            if (left < 1) return false;
            // Only 0 and 1 have words. Another value prints as bool:N to keep its byte.
            if (*p <= 1) item = *p ? "true" : "false";
            else std::snprintf(b, sizeof b, "bool:%u", *p), item = b;
            p++;
            break;
        case 6: {
            if (left < 8) return false;
            // The high-order word is stored first, the reverse of the byte order inside each word.
            uint64_t bits = uint64_t(U32(p)) << 32 | U32(p + 4);
            double d;
            std::memcpy(&d, &bits, 8);
            item = DoubleText(d);
            p += 8;
            break;
        }
        case 7:
            if (left < 4) return false;
            std::snprintf(b, sizeof b, "%" PRId32, int32_t(U32(p)));
            item = b;
            p += 4;
            break;
        case 8:
            if (left < 1) return false;
            std::snprintf(b, sizeof b, "pool:%u", *p++);
            item = b;
            break;
        case 9:
            if (left < 2) return false;
            std::snprintf(b, sizeof b, "pool16:%u", U16(p));
            item = b;
            p += 2;
            break;
        default:
            // An unknown type is taken to have no value, so the next byte is read as a new type.
            // The text still restores the same bytes, since the assembler writes type:N as a
            // single byte.
            std::snprintf(b, sizeof b, "type:%u", type);
            item = b;
            break;
        }
        out += ' ';
        out += item;
    }
    return true;
}

class Disassembler {
public:
    Disassembler(const uint8_t* bytes, size_t length) : bytes_(bytes), length_(length) {}
    std::string Run(int indent);

private:
    const uint8_t* bytes_;
    size_t length_;
    std::vector<Record> records_;
    // Record starts, plus the position where the scan stopped. targets_ is the part of these that
    // a branch leads to, which is where labels are printed.
    std::set<size_t> boundaries_;
    std::set<size_t> targets_;
    std::string out_;

    void Scan();
    bool BlockBody(const Record& r, size_t& bodyEnd, std::string& header);
    std::string Operands(const Record& r);
    size_t Emit(size_t index, size_t to, int indent);
    void Line(int indent, const std::string& text) {
        out_.append(size_t(indent) * 2, ' ');
        out_ += text;
        out_ += '\n';
    }
    // Naming a label by its offset makes it unique, and lets a branch print the name before the
    // label's own line has been reached.
    std::string Label(size_t pos) { return "L" + std::to_string(pos); }
};

// Stops at a header or payload that runs past the end. The bytes from there on form no record and
// Run prints them as `bytes`.
void Disassembler::Scan() {
    size_t pos = 0;
    while (pos < length_) {
        Record r{pos, bytes_[pos], pos + 1, 0, pos + 1};
        if (r.op >= 0x80) {
            if (pos + 3 > length_) break;
            r.length = U16(bytes_ + pos + 1);
            r.payload = pos + 3;
            r.next = pos + 3 + r.length;
            if (r.next > length_) break;
        }
        boundaries_.insert(pos);
        records_.push_back(r);
        pos = r.next;
    }
    // The end counts as a boundary, so that a branch or a block may end exactly there. Targets are
    // collected afterwards because a forward branch needs the later boundaries.
    boundaries_.insert(pos);
    for (const Record& r : records_) {
        if ((r.op == OP_BRANCH_ALWAYS || r.op == OP_BRANCH_WHEN_TRUE) && r.length == 2) {
            // A branch record at 0 has its next record at 5, so an offset of -5 leads back to 0.
            // The sign is tested before the cast to size_t.
            int64_t target = int64_t(r.next) + int16_t(U16(bytes_ + r.payload));
            if (target >= 0 && boundaries_.count(size_t(target))) targets_.insert(size_t(target));
        }
    }
}

// The text after the mnemonic, or "" with `raw` printing when it does not
// decode exactly.
std::string Disassembler::Operands(const Record& r) {
    // "" sends the record to the `raw` form, while a single space means it decoded but has nothing
    // to print. Each case must account for the whole payload, or the leftover bytes would be lost
    // on reassembly.
    const uint8_t* p = bytes_ + r.payload;
    const uint8_t* end = p + r.length;
    std::string s, text;
    char b[32];
    auto exact = [&](size_t n) { return r.length == n; };
    switch (r.op) {
    case OP_FRAME_JUMP_FIXED:
        if (!exact(2)) return "";
        return " " + std::to_string(U16(p));
    case OP_URL_OPEN_FIXED:
        if (!CString(p, end, text)) return "";
        s = " " + text;
        if (!CString(p, end, text) || p != end) return "";
        return s + " " + text;
    case OP_REGISTER_SAVE:
    case OP_STRICT_SET:
    case OP_FRAME_AWAIT_DYNAMIC:
    case OP_URL_OPEN_DYNAMIC:
        if (!exact(1)) return "";
        return " " + std::to_string(p[0]);
    case OP_POOL_DECLARE: {
        if (r.length < 2) return "";
        uint32_t count = U16(p);
        p += 2;
        for (uint32_t i = 0; i < count; i++) {
            if (!CString(p, end, text)) return "";
            s += " " + text;
        }
        if (p != end) return "";
        return s.empty() ? " " : s;
    }
    case OP_FRAME_AWAIT_FIXED:
        if (!exact(3)) return "";
        return " " + std::to_string(U16(p)) + " " + std::to_string(p[2]);
    case OP_TARGET_SWITCH_FIXED:
    case OP_FRAME_JUMP_NAMED:
        if (!CString(p, end, text) || p != end) return "";
        return " " + text;
    case OP_VALUES_LOAD:
        if (!Items(p, end, s)) return "";
        return s.empty() ? " " : s;
    case OP_BRANCH_ALWAYS:
    case OP_BRANCH_WHEN_TRUE: {
        if (!exact(2)) return "";
        int64_t target = int64_t(r.next) + int16_t(U16(p));
        // Uses a label when Scan accepted the target, so the label is sure to be printed.
        // Otherwise the stored offset is shown with @.
        if (target >= 0 && targets_.count(size_t(target))) return " " + Label(size_t(target));
        std::snprintf(b, sizeof b, " @%d", int(int16_t(U16(p))));
        return b;
    }
    case OP_FRAME_JUMP_DYNAMIC:
        if (r.length < 1) return "";
        if (p[0] & 2) {
            if (!exact(3)) return "";
            return " " + std::to_string(p[0]) + " " + std::to_string(U16(p + 1));
        }
        if (!exact(1)) return "";
        return " " + std::to_string(p[0]);
    default: return r.length == 0 ? " " : "";
    }
}

// For a function or scope record: the header text and the body's end.
bool Disassembler::BlockBody(const Record& r, size_t& bodyEnd, std::string& header) {
    const uint8_t* p = bytes_ + r.payload;
    const uint8_t* end = p + r.length;
    std::string text;
    if (r.op == OP_FUNCTION_DECLARE) {
        if (!CString(p, end, text)) return false;
        header = " " + text;
        if (end - p < 2) return false;
        uint32_t count = U16(p);
        p += 2;
        for (uint32_t i = 0; i < count; i++) {
            if (!CString(p, end, text)) return false;
            header += " " + text;
        }
    }
    // After the name and parameters exactly the two size bytes must remain. The end computed from
    // them may lie beyond the input, so Emit has to check it.
    if (end - p != 2) return false;
    bodyEnd = r.next + U16(p);
    return true;
}

// Prints the records that start before `to` and returns the index of the first one left, where the
// caller carries on after a nested body.
size_t Disassembler::Emit(size_t index, size_t to, int indent) {
    while (index < records_.size() && records_[index].start < to) {
        const Record& r = records_[index];
        if (targets_.count(r.start)) Line(indent, Label(r.start) + ":");
        const char* mnemonic = OpcodeMnemonic(r.op);
        if (r.op == OP_FUNCTION_DECLARE || r.op == OP_SCOPE_ENTER) {
            size_t bodyEnd;
            std::string header;
            if (BlockBody(r, bodyEnd, header)) {
                // Braces are possible when the body ends inside the enclosing block and on a
                // record boundary. Otherwise size:N keeps the number, and the body's records
                // follow at the same depth.
                if (bodyEnd <= to && boundaries_.count(bodyEnd)) {
                    Line(indent, std::string(mnemonic) + header + " {");
                    index = Emit(index + 1, bodyEnd, indent + 1);
                    Line(indent, "}");
                    continue;
                }
                Line(indent, std::string(mnemonic) + header + " size:" + std::to_string(bodyEnd - r.next));
                index++;
                continue;
            }
        } else if (mnemonic) {
            std::string operands = r.op < 0x80 ? " " : Operands(r);
            if (!operands.empty()) {
                Line(indent, std::string(mnemonic) + (operands == " " ? "" : operands));
                index++;
                continue;
            }
        }
        // Reached when the opcode has no mnemonic or its payload did not decode. An empty payload
        // prints no string, which the assembler turns back into length 0.
        char b[16];
        std::snprintf(b, sizeof b, "raw 0x%02x", r.op);
        std::string line = b;
        if (r.op >= 0x80 && r.length) line += " \"" + Hex(bytes_ + r.payload, r.length) + "\"";
        Line(indent, line);
        index++;
    }
    return index;
}

std::string Disassembler::Run(int indent) {
    Scan();
    Emit(0, length_, indent);
    // Emit prints labels in front of records, so a label at the end of the last record has to be
    // added here. It comes before any leftover bytes, since it marks the position where they
    // start.
    size_t scanned = records_.empty() ? 0 : records_.back().next;
    if (targets_.count(scanned)) Line(indent, Label(scanned) + ":");
    if (scanned < length_) Line(indent, "bytes \"" + Hex(bytes_ + scanned, length_ - scanned) + "\"");
    return out_;
}

}  // namespace

// `indent` counts levels of two spaces, not columns.
std::string DisassembleActions(const uint8_t* bytes, size_t length, int indent) {
    return Disassembler(bytes, length).Run(indent);
}

}  // namespace qvz
