// The definition half of the record dispatch: every definition code stores
// into the dictionary of the reading timeline's movie, also inside a clip's
// body and also in a library movie.
#pragma once

#include <cstdint>

#include "format/edit_field_record.h"

namespace qvz {

struct TimelineThread;

// Style bits of the font name-and-style record's style byte.
constexpr uint32_t FONT_STYLE_BOLD = 0x01;
constexpr uint32_t FONT_STYLE_ITALIC = 0x02;
constexpr uint32_t FONT_STYLE_WIDE = 0x40;

bool IsDefinitionCode(int32_t code);
// Runs the handler of the record whose header the thread has just read;
// the thread's position is at the record body.
void DefineFromRecord(TimelineThread& thread);

}  // namespace qvz
