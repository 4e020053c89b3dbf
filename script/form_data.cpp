// Escaping and form text. Texts are built in a buffer that grows
// geometrically from AllocBlock; a failed growth drops what does not fit,
// as the engine's other builders do.
#include "script/form_data.h"

#include <cstddef>
#include <cstring>

#include "geom/pool.h"
#include "script/engine.h"
#include "script/object.h"
#include "script/value.h"

namespace qvz {

namespace {

// A zero-terminated text under construction.
class FormText {
public:
    FormText() = default;
    FormText(const FormText&) = delete;
    FormText& operator=(const FormText&) = delete;
    ~FormText() { FreeBlock(bytes_); }

    void Add(char c) {
        // One slot is kept for the terminator: at capacity 64, length 62 still takes a byte, while
        // length 63 asks Grow for 65.
        if (length_ + 1 >= capacity_ && !Grow(length_ + 2)) return;
        bytes_[length_++] = c;
        bytes_[length_] = 0;
    }
    void Add(const char* run, size_t count) {
        // An empty run must return here, since the buffer may still be null. A run that cannot fit
        // is dropped whole, never cut.
        if (count == 0 || (length_ + count >= capacity_ && !Grow(length_ + count + 1))) return;
        std::memcpy(bytes_ + length_, run, count);
        length_ += count;
        bytes_[length_] = 0;
    }
    bool Empty() const { return length_ == 0; }
    const char* Text() const { return bytes_ ? bytes_ : ""; }
    void Clear() {
        length_ = 0;
        if (bytes_) bytes_[0] = 0;
    }
    // The text, handed over; null when empty.
    char* Take() {
        // Length decides, not the buffer: after Clear a block may remain, and it stays with this
        // object for the destructor to free.
        if (length_ == 0) return nullptr;
        char* text = bytes_;
        bytes_ = nullptr;
        length_ = capacity_ = 0;
        return text;
    }

private:
    bool Grow(size_t needed) {
        size_t grown = capacity_ < 64 ? 64 : capacity_ * 2;
        // A long run can outgrow doubling: at capacity 64 with 60 bytes held, adding 200 needs
        // 261, not 128.
        if (grown < needed) grown = needed;
        auto* fresh = static_cast<char*>(AllocBlock(grown));
        // The old block is still in place, so the text built so far survives a failed growth.
        if (!fresh) return false;
        if (length_) std::memcpy(fresh, bytes_, length_ + 1);
        FreeBlock(bytes_);
        bytes_ = fresh;
        capacity_ = grown;
        return true;
    }

    char* bytes_ = nullptr;
    size_t length_ = 0;
    size_t capacity_ = 0;
};

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void Escape(FormText& out, const char* text, bool plusForSpace) {
    // Bytes are read as unsigned so that the shift below gives a digit index of 0 to 15 even for
    // bytes above 127.
    for (const auto* p = reinterpret_cast<const unsigned char*>(text); *p; p++) {
        unsigned char c = *p;
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (plain) {
            out.Add(char(c));
        } else if (c == ' ' && plusForSpace) {
            // A literal '+' takes the branch below and becomes "%2B", so it stays distinct from a
            // space.
            out.Add('+');
        } else {
            out.Add('%');
            out.Add(HEX_DIGITS[c >> 4]);
            out.Add(HEX_DIGITS[c & 15]);
        }
    }
}

// Decodes from `text` until the end or a `stop` byte ('\0' for none),
// copying runs that need no decoding in one piece.
const char* DecodeUntil(const char* text, char stopA, char stopB, FormText& out) {
    // Each pass ends the text or moves on at least one byte, because URLUnescapeStep consumes the
    // '%' or '+' that ended the run.
    for (;;) {
        const char* run = text;
        while (*text && *text != '%' && *text != '+' && *text != stopA && *text != stopB) text++;
        out.Add(run, size_t(text - run));
        // Stops are matched before decoding, so "%26" yields '&' without ending a value. The stop
        // byte itself is left for the caller to step over.
        if (!*text || *text == stopA || *text == stopB) return text;
        int byte;
        text = URLUnescapeStep(text, byte);
        if (byte >= 0) out.Add(char(byte));
    }
}

}  // namespace

char* URLEscapeText(const char* text, bool plusForSpace) {
    FormText out;
    Escape(out, text, plusForSpace);
    return out.Take();
}

const char* URLUnescapeStep(const char* text, int& byte) {
    byte = -1;
    if (!*text) return text;
    if (*text == '+') {
        byte = ' ';
        return text + 1;
    }
    if (*text != '%') {
        byte = static_cast<unsigned char>(*text);
        return text + 1;
    }
    int high = HexValue(text[1]);
    // "%G1" drops "%G" and leaves '1' as plain text; a '%' at the end moves only to the
    // terminator.
    if (high < 0) return text[1] ? text + 2 : text + 1;
    int low = HexValue(text[2]);
    if (low < 0) return text[2] ? text + 3 : text + 2;
    // "%4A" gives 4 * 16 + 10 = 74, the letter J.
    if (high | low) byte = high * 16 + low;
    return text + 3;
}

char* URLUnescapeText(const char* text) {
    FormText out;
    DecodeUntil(text, '\0', '\0', out);
    return out.Take();
}

char* FormEncode(ScriptEngine& engine, ScriptObject* object) {
    FormText out;
    bool first = true;
    for (MemberNode* m = object ? FirstMember(object) : nullptr; m; m = m->next) {
        if (m->name[0] == '$' || (m->flags & PF_HIDDEN)) continue;
        char* value = ToString(engine.Rules(), m->value);
        if (!value) continue;
        // The separator waits until the value has a text, so a skipped member leaves no stray '&'.
        if (!first) out.Add('&');
        first = false;
        // Escaping both sides keeps '&' and '=' unambiguous: member "a&b" holding "1 2" becomes
        // "a%26b=1+2".
        Escape(out, m->name, true);
        out.Add('=');
        Escape(out, value, true);
        FreeText(value);
    }
    return out.Take();
}

void ParseFormData(ScriptEngine& engine, ScriptObject* object, const char* text) {
    (void)engine;
    if (!object || !text) return;
    FormText name, value;
    while (*text) {
        // Clear keeps the buffers, so later pairs reuse their storage.
        name.Clear();
        value.Clear();
        text = DecodeUntil(text, '=', '&', name);
        if (*text == '=') text++;
        // Only the first '=' splits a pair: "a=b=c" stores "b=c" in a. Without '=', `text` already
        // stands at '&' or the end, and the value stays empty.
        text = DecodeUntil(text, '&', '\0', value);
        if (*text == '&') text++;
        // Tested after the value is consumed, so that skipping "=2&" resumes at the next pair.
        if (name.Empty()) continue;
        ScriptValue v;
        SetString(v, value.Text());
        bool stored = v.tag == VALUE_STRING && SetMember(object, name.Text(), v, false);
        DestroyValue(v);
        if (!stored) return;  // out of memory: the rest would fail too
    }
}

void ParseQueryIntoVariables(ScriptEngine& engine, ScriptObject* object, const char* text) {
    // Later question marks belong to the data: "m?a=1?2" sets a to "1?2".
    const char* query = text ? std::strchr(text, '?') : nullptr;
    if (query) ParseFormData(engine, object, query + 1);
}

}  // namespace qvz
