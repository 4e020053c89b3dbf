// ParseMarkupIntoField keeps a stack of (name, run format, paragraph
// format) entries, one per start tag; an end tag restores and pops the top
// entry only when the names match, so misnested tags leave the inner format
// in force. GenerateMarkup opens a font tag only for the attributes that
// change, and closes them all at every paragraph end.
#include "text/markup_field.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "text/edit_text.h"
#include "text/markup_names.h"
#include "text/markup_tokenizer.h"

namespace qvz {

namespace {

// Font sizes markup may set, in twips (1 to 127 points).
constexpr int64_t MIN_MARKUP_SIZE = 20;
constexpr int64_t MAX_MARKUP_SIZE = 2540;
// Font tags the generator remembers; later ones are written but not closed.
constexpr int32_t FONT_STACK_LIMIT = 256;

// ====================== parsing ======================

struct FormatStackEntry {
    FormatStackEntry* next = nullptr;
    OwnedText name;
    TextFormat format;
    ParagraphFormat paragraph;
};

// A linked stack of saved formats. Start tags push the state from before their own change, so
// closing a tag puts back what held outside it. Entries still open at the end of the parse are
// freed without touching the field.
class FormatStack {
public:
    FormatStack() = default;
    FormatStack(const FormatStack&) = delete;
    FormatStack& operator=(const FormatStack&) = delete;
    ~FormatStack() {
        while (top_) Pop();
    }

    // A push that cannot be allocated is skipped.
    void Push(const char* name, EditText& field) {
        void* block = AllocBlock(sizeof(FormatStackEntry));
        if (!block) return;
        auto* entry = new (block) FormatStackEntry;
        // A null name leaves the entry's name empty, and Close refuses an empty name.
        // ParseMarkupIntoField pushes such an entry first, so no end tag can pop the bottom of the
        // stack.
        if (name && !entry->name.Assign(name, strlen(name))) {
            entry->~FormatStackEntry();
            FreeBlock(block);
            return;
        }
        entry->format = field.CurrentFormat();
        entry->paragraph = field.CurrentParagraph();
        entry->next = top_;
        top_ = entry;
    }
    // Restores and pops the top entry when it is named `name`.
    void Close(const char* name, EditText& field) {
        // Just the top entry is compared. With b and then i open, an end tag for b meets i on top
        // and changes nothing, so both formats go on.
        if (!top_ || top_->name.Empty() || !MarkupNameEquals(top_->name.CStr(), name)) return;
        field.CurrentFormat() = top_->format;
        field.CurrentParagraph() = top_->paragraph;
        Pop();
    }

private:
    // Needs a non-empty stack. The link is read before the entry is destroyed, since it lives
    // inside the entry.
    void Pop() {
        FormatStackEntry* entry = top_;
        top_ = entry->next;
        entry->~FormatStackEntry();
        FreeBlock(entry);
    }

