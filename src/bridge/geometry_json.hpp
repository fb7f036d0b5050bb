#pragma once
// The JSON shapes pages get for sizes and positions (command results and event payloads alike):
// {"width", "height"} and {"x", "y"}, in physical pixels.
#include <nlohmann/json.hpp>

#include "host/geometry.hpp"

namespace ordavin::bridge {

inline nlohmann::json size_json(const host::PhysicalSize& size) {
  return {{"width", size.width}, {"height", size.height}};
}
inline nlohmann::json position_json(const host::PhysicalPosition& position) {
  return {{"x", position.x}, {"y", position.y}};
}
// A point between pixels keeps its fraction.
inline nlohmann::json position_json(const host::PhysicalPoint& point) { return {{"x", point.x}, {"y", point.y}}; }

}  // namespace ordavin::bridge
