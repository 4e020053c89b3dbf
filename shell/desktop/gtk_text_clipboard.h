// The desktop clipboard for fields: GTK's clipboard, its UTF-8 text
// converted to and from the player's code page at this boundary.
#pragma once

#include "platform/clipboard.h"

namespace qvz {

class GtkTextClipboard final : public TextClipboard {
public:
    bool ReadText(OwnedText* text) override;
    void WriteText(const char* bytes, size_t length) override;
    bool HasText() override;
};

}  // namespace qvz
