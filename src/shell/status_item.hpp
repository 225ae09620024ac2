// The status item in the desktop's tray: a picture, a tooltip, a title, and clicks
// that carry their screen position.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/geometry.hpp"
#include "shell/result.hpp"

namespace bv {

// Straight (not premultiplied) RGBA, rows top to bottom, width * 4 bytes per row.
struct StatusIcon {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const StatusIcon&) const = default;
};

// A primary click (activation) of the item, at the pointer's screen place.
struct StatusClick {
  PhysicalPosition position;
};

struct StatusItemSpec {
  std::string id{};
  StatusIcon icon{};
  std::string tooltip{};
  std::string title{};
  // Runs on the main thread.
  std::function<void(const StatusClick&)> on_click{};
};

class StatusItem {
 public:
  virtual ~StatusItem() = default;
  virtual const std::string& id() const = 0;
  virtual ShellResult set_icon(StatusIcon icon) = 0;
  virtual ShellResult set_tooltip(std::string tooltip) = 0;
  virtual ShellResult set_title(std::string title) = 0;
  virtual ShellResult set_visible(bool visible) = 0;
  // Where the item sits on screen when the platform tells; the tray protocol only
  // gives click positions, so this is the last click as an empty rectangle.
  virtual std::optional<PhysicalRect> rect() const = 0;
};

using StatusItemPtr = std::shared_ptr<StatusItem>;

class StatusItems {
 public:
  virtual ~StatusItems() = default;
  // Fails when the id is taken or the item cannot be published.
  virtual ShellValue<StatusItemPtr> create(StatusItemSpec desc) = 0;
  virtual StatusItemPtr find(std::string_view id) const = 0;
};

// Checks a picture's byte count against its size.
inline bool icon_is_valid(const StatusIcon& icon) {
  return icon.width > 0 && icon.height > 0 &&
         icon.rgba.size() == static_cast<std::size_t>(icon.width) * icon.height * 4;
}

}  // namespace bv
