// Choosing the destination format and row order of window bitmaps: a short
// benchmark times the copy of a test bitmap in each candidate format for the
// screen depth and keeps the fastest. The copy itself is the platform's; it
// is injected as a trial so that tests can script the timings.
#pragma once

#include <cstdint>

namespace qvz {

struct DeviceFormatChoice {
    int32_t format = 3;
    bool bottomUp = true;
};

// Times one copy of the 200 x 200 test bitmap in `format` and row order;
// returns the ticks taken, or a negative value when the copy failed.
class FormatTrial {
public:
    virtual ~FormatTrial() = default;
    virtual int64_t TimeCopy(int32_t format, bool bottomUp) = 0;
};

constexpr int64_t FORMAT_TRIAL_NO_TIME = 0x7FF0;
// A 16-bit screen whose 16-bit copies all take longer gets a 24-bit trial.
constexpr int64_t FORMAT_TRIAL_SLOW_16 = 0x7000;
constexpr int32_t FORMAT_TRIAL_SIDE = 200;
constexpr int32_t FORMAT_TRIAL_BUFFER_BYTES = 160000;

// Format for a depth before any trial: 1 -> 0, 2 -> 1, 4 -> 2, 16 -> 4,
// 24 -> 6, 32 -> 7, anything else 3.
int32_t DefaultDeviceFormat(int32_t depth);

// Runs the trials for `depth` in their fixed order (the first of each group
// only warms the path up, but counts like the rest) and returns the best.
DeviceFormatChoice ChooseDeviceFormat(int32_t depth, FormatTrial& trial);

// The trial's pixel source: 16-bit words counting down from 79999.
void FillFormatTrialBuffer(uint8_t* buffer);

}  // namespace qvz
