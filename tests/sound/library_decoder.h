// The MPEG audio library on its own, as the reference the player's decoder
// is compared with: the whole file fed at once, drained to the end as
// 22050 Hz stereo 16-bit samples.
#pragma once

#include <mpg123.h>

#include <cstdint>
#include <vector>

namespace qvz::test {

inline std::vector<int16_t> DecodeWithLibrary(const std::vector<uint8_t>& mp3) {
    mpg123_init();
    mpg123_handle* h = mpg123_new(nullptr, nullptr);
    mpg123_param(h, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
    mpg123_param(h, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
    mpg123_format_none(h);
    mpg123_format(h, 22050, MPG123_STEREO, MPG123_ENC_SIGNED_16);
    mpg123_open_feed(h);
    mpg123_feed(h, mp3.data(), mp3.size());
    std::vector<int16_t> out;
    int16_t buf[4096];
    for (;;) {
        size_t done = 0;
        int status = mpg123_read(h, buf, sizeof buf, &done);
        out.insert(out.end(), buf, buf + done / 2);
        if (status != MPG123_OK && status != MPG123_NEW_FORMAT) break;
    }
    mpg123_delete(h);
    return out;
}

}  // namespace qvz::test
