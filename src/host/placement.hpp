#pragma once
// Where a new window goes and how big it is, in physical pixels: logical sizes from the window
// record scaled by the monitor's scale factor, centred on the monitor's work area.
namespace ordavin::host {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

// A window of the given outer size centred in `area`. A window larger than the area starts at its
// top or left edge, so that its title bar stays reachable.
PixelRect centred_in(const PixelRect& area, int width, int height);

}  // namespace ordavin::host
