// Choosing the destination format and row order of window bitmaps: a short
// benchmark times the copy of a test bitmap in each candidate format for the
// screen depth and keeps the fastest. The copy itself is the platform's; it
// is injected as a trial so that tests can script the timings.
#pragma once

#include <cstdint>

#include "geom/block_array.h"

namespace qvz {

struct PaletteRecord;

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

// The trial on Linux, where the window paints 32-bit image surfaces: a
// bitmap in another format has to be converted row by row before each copy,
// so the trial times that conversion of the test bitmap (the test buffer as
// its pixels, palettes of 2^bits entries alternating white and black, rows
// taken last first for bottom-up) into 32-bit rows, in microseconds of the
// monotonic clock. The test resources are made on the first trial.
class ConversionTrial : public FormatTrial {
public:
    ConversionTrial() = default;
    ~ConversionTrial() override;
    ConversionTrial(const ConversionTrial&) = delete;
    ConversionTrial& operator=(const ConversionTrial&) = delete;
    int64_t TimeCopy(int32_t format, bool bottomUp) override;

private:
    // The trial's source and converted pixels, made together on the first trial.
    BlockArray<uint8_t> source_;
    BlockArray<uint8_t> converted_;
    PaletteRecord* palettes_[4] = {};  // of formats 0-3, made on their first trial
};

// Headless runs render in one format and row order whatever the depth: that
// pair copies in no time, every other one fails.
class FixedFormatTrial : public FormatTrial {
public:
    explicit FixedFormatTrial(DeviceFormatChoice choice) : choice_(choice) {}
    int64_t TimeCopy(int32_t format, bool bottomUp) override {
        return format == choice_.format && bottomUp == choice_.bottomUp ? 0 : -1;
    }

private:
    DeviceFormatChoice choice_;
};

}  // namespace qvz
