#include "host/window_geometry.hpp"

#include <algorithm>
#include <cmath>

#include "host/placement.hpp"

namespace ordavin::host {

std::uint32_t to_physical(double logical, double scale_factor) {
  double value = std::round(logical * scale_factor);
  if (!(value > 0)) return 0;  // also NaN
  // Casting a double outside the target's range is undefined, so large values are held at the
  // maximum. 800 at scale 1.5 gives 1200.
  return value >= 4294967295.0 ? 4294967295u : static_cast<std::uint32_t>(value);
}

namespace {
// One given dimension is enough to make a bound; `missing` fills the other with a value that does
// not restrict. A minWidth of 400 alone at scale 1.5 gives 600 by 0.
std::optional<PhysicalSize> bound(const std::optional<double>& width, const std::optional<double>& height,
                                  double scale, std::uint32_t missing) {
  if (!width && !height) return std::nullopt;
  return PhysicalSize{width ? to_physical(*width, scale) : missing, height ? to_physical(*height, scale) : missing};
}

// Sizes as the placement rules take them, with the ones too large for them (no bound) held at
// the largest they take.
PixelSize pixels(PhysicalSize size) {
  // 1u << 30 fits in an int, so an unbounded 4294967295 becomes 1073741824 rather than a negative
  // number.
  auto clamp = [](std::uint32_t v) { return static_cast<int>(std::min<std::uint32_t>(v, 1u << 30)); };
  return PixelSize{clamp(size.width), clamp(size.height)};
}

std::int32_t centred(std::int32_t start, std::uint32_t available, std::uint32_t size) {
  // The test must precede the unsigned subtraction, which would wrap for a larger window. With
  // start 0, 1920 available and size 1200, the result is 360.
  if (size >= available) return start;
  return start + static_cast<std::int32_t>((available - size) / 2);
}
}  // namespace

InitialGeometry initial_geometry(const manifest::WindowRecord& record, const Monitor& monitor) {
  const double scale = monitor.scale_factor > 0 ? monitor.scale_factor : 1.0;
  InitialGeometry geometry;
  geometry.min_inner = bound(record.minWidth, record.minHeight, scale, 0);
  geometry.max_inner = bound(record.maxWidth, record.maxHeight, scale, 4294967295u);

  PhysicalSize inner{to_physical(record.width, scale), to_physical(record.height, scale)};
  if (geometry.max_inner) {
    inner.width = std::min(inner.width, geometry.max_inner->width);
    inner.height = std::min(inner.height, geometry.max_inner->height);
  }
  const PhysicalSize least = geometry.min_inner.value_or(PhysicalSize{});
  const PixelSize room = pixels(monitor.work_size);
  const PixelSize fitted = fitted_inner(pixels(inner), pixels(least), PixelSize{}, room);
  inner = PhysicalSize{static_cast<std::uint32_t>(fitted.width), static_cast<std::uint32_t>(fitted.height)};
  geometry.inner = inner;
  if (geometry.min_inner) {
    const PixelSize reachable = reachable_minimum(pixels(least), PixelSize{}, room);
    geometry.min_inner = PhysicalSize{static_cast<std::uint32_t>(reachable.width), static_cast<std::uint32_t>(reachable.height)};
  }

  if (record.center) {
    geometry.position = PhysicalPosition{centred(monitor.work_position.x, monitor.work_size.width, inner.width),
                                         centred(monitor.work_position.y, monitor.work_size.height, inner.height)};
  } else if (record.x && record.y) {
    geometry.position = PhysicalPosition{static_cast<std::int32_t>(std::lround(*record.x * scale)),
                                         static_cast<std::int32_t>(std::lround(*record.y * scale))};
  }
  return geometry;
}

}  // namespace ordavin::host
