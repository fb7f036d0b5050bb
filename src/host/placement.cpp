/*
 * Works out window sizes and positions by integer arithmetic alone, each axis separately.
 */
#include "host/placement.hpp"

#include <algorithm>

namespace ordavin::host {

PixelSize fitted_inner(PixelSize wanted, PixelSize minimum, PixelSize frame, PixelSize room) {
  auto fit = [](int want, int least, int borders, int space) {
    if (space <= 0) return std::max(want, least);  // a work area the system did not tell
    // The minimum is applied last and so beats the room: want 800, borders 16, space 600 and least
    // 640 give 584, then 640.
    return std::max(std::min(want, space - borders), least);
  };
  return PixelSize{fit(wanted.width, minimum.width, frame.width, room.width),
                   fit(wanted.height, minimum.height, frame.height, room.height)};
}

PixelRect centred_in(const PixelRect& area, int width, int height) {
  // A size of 600 in a room of 1000 that begins at 100 starts at 100 + 400 / 2 = 300.
  auto start = [](int origin, int room, int size) { return size >= room ? origin : origin + (room - size) / 2; };
  return PixelRect{start(area.x, area.width, width), start(area.y, area.height, height), width, height};
}

}  // namespace ordavin::host
