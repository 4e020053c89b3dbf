// Handlers of the definition records. Bodies are not parsed: an entry keeps
// a view of its record from where the kind's parser starts to the record's
// end, plus the few fields that must be known early. Ids the player keeps
// for itself are never taken by a movie's record.
#include "core/define_records.h"

#include <initializer_list>

#include "core/character_dictionary.h"
#include "core/display_list.h"
#include "core/movie_root.h"
#include "format/record_codes.h"
#include "core/stage_hooks.h"

namespace qvz {

namespace {

// Files a movie's definition records under their ids. DefineFromRecord looks up the record's code
// in a table and calls its handler with a context around the thread; most handlers read a few
// leading fields and keep the rest of the record as a view into the movie's bytes. The thread is
// itself the reader, so each read moves the point where such a view starts, and the order of reads
// and Rest() calls matters. Records that add to a button or font find its entry by id, so they
// take effect only after its definition.
constexpr int32_t MAX_DEFINITION_CODE = TAG_IMPORT_NAMES;
constexpr int32_t LONG_HEADER_BYTES = 6;

struct DefineContext {
    TimelineThread& thread;
    MovieRoot& movie;
    CharacterDictionary& dictionary;
    int32_t code;

    TagReader& Reader() { return thread; }
    ByteView Rest() {
        const uint8_t* at = thread.data + thread.position;
        // After an overrun the position may lie past the record's end; the view then gets length 0
        // instead of a negative one. Its start is still set, so Empty() is false for it.
        return ByteView{at, thread.data + (thread.position < thread.recordEnd ? thread.recordEnd
                                                                              : thread.position)};
    }
    // Reads the id and creates its entry; null when the id is taken, is
    // one of the player's own, or the record is too short to hold it.
    CharacterEntry* CreateFromId(uint8_t kind) {
        uint32_t id = Reader().ReadU16();
        if (Reader().overrun || IsPlayerId(id)) return nullptr;
        CharacterEntry* entry = dictionary.Create(id);
        if (entry) entry->kind = kind;
        return entry;
    }
    // Reads the id and finds an existing entry of `kind`.
    CharacterEntry* FindById(uint8_t kind) {
        uint32_t id = Reader().ReadU16();
        if (Reader().overrun || IsPlayerId(id)) return nullptr;
        // Find follows import aliases, so the kind tested is that of the library's entry.
        CharacterEntry* entry = dictionary.Find(id);
        return entry && entry->kind == kind ? entry : nullptr;
    }
};

using Handler = void (*)(DefineContext&);

// Shapes, texts, edit fields: bounds first, the parser starts after them.
CharacterEntry* DefineBounded(DefineContext& c, uint8_t kind) {
    CharacterEntry* entry = c.CreateFromId(kind);
    if (!entry) return nullptr;
    entry->definingCode = uint8_t(c.code);
    entry->bounds = c.Reader().ReadRect();
    entry->definition = c.Rest();
    return entry;
}

void StoreShape(DefineContext& c) {
    DefineBounded(c, KIND_SHAPE);
}
void StoreText(DefineContext& c) {
    DefineBounded(c, KIND_TEXT);
}

void StoreEditField(DefineContext& c) {
    if (!DefineBounded(c, KIND_EDIT_TEXT)) return;
    TagReader& reader = c.Reader();
    // Read after the view was taken, so the definition still begins with these flags.
    uint32_t flags = reader.ReadU16();
    if (!reader.overrun && !(flags & EDIT_OUTLINES) && c.thread.displayList)
        c.thread.displayList->deviceTextPresent = true;
}

void StoreMorph(DefineContext& c) {
    CharacterEntry* entry = c.CreateFromId(KIND_MORPH);
    if (!entry) return;
    entry->definingCode = uint8_t(c.code);
    entry->bounds = c.Reader().ReadRect();
    entry->morphEndBounds = c.Reader().ReadRect();
    entry->definition = c.Rest();
}

// Bitmaps are decoded from their own record header, which must be the long
// form so that it sits a fixed distance before the id.
void StoreBitmap(DefineContext& c) {
    if (c.thread.position - c.thread.recordStart != LONG_HEADER_BYTES) return;
    CharacterEntry* entry = c.CreateFromId(KIND_BITMAP);
    if (!entry) return;
    // The view starts at the header, not behind the id as for other kinds, so the id lies 6 bytes
    // in.
    entry->definition =
        ByteView{c.thread.data + c.thread.recordStart, c.thread.data + c.thread.recordEnd};
}

void StoreButton(DefineContext& c) {
    CharacterEntry* entry = c.CreateFromId(KIND_BUTTON);
    if (!entry) return;
    entry->definingCode = uint8_t(c.code);
    // The flags byte has to be consumed first: the view must start at the action offset, from
    // which ButtonActionReader counts.
    if (c.code == TAG_BUTTON_FORM2) entry->button.flags = c.Reader().ReadU8();
    entry->definition = c.Rest();
}

void StoreButtonSounds(DefineContext& c) {
    CharacterEntry* button = c.FindById(KIND_BUTTON);
    // Only the first sounds record counts; later ones for the same button are ignored.
    if (button && button->button.sounds.Empty()) button->button.sounds = c.Rest();
}

void StoreButtonColour(DefineContext& c) {
    CharacterEntry* button = c.FindById(KIND_BUTTON);
    if (button && button->button.colour.Empty()) button->button.colour = c.Rest();
}

void StoreClip(DefineContext& c) {
    CharacterEntry* entry = c.CreateFromId(KIND_CLIP);
    if (!entry) return;
    entry->clip.frameCount = int32_t(c.Reader().ReadU16());
    entry->definition = c.Rest();
    entry->clip.streamLength = entry->definition.Length();
}

void StoreDrop(DefineContext& c) {
    uint32_t id = c.Reader().ReadU16();
    if (!c.Reader().overrun && !IsPlayerId(id)) c.dictionary.Drop(id);
}

void StoreJpegTables(DefineContext& c) {
    if (c.movie.jpegTablesSeen) return;
    // Set before the body is looked at, so the first tables record counts even when its body is
    // empty.
    c.movie.jpegTablesSeen = true;
    ByteView body = c.Rest();
    c.dictionary.Hooks().SharedJpegTables(c.movie, body.start, body.Length());
}

// A counted font name (a length byte and that many bytes, never past the
// record's end), zero-terminated into `name`.
void ReadFontName(TagReader& reader, char (&name)[256]) {
    uint32_t length = reader.ReadU8();
    // A length byte of 255 fills at most name[0..254] and leaves the last byte for the zero. When
    // the record is cut short, got is smaller and the name ends there.
    int32_t got = reader.ReadBytes(name, int32_t(length > 255 ? 255 : length));
    name[got] = 0;
}

void DefineFontForm1(DefineContext& c) {
    CharacterEntry* entry = c.CreateFromId(KIND_FONT);
    if (!entry) return;
    entry->definingCode = uint8_t(c.code);
    entry->definition = c.Rest();
}

void DefineFontForm2(DefineContext& c) {
    CharacterEntry* entry = c.CreateFromId(KIND_FONT);
    if (!entry) return;
    TagReader& reader = c.Reader();
    entry->definingCode = uint8_t(c.code);
    entry->font.fontFlags = reader.ReadU16();
    int32_t afterFlags = reader.position;
    char name[256];
    ReadFontName(reader, name);
    c.dictionary.RegisterFontName(entry, name, entry->font.fontFlags & 0x43);
    entry->font.glyphCount = reader.ReadU16();
    // The distance from the name's length byte to the start of the view: a 5-byte name gives 1 + 5
    // + 2 = 8. Going back that far from definition.start finds the name again.
    entry->font.nameOffset = reader.position - afterFlags;
    entry->definition = c.Rest();
}

void StoreFontNameStyle(DefineContext& c) {
    CharacterEntry* font = c.FindById(KIND_FONT);
    if (!font) return;
    // Taken before the name is read, so the view includes it. Later records leave the view alone
    // but still register their name.
    if (font->font.fontInfo.Empty()) font->font.fontInfo = c.Rest();
    TagReader& reader = c.Reader();
    char name[256];
    ReadFontName(reader, name);
    uint32_t bits;
    if (font->definingCode == TAG_FONT_FORM2) {
        // A second-form font already has its style in its flags, so the record's style byte is not
        // read.
        bits = font->font.fontFlags & 0x43;
    } else {
        uint32_t style = reader.ReadU8();
        // The style byte has its own bit layout, translated here to the font table's: 0x06 has
        // 0x02 and 0x04 set and becomes bold and italic.
        bits = (style & 0x02 ? FONT_STYLE_BOLD : 0) | (style & 0x04 ? FONT_STYLE_ITALIC : 0) |
               (style & 0x20 ? FONT_STYLE_WIDE : 0);
    }
    c.dictionary.RegisterFontName(font, name, bits);
}

void StoreSound(DefineContext& c) {
    TagReader& reader = c.Reader();
    uint32_t id = reader.ReadU16();
    // The checks on the record come before Create, so a refused sound leaves no entry and does not
    // take the id.
    if (reader.overrun || IsPlayerId(id) || c.dictionary.FindLocal(id)) return;
    SoundInfo info;
    info.format = reader.ReadU8();
    info.sampleCount = reader.ReadU32();
    // The high four bits are the codec: format 0x2E gives 2, the one with a 16-bit start delay
    // before its data.
    uint32_t codec = info.format >> 4;
    if (codec > 3) return;
    if (codec == 2) info.startDelay = reader.ReadU16();
    if (reader.overrun) return;
    CharacterEntry* entry = c.dictionary.Create(id);
    if (!entry) return;
    entry->kind = KIND_SOUND;
    entry->definition = c.Rest();
    info.data = entry->definition.start;
    info.dataLength = entry->definition.Length();
    entry->sound = info;
    c.dictionary.Hooks().SoundDefined(*entry);
}

void StoreExports(DefineContext& c) {
    TagReader& reader = c.Reader();
    uint32_t count = reader.ReadU16();
    for (uint32_t i = 0; i < count && !reader.overrun; i++) {
        uint32_t id = reader.ReadU16();
        const char* name = reader.ReadString();
        // A cut record or a reserved id ends the whole list, while an undefined id is just passed
        // over; names exported before stay.
        if (reader.overrun || IsPlayerId(id)) break;
        if (CharacterEntry* entry = c.dictionary.Find(id)) c.dictionary.Export(name, entry);
    }
}

void StoreImports(DefineContext& c) {
    // Hands over the range of the record's body as positions; nothing is read here.
    c.movie.BeginImport(c.thread.position, c.thread.recordEnd);
}

// One handler per code; null for codes that have none here.
struct HandlerTable {
    // Indexed directly by code, so MAX_DEFINITION_CODE must stay the highest code entered below; a
    // higher one would write past the array.
    Handler handlers[MAX_DEFINITION_CODE + 1] = {};
    HandlerTable() {
        for (int32_t code : {TAG_SHAPE_FORM1, TAG_SHAPE_FORM2, TAG_SHAPE_FORM3})
            handlers[code] = StoreShape;
        for (int32_t code : {TAG_BITMAP_JPEG_SHARED, TAG_BITMAP_ZLIB, TAG_BITMAP_JPEG_OWN_TABLES,
                             TAG_BITMAP_JPEG_ALPHA, TAG_BITMAP_ZLIB_ALPHA})
            handlers[code] = StoreBitmap;
        handlers[TAG_BUTTON_FORM1] = handlers[TAG_BUTTON_FORM2] = StoreButton;
        handlers[TAG_TEXT_FORM1] = handlers[TAG_TEXT_FORM2] = StoreText;
        handlers[TAG_DROP_CHARACTER] = StoreDrop;
        handlers[TAG_SHARED_JPEG_TABLES] = StoreJpegTables;
        handlers[TAG_FONT_FORM1] = DefineFontForm1;
        handlers[TAG_FONT_FORM2] = DefineFontForm2;
        handlers[TAG_FONT_NAME_STYLE] = StoreFontNameStyle;
        handlers[TAG_SOUND_DATA] = StoreSound;
        handlers[TAG_BUTTON_SOUNDS] = StoreButtonSounds;
        handlers[TAG_BUTTON_COLOUR] = StoreButtonColour;
        handlers[TAG_EDIT_FIELD] = StoreEditField;
        handlers[TAG_CLIP_DEFINITION] = StoreClip;
        handlers[TAG_MORPH] = StoreMorph;
        handlers[TAG_EXPORT_NAMES] = StoreExports;
        handlers[TAG_IMPORT_NAMES] = StoreImports;
    }
};

const HandlerTable& Handlers() {
    static const HandlerTable table;
    return table;
}

}  // namespace

bool IsDefinitionCode(int32_t code) {
    return code >= 0 && code <= MAX_DEFINITION_CODE && Handlers().handlers[code] != nullptr;
}

void DefineFromRecord(TimelineThread& thread) {
    int32_t code = thread.recordCode;
    // The code test also ensures that the handler called below is not null.
    if (!thread.root || !IsDefinitionCode(code)) return;
    DefineContext context{thread, *thread.root, thread.root->dictionary, code};
    Handlers().handlers[code](context);
}

}  // namespace qvz
