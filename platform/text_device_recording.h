// A text back end that draws nothing and records every device call as one
// line of text, for tests of the code that drives a device. Metrics are
// simple functions of the font height: ascent 4/5, descent 1/5 and average
// width 1/2 of |height| (a character height in pixels), each byte one
// average width wide.
#pragma once

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/text_device.h"

namespace qvz {

class RecordingTextBackend : public TextBackend {
public:
    std::vector<std::string> log;
    std::set<std::string> families;  // the families that exist
    std::map<std::string, std::string> generics;  // generic name to family
    int32_t genericQueries = 0;
    int32_t familyQueries = 0;
    int32_t devicesAlive = 0;
    int32_t fontsAlive = 0;
    bool failDevices = false;

    TextDevice* CreateMemoryDevice() override;
    bool FamilyExists(const char* family) override;
    bool ResolveGenericFamily(const char* generic, char* family, size_t room) override;
    // A device as a caller would give it to the painter (not a memory one).
    TextDevice* CreateDevice();
};

// The description a recording font was made from.
const DeviceFontDesc* RecordedFontDesc(const DeviceFont* font);

}  // namespace qvz
