// A private fontconfig configuration for the text tests: one fonts folder
// (the DejaVu fonts that scripts/setup installs) and the three generic
// families mapped onto it, so results do not depend on the machine's fonts.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/font_config.h"

namespace qvz::test {

constexpr const char* PRIVATE_FONT_FOLDER = "/usr/share/fonts/truetype/dejavu";

// Installs the configuration once per process; false when it cannot.
inline bool UsePrivateFonts() {
    static const bool ready = [] {
        char folder[] = "/tmp/qvz-text-fonts-XXXXXX";
        if (!mkdtemp(folder)) return false;
        std::string path = std::string(folder) + "/fonts.conf";
        FILE* file = fopen(path.c_str(), "w");
        if (!file) return false;
        fprintf(file,
                "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n"
                "<fontconfig>\n  <dir>%s</dir>\n  <cachedir>%s/cache</cachedir>\n"
                "  <alias><family>sans-serif</family><prefer><family>DejaVu Sans</family>"
                "</prefer></alias>\n"
                "  <alias><family>serif</family><prefer><family>DejaVu Serif</family>"
                "</prefer></alias>\n"
                "  <alias><family>monospace</family><prefer><family>DejaVu Sans Mono</family>"
                "</prefer></alias>\n</fontconfig>\n",
                PRIVATE_FONT_FOLDER, folder);
        fclose(file);
        return UseFontConfigFile(path.c_str());
    }();
    return ready;
}

}  // namespace qvz::test
