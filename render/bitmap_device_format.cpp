// The format benchmark's trial order and bookkeeping.
#include "render/bitmap_device_format.h"

#include <cstring>
#include <initializer_list>

namespace qvz {

namespace {

struct Candidate {
    int32_t format;
    bool bottomUp;
};

struct Best {
    DeviceFormatChoice choice;
    int64_t time = FORMAT_TRIAL_NO_TIME;

    void Try(FormatTrial& trial, Candidate c) {
        int64_t t = trial.TimeCopy(c.format, c.bottomUp);
        if (t >= 0 && t < time) {
            time = t;
            choice = {c.format, c.bottomUp};
        }
    }
};

}  // namespace

int32_t DefaultDeviceFormat(int32_t depth) {
    switch (depth) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 16: return 4;
        case 24: return 6;
        case 32: return 7;
        default: return 3;
    }
}

DeviceFormatChoice ChooseDeviceFormat(int32_t depth, FormatTrial& trial) {
    Best best;
    best.choice = {DefaultDeviceFormat(depth), true};
    if (depth == 16) {
        for (Candidate c : {Candidate{4, true}, {4, true}, {4, false}, {5, true}, {5, false}}) best.Try(trial, c);
        if (best.time > FORMAT_TRIAL_SLOW_16) best.Try(trial, {6, true});
        best.Try(trial, {5, false});
    } else if (depth == 24) {
        for (Candidate c : {Candidate{6, true}, {6, true}, {6, false}, {7, true}, {7, false}}) best.Try(trial, c);
    } else {
        int32_t f = best.choice.format;
        for (Candidate c : {Candidate{f, true}, {f, true}, {f, false}}) best.Try(trial, c);
    }
    return best.choice;
}

void FillFormatTrialBuffer(uint8_t* buffer) {
    for (int32_t i = 0; i < FORMAT_TRIAL_BUFFER_BYTES / 2; ++i) {
        uint16_t word = uint16_t(FORMAT_TRIAL_BUFFER_BYTES / 2 - 1 - i);
        std::memcpy(buffer + 2 * i, &word, 2);
    }
}

}  // namespace qvz
