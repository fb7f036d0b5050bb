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

// The least inner size a window may be given on a monitor: `minimum`, each dimension on its own
// capped where the window (the inner size plus its `frame`, the borders and title bar) would not
// fit into `room`, so that the user can always shrink it onto the screen. An empty `room`
// (unknown) keeps `minimum`; a cap never goes below one pixel.
PixelSize reachable_minimum(PixelSize minimum, PixelSize frame, PixelSize room);

// The inner size a window takes on a monitor: `wanted` where the window with its `frame` fits
// into `room`, else the largest size that does, each dimension on its own; never below the
// reachable minimum above. For a new window `wanted` is the record's size; for a window that
// came onto another monitor it is its present size, which this only ever shrinks to fit (or
// raises to the minimum). An empty `room` (unknown) keeps `wanted` above the minimum.
PixelSize fitted_inner(PixelSize wanted, PixelSize minimum, PixelSize frame, PixelSize room);

// A window of the given outer size centred in `area`. A window larger than the area starts at its
// top or left edge, so that its title bar stays reachable.
PixelRect centred_in(const PixelRect& area, int width, int height);

}  // namespace ordavin::host