    FormatStackEntry* top_ = nullptr;
};

void InsertCode(EditText& field, uint16_t code) { field.InsertChars(&code, 1, false); }

void InsertText(EditText& field, const OwnedText& text) {
    BlockArray<uint16_t> codes;
    auto length = int32_t(text.Length());
    // Makes room for one code per input byte, and BytesToCodes then gives the number of codes to
    // insert. When the room cannot be had, this stretch of text is left out and parsing goes on.
    if (!codes.Reserve(size_t(length))) return;
    field.InsertChars(codes.Data(), BytesToCodes(text.CStr(), length, codes.Data()), false);
}

// Each attribute is applied on its own, so one that is missing or does not read as a number leaves
// its part of the format as it was.
void ApplyFont(const MarkupToken& token, TextFormat& format) {
    if (const char* face = FindAttribute(token, FACE_ATTRIBUTE)) format.SetFontName(face);
    const char* color = FindAttribute(token, COLOR_ATTRIBUTE);
    int32_t n;
    // "#FF8000" reads as 0xFF8000 and splits into 255, 128 and 0. Fewer digits fill from the low
    // end, so "#FF" is pure blue. Alpha becomes 255 whatever the format held before.
    if (color && color[0] == '#' && ReadIntegerPrefix(color + 1, 16, &n)) {
        auto bits = uint32_t(n);
        format.color = PackRGBA((bits >> 16) & 255, (bits >> 8) & 255, bits & 255, 255);
    }
    const char* size = FindAttribute(token, SIZE_ATTRIBUTE);
    int32_t k;
    if (size && ReadIntegerPrefix(size, 10, &k)) {
        // 64-bit, so a huge relative size is limited rather than wrapped.
        int64_t twips = 20 * int64_t(k);
        // A sign as the first character makes the size relative. On a height of 240 twips, "+2"
        // gives 40 + 240 = 280, and "-20" gives -400 + 240 = -160, which the next step raises to
        // 20.
        if (size[0] == '+' || size[0] == '-') twips += format.Height();
        twips = twips < MIN_MARKUP_SIZE ? MIN_MARKUP_SIZE : twips > MAX_MARKUP_SIZE ? MAX_MARKUP_SIZE : twips;
        // The size is stored negative. MarkupWriter divides a negative size by 20, so -280 is
        // written as 14 and reads back as -280.
        format.SetSize(-int32_t(twips));
    }
    format.InvalidateMetrics();
}

// The position in the name table is the alignment value itself, so the table's order must not
// change. An unknown name counts as 0, left.
int32_t AlignmentNamed(const char* name) {
    for (int32_t i = 0; i < 3; ++i) {
        if (MarkupNameEquals(name, MARKUP_ALIGN_NAMES[i])) return i;
    }
    return 0;
}

// Start tags push before they change anything, so the entry holds the format outside the tag. An
// unknown tag gives -1 and reaches the default case: the tag is ignored, while the text around it
// still goes in.
void ApplyTag(EditText& field, const MarkupToken& token, FormatStack& stack, bool& paragraphOpen) {
    int32_t tag = FindMarkupTag(token.text.CStr());
    TextFormat& format = field.CurrentFormat();
    switch (tag) {
        case TAG_PARAGRAPH:
            stack.Push(PARAGRAPH_STACK_NAME, field);
            if (const char* align = FindAttribute(token, ALIGN_ATTRIBUTE)) {
                field.CurrentParagraph().alignment = AlignmentNamed(align);
            }
            paragraphOpen = true;
            break;
        case TAG_PARAGRAPH_END:
            // The newline goes in with the end tag, and only if a paragraph was started since the
            // last one, so a stray or repeated end tag adds no line.
            if (paragraphOpen) InsertCode(field, 10);
            paragraphOpen = false;
            break;
        case TAG_LINE_BREAK: InsertCode(field, 10); break;
        case TAG_RETURN: InsertCode(field, 13); break;
        case TAG_ANCHOR:
            stack.Push(ANCHOR_STACK_NAME, field);
            if (const char* url = FindAttribute(token, LINK_ATTRIBUTE)) format.SetUrl(url);
            if (const char* target = FindAttribute(token, TARGET_MEMBER)) format.SetTarget(target);
            break;
        case TAG_FONT:
            stack.Push(FONT_STACK_NAME, field);
            ApplyFont(token, format);
            break;
        case TAG_BOLD:
        case TAG_ITALIC:
        case TAG_UNDERLINE:
            // The name is pushed as the markup spells it. Close ignores ASCII case, so a start tag
            // B is still closed by an end tag b.
            stack.Push(token.text.CStr(), field);
            format.flags |= tag == TAG_BOLD ? FMT_BOLD : tag == TAG_ITALIC ? FMT_ITALIC : FMT_UNDERLINE;
            format.InvalidateMetrics();
            break;
        case TAG_ANCHOR_END:
        case TAG_FONT_END:
        case TAG_BOLD_END:
        case TAG_ITALIC_END:
        // The token's name begins with the slash; skipping it leaves the name the start tag
        // pushed.
        case TAG_UNDERLINE_END: stack.Close(token.text.CStr() + 1, field); break;
        default: break;
    }
}

// ====================== generating ======================

class MarkupWriter {
public:
    // Keeps a reference to the field's run format table, so the field must outlive the writer.
    explicit MarkupWriter(EditText& field) : formats_(field.RunFormats()) {}

