#include "host/placement.hpp"

#include <algorithm>
#include <limits>

namespace ordavin::host {

namespace {
// The inner length that fits `space` with `borders`; `space` 0 or less is a work area the system
// did not tell.
int available(int borders, int space) { return space <= 0 ? std::numeric_limits<int>::max() : std::max(space - borders, 1); }
}  // namespace

PixelSize reachable_minimum(PixelSize minimum, PixelSize frame, PixelSize room) {
  return PixelSize{std::min(minimum.width, available(frame.width, room.width)),
                   std::min(minimum.height, available(frame.height, room.height))};
}

PixelSize fitted_inner(PixelSize wanted, PixelSize minimum, PixelSize frame, PixelSize room) {
  const PixelSize least = reachable_minimum(minimum, frame, room);
  return PixelSize{std::max(std::min(wanted.width, available(frame.width, room.width)), least.width),
                   std::max(std::min(wanted.height, available(frame.height, room.height)), least.height)};
}

PixelRect centred_in(const PixelRect& area, int width, int height) {
  // A size of 600 in a room of 1000 that begins at 100 starts at 100 + 400 / 2 = 300.
  auto start = [](int origin, int room, int size) { return size >= room ? origin : origin + (room - size) / 2; };
  return PixelRect{start(area.x, area.width, width), start(area.y, area.height, height), width, height};
}

}  // namespace ordavin::host
