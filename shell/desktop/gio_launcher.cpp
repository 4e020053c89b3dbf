// The desktop's default handler for an address, through GIO.
#include "shell/desktop/gio_launcher.h"

#include <gio/gio.h>

namespace qvz {

bool GioLauncher::OpenAddress(const std::string& address) {
    GError* error = nullptr;
    bool started = g_app_info_launch_default_for_uri(address.c_str(), nullptr, &error);
    if (error) g_error_free(error);
    return started;
}

}  // namespace qvz
