// The desktop clipboard for fields: GTK's CLIPBOARD selection, its UTF-8
// text converted to and from the player's code page at this boundary.
// Fields read it in the middle of a key command, where a nested main loop
// could run ticks and remove the field, so nothing here waits: the text is
// kept as it was last announced (fetched again whenever the selection's
// owner changes) and handed out from that copy.
#pragma once

#include <memory>

#include "platform/clipboard.h"

namespace qvz {

class GtkTextClipboard final : public TextClipboard {
public:
    GtkTextClipboard() = default;
    ~GtkTextClipboard() override;
    GtkTextClipboard(const GtkTextClipboard&) = delete;
    GtkTextClipboard& operator=(const GtkTextClipboard&) = delete;

    bool ReadText(OwnedText* text) override;
    void WriteText(const char* bytes, size_t length) override;
    bool HasText() override;

    // The copy, shared with the answers still on their way.
    struct Copy {
        OwnedText text;
    };

private:
    // Starts following the selection once a display is open.
    Copy& Follow();

    std::shared_ptr<Copy> copy_ = std::make_shared<Copy>();
    unsigned long ownerChange_ = 0;
};

}  // namespace qvz
