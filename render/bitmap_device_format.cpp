// The format benchmark's trial order and bookkeeping, and the trials.
#include "render/bitmap_device_format.h"

#include <chrono>
#include <cstring>
#include <initializer_list>

#include "render/bitmap_pixel_formats.h"
#include "render/palette_record.h"

namespace qvz {

namespace {

struct Candidate {
    int32_t format;
    bool bottomUp;
};

// Keeps the fastest trial so far. Since time starts at FORMAT_TRIAL_NO_TIME, a copy that takes
// 0x7FF0 (32752) ticks or longer counts for as little as a failed one.
struct Best {
    DeviceFormatChoice choice;
    int64_t time = FORMAT_TRIAL_NO_TIME;

    void Try(FormatTrial& trial, Candidate c) {
        int64_t t = trial.TimeCopy(c.format, c.bottomUp);
        // The comparison is strict, so on a tie the candidate tried earlier stays.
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
    // This default is the answer when no trial succeeds in under FORMAT_TRIAL_NO_TIME.
    best.choice = {DefaultDeviceFormat(depth), true};
    if (depth == 16) {
        for (Candidate c : {Candidate{4, true}, {4, true}, {4, false}, {5, true}, {5, false}}) best.Try(trial, c);
        // Also runs when every trial above failed, because the time is then still 0x7FF0, above
        // 0x7000.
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
        // The cast keeps the low 16 bits: the first word, 79999, is stored as 14463, and the count
        // wraps from 0 to 65535 on its way down to a final 0.
        uint16_t word = uint16_t(FORMAT_TRIAL_BUFFER_BYTES / 2 - 1 - i);
        std::memcpy(buffer + 2 * i, &word, 2);
    }
}

ConversionTrial::~ConversionTrial() {
    for (PaletteRecord* p : palettes_) ReleasePaletteRecord(p);
}

int64_t ConversionTrial::TimeCopy(int32_t format, bool bottomUp) {
    if (format < 0 || format >= PIXEL_FORMAT_COUNT) return -1;
    constexpr int32_t SIDE = FORMAT_TRIAL_SIDE;
    if (source_.Empty()) {
        if (!source_.Resize(size_t(FORMAT_TRIAL_BUFFER_BYTES)) || !converted_.Resize(size_t(SIDE) * SIDE * 4)) {
            // Both buffers go together, so an empty source_ means neither exists and the next
            // trial allocates again.
            source_.Free();
            converted_.Free();
            return -1;
        }
        FillFormatTrialBuffer(source_.Data());
    }
    PaletteRecord* palette = nullptr;
    if (format <= DEVICE_INDEX8) {
        // A failed acquisition leaves the slot null, so a later trial of this format tries again.
        if (!palettes_[format]) {
            uint32_t colors[256];
            uint32_t count = 1u << PIXEL_FORMATS[format].bitsPerPixel;
            for (uint32_t i = 0; i < count; ++i) colors[i] = (i & 1) ? 0 : 0xFFFFFF;
            palettes_[format] = AcquirePaletteRecord(colors, count);
        }
        palette = palettes_[format];
        if (!palette) return -1;
    }
    // At 32 bits a row is 800 bytes, and 200 rows fill the 160000-byte buffer exactly.
    int64_t stride = DeviceRowStride(format, SIDE);
    SpanTarget target;
    target.palette = palette;
    RenderColor span[SIDE];
    // The clock starts after buffers and palette exist, so the first trial is not charged for
    // making them.
    auto start = std::chrono::steady_clock::now();
    for (int32_t y = 0; y < SIDE; ++y) {
        // Bottom-up reads source row 199 first, while the converted rows are written from the top
        // in both orders.
        int32_t row = bottomUp ? SIDE - 1 - y : y;
        target.row = source_.Data() + row * stride;
        PIXEL_FORMATS[format].read(target, 0, SIDE, span);
        SpanTarget out;
        out.row = converted_.Data() + int64_t(y) * SIDE * 4;
        PIXEL_FORMATS[DEVICE_BGRA32].write(out, 0, SIDE, span);
    }
    auto elapsed = std::chrono::steady_clock::now() - start;
    return std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count();
}

}  // namespace qvz
