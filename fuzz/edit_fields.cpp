// Fuzz target: arbitrary bytes as an edit text field definition after its
// bounds (flags, optional fields, variable name, initial text), made into a
// field in device mode on a recording back end; its initial text is set,
// the first bytes also drive a few edits, scrolls and hit tests, and the
// last ones key commands and pointer events.
#include <cstddef>
#include <cstdint>

#include "format/edit_field_record.h"
#include "platform/text_device_recording.h"
#include "text/edit_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static qvz::RecordingTextBackend backend;
    static bool installed = (qvz::InstallTextBackend(&backend), true);
    (void)installed;
    if (size < 4 || size > 70000) return 0;
    qvz::TagReader reader;
    reader.Attach(data, int32_t(size));
    qvz::EditFieldRecord record;
    qvz::ReadEditFieldRecord(reader, &record);
    // Device mode: the recording back end measures every byte.
    record.flags &= ~qvz::EDIT_OUTLINES;
    qvz::Rect bounds{-int32_t(data[0]) * 8, int32_t(data[1]) * 16, 0, int32_t(data[2]) * 8};
    qvz::EditText field(bounds, record, nullptr);
    qvz::OwnedText initial;
    initial.Assign(record.initialText.bytes, size_t(record.initialText.length));
    field.SetFieldText(initial.CStr());
    int32_t count = field.CharacterCount();
    field.SetSelection(data[3] % (count + 1), data[0] % (count + 1), false);
    const uint16_t typed[] = {uint16_t(data[1]), 10, uint16_t(data[2] << 8 | data[3])};
    field.InsertChars(typed, 3, true);
    field.DeleteRange(data[2] % (count + 2), data[1] % (count + 3));
    field.HitTest(data[0] * 4, data[3] * 4);
    field.SetFieldBounds(qvz::Rect{0, int32_t(data[3]) * 8, 0, int32_t(data[0]) * 8});
    field.MaxScroll();
    field.MaxHScroll();
    field.ScrollIntoView();
    for (size_t i = size > 36 ? size - 32 : 4; i + 1 < size; i += 2) {
        field.KeyCommand(data[i] % 24, data[i + 1] & 3);
        field.MouseEvent(int32_t(data[i]) * 4 - 64, int32_t(data[i + 1]) * 4 - 64, data[i + 1] % 6);
        field.AutoScroll();
    }
    field.EditAbilities();
    field.GetFieldText();
    backend.log.clear();
    return 0;
}
