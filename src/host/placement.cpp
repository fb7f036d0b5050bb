#include "host/placement.hpp"

#include <cmath>

namespace ordavin::host {

PixelRect centred_in(const PixelRect& area, int width, int height) {
  auto start = [](int origin, int room, int size) { return size >= room ? origin : origin + (room - size) / 2; };
  return PixelRect{start(area.x, area.width, width), start(area.y, area.height, height), width, height};
}

}  // namespace ordavin::host
