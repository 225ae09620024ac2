// Screen geometry the shell reports: physical pixels, logical points, and displays
// with their frames, work areas and scale factors. The y axis points down.
#pragma once
#include <cstdint>
#include <string>
#include <variant>

namespace bv {

struct PhysicalPosition {
  std::int32_t x = 0;
  std::int32_t y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
  bool operator==(const LogicalPosition&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
  bool operator==(const LogicalSize&) const = default;
};

// A place or size given in either unit; the shell converts with the window's scale.
using Position = std::variant<PhysicalPosition, LogicalPosition>;
using Size = std::variant<PhysicalSize, LogicalSize>;

struct PhysicalRect {
  PhysicalPosition position;
  PhysicalSize size;
  bool contains(std::int64_t px, std::int64_t py) const {
    return position.x <= px && px < position.x + static_cast<std::int64_t>(size.width) &&
           position.y <= py && py < position.y + static_cast<std::int64_t>(size.height);
  }
  bool operator==(const PhysicalRect&) const = default;
};

// One display. Frame and work area (the part free of panels and docks) in physical
// pixels; logical points are pixels divided by scale_factor.
struct Monitor {
  std::string name;
  PhysicalRect frame;
  PhysicalRect work_area;
  double scale_factor = 1.0;
  bool operator==(const Monitor&) const = default;
};

}  // namespace bv
