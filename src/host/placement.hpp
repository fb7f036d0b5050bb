#pragma once
// Where a new window goes and how big it is, in physical pixels: logical sizes from the window
// record scaled by the monitor's scale factor, fitted into and centred on the monitor's work area.
namespace ordavin::host {

struct PixelRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PixelRect&) const = default;
};

struct PixelSize {
  int width = 0;
  int height = 0;
  bool operator==(const PixelSize&) const = default;
};

// The inner size a new window opens with: `wanted` where the window (the inner size plus its
// `frame`, the borders and title bar) fits into `room`, else the largest size that does, each
// dimension on its own; never below `minimum`, even where that does not fit. An empty `room`
// (unknown) keeps `wanted`.
PixelSize fitted_inner(PixelSize wanted, PixelSize minimum, PixelSize frame, PixelSize room);

// A window of the given outer size centred in `area`. A window larger than the area starts at its
// top or left edge, so that its title bar stays reachable.
PixelRect centred_in(const PixelRect& area, int width, int height);

}  // namespace ordavin::host
