// Printing frames of the level-0 movie or of one clip: which frames become
// pages (the labelled ones, or all), which area of the movie fills a page,
// and each page drawn as paths or as one rendered bitmap on a PrintDevice.
// Printing puts back the frame shown and the screen view when it ends.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "geom/types.h"
#include "player/print_device.h"

namespace qvz {

struct Player;
struct DisplayObject;
struct TimelineThread;

// Print flags.
constexpr int PRINT_FROM_REQUEST = 0x01;     // the dialog offers all frames
constexpr int PRINT_FROM_MENU = 0x02;        // without labels, preset the selection
constexpr int PRINT_AREA_ALL_FRAMES = 0x08;  // area: the union over the pages
constexpr int PRINT_AREA_EACH_FRAME = 0x10;  // area: each page's own bounds
constexpr int PRINT_AS_BITMAP = 0x20;

// The bitmap page's size: both sides halved until below 8 MB of 24-bit pixels.
void BitmapPageSize(int32_t width, int32_t height, int32_t& bitmapWidth, int32_t& bitmapHeight);

// The instance and its descendants' bounds in its parent's space.
Rect SubtreeBounds(const DisplayObject& instance);

// The timeline to print, found again after the dialog (the movie plays on
// while it is open); null or empty means level 0.
using PrintTarget = std::function<TimelineThread*()>;

void PrintMovie(Player& player, PrintDevice& device, const PrintTarget& target, int flags);

// A request whose address begins with a print prefix prints (windowText,
// empty for none, names the clip from level 0) and returns true; any other
// address returns false.
bool PrintRequest(Player& player, PrintDevice& device, const std::string& url, const std::string& windowText);

}  // namespace qvz
