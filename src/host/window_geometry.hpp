#pragma once
// Where and how large a new window opens, from its window record and the monitor it opens on.
// Records are in logical pixels; windows are placed in physical pixels.
#include <optional>

#include "host/geometry.hpp"
#include "host/hooks.hpp"
#include "manifest/window_record.hpp"

namespace ordavin::host {

struct InitialGeometry {
  PhysicalSize inner;
  std::optional<PhysicalSize> min_inner;
  std::optional<PhysicalSize> max_inner;
  // Top-left corner of the window in desktop coordinates; nullopt leaves it to the system.
  std::optional<PhysicalPosition> position;
};

// Logical to physical: scaled and rounded to the nearest pixel.
std::uint32_t to_physical(double logical, double scale_factor);

// The inner size is the record's width and height scaled by the monitor's factor and kept
// within the record's bounds; a missing min or max dimension is no bound in that direction.
// A window that would not fit the monitor's work area opens at the largest size that does, and
// its minimum is capped at the work area where the record's does not fit (placement.hpp), so
// that nothing of it is ever out of the user's reach. (Its frame is counted where it is known:
// the window manager's frame only once the window is mapped.) A centred window is centred in the work area (clamped to its top-left
// corner when larger); otherwise x and y, when given, are logical offsets scaled by the same factor.
InitialGeometry initial_geometry(const manifest::WindowRecord& record, const Monitor& monitor);

}  // namespace ordavin::host
