// The status line: frames counted from 1, loading, volume and mute.
#include "shell/status_text.h"

#include <gtest/gtest.h>

namespace qvz {
namespace {

TEST(StatusText, Parts) {
    ViewState none;
    EXPECT_EQ(StatusText(none), "");
    ViewState s;
    s.loaded = true;
    s.frameCount = 24;
    s.currentFrame = 2;
    EXPECT_EQ(StatusText(s), "Frame 3 of 24");
    s.bytesLoaded = 400;
    s.bytesDeclared = 1000;
    s.volume = 60;
    EXPECT_EQ(StatusText(s), "Frame 3 of 24 \u00b7 Loaded 40% \u00b7 Volume 60%");
    s.bytesLoaded = 1000;
    s.muted = true;
    EXPECT_EQ(StatusText(s), "Frame 3 of 24 \u00b7 Muted");
}

}  // namespace
}  // namespace qvz
