// Opens addresses with the desktop's default handler through GIO: the
// address is one argument of the handler, no shell is involved.
#pragma once

#include "platform/launcher.h"

namespace qvz {

class GioLauncher : public Launcher {
public:
    bool OpenAddress(const std::string& address) override;
};

}  // namespace qvz