    void Write(const char* text) { Bytes(text, strlen(text)); }
    void Bytes(const char* bytes, size_t n) { out_.Insert(out_.Count(), bytes, n); }
    void Byte(char c) { Bytes(&c, 1); }
    // Text with the entity table's characters written as entities, so that
    // quotes inside an attribute value cannot end it.
    void Escaped(const char* text) {
        for (; *text; ++text) Character(uint8_t(*text));
    }
    void Character(uint32_t code) {
        // Codes from 128 up skip the table, so 0xA0 goes out as a raw byte although it has an
        // entity. Escaped passes single bytes, and there such a byte may be half of a double-byte
        // character.
        if (code < 128) {
            for (const MarkupEntity* e = ENTITY_TABLE; e->character; ++e) {
                if (e->character != code) continue;
                Byte('&');
                Write(e->name);
                Byte(';');
                return;
            }
        }
        // A double-byte code goes out high byte first: 0x8341 becomes 0x83, 0x41.
        if (code >= 256) Byte(char(code >> 8));
        Byte(char(code));
    }
    void Decimal(int32_t n) {
        char digits[16];
        // The longest value, -2147483648, needs 11 characters and a terminator, so it fits.
        snprintf(digits, sizeof digits, "%d", n);
        Write(digits);
    }

    void OpenParagraph(int32_t alignment) {
        Write(MARKUP_PARAGRAPH_START);
        // A value outside 0 to 2 would index past the names. It leaves the attribute empty, which
        // AlignmentNamed takes as left.
        if (alignment >= 0 && alignment <= 2) Write(MARKUP_ALIGN_OUT_NAMES[alignment]);
        Write(MARKUP_ATTRIBUTE_END);
    }
    // Starts a run after Close has ended the previous one's styles and link. Font tags stay open
    // between runs and nest, so just the differences are written; with previous at -1 nothing is
    // in force and all three attributes are.
    void Open(int32_t run, int32_t previous) {
        const TextFormat& r = formats_[run];
        const TextFormat* p = previous >= 0 ? &formats_[previous] : nullptr;
        bool face = !p || strcmp(r.fontName, p->fontName) != 0;
        // Alpha is masked out because the colour attribute cannot carry it; a difference in alpha
        // alone opens no font tag.
        bool color = !p || (r.color & 0xFFFFFF) != (p->color & 0xFFFFFF);
        bool size = !p || r.size != p->size;
        if (face || color || size) OpenFont(run, face, color, size);
        if (r.url[0]) {
            Write(MARKUP_ANCHOR_START);
            Escaped(r.url);
            Write(MARKUP_TARGET_START);
            Escaped(r.target);
            Write(MARKUP_ATTRIBUTE_END);
        }
        if (r.flags & FMT_BOLD) Write(MARKUP_BOLD_START);
        if (r.flags & FMT_ITALIC) Write(MARKUP_ITALIC_START);
        if (r.flags & FMT_UNDERLINE) Write(MARKUP_UNDERLINE_START);
    }
    // The exact reverse of the order in Open, as FormatStack pops an entry only when it is on top.
    // Font tags are left open for the next run to build on.
    void Close(int32_t run) {
        const TextFormat& r = formats_[run];
        if (r.flags & FMT_UNDERLINE) Write(MARKUP_UNDERLINE_END);
        if (r.flags & FMT_ITALIC) Write(MARKUP_ITALIC_END);
        if (r.flags & FMT_BOLD) Write(MARKUP_BOLD_END);
        if (r.url[0]) Write(MARKUP_ANCHOR_END);
    }
    void CloseFonts() {
        for (; fontCount_ > 0; --fontCount_) Write(MARKUP_FONT_END);
    }
    OwnedText Take() {
        OwnedText text;
        text.Assign(out_.Data(), out_.Count());
        return text;
    }

private:
    void OpenFont(int32_t run, bool face, bool color, bool size) {
        // When this run's font tag is still open, closing those above it brings its font back
        // without a new tag. For runs 0, 1, 0 with different fonts, the second 0 costs one end tag
        // and leaves the stack holding 0 alone.
        for (int32_t i = fontCount_ - 1; i >= 0; --i) {
            if (fontStack_[i] != run) continue;
            for (; fontCount_ > i + 1; --fontCount_) Write(MARKUP_FONT_END);
            return;
        }
        if (fontCount_ < FONT_STACK_LIMIT) fontStack_[fontCount_++] = run;
        const TextFormat& r = formats_[run];
        Write(MARKUP_FONT_START);
        if (face) {
            Write(MARKUP_FACE_START);
            Escaped(r.fontName);
            Byte('"');
        }
        if (size) {
            Write(MARKUP_SIZE_START);
            Decimal(r.size < 0 ? -(r.size / 20) : r.size / 10);
            Byte('"');
        }
        if (color) {
            char hex[8];
            // Six digits and the terminator take 7 of the 8 bytes. Red comes first, as ApplyFont
            // expects.
            snprintf(hex, sizeof hex, "%02X%02X%02X", RedOf(r.color), GreenOf(r.color), BlueOf(r.color));
            Write(MARKUP_COLOR_START);
            Write(hex);
            Byte('"');
        }
        Byte('>');
    }

    const RunFormatTable& formats_;
    BlockArray<char> out_;
    int32_t fontStack_[FONT_STACK_LIMIT] = {};
    int32_t fontCount_ = 0;
};

}  // namespace

void ParseMarkupIntoField(EditText& field, const char* text) {
    MarkupTokenizer tokenizer;
    // A failed copy returns before the field's current format is touched.
    if (!tokenizer.SetInput(text)) return;
    field.ResetCurrentFormat();
    field.CurrentParagraph().alignment = 0;
    FormatStack stack;
    // Saves the starting format under no name, after the resets above so that it holds the reset
    // state.
    stack.Push(nullptr, field);
    bool paragraphOpen = false;
    MarkupToken token;
    // Any other status ends the loop, the normal end and malformed markup alike. What was inserted
    // up to there stays in the field.
    while (tokenizer.NextToken(token) == MARKUP_TOKEN_READ) {
        if (token.kind == TOKEN_TEXT) {
            InsertText(field, token.text);
        } else if (token.kind == TOKEN_TAG) {
            // Character data and declarations are not tags, whatever they hold.
            ApplyTag(field, token, stack, paragraphOpen);
        }
    }
}

// The range is half open and counts cells across lines, newline cells included. With lines of 3
// and 4 cells, 2 to 5 writes the last cell of the first line and two of the second. A wrapped line
// adds nothing to the output; only a newline cell ends a paragraph.
OwnedText GenerateMarkup(EditText& field, int32_t from, int32_t to) {
    MarkupWriter out(field);
    bool paragraphOpen = false;
    int32_t previous = -1;
    int32_t position = 0;
    for (int32_t i = 0; i < field.LineCount() && position < to; ++i) {
        const TextLine& line = field.Line(i);
        for (int32_t c = 0; c < line.Count() && position < to; ++c, ++position) {
            if (position < from) continue;
            const CharCell& cell = line.cells[c];
            if (!paragraphOpen) {
                // The paragraph takes the alignment of its first cell inside the range.
                out.OpenParagraph(field.ParagraphFormats()[cell.paragraph].alignment);
                paragraphOpen = true;
            }
            if (cell.format != previous) {
                // Close must come before Open: it ends styles and link, so that font tags are
                // opened and closed with none of them in between.
                if (previous >= 0) out.Close(previous);
                out.Open(cell.format, previous);
                previous = cell.format;
            }
            if (IsNewlineCode(cell.code)) {
                out.Close(previous);
                out.CloseFonts();
                out.Write(MARKUP_PARAGRAPH_END);
                paragraphOpen = false;
                // All tags are closed now, so the next cell must write its format in full, even if
                // it has the same index.
                previous = -1;
            } else {
                out.Character(cell.code);
            }
        }
    }
    if (previous >= 0) out.Close(previous);
    out.CloseFonts();
    // A last paragraph without a newline stays open: its end tag would
    // read back as a newline the field does not hold.
    return out.Take();
}

}  // namespace qvz
